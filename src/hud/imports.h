// What the hud calls above itself: the network game's side of the post-stage and pause
// actions. The game's top fills the table at start-up; the defaults do nothing and
// answer "not the host", so the hud's tests run without the game.
#pragma once

#include <cstdint>

struct HudImports {
  int (*netIsHost)();  // this machine hosts the network game
  // The host's messages to the other machines: continue (12), restart the stage (13),
  // end the stage (14) and quit to the menus (15).
  void (*netSendContinue)();
  void (*netSendRestartStage)();
  void (*netSendEndStage)();
  void (*netSendQuitEvent)();
  void (*netUpdateLeaderboardNames)();
  void (*netDestroyLocalPlayer)();
  void (*netCloseSession)();
  void (*rosterClearFinishedFlags)();
  void (*rosterBuildLobbyList)();
  void (*setQuitToMenuFlag)();  // leaving the session: the game goes back to the menus
  // The post-stage screens' network side: the splits and laps already sent, the chat
  // ring, and the result and lobby lists. Texts may come from other machines: the
  // screens bound and filter them before drawing.
  int (*netLastSentSplit)();   // -1 after a reset
  int (*netLastSentSector)();  // -1 after a reset
  int (*netRefreshPlayers)();
  void (*netSendChatLine)(const char* text);  // sent, and added to the ring as "%s > %s"
  const char* (*netGetChatLine)(int newest);  // 0 the newest to 4; null for none
  int (*rosterResultCount)();
  const char* (*rosterResultName)(int row, int overall);
  int32_t (*rosterResultTime)(int row, int overall);
  int (*rosterResultSlot)(int row, int overall);  // -2 for this machine's player
  int (*rosterResultCar)(int row, int overall);
  int (*rosterResultPlace)(int row, int overall);  // from 1, shared by ties
  int (*rosterOverallPoints)(int row);  // 3 for the rows sharing the first place, else 0
  int (*rosterLobbyCount)();
  const char* (*rosterLobbyName)(int row);
  int (*rosterLobbyStatus)(int row);     // 0-3
  int32_t (*rosterLobbyTime)(int row);   // hundredths, -1 for none
  // The race HUD's network split events: the local time at split 1-8 (not guaranteed)
  // and at a lap or sector (guaranteed), to every other machine.
  void (*netSendSplitTime)(int split, int32_t time);
  void (*netSendSectorTime)(int line, int32_t time);
};

extern HudImports gsHudImports;
extern const HudImports kHudImportsDefault;  // what the table holds until the top fills it
