// Sequence machines: per-slot state, event posting with priorities, and the
// update / render / transition step.
#include "core/sequence.h"
uint8_t gbSkipRender = 0;

namespace {

constexpr uint32_t kKeptBits = 0xFC000000u;  // bits 26-31: never written by the machine

uint32_t Pack(uint32_t kept, int state, int subState, int pending, int priority) {
  return (kept & kKeptBits) | (static_cast<uint32_t>(state) & 0xFFu) | ((static_cast<uint32_t>(subState) & 0xFFu) << 8) |
         ((static_cast<uint32_t>(pending) & 0xFFu) << 16) | ((static_cast<uint32_t>(priority) & 0x3u) << 24);
}

bool RowIsEnd(const SequenceTransition& r) {
  return r.state == 255 && r.subState == 255 && r.event == 255 && r.next == 255;
}

// Handlers may change the slot count, slots or table, so all are read again each time.
void RunHandlers(SequenceMachine* machine, bool render) {
  for (int i = 0; i < machine->slotCount; ++i) {
    const int state = Seq_GetState(machine->slots[i]);
    const SequenceState& entry = machine->states[state];
    SequenceHandler h = render ? entry.render : entry.update;
    if (h) h(machine, i);
  }
}

}  // namespace

void Seq_Init(SequenceMachine* machine, uint8_t slotCount, SequenceSlot* slots, const SequenceState* states,
              const SequenceTransition* rows) {
  machine->slotCount = slotCount;
  machine->slots = slots;
  machine->states = states;
  machine->rows = rows;
}

int Seq_SetState(SequenceSlot* slot, int state, int subState) {
  slot->word = Pack(slot->word, state, subState, 0, 0);
  slot->framesInState = 0;
  return state;
}

int Seq_PostEvent(SequenceMachine* machine, uint8_t slotIndex, uint8_t event, int priority) {
  // A slot that does not run cannot take a transition (and may not exist at all).
  if (slotIndex >= machine->slotCount || !machine->rows) return 0;
  SequenceSlot& slot = machine->slots[slotIndex];
  const int pending = Seq_GetPendingPriority(slot);
  // A pending 3 never blocks; otherwise only a strictly higher priority replaces it.
  if (pending != 3 && pending >= priority) return 0;
  const int state = Seq_GetState(slot);
  const int subState = Seq_GetSubState(slot);
  for (const SequenceTransition* r = machine->rows; !RowIsEnd(*r); ++r) {
    if ((r->state == 255 || r->state == state) && r->event == event &&
        (r->subState == 255 || r->subState == subState)) {
      slot.word = Pack(slot.word, state, subState, r->next, priority & 0x3);
      return 1;
    }
  }
  return 0;
}

void Seq_SkipNextRender() { gbSkipRender = 1; }

void Seq_RunUpdates(SequenceMachine* machine) { RunHandlers(machine, false); }

void Seq_RunRenders(SequenceMachine* machine) {
  if (gbSkipRender) {
    gbSkipRender = 0;
    return;
  }
  RunHandlers(machine, true);
}

void Seq_ApplyTransitions(SequenceMachine* machine) {
  for (int i = 0; i < machine->slotCount; ++i) {
    SequenceSlot& slot = machine->slots[i];
    if (Seq_GetPendingPriority(slot) != 0) {
      slot.word = Pack(slot.word, Seq_GetPendingState(slot), Seq_GetSubState(slot), 0, 0);
      slot.framesInState = 0;
    } else {
      ++slot.framesInState;
    }
  }
}

void Seq_Step(SequenceMachine* machine) {
  Seq_RunUpdates(machine);
  Seq_RunRenders(machine);
  Seq_ApplyTransitions(machine);
}

void Seq_NoOp(SequenceMachine*, int) {}

int32_t gnTopLevelMode = 0;
int Game_GetTopLevelMode() { return gnTopLevelMode; }
void Game_SetTopLevelMode(int mode) { gnTopLevelMode = mode; }
