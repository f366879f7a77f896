// Car-state synchronisation inside the car step: this machine's cars are packed and sent
// after the step; each remote car follows a proxy that is corrected toward every state
// that arrives, dead-reckoned between states, written into the car before the
// collisions and read back after them, so that a collision changes its course.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/session.h"
#include "net/link/imports.h"
#include "net/link/net_link.h"
#include "render/render.h"

// Moves car motion between machines in fixed point, with one proxy per car index and one step
// estimate per roster entry. An outgoing car is packed into the shared state buffer and sent
// before the next one overwrites it. An incoming state is copied from the roster into that same
// buffer, decoded into the proxy, advanced to the estimated sender step and written into the car.
// The read-back after the collisions stores the changed velocity and a contact plane, which the
// next correction obeys. The stage reset must fill the step sums before a proxy is advanced.
NetProxy gaNetProxies[kNetCarRecords];
int32_t gnNetworkFrame[kRosterEntries];
uint8_t gsNetCarStateBuffer[kNetCarStateSize];
int32_t gaNetStepSums[kNetStepSums];

namespace {

constexpr int32_t kHalf = 0x8000;
constexpr int32_t kFall = 3145;           // downward acceleration, units per step squared
constexpr int32_t kDragScale = 4587;      // 0.07
constexpr int32_t kLevelRow1 = 6552;      // 0.1: row 1 this far up means the car is upright
constexpr int32_t kSettleFall = 7864;     // 0.12 per step length
constexpr int32_t kSettledUp = 64552;     // up axis this close to the ground normal
constexpr int32_t kSettledSpin = 654;     // 0.01 radians per step
constexpr int32_t kImpulseShare = 13107;  // 0.2
// A state more than this many steps from the estimate replaces it outright instead of pulling it
// half-way.
constexpr int kFrameJump = 50;
// Steps during which further placed flags are ignored after a snap, so a flag repeated over
// several states snaps the car once.
constexpr int kSnapHold = 100;

uint32_t gnSendIntervalMs = 40;

FxVector Vec(const int32_t v[3]) { return {v[0], v[1], v[2]}; }
void Put(int32_t v[3], const FxVector& f) {
  v[0] = f.x;
  v[1] = f.y;
  v[2] = f.z;
}
FxVector Row(const FxMatrix3& o, int r) { return {o.m[r * 3], o.m[r * 3 + 1], o.m[r * 3 + 2]}; }
void SetRow(FxMatrix3* o, int r, const FxVector& v) {
  o->m[r * 3] = v.x;
  o->m[r * 3 + 1] = v.y;
  o->m[r * 3 + 2] = v.z;
}

int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// Both bounds matter: the proxies are a fixed array, while the number of cars in play can be
// smaller.
bool ValidCar(int car) { return car >= 0 && car < kNetCarRecords && car < Car_GetStateCount(); }

const StageCell* CellOf(uint32_t cell) {
  return cell < static_cast<uint32_t>(gnStageCellCount) && cell < static_cast<uint32_t>(kStageMaxCells)
             ? gaStageCells[cell]
             : nullptr;
}

// Radians (16.16) to the game's 4096 steps per turn.
uint16_t TurnSteps(int32_t radians) {
  // Negative angles survive the unsigned cast because 65536 is a multiple of 4096. For -0.1
  // radians the result is -65, stored as 65471, whose low 12 bits are 4031, the same angle as -65.
  const float steps = static_cast<float>(radians) / 65536.0f * (4096.0f / 6.2831855f);
  return static_cast<uint16_t>(static_cast<int32_t>(std::lroundf(steps)));
}

// Roster entry driving a car, or -1.
int EntryOfCar(int car) {
  // Inactive entries are skipped because they keep the car index of a player who has left.
  for (int e = 0; e < kRosterEntries; ++e)
    if (Roster_IsActive(e) && Roster_GetCarIndex(e) == car) return e;
  return -1;
}

void BuildMatrix(const NetProxy& p, FxMatrix* out) {
  FxMatrix m{};
  // The matrix is stored by rows: the three axes first, then the position in elements 12 to 14,
  // where the packing code reads x and z.
  for (int r = 0; r < 3; ++r) Math_SetMatrixRow(&m, r, Row(p.orientation, r));
  Math_SetMatrixRow(&m, 3, p.position);
  m.m[15] = kFxOne;
  *out = m;
}

}  // namespace

