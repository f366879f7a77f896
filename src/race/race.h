// What other subsystems may call of the race session.
#pragma once

#include <cstdint>

#include "core/progression.h"

struct SequenceMachine;

// Update handlers of the race machine's states, each (machine, slot index).
void Race_ModeBegin(SequenceMachine* machine, int slotIndex);
void Race_ModePreRaceMenu(SequenceMachine* machine, int slotIndex);
void Race_ModePrepare(SequenceMachine* machine, int slotIndex);
void Race_ModeLoadStage(SequenceMachine* machine, int slotIndex);
void Race_ModeLoadCars(SequenceMachine* machine, int slotIndex);
void Race_ModeInit(SequenceMachine* machine, int slotIndex);
void Race_ModeKnockoutBracket(SequenceMachine* machine, int slotIndex);
void Race_ModeCountdown(SequenceMachine* machine, int slotIndex);
void Race_ModeRunning(SequenceMachine* machine, int slotIndex);
void Race_ModeFinished(SequenceMachine* machine, int slotIndex);
void Race_ModeActionReplay(SequenceMachine* machine, int slotIndex);
void Race_ModeResults(SequenceMachine* machine, int slotIndex);
void Race_ModeQuit(SequenceMachine* machine, int slotIndex);
void Race_ModeDemoReplay(SequenceMachine* machine, int slotIndex);
// Whether a started race can load and run a stage; the front end offers no start until
// it can. Set once stages and cars load (tests may set it).
extern int gbRacePlayable;
int Race_IsPlayable();
// Render handler of the knockout bracket state.
void Race_ModeKnockoutBracketDraw(SequenceMachine* machine, int slotIndex);

// ---- Standings (16 drivers; the human players take driver ids 15, 14, ... down) ----
int Standings_GetDriverPoints(int driver);  // whole championship points; 0 outside 0-15
int Standings_GetDriverTime(int driver);    // accumulated rally time in hundredths
int Standings_GetDriverWins(int driver);    // stage wins
void Standings_SetDriverPoints(int driver, int points);
void Standings_SetDriverTime(int driver, int time);
void Standings_SetDriverWins(int driver, int wins);
int Results_GetPlayerDriver(int player);  // driver id of a human player
const char* Results_GetDriverSurname(int driver);
// Car id of challenge opponent n (0-5) of the current challenge roster.
int Race_GetChallengeOpponentCar(int n);

// ---- Places, race clock and route timing read by the records and progression code ----
int Standings_GetDriverPointsPlace(int driver);  // 0 first; 15 outside 0-15
int Standings_GetDriverTimePlace(int driver);
void Standings_SetDriverPlaces(int driver, int pointsPlace, int timePlace);
int RaceClock_GetLineTime(int car, int line);  // hundredths; 0 outside car 0-15, line 0-9
int RaceClock_GetLapValue(int car, int n);     // n 0-5
void RaceClock_SetLineTime(int car, int line, int time);
void RaceClock_SetLapValue(int car, int n, int value);
int Stage_GetTimingLineCount();
void Stage_SetTimingLineCount(int count);  // 0-10
// Route position of a timing line: the route point index in the high 16 bits.
int32_t Stage_GetTimingLinePosition(int line);
void Stage_SetTimingLinePosition(int line, int32_t position);
// Flag bytes the race sets for a new challenge record.
int Race_GetChallengeRecordFlag(int player);
int Race_GetSharedChallengeRecordFlag();
void Race_SetChallengeRecordFlags(int player, int flag, int sharedFlag);

// ---- Award tables of the results screens, per human player (0-3) ----
PlayerAwards* Results_GetPlayerAwards(int player);  // null outside 0-3
void Results_ClearAwards();
// Place and whole points in the 8-player challenge table; 7 and 0 outside 0-7.
int Standings_GetPlayerPlace(int player);
void Standings_SetPlayerPlace(int player, int place);
// Finishing place counted from 1; 0 while the car has not finished.
int RaceClock_GetFinishPlace(int car);
void RaceClock_SetFinishPlace(int car, int place);
// 1 when the two-player race rules have decided the race.
int RaceClock_IsRaceDecided();
void RaceClock_SetRaceDecided(int decided);
// ---- Services the car simulation calls ----
struct CarState;
struct FxVector;
struct ReplayFileHeader;
struct SceneNode;


// Recording slots 0-7: the buffer (null when none) and whether its car is driven by it.
ReplayFileHeader* Replay_GetSlot(int slot);
int Replay_IsActive(int slot);
// Recorders and players around the physics of one step.
void Replay_RecordControls();
void Replay_PlayControls();
void Replay_PlayPositions();
void Replay_RecordPositions();

// 1 once after demo playback started (the simulation clock drops the interval), else 0.
int Race_ConsumeClockResync();
void Race_RequestClockResync();

void Stage_GetStartPosition(FxVector* out, int car);
const int16_t* Stage_GetStartAngles();  // three angles
void Stage_ResetCarRouteProgress(int car);
void Race_ResetPlayerStageValues(int resetFlag, int damageMode, int localRacerCount);

// One frame of the running race: the due fixed steps of every car, each followed by
// the step's bookkeeping. Returns the steps run; car 0's render fraction to fraction.
int Race_RunTick(int32_t* fraction);

// ---- Services the cameras call ----
// Section n of the car's information file; null while none is loaded.
const void* Car_GetInfoSection(const CarState* car, int section);
int Race_IsSplitScreenReplay();  // two local players watching a replay in one view
SceneNode* Race_GetSceneRoot();
void Race_ResetCarViewState();
// The view's far distance for the route section; views beyond the local racers are skipped.
void Race_SetViewDrawDistance(int view, int section, int direction);
