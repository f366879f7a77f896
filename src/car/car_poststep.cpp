// The passes after the collisions: the full model's ground contact and drawn body,
// the recorded and network cars' state taken from outside, the drawn wheel spin and
// the sparks of scraping points.
#include <cstdlib>
#include <cstring>

#include "car/car_events.h"
#include "car/car_stages.h"
#include "render/render.h"

// Both arrays are indexed by the car's place in gpCarStateArray, not by its position in the list
// being processed.
int16_t gaWheelSpinAngles[kCarListMax][4];
int32_t gaWheelSpinFast[kCarListMax][4];

namespace {

// 1000.0 in fixed point, the start value of the search and therefore the result, before the
// offset, when no point is lower.
constexpr int32_t kClearanceCap = 1000 << 16;

FxVector Vec(const int32_t v[3]) { return {v[0], v[1], v[2]}; }

// The drawn body follows the body itself before it is tilted on its wheels.
void PlaceDrawnBody(CarState* car) {
  int32_t* m = Car_DrawMatrix(car);
  for (int r = 0; r < 3; ++r) std::memcpy(&m[r * 4], car->orientation[r], sizeof car->orientation[r]);
  std::memcpy(&m[12], car->position, sizeof car->position);
  Phys_TiltDrawnBody();
}

// Run once the position is final, since the cell and neighbours found here are what the car pair
// test compares.
void PlaceInCell(CarState* car) {
  const FxVector p = Vec(car->position);
  car->cell = Grid_FindCellAndNeighbours(&p, car->cellNeighbours);
  std::memcpy(car->positionLastStep, car->position, sizeof car->position);
}

// The smallest height above ground among the eight contact points, negative if one is below it. A
// point at 1.5 over ground at 1.2 gives 0.3, and an offset of 0.1 makes that 0.4.
int32_t LowestClearance(const CarState* car) {
  int32_t lowest = kClearanceCap;
  for (int i = 0; i < 8; ++i) {
    const int32_t c = Math_FxSub(car->contactPoints[i][1], car->groundHeights[i]);
    if (c < lowest) lowest = c;
  }
  return Math_FxAdd(lowest, car->clearanceOffset);
}

void PostStepFullCar(CarState* car) {
  Phys_UpdateWheelAngles();
  // Saved before the contact pass, so the previous ids are those the car came in with.
  for (int w = 0; w < 4; ++w) car->wheelSurfaceIdsPrev[w] = car->pointSurfaceIds[w];
  if (car->tumbling) {
    Phys_TumblingContact();
  } else {
    Phys_DrivingContact();
  }
  PlaceDrawnBody(car);
  // The request is only acted on from the next step: the fade is asked for before it is set.
  if (car->recoveryRequested) CarEvents_Add(CarEventKind::kRecoveryFade, car->slot);
  // The comparison is strict and made in 64 bits so that the product cannot overflow: with a
  // rateFactor of 100, a stuckTime of 1200 is not yet enough.
  if (static_cast<int64_t>(car->stuckTime) > 12 * static_cast<int64_t>(gsSimConstants.rateFactor)) {
    car->recoveryRequested = 1;
  }
  car->clearance[0] = LowestClearance(car);
}

}  // namespace

// Moves the current state into the previous one. It must run before position, orientation or
// contact points are overwritten, and older copies are shifted first, or both history steps would
// end up holding the same values.
void Car_ShiftHistories(CarState* car) {
  for (int w = 0; w < 4; ++w) car->wheelSurfaceIdsPrev[w] = car->pointSurfaceIds[w];
  for (int p = 0; p < 4; ++p) {
    std::memcpy(car->wheelPointsPrev2[p], car->wheelPointsPrev[p], sizeof car->wheelPointsPrev[p]);
    std::memcpy(car->wheelPointsPrev[p], car->contactPoints[p], sizeof car->contactPoints[p]);
  }
  std::memcpy(car->pointNormalsPrev, car->pointNormals, sizeof car->pointNormals);
  std::memset(car->wheelOnObject, 0, sizeof car->wheelOnObject);
  car->engineSpeedPrev = car->engineSpeed;
  std::memcpy(car->positionPrev2, car->positionPrev, sizeof car->positionPrev);
  std::memcpy(car->positionPrev, car->position, sizeof car->position);
  std::memcpy(car->groundNormalPrev, car->groundNormal, sizeof car->groundNormal);
  std::memcpy(car->orientationPrev, car->orientation, sizeof car->orientationPrev);
}

