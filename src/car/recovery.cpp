// Putting a rolled or lost car back on the stage's route at the midpoint of its view's
// fade: the route point it reached, or the nearest one behind it that no other car
// stands on, facing along the route, lifted out of the ground with every motion
// cleared. It then passes through other cars until it is clear of them.
#include <cstring>
#include <initializer_list>

#include "car/car.h"
#include "car/car_events.h"
#include "car/car_stages.h"
#include "car/car_vectors.h"
#include "car/collisions.h"
#include "core/session.h"
#include "core/weather.h"
#include "race/race_records.h"
#include "render/render.h"

using namespace carvec;

namespace {

// Puts a car back on the route in two stages: Recovery_OnFade picks the place, and
// Recovery_PlaceCar sets the car there, fits it to the ground and clears its history. Both stages
// and the occupancy test work on gpSimCar, so Recovery_OnFade sets it before anything else. The
// route comes from Car_SetRoute; without one the car is righted where it is. Each placement is
// noted in gnPlacedCars until Recovery_TakePlacedCars collects it.
constexpr int32_t kBelow = 100 << 16;         // placed this far below the point, then lifted out
constexpr int32_t kPassThrough = 50 << 16;
constexpr int kNoRecoveryPlace = 0x02;

CarRoute gsRoute{};
uint32_t gnPlacedCars = 0;  // bit per car index put back since the race last asked

// Every answer is 0 without a route, and a point outside the file reads as zeros.
int RoutePointCount() { return gsRoute.points ? gsRoute.pointCount : 0; }
int RouteIsLoop() { return gsRoute.points ? gsRoute.loop : 0; }
// Bounded by fileCount, not by pointCount, which is the length the backward search wraps at.
const CarRoutePlace* PointAt(int index) {
  return gsRoute.points && index >= 0 && index < gsRoute.fileCount ? &gsRoute.points[index] : nullptr;
}
int RoutePointFlags(int index) { return PointAt(index) ? PointAt(index)->flags : 0; }
// The height is left at 0, as placement finds the ground by itself.
FxVector RoutePoint(int index) {
  const CarRoutePlace* p = PointAt(index);
  return p ? FxVector{p->x, 0, p->z} : FxVector{0, 0, 0};
}
FxVector RouteDirection(int index) {
  const CarRoutePlace* p = PointAt(index);
  return p ? FxVector{p->directionX, 0, p->directionZ} : FxVector{0, 0, 0};
}
// Falls back to point 0 without progress data or for a slot outside 0 to 7.
int ReachedPoint(const CarState* car) {
  const int slot = car ? car->slot : -1;
  return gsRoute.points && gsRoute.progress && slot >= 0 && slot < 8 ? gsRoute.progress[slot].pointIndex : 0;
}

// The rows are the car's forward, up and side axes in the world. They go into both the orientation
// and the body matrix, whose rows are four apart with the position at 12, so the two stay equal.
void SetFrame(CarState* car, const FxVector rows[3]) {
  int32_t* m = Car_BodyMatrix(car);
  for (int r = 0; r < 3; ++r) {
    const int32_t v[3] = {rows[r].x, rows[r].y, rows[r].z};
    for (int c = 0; c < 3; ++c) car->orientation[r][c] = m[4 * r + c] = v[c];
  }
  for (int k = 0; k < 3; ++k) m[12 + k] = car->position[k];
}

// car->position must be set first, since SetFrame copies it. The contact points follow from the
// frame, and the ground heights are looked up after them.
void Measure(CarState* car, const FxVector rows[3]) {
  SetFrame(car, rows);
  Phys_ComputeContactPoints();
  Car_UpdateGroundHeights(8);
}

// Runs last in a placement, because the histories are filled from the current position, frame and
// contact points. Filled any earlier, the next step would see the jump to the new place as motion.
void ClearMotion(CarState* car) {
  car->upVector[0] = car->upVector[2] = 0;
  car->upVector[1] = kFxOne;
  std::memset(car->axisLocked, 0, sizeof car->axisLocked);
  car->speed = 0;
  std::memset(car->velocity, 0, sizeof car->velocity);
  std::memset(car->previousVelocity, 0, sizeof car->previousVelocity);
  std::memset(car->angularVelocity, 0, sizeof car->angularVelocity);
  std::memset(car->impactSpeed, 0, sizeof car->impactSpeed);
  std::memset(car->spinImpulse, 0, sizeof car->spinImpulse);
  std::memset(car->swayA, 0, sizeof car->swayA);
  std::memset(car->swayB, 0, sizeof car->swayB);
  std::memcpy(car->orientationPrev, car->orientation, sizeof car->orientationPrev);
  std::memcpy(car->groundNormalPrev, car->groundNormal, sizeof car->groundNormal);
  std::memcpy(car->pointNormalsPrev, car->pointNormals, sizeof car->pointNormals);
  for (int32_t* p : {car->positionLastStep, car->positionPrev, car->positionPrev2}) {
    std::memcpy(p, car->position, sizeof car->position);
  }
  for (int p = 0; p < 4; ++p) {
    std::memcpy(car->wheelPointsPrev[p], car->contactPoints[p], sizeof car->contactPoints[p]);
    std::memcpy(car->wheelPointsPrev2[p], car->contactPoints[p], sizeof car->contactPoints[p]);
  }
  std::memcpy(car->steerHeading, car->orientation[0], sizeof car->steerHeading);
  std::memcpy(car->steerSide, car->orientation[2], sizeof car->steerSide);
  std::memcpy(car->trailHeading, car->orientation[0], sizeof car->trailHeading);
  car->tumbling = car->upsideDown = car->uprightTimer = car->wasUpsideDown = 0;
  car->steepSlopeTime = 0;
  car->roofContactTime = 0;
  car->leanAngle = 0;
  car->leanAmount = 0;
  std::memset(car->wheelSpeeds, 0, sizeof car->wheelSpeeds);
  // The pedal ramps go with the torques, or the pull from before the recovery would carry on from
  // where it stood.
  car->throttleTorque = car->throttleRamp = car->engineSpeed = car->engineSpeedShown = 0;
  car->brakeTorque = car->brakeRamp = car->handbrakeTorque = car->handbrakeRamp = 0;
  car->steerPosition = 0;
  car->steerAngle = car->steerAngleTarget = 0;
  std::memset(car->pointGroundTriangle, 0, sizeof car->pointGroundTriangle);
  car->recoveryActive = 0;
  std::memset(car->recoveryTriggers, 0, sizeof car->recoveryTriggers);
  car->reverseSwap = 0;
  car->overRev = 0;
  std::memset(car->clearance, 0, sizeof car->clearance);
}

// The nearest point before n that a recovered car may take; point 0 at the latest.
int BeforeNoRecoveryRun(int n) {
  // Starts one before n: with points 5 and 6 flagged, n = 7 gives 4. Point 0 is returned even if
  // it is flagged itself.
  for (int p = n - 1; p > 0; --p) {
    if (!(RoutePointFlags(p) & kNoRecoveryPlace)) return p;
  }
  return 0;
}

}  // namespace

