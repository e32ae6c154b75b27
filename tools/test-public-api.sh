#!/usr/bin/env bash
# Builds Quillora on Qt's public API alone (QUILLORA_QT_PRIVATE=OFF), with the sanitizers and
# warnings as errors, and runs its unit and gui tests; arguments go to ctest. The tests of the
# fast paths over Qt's private data are listed as disabled there.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --test
cmake -S . -B build-public -DCMAKE_BUILD_TYPE=Debug -DQUILLORA_SANITIZE=ON -DQUILLORA_WERROR=ON \
  -DQUILLORA_QT_PRIVATE=OFF >/dev/null
cmake --build build-public -j"$(nproc)"
cd build-public
ctest --output-on-failure -j"$(nproc)" -L 'unit|gui' "$@"
