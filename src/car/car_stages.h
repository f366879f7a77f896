// The stages the per-step pipeline calls, each owned by its own file of the car
// simulation. Functions without a car argument work on gpSimCar.
#pragma once

#include <cstdint>

#include "car/car_lists.h"
#include "car/car_records.h"
#include "car/car_trace.h"
#include "core/fxmath.h"
#include "input/input.h"

// ---- Pipeline state ----
extern int32_t gnGravity;    // gravity per step, 16.16
extern int32_t gnSlopeGrip;  // the current car's grip factor from the ground slope
// A car record's own matrices, through its pointers when they are set.
int32_t* Car_BodyMatrix(CarState* car);
// What the force-feedback step reads of the car (front wheels, side row, speed).
FfbCarInputs Car_GetFfbInputs(const CarState* car);
int32_t* Car_DrawMatrix(CarState* car);
// A driven car's position, orientation, contact and normal histories move one step on.
void Car_ShiftHistories(CarState* car);
// Ground normal within 30 degrees sideways and 45 lengthways of the car's up axis.
int Phys_IsOnGentleGround(CarState* car);

// ---- Pipeline passes over a list of car indices ----
void Phys_StepFull(CarState* cars, const int16_t* list, int count);
void Phys_PostStepFull(CarState* cars, const int16_t* list, int count);
void Phys_PostStepDriven(CarState* cars, const int16_t* list, int count);
void Phys_UpdateWheelSpin(const int16_t* list, int count);
void Car_EmitScrapeSparks(CarState* cars, const int16_t* list, int count);

// ---- Controls, pedals and steering, drivetrain ----
// Button masks of the player row being read, in this order.
enum ControlButton {
  kControlSteerLeft, kControlSteerRight, kControlThrottle, kControlBrake, kControlHandbrake,
  kControlGearUp, kControlGearDown, kControlCamera, kControlLookBack, kControlButtonCount,
};
extern CarState* gpControlCar;
extern uint32_t gaControlMasks[kControlButtonCount];
extern int32_t gbControlAnalogSteering;  // analogue steering with an axis bound
extern int32_t gbControlAnalogPedals;    // analogue pedals with a throttle axis bound
extern int32_t gnSteerLock;  // this step's steering lock, 16.16 degrees
extern int32_t gnSteerRate;  // this step's key steering rate
void Car_ApplyControls(CarState* car);
// A gear change under way goes on; otherwise the automatic chooses or a manual request
// starts one. Nothing while the launch timer runs. Part of applying the controls.
void Gearbox_ChangeGears(CarState* car);
void Gearbox_ShiftManual(CarState* car);
void Gearbox_ShiftAutomatic(CarState* car);
void Drive_ComputeWheelTorque();  // drive torque per wheel, then the tyre forces
void Car_ApplyHandbrakeOptions();
void Throttle_Ramp();
void Brake_Ramp();
void Handbrake_Ramp();
void Steer_Direct();
void Steer_Ramped();
void Steer_ReadKeys();
void Engine_UpdateSpeed();
void Engine_LimitRevs();  // the rev-limiter bounce after Engine_UpdateSpeed
// First gear and the driven wheels' spin on the first drive tick of a race.
void Car_EngageFirstGear(CarState* car);

// ---- Models, set-up and recovery ----
inline constexpr int kCarClassCount = 14;
// Row 0-10 of the class table (box length, height, width, engine power, rev limit, roof
// insets front, rear, side, wheel lifts front, rear, mass base); 0 outside the table.
int32_t Car_GetModelParam(int row, int carClass);
// Points the car at its model nodes: wheels 0-3 are the nodes with ids 1-4 below the
// primary node, the secondary node's children 14 and 15 its two parts.
void Car_LinkModelNodes(CarState* car, SceneNode* primary, SceneNode* secondary);
// Gear set 0-4 of the current car, each ratio divided by 1.14; another set changes nothing.
void Car_SetGearing(int set);
void Car_SyncModelNodes(CarState* car);
int Recovery_IsPointOccupied(int point);  // another car of the active list stands there
void Recovery_PlaceCar(const FxVector* point, int32_t directionX, int32_t directionZ);  // the current car
void Car_SnapCameraSurfaceRate(CarState* car);

// ---- Contacts, tyres, body motion ----
void Phys_ComputePointVelocities();
void Phys_CountWheelsOnGround();
void Phys_DrivingContact();
void Phys_TumblingContact();
void Phys_ComputeContactPoints();
void Phys_UpdateContactFlags();
void Phys_ComputeGroundNormal();
void Phys_SettleOnGround();   // touching points: out of the ground, or down onto it
void Phys_LiftOutOfGround();  // touching points: out of the ground only
void Phys_SettleAllPoints(int32_t clearance);
void Phys_UpdateSuspension();
extern FxVector gsFrictionCarry;  // carried from point to point within one car's friction pass
extern FxVector gsGravityDir;     // (0, -0.5, 0): the direction of a point's normal load
void Phys_ComputeFrictionLimits();
void Phys_UpdateWheelHeadings();
void Phys_ComputeTyreForces();             // after the drive torques are set
void Phys_PushBackAtEdges(int32_t weight);  // points crossing onto a steeper face
void Phys_ApplyPointFriction();
void Phys_AlignHeading();  // handling aids, first in the integration
void Phys_CheckTipping();  // steep ground and sideways lean, after the aids
// The tumbling contact's rolled-past damping, axis locks and rolled timers, and its
// attitude smoothing; the rollover bookkeeping before and the upright test after it.
void Phys_RollContact();
void Phys_SmoothOrientation();
void Phys_RolloverBeforeContact();
void Phys_RolloverAfterContact();
void Phys_PlaceDrawnBody();
void Phys_IntegrateBody();
// 16.16 length through the square-root table, without a range guard.
int32_t Math_PlainVectorLength(const FxVector* v);
void Phys_ApplyDuelCatchUp(CarState* cars, const int16_t* list, int count);
void Phys_UpdateWheelAngles();
void Phys_TiltDrawnBody();

// ---- Ground, surfaces, collisions ----
void Surface_UpdateCarParams(CarState* car, int32_t wetness);
void Car_UpdateBodySway();
void BodySway_SetWheelLoads();  // wheel loads from the sway when all four wheels are down
void Car_UpdateGroundHeights(int points);
void Collide_StepCars(CarState* cars, const int16_t* list, int count);
void Phys_StepDebris();

// ---- Damage and body parts ----
void Damage_CheckBottoming(CarState* car);
void Damage_StepFlicker(CarState* car);
void BodyPart_StepCars(CarState* cars, const int16_t* list, int count);
void BodyPart_UpdateCars(CarState* cars, const int16_t* list, int count);

// Runs body on each car of the list, last first, making it the current car.
template <class Body>
void ForEachCar(const char* stage, CarState* cars, const int16_t* list, int count, Body body) {
  CarTrace_Stage(stage);
  for (int i = count - 1; i >= 0; --i) {
    CarState* car = &cars[list[i]];
    gpSimCar = car;
    CarTrace_Car(stage, list[i]);
    body(car);
  }
}
