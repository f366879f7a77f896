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
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$SKARVOLD_ROOT" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$SKARVOLD_SDL_PREFIX" "${launcher[@]}" "$@" >&2
}
