#!/usr/bin/env bash
# Cross-builds the Windows x86-64 configuration with MinGW-w64 into build/windows-x64:
# skarvold.exe, the tools, the test programs and SDL3.dll all land in its bin/ folder.
# Extra arguments go to cmake --build (e.g. --target skarvold).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

prefix=$(bash "$SKARVOLD_ROOT/scripts/deps-windows.sh")
win="$SKARVOLD_ROOT/build/windows-x64"
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
SKARVOLD_SDL_PREFIX="$prefix"
skarvold_configure "$win" -DCMAKE_TOOLCHAIN_FILE="$SKARVOLD_ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DSKARVOLD_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DSKARVOLD_WERROR=$werror
cmake --build "$win" -j "${SKARVOLD_JOBS:-$(nproc)}" "$@"
