// What the renderer is handed of each car: a copy of the facts it draws the car by,
// made again whenever the car may have changed before the renderer looks.
#include <cstring>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "render/render.h"

// Fills the renderer's own record for each car from the live CarState, its damage and its model
// data. Car_HandToRenderer refreshes the records of the whole table, while Car_CaptureRenderPoses
// first lifts the listed cars by their clearance, then refreshes, then has the poses captured.
// That order matters, because the renderer's copies are taken from the lifted matrices.
// Car_GetRevFraction stands apart and answers directly from the car table.
static_assert(kCarTableSize == kRenderCars, "the renderer keeps a record for every car of the table");
static_assert(kCarListMax <= kRenderCars, "the drawn cars' detail lives in the renderer's records");

namespace {

// Null when the slot has no info image, so the section pointers in a render record may be null.
const uint8_t* Section(const CarState* car, int section) {
  const uint8_t* image = Car_GetInfoImage(car->slot);
  return image ? CarInfo_GetSection(image, section) : nullptr;
}

// Both arrays must agree in element type and length or the call does not compile. The plain memcpy
// calls below take their size from the destination and have no such check.
template <typename T, size_t N>
void Copy(T (&dst)[N], const T (&src)[N]) {
  std::memcpy(dst, src, sizeof dst);
}

// Most facts are copied by value, but the nodes, the info sections and the wheel spin angles are
// handed over as pointers. Those keep showing live data after the copy and must outlive the render
// record's use of them.
void HandFacts(const CarState* car, RenderCar* r) {
  const int slot = car->slot;
  const CarModelSlot* model = Car_GetModelSlot(slot);
  const CarDamage* damage = Damage_GetCar(slot);
  Copy(r->frameMatrix, car->frameMatrix);
  Copy(r->drawnBodyMatrix, car->drawnBodyMatrix);
  Copy(r->position, car->position);
  std::memcpy(r->orientation, car->orientation, sizeof r->orientation);
  Copy(r->velocity, car->velocity);
  Copy(r->previousVelocity, car->previousVelocity);
  Copy(r->groundNormal, car->groundNormal);
  Copy(r->groundHeights, car->groundHeights);
  std::memcpy(r->contactPoints, car->contactPoints, sizeof r->contactPoints);
  std::memcpy(r->wheelMounts, car->wheelMounts, sizeof r->wheelMounts);
  Copy(r->wheelGap, car->wheelGap);
  Copy(r->wheelBump, car->wheelBump);
  std::memcpy(r->wheelWobble, car->wheelWobble, sizeof r->wheelWobble);
  Copy(r->wheelGive, car->suspParamG);
  Copy(r->wheelOnGround, car->wheelOnGround);
  for (int k = 0; k < 4; ++k) {
    // A car without a damage record is shown undamaged.
    r->wheelBend[k] = damage ? damage->value[k] : 0;
    r->wheelSuspensionDamage[k] = damage ? damage->value[6 + k] : 0;
    r->pointSurfaceIds[k] = car->pointSurfaceIds[k];
  }
  Copy(r->halfExtents, car->halfExtents);
  r->boundingRadius = car->boundingRadius;
  r->speed = car->speed;
  r->terrainLight = car->terrainLight;
  r->cameraSurfaceRate = car->cameraSurfaceRate;
  r->bonusLift = car->bonusLift[1];
  r->renderFraction = car->renderFraction;
  r->handbrake = car->handbrake;
  r->steerAngle = car->steerAngle;
  r->steerAngleDrawn = car->steerAngleDrawn;
  r->slot = car->slot;
  r->carClass = car->carClass;
  r->gear = car->gear;
  r->gearTarget = car->gearTarget;
  r->tyreChoice = car->tyreChoice;
  // The matrices bit needs both pointers, so a record that has not been placed does not claim
  // them. The upside-down bit follows wasUpsideDown rather than upsideDown.
  r->flags = static_cast<uint8_t>(kRenderCarPresent | (car->bodyMatrix && car->drawMatrix ? kRenderCarMatrices : 0) |
                                  (car->isGhost ? kRenderCarGhost : 0) | (car->tumbling ? kRenderCarTumbling : 0) |
                                  (car->wasUpsideDown ? kRenderCarUpsideDown : 0) |
                                  (car->wheelsParked ? kRenderCarParked : 0) |
                                  (car->hiddenFromAll ? kRenderCarHidden : 0) |
                                  (damage && damage->detached[3] ? kRenderCarPanelLost : 0));
  // A car hidden only from the second view gives 2, from both views 3.
  r->hiddenFromView =
      static_cast<uint8_t>((car->hiddenFromView[0] ? 1 : 0) | (car->hiddenFromView[1] ? 2 : 0));
  r->primaryNode = car->primaryNode;
  r->secondaryNode = car->secondaryNode;
  r->secondaryChild14 = car->secondaryChild14;
  r->secondaryChild15 = car->secondaryChild15;
  Copy(r->wheelNodes, car->wheelNodes);
  Copy(r->extraModelWheels, car->extraModelWheels);
  r->shadowOutline = Section(car, 1);
  r->mountOffsets = Section(car, 4);
  r->cockpitParams = Section(car, 5);
  r->wheelSpin = slot >= 0 && slot < kCarListMax ? gaWheelSpinAngles[slot] : nullptr;
  // The bits are added by OR into a record that is used again, so last time's bits must go first.
  // Fast wheels 0 and 2 give 5.
  r->wheelSpinFast = 0;
  // The slot test sits in the loop condition, so a slot outside the spin table is never used as an
  // index.
  for (int w = 0; slot >= 0 && slot < kCarListMax && w < 4; ++w)
    if (gaWheelSpinFast[slot][w]) r->wheelSpinFast = static_cast<uint8_t>(r->wheelSpinFast | (1u << w));
  // Type -1 and a zero letter mark a car without a model slot.
  r->modelType = static_cast<int16_t>(model ? model->type : -1);
  r->detailLetter = model ? model->detailLetter : '\0';
  r->narrowTyres = static_cast<uint8_t>((Car_HasNarrowTyres(car, 0) ? kRenderNarrowWheels : 0) |
                                        (Car_HasNarrowTyres(car, 1) ? kRenderNarrowShadow : 0));
}

}  // namespace

