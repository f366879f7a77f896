// The race machine's update handlers. Until stages and cars load, a race has nothing
// to run: only its beginning and its end keep the cleanup stack and the modes right.
#include "core/sequence.h"
#include "core/sequence.h"
#include "core/cleanup.h"
#include "race/imports.h"
#include "race/race.h"
#include "render/render.h"

int gbRacePlayable = 0;
int Race_IsPlayable() { return gbRacePlayable; }

void Race_ModeBegin(SequenceMachine*, int slotIndex) {
  if (slotIndex == 0) Cleanup_MarkRaceDepth();
}

void Race_ModePreRaceMenu(SequenceMachine*, int) {}
void Race_ModePrepare(SequenceMachine*, int) {}
void Race_ModeLoadStage(SequenceMachine*, int) {}
void Race_ModeLoadCars(SequenceMachine*, int) {}
void Race_ModeInit(SequenceMachine* machine, int slotIndex) {
  // Once on entering the state: the cameras push their own cleanup.
  if (slotIndex == 0 && machine && machine->slots && machine->slots[0].framesInState == 0) Cam_Init();
}
void Race_ModeKnockoutBracket(SequenceMachine*, int) {}
void Race_ModeCountdown(SequenceMachine*, int) {}
void Race_ModeRunning(SequenceMachine*, int slotIndex) {
  if (slotIndex == 0) Race_RunTick(nullptr);
}
void Race_ModeFinished(SequenceMachine*, int) {}
void Race_ModeActionReplay(SequenceMachine*, int) {}
void Race_ModeResults(SequenceMachine*, int) {}

// Back to the front end: what the race pushed is released, and the next race is set up anew.
void Race_ModeQuit(SequenceMachine*, int slotIndex) {
  if (slotIndex != 0) return;
  Cleanup_Unwind(Cleanup_GetRaceDepth());
  Game_SetTopLevelMode(0);
  gsRaceImports.invalidateRaceSetup();
}

void Race_ModeDemoReplay(SequenceMachine*, int) {}
void Race_ModeKnockoutBracketDraw(SequenceMachine*, int) {}
