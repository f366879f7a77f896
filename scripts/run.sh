#!/usr/bin/env bash
# Builds the release configuration (every program) and runs the game.
#   scripts/run.sh [--sample] [program arguments…]
# --sample first writes a sample game folder and points the program at it, with a
# user directory under build/ so the desktop's settings and menu stay untouched.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
  cat <<USAGE
usage: scripts/run.sh [--sample] [program arguments…]
  --sample         write a sample game folder (build/sample-game) and run on it, with
                   the user directory build/sample-user
  --help           print this and exit (nothing is built)
Program arguments:
  --user-dir DIR   where settings, logs, saves and replays are written
  --data DIR       the data folder of the installed game (read only)
  other words pass to the game (for example "gamegauge")
USAGE
}

sample=0
while [ $# -gt 0 ]; do
  case "$1" in
    --sample) sample=1; shift ;;
    --help|-h) usage; exit 0 ;;
    *) break ;;
  esac
done

skarvold_deps
build="$SKARVOLD_ROOT/build/linux-x64"
skarvold_configure "$build" -DCMAKE_BUILD_TYPE=Release -DSKARVOLD_TESTS=OFF -DSKARVOLD_BENCH=OFF
cmake --build "$build" >&2

args=("$@")
if [ $sample = 1 ]; then
  sample_dir="$SKARVOLD_ROOT/build/sample-game"
  # Written afresh each time: the tool never writes into a folder that holds files.
  rm -rf -- "$sample_dir"
  "$build/bin/skarvold-mkgamedir" "$sample_dir" >&2
  # A --user-dir among the arguments comes later and wins.
  args=(--user-dir "$SKARVOLD_ROOT/build/sample-user" --data "$sample_dir" "${args[@]}")
fi
exec "$build/bin/skarvold" "${args[@]}"
