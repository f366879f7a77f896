// Car creation: the class's body, engine and mass, the driver's 7-byte set-up, the
// gearbox, every ramp's start value, and a first placement on the ground.
#include <cstring>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/imports.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "render/render.h"

namespace {

// Builds a drivable car record in two stages and copies its pose to the model. Car_Setup works out
// the constants from class and set-up bytes, in an order where later steps read what earlier ones
// wrote: class, set-up, fixed values, body box. Car_PlaceOnGround then turns the body to the
// ground and starts every history from that pose, and Car_SyncModelNodes writes the matrices into
// the scene nodes. The steps share gpSimCar, the current car, which each of these three sets
// before calling physics code.
inline int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }

// 2^32 / d, the reciprocal of a 16.16 value as a 16.16 value; 0 for a zero divisor.
int32_t Reciprocal(int32_t d) {
  if (d == 0) return 0;
  // The 64-bit numerator is needed because 2^32 does not fit in 32 bits; the quotient does fit for
  // divisors of 3 and up. For 1.5, 2^32 / 98304 gives 43690, about 0.667.
  return static_cast<int32_t>((int64_t{1} << 32) / d);
}

// Already in the layout of gearRatios, with entry 0 at zero. It stays in force when the set-up
// names no valid gear set.
constexpr int32_t kDefaultGears[8] = {0, 21845, 30840, 40677, 49807, 58637, 68266, -21845};
// Each row holds entries 1 to 7 of gearRatios, without the leading zero, and before the scaling in
// Car_SetGearing.
constexpr int32_t kGearSets[5][7] = {
    {19857, 25886, 31457, 35848, 39649, 43253, -19857}, {20381, 27131, 33751, 39321, 44367, 49545, -20381},
    {20840, 28377, 36110, 42860, 49152, 55771, -20840}, {21364, 29622, 38404, 46333, 53870, 62062, -21364},
    {21823, 30867, 40697, 49807, 58589, 68288, -21823},
};
constexpr int32_t kFixedDriveSplit[7] = {0, 65536, 32768, 6553, 32768, 32768, 0};  // classes 7 to 13
constexpr int32_t kBonusLift = 80279;  // 1.225
// One bit per class: 6, 7, 9, 10, 11 and 13 are set.
constexpr uint32_t kArcadeEvenedClasses = 0x2EC0;
// The stage's default set-up: every byte in the middle of its range, tyres and gears the first.
constexpr uint8_t kMiddleSetup[7] = {0, 0, 50, 50, 50, 50, 50};

// The ghost is the last car of the count that includes it. The test reads car->slot, so the slot
// must be written first.
bool IsGhost(const CarState* car) {
  return Session_IsTimeTrial() && GameInfo_GetGhostEnabled() && car->slot == gsCarImports.carCountWithGhost() - 1;
}

// The set-up record the car drives with, first match of the session's rules.
const uint8_t* ChooseSetup(const CarState* car, bool ghost, int ghostPlayer) {
  const int slot = car->slot;
  const bool network = GameInfo_IsNetworkGame() != 0;
  const bool superSpecial = Session_IsSuperSpecialStage() != 0;
  const bool computer = Car_GetController(slot) == kCarNoController;
  const int turn = Session_GetTurnPlayer();
  if (ghost && ghostPlayer >= 0) return Session_GetPlayerSetup(ghostPlayer);
  if (Session_IsChallengeMode()) return Session_GetChallengeDefaultSetup();
  if (GameInfo_GetGameMode() == 4 || (superSpecial && !network && (computer || (ghost && ghostPlayer < 0))))
    return kMiddleSetup;
  // The second car of a super special run in turns: over the network it drives its own player's
  // set-up, otherwise the middle one.
  if (slot == 1 && Session_TakesTurns() && superSpecial) {
    if (ghost && ghostPlayer < 0) return Session_GetRallyDefaultSetup();
    if (network) return Session_GetPlayerSetup(turn + slot);
    return kMiddleSetup;
  }
  if (ghost && ghostPlayer < 0) return Session_GetRallyDefaultSetup();
  return Session_GetPlayerSetup(turn + slot);
}

