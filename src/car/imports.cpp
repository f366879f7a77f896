// The car simulation's import table with its defaults: the race's least forms.
#include "car/imports.h"

namespace {
int Zero(int) { return 0; }
int ZeroNone() { return 0; }
void NothingInt(int) {}
}  // namespace

constexpr CarImports kCarImportsDefault = {
    .fadeIsCovering = Zero,
    .carCountWithGhost = ZeroNone,
    .snapCameras = NothingInt,
};

CarImports gsCarImports = kCarImportsDefault;