namespace {

// After a jump back onto the route no motion may be read from the old state: shifting
// twice leaves both history steps at the current one.
void FlattenHistories(CarState* car) {
  Car_ShiftHistories(car);
  Car_ShiftHistories(car);
  // The two further clearance entries are levelled as well, so that comparing them shows no change
  // across the jump.
  car->clearance[1] = car->clearance[2] = car->clearance[0];
}

// The lowest gear whose engine speed is positive and under the limit: forwards a
// forward gear, backwards reverse, standing still gear 0.
void InferGear(CarState* car) {
  car->gear = 0;
  car->engineSpeed = 0;
  for (int g = 0; g < 8; ++g) {
    const int32_t candidate = Math_FxMul(car->wheelSpeeds[1], car->inverseGearRatios[g]);
    // Keeps the highest engine speed that does not exceed the limit; on a tie the earlier gear
    // stays. If the gears give -30, 0, 90, 60 and 40 with a limit of 80, index 3 is chosen. At
    // standstill each candidate is 0 and nothing is picked.
    if (candidate > 0 && candidate > car->engineSpeed && candidate <= car->maxEngineSpeed) {
      car->engineSpeed = candidate;
      car->gear = static_cast<int8_t>(g);
    }
  }
  car->engineSpeedShown = car->engineSpeed;
  car->wheelsParked = 0;
}

// A network car not tumbling is laid on the ground normal, keeping its heading.
void LayOnGround(CarState* car, int32_t* m, int32_t clear) {
  const FxVector up = Vec(car->groundNormal);
  const FxVector f = Vec(car->orientation[0]);
  const int32_t along = Math_DotProduct(f, up);
  // Takes the part along the normal out of the heading, then rescales it to unit length. A heading
  // of (0.8, 0.6, 0) on level ground becomes (0.8, 0, 0) and then (1, 0, 0).
  const FxVector flat{Math_FxSub(f.x, Math_FxMul(along, up.x)), Math_FxSub(f.y, Math_FxMul(along, up.y)),
                      Math_FxSub(f.z, Math_FxMul(along, up.z))};
  const FxVector forward = Math_UnitVector(flat);
  const FxVector side = Math_UnitVector(Math_CrossProduct(forward, up));
  auto* matrix = reinterpret_cast<FxMatrix*>(m);
  Math_SetMatrixRow0(&forward, matrix);
  Math_SetMatrixRow1(&up, matrix);
  Math_SetMatrixRow2(&side, matrix);
  // The contact points have to be rebuilt from the new attitude before ground heights are looked
  // up, and the flags, wheel count and normal follow the settling because it can move the points.
  Phys_ComputeContactPoints();
  Car_UpdateGroundHeights(8);
  Phys_SettleAllPoints(clear);
  Phys_UpdateContactFlags();
  Phys_CountWheelsOnGround();
  Phys_ComputeGroundNormal();
}

// Derives the values a simulated car would have from a given position, attitude and velocity.
// Normally the body matrix is the source and the car fields are filled from it; with
// stateOverridden set the fields are the source, and the position is written back to the matrix
// after settling.
void PostStepDrivenCar(CarState* car) {
  const int32_t clear = car->clearance[0] < 1 ? 0 : car->clearance[0];
  int32_t* m = Car_BodyMatrix(car);
  if (!car->stateOverridden) {
    Car_ShiftHistories(car);
    std::memcpy(car->position, &m[12], sizeof car->position);
    for (int r = 0; r < 3; ++r) std::memcpy(car->orientation[r], &m[r * 4], sizeof car->orientation[r]);
    Phys_ComputeContactPoints();
  }
  const FxVector v = Vec(car->velocity);
  car->speed = Math_VectorLength(&v);
  // Each point gets the body's velocity, with nothing added for rotation.
  for (auto& pv : car->pointVelocities) std::memcpy(pv, car->velocity, sizeof car->velocity);
  car->steerAngleTarget = car->steerAngleDrawn = car->steerAngle;
  car->clearanceOffset = 0;
  car->inReverse = 0;
  const int32_t rolling = Math_DotProduct(v, Vec(car->orientation[0]));
  // All wheels roll at four times the forward speed, so 0.5 gives 2.0. The multiplication is
  // unsigned to avoid undefined signed overflow, and it must precede InferGear, which reads a
  // wheel speed.
  for (int32_t& s : car->wheelSpeeds) s = static_cast<int32_t>(static_cast<uint32_t>(rolling) * 4u);
  InferGear(car);
  Car_UpdateGroundHeights(8);
  Phys_UpdateContactFlags();
  Phys_CountWheelsOnGround();
  Phys_ComputeGroundNormal();
  if (car->stateOverridden) {
    if (car->tumbling) {
      // A tumbling car keeps its attitude and is just settled, after which flags and wheel count
      // are taken again.
      Phys_SettleAllPoints(clear);
      Phys_UpdateContactFlags();
      Phys_CountWheelsOnGround();
    } else {
      LayOnGround(car, m, clear);
    }
    std::memcpy(&m[12], car->position, sizeof car->position);
  }
  // Done after the final position is known and before the request is cleared, so both history
  // steps take the settled state.
  if (car->recoveryRequested) FlattenHistories(car);
  car->recoveryRequested = 0;
  car->stateOverridden = 0;
  car->onGentleGround = Phys_IsOnGentleGround(car);
  std::memset(car->wheelSlipAFiltered, 0, sizeof car->wheelSlipAFiltered);
  std::memset(car->wheelSlipBFiltered, 0, sizeof car->wheelSlipBFiltered);
  Surface_UpdateCarParams(car, 0);
  Phys_UpdateSuspension();
  car->limiterPhase = 0;
  Car_UpdateBodySway();
  PlaceDrawnBody(car);
  PlaceInCell(car);
}

// Surfaces 1, 6-11, 16, 24, 25, 27 and 28 throw sparks.
constexpr uint32_t kSparkSurfaces = 453054402u;
// One bit per surface number. The range check comes first because a negative or too large shift is
// undefined. Surface 7 finds its bit set, surface 12 does not.
bool SparksOn(int surface) { return surface >= 0 && surface <= 28 && ((kSparkSurfaces >> surface) & 1u) != 0; }

void EmitPointSparks(CarState* car, int i) {
  const bool gentle = car->onGentleGround != 0;
  // On gentle ground sparks need tyreChoice 6; elsewhere the tyre does not matter.
  if (car->pointFlags[i] != 0 || (gentle && car->tyreChoice != 6)) return;
  if (!SparksOn(car->pointSurfaceIds[i])) return;
  if (car->speed <= 6553) return;
  const bool wheel = i < 4 && gentle;
  int32_t strength = car->speed;
  // A wheel on gentle ground sparks by its slip, not by the car's speed: slips of 0.2 and -0.25
  // give 0.45. The sum is capped at 1.0, and about 0.3 must be exceeded below.
  if (wheel) {
    const int64_t slip = std::llabs(car->wheelSlipA[i]) + std::llabs(car->wheelSlipB[i]);
    strength = static_cast<int32_t>(slip < kFxOne ? slip : kFxOne);
  }
  if (strength <= 19660) return;
  const FxVector n = Vec(car->pointNormals[i]);
  const FxVector v = Vec(car->velocity);
  const int32_t vn = Math_DotProduct(v, n);
  // The reverse of the motion within the surface. With velocity (1, -0.2, 0) on level ground the
  // normal part is -0.2 and the result is (-1, 0, 0).
  const FxVector along{Math_FxAdd(-v.x, Math_FxMul(vn, n.x)), Math_FxAdd(-v.y, Math_FxMul(vn, n.y)),
                       Math_FxAdd(-v.z, Math_FxMul(vn, n.z))};
  FxVector axes[3];
  axes[0] = Math_UnitVector(along);
  axes[1] = Math_UnitVector(Math_CrossProduct(n, axes[0]));
  axes[2] = Math_UnitVector(Math_CrossProduct(axes[0], axes[1]));
  const auto* m = reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car));
  FxVector point;
  if (wheel) {
    // The mount is lowered by 0.35 in the car's own axes before it is turned by the body matrix.
    const FxVector mount{car->wheelMounts[i][0], Math_FxSub(car->wheelMounts[i][1], 22937), car->wheelMounts[i][2]};
    Math_RotateVector(&point, &mount, m);
    CarEvents_AddSparks(car, strength, &point, axes, 0, 0);
  } else {
    // This point does not depend on i: half the matrix's second column, negated, which for a level
    // car is (0, -0.5, 0).
    point = {-(m->m[1] >> 1), -(m->m[5] >> 1), -(m->m[9] >> 1)};
    CarEvents_AddSparks(car, strength, &point, axes, 9 << 16, 39321);
  }
}

}  // namespace

