// One fixed step of every car, stage by stage: each stage runs over all the cars of
// its list before the next begins, so that, say, every car has its forces before the
// collision pass looks at any pair. Within a stage the cars go from the end of the
// list to its start.
#include <cstdlib>
#include <cstring>

#include "car/car_events.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/car_trace.h"
#include "car/imports.h"
#include "core/weather.h"
#include "input/input.h"
#include "render/render.h"

// About 0.6. PrepareForces puts half of it on each car's mass.
int32_t gnGravity = 39321;
int32_t gnSlopeGrip = 0;

int32_t* Car_BodyMatrix(CarState* car) { return car->bodyMatrix ? car->bodyMatrix : car->frameMatrix; }
int32_t* Car_DrawMatrix(CarState* car) { return car->drawMatrix ? car->drawMatrix : car->drawnBodyMatrix; }

// Turns the ground normal into the car's axes, where y is its part along the car's up axis.
// Sideways and lengthways tilt are then plain ratios to y: 37837 is tan 30 degrees, so with y at
// 0.866 the normal may lean about 0.5 sideways, and up to 0.866 lengthways.
int Phys_IsOnGentleGround(CarState* car) {
  FxVector n;
  const FxVector g{car->groundNormal[0], car->groundNormal[1], car->groundNormal[2]};
  Math_UnrotateVector(&n, &g, reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)));
  // Must come first: the two ratio tests below need a positive y, and this also turns away a car
  // on its roof or side.
  if (n.y < 263) return 0;
  if (std::llabs(n.x) > Math_FxMul(n.y, 37837)) return 0;
  if (std::llabs(n.z) > n.y) return 0;
  return 1;
}

namespace {

// Copies the oldest entry first. Were wheelPointsPrev or positionPrev written before being saved
// to its Prev2, both histories would hold the same step.
void MoveHistories(CarState* car) {
  for (int p = 0; p < 4; ++p) {
    std::memcpy(car->wheelPointsPrev2[p], car->wheelPointsPrev[p], sizeof car->wheelPointsPrev[p]);
    std::memcpy(car->wheelPointsPrev[p], car->contactPoints[p], sizeof car->contactPoints[p]);
  }
  std::memcpy(car->positionPrev2, car->positionPrev, sizeof car->positionPrev);
  std::memcpy(car->positionPrev, car->position, sizeof car->position);
  std::memcpy(car->orientationPrev, car->orientation, sizeof car->orientationPrev);
  car->clearance[2] = car->clearance[1];
  car->clearance[1] = car->clearance[0];
}

void PrepareStep(CarState* car) {
  gnSlopeGrip = 0;
  gsFrictionCarry = FxVector{0, 0, 0};
  const int32_t dt = gsSimConstants.stepDt;
  // Each rate scales with the step length: at a stepDt of 1.0 throttle and brake get 0.05, the
  // handbrake 0.1 and centreRate 0.2.
  car->throttleRate = Math_FxMul(dt, 3276);
  car->brakeRate = Math_FxMul(dt, 3276);
  car->handbrakeRate = Math_FxMul(dt, 6553);
  car->centreRate = Math_FxMul(dt, 13107);
  MoveHistories(car);
  // One recovery at a time: the lowest trigger that is set starts its own countdown, and none is
  // looked at while recoveryActive is set.
  if (car->recoveryActive == 0) {
    for (int k = 0; k < 3; ++k) {
      if (car->recoveryTriggers[k]) {
        car->recoveryActive = 1;
        car->recoveryCountdowns[k] = 200;
        break;
      }
    }
  }
  Surface_UpdateCarParams(car, Weather_GetCarLevel(car->slot));
  // The timer runs down only while the driven wheel's speed exceeds four times the car's speed by
  // more than 6552; otherwise it drops to 0 at once. At speed 10000 a wheel speed of 50000 gives
  // -10000 and one tick, 45000 gives -5000 and ends it.
  if (car->launchTimer != 0) {
    const int driven = car->driveSplit == 0 ? 2 : 0;
    const int64_t ahead = 4 * static_cast<int64_t>(car->speed) - car->wheelSpeeds[driven];
    car->launchTimer = ahead < -6552 ? static_cast<uint8_t>(car->launchTimer - 1) : 0;
  }
  Damage_StepFlicker(car);
}

// Grip is 0.9 while the normal's y is above 0.94, then falls in a straight line to 0 at 0.7. The
// factor 273077 is 1 / 0.24, the width of that range: y at 0.82 is halfway and gives about 0.45.
int32_t SlopeGrip(int32_t y) {
  if (y > 61602) return 58982;
  const int32_t t = Math_FxMul(y - 45875, 273077);
  return Math_FxMul(58982, t > 0 ? t : 0);
}

void PrepareForces(CarState* car) {
  if (CarDamage* d = Damage_GetCar(car->slot)) {
    // Heat drops by one, never below 0, only if no spark was flagged since the last pass through
    // here.
    if (d->sparkedThisStep == 0 && d->sparkHeat > 0) --d->sparkHeat;
    d->sparkedThisStep = 0;
  }
  Phys_ComputePointVelocities();
  std::memset(car->pointNormalForces, 0, sizeof car->pointNormalForces);
  std::memset(car->pointFrictionForces, 0, sizeof car->pointFrictionForces);
  car->gravityForce[0] = car->gravityForce[2] = 0;
  // The y axis points up, so the force is negative: a mass of 1.0 gets -19660, about -0.3.
  car->gravityForce[1] = -Math_FxMul(car->mass, gnGravity >> 1);
  Phys_CountWheelsOnGround();
  Car_UpdateBodySway();
  // One global serves all cars, so it is set in the same turn as the friction limits; a later
  // stage would find the value of the car handled last.
  gnSlopeGrip = SlopeGrip(car->groundNormal[1]);
  Phys_ComputeFrictionLimits();
  Phys_UpdateWheelHeadings();
}

}  // namespace