// d is the set-up byte as a fraction, or -0.4 under bonus 6. Even the largest signed byte keeps d
// below 1.27, so both divisors passed to Reciprocal stay positive.
void ApplySuspension(CarState* car, int32_t d) {
  car->suspScalars[0] = 39321 + Mul(26214, d);
  car->suspScalars[1] = 26214 + Mul(13107, d);
  car->suspScalars[2] = Reciprocal(13107 - Mul(6553, d));
  car->suspScalars[3] = Reciprocal((5 << 16) - Mul(109226, d));
  // Needs the final mass, so ApplyClass must have run. A mass of 1120.0 gives 140.0 here.
  car->massEighth = car->mass / 8;
  for (int w = 0; w < 4; ++w) {
    car->suspParamH[w] = 19660;
    car->suspParamE[w] = 16384 + Mul(22937, d);
    car->suspParamF[w] = Mul(6553, kFxOne - d);
    // Runs from 0.5 at d = 0 towards 1.0; byte 50 gives 32768 + 16375 = 49143.
    car->suspParamG[w] = 32768 + d / 2;
  }
  car->suspParamI = -6553;
}

int32_t DriveSplit(const CarState* car, int byte) {
  if (car->hasDifferential) {
    // The formula runs from 0.4 at byte 0 to about 0.6 at byte 100. At 50 it would give 32764, so
    // the middle is set to an exact half.
    int32_t split = byte == 50 ? 32768 : 26214 + byte * 131;
    if (car->carClass == 9) split -= 9830;
    return split;
  }
  if (car->carClass >= 7 && car->carClass <= 13) return kFixedDriveSplit[car->carClass - 7];
  return 32768;
}

// Reads mass, class and differential from the record, so ApplyClass comes first. The car must also
// be gpSimCar, because Car_SetGearing works on that and takes no car.
void ApplySetup(CarState* car, const int8_t setup[kPlayerSetupSize]) {
  // Turns a percentage into 16.16: 50 becomes 32750 and 100 becomes 65500, both slightly short of
  // the exact value. That is why byte 4 treats 50 as a special case.
  const auto k = [](int byte) { return byte * 655; };
  ApplySuspension(car, GameInfo_IsBonusActive(6) ? -26214 : k(setup[2]));
  car->setupByte4Value = setup[4] == 50 ? 32768 : k(setup[4]);
  car->driveSplit = DriveSplit(car, setup[3]);
  // Byte 0 still leaves 0.2 of brake power; byte 100 gives about 1.4.
  car->brakePower = Mul(78643, k(setup[5])) + 13107;
  car->tyreChoice = static_cast<uint8_t>(setup[0]);
  Car_SetGearing(setup[1]);
  car->setupByte6Params[0] = 3276 + Mul(2621, k(setup[6]));
  car->setupByte6Params[1] = 6553 + Mul(13107, k(setup[6]));
  car->setupByte6Params[2] = 39321 + Mul(52428, k(setup[6]));
}

