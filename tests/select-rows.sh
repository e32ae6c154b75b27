#!/usr/bin/env bash
# Runs a part of a QtTest program: "slow" runs the rows whose "function:row" tag matches the
# pattern (an extended regular expression), "fast" all the others. CTest registers each part as
# a test of its own, so the slow rows carry a label of their own.
#   select-rows.sh fast|slow PATTERN PROGRAM
set -euo pipefail
mode=$1 pattern=$2 program=$3

# -datatags prints "Class function row" for each row; -functions names every function, with
# or without rows.
declare -A hasRows=()
items=()
while IFS= read -r line; do
  rest=${line#* }
  function=${rest%% *}
  tag=${rest#"$function"}
  tag=${tag# }
  if [ -n "$tag" ]; then
    hasRows[$function]=1
    items+=("$function:$tag")
  fi
done < <("$program" -datatags)
while IFS= read -r function; do
  function=${function%"()"}
  [ -n "${hasRows[$function]:-}" ] || items+=("$function")
done < <("$program" -functions)

selected=()
for item in "${items[@]}"; do
  if [[ $item =~ $pattern ]]; then
    [ "$mode" = slow ] && selected+=("$item")
  else
    [ "$mode" = fast ] && selected+=("$item")
  fi
done
if [ ${#selected[@]} -eq 0 ]; then
  echo "select-rows.sh: no $mode rows in $program for '$pattern'" >&2
  exit 1
fi
exec "$program" "${selected[@]}"