// A new route (or none) makes placements on the last one moot.
void Car_SetRoute(const CarRoute* route) {
  // Only the record is copied. The points and progress it refers to must stay alive while the
  // route is set.
  gsRoute = route && route->points ? *route : CarRoute{};
  gnPlacedCars = 0;
}

// Reading clears the bits, so each placement is reported once.
int Recovery_TakePlacedCars() {
  const int placed = static_cast<int>(gnPlacedCars);
  gnPlacedCars = 0;
  return placed;
}

int Recovery_IsPointOccupied(int point) {
  // The start of an open route always counts as free, which gives the backward search a place to
  // end.
  if (point == 0 && !RouteIsLoop()) return 0;
  if (!Collide_CarPairsOn()) return 0;
  FxVector at = RoutePoint(point);
  at.y = 0;
  const CarState* self = gpSimCar;
  const int16_t* list = Car_GetActiveList();
  for (int i = 0; list && i < Car_GetActiveCount(); ++i) {
    const CarState* other = Car_Get(list[i]);
    if (other == self) continue;
    const FxVector d = Math_SubVectors(at, Vec(other->position));
    int64_t m = Abs64(d.x);
    if (Abs64(d.y) > m) m = Abs64(d.y);
    if (Abs64(d.z) > m) m = Abs64(d.z);
    int64_t distance = 0;
    // Dividing by the largest component keeps the squares small on long distances. For 3.0 and 4.0
    // the parts are 0.75 and 1.0, their length 1.25, and times 4.0 that is 5.0.
    if (m > 0) {
      const int32_t k = static_cast<int32_t>(m);
      const auto part = [k](int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) * 65536) / k); };
      distance = (m * Math_VectorLengthUnscaled(FxVector{part(d.x), part(d.y), part(d.z)})) >> 16;
    }
    // Occupied when the two bounding spheres would overlap; just touching is still free.
    if (distance < static_cast<int64_t>(self->boundingRadius) + other->boundingRadius) return 1;
  }
  return 0;
}

