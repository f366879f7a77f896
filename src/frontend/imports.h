// What the front end calls above itself. The game's top fills the table at start-up;
// the defaults do nothing, so the front end's tests run without the game.
#pragma once

struct FrontEndImports {
  // Leaving the front end: a new game, a loaded game, the demo, or (all 0) nothing chosen.
  void (*endFrontEnd)(int newGame, int loadedGame, int demo);
  // Back from a network race of a mode that ends with the results page.
  int (*networkResultsFirst)();
  // Which player's controller drives the menus (0 unless a later player's set-up is edited).
  int (*menuPlayer)();
  int (*netIsHost)();        // this machine hosts the network session
  int (*rallyMovieShown)();  // the boot shows a rally's country movie
  // Leaving the main menu starts every network road afresh: no roster, no chat.
  void (*rosterReset)();
  void (*clearChatLines)();
  // Which player's controller drives the menus from now on (0-3; shared control gives 0).
  void (*setMenuPlayer)(int player);
};

extern FrontEndImports gsFrontEndImports;
extern const FrontEndImports kFrontEndImportsDefault;  // what the table holds until the top fills it
