// What other subsystems may call of the race session.
#pragma once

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
// Render handler of the knockout bracket state.
void Race_ModeKnockoutBracketDraw(SequenceMachine* machine, int slotIndex);