// A class outside the known range gets zeros from the parameter table, after which the adjustments
// below still apply.
void ApplyClass(CarState* car, bool arcadeEvened) {
  const int c = car->carClass;
  const bool known = c < kCarClassCount;
  // The position in this list is the parameter number given to Car_GetModelParam, so the order
  // must match that table and not the order of fields in CarState. Number 10, the mass, is read
  // separately.
  int32_t* const rows[10] = {&car->boxSize[0],    &car->boxSize[1],      &car->boxSize[2],     &car->enginePower,
                             &car->maxEngineSpeed, &car->roofInsetFront, &car->roofInsetRear, &car->roofInsetSide,
                             &car->frontWheelLift, &car->rearWheelLift};
  for (int r = 0; r < 10; ++r) *rows[r] = known ? Car_GetModelParam(r, c) : 0;
  int32_t massBase = known ? Car_GetModelParam(10, c) : 0;
  if (arcadeEvened) {
    car->enginePower = 22282;
    car->maxEngineSpeed = 625410;
    massBase = 1000 << 16;
  }
  if (GameInfo_IsBonusActive(6)) {
    car->boxSize[1] = Mul(car->boxSize[1], kBonusLift);
    car->frontWheelLift = Mul(car->frontWheelLift, kBonusLift);
    car->rearWheelLift = Mul(car->rearWheelLift, kBonusLift);
  }
  std::memcpy(car->gearRatios, kDefaultGears, sizeof kDefaultGears);
  // Taken off before bonus 7 doubles the power: 22282 becomes 20972 and then 41944. The other way
  // round the result would be 1310 higher.
  car->enginePower -= 1310;
  if (GameInfo_IsBonusActive(7)) {
    car->enginePower *= 2;
    car->maxEngineSpeed = Mul(car->maxEngineSpeed, 85196);
  }
  // 120.0 is added to every class's base mass, so an evened car weighs 1120.0 and its inverse mass
  // is 58.
  car->mass = massBase + (120 << 16);
  car->inverseMass = Reciprocal(car->mass);
  car->steerRates[0] = 4915;
  car->steerRates[1] = 21845;
  car->hasTurbo = Car_ClassHasTurbo(c);
  car->hasDifferential = Car_ClassHasDifferential(c);
}

// Runs after class, bonuses and set-up, because the reciprocals and driveSplitBase are taken from
// final values.
void ApplyFixedValues(CarState* car) {
  car->engineDrag = 131;
  car->throttleRate = 3276;
  car->inverseMaxEngineSpeed = Reciprocal(car->maxEngineSpeed);
  car->brakeRate = 3276;
  car->handbrakeRate = 6553;
  car->handbrakePower = 32768;
  car->handlingFlags = 3;
  car->steerLock = 682;
  car->centreRate = 13107;
  car->inverseGearRatios[0] = 0;
  // A ratio of 21845, one third, gives 196611, about 3.0.
  for (int g = 1; g < 8; ++g) car->inverseGearRatios[g] = Reciprocal(car->gearRatios[g]);
  car->driveSplitBase = car->driveSplit;
}

// Works from boxSize, after any bonus has changed the height. PlaceFrame must have run by now, so
// that the contact points are worked out for a car that already has a pose.
void BuildBodyBox(CarState* car) {
  for (int k = 0; k < 3; ++k) car->halfExtents[k] = car->boxSize[k] / 2;
  const int32_t hx = car->halfExtents[0], hy = car->halfExtents[1], hz = car->halfExtents[2];
  const FxVector half{hx, hy, hz};
  // The radius is half the box's diagonal: half extents of 3, 4 and 12 give 13.
  car->boundingRadius = Math_VectorLength(&half);
  const int32_t corners[8][3] = {{hx, -hy, hz}, {hx, -hy, -hz}, {-hx, -hy, hz}, {-hx, -hy, -hz},
                                 {hx, hy, hz},  {hx, hy, -hz},  {-hx, hy, hz},  {-hx, hy, -hz}};
  std::memcpy(car->bodyCorners, corners, sizeof corners);
  gpSimCar = car;
  Phys_ComputeContactPoints();
}

// Cars that take no damage: modes without it, the ghost, demos and the other cars of a
// knockout or a super-special race against the computer.
int DamageApplies(const CarState* car, bool ghost) {
  const int mode = GameInfo_GetGameMode();
  const int slot = car->slot;
  const bool superSpecial = Session_IsSuperSpecialStage() != 0;
  const bool network = GameInfo_IsNetworkGame() != 0;
  if (mode == 4 || mode == 5 || mode == 6 || mode == 7 || mode == 11 || mode == 12) return 0;
  if (superSpecial && !network && Car_GetController(slot) == kCarNoController) return 0;
  // This looks at the session and not at the single car, so a time trial with a ghost switches
  // damage off for the driver's car as well.
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled()) return 0;
  if (GameInfo_IsAttractDemo()) return 0;
  if (slot == 1 && Session_TakesTurns() && superSpecial) return 0;
  (void)ghost;
  return 1;
}

