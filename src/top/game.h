// The game's top: the frame, the top-level mode, the machines' tables and the race-session record.
#pragma once

#include <cstdint>

#include "core/sequence.h"
#include "core/session.h"

struct SceneNode;

// ---- Game frame and top-level mode ----
int Game_RunFrame();
int Game_RunBootMachine();
int Game_RunServiceMachine();
int Game_RunRaceMachine();
SequenceMachine* Game_GetBootMachine();
SequenceMachine* Game_GetServiceMachine();
void Game_RequestQuit();  // sets the main loop's quit flag
// Every owner's screens on the screen stack; before anything of the game runs, with the
// import tables (src/top/install_at_start.cpp).
void Game_RegisterScreens();

// The machines' own tables (state tables are indexed by state number).
inline constexpr int kBootStateCount = 10;
inline constexpr int kRaceStateCount = 14;
extern const SequenceState gaBootStates[kBootStateCount];
extern const SequenceTransition gaBootTransitions[];
extern const SequenceState gaRaceStates[kRaceStateCount];
extern const SequenceTransition gaRaceTransitions[];

// ---- Race session (the record itself is core's, core/session.h) ----
void Session_ResetRaceCaches();  // car lights and dashboard gauges redraw everything
// The two samples Session_PlayCarSample chooses from (sample ids; -1 none).
void Session_SetCarSamples(int first, int second);
// Unless the attract demo runs or the car follows a recording: sample 0 at 22050 Hz or
// sample 1 at 11025 Hz, at half the co-driver's volume. The voice handle, or -1.
int Session_PlayCarSample(int car, int which);
// While the race rules have decided the race and the player has not finished: text 190
// in the player's view.
void Session_ShowRaceDecided(int player);
// A scene root with a camera 10 units behind the origin, every node always drawn, and
// the preview projection; returns the camera.
SceneNode* Session_SetupPreviewCamera();
// The last timing line at or before the route position (route points plus hundredths
// of a point) and the 16.16 fraction of the way to the next line; at or past the last
// line, or before the first, the last line and fraction 0.
void Session_GetTimingSection(int* line, int32_t* fraction, int routePosition, int hundredths);

// What the race set-up reads of the game to pick its slots and arrangement.
struct RaceSetupInputs {
  int gameMode;
  int playerCount;          // human players
  int takeTurns;
  int championshipEnd;
  int knockoutRound;        // 1 to 4 in game mode 4
  int knockoutBothHuman;    // both drivers of the current heat are human
};
// Returns the arrangement and puts the slot count (1 or 2) in *slotCount.
int Race_ChooseArrangement(const RaceSetupInputs& in, int* slotCount);
