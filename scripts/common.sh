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
  cmake -S "$SKARVOLD_ROOT" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$SKARVOLD_SDL_PREFIX" "$@" >&2
}
