// The car lists: the cars in play, and the lists each fixed step runs over.
#include <cstdlib>

#include "car/car_lists.h"
#include "car/imports.h"
#include "core/sequence.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "input/input.h"
#include "render/render.h"

// Keeps the car lists as fixed arrays of car indices, each with its own count. Set-up puts cars 0
// to n-1 on the active list, and Car_SetActiveList can replace that selection later.
// Car_BuildStepLists then walks the active list, so it must run after either of them; it sorts the
// cars that have steps pending by whether a recording drives them. Cars on the full-model list
// also get their visibility flags worked out there, from the current view cameras.
int16_t gaActiveCars[kCarListMax];
int16_t gnActiveCarCount = 0;
int16_t gaFullModelCars[kCarListMax];
int16_t gnFullModelCarCount = 0;
int16_t gaPostStepCars[kCarListMax];
int16_t gnPostStepCarCount = 0;
int16_t gaDrivenCars[kCarListMax];
int16_t gnDrivenCarCount = 0;
int16_t gaSteppedCars[kCarListMax];
int16_t gnSteppedCarCount = 0;
uint8_t gaCarControllers[kCarListMax];

namespace {

int ClampListCount(int n) { return n < 0 ? 0 : n > kCarListMax ? kCarListMax : n; }

// A full list drops the car silently, so a count never passes kCarListMax.
void Append(int16_t* list, int16_t* count, int car) {
  if (*count < kCarListMax) list[(*count)++] = static_cast<int16_t>(car);
}

}  // namespace

// Lists and controllers are set up at once: race set-up (and a restart of the cars).
void Car_InitLists(int carCount) {
  const int n = ClampListCount(carCount);
  for (int i = 0; i < n; ++i) {
    gaActiveCars[i] = gaPostStepCars[i] = gaDrivenCars[i] = static_cast<int16_t>(i);
  }
  gnActiveCarCount = gnPostStepCarCount = gnDrivenCarCount = gnSteppedCarCount = static_cast<int16_t>(n);
  for (uint8_t& c : gaCarControllers) c = 0;
  gaCarControllers[0] = static_cast<uint8_t>(Input_GetRowDevice(0));
  gaCarControllers[1] = static_cast<uint8_t>(Input_GetRowDevice(1));
  // Outside a network game a car keeps its device only if a local racer exists for it: with one
  // racer, car 0 keeps its own and car 1 gets kCarNoController.
  if (!GameInfo_IsNetworkGame()) {
    const int racers = Session_GetLocalRacerCount();
    if (racers < 1) gaCarControllers[0] = kCarNoController;
    if (racers < 2) gaCarControllers[1] = kCarNoController;
  }
  Car_HandToRenderer();
  Render_ResetCarPoses();
}

int Car_GetListCount() { return gnActiveCarCount; }
const int16_t* Car_GetActiveList() { return gaActiveCars; }
int Car_GetActiveCount() { return gnActiveCarCount; }

void Car_SetController(int car, int device) {
  if (car >= 0 && car < kCarListMax) gaCarControllers[car] = static_cast<uint8_t>(device);
}
int Car_GetController(int car) { return car >= 0 && car < kCarListMax ? gaCarControllers[car] : kCarNoController; }

// Indices are stored unchecked; Car_BuildStepLists skips those without a record.
void Car_SetActiveList(const int16_t* list, int count) {
  gnActiveCarCount = 0;
  for (int i = 0; i < count; ++i) Append(gaActiveCars, &gnActiveCarCount, list[i]);
  Render_SetActiveCars(gaActiveCars, gnActiveCarCount);
}

void Car_BuildStepLists() {
  gnFullModelCarCount = gnPostStepCarCount = gnDrivenCarCount = gnSteppedCarCount = 0;
  for (int i = 0; i < gnActiveCarCount; ++i) {
    const int index = gaActiveCars[i];
    // The active list may name more cars than the race allocated (a restart sets up
    // two before any record exists): those have no record to step.
    if (index < 0 || index >= gnCarStateCount) continue;
    CarState* car = Car_Get(index);
    // Cleared before the pending-step test, so a car with no step due does not keep an old hidden
    // flag.
    car->hiddenFromView[0] = car->hiddenFromView[1] = 0;
    car->hiddenFromAll = 0;
    if (car->pendingSteps == 0) continue;
    if (car->recordingDriven) {
      Append(gaSteppedCars, &gnSteppedCarCount, index);
      Append(gaDrivenCars, &gnDrivenCarCount, index);
    } else {
      Append(gaFullModelCars, &gnFullModelCarCount, index);
      Append(gaPostStepCars, &gnPostStepCarCount, index);
      Append(gaSteppedCars, &gnSteppedCarCount, index);
    }
  }
  for (int i = 0; i < gnFullModelCarCount; ++i) Car_MarkOutOfSight(Car_Get(gaFullModelCars[i]));
}

bool Car_IsOutOfSightOf(const CarState* car, const int32_t camera[16]) {
  constexpr int32_t kFar = 60 << 16;
  constexpr int64_t kFarSquared = 3600LL << 16;
  int64_t d[3];
  // Widened before subtracting, so positions far apart cannot overflow 32 bits.
  for (int k = 0; k < 3; ++k) d[k] = static_cast<int64_t>(car->position[k]) - camera[12 + k];
  if (std::llabs(d[0]) > kFar || std::llabs(d[1]) > kFar || std::llabs(d[2]) > kFar) return true;
  // Within 60.0 on each axis the 16.16 products and their sum stay well inside 64 bits.
  const int64_t squared = ((d[0] * d[0]) >> 16) + ((d[1] * d[1]) >> 16) + ((d[2] * d[2]) >> 16);
  // Catches the corners of the box: 40.0 away on all three axes passes each axis test, but 4800
  // exceeds 3600.
  if (squared > kFarSquared) return true;
  // The offset projected on the viewing axis; a car exactly level with the camera gives 0 and
  // counts as in sight.
  const int64_t ahead = ((d[0] * camera[8]) >> 16) + ((d[1] * camera[9]) >> 16) + ((d[2] * camera[10]) >> 16);
  return ahead < 0;
}

void Car_MarkOutOfSight(CarState* car) {
  car->hiddenFromView[0] = car->hiddenFromView[1] = 0;
  car->hiddenFromAll = 0;
  // Returning here leaves the flags cleared, so the car counts as visible to every view.
  if (!Session_IsArcadeRace()) return;
  const int mode = Session_GetRaceSlotState(0);
  if (mode == 9 || mode == 10 || mode == 13) return;
  int views = Session_GetLocalRacerCount();
  if (views > 2) views = 2;
  int hidden = 0;
  for (int v = 0; v < views; ++v) {
    const int32_t* camera = Cam_GetCurrentMatrix(v);
    // A view without a camera matrix hides nothing.
    if (car->hiddenFromView[v] || (camera && Car_IsOutOfSightOf(car, camera))) car->hiddenFromView[v] = 1;
    hidden += car->hiddenFromView[v] != 0;
  }
  // Hidden from all needs every local view to miss the car; with no views, 0 == 0 would otherwise
  // hide it.
  if (views > 0 && hidden == views) car->hiddenFromAll = 1;
}

int Car_IsDrivenByRecording(int car) {
  if (car < 0 || car >= gnCarStateCount) return 0;
  return Car_Get(car)->recordingDriven != 0 ? 1 : 0;
}
