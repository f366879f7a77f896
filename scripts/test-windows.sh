#!/usr/bin/env bash
# Cross-builds the Windows configuration, then runs its tests under wine64 in a private
# wine prefix and a private X server. Extra arguments go to ctest.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# Each phase's end, in seconds since test.sh (or this script) started.
start=${SKARVOLD_TEST_START:-$(date +%s)}
phase() { echo "test: Windows $1 done at $(($(date +%s) - start)) s" >&2; }

# The game, the tools and the test programs; the benchmarks are compiled (the cross
# compiler's warnings) but not linked, since nothing runs them under wine.
targets=(skarvold)
for src in "$SKARVOLD_ROOT"/tools/programs/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
for dir in "$SKARVOLD_ROOT"/tests/*/; do
  sub=$(basename "$dir")
  if [ "$sub" != support ] && [ -n "$(find "$dir" -name '*.cpp' -print -quit)" ]; then targets+=("test_$sub"); fi
done
for src in "$SKARVOLD_ROOT"/bench/*.cpp; do targets+=("$src^"); done
bash "$SKARVOLD_ROOT/scripts/build-windows.sh" --target "${targets[@]}"
phase build
win="$SKARVOLD_ROOT/build/windows-x64"
cache_root=${SKARVOLD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skarvold}

# A clean prefix is made once per wine version; the tests never touch the user's own.
# Each run works in a copy of it, so a run that is killed half-way (its wine processes
# ended mid-write) cannot leave a broken prefix for the next one.
wine_ver=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null || echo unknown)
template="$cache_root/wineprefix-clean-${wine_ver//[^A-Za-z0-9.+-]/_}"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINELOADER=/usr/lib/wine/wine64
wine64=/usr/lib/wine/wine64
# Two checkouts testing at once take turns at the lock: one makes the template in a
# folder of its own and moves it into place whole, the other then finds it complete.
mkdir -p "$cache_root"
exec {template_lock}> "$cache_root/wineprefix.lock"
flock "$template_lock"
if [ ! -f "$template/.complete" ]; then
  echo "test-windows: making the wine prefix $template" >&2
  making="$template.making.$$"
  rm -rf "$template".making.* "$template"  # ours, or left by a run killed while making it
  WINEPREFIX="$making" DISPLAY= "$wine64" wineboot -i > /dev/null 2>&1
  WINEPREFIX="$making" /usr/lib/wine/wineserver -w
  if [ ! -f "$making/system.reg" ]; then
    echo "test-windows: wineboot made no prefix in $making" >&2
    rm -rf "$making"
    exit 1
  fi
  touch "$making/.complete"
  mv -T "$making" "$template"
fi
# A copy of its own for each run: two runs at once (two checkouts) must not replace each
# other's prefix half-way. Copies left by killed runs go when their process is gone.
for old in "$cache_root"/wineprefix-run.* "$cache_root"/wine-sessions.*; do
  if [ -d "$old" ] && ! kill -0 "${old##*.}" 2>/dev/null; then rm -rf "$old"; fi
done
export WINEPREFIX="$cache_root/wineprefix-run.$$"
sessions="$cache_root/wine-sessions.$$"
rm -rf "$WINEPREFIX" "$sessions"
cp -a "$template" "$WINEPREFIX"
mkdir -p "$sessions"
cp -a "$template" "$sessions/prefix"
flock -u "$template_lock"
exec {template_lock}>&-
# A session's guard ends it within a second of its test; one that a test killed at the
# very end still has then is ended here, before its prefix goes.
end_sessions() {
  local s
  for s in "$sessions"/session.*; do
    [ -d "$s" ] || continue
    WINEPREFIX="$s/prefix" /usr/lib/wine/wineserver -k 2> /dev/null || true
    if [ -s "$s/xvfb.pid" ]; then kill "$(cat "$s/xvfb.pid")" 2> /dev/null || true; fi
  done
}
trap 'end_sessions; rm -rf "$WINEPREFIX" "$sessions"' EXIT

# The whole-program tests run each in a session of its own (scripts/wine-own-session.sh),
# in a copy of one prefix prepared here, beside the first tests, as the shared sessions
# prepare theirs below. A crash ends its test program at once: wine's default starts its
# debugger, which then waits until the time limit with the program half-ended.
(
  export WINEPREFIX="$sessions/prefix" DISPLAY=
  aedebug="HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"
  "$wine64" wineboot > /dev/null 2>&1 < /dev/null
  "$wine64" reg add "$aedebug" /v Debugger /t REG_SZ /d "" /f > /dev/null 2>&1 < /dev/null
  "$wine64" reg add "$aedebug" /v Auto /t REG_SZ /d 1 /f > /dev/null 2>&1 < /dev/null
  /usr/lib/wine/wineserver -w
  if ! awk '/^\[/ { key = index($0, "CurrentVersion\\\\AeDebug]") > 0 }
            key && $0 == "\"Auto\"=\"1\"" { found = 1 } END { exit !found }' "$WINEPREFIX/system.reg"; then
    echo "test-windows: could not prepare the wine prefix in $WINEPREFIX" >&2
    exit 1
  fi
) < /dev/null > /dev/null &
prepared=$!

cd "$win"
rm -f ctest-runs.log
skarvold_ctest_times load "$win"
# A session is one X server and one wine server: display tests draw through wine's X11
# driver (OpenGL on llvmpipe, Vulkan on lavapipe), and the wine start-up is paid once.
# The whole-program runs get a session of their own with a small screen that still holds
# an 800 by 600 window and is wider than 4:3 (the letterboxed movie): a fullscreen game
# draws the whole screen, and a software rasteriser pays for every pixel of it.
# Usage: session SCREEN PHASE [CTEST ARGUMENTS]; PHASE is rest, whole or given.
session() {
  xvfb-run -a -s "-screen 0 ${1}x24 -nolisten tcp +extension GLX +extension RANDR" bash -c '
  jobs=$1 batch=$2 sessions=$3 phase=$4
  shift 4
  /usr/lib/wine/wineserver -p
  # Wine'"'"'s own background programs start now, so none holds a test'"'"'s output open.
  /usr/lib/wine/wine64 wineboot > /dev/null 2>&1 < /dev/null
  # A crash ends its test program at once: wine'"'"'s default starts its debugger, which
  # then waits until the time limit with the program half-ended.
  aedebug="HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"
  /usr/lib/wine/wine64 reg add "$aedebug" /v Debugger /t REG_SZ /d "" /f > /dev/null 2>&1 < /dev/null
  /usr/lib/wine/wine64 reg add "$aedebug" /v Auto /t REG_SZ /d 1 /f > /dev/null 2>&1 < /dev/null
  # The first window of a session makes the desktop; display tests racing for it at the
  # start would see its X window vanish. One program draws first, alone.
  # A session that cannot run it (no prefix, no display, wine broken) fails here, loudly:
  # its phase would otherwise count no test as no failure.
  # Wine now and then fails to start a process at all: three tries.
  for try in 1 2 3; do
    first=$(/usr/lib/wine/wine64 bin/test_gfx.exe --gtest_filter=SdlDisplay.OpenGl33CoreContext 2>&1 < /dev/null)
    printf "%s\n" "$first" | grep -q "^\[==========\] 1 test from .* ran\." && break
  done
  if ! printf "%s\n" "$first" | grep -q "^\[==========\] 1 test from .* ran\."; then
    echo "test-windows: the $phase phase could not start a test program under wine:" >&2
    printf "%s\n" "$first" | tail -20 >&2
    /usr/lib/wine/wineserver -k || true
    exit 1
  fi
  # Each ctest run'"'"'s output also goes to the log that test.sh reads for retried tests.
  ctest() {
    command ctest "$@" 2>&1 | tee -a "$PWD/ctest-runs.log"
    return "${PIPESTATUS[0]}"
  }
  # A test that passed can still fail as wine64 tears its process down (an ld.so
  # assertion in _dl_fini, seen now and then): one more run tells that from a real fault.
  # Whole-program runs with frame timing and sound come after the rest, each in a session
  # of its own (scripts/wine-own-session.sh): in a shared one a second program window
  # would take the keyboard focus from the tests that press keys, and one wine server
  # serves every program in turn. Half as many at once as there are cores, at least two:
  # under a full load wine starves their audio and input threads.
  whole="^(host\.Program|input\.Keyboard|audio\.ProgramMusic)[./]"
  whole_jobs=$((jobs / 2 > 2 ? jobs / 2 : 2))
  export SKARVOLD_WINE_SESSION_TESTS="$whole" SKARVOLD_WINE_SCREEN=1024x600
  rc=0
  case $phase in
    rest)
      # One process per test program (see gtest-batch.sh); the tests named there run
      # again one per process, and only that run counts.
      export SDL_AUDIO_DRIVER=dummy
      rerun=$(bash "$batch" "$jobs" "-*Child*:Program.*:Program/*:Keyboard.*:ProgramMusic.*" 0 /usr/lib/wine/wine64)
      if [ -n "$rerun" ]; then
        ctest --output-on-failure --repeat until-pass:2 -j "$jobs" -R "$rerun" -E "$whole" || rc=$?
      fi
      ;;
    whole)
      # Whoever waits for this phase (test.sh: the fuzz runs) may start now.
      if [ -n "${SKARVOLD_WHOLE_STARTED:-}" ]; then touch "$SKARVOLD_WHOLE_STARTED"; fi
      # A race or screen walk that also runs on the SDL_GPU or null back end runs so on
      # Linux only: under wine, one back end per walk tells whether the Windows build plays
      # it. The short menu run keeps SDL_GPU here.
      SKARVOLD_WINE_SESSIONS=$sessions ctest --output-on-failure --repeat until-pass:2 -j "$whole_jobs" \
        --no-tests=error -R "$whole" -E "OnSdlGpu\$|OnTheNullBackEnd\$" || rc=$?
      ;;
    *)
      SKARVOLD_WINE_SESSIONS=$sessions ctest --output-on-failure --repeat until-pass:2 -j "$jobs" "$@" || rc=$?
      ;;
  esac
  /usr/lib/wine/wineserver -k || true
  exit $rc' session "${SKARVOLD_JOBS:-$(nproc)}" "$SKARVOLD_ROOT/scripts/gtest-batch.sh" "$sessions" "${@:2}"
}
rc=0
if [ $# -eq 0 ]; then
  session 1920x1080 rest || rc=$?
  phase "other tests"
  if wait "$prepared"; then session 1024x600 whole || rc=$?; else rc=1; fi
  phase "whole-program tests"
elif wait "$prepared"; then
  session 1920x1080 given "$@" || rc=$?
  phase tests
else
  rc=1
fi
skarvold_ctest_times save "$win"
exit $rc
