// What the front end calls above itself. The game's top fills the table at start-up;
// the defaults do nothing, so the front end's tests run without the game.
#pragma once

struct FrontEndImports {
  // Leaving the front end: a new game, a loaded game, the demo, or (all 0) nothing chosen.
  void (*endFrontEnd)(int newGame, int loadedGame, int demo);
  // Back from a network race of a mode that ends with the results page.
  int (*networkResultsFirst)();
};

extern FrontEndImports gsFrontEndImports;
extern const FrontEndImports kFrontEndImportsDefault;  // what the table holds until the top fills it
