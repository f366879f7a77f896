// One fixed step of every car with a step due: the car's stages in their fixed order
// with the race's services between them (the network's pump, car sync and car-state
// sends, the recordings' controls and positions). Each service reports itself to the
// car trace under its own name, as the car's stages do.
#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_trace.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "net/link/net_link.h"
#include "race/ai.h"
#include "race/race.h"
#include "race/race_records.h"
#include "race/route.h"

namespace {

void (*gpControlsPlayer)() = nullptr;

bool IsNetworkListMode(int mode) { return mode == 8 || mode == 9 || mode == 11 || mode == 12; }

}  // namespace

// Entry 0 is the local car; then every roster car that plays back or is connected.
void Race_BuildNetworkActiveList() {
  if (!IsNetworkListMode(GameInfo_GetGameMode())) return;
  int16_t list[1 + kRosterEntries];
  int count = 0;
  list[count++] = 0;
  for (int e = 0; e < kRosterEntries; ++e)
    if (Replay_IsActive(e + 1) || Roster_IsActive(e)) list[count++] = static_cast<int16_t>(Roster_GetCarIndex(e));
  Car_SetActiveList(list, count);
}

void Race_SetControlsPlayer(void (*play)()) { gpControlsPlayer = play; }

void Race_StepCars() {
  CarTrace_Stage("NetGame_PumpMessages");
  NetGame_PumpMessages();
  Race_BuildNetworkActiveList();
  if (!Car_BeginStep()) return;
  CarState* cars = gpCarStateArray;
  CarTrace_Stage("Replay_RecordControls");
  Replay_RecordControls();
  CarTrace_Stage("Replay_PlayControls");
  if (gpControlsPlayer) gpControlsPlayer();
  else Replay_PlayControls();
  int16_t progress[kCarListMax];
  for (int i = 0; i < kCarListMax; ++i) progress[i] = static_cast<int16_t>(RaceClock_GetProgress(i));
  Car_SetRaceProgress(progress);
  Car_StepForces();
  CarTrace_List("NetSync_UpdateRemoteCars", gaDrivenCars, gnDrivenCarCount);
  NetSync_UpdateRemoteCars(cars, gaDrivenCars, gnDrivenCarCount);
  Car_StepContacts();
  CarTrace_List("NetSync_ReadBackRemoteCars", gaDrivenCars, gnDrivenCarCount);
  NetSync_ReadBackRemoteCars(cars, gaDrivenCars, gnDrivenCarCount);
  CarTrace_Stage("Replay_PlayPositions");
  Replay_PlayPositions();
  Car_StepPoses();
  CarTrace_Stage("Replay_RecordPositions");
  Replay_RecordPositions();
  Car_EndStep();
  CarTrace_List("NetGame_SendCarStates", gaActiveCars, gnActiveCarCount);
  NetGame_SendCarStates(cars, gaActiveCars, gnActiveCarCount);
}

int32_t Race_CountSteps(int32_t* fraction) {
  // All are read every time: each reads true only once.
  const int paused = Session_ConsumePauseOpened();
  const int resync = Race_ConsumeClockResync();
  const int demoStarted = Race_TakeDemoStart();
  return SimClock_CountSteps(fraction, paused || resync || demoStarted);
}

void Race_DriveByController(int listPosition) {
  if (Car_ReadController(listPosition) && Session_IsArcadeRace()) {
    const int car = Car_GetActiveList()[listPosition];
    if (car >= 0 && car < Car_GetStateCount()) Ai_DriveCar(Car_Get(car), car);
  }
  Car_FinishControls(listPosition);
}

void Race_NoteReplayedCars() {
  uint32_t slots = 0, racing = 0;
  for (int slot = 0; slot < kCarListMax; ++slot) {
    if (!Replay_IsActive(slot)) continue;
    slots |= 1u << slot;
    const ReplayFileHeader* buffer = Replay_GetSlot(slot);
    if (buffer && buffer->recordedMode == 8) racing |= 1u << slot;
  }
  Car_SetReplayedCars(slots);
  Car_SetRecordedRacingCars(racing);
}

uint8_t Race_GetLeftNetworkCars() {
  if (!GameInfo_IsNetworkGame()) return 0;
  uint8_t cars = 0;
  for (int e = 0; e < kRosterEntries; ++e) {
    if (Roster_IsActive(e)) continue;
    const int c = Roster_GetCarIndex(e);
    if (c > 0 && c < kCarListMax) cars = static_cast<uint8_t>(cars | 1u << c);
  }
  return cars;
}