// Returns 1 when the player's stored choice is 0, and 2 for another choice, for a ghost without a
// known player and for cars beyond the local racers. The turn is added to the slot, so with turn
// player 1 the car in slot 0 follows player 1.
int GearboxMode(const CarState* car, bool ghost, int ghostPlayer) {
  if (ghost) return ghostPlayer >= 0 ? (PlayerSlot_GetGearbox(ghostPlayer) == 0 ? 1 : 2) : 2;
  if (car->slot < Session_GetLocalRacerCount())
    return PlayerSlot_GetGearbox(Session_GetTurnPlayer() + car->slot) == 0 ? 1 : 2;
  return 2;
}

// The frame matrix takes the primary node's rows and the start position; the drawn body
// the secondary node's rows.
void PlaceFrame(CarState* car, const FxVector* position) {
  const int32_t pos[3] = {position->x, position->y, position->z};
  // Only 12 bytes of each row are copied below, so this clearing supplies the zero in the fourth
  // column.
  std::memset(car->frameMatrix, 0, sizeof car->frameMatrix);
  if (car->primaryNode) {
    for (int r = 0; r < 3; ++r) std::memcpy(&car->frameMatrix[4 * r], &car->primaryNode->localMatrix[4 * r], 12);
  } else {
    // Without a node the axes are the identity, whose diagonal is at elements 0, 5 and 10.
    for (int r = 0; r < 3; ++r) car->frameMatrix[5 * r] = kFxOne;
  }
  for (int k = 0; k < 3; ++k) {
    car->frameMatrix[12 + k] = pos[k];
    car->position[k] = car->positionLastStep[k] = car->positionPrev[k] = car->positionPrev2[k] = pos[k];
    for (int c = 0; c < 3; ++c) car->orientation[k][c] = car->frameMatrix[4 * k + c];
  }
  car->frameMatrix[15] = kFxOne;
  // From here on the pointers lead into this very record.
  car->bodyMatrix = car->frameMatrix;
  car->drawMatrix = car->drawnBodyMatrix;
  // The whole matrix is copied first, so that the drawn body keeps the start position when only
  // its axes are replaced from the secondary node.
  std::memcpy(car->drawnBodyMatrix, car->frameMatrix, sizeof car->frameMatrix);
  if (car->secondaryNode) {
    for (int r = 0; r < 3; ++r) std::memcpy(&car->drawnBodyMatrix[4 * r], &car->secondaryNode->localMatrix[4 * r], 12);
  }
}

}  // namespace

// With no current car or a set outside 0 to 4 the ratios stay as they are. The inverse ratios are
// not updated here; in Car_Setup they are worked out afterwards by ApplyFixedValues.
void Car_SetGearing(int set) {
  CarState* car = gpSimCar;
  if (!car || set < 0 || set > 4) return;
  car->gearRatios[0] = 0;
  std::memcpy(&car->gearRatios[1], kGearSets[set], sizeof kGearSets[set]);
  // Divides by 1.14, so 19857 becomes 17418. The product of a top ratio, such as 68288 * 65536,
  // passes 32 bits and needs the wider type.
  for (int32_t& g : car->gearRatios) g = static_cast<int32_t>(int64_t{g} * 65536 / 74711);
}

