// The race's import table with its defaults.
#include "race/imports.h"

namespace {
void Nothing() {}
void NoBar(int) {}
int NoFit(int) { return 0; }
int NoCompression() { return 0; }
int FirstPlayer() { return 0; }
void NoHorizons(int, int, const uint8_t* const*, const uint32_t*, const uint8_t** start, const uint8_t** end) {
  *start = *end = nullptr;
}
}  // namespace

RaceImports gsRaceImports = {Nothing, NoBar, NoFit, NoCompression, FirstPlayer, NoHorizons, Nothing};
