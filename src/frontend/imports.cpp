// The front end's import table with its defaults.
#include "frontend/imports.h"

namespace {
void NoExit(int, int, int) {}
int NoResults() { return 0; }
int Zero() { return 0; }
void Nothing() {}
void NoMenuPlayer(int) {}
}  // namespace

constexpr FrontEndImports kFrontEndImportsDefault = {
    .endFrontEnd = NoExit,
    .networkResultsFirst = NoResults,
    .menuPlayer = Zero,
    .netIsHost = Zero,
    .rallyMovieShown = Zero,
    .rosterReset = Nothing,
    .clearChatLines = Nothing,
    .setMenuPlayer = NoMenuPlayer,
};

FrontEndImports gsFrontEndImports = kFrontEndImportsDefault;
