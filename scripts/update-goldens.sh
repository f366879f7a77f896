#!/usr/bin/env bash
# Rewrites the golden files on purpose: builds the sanitizer configuration, runs the
# tests that compare with goldens (each leaves what it compared under the build's
# golden-actual/ folder, never in the source tree), then copies those files over the
# goldens and lists what changed. Look at changed pictures before committing them.
# Extra arguments go to ctest (e.g. -R render.ViewTool).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
skarvold_deps

san="$SKARVOLD_ROOT/build/linux-x64-sanitize"
skarvold_configure "$san" -DCMAKE_BUILD_TYPE=Debug -DSKARVOLD_SANITIZE=ON
cmake --build "$san" -j "$(nproc)"
rm -rf "$san/golden-actual"
(cd "$san" && ctest -R "${1:-car.PipelineTest|car.Drive|car.Determinism.HashMatchesGolden|render.Camera|render.ViewTool|host.Program.BootScreensAtOtherSizes|host.Program.PauseMenuPages|host.Program.RaceFrames}" "${@:2}" --output-on-failure) || true
if [ ! -d "$san/golden-actual" ]; then
  echo "update-goldens: no test left a file to keep" >&2
  exit 1
fi
cp -R "$san/golden-actual/." "$SKARVOLD_ROOT/"
git -C "$SKARVOLD_ROOT" status --short -- tests
