#!/usr/bin/env bash
# Builds the sanitizer configuration and the fuzz targets, then runs every test
# headless and the bounded fuzz runs through CTest; then the Windows cross-build and its
# tests under wine (SKARVOLD_WINDOWS=0 leaves that out). Extra arguments go to both ctests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
skarvold_deps

jobs=$(nproc)
started=$SECONDS
# Each phase's end, in seconds since the start: where CI spends its time. The Windows
# part names its own phases on the same clock.
export SKARVOLD_TEST_START=${SKARVOLD_TEST_START:-$(date +%s)}
phase() { echo "test: $1 done at $((SECONDS - started)) s" >&2; }
fuzz="$SKARVOLD_ROOT/build/linux-x64-fuzz"
san="$SKARVOLD_ROOT/build/linux-x64-sanitize"
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

skarvold_configure "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSKARVOLD_FUZZ=ON -DSKARVOLD_WERROR=$werror
# Only the fuzz targets and the probes run from this build. The other programs are
# compiled (clang's warnings) but not linked: a link of the whole game costs seconds each.
fuzz_targets=(skarvold-carhash skarvold-replayhash "$SKARVOLD_ROOT/src/main.cpp^")
for src in "$SKARVOLD_ROOT"/fuzz/fuzz_*.cpp; do fuzz_targets+=("$(basename "$src" .cpp)"); done
for src in "$SKARVOLD_ROOT"/tools/programs/*.cpp; do fuzz_targets+=("$src^"); done
cmake --build "$fuzz" -j "$jobs" --target "${fuzz_targets[@]}"
phase "fuzz build"

# Release build of the determinism probes, compared with the other two builds by CTest,
# and of the benchmarks, which are meant to run from it: built here, they link without
# the sanitizers' cost and the sanitizer build leaves them out.
rel="$SKARVOLD_ROOT/build/linux-x64"
skarvold_configure "$rel" -DCMAKE_BUILD_TYPE=Release -DSKARVOLD_TESTS=OFF -DSKARVOLD_BENCH=ON -DSKARVOLD_WERROR=$werror
cmake --build "$rel" -j "$jobs"
phase "release build"

# Not position-independent: a sanitized program of this size spends a third of its start
# on relocations, and the tests start a great many of them.
skarvold_configure "$san" -DCMAKE_BUILD_TYPE=Debug -DSKARVOLD_SANITIZE=ON -DSKARVOLD_WERROR=$werror \
  -DSKARVOLD_BENCH=OFF -DCMAKE_EXE_LINKER_FLAGS=-no-pie \
  -DSKARVOLD_FUZZ_BIN_DIR="$fuzz/bin" -DSKARVOLD_RELEASE_BIN_DIR="$rel/bin" -DSKARVOLD_FUZZ_SECONDS="${SKARVOLD_FUZZ_SECONDS:-300}"
cmake --build "$san" -j "$jobs"
phase "sanitizer build"

cd "$san"
skarvold_ctest_times load "$san"
# Halt on the first report of either sanitizer.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$SKARVOLD_ROOT/tests/support/lsan.supp
rc=0
# Every ctest run's output also goes to a log: a test that passed only on its retry is
# named at the end with its first failure's output (test-windows.sh keeps its own).
export SKARVOLD_CTEST_LOG="$san/ctest-runs.log"
rm -f "$SKARVOLD_CTEST_LOG"
ctest() {
  command ctest "$@" 2>&1 | tee -a "$SKARVOLD_CTEST_LOG"
  return "${PIPESTATUS[0]}"
}
# One retry: LeakSanitizer's exit-time thread stop now and then crashes on the
# GL driver's worker threads of a test that passed; a real failure fails twice.
windows=${SKARVOLD_WINDOWS:-1}
fuzz_pid=""
if [ $# -eq 0 ]; then
  # The other checks first, then each test program once with all of its tests but the
  # whole-program ones (gtest-batch.sh), the tests it names again one per process, and the
  # whole-program runs last. The fuzz runs need only processor time: with the Windows
  # tests to come they wait for wine's whole-program runs, which run in real time and
  # leave cores idle, and run beside them at a lower priority.
  programs=$(cd bin && ls test_* | sed 's/^test_//' | paste -sd '|')
  unit="^($programs)\."
  whole="^(host\.Program|input\.Keyboard|audio\.ProgramMusic)[./]"
  if [ "$windows" != 0 ]; then
    export SKARVOLD_WHOLE_STARTED="$san/whole-started"
    rm -f "$SKARVOLD_WHOLE_STARTED" "$san/fuzz-runs.log"
    (
      while [ ! -e "$SKARVOLD_WHOLE_STARTED" ]; do sleep 1; done
      nice -n 10 ctest --output-on-failure --repeat until-pass:2 -j "$jobs" -L fuzz
    ) > "$san/fuzz-runs.log" 2>&1 &
    fuzz_pid=$!
    ctest --output-on-failure --repeat until-pass:2 -j "$jobs" -E "$unit" -LE fuzz || rc=$?
  else
    ctest --output-on-failure --repeat until-pass:2 -j "$jobs" -E "$unit" || rc=$?
  fi
  rerun=$(SDL_AUDIO_DRIVER=dummy bash "$SKARVOLD_ROOT/scripts/gtest-batch.sh" "$jobs" \
    "-*Child*:Program.*:Program/*:Keyboard.*:ProgramMusic.*" 1)
  if [ -n "$rerun" ]; then
    ctest --output-on-failure --repeat until-pass:2 -j "$jobs" -R "$rerun" -E "$whole" || rc=$?
  fi
  # These are bound by the wall clock (the race runs in real time, one frame per step):
  # more of them than cores keeps the cores busy.
  ctest --output-on-failure --repeat until-pass:2 -j $((jobs + jobs / 2)) -R "$whole" || rc=$?
else
  ctest --output-on-failure --repeat until-pass:2 -j "$jobs" "$@" || rc=$?
fi
skarvold_ctest_times save "$san"
phase "Linux tests"

if [ "$windows" != 0 ]; then
  echo "test: the Windows configuration under wine" >&2
  bash "$SKARVOLD_ROOT/scripts/test-windows.sh" "$@" || rc=$?
  phase "Windows build and tests"
fi
if [ -n "$fuzz_pid" ]; then
  touch "$SKARVOLD_WHOLE_STARTED"  # when the Windows tests ended early
  wait "$fuzz_pid" || rc=$?
  echo "test: the fuzz runs" >&2
  cat "$san/fuzz-runs.log"
  skarvold_ctest_times save "$san"
  phase "fuzz runs"
fi
bash "$SKARVOLD_ROOT/scripts/retried-tests.sh" Linux "$SKARVOLD_CTEST_LOG" "$san/fuzz-runs.log" >&2
if [ "$windows" != 0 ]; then
  bash "$SKARVOLD_ROOT/scripts/retried-tests.sh" Windows "$SKARVOLD_ROOT/build/windows-x64/ctest-runs.log" >&2
fi
exit $rc