void Phys_PostStepFull(CarState* cars, const int16_t* list, int count) {
  ForEachCar("Phys_PostStepFull", cars, list, count, PostStepFullCar);
}

void Phys_PostStepDriven(CarState* cars, const int16_t* list, int count) {
  ForEachCar("Phys_PostStepDriven", cars, list, count, PostStepDrivenCar);
  CarTrace_List("BodyPart_UpdateCars", list, count);
  BodyPart_UpdateCars(cars, list, count);
}

void Car_ClearWheelSpin(int first, int count) {
  // A negative first is raised to 0 but the end stays at first + count, so -2 and 5 clear entries
  // 0 to 2.
  for (int i = first < 0 ? 0 : first; i < first + count && i < kCarListMax; ++i) {
    for (int w = 0; w < 4; ++w) gaWheelSpinAngles[i][w] = 0, gaWheelSpinFast[i][w] = 0;
  }
}

void Phys_UpdateWheelSpin(const int16_t* list, int count) {
  ForEachCar("Phys_UpdateWheelSpin", gpCarStateArray, list, count, [](CarState* car) {
    const auto index = car - gpCarStateArray;
    if (index >= kCarListMax) return;
    // Any throttle, brake or handbrake lets the drawn angle move again even while wheelsParked is
    // set. The fast flag below is updated either way.
    const bool parked = car->wheelsParked && car->throttle == 0 && car->brake == 0 && car->handbrake <= 0;
    for (int w = 0; w < 4; ++w) {
      const int32_t s = Math_FxMul(gsSimConstants.stepDt, car->wheelSpeeds[w]);
      if (!parked) {
        const float turn = Fx_SingleMul(static_cast<double>(s), gsSimConstants.wheelSpinScale);
        // Keeps the low 16 bits, so angles wrap and backward turns work: -10 becomes 65526, and
        // added to 5 it gives -5.
        const auto add = static_cast<uint16_t>(static_cast<uint64_t>(Fx_RoundToInt(turn)));
        gaWheelSpinAngles[index][w] = static_cast<int16_t>(static_cast<uint16_t>(gaWheelSpinAngles[index][w]) + add);
      }
      // Set when the step's movement is more than 0.5 in either direction.
      gaWheelSpinFast[index][w] = std::llabs(s) >= 32769 ? 1 : 0;
    }
  });
}

void Car_EmitScrapeSparks(CarState* cars, const int16_t* list, int count) {
  ForEachCar("Car_EmitScrapeSparks", cars, list, count, [](CarState* car) {
    // Each of the eight points is judged separately, so one car can add several spark events in a
    // step.
    for (int i = 0; i < 8; ++i) EmitPointSparks(car, i);
    Damage_CheckBottoming(car);
  });
}
