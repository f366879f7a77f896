#!/usr/bin/env bash
# Runs each test program of bin/ once with all of its tests, JOBS programs at a time:
# a process per test costs more than most tests (a sanitizer's start, wine's start).
# Prints on stdout a ctest -R expression of the tests to run again one per process
# (empty when none): those that failed, or every test of a program that ended before its
# tests did or, when EXIT_MEANS_FAULT is 1, that failed only as it ended (a leak report).
# Usage: gtest-batch.sh JOBS GTEST_FILTER EXIT_MEANS_FAULT [RUNNER ...]
# Logs go to batch/<program>.log in the current folder.
set -uo pipefail
jobs=$1 filter=$2 exit_fault=$3
shift 3
rm -rf batch && mkdir batch
for program in bin/test_*; do
  [ -x "$program" ] || continue
  echo "$program"
done | xargs -P "$jobs" -I{} "$BASH" -c '
  name=$(basename "{}" .exe)
  timeout 1800 "$@" "{}" --gtest_filter="$0" > "batch/$name.log" 2>&1 < /dev/null
  echo $? > "batch/$name.rc"' "$filter" "$@"
rerun=""
for log in batch/*.log; do
  name=$(basename "$log" .log)
  sub=${name#test_}
  # What ran, for the record: the program's own closing counts.
  echo "gtest-batch: $name: $(grep -E '^\[==========\] .* ran\.|^\[  (PASSED  |SKIPPED |FAILED  )\] [0-9]+ test' "$log" | sed 's/^\[=*\] //; s/^\[ *\([A-Z]*\) *\] /\L\1 /' | paste -sd ';' -)" >&2
  [ "$(cat "batch/$name.rc")" = 0 ] && continue
  if grep -q "^\[==========\] .* ran\." "$log"; then
    failed=$(sed -n "s/^\[  FAILED  \] \([A-Za-z0-9_/.]*\).*/\1/p" "$log" | grep "\." | sort -u | tr "\n" "|")
    if [ -n "$failed" ]; then
      echo "gtest-batch: $name: again one per process: ${failed%|}" >&2
      rerun="$rerun|^$sub\.(${failed%|})\$"
      continue
    fi
    # Every test passed: a fault at the end is the program's own unless told otherwise.
    [ "$exit_fault" = 1 ] || continue
  fi
  echo "gtest-batch: $name ended with $(cat "batch/$name.rc") outside a test: all again one per process" >&2
  tail -5 "$log" >&2
  rerun="$rerun|^$sub\."
done
echo "${rerun#|}"