// The stages whose lambdas ignore their argument work on gpSimCar, which ForEachCar sets before
// each call. The order counts: torque and friction must be in place before the body is integrated.
void Phys_StepFull(CarState* cars, const int16_t* list, int count) {
  CarTrace_List("Phys_ApplyDuelCatchUp", list, count);
  Phys_ApplyDuelCatchUp(cars, list, count);
  ForEachCar("StepFull.prepare", cars, list, count, PrepareStep);
  ForEachCar("Car_ApplyControls", cars, list, count, [](CarState* car) {
    Car_ApplyControls(car);
    std::memset(car->wheelSlipA, 0, sizeof car->wheelSlipA);
    std::memset(car->wheelSlipB, 0, sizeof car->wheelSlipB);
  });
  ForEachCar("StepFull.gentleGround", cars, list, count,
             [](CarState* car) { car->onGentleGround = Phys_IsOnGentleGround(car); });
  ForEachCar("StepFull.forces", cars, list, count, PrepareForces);
  ForEachCar("Drive_ComputeWheelTorque", cars, list, count, [](CarState*) { Drive_ComputeWheelTorque(); });
  ForEachCar("Phys_ApplyPointFriction", cars, list, count, [](CarState*) { Phys_ApplyPointFriction(); });
  ForEachCar("Phys_IntegrateBody", cars, list, count, [](CarState*) { Phys_IntegrateBody(); });
  ForEachCar("Engine_UpdateSpeed", cars, list, count, [](CarState* car) {
    car->engineSpeedPrev = car->engineSpeed;
    Engine_UpdateSpeed();
    Engine_LimitRevs();
    // Cleared after the integration and before the collision pass, where Collide_ApplyImpulse adds
    // to spinImpulse. What that pass gathers thus lasts until the next integration, and is not
    // carried into a second one.
    std::memset(car->impactSpeed, 0, sizeof car->impactSpeed);
    std::memset(car->spinImpulse, 0, sizeof car->spinImpulse);
  });
  // Looks up the cell for the integrated position. positionLastStep is taken here too, before
  // collision pushes can move the car.
  ForEachCar("StepFull.cell", cars, list, count, [](CarState* car) {
    const FxVector p{car->position[0], car->position[1], car->position[2]};
    car->cell = Grid_FindCellAndNeighbours(&p, car->cellNeighbours);
    std::memcpy(car->positionLastStep, car->position, sizeof car->position);
  });
}

// Returns 0 when no car records are allocated; the other step functions pass gpCarStateArray on
// without testing it.
int Car_BeginStep() {
  CarEvents_Clear();
  Car_BuildStepLists();
  CarTrace_List("Car_BuildStepLists", gaSteppedCars, gnSteppedCarCount);
  return gpCarStateArray ? 1 : 0;
}

void Car_StepForces() { Phys_StepFull(gpCarStateArray, gaFullModelCars, gnFullModelCarCount); }

void Car_StepContacts() {
  CarState* cars = gpCarStateArray;
  CarTrace_List("Collide_StepCars", gaSteppedCars, gnSteppedCarCount);
  Collide_StepCars(cars, gaSteppedCars, gnSteppedCarCount);
  CarTrace_Stage("Phys_StepDebris");
  Phys_StepDebris();
  Phys_PostStepFull(cars, gaFullModelCars, gnFullModelCarCount);
}

// Both lists have their wheels turned before either is captured, so the captured poses include
// this step's wheel spin.
void Car_StepPoses() {
  Phys_PostStepDriven(gpCarStateArray, gaDrivenCars, gnDrivenCarCount);
  Phys_UpdateWheelSpin(gaPostStepCars, gnPostStepCarCount);
  Phys_UpdateWheelSpin(gaDrivenCars, gnDrivenCarCount);
  CarTrace_List("Render_CaptureCarPoses", gaPostStepCars, gnPostStepCarCount);
  Car_CaptureRenderPoses(gaPostStepCars, gnPostStepCarCount);
  CarTrace_List("Render_CaptureCarPoses", gaDrivenCars, gnDrivenCarCount);
  Car_CaptureRenderPoses(gaDrivenCars, gnDrivenCarCount);
}

void Car_EndStep() {
  CarState* cars = gpCarStateArray;
  CarTrace_List("BodyPart_StepCars", gaPostStepCars, gnPostStepCarCount);
  BodyPart_StepCars(cars, gaPostStepCars, gnPostStepCarCount);
  Car_EmitScrapeSparks(cars, gaFullModelCars, gnFullModelCarCount);
  CarTrace_Stage("Ffb_Step");
  Car_StepForceFeedback(0);
}
