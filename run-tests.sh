#!/usr/bin/env bash
# Installs what is missing, checks the sources' formatting, builds Quillora with
# AddressSanitizer and UndefinedBehaviorSanitizer and warnings as errors, runs clang-tidy over
# src/ (the checks in .clang-tidy; any finding fails), runs the fuzz targets for a bounded time
# (FUZZ_SECONDS each, 30 by default; 0 skips them) and then every test through CTest.
# Arguments go to ctest.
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
# Each of the product's sources as the build compiled it, one clang-tidy per core. The
# compiler's own warnings are the build's business: here only the checks count.
sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' build-test/compile_commands.json | grep "^$PWD/src/" |
  xargs -P"$(nproc)" -n1 clang-tidy -p build-test --quiet --warnings-as-errors='*' \
    --header-filter="^$PWD/src/" --extra-arg=-Wno-error 2>&1 |
  { grep -v '^[0-9]* warnings\{0,1\}\( and [0-9]* errors\{0,1\}\)\{0,1\} generated\.$' || true; }
if [ "${FUZZ_SECONDS:-30}" != 0 ]; then
  FUZZ_BUILD="$PWD/build-fuzz" tools/run-fuzzers.sh
fi
cd build-test
ctest --output-on-failure -j"$(nproc)" "$@"
