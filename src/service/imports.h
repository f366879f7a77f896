// What the service area calls above itself: the network game's side of a service turn.
// The game's top fills the table at start-up; the defaults do nothing and answer "not
// the host", so the service's tests run without the game.
#pragma once

struct ServiceImports {
  int (*netIsHost)();                // this machine hosts the network game
  void (*netSendStatus)(int status);  // this machine's status to the others (entering: 1)
  void (*netSendTimeUp)();           // the session's time limit ran out
  void (*netUpdateLeaderboardNames)();
  void (*netDestroyLocalPlayer)();
  void (*netCloseSession)();
  void (*netPumpMessages)();  // reads the messages queued for the service area
  void (*setQuitToMenuFlag)();  // leaving the session: the game goes back to the menus
};

extern ServiceImports gsServiceImports;
extern const ServiceImports kServiceImportsDefault;  // what the table holds until the top fills it
