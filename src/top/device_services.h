// The device layer's imports that the game's top owns: the music around a display-mode
// change and the benchmark word; the renderer adds its own.
#pragma once

// Fills the device layer's import tables (Top_InstallImports calls it).
void Game_InstallDeviceServices();
