#!/usr/bin/env bash
# One bounded fuzz run: fuzz-run.sh TARGET SEED_WRITER WORK_DIR SECONDS
# The seed writer fills the corpus with fixtures for the target; crashes fail the run.
set -euo pipefail
target=$(realpath "$1") seeds=$(realpath "$2") work=$(realpath -m "$3") seconds=$4
name=$(basename "$target")
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
"$seeds" "$name" "$work/corpus"
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd "$work"
"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 corpus 2> "$work/log.txt" || {
  tail -60 "$work/log.txt"; echo "fuzz: $name failed"; exit 1; }
grep -E 'stat::number_of_executed_units' "$work/log.txt" || true
echo "fuzz: $name ran ${seconds}s with no crash"
