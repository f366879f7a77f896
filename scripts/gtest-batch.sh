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
# The longest programs start first, by their times in the last run of this build kind
# (new ones count as long): started in name order, a long one could be left running
# alone at the end while the other slots stand idle.
cache_root=${SKARVOLD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skarvold}
times="$cache_root/batch-seconds-$(basename "$PWD")"
for program in bin/test_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program" .exe)
  seconds=$(awk -v n="$name" '$1 == n { print $2 }' "$times" 2> /dev/null)
  echo "${seconds:-100000} $program"
done | sort -k1,1nr -k2,2 | cut -d' ' -f2- | xargs -P "$jobs" -I{} "$BASH" -c '
  name=$(basename "{}" .exe)
  start=$SECONDS
  timeout 1800 "$@" "{}" --gtest_filter="$0" > "batch/$name.log" 2>&1 < /dev/null
  echo $? > "batch/$name.rc"
  echo $((SECONDS - start)) > "batch/$name.seconds"' "$filter" "$@"
if mkdir -p "$cache_root" 2> /dev/null; then
  for f in batch/*.seconds; do echo "$(basename "$f" .seconds) $(cat "$f")"; done > "$times.$$"
  mv "$times.$$" "$times"
fi
rerun=""
for log in batch/*.log; do
  name=$(basename "$log" .log)
  sub=${name#test_}
  # What ran, for the record: the program's own closing counts.
  echo "gtest-batch: $name: $(grep -E '^\[==========\] .* ran\.|^\[  (PASSED  |SKIPPED |FAILED  )\] [0-9]+ test' "$log" | sed 's/^\[=*\] //; s/^\[ *\([A-Z]*\) *\] /\L\1 /' | paste -sd ';' -)" >&2
  if [ "$(cat "batch/$name.rc")" = 0 ]; then
    grep -q "^\[==========\] .* ran\." "$log" && continue
    # Ended well without running its tests: it never started them (under wine, a broken
    # prefix); one per process, they fail rather than pass unseen.
    echo "gtest-batch: $name ended with 0 but ran no test: all again one per process" >&2
    rerun="$rerun|^$sub\."
    continue
  fi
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
