// The game's top fills every lower layer's import table.
#pragma once

// Before anything of the game runs; every program and test that links the whole game
// gets it at start-up (src/top/install_at_start.cpp).
void Top_InstallImports();
