#!/bin/sh
# Runs a Windows program under wine64: wine-run.sh WINE64 PROGRAM ARGS...
# Now and then wine64 fails while starting or tearing down a process (an ld.so assertion)
# although the program itself did nothing wrong. A test's own run is repeated by ctest; a
# test program's listing of its tests has no such second chance, so it is tried up to three
# times here and only the output of the run that succeeded is passed on.
wine=$1
shift
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then
    out=$(mktemp) || exit 1
    rc=1
    for try in 1 2 3; do
      "$wine" "$@" > "$out"
      rc=$?
      [ "$rc" -eq 0 ] && break
      echo "wine-run: listing failed with $rc (try $try of 3)" >&2
    done
    cat "$out"
    rm -f "$out"
    exit "$rc"
  fi
done
# Whole-program tests get a session of their own where test-windows.sh asks for it.
if [ -n "${SKARVOLD_WINE_SESSIONS:-}" ]; then
  exec bash "$(dirname "$0")/../scripts/wine-own-session.sh" "$wine" "$@"
fi
exec "$wine" "$@"
