// The race's import table with its defaults.
#include "race/imports.h"

namespace {
void Nothing() {}
}  // namespace

RaceImports gsRaceImports = {Nothing};
