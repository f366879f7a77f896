// The race's import table with its defaults.
#include "race/imports.h"

namespace {
void Nothing() {}
void NoBar(int) {}
int NoFit(int) { return 0; }
int NoCompression() { return 0; }
int FirstPlayer() { return 0; }
}  // namespace

RaceImports gsRaceImports = {Nothing, NoBar, NoFit, NoCompression, FirstPlayer, Nothing};
