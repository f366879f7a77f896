// The car simulation's import table with its defaults: the race's least forms.
#include "car/imports.h"

namespace {
int ZeroNone() { return 0; }
}  // namespace

constexpr CarImports kCarImportsDefault = {
    .carCountWithGhost = ZeroNone,
};

CarImports gsCarImports = kCarImportsDefault;
