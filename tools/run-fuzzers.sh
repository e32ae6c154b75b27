#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer) and runs each
# for a bounded time from its seed corpus; prints executions per target. Exit code 1 when any
# target finds an input that breaks its property (the input is kept in build-fuzz/findings/).
#   FUZZ_SECONDS   seconds per target (default 30)
#   FUZZ_BUILD     build folder (default build-fuzz beside the sources)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-30}
build=${FUZZ_BUILD:-$root/build-fuzz}
targets=(fuzz_textfile fuzz_editortext fuzz_pathrules fuzz_failuretext fuzz_accelerators fuzz_safesave
  fuzz_wrappedlines fuzz_carriedanalysis)

cmake -S "$root" -B "$build" -DQUILLORA_FUZZ=ON -DQUILLORA_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 --target "${targets[@]}" >/dev/null

mkdir -p "$build/findings" "$build/logs"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Without a display; the accelerator target needs nothing but QtCore's strings.
export QT_QPA_PLATFORM=offscreen

pids=()
for target in "${targets[@]}"; do
  # The seeds stay as they are in the repository; what the run adds goes into the build folder.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" "$corpus" "$root/tests/fuzz/corpus/$target" \
    >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  log="$build/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "$target: ${runs:-?} executions in ${time:-$seconds} s, no finding"
  else
    failed=1
    echo "$target: FINDING after ${runs:-?} executions (exit $status); log $log"
    grep -E '^(property broken|==[0-9]+==ERROR|SUMMARY)|artifact_prefix|Test unit written' "$log" || true
  fi
done
exit $failed
