#!/usr/bin/env bash
# Installs what is missing, builds Quillora and starts it.
# Without a display it starts the editor on a private Xvfb display and writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target quillora -j"$(nproc)"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/src/quillora
fi

echo "No display is available: starting Quillora on a private Xvfb display."
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
build/src/quillora &
editor=$!
for _ in $(seq 100); do xdotool search --name 'Quillora' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
shot="$PWD/build/quillora-start.png"
import -window root "$shot"
echo "Screenshot of the window after start: $shot"
echo "Quillora runs on display $display; close it or press Ctrl+C to end."
wait $editor
