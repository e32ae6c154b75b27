#!/usr/bin/env bash
# Installs what is missing, builds Quillora and starts it.
# Without a display it starts the editor on a private Xvfb display, with openbox when it is
# installed, and writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target quillora -j"$(nproc)"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/src/quillora
fi

echo "No display is available: starting Quillora on a private Xvfb display."
# Xvfb picks a display number no other server has and writes it to the pipe once it listens.
log=$(mktemp)
numbers=$(mktemp -u)
mkfifo "$numbers"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numbers" >"$log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$numbers" "$log"' EXIT
number=$(timeout 20 head -n1 "$numbers" || true)
if [ -z "$number" ]; then
  echo "Xvfb did not start:" >&2
  cat "$log" >&2
  exit 1
fi
display=":$number"
export DISPLAY=$display

# A window manager gives the window its frame and title bar, as on a desktop.
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  trap 'kill $wm $xvfb 2>/dev/null || true; rm -f "$numbers" "$log"' EXIT
  # openbox names itself on the screen before it manages windows, and a window mapped in
  # between stays unmanaged: a probe window shows when it does.
  for _ in $(seq 30); do
    xmessage -title quillora-probe -geometry +0+0 . >/dev/null 2>&1 &
    probe=$!
    managed=
    for _ in $(seq 10); do
      for id in $(xdotool search --name '^quillora-probe$' 2>/dev/null); do
        xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state' && managed=1
      done
      [ -n "$managed" ] && break
      sleep 0.1
    done
    kill $probe 2>/dev/null || true
    wait $probe 2>/dev/null || true
    [ -n "$managed" ] && break
  done
fi

build/src/quillora &
editor=$!
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Quillora \(V' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
shot="$PWD/build/quillora-start.png"
import -window root "$shot"
echo "Screenshot of the window after start: $shot"
echo "Quillora runs on display $display; close it or press Ctrl+C to end."
wait $editor
