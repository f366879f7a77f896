// What the front end calls above itself. The game's top fills the table at start-up;
// the defaults do nothing, so the front end's tests run without the game.
#pragma once

#include <cstdint>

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

  // The network game under the lobby and the set-up screens.
  int (*netSend)(uint32_t to, int guaranteed, const void* data, uint32_t size);  // to 0: everyone
  // Every queued message to its handler: game messages with their sender, system messages.
  void (*netDrainMessages)(void (*onMessage)(uint32_t from, const uint8_t* message, uint32_t size),
                           void (*onSystem)(const uint8_t* message, uint32_t size));
  // Checks a game message against its type's layout and a host's order against its sender,
  // and takes the roster's (the leaderboard table): -1 taken or refused, else its type.
  int (*netDispatchMessage)(uint32_t from, const uint8_t* message, uint32_t size);
  // A system message's code (0 when too short); a player who left is removed first.
  uint32_t (*netTakeSystemMessage)(const uint8_t* message, uint32_t size);
  void (*netSetIsHost)(int host);
  void (*netSetJoinable)(int allow);
  void (*netPublishPlayerData)(const void* data);  // the local player's 16 bytes
  void (*netAddChatLine)(uint32_t from, const char* text, int own);
  void (*netSendChatLine)(const char* text);  // shown here too
  const char* (*netGetChatLine)(int i);       // i-th newest of five, "" none
  void (*netRefreshPlayers)();
  void (*netLeaveSession)();  // the local player destroyed, the session closed
  // A description-changed message's description becomes the game's copy.
  void (*netApplyDescMessage)(const uint8_t* message, uint32_t size);
  const char* (*netGetSessionName)();  // "" none
  const char* (*netGetSessionPassword)();
  void (*setNetStartFlag)(int flag);  // the host started the network race
};

extern FrontEndImports gsFrontEndImports;
extern const FrontEndImports kFrontEndImportsDefault;  // what the table holds until the top fills it
