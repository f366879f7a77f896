// What the race calls above itself. The game's top fills the table at start-up; the
// defaults do nothing, so the race's tests run without the game.
#pragma once

struct RaceImports {
  void (*invalidateRaceSetup)();  // leaving the race: the next one sets its session up anew
  void (*showLoadingBar)(int percent);  // draws and presents the loading screen at once
  int (*textureSizeFits)(int size);     // 1 when square textures of the size can be made
  int (*hasCompressedTextures)();       // 1 when the device takes compressed textures
  int (*turnPlayer)();                  // the player whose turn it is in take turns, else 0
  void (*buildObjectTables)();  // the stage objects' collision tables, once the grid is built
};

extern RaceImports gsRaceImports;
