// Car creation in its plainest form: the record knows its slot, class and step rate,
// stands upright at its start position and points at its own matrices. The class
// tables, set-up bytes and model nodes come with the car models.
#include <cstring>

#include "car/car_lists.h"
#include "car/car_stages.h"

void Car_Setup(CarState* car, SceneNode* primary, int carClass, const FxVector* position, int slot,
               int keepNodes) {
  if (!keepNodes) car->primaryNode = primary;
  car->slot = static_cast<int8_t>(slot);
  car->carClass = static_cast<uint8_t>(carClass);
  car->stepRate = 25.0f;
  car->bodyMatrix = car->frameMatrix;
  car->drawMatrix = car->drawnBodyMatrix;
  const int32_t pos[3] = {position->x, position->y, position->z};
  std::memset(car->orientation, 0, sizeof car->orientation);
  for (int k = 0; k < 3; ++k) {
    car->orientation[k][k] = kFxOne;
    car->position[k] = car->positionLastStep[k] = car->positionPrev[k] = car->positionPrev2[k] = pos[k];
  }
  std::memset(car->frameMatrix, 0, sizeof car->frameMatrix);
  for (int k = 0; k < 3; ++k) {
    car->frameMatrix[k * 5] = kFxOne;
    car->frameMatrix[12 + k] = pos[k];
  }
  car->frameMatrix[15] = kFxOne;
  std::memcpy(car->drawnBodyMatrix, car->frameMatrix, sizeof car->frameMatrix);
  car->upVector[1] = car->groundNormal[1] = car->groundNormalPrev[1] = kFxOne;
  car->creationMark = 255;
  car->damageApplies = 1;
  car->gearFits = 1;
  car->wheelsOnGround = 4;
  car->handlingFlags = 3;
  gnGravity = 39321;
}

void Car_PlaceOnGround(CarState*) {}
void Car_SyncModelNodes(CarState*) {}
