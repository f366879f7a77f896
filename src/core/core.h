// What other subsystems may call of the game core.
#pragma once

#include <cstdint>

#include "core/boot.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/leaderboard.h"
#include "core/profile.h"
#include "core/progression.h"
#include "core/records.h"
#include "core/savegame.h"
#include "core/session.h"
#include "core/weather.h"

// ---- Sequence machines ----
// Every screen and phase of the game is a state of one of these machines. Handlers
// post events; the transition rows turn them into the next state at the end of the step.

struct SceneNode;
struct SequenceMachine;
using SequenceHandler = void (*)(SequenceMachine* machine, int slotIndex);

// Packed word: bits 0-7 state, 8-15 sub-state, 16-23 pending next state, 24-25 pending
// priority (0 = nothing pending); bits 26-31 belong to nobody here and are always kept.
struct SequenceSlot {
  uint32_t word;
  uint32_t framesInState;  // 0 in the first step after the state was entered
};
static_assert(sizeof(SequenceSlot) == 8);

struct SequenceState {
  SequenceHandler update;  // either may be null
  SequenceHandler render;
};

// One row: 255 in state or sub-state matches any; the first matching row wins.
// The list ends with the row 255, 255, 255, 255.
struct SequenceTransition {
  uint8_t state;
  uint8_t subState;
  uint8_t event;
  uint8_t next;
};
static_assert(sizeof(SequenceTransition) == 4);

inline constexpr uint8_t kSeqAny = 255;

struct SequenceMachine {
  uint8_t slotCount;
  SequenceSlot* slots;
  const SequenceState* states;
  const SequenceTransition* rows;
};

extern uint8_t gbSkipRender;  // when set, the next machine step draws nothing

void Seq_Init(SequenceMachine* machine, uint8_t slotCount, SequenceSlot* slots, const SequenceState* states,
              const SequenceTransition* rows);
int Seq_SetState(SequenceSlot* slot, int state, int subState);  // returns the state
// 1 when a transition is now pending for the slot (priority 1 to 3), else 0.
int Seq_PostEvent(SequenceMachine* machine, uint8_t slotIndex, uint8_t event, int priority);
void Seq_SkipNextRender();
void Seq_RunUpdates(SequenceMachine* machine);
void Seq_RunRenders(SequenceMachine* machine);
void Seq_ApplyTransitions(SequenceMachine* machine);
void Seq_Step(SequenceMachine* machine);  // the three phases in order
void Seq_NoOp(SequenceMachine* machine, int slotIndex);

inline int Seq_GetState(const SequenceSlot& s) { return static_cast<int>(s.word & 0xFFu); }
inline int Seq_GetSubState(const SequenceSlot& s) { return static_cast<int>((s.word >> 8) & 0xFFu); }
inline int Seq_GetPendingState(const SequenceSlot& s) { return static_cast<int>((s.word >> 16) & 0xFFu); }
inline int Seq_GetPendingPriority(const SequenceSlot& s) { return static_cast<int>((s.word >> 24) & 0x3u); }

// ---- Game frame and top-level mode ----
// 0 boot and front end, 2 service area, 3 race; any other value runs nothing.
extern int32_t gnTopLevelMode;

int Game_RunFrame();
// Fills the device layer's import tables (the renderer's entries, the music, the benchmark
// word); the main loop calls it before the first frame.
void Game_InstallDeviceServices();
int Game_GetTopLevelMode();
void Game_SetTopLevelMode(int mode);
int Game_RunBootMachine();
int Game_RunServiceMachine();
int Game_RunRaceMachine();
SequenceMachine* Game_GetBootMachine();
SequenceMachine* Game_GetServiceMachine();
void Game_RequestQuit();  // sets the main loop's quit flag

// The machines' own tables (state tables are indexed by state number).
inline constexpr int kBootStateCount = 10;
inline constexpr int kRaceStateCount = 14;
extern const SequenceState gaBootStates[kBootStateCount];
extern const SequenceTransition gaBootTransitions[];
extern const SequenceState gaRaceStates[kRaceStateCount];
extern const SequenceTransition gaRaceTransitions[];

// ---- Race session record ----
// 0 one racer alone, 1 two players split screen, 2 knockout heat against a computer car,
// 3 knockout heat of two humans, 4 players taking turns (or time trial).
struct RaceSession {
  SequenceMachine machine;
  SequenceSlot slots[2];
  int32_t arrangement;
  uint8_t setupDone;
  uint8_t rebuildRequest;
  uint8_t turnPlayer;
  int32_t restartRequest;
  int32_t rebuilt;
};

RaceSession* Session_GetRaceSession();
void Session_InvalidateRaceSetup();
void Session_RequestRaceRestart();
int Session_WasRaceRebuilt();
void Session_ClearRaceRebuilt();
void Session_AdvanceTurnPlayer(int rebuild);
void Session_ResetTurnPlayer();
int Session_GetTurnPlayer();
int Session_GetRaceArrangement();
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
// Modes 1, 3, 4, 5 as the camera layer answers; 2 likewise unless the player's race
// slot is in state 10 (the action replay); others 0.
int Session_IsCameraModeAvailable(int player, int mode);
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

// Knockout bracket. Control word: bits 0-2 size code 1-4 (2, 4, 8 or 16 entrants),
// 3-5 current round (1 round of 16 ... 4 final), 6-8 set-up option, 9 drawn, 12-15
// current heat, 16-19 course. Heat word: entrant A in bits 0-4, B in bits 5-9 (31 =
// empty), bit 11 A won, bit 12 B won. Entrants are player slots; those below the player
// count are human.
inline constexpr int kBracketEmpty = 31;
struct KnockoutHeat {
  uint32_t word;
  int32_t timeA;
  int32_t timeB;
};
static_assert(sizeof(KnockoutHeat) == 12);
struct KnockoutBracket {
  uint32_t control;
  KnockoutHeat finalHeat;   // round 4
  KnockoutHeat round3[2];
  KnockoutHeat round2[4];
  KnockoutHeat round1[8];
};
static_assert(sizeof(KnockoutBracket) == 184);
KnockoutBracket* Bracket_GetBracket();
void Bracket_Draw();
int Bracket_GetSizeCode();
void Bracket_SetSizeCode(int n);
void Bracket_SetOption6(int n);
int Bracket_GetCourse();
void Bracket_SetCourse(int n);
void Session_SetKnockoutCourse();
// The current heat of the bracket's current round, or null when the round code is not 1-4.
KnockoutHeat* Bracket_GetCurrentHeatRecord();
// The current heat's two entrants; nothing is written when there is no current heat.
void Bracket_GetCurrentHeat(int* a, int* b);
void Bracket_StoreHeatResult(int32_t timeA, int32_t timeB);  // a tie goes to B
void Bracket_AdvanceWinners();
// In game mode 4: 1 when the current heat's two entrants differ and both are named
// knockout entrants; 0 otherwise.
int Bracket_IsTwoHumanHeat();

// ---- Debug log (error.txt) ----
// Lines end in CR LF; a closed log writes nothing.
void FilePrint_Open(const char* gamePath);
void FilePrint_Line(const char* text);
void FilePrint_Close();
int FilePrint_IsOpen();

// ---- Game command-line words ----
inline constexpr int kMaxCommandWords = 20;
inline constexpr int kMaxCommandWordLength = 259;
unsigned Game_SplitCommandLine(const char* text);
const char* Game_GetCommandWord(unsigned index);  // "" outside the table
int Game_HasCommandWord(const char* word);        // without regard to case
unsigned Game_GetCommandWordCount();