// ---- Per stage ----

void NetGame_SetSendRate(uint32_t bandwidth, uint32_t limit, uint32_t players) {
  // With zero players the shared rate below would divide by zero.
  if (players == 0) players = 1;
  // The cost of one update grows with the player count. For 2 players it is 192 * 2 + 560 = 944,
  // so a bandwidth of 20000 allows 21 updates a second; a limit of 1000000 shared by both allows
  // 529. The smaller wins, and 1000 / 21 gives an interval of 47 ms.
  const uint64_t perPlayer = 192ull * players + 560;
  uint64_t rate = bandwidth / perPlayer;
  const uint64_t shared = limit / (perPlayer * players);
  if (shared < rate) rate = shared;
  if (rate > 30) rate = 30;
  // A rate of zero would divide by zero in the next step. With both bounds the interval stays
  // between 33 and 1000 ms.
  if (rate == 0) rate = 1;
  gnSendIntervalMs = static_cast<uint32_t>(1000 / rate);
}
uint32_t NetGame_GetSendInterval() { return gnSendIntervalMs; }

void NetGame_ResetForStage() {
  std::memset(gnNetworkFrame, 0, sizeof gnNetworkFrame);
  // Entry n holds 1 + 2 + ... + n, the distance covered in n steps under an acceleration of one
  // unit per step squared.
  for (int n = 0; n < kNetStepSums; ++n) gaNetStepSums[n] = n * (n + 1) / 2;
  NetGame_SetSendRate(20000, 1000000, 2);
}

void NetSync_ResetProxy(int car) {
  if (car < 0 || car >= kNetCarRecords) return;
  NetProxy& p = gaNetProxies[car];
  // Cleared before the car is checked, so an index without a car is left with an empty proxy.
  p = NetProxy{};
  if (!ValidCar(car)) return;
  CarState* state = Car_Get(car);
  // The output starts at the car's present pose because later steps blend from it; an empty matrix
  // would drag the car in from the origin.
  std::memcpy(p.output.m, Car_GetMatrix(state), sizeof p.output.m);
  for (int r = 0; r < 3; ++r) SetRow(&p.orientation, r, Vec(state->orientation[r]));
  p.position = Vec(state->position);
  // A remote player's car starts from this pose until its first state arrives.
  const int entry = EntryOfCar(car);
  if (car == 0 || entry < 0) return;
  NetGame_PackCarState(state);
  // With sequence 0 in the roster, an arriving state numbered 1 to 32767 counts as newer and
  // replaces this pose. The entry is not marked fresh, so the pose is not fed to the proxy as a
  // received state.
  gsNetCarStateBuffer[0] = gsNetCarStateBuffer[1] = 0;
  std::memcpy(gaRosterEntries[entry].state, gsNetCarStateBuffer, kNetCarStateSize);
}

// ---- Sending ----

