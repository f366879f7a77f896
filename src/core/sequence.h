// Sequence machines: the states, sub-states and transition rows every screen and phase runs on.
#pragma once

#include <cstdint>

// ---- Sequence machines ----
// Every screen and phase of the game is a state of one of these machines. Handlers
// post events; the transition rows turn them into the next state at the end of the step.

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

// ---- Top-level mode ----
// 0 boot and front end, 2 service area, 3 race; any other value runs nothing. The
// game's top dispatches on it; any layer may ask or change it.
extern int32_t gnTopLevelMode;
int Game_GetTopLevelMode();
void Game_SetTopLevelMode(int mode);
