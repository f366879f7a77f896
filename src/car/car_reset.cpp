// Re-creating cars at their start places (end of the countdown, restarts, recordings
// that start from the line): the record starts afresh, apart from what ties it to its
// models, its ghost role and its lights.
#include <cstring>

#include "car/car_events.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/imports.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "render/render.h"

namespace {

// Restarts a run of cars by saving a few fields of each, clearing the records, putting the fields
// back and creating the cars anew. Saving must come before the clear, and restoring before
// creation, which takes its nodes and class from the record. Damage is then rebuilt, the model
// nodes are matched to the new poses, and the render poses are captured last.
struct KeptFields {
  SceneNode* nodes[kCarModelNodes];
  uint8_t carClass;
  int32_t isGhost;
  int32_t lightsWord;
};
static_assert(sizeof(SceneNode*) * kCarModelNodes ==
              offsetof(CarState, drawMatrix) + sizeof(int32_t*) - offsetof(CarState, primaryNode));

}  // namespace

// The range and pointers are checked before anything is touched, so a return of 0 means that no
// car was changed.
int Car_ResetRange(int first, int count, int damageMode, const FxVector* starts, const int16_t angles[3]) {
  if (first < 0 || count <= 0 || first + count > gnCarStateCount || first + count > kCarListMax) return 0;
  if (!starts || !angles) return 0;
  int16_t list[kCarListMax];
  KeptFields kept[kCarListMax];
  const bool knockout = GameInfo_GetGameMode() == 4;
  for (int i = 0; i < count; ++i) {
    list[i] = static_cast<int16_t>(first + i);
    const CarState* car = Car_Get(first + i);
    // Copies all fifteen pointers in one go, starting at primaryNode; the assert above proves that
    // the run ends with drawMatrix.
    std::memcpy(kept[i].nodes, &car->primaryNode, sizeof kept[i].nodes);
    // In game mode 4 the cars come back as class 0.
    kept[i].carClass = knockout ? 0 : car->carClass;
    kept[i].isGhost = car->isGhost;
    kept[i].lightsWord = car->lightsWord;
  }
  Car_ClearRange(first, count);
  Render_ClearWheelSpin(first, count);
  for (int i = 0; i < count; ++i) {
    CarState* car = Car_Get(first + i);
    std::memcpy(&car->primaryNode, kept[i].nodes, sizeof kept[i].nodes);
    car->carClass = kept[i].carClass;
    car->isGhost = kept[i].isGhost;
    car->lightsWord = kept[i].lightsWord;
  }
  for (int i = 0; i < count; ++i) {
    CarState* car = Car_Get(first + i);
    FxVector start = starts[i];
    Car_Create(car->primaryNode, car->secondaryNode, first + i, car->carClass, angles, &start, 1);
  }
  Damage_ClearRange(first, count);
  Damage_PrepareCars(1, damageMode, list, count);
  CarEvents_Add(CarEventKind::kDirtReset, -1);
  CarEvents_Add(CarEventKind::kParticleKill, -1);
  Render_RequestPoseSnapRange(first, count);
  for (int i = 0; i < count; ++i) Car_SyncModelNodes(Car_Get(first + i));
  Car_CaptureRenderPoses(list, count);
  return 1;
}