// Expects a record that has been cleared, since several flags are only ever set here. With
// keepNodes the node pointers already in the record are used, and they must be valid because the
// wheel mounts and both matrices are read from them.
void Car_Setup(CarState* car, SceneNode* primary, int carClass, const FxVector* position, int slot,
               int keepNodes) {
  gpSimCar = car;
  car->slot = static_cast<int8_t>(slot);
  const bool ghost = IsGhost(car);
  const int ghostPlayer = -1;  // no recording names the ghost's player yet
  // With no known player, a ghost becomes class 0 whatever class was asked for.
  if (ghost) carClass = ghostPlayer >= 0 ? Car_GetClass(PlayerSlot_GetCar(ghostPlayer)) : 0;
  car->carClass = static_cast<uint8_t>(carClass < 0 ? 0 : carClass);
  if (!keepNodes) Car_LinkModelNodes(car, primary, car->secondaryNode);

  car->bonusLift[0] = 45874;
  car->bonusLift[1] = 80279;
  for (int w = 0; w < 4; ++w) {
    const SceneNode* n = car->wheelNodes[w];
    for (int k = 0; k < 3; ++k) car->wheelMounts[w][k] = n ? n->localMatrix[12 + k] : 0;
    // Bonus 6 lowers the mounts by 0.7, the same figure as bonusLift[0], while ApplyClass raises
    // the box height by its own factor.
    if (GameInfo_IsBonusActive(6)) car->wheelMounts[w][1] -= 45874;
  }
  PlaceFrame(car, position);

  // Evens out the opponents, slots above 0, in an arcade race with one local racer. The test for a
  // class below 14 comes before the shift and keeps its count in range.
  const bool arcadeEvened = Session_IsArcadeRace() && Session_GetLocalRacerCount() == 1 && slot > 0 &&
                            car->carClass < 14 && ((kArcadeEvenedClasses >> car->carClass) & 1);
  ApplyClass(car, arcadeEvened);

  // Gear set -1 is refused by Car_SetGearing, so the default ratios from ApplyClass remain.
  int8_t setup[kPlayerSetupSize] = {0, -1, 0, 50, 50, 0, 0};  // no record: class defaults
  if (const uint8_t* chosen = ChooseSetup(car, ghost, ghostPlayer)) std::memcpy(setup, chosen, sizeof setup);
  ApplySetup(car, setup);
  // Must stand between ApplySetup, which would overwrite it, and ApplyFixedValues, which copies it
  // to driveSplitBase.
  if (arcadeEvened) car->driveSplit = 32768;
  ApplyFixedValues(car);
  BuildBodyBox(car);
  gsGravityDir = FxVector{0, -32768, 0};
  car->upVector[0] = car->upVector[2] = 0;
  car->upVector[1] = kFxOne;
  car->gearboxMode = GearboxMode(car, ghost, ghostPlayer);
  car->damageApplies = DamageApplies(car, ghost);
  car->startRevPending = 0;
  car->startRevTimer = 0;
  car->gearFits = 1;
  car->creationMark = 255;
  gnGravity = 39321;
  // Kept after the class, evening and bonus changes, so the base includes them.
  car->enginePowerBase = car->enginePower;
  car->stepRate = 25.0f;
  if (GameInfo_IsNetworkGame() && slot != 0) car->recordingDriven = car->networkDriven = 1;
}