// a and b are the x and z of the direction to face, of any length but not both zero.
void Recovery_PlaceCar(const FxVector* point, int32_t a, int32_t b) {
  CarState* car = gpSimCar;
  FxVector rows[3];
  rows[0] = Math_UnitVectorUnscaled(FxVector{a, 0, b});
  rows[1] = FxVector{0, kFxOne, 0};
  rows[2] = FxVector{Neg(rows[0].z), 0, rows[0].x};  // forward x up: right-handed like every car frame
  car->position[0] = point->x;
  car->position[1] = Sub(point->y, kBelow);
  car->position[2] = point->z;
  // The first measurement, with the car level, is only there to find the ground normal under it.
  Measure(car, rows);
  Phys_ComputeGroundNormal();
  const FxVector n = Vec(car->groundNormal);
  rows[1] = n;
  // The forward axis is laid into the ground plane before the side axis is built from it, so the
  // three stay at right angles on a slope.
  rows[0] = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(rows[0], n));
  rows[2] = Math_UnitVectorUnscaled(Math_CrossProduct(rows[0], n));
  // Tilting moved the contact points, so they and the ground heights are taken again before the
  // lift.
  Measure(car, rows);
  Phys_UpdateContactFlags();
  Phys_LiftOutOfGround();
  // The lift changed the position, so the flags are renewed before the wheels are counted.
  Phys_UpdateContactFlags();
  Phys_CountWheelsOnGround();
  int32_t* m = Car_BodyMatrix(car);
  // SetFrame stored the position from before the lift. The drawn matrix is then set to the same
  // frame, so the car is shown at its new place at once.
  for (int k = 0; k < 3; ++k) m[12 + k] = car->position[k];
  std::memcpy(Car_DrawMatrix(car), m, sizeof car->drawnBodyMatrix);
  ClearMotion(car);
  car->gear = 1;
  car->netPlacedCount = 3;
  car->placedMark = 1;
  car->recoveryPassThrough = 1;
  car->passThroughTimer = kPassThrough;
  Surface_UpdateCarParams(car, Weather_GetCarLevel(car->slot));
  Car_SnapCameraSurfaceRate(car);
}

void Car_SnapCameraSurfaceRate(CarState* car) { car->cameraSurfaceRate = car->cameraSurfaceRateTarget; }

void Recovery_OnFade(int slot) {
  if (slot < 0 || slot >= Car_GetStateCount()) return;
  CarState* car = Car_Get(slot);
  // Set before the search, as Recovery_IsPointOccupied leaves out gpSimCar when it looks for other
  // cars.
  gpSimCar = car;
  FxVector at{0, 0, 0}, dir{0, 0, 0};
  const int count = RoutePointCount();
  if (count > 0) {
    const int reached = ReachedPoint(car);
    int n = reached;
    // The count of tries ends the search when every point is taken. On a loop of 10 with points 1
    // and 0 occupied, a car that reached 1 goes to 9.
    for (int tries = 0; tries <= count && Recovery_IsPointOccupied(n); ++tries) {
      n = n - 1;
      if (n < 0) n = RouteIsLoop() ? count - 1 : 0;
    }
    // The flag is read at the point the car reached, not at the one the search ended on.
    if ((RoutePointFlags(reached) & kNoRecoveryPlace) && n > 0) n = BeforeNoRecoveryRun(n);
    dir = RouteDirection(n);
    at = RoutePoint(n);
    at.y = 0;
  } else {
    at = Vec(car->position);
    dir = FxVector{car->orientation[0][0], 0, car->orientation[0][2]};
  }
  Recovery_PlaceCar(&at, dir.x, dir.z);
  // The mask has 32 bits, and a larger shift would be undefined.
  if (slot < 32) gnPlacedCars |= 1u << slot;
  CarEvents_Add(CarEventKind::kParticleKill, slot);
  if (slot < Session_GetLocalRacerCount()) {
    Car_HandToRenderer();  // the camera reads the car where it now stands
    Cam_SnapToCar(slot);
  }
  // The request and the timers are cleared only now that the car stands on its new place.
  car->recoveryRequested = 0;
  car->surfaceHazardTimer = 0;
  car->stuckTime = 0;
}
