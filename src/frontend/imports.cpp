// The front end's import table with its defaults.
#include "frontend/imports.h"

namespace {
void NoExit(int, int, int) {}
}  // namespace

FrontEndImports gsFrontEndImports = {NoExit};