void NetGame_PackCarState(CarState* car) {
  NetCarStateSource s{};
  s.sequence = static_cast<uint16_t>(gsNetLinkImports.stepCount());
  // Speed is sent as the distance moved in the last step, so the receiver can multiply it by a
  // number of steps.
  s.moveX = Math_FxSub(car->position[0], car->positionPrev[0]);
  s.moveZ = Math_FxSub(car->position[2], car->positionPrev[2]);
  // The wheels' grip and slide limits, as the wheel and as its contact point.
  int64_t p = 0, q = 0;
  // The sums are 64-bit because eight fixed-point limits can pass 32 bits. Dividing by 4 gives the
  // average per wheel of the wheel and contact point values added together.
  for (int w = 0; w < 4; ++w) {
    p += static_cast<int64_t>(car->wheelGripLimit[w]) + car->pointGripLimit[w];
    q += static_cast<int64_t>(car->wheelSlideLimit[w]) + car->pointSlideLimit[w];
  }
  s.dragP = Clamp32(p / 4);
  s.dragQ = Clamp32(q / 4);
  const int32_t* m = Car_GetMatrix(car);
  const StageCell* cell = CellOf(car->cell);
  // The position is sent relative to the centre of its cell, which lets 16 bits cover a small
  // range finely. The receiver adds the centre of the same cell back, so both machines need the
  // same stage cells.
  s.cellX = Math_FxSub(m[12], cell ? cell->centreX : 0);
  s.cellZ = Math_FxSub(m[14], cell ? cell->centreZ : 0);
  s.cell = car->cell;
  s.height = car->clearance[0];
  s.heightBefore = car->clearance[1];
  s.row0 = Vec(car->orientation[0]);
  s.row2 = Vec(car->orientation[2]);
  s.angular = Vec(car->angularVelocity);
  s.firstNetworkFlag = car->noTouch & 1;
  s.secondNetworkFlag = car->clutchOut & 1;
  s.segmentFraction = gsNetLinkImports.segmentFraction(car);
  s.routePoint = gsNetLinkImports.routePoint(car->slot);
  s.steerAngle = car->steerAngle;
  s.steerLock = car->steerLock;
  s.throttleOn = car->throttleTorque != 0;
  s.airborne = car->tumbling != 0;
  s.placed = car->netPlacedCount != 0;
  // Each packed state uses up one count, so a count of 3 flags three states in a row and the loss
  // of one does not lose the event.
  if (car->netPlacedCount) --car->netPlacedCount;
  s.paused = Session_IsPauseOpen();
  s.lap = gsNetLinkImports.lap(car->slot);
  NetSync_EncodeState(s, gsNetCarStateBuffer);
}

void NetGame_SendCarStates(CarState* cars, const int16_t* list, int count) {
  if (!cars || !NetGame_IsCarSync()) return;
  for (int i = count - 1; i >= 0; --i) {
    const int car = list[i];
    // Cars driven from the network are skipped: their owners send them, and an echo would compete
    // with the real state.
    if (car < 0 || car >= Car_GetStateCount() || cars[car].networkDriven) continue;
    NetGame_PackCarState(&cars[car]);
    if (NetGame_IsCarSync()) gsNetLinkImports.sendCarState(gsNetCarStateBuffer);
  }
}

// ---- Receiving ----

int NetSync_CorrectProxy(NetProxy* proxy, int32_t* steering) {
  NetCarStateDecoded d;
  NetSync_DecodeState(gsNetCarStateBuffer, &d);
  // Sequences wrap after 65535 steps: a state is newer when it lies less than half the
  // range ahead. A gap of any length is taken, so one long outage does not leave the
  // car stranded for the rest of the stage.
  const uint16_t ahead = static_cast<uint16_t>(d.sequence - proxy->lastSequence);
  // With 65530 as the last sequence, a state numbered 4 is 10 ahead and is taken, while 65520
  // comes out as 65526 ahead and is dropped as old.
  if (ahead == 0 || ahead >= 0x8000 || !NetGame_IsCarSync()) return 0;
  const StageCell* cell = CellOf(d.cell);
  // This check comes before the first write, so a state with an unknown cell leaves the proxy and
  // its last sequence untouched.
  if (!cell) return 0;
  NetProxy& p = *proxy;
  p.fresh = 1;
  // The proxy now stands at the sender's step, not at the present one. The next NetSync_StepProxy
  // carries it forward over the difference.
  p.frameReached = p.lastSequence = d.sequence;
  p.velocity = {d.velocityX, 0, d.velocityZ};
  p.drag = d.drag;
  p.inverseDrag = d.inverseDrag;
  p.angularVelocity = {d.angular[0], d.angular[1], d.angular[2]};
  p.firstNetworkFlag = d.firstNetworkFlag;
  p.secondNetworkFlag = d.secondNetworkFlag;
  p.airborne = d.airborne;
  // The state has no absolute y. It comes from the cell, and the height is tracked separately.
  p.position = {Math_FxAdd(d.cellX, cell->centreX), cell->reserved4, Math_FxAdd(d.cellZ, cell->centreZ)};
  p.height = d.height;
  p.heightRate = d.heightRate;
  for (int r = 0; r < 3; ++r) SetRow(&p.orientation, r, d.rows[r]);
  if (steering) *steering = d.steering;
  p.throttle = d.throttle ? kFxOne : 0;
  if (d.placedPulse && p.eventCountdown == 0) {
    p.snap = 1;
    p.eventCountdown = kSnapHold;
  }
  p.remotePaused = d.remotePaused;
  // Must follow the assignments above, since the drag is worked out from the new velocity,
  // orientation and drag limits.
  NetSync_UpdateDrag(&p);
  return 1;
}

