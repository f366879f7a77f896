// Compiled into every program that links the whole game: the lower layers' import
// tables are filled before main, so every caller, test or tool sees the real game.
#include "top/game.h"
#include "top/imports.h"

namespace {
const bool gbImportsInstalled = (Top_InstallImports(), Game_RegisterScreens(), true);
}  // namespace
