// The car simulation's import table with its defaults: the race's least forms.
#include "car/imports.h"

namespace {
int ZeroNone() { return 0; }
void NoProjectiles(CarState*, const CarBoxExtent*) {}
}  // namespace

constexpr CarImports kCarImportsDefault = {
    .carCountWithGhost = ZeroNone,
    .hitCarWithProjectiles = NoProjectiles,
};

CarImports gsCarImports = kCarImportsDefault;