void NetSync_ReadRemoteFrames(CarState* cars) {
  if (!NetGame_IsCarSync()) return;
  for (int e = 0; e < kRosterEntries; ++e) {
    int32_t& frame = gnNetworkFrame[e];
    if (!Roster_IsActive(e) || !Roster_HasFreshCarState(e)) {
      // Without a new state the estimate counts on by one step per call. Zero, the value a stage
      // starts with, is left alone until a state arrives.
      if (frame != 0) frame = (frame + 1) & 0xFFFF;
      continue;
    }
    // The state is consumed here even if the correction then refuses it, so it is not tried again
    // in the next step.
    Roster_ClearFreshCarState(e);
    std::memcpy(gsNetCarStateBuffer, Roster_GetCarState(e), kNetCarStateSize);
    const int car = Roster_GetCarIndex(e);
    NetProxy* p = cars && ValidCar(car) ? &gaNetProxies[car] : nullptr;
    int32_t steering = 0;
    if (p && NetSync_CorrectProxy(p, &steering)) {
      const CarState& c = cars[car];
      // Steering arrives as a fraction of full lock and throttle as on or off. Both are scaled by
      // this machine's copy of the car.
      p->steerAngle = static_cast<int16_t>(std::lround(static_cast<double>(c.steerLock) * steering / 65536.0));
      p->throttle = Math_FxMul(p->throttle, c.enginePower);
    }
    // The estimate jumps to a state far from it and otherwise moves half-way toward it,
    // both in wrap-around order.
    const uint16_t sequence = static_cast<uint16_t>(gsNetCarStateBuffer[0] | gsNetCarStateBuffer[1] << 8);
    // The signed 16-bit gap takes the short way round the wrap. From 1000, a state at 1010 moves
    // the estimate to 1005 and one at 990 moves it to 995.
    const int gap = static_cast<int16_t>(static_cast<uint16_t>(sequence - frame));
    const bool jump = std::abs(gap) > kFrameJump;
    frame = jump ? sequence : (frame + (gap >> 1)) & 0xFFFF;
    if (p) p->frameJumped = jump;
  }
}

// ---- The proxy's own motion ----

void NetSync_LimitByPlane(NetProxy* proxy, int32_t dt) {
  NetProxy& p = *proxy;
  if (dt == 0 || !p.planeValid) return;
  // The plane normal points away from the obstacle, so its negative points into it and h is the
  // speed toward it.
  const FxVector m = Math_NegateVector(p.planeNormal);
  const int32_t h = Math_DotProduct(p.velocity, m);
  if (h <= 0) return;
  const int32_t d = Math_DotProduct(m, Math_SubVectors(p.planePoint, p.position));
  // The speed that ends one unit past the plane after dt. At distance 3 with 4 steps to cover, (3
  // + 1) / 4 allows 1 unit per step; an approach at 2.5 is cut by 1.5, and motion along the plane
  // is kept.
  const int32_t a = Clamp32(((static_cast<int64_t>(d) + kFxOne) * 65536) / dt);
  if (a <= 0) return;
  const int32_t cut = h - (a < h ? a : h);
  p.velocity = Math_SubVectors(p.velocity, Math_ScaleVector(m, cut));
}

void NetSync_UpdateDrag(NetProxy* proxy) {
  NetProxy& p = *proxy;
  const FxVector row1 = Row(p.orientation, 1);
  const FxVector row2 = Row(p.orientation, 2);
  // An upright car is slowed along its heading; one on its side or roof has no useful heading and
  // is slowed along its travel.
  const FxVector flat = row1.y > kLevelRow1 ? FxVector{row2.x, 0, row2.z} : FxVector{p.velocity.x, 0, p.velocity.z};
  FxVector u;
  Math_NormalizeVector(&u, &flat);
  // s = (v . u) / k, squared with its sign and held to -1..1; beyond 1 the square is 1.
  const int64_t s = (static_cast<int64_t>(Math_DotProduct(p.velocity, u)) * p.inverseDrag) >> 16;
  int32_t g;
  if (s >= kFxOne) g = kFxOne;
  else if (s <= -kFxOne) g = -kFxOne;
  else g = static_cast<int32_t>((s * (s < 0 ? -s : s)) >> 16);
  // The sign kept in g makes the result oppose the motion in reverse too. With k = 0.5 and a speed
  // of 0.25, s is 0.5, g is 0.25 and a is -(0.5 * 0.25) * 0.07, about -0.00875.
  const int32_t a = Math_FxMul(-Math_FxMul(p.drag, g), kDragScale);
  p.dragAcceleration = {Math_FxMul(u.x, a), 0, Math_FxMul(u.z, a)};
}