// Expects the record that Car_Setup has filled, with a position and orientation near the ground.
// It samples the ground, turns the body to its normal, corrects the height, then refreshes
// contacts and histories, each step using the pose left by the one before.
void Car_PlaceOnGround(CarState* car) {
  gpSimCar = car;
  Car_UpdateGroundHeights(8);
  Phys_ComputeGroundNormal();
  // Lay the body on the ground: up along the normal, forward kept as far as it can be.
  const FxVector up{car->groundNormal[0], car->groundNormal[1], car->groundNormal[2]};
  const FxVector oldForward{car->orientation[0][0], car->orientation[0][1], car->orientation[0][2]};
  // The share of the old forward that points along the normal. Taking it away leaves the part in
  // the ground plane: forward (1, 0, 0) with up (0.6, 0.8, 0) gives 0.6, then (0.64, -0.48, 0),
  // and (0.8, -0.6, 0) once normalised.
  const int32_t along =
      Math_FxAdd(Math_FxAdd(Mul(oldForward.x, up.x), Mul(oldForward.y, up.y)), Mul(oldForward.z, up.z));
  const FxVector projected{Math_FxSub(oldForward.x, Mul(along, up.x)), Math_FxSub(oldForward.y, Mul(along, up.y)),
                           Math_FxSub(oldForward.z, Mul(along, up.z))};
  FxVector forward, side;
  Math_NormalizeVector(&forward, &projected);
  // Forward cross up, in that order; forward x and up y give side +z. Swapping the two would
  // mirror the body.
  const FxVector cross{Math_FxSub(Mul(forward.y, up.z), Mul(forward.z, up.y)),
                       Math_FxSub(Mul(forward.z, up.x), Mul(forward.x, up.z)),
                       Math_FxSub(Mul(forward.x, up.y), Mul(forward.y, up.x))};
  Math_NormalizeVector(&side, &cross);
  const FxVector rows[3] = {forward, up, side};
  int32_t* m = Car_BodyMatrix(car);
  for (int r = 0; r < 3; ++r) {
    const int32_t v[3] = {rows[r].x, rows[r].y, rows[r].z};
    for (int c = 0; c < 3; ++c) car->orientation[r][c] = m[4 * r + c] = v[c];
  }
  // The contact points must follow the new orientation before the height is corrected. If point 0
  // is at 1.5 and its ground at 2.0, the car rises by 0.5.
  Phys_ComputeContactPoints();
  // Rest contact point 0 on its ground.
  car->position[1] = Math_FxAdd(car->position[1], Math_FxSub(car->groundHeights[0], car->contactPoints[0][1]));
  // The height has changed, so the matrix and the primary node need the position again.
  for (int k = 0; k < 3; ++k) m[12 + k] = car->position[k];
  if (car->primaryNode) {
    for (int k = 0; k < 3; ++k) car->primaryNode->localMatrix[12 + k] = car->position[k];
  }
  // Worked out again because the car has moved; the flags and the histories below rely on these
  // points.
  Phys_ComputeContactPoints();
  Phys_UpdateContactFlags();
  std::memcpy(car->trailHeading, car->orientation[0], sizeof car->trailHeading);
  Surface_UpdateCarParams(car, Weather_GetCarLevel(car->slot));
  car->cameraSurfaceRate = car->cameraSurfaceRateTarget;
  // Every history starts from the placed state.
  for (int p = 0; p < 4; ++p) {
    std::memcpy(car->wheelPointsPrev[p], car->contactPoints[p], sizeof car->contactPoints[p]);
    std::memcpy(car->wheelPointsPrev2[p], car->contactPoints[p], sizeof car->contactPoints[p]);
  }
  std::memcpy(car->pointNormalsPrev, car->pointNormals, sizeof car->pointNormals);
  std::memcpy(car->groundNormalPrev, car->groundNormal, sizeof car->groundNormal);
  std::memcpy(car->positionLastStep, car->position, sizeof car->position);
  std::memcpy(car->positionPrev, car->position, sizeof car->position);
  std::memcpy(car->positionPrev2, car->position, sizeof car->position);
  // A 3 by 3 array copied into a flat one of nine; both are 36 bytes, row after row.
  std::memcpy(car->orientationPrev, car->orientation, sizeof car->orientationPrev);
  std::memset(car->clearance, 0, sizeof car->clearance);
  car->netPlacedCount = 3;
  // Set outright, after Phys_UpdateContactFlags, so a placed car begins standing on all four
  // wheels whatever that call found.
  for (int32_t& w : car->wheelOnGround) w = 1;
  car->wheelsOnGround = 4;
  car->onGentleGround = 1;
  car->wheelsParked = 1;
}

// The primary node follows the frame matrix and the secondary node the drawn body, which is placed
// first so that it matches the current frame. A missing node is skipped, and the fourth element of
// each row in a node is left alone.
void Car_SyncModelNodes(CarState* car) {
  gpSimCar = car;
  Phys_PlaceDrawnBody();
  const int32_t* frame = Car_BodyMatrix(car);
  const int32_t* drawn = Car_DrawMatrix(car);
  auto copy = [](SceneNode* node, const int32_t* m) {
    if (!node) return;
    for (int r = 0; r < 3; ++r) std::memcpy(&node->localMatrix[4 * r], &m[4 * r], 12);
    std::memcpy(&node->localMatrix[12], &m[12], 12);
  };
  copy(car->primaryNode, frame);
  copy(car->secondaryNode, drawn);
}
