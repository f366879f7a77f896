#!/usr/bin/env bash
# Builds the release configuration and runs the program.
#   scripts/run.sh [--sample] [program arguments…]
# --sample first writes a sample game folder and points the program at it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

sample=0
if [ "${1:-}" = "--sample" ]; then sample=1; shift; fi
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  cat <<USAGE
usage: scripts/run.sh [--sample] [program arguments…]
  --sample   write a sample game folder (build/sample-game) and run on it
Program arguments:
USAGE
fi

skarvold_deps
build="$SKARVOLD_ROOT/build/linux-x64"
skarvold_configure "$build" -DCMAKE_BUILD_TYPE=Release -DSKARVOLD_TESTS=OFF -DSKARVOLD_BENCH=OFF
cmake --build "$build" --target skarvold skarvold-mkgamedir >&2

args=("$@")
if [ $sample = 1 ]; then
  sample_dir="$SKARVOLD_ROOT/build/sample-game"
  "$build/bin/skarvold-mkgamedir" "$sample_dir"
  args=(--data "$sample_dir" "${args[@]}")
fi
exec "$build/bin/skarvold" "${args[@]}"