void NetSync_StepProxy(NetProxy* proxy, int frame) {
  NetProxy& p = *proxy;
  if (p.eventCountdown) --p.eventCountdown;
  int steps = 0;
  if (p.frameJumped) p.frameJumped = 0;
  else steps = static_cast<int16_t>(static_cast<uint16_t>(frame - p.frameReached));
  // A 16-bit step count shifted into 16.16 still fits 32 bits, at both ends of its range.
  const int32_t dt = steps * kFxOne;
  if (p.fresh) NetSync_LimitByPlane(&p, dt);
  p.position = Math_AddVectors(p.position, Math_ScaleVector(p.velocity, dt));
  const int n = std::abs(steps) >= kNetStepSums ? kNetStepSums - 1 : std::abs(steps);
  const int32_t sum = (steps < 0 ? -gaNetStepSums[n] : gaNetStepSums[n]) * kFxOne;
  // Three steps under acceleration a add a, 2a and 3a, together 6a. The velocity is updated
  // afterwards, because the position sum starts from the old one.
  p.position = Math_AddVectors(p.position, Math_ScaleVector(p.dragAcceleration, sum));
  p.velocity = Math_AddVectors(p.velocity, Math_ScaleVector(p.dragAcceleration, dt));
  Math_RotateAboutOwnAxes(&p.orientation, TurnSteps(Math_FxMul(p.angularVelocity.x, dt)),
                          TurnSteps(Math_FxMul(p.angularVelocity.y, dt)),
                          TurnSteps(Math_FxMul(p.angularVelocity.z, dt)));
  p.height = Math_FxAdd(p.height, Math_FxSub(Math_FxMul(p.heightRate, dt), Math_FxMul(Math_FxMul(dt, dt), kFall)));
  // The factor 2 matches the squared term in the height. One step lowers the height by 0.048 and
  // the rate by 0.096; a second single step then totals 0.192, the same as one advance of two
  // steps.
  p.heightRate = Math_FxSub(p.heightRate, 2 * Math_FxMul(dt, kFall));
  p.frameReached = static_cast<uint16_t>(frame);
  FxMatrix built;
  BuildMatrix(p, &built);
  if (p.snap) {
    p.output = built;
    p.smoothedHeight = p.height;
  } else {
    // Half of the remaining difference is closed per call, which hides small corrections: against
    // a fixed target an error of 8 becomes 4, then 2.
    Math_BlendMatrix(&p.output, &p.output, &built, kHalf, kHalf, kHalf, 0);
    p.smoothedHeight = Math_FxAdd(p.smoothedHeight, Math_FxSub(p.height, p.smoothedHeight) / 2);
  }
  p.fresh = 0;
}

// ---- The remote cars in the step ----

void NetSync_ApplyProxyToCar(CarState* car, NetProxy* proxy) {
  const NetProxy& p = *proxy;
  car->clutchOut = p.secondNetworkFlag;
  car->steerAngle = p.steerAngle;
  car->throttleTorque = p.throttle;
  car->noTouch = static_cast<uint8_t>(p.firstNetworkFlag);
  car->tumbling = p.airborne;
  car->engineSpeed = 0;
  // The old velocity has to be saved before the next line replaces it.
  std::memcpy(car->previousVelocity, car->velocity, sizeof car->velocity);
  Put(car->velocity, p.velocity);
  Put(car->angularVelocity, p.angularVelocity);
  Car_TakeRemotePose(car, &p.output);
}

