#!/usr/bin/env bash
# Runs one Windows test program under wine64 in a session of its own: a private X server
# and a private copy of a prepared wine prefix, so a wine server of its own too. Whole-
# program tests in such sessions run side by side: none takes another's keyboard focus,
# and they do not queue at one single-threaded wine server.
# Usage: wine-own-session.sh WINE64 PROGRAM ARGS...  (cmake/wine-run.sh calls it)
# SKARVOLD_WINE_SESSIONS names the folder that holds the prepared prefix (prefix/) and
# gets the sessions; SKARVOLD_WINE_SCREEN is the screen, WIDTHxHEIGHT. Only the tests
# whose CTest names match SKARVOLD_WINE_SESSION_TESTS get one; the rest run as they are.
set -uo pipefail
wine=$1
shift
# The CTest name: the program's folder name, then the test's gtest filter.
name=$(basename "$1" .exe)
name=${name#test_}
for arg in "$@"; do
  case $arg in --gtest_filter=*) name="$name.${arg#--gtest_filter=}" ;; esac
done
if ! [[ $name =~ ${SKARVOLD_WINE_SESSION_TESTS:-.} ]]; then exec "$wine" "$@"; fi
wineserver=$(dirname "$wine")/wineserver
base=$SKARVOLD_WINE_SESSIONS
screen=${SKARVOLD_WINE_SCREEN:-1024x600}
if [ ! -f "$base/prefix/system.reg" ]; then
  echo "wine-own-session: no prepared wine prefix in $base" >&2
  exit 1
fi
dir=$(mktemp -d "$base/session.XXXXXX") || exit 1

# Ends the session's wine programs and X server and removes its prefix copy. A test that
# reaches its time limit is killed with its whole process tree, this script included, but
# wine's server and the programs that wine starts leave that tree: a guard outside it does
# the same once this script is gone.
ending='
  dir=$1 wineserver=$2
  [ -d "$dir" ] || exit 0
  if [ -f "$dir/prefix/system.reg" ]; then WINEPREFIX="$dir/prefix" "$wineserver" -k 2> /dev/null; fi
  if [ -s "$dir/xvfb.pid" ]; then kill "$(cat "$dir/xvfb.pid")" 2> /dev/null; fi
  rm -rf "$dir"'
end_session() { bash -c "$ending" end "$dir" "$wineserver" > /dev/null 2>&1; }
setsid -f bash -c 'while kill -0 "$3" 2> /dev/null; do sleep 1; done; '"$ending" guard "$dir" "$wineserver" $$ \
  > /dev/null 2>&1 < /dev/null

# The prefix's system folders (nine tenths of its 700 MB, wine's own programs, which a
# session reads only) are hard links to the prepared prefix; the rest is copied.
copy_prefix() {
  local big=(system32 syswow64 winsxs) sub
  tar -C "$base/prefix" "${big[@]/#/--exclude=./drive_c/windows/}" -cf - . |
    (mkdir "$dir/prefix" && tar -C "$dir/prefix" -xf -) || return 1
  for sub in "${big[@]}"; do
    if [ -d "$base/prefix/drive_c/windows/$sub" ]; then
      cp -al "$base/prefix/drive_c/windows/$sub" "$dir/prefix/drive_c/windows/" || return 1
    fi
  done
}
if ! copy_prefix; then
  echo "wine-own-session: could not copy the prefix" >&2
  end_session
  exit 1
fi
export WINEPREFIX="$dir/prefix"

# The same screen as the shared sessions; the server says which display it took once it
# accepts clients. Nothing started here holds the test's output open.
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp +extension GLX +extension RANDR \
  3> "$dir/display" > /dev/null 2> "$dir/xvfb.log" < /dev/null &
echo $! > "$dir/xvfb.pid"
display=""
read -r -t 60 display < "$dir/display"
if [ -z "$display" ]; then
  echo "wine-own-session: Xvfb did not start:" >&2
  tail -5 "$dir/xvfb.log" >&2
  end_session
  exit 1
fi
export DISPLAY=":$display"
unset XAUTHORITY  # the private server takes local clients without a cookie

"$wineserver" -p > /dev/null 2>&1 < /dev/null
# Wine's own background programs start now, so none holds the test's output open.
"$wine" wineboot > /dev/null 2>&1 < /dev/null
# The first window of a session makes the desktop; windows racing for it would see their
# X window vanish. One program draws first, alone, and it proves the session works: wine
# now and then fails to start a process at all, so it gets three tries.
ready="^\[==========\] 1 test from .* ran\."
for _ in 1 2 3; do
  first=$("$wine" "$(dirname "$1")/test_gfx.exe" --gtest_filter=SdlDisplay.OpenGl33CoreContext 2>&1 < /dev/null)
  printf "%s\n" "$first" | grep -q "$ready" && break
done
if ! printf "%s\n" "$first" | grep -q "$ready"; then
  echo "wine-own-session: the session could not start a test program under wine:" >&2
  printf "%s\n" "$first" | tail -20 >&2
  end_session
  exit 1
fi

"$wine" "$@"
rc=$?
end_session
exit $rc
