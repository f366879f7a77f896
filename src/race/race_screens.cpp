// The race's side of the screen stack: the screens bound to its modes, pushed by id.
#include "core/sequence.h"
#include "race/race.h"
#include "ui/screens.h"

namespace {
// Stays set until the bracket screen is next pushed, so a request made while that screen is open
// waits for the following push.
int gbBracketNewDraw = 0;

// Without a usable slot 0 this gives -1, which matches no mode below, so both screens are removed.
int Slot0Mode(const SequenceMachine* machine) {
  return machine && machine->slotCount > 0 && machine->slots ? Seq_GetState(machine->slots[0]) : -1;
}
}  // namespace

void Race_ModeKnockoutBracket(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  if (slotIndex == 0) Screens_Input(machine);
}

void Race_ModeKnockoutBracketDraw(SequenceMachine* machine, int slotIndex) { Screens_Draw(machine, slotIndex); }

void Race_FollowScreens(const SequenceMachine* machine) {
  const int mode = Slot0Mode(machine);
  // The open test keeps repeated calls in mode 6 from stacking a second bracket.
  if (mode == 6 && !Screens_IsOpen(kScreenBracket)) {
    Screens_Push(kScreenBracket, gbBracketNewDraw ? kBracketNewDraw : kBracketAsItStands);
    gbBracketNewDraw = 0;
  } else if (mode != 6) {
    Screens_Remove(kScreenBracket);
  }
  // Mode 9 neither shows nor removes the stage-end screen.
  if (mode == 10) Screens_Show(kScreenStageEnd, 1, kStageEndAsTheyStand);
  else if (mode != 9) Screens_Remove(kScreenStageEnd);
}

void Race_RequestBracketNewDraw() { gbBracketNewDraw = 1; }