void NetSync_UpdateRemoteCars(CarState* cars, const int16_t* list, int count) {
  const CarState* local = Car_GetStateCount() > 0 ? Car_Get(0) : nullptr;
  const int32_t fraction = local ? gsNetLinkImports.segmentFraction(local) : 0;
  // The fraction becomes a whole percentage: 0x8000 gives 50.
  Roster_BuildStandings(gsNetLinkImports.routePoint(0), static_cast<int>(static_cast<int64_t>(fraction) * 100 / kFxOne),
                        gsNetLinkImports.lap(0));
  if (!cars) return;
  NetSync_ReadRemoteFrames(cars);
  for (int i = 0; i < count; ++i) {
    const int car = list[i];
    if (!ValidCar(car) || !cars[car].networkDriven) continue;
    const int entry = EntryOfCar(car);
    NetSync_StepProxy(&gaNetProxies[car], gnNetworkFrame[entry < 0 ? 0 : entry]);
  }
  for (int i = 0; i < count; ++i) {
    const int car = list[i];
    if (ValidCar(car) && cars[car].networkDriven) NetSync_ApplyProxyToCar(&cars[car], &gaNetProxies[car]);
  }
}

void NetSync_ReadBackRemoteCars(CarState* cars, const int16_t* list, int count) {
  if (!cars) return;
  for (int i = 0; i < count; ++i) {
    const int index = list[i];
    if (!ValidCar(index) || !cars[index].networkDriven || !cars[index].stateOverridden) continue;
    CarState& car = cars[index];
    NetProxy& p = gaNetProxies[index];
    std::memcpy(p.output.m, Car_GetMatrix(&car), sizeof p.output.m);
    for (int r = 0; r < 3; ++r) Math_SetMatrixRow(&p.output, r, Vec(car.orientation[r]));
    Math_SetMatrixRow(&p.output, 3, Vec(car.position));
    // The snap flag lives through the step that used it and is cleared here, after the car has
    // been marked as placed.
    if (p.snap) {
      car.creationMark = 255;
      car.placedMark = 1;
      p.snap = 0;
    }
    // Kept for the comparison below, which tells whether the step changed the velocity given to
    // the car.
    const FxVector old = p.velocity;
    const int32_t share = Math_FxMul(kImpulseShare, gsSimConstants.stepDt);
    p.velocity = Math_AddVectors(Vec(car.velocity), Math_ScaleVector(Vec(car.impactSpeed), share));
    p.angularVelocity = Math_AddVectors(Vec(car.angularVelocity), Vec(car.spinImpulse));
    p.airborne = car.tumbling;
    car.clearance[0] = p.smoothedHeight;
    NetSync_UpdateDrag(&p);
    const int32_t settle = Math_FxSub(car.uprightTimer, Math_FxMul(gsSimConstants.stepDt, kSettleFall));
    car.uprightTimer = settle > 0 ? settle : 0;
    // The car counts as settled when its up axis is within about 10 degrees of the ground normal,
    // the timer has run out and it hardly rolls or pitches. Spin about y is not tested, so a car
    // may still be turning.
    if (Math_DotProduct(Vec(car.upVector), Vec(car.groundNormal)) > kSettledUp && car.uprightTimer == 0 &&
        std::llabs(p.angularVelocity.x) <= kSettledSpin && std::llabs(p.angularVelocity.z) <= kSettledSpin) {
      car.tumbling = 0;
      car.uprightTimer = 0;
      p.airborne = 0;
    }
    // A collision turned the car: later corrections may not drive it through what it hit.
    if (p.velocity.x != old.x || p.velocity.z != old.z) {
      p.planeValid = 1;
      const FxVector change = Math_SubVectors(p.velocity, old);
      Math_NormalizeVector(&p.planeNormal, &change);
      const FxVector carPosition = Vec(car.position);
      const int32_t along = Math_DotProduct(Math_SubVectors(p.position, carPosition), p.planeNormal);
      // Removes the offset along the normal and keeps the sideways part. A proxy 3 units off the
      // plane through the car is moved by 3 onto it, so the next correction starts at the contact.
      p.position = Math_SubVectors(p.position, Math_ScaleVector(p.planeNormal, along));
      p.planePoint = carPosition;
    } else {
      // A step without a change of horizontal velocity drops the plane, so it does not hold the
      // car back after the contact is over.
      p.planeValid = 0;
    }
  }
}

int NetSync_GetProxyFlag(int car) { return car >= 0 && car < kNetCarRecords && gaNetProxies[car].remotePaused ? 1 : 0; }
