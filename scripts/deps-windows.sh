#!/usr/bin/env bash
# Builds the Windows x86-64 (MinGW-w64) forms of the dependencies from Debian's own
# source packages into a prefix under the user's cache, named after a hash of this
# recipe and the toolchain file: an unchanged recipe builds nothing and needs no network.
# Prints the prefix on stdout.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
cache_root=${SKARVOLD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skarvold}
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=${SKARVOLD_JOBS:-$(nproc)}

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
          wine64 wine make dpkg-dev libstb-dev xvfb xauth)
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps-windows: installing ${missing[*]}" >&2
  $SUDO apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# Source package versions: bookworm's where its tarball is there, trixie's otherwise.
sources=(libsdl3=3.2.10+ds-1 potrace=1.16-2 googletest=1.12.1-0.2 libsquish=1.15-3
         benchmark=1.7.1-1 enet=1.3.18+ds-1 libdeflate=1.14-1)

recipe=$(cat "${BASH_SOURCE[0]}" "$toolchain" | sha256sum | cut -c1-12)
prefix="$cache_root/win64-$recipe"
if [ -f "$prefix/.complete" ]; then
  echo "deps-windows: ready in $prefix" >&2
  echo "$prefix"
  exit 0
fi

apt_dir="$cache_root/apt-win-src"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
mirror=$(awk 'BEGIN{IGNORECASE=1} /^URIs:/ {print $2}' /etc/apt/sources.list.d/*.sources 2>/dev/null \
         | grep -v -- '-security' | head -1 || true)
if [ -z "$mirror" ]; then
  mirror=$(awk '$1=="deb" && $0 !~ /security/ {for(i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
           /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -1 || true)
fi
if [ -z "$mirror" ]; then echo "deps-windows: no Debian mirror in the system's apt sources" >&2; exit 1; fi
printf 'deb-src %s bookworm main\ndeb-src %s trixie main\n' "$mirror" "$mirror" > "$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::Etc::Trusted=/usr/share/keyrings/debian-archive-keyring.gpg"
          -o "APT::Get::Only-Source=true")
apt-get "${apt_opts[@]}" update -qq >&2

work="$cache_root/win64-src-$recipe"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/lib/pkgconfig" "$prefix/include"
log="$work/build.log"
echo "deps-windows: building into $prefix (log $log)" >&2

unpack() {  # unpack NAME=VERSION -> prints the source folder
  local name=${1%%=*} dir="$work/${1%%=*}"
  mkdir -p "$dir"
  # The archive may have dropped a version's Debian part while keeping its upstream
  # tarball: that alone will do.
  (cd "$dir" && apt-get "${apt_opts[@]}" source --download-only "$1" >> "$log" 2>&1) || true
  if compgen -G "$dir/*.debian.tar.*" > /dev/null && compgen -G "$dir/*.dsc" > /dev/null; then
    (cd "$dir" && dpkg-source -x --no-check ./*.dsc src >> "$log" 2>&1)
  elif compgen -G "$dir/*.orig.tar.*" > /dev/null; then
    mkdir "$dir/src" && tar -xf "$dir"/*.orig.tar.* -C "$dir/src" --strip-components=1
  else
    echo "deps-windows: cannot fetch the source of $1 (log $log)" >&2
    return 1
  fi
  echo "$dir/src"
}

cmake_build() {  # cmake_build SOURCE [options…]
  local src=$1; shift
  cmake -S "$src" -B "$src/build-win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DSKARVOLD_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib "$@" >> "$log" 2>&1
  cmake --build "$src/build-win" -j "$jobs" >> "$log" 2>&1
  cmake --install "$src/build-win" >> "$log" 2>&1
}

step() { echo "deps-windows: $1" >&2; }

for s in "${sources[@]}"; do
  name=${s%%=*}
  step "$name ${s#*=}"
  src=$(unpack "$s") || exit 1
  case $name in
    libsdl3)
      cmake_build "$src" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF \
        -DSDL_EXAMPLES=OFF -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF ;;
    potrace)
      (cd "$src" && ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --with-libpotrace \
         --disable-shared --enable-static >> "$log" 2>&1 \
       && make -C src -j "$jobs" libpotrace.la >> "$log" 2>&1)
      cp "$src/src/potracelib.h" "$prefix/include/"
      cp "$src/src/.libs/libpotrace.a" "$prefix/lib/" ;;
    googletest)
      cmake_build "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON ;;
    libsquish)
      cmake_build "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_SQUISH_WITH_OPENMP=OFF -DBUILD_SQUISH_WITH_SSE2=ON \
        -DBUILD_SQUISH_EXTRA=OFF ;;
    benchmark)
      cmake_build "$src" -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_TESTING=OFF \
        -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DGIT_VERSION=v${s#*=} ;;
    enet)
      # Its own build installs the library alone: built here directly, with the .pc
      # that pkg-config finds it by.
      mkdir -p "$src/obj"
      for c in callbacks compress host list packet peer protocol win32; do
        x86_64-w64-mingw32-gcc-posix -O2 -I"$src/include" -c "$src/$c.c" -o "$src/obj/$c.o" >> "$log" 2>&1
      done
      x86_64-w64-mingw32-ar rcs "$prefix/lib/libenet.a" "$src"/obj/*.o
      cp -r "$src/include/enet" "$prefix/include/"
      cat > "$prefix/lib/pkgconfig/libenet.pc" <<PC
prefix=$prefix
Name: libenet
Description: ENet reliable UDP networking
Version: ${s#*=}
Libs: -L\${prefix}/lib -lenet -lws2_32 -lwinmm
Cflags: -I\${prefix}/include
PC
      ;;
    libdeflate)
      # Its 1.14 build is a Makefile for the host: the library's sources are built here.
      mkdir -p "$src/obj"
      for c in "$src"/lib/*.c "$src"/lib/x86/*.c; do
        o="$src/obj/$(basename "$(dirname "$c")")_$(basename "$c" .c).o"
        x86_64-w64-mingw32-gcc-posix -O2 -I"$src" -c "$c" -o "$o" >> "$log" 2>&1
      done
      x86_64-w64-mingw32-ar rcs "$prefix/lib/libdeflate.a" "$src"/obj/*.o
      cp "$src/libdeflate.h" "$prefix/include/"
      cat > "$prefix/lib/pkgconfig/libdeflate.pc" <<PC
prefix=$prefix
Name: libdeflate
Description: Fast whole-buffer DEFLATE, zlib and gzip
Version: ${s#*=}
Libs: -L\${prefix}/lib -ldeflate
Cflags: -I\${prefix}/include
PC
      ;;
  esac
  rm -rf "$work/$name"
done

mkdir -p "$prefix/include/stb"
cp /usr/include/stb/stb_truetype.h "$prefix/include/stb/"
touch "$prefix/.complete"
rm -rf "$work"
echo "deps-windows: installed in $prefix" >&2
echo "$prefix"
