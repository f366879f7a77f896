// What the car simulation asks of the race session. Recordings, stage start places
// and route progress are not loaded yet: nothing records or plays, every car starts
// at the origin facing along x.
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "race/race.h"
#include "race/race_records.h"
#include "input/input.h"
#include "core/session.h"
#include "render/render.h"

namespace {
int gbClockResync = 0;
const int16_t kStartAngles[3] = {0, 0, 0};
}  // namespace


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


void Stage_GetStartPosition(FxVector* out, int) { *out = FxVector{0, 0, 0}; }
const int16_t* Stage_GetStartAngles() { return kStartAngles; }
void Stage_ResetCarRouteProgress(int) {}
void Race_ResetPlayerStageValues(int, int, int) {}

namespace {
int LocalViews() {
  const int n = Session_GetLocalRacerCount();
  return n < 2 ? n : 2;
}
// The view's followed car, when it has a step pending (it takes part in this step).
CarState* StepCarOfView(int view) {
  const int car = Cam_GetTargetCar(view);
  if (car >= Car_GetStateCount()) return nullptr;
  CarState* c = Car_Get(car);
  return c->pendingSteps > 0 ? c : nullptr;
}

// The local racers' slots get the presses since the last step; every car then drives
// by its controller (the start line, the finish and holding come with the race modes).
void ReadStepControls() {
  uint32_t mask = 0;
  for (int i = 0; i < LocalViews(); ++i) {
    mask |= 1u << i;
    const int device = Input_GetRowDevice(i);
    if (device >= 0 && device < 8) mask |= 1u << device;
  }
  Input_LatchNewPresses(mask);
  const int16_t* active = Car_GetActiveList();
  for (int i = 0; i < Car_GetActiveCount(); ++i) {
    if (active[i] < Car_GetStateCount() && Car_Get(active[i])->pendingSteps > 0) Car_DriveByController(i);
  }
}
}  // namespace

// A step is the TV-camera cut, the cars' controls, the car pipeline and the cameras.
int Race_RunTick(int32_t* fraction) {
  SimClock_TrackFrameRate();
  const int steps = SimClock_CountSteps(fraction);
  for (int i = 0; i < steps; ++i) {
    for (int v = 0; v < LocalViews(); ++v) {
      if (Cam_GetMode(v) == 7) Cam_UpdateTrackside(v);
    }
    ReadStepControls();
    Car_StepPhysics();
    for (int v = 0; v < LocalViews(); ++v) {
      if (StepCarOfView(v)) Cam_UpdateView(v);
    }
    SimClock_ConsumeStep(Car_GetActiveList(), Car_GetActiveCount());
  }
  for (int v = 0; v < LocalViews(); ++v) {
    const int car = Cam_GetTargetCar(v);
    const int32_t f = Cam_IsFrozen() || car >= Car_GetStateCount() ? 0x10000 : Car_Get(car)->renderFraction;
    Cam_Interpolate(v, f);
  }
  return steps;
}

// No car information files, shared replay views or race scene are loaded yet.
const void* Car_GetInfoSection(const CarState*, int) { return nullptr; }
int Race_IsSplitScreenReplay() { return 0; }
SceneNode* Race_GetSceneRoot() { return nullptr; }
void Race_ResetCarViewState() {}
// Route sections carry no draw distances yet: every view sees 500.0 ahead.
void Race_SetViewDrawDistance(int view, int, int) {
  if (view >= Session_GetLocalRacerCount()) return;
  Cam_SetDrawDistance(view, 500 << 16);
}
