#!/usr/bin/env bash
# Installs what is missing, checks the sources' formatting, builds Quillora with
# AddressSanitizer and UndefinedBehaviorSanitizer and warnings as errors, runs the fuzz targets
# for a bounded time (FUZZ_SECONDS each, 30 by default; 0 skips them) and then every test
# through CTest. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --test
# Formatting as .clang-format says; clang-format -i on the named files fixes it.
find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror
# Of CMake's words only which API the program is built on: Qt's private one or the public alone.
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQUILLORA_SANITIZE=ON -DQUILLORA_WERROR=ON |
  { grep '^-- Quillora' || true; }
cmake --build build-test -j"$(nproc)"
if [ "${FUZZ_SECONDS:-30}" != 0 ]; then
  FUZZ_BUILD="$PWD/build-fuzz" tools/run-fuzzers.sh
fi
cd build-test
ctest --output-on-failure -j"$(nproc)" "$@"
