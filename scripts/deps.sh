#!/usr/bin/env bash
# Installs what the build and tests need on a Debian 12 machine, then builds SDL3
# (not packaged for Debian 12) from Debian's own trixie source package into a
# versioned prefix under the user's cache. Safe to run again: it skips what is there.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache_root=${SKARVOLD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skarvold}

packages=(
  cmake ninja-build g++ clang pkg-config dpkg-dev ca-certificates python3
  zlib1g-dev libdeflate-dev libenet-dev libpotrace-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsquish-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libgl-dev libegl-dev libgles-dev
  libvulkan-dev libasound2-dev libpulse-dev libudev-dev libdbus-1-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils mesa-vulkan-drivers libgl1-mesa-dri libegl-mesa0
  libglx-mesa0 mesa-utils imagemagick desktop-file-utils gzip fonts-dejavu-core
  glslang-tools spirv-tools ccache
  ffmpeg sox
  # the session tests: network namespaces and a packet filter inside them
  nftables iproute2
  # the discovery test captures its datagrams
  tshark
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ---- SDL3 from the trixie source package, into a private prefix ----
# A private apt configuration: one deb-src line that reuses the machine's own
# Debian mirror with suite trixie. The system's sources are never touched.
apt_dir="$cache_root/apt-trixie-src"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  uri=$(awk 'BEGIN{IGNORECASE=1} /^URIs:/ {print $2; exit}' "$f")
  if [ -n "$uri" ] && ! echo "$uri" | grep -q -- '-security'; then
    if grep -qiE '^Suites:.*(bookworm|trixie|stable)' "$f"; then mirror=$uri; break; fi
  fi
done
if [ -z "$mirror" ]; then
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    mirror=$(awk '$1=="deb" && $0 !~ /security/ && $0 ~ /debian/ {for(i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' "$f")
    [ -n "$mirror" ] && break
  done
fi
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::Etc::Trusted=/usr/share/keyrings/debian-archive-keyring.gpg"
          -o "APT::Get::Only-Source=true")

sdl_version_file="$apt_dir/version"
# The version is looked up once and kept: a later run builds nothing and needs no network.
if [ ! -s "$sdl_version_file" ]; then
  if [ -z "$mirror" ]; then echo "deps: no Debian mirror in the system's apt sources" >&2; exit 1; fi
  echo "deb-src $mirror trixie main" > "$apt_dir/sources.list"
  $SUDO apt-get "${apt_opts[@]}" update -qq
  ver=$(apt-cache "${apt_opts[@]}" showsrc libsdl3 | awk '/^Version:/ {print $2}' | grep -E '^3\.2\.' | sort -V | tail -1)
  if [ -z "$ver" ]; then echo "deps: trixie offers no libsdl3 3.2.x source" >&2; exit 1; fi
  echo "$ver" > "$sdl_version_file"
fi
sdl_ver=$(cat "$sdl_version_file")
prefix="$cache_root/sdl3-$sdl_ver"
if [ -f "$prefix/.complete" ]; then
  echo "deps: SDL3 $sdl_ver ready in $prefix"
  exit 0
fi

work="$cache_root/sdl3-src-$sdl_ver"
rm -rf "$work" "$prefix"
mkdir -p "$work"
if [ ! -s "$apt_dir/sources.list" ]; then
  echo "deb-src $mirror trixie main" > "$apt_dir/sources.list"
  $SUDO apt-get "${apt_opts[@]}" update -qq
fi
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only "libsdl3=$sdl_ver" && dpkg-source -x --no-check ./*.dsc src)
cmake -S "$work/src" -B "$work/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
  -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
  -DSDL_X11=ON -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON -DSDL_OPENGL=ON -DSDL_OPENGLES=ON -DSDL_VULKAN=ON \
  -DSDL_GPU=ON -DSDL_DUMMYAUDIO=ON -DSDL_DISKAUDIO=ON -DSDL_ALSA=ON -DSDL_PULSEAUDIO=ON \
  -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF \
  -DSDL_IBUS=OFF -DSDL_HIDAPI_LIBUSB=OFF -DSDL_RPATH=ON > "$work/configure.log"
cmake --build "$work/build"
cmake --install "$work/build" > /dev/null
touch "$prefix/.complete"
rm -rf "$work"
echo "deps: SDL3 $sdl_ver installed in $prefix"
