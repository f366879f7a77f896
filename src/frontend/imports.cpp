// The front end's import table with its defaults.
#include "frontend/imports.h"

namespace {
void NoExit(int, int, int) {}
}  // namespace

constexpr FrontEndImports kFrontEndImportsDefault = {
    .endFrontEnd = NoExit,
};

FrontEndImports gsFrontEndImports = kFrontEndImportsDefault;
