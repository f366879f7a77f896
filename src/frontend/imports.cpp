// The front end's import table with its defaults.
#include "frontend/imports.h"

namespace {
void NoExit(int, int, int) {}
int NoResults() { return 0; }
}  // namespace

constexpr FrontEndImports kFrontEndImportsDefault = {
    .endFrontEnd = NoExit,
    .networkResultsFirst = NoResults,
};

FrontEndImports gsFrontEndImports = kFrontEndImportsDefault;
