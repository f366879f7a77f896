// The screen stack the game's screens share: the front end, the pause menu, the screens
// after a stage and the knockout bracket. Each owner registers its kinds once (the game's
// top does it at start-up); whoever opens a screen pushes it by id. The top screen takes
// the input; every screen from the topmost opaque one up draws, bottom first, so an
// overlay shows over what lies under it.
#pragma once

#include <cstdint>

struct SequenceMachine;

enum ScreenId : uint8_t {
  kScreenFrontEnd = 0,  // the front end's menus (boot state 6)
  kScreenPause = 1,     // the in-race pause menu; argument: the pausing player
  kScreenStageEnd = 2,  // the screens over the action replay; argument: see below
  kScreenBracket = 3,   // the knockout bracket (race state 6); argument: see below
  kScreenKindCount = 8,  // room for the front end's coming menus
};

// Stage-end arguments: set up for the stage just finished (1: set up again for a new
// network host), or shown again as they stand.
inline constexpr int kStageEndSetUp = 0;
inline constexpr int kStageEndAsTheyStand = -1;
// Bracket arguments: where it stood, or back to its first state for a new draw.
inline constexpr int kBracketAsItStands = 0;
inline constexpr int kBracketNewDraw = 1;

// Kind flags.
inline constexpr uint8_t kScreenOpaque = 0x01;  // draws the whole frame: nothing under it draws
inline constexpr uint8_t kScreenHolds = 0x02;   // its owner's machine stands still while it is on top

// A kind's calls; any may be null (nothing to do). The machine passed is the owner's
// (the race's or the boot machine), null when there is none.
struct ScreenKind {
  const char* name;  // for the log
  uint8_t flags;
  void (*load)();              // its pages and textures, ahead of any push (at a race's start)
  void (*enter)(int argument);  // pushed, or put in place by a replace
  // One input step while on top; non-zero when a choice was made that ends what the
  // owner runs under it (the replay under the stage-end screens).
  int (*input)(SequenceMachine* machine);
  void (*draw)(SequenceMachine* machine, int view);  // once per frame while it draws
  void (*leave)();                                   // popped or removed
};

// The small record each stack entry keeps.
struct ScreenEntry {
  uint8_t id;
  int32_t argument;    // as given to the push
  uint32_t inputSteps;  // input steps taken while on top
};

inline constexpr int kScreenStackDepth = 8;

// Registers (or with null clears) the kind of an id; 0 for an id out of range. The
// record must outlive its registration.
int Screens_Register(int id, const ScreenKind* kind);
const ScreenKind* Screens_GetKind(int id);  // null when unregistered or out of range
int Screens_Load(int id);                   // 0 when unregistered

// Push, pop, replace and remove return 0 and log why when refused: an id out of range
// or unregistered, a full stack, nothing to pop. The stack is unchanged then.
int Screens_Push(int id, int argument);
int Screens_Pop();                        // the top leaves
int Screens_Replace(int id, int argument);  // the top leaves, then id enters in its place
int Screens_Remove(int id);               // the topmost entry of id leaves, wherever it stands
// Keeps one entry of id on the stack exactly while shown: pushes it (argument) when
// missing, removes it when not shown. For screens bound to a machine's state.
int Screens_Show(int id, int shown, int argument);
int Screens_IsOpen(int id);
int Screens_Top();    // the top's id, -1 when empty
int Screens_Depth();
const ScreenEntry* Screens_GetEntry(int index);  // 0 is the bottom; null outside the stack

// The top's input step; 0 when the stack is empty. The top may leave during it.
int Screens_Input(SequenceMachine* machine);
int Screens_TopHolds();  // the top's kind holds its owner's machine
// Draws the screens from the topmost opaque one up, bottom first.
void Screens_Draw(SequenceMachine* machine, int view);
// Empties the stack without leave calls (tests, and a program's end).
void Screens_Reset();
