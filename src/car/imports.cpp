// The car simulation's import table with its defaults: the race's least forms.
#include "car/imports.h"

namespace {
int ZeroNone() { return 0; }
void NoProjectiles(CarState*, const CarBoxExtent*) {}
void NoDirtReset(const void*, int, int) {}
void NoDirtRegion(const int16_t*) {}
}  // namespace

constexpr CarImports kCarImportsDefault = {
    .carCountWithGhost = ZeroNone,
    .hitCarWithProjectiles = NoProjectiles,
    .resetDirt = NoDirtReset,
    .addDirtRegion = NoDirtRegion,
};

CarImports gsCarImports = kCarImportsDefault;
