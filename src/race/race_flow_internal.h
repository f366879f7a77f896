// What the race modes share between their files: event posting, the slot's mode, and
// the per-slot finish bookkeeping of the running, finished and action-replay modes.
#pragma once

#include <cstdint>

struct SequenceMachine;

void RaceMode_PostToAll(SequenceMachine* machine, uint8_t event, int priority);
void RaceMode_Post(SequenceMachine* machine, int slotIndex, uint8_t event);  // priority 2
bool RaceMode_Entering(const SequenceMachine* machine, int slotIndex);     // first frame in the mode
int RaceMode_SlotMode(const SequenceMachine* machine, int slotIndex);

// Times are the race's simulation clock in hundredths (Race_GetTickTime).
struct RaceFinishWait {
  uint32_t finishStamp[2];
  uint8_t stopped[2];
  uint8_t ghostHandled[2];
  int32_t stoppedCount;
  uint32_t finishWaitStart;
  uint8_t timeUpSeen, finishWaitExpired;
  uint8_t countdownAnnounced;  // bit s: the lights showed s + 1
  uint8_t endReplayStarted;
  uint8_t replayChosen;  // a choice on the screens over the replay ends it
};
extern RaceFinishWait gsRaceFinishWait;

// The replay buffers the results and a restart stop: n = 2 in a knockout or on the
// super-special stage, else the local racers; in a network game all eight.
void RaceFlow_StopReplays();
// The cleanup depth before the cars were loaded (-1 before any load).
extern int gnRaceCarsDepth;
// Releases the cars and what was registered after them, so that mode 4 loads them again.
void RaceFlow_UnwindCars();
// The finish board of the stage to the trace: place, driver code, time in hundredths.
void RaceFlow_TraceResults();
