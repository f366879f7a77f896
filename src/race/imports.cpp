// The race's import table with its defaults.
#include "race/imports.h"

namespace {
void Nothing() {}
void NoBar(int) {}
int NoFit(int) { return 0; }
int NoCompression() { return 0; }
int FirstPlayer() { return 0; }
int NoEntry(int) { return 0; }
void NoCarIndex(int, int) {}
}  // namespace

RaceImports gsRaceImports = {Nothing,     NoBar,   NoFit,       NoCompression, FirstPlayer, FirstPlayer,
                             NoEntry, FirstPlayer, NoEntry, NoCarIndex};
