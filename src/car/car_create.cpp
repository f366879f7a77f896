// Car creation and the per-slot model records: the car's model nodes are turned to its
// start angles and moved to its start place, then the car is set up and put on the
// ground.
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "car/car_stages.h"
#include "render/render.h"

namespace {
CarModelSlot gaCarModelSlots[kCarListMax];

// A node's rows from the three start angles, its translation at the start place.
void PoseNode(SceneNode* node, const int16_t* angles, const FxVector* position) {
  if (!node) return;
  FxMatrix3 rows{{kFxOne, 0, 0, 0, kFxOne, 0, 0, 0, kFxOne}};
  if (angles) {
    Math_RotateAboutOwnAxes(&rows, static_cast<uint16_t>(angles[0] & 4095), static_cast<uint16_t>(angles[1] & 4095),
                            static_cast<uint16_t>(angles[2] & 4095));
  }
  for (int r = 0; r < 3; ++r) std::memcpy(&node->localMatrix[4 * r], &rows.m[3 * r], 12);
  node->localMatrix[12] = position->x;
  node->localMatrix[13] = position->y;
  node->localMatrix[14] = position->z;
}
}  // namespace

const CarModelSlot* Car_GetModelSlot(int slot) {
  return slot >= 0 && slot < kCarListMax ? &gaCarModelSlots[slot] : nullptr;
}
void Car_SetModelSlot(int slot, int type, char detailLetter) {
  if (slot < 0 || slot >= kCarListMax) return;
  gaCarModelSlots[slot].type = static_cast<uint8_t>(type);
  gaCarModelSlots[slot].detailLetter = detailLetter;
}

void Car_LinkModelNodes(CarState* car, SceneNode* primary, SceneNode* secondary) {
  car->primaryNode = primary;
  car->secondaryNode = secondary;
  for (int w = 0; w < 4; ++w)
    car->wheelNodes[w] = primary ? Scene_FindNode(primary->firstChild, static_cast<uint8_t>(w + 1)) : nullptr;
  car->secondaryChild14 = secondary ? Scene_FindNode(secondary->firstChild, 14) : nullptr;
  car->secondaryChild15 = secondary ? Scene_FindNode(secondary->firstChild, 15) : nullptr;
}

void Car_Create(SceneNode* primary, SceneNode* secondary, int slot, int carClass, const int16_t* startAngles,
                const FxVector* startPosition, int keepNodes) {
  CarState* car = Car_Get(slot);
  PoseNode(primary, startAngles, startPosition);
  PoseNode(secondary, startAngles, startPosition);
  if (!keepNodes) car->secondaryNode = secondary;
  Car_Setup(car, primary, carClass, startPosition, slot, keepNodes);
  Car_PlaceOnGround(car);
}
