# Sourced by the scripts: installs dependencies and configures a build folder.
set -euo pipefail
SKARVOLD_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

skarvold_deps() {
  bash "$SKARVOLD_ROOT/scripts/deps.sh" >&2
  local cache_root=${SKARVOLD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skarvold}
  SKARVOLD_SDL_PREFIX="$cache_root/sdl3-$(cat "$cache_root/apt-trixie-src/version")"
}

# skarvold_configure BUILD_DIR [cmake options…]
skarvold_configure() {
  local dir=$1; shift
  local launcher=()
  # ccache keeps rebuilds of unchanged sources cheap across build folders and clones.
  if command -v ccache > /dev/null; then
    # Paths below the checkout are hashed relative to it, so a fresh clone in another
    # folder (CI, worktrees) hits the same cache entries.
    local cc="env;CCACHE_BASEDIR=$SKARVOLD_ROOT;CCACHE_NOHASHDIR=1;ccache"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$cc" -DCMAKE_CXX_COMPILER_LAUNCHER="$cc")
  fi
  cmake -S "$SKARVOLD_ROOT" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$SKARVOLD_SDL_PREFIX" "${launcher[@]}" "$@" >&2
}

# CTest starts the tests that took longest first, by the times it keeps in the build
# folder. A fresh clone has none, so they are kept in the cache too, per build folder name.
# skarvold_ctest_times load|save BUILD_DIR
skarvold_ctest_times() {
  local cache_root=${SKARVOLD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skarvold}
  local kept="$cache_root/ctest-times-$(basename "$2")" own="$2/Testing/Temporary/CTestCostData.txt"
  if [ "$1" = load ]; then
    if [ -f "$kept" ] && [ ! -f "$own" ]; then mkdir -p "$(dirname "$own")" && cp "$kept" "$own"; fi
  elif [ -f "$own" ] && mkdir -p "$cache_root" 2> /dev/null; then
    cp "$own" "$kept.$$" && mv "$kept.$$" "$kept"
  fi
  return 0
}