// An empty table entry is passed over and leaves its render record as it was.
void Car_HandToRenderer() {
  Render_SetCars(gnCarStateCount);
  Render_SetActiveCars(gaActiveCars, gnActiveCarCount);
  for (int c = 0; c < gnCarStateCount && c < kRenderCars; ++c) {
    const CarState* car = gaCarTable[c];
    if (car) HandFacts(car, &gsRenderCars.cars[c]);
  }
}

// The lift goes into the car's own matrices and adds up, so a car should appear once in the list
// and its matrices should be freshly placed. With a null list nothing is lifted, but the handover
// and the capture call still happen.
void Car_CaptureRenderPoses(const int16_t* list, int count) {
  for (int i = 0; list && i < count; ++i) {
    const int c = list[i];
    // The index is tested before the table is read, so a negative or too large entry counts as no
    // car.
    CarState* car = c >= 0 && c < gnCarStateCount && c < kRenderPoseCars ? gaCarTable[c] : nullptr;
    if (!car || car->clearanceOffset == 0) continue;
    car->frameMatrix[13] = Math_FxAdd(car->frameMatrix[13], car->clearanceOffset);
    car->drawnBodyMatrix[13] = Math_FxAdd(car->drawnBodyMatrix[13], car->clearanceOffset);
  }
  // Must follow the lifts and precede the capture, or the records would still hold the unlifted
  // heights.
  Car_HandToRenderer();
  Render_CaptureCarPoses(list, count);
}

// The rev counter follows the car's shown engine speed up to its limit.
int32_t Car_GetRevFraction(int c) {
  if (c < 0 || c >= gnCarStateCount) return 0;
  const CarState* car = gaCarTable[c];
  if (!car || car->maxEngineSpeed <= 0 || car->engineSpeedShown <= 0) return 0;
  // At or beyond the limit the answer stays at 1.0, so the result lies between 0 and 1.0.
  if (car->engineSpeedShown >= car->maxEngineSpeed) return kFxOne;
  // The shift needs 64 bits: 312705 of 625410 becomes 312705 * 65536 / 625410 = 32768, or one
  // half.
  return static_cast<int32_t>((static_cast<int64_t>(car->engineSpeedShown) << 16) / car->maxEngineSpeed);
}
