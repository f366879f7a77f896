// What the hud calls above itself: the network game's side of the post-stage and pause
// actions. The game's top fills the table at start-up; the defaults do nothing and
// answer "not the host", so the hud's tests run without the game.
#pragma once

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
};

extern HudImports gsHudImports;
extern const HudImports kHudImportsDefault;  // what the table holds until the top fills it
