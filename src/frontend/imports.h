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
  // The network glue the connection, session-list, password and host screens drive. Each
  // answers as the glue's call of the same name: 1 done, 0 refused, unless told.
  int (*netCreateInterface)();
  int (*netCreateLobby)();
  void (*netReleaseInterface)();
  void (*netReleaseLobby)();
  int (*netEnumConnections)();
  int (*netGetConnectionCount)();
  const char* (*netGetConnectionName)(int index);  // null outside the list
  int (*netInitConnection)(int index);             // starts the session layer on it
  // One search step: 1 found (the list refilled), 0 nothing yet, -2 network unavailable.
  // A null password searches without one.
  int (*netFindSessions)(char* password);
  int (*netGetFoundSessionCount)();
  int (*netGetFoundSessionGuid)(int row, uint8_t out[16]);
  uint32_t (*netGetFoundSessionFlags)(int row);  // bit 0: asks for a password
  const char* (*netGetFoundSessionName)(int row);
  uint32_t (*netGetFoundSessionUser)(int row, int which);
  uint32_t (*netGetFoundSessionMaxPlayers)(int row);
  uint32_t (*netGetPlayerCount)(int row);  // a negative row: the open session's own
  int (*netHostSession)(const char* name, const char* password, uint32_t user0, uint32_t user1, uint32_t user2,
                        uint32_t user3, uint32_t maxPlayers);
  int (*netJoinSession)(int row, char* password, int* wrongPassword);
  int (*netCloseSession)();
  void (*netSetJoinable)(int allow);
  // The session keeps the text's address: pass storage that outlives the session.
  void (*netSetSessionName)(char* text);
  void (*netSetSessionPassword)(char* text);
  int (*netSetMaxPlayers)(uint32_t count);
  void (*netSetSessionUser)(int which, uint32_t value);
  uint32_t (*netGetSessionUser)(int which);
  int (*netCreateLocalPlayer)(const char* shortName, const char* longName, const void* data, uint32_t size);
  int (*netDestroyLocalPlayer)();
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
