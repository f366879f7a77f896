// What the car simulation asks of the race session: start places and route progress
// from the stage's route.
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/race_records.h"
#include "race/route.h"
#include "core/sequence.h"
#include "core/session.h"
#include "render/render.h"
#include "render/cockpit.h"

namespace {
int gbClockResync = 0;
}  // namespace



int Race_ConsumeClockResync() {
  const int was = gbClockResync;
  gbClockResync = 0;
  return was;
}
void Race_RequestClockResync() { gbClockResync = 1; }


// The car's start place from the stage's start data (or the grid in arcade races).
void Stage_GetStartPosition(FxVector* out, int car) {
  *out = FxVector{0, 0, 0};
  Race_SelectStartPosition(car, Stage_GetStartPositions(), out);
}
const int16_t* Stage_GetStartAngles() { return Grid_GetStartAngles(); }
void Stage_ResetCarRouteProgress(int car) { Route_ResetCarProgress(car); }

void Race_ResetCars(int first, int count, int damageMode) {
  if (first < 0 || count <= 0 || count > kCarListMax) return;
  FxVector starts[kCarListMax];
  for (int i = 0; i < count; ++i) Stage_GetStartPosition(&starts[i], first + i);
  const int reset = Car_ResetRange(first, count, damageMode, starts, Stage_GetStartAngles());
  Race_HandOnCarEvents();  // the effects drop the particles and dirt of a run before
  if (!reset) return;
  if (!Session_IsArcadeRace() && !Session_IsSuperSpecialRace()) {
    for (int i = 0; i < count; ++i) Stage_ResetCarRouteProgress(first + i);
  }
}

const void* Car_GetInfoSection(const CarState* car, int section) {
  const uint8_t* image = car ? Car_GetInfoImage(car->slot) : nullptr;
  return image ? CarInfo_GetSection(image, section) : nullptr;
}
int Race_IsSplitScreenReplay() {
  const SequenceMachine* m = Race_GetMachine();
  return Session_GetLocalRacerCount() >= 2 && m && m->slotCount > 0 && Seq_GetState(m->slots[0]) == 10 ? 1 : 0;
}
void InCar_ResetRaceState() {
  InCar_ResetViews();
  InCar_ResetGaugeCache();
  Cleanup_Push(InCar_Release);
}
void Race_ResetCarViewState() { InCar_ResetRaceState(); }
// A view sees 500.0 ahead until the route's points say otherwise.
void Race_SetViewDrawDistance(int view, int point, int direction) {
  if (view >= Session_GetLocalRacerCount()) return;
  Cam_SetDrawDistance(view, 500 << 16);
  RaceClock_ApplyViewDistance(view, point, direction);
}

// A car put back on the road restarts its co-driver from where it now stands.
void Race_NoteCarPlaced(int car) { CoDriver_ResetAfterRecovery(car); }

void Race_NotePlacedCars() {
  const int placed = Recovery_TakePlacedCars();
  for (int car = 0; car < 32 && (placed >> car) != 0; ++car) {
    if ((placed >> car) & 1) Race_NoteCarPlaced(car);
  }
}
