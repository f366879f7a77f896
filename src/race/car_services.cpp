// What the car simulation asks of the race session. Recordings, stage start places
// and route progress are not loaded yet: nothing records or plays, every car starts
// at the origin facing along x.
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "race/race.h"
#include "race/race_records.h"

namespace {
CarModelSlot gaCarModelSlots[kCarListMax];
int gbClockResync = 0;
const int16_t kStartAngles[3] = {0, 0, 0};
}  // namespace

const CarModelSlot* Car_GetModelSlot(int slot) {
  return slot >= 0 && slot < kCarListMax ? &gaCarModelSlots[slot] : nullptr;
}

ReplayFileHeader* Replay_GetSlot(int) { return nullptr; }
int Replay_IsActive(int) { return 0; }
void Replay_RecordControls() {}
void Replay_PlayControls() {}
void Replay_PlayPositions() {}
void Replay_RecordPositions() {}

int Race_ConsumeClockResync() {
  const int was = gbClockResync;
  gbClockResync = 0;
  return was;
}
void Race_RequestClockResync() { gbClockResync = 1; }

void Car_Create(SceneNode* primary, SceneNode* secondary, int slot, int carClass, const int16_t*,
                const FxVector* startPosition, int keepNodes) {
  CarState* car = Car_Get(slot);
  Car_Setup(car, primary, carClass, startPosition, slot, keepNodes);
  (void)secondary;
  Car_PlaceOnGround(car);
}

void Stage_GetStartPosition(FxVector* out, int) { *out = FxVector{0, 0, 0}; }
const int16_t* Stage_GetStartAngles() { return kStartAngles; }
void Stage_ResetCarRouteProgress(int) {}
void Damage_PrepareCars(int, int, const int16_t*, int) {}
void Damage_ClearRange(int first, int count) {
  for (int i = first; i < first + count; ++i) {
    if (CarDamage* d = Damage_GetCar(i)) std::memset(static_cast<void*>(d), 0, sizeof *d);
  }
}
void Race_ResetPlayerStageValues(int, int, int) {}

// No controls, computer drivers or cameras run yet: a step is the car pipeline.
int Race_RunTick(int32_t* fraction) {
  SimClock_TrackFrameRate();
  const int steps = SimClock_CountSteps(fraction);
  for (int i = 0; i < steps; ++i) {
    Car_StepPhysics();
    SimClock_ConsumeStep(Car_GetActiveList(), Car_GetActiveCount());
  }
  return steps;
}
