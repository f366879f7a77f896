// Water splashes and grass and leaves thrown from the wheels, per car and frame. The
// particles' positions are offsets from the car, which their types' callbacks follow.
// The order and number of random draws are part of the game's repeatability.
#include <cstdlib>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "fx/fx_internal.h"
#include "host/util.h"
#include "render/render.h"

namespace {

// Works out, wheel by wheel, whether a car throws water, grass or leaves, and hands each throw to
// Particle_Emit. Fx_EmitWheelSpray deals with water alone. Fx_EmitWheelVegetation gets a colour
// and kind from PickGrass and sends its throws through Fx_EmitWheelDebris, which settles the
// particle type. The water draws from Fx_RandomUnit and the plants from Util_Random; a draw added,
// dropped or moved in either function shifts the ones after it.
constexpr int kReverseGear = 7;
constexpr int32_t kMph30 = 30 * kFxOne;
constexpr int32_t kMph10 = 10 * kFxOne;
constexpr int32_t kMph15 = 15 * kFxOne;
constexpr uint8_t kWhite[3] = {255, 255, 255};
constexpr uint8_t kLeafColours[10][3] = {{136, 16, 10}, {135, 18, 12}, {120, 14, 10}, {86, 13, 10},
                                         {86, 44, 20},  {73, 33, 12},  {53, 23, 7},   {149, 50, 9},
                                         {179, 65, 19}, {203, 97, 38}};

// One word per slot, holding the slot's own number. Particle_Emit is given the word's address, so
// the words are static and outlive the call. SlotWord makes no range check and relies on CarOf
// having accepted the slot.
int16_t gaSlotWords[8];

void* SlotWord(int slot) {
  gaSlotWords[slot] = static_cast<int16_t>(slot);
  return &gaSlotWords[slot];
}

// The quotient in 16.16: 15.0 by 30.0 gives 32768. A divisor of 0 gives 0.
int32_t Div(int64_t a, int64_t b) { return b ? static_cast<int32_t>((a << 16) / b) : 0; }

// The ground's shade under the car, as the stones take it.
uint8_t Shade(const CarState* car) {
  // Runs against the light: 0 gives 255, 0.5 gives 128 and 1.0 gives 0.
  return static_cast<uint8_t>(255 - ((static_cast<int64_t>(car->terrainLight) * 65280) >> 24));
}

const CarState* CarOf(int slot) {
  if (slot < 0 || slot > 7 || slot >= Car_GetStateCount()) return nullptr;
  return Car_Get(slot);
}

// The camera of the car's view looks the way the car faces (no camera: it does).
bool CameraFacesCar(const CarState* car) {
  const SceneNode* camera = car->slot >= 0 && car->slot < 8 ? Cam_GetViewCamera(car->slot) : nullptr;
  if (!camera) return true;
  // Only the sign counts, so the products are left unscaled in 64 bits. A camera looking square
  // across the car counts as facing its way.
  const int64_t dot = int64_t{camera->worldMatrix[8]} * car->orientation[0][0] +
                      int64_t{camera->worldMatrix[9]} * car->orientation[0][1] +
                      int64_t{camera->worldMatrix[10]} * car->orientation[0][2];
  return dot >= 0;
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Classes A and B lie inside this set and do not overlap. Grounds 23, 24, 41 and 46 to 50 are in
// neither.
bool IsVegetation(int g) {
  return InRange(g, 21, 25) || g == 29 || InRange(g, 32, 41) || g == 44 || InRange(g, 46, 56) || g == 71 ||
         g == 79;
}
bool IsClassA(int g) {
  return g == 21 || g == 25 || g == 29 || InRange(g, 32, 37) || g == 39 || g == 51 || g == 54 || g == 71 ||
         g == 79;
}
bool IsClassB(int g) { return g == 22 || g == 38 || g == 40 || g == 44 || g == 52 || g == 53 || g == 55 || g == 56; }
// Grounds 25 and 79 are also class A, so a wheel on them can set the grass colour a later wheel
// keeps, though it throws leaves itself.
bool IsLeafGround(int g) { return g == 25 || InRange(g, 46, 50) || g == 79; }

struct Grass {
  uint8_t colour[3];
  bool kindA, kindB;
  bool known;
};

// The two kinds are set as opposites, so a wheel throws grass of one kind or the other, not both.
void Set(Grass& g, uint8_t r, uint8_t gr, uint8_t b, bool a) {
  g.colour[0] = r, g.colour[1] = gr, g.colour[2] = b;
  g.kindA = a, g.kindB = !a;
  g.known = true;
}

// The rally's grass colour and kind on a ground type; what the table keeps stays as the
// wheel before left it.
void PickGrass(int rally, int ground, Grass& g) {
  const bool a = IsClassA(ground), b = IsClassB(ground);
  const bool other = ground == 23 || ground == 24 || ground == 41;
  // A ground outside the rally's cases changes nothing: in rally 0, ground 46 keeps an earlier
  // wheel's colour, and known stays false if there was none. Rally 2 and the default set a colour
  // on any ground. In rallies 1 and 8, grounds 23, 24 and 41 change the kind but keep the colour.
  switch (rally) {
    case 0:
      if (a) Set(g, 61, 64, 14, true);
      if (b) Set(g, 102, 99, 74, false);
      break;
    case 1: case 8:
      if (a) Set(g, 53, 57, 45, false);
      if (b) Set(g, 96, 79, 64, false);
      if (other) g.kindA = false, g.kindB = true;
      break;
    case 2: Set(g, 80, 91, 66, true); break;
    case 4:
      if (a) Set(g, 32, 52, 3, true);
      if (b) Set(g, 154, 142, 32, false);
      break;
    case 5:
      if (a) Set(g, 79, 73, 51, true);
      if (b) Set(g, 80, 64, 31, false);
      break;
    case 6:
      if (a || ground == 23 || ground == 41) Set(g, 73, 88, 58, true);
      if (b) Set(g, 47, 59, 33, false);
      break;
    case 7:
      if (a) Set(g, 31, 41, 1, true);
      if (b) Set(g, 55, 70, 40, false);
      if (ground == 23 || ground == 41) Set(g, 49, 63, 35, false);
      if (ground == 24) Set(g, 65, 81, 49, true);
      break;
    default: Set(g, 240, 240, 240, true); break;
  }
}

}  // namespace

void Fx_EmitWheelSpray(int slot) {
  const CarState* car = CarOf(slot);
  if (!car) return;
  const FxVector at{car->position[0], car->position[1], car->position[2]};
  const int32_t frontSpeed = std::abs(Car_GetWheelSpeed(car, 0, 0));
  const int32_t rearSpeed = Car_GetWheelSpeed(car, 2, 0);
  const bool faces = CameraFacesCar(car);
  bool flag = false;
  for (int w = 0; w < 4; ++w) {
    // In gear 7 the front wheels 0 and 1 trail; in the other gears the rear wheels 2 and 3 do.
    const bool trailing = (w >= 2) == (car->gear != kReverseGear);
    const int surface = car->pointSurfaceIds[w];
    const bool water = surface == 14 || surface == 15;
    int type = 0;
    bool mayEmit = false;
    if (water) {
      flag = true;
      const int32_t u = Fx_RandomUnit();
      // A high draw, or a leading wheel, takes the type from the wheel's side, swapped when the
      // camera looks against the car. A trailing wheel with a low draw takes either type at
      // random. So a trailing wheel may throw on both draws, a leading one only on a high draw.
      if (u >= 32768 || !trailing) {
        const bool nearSide = w == 0 || w == 2;
        type = nearSide != !faces ? 14 : 15;
        mayEmit = u >= 32768;
      } else {
        type = Fx_RandomUnit() >= 32768 ? 15 : 14;
        mayEmit = true;
      }
    }
    // Both rate draws are made for every wheel, whether or not it can throw.
    bool slowKeeps = true, halfKeeps = true;
    // Below 30 the chance falls with the speed: at 15 about half the draws pass. Slots other than
    // 0 then lose about half again, so slot 1 at 15 keeps about a quarter.
    if (frontSpeed < kMph30) slowKeeps = Fx_RandomUnit() <= Div(frontSpeed, kMph30);
    if (slot != 0) halfKeeps = Fx_RandomUnit() <= 32768;
    // Only water throws: a wheel off it carries the flag but has nothing to splash.
    if (!water || !mayEmit || !flag || car->wheelOnGround[w] != 1 || !slowKeeps || !halfKeeps) continue;
    // Each draw has its own declarator, which fixes the order; as operands of one expression they
    // could run in another. f is how far to go from the wheel towards its partner w ^ 1 on the
    // same axle: about 0.25 at most, with ua at 1.0 and ub and uc at 0, but only 0.017 with those
    // two at 0.5.
    const int32_t ud = Fx_RandomUnit(), ua = Fx_RandomUnit(), ub = Fx_RandomUnit(), uc = Fx_RandomUnit();
    const int32_t f = Div(Div(ua, 87162 + int64_t{9} * ub), 196608 + int64_t{14} * uc);
    const FxVector own = Car_GetWheelPoints(slot)[w];
    const FxVector other = Car_GetWheelPoints(slot)[w ^ 1];
    FxVector p{own.x + Math_FxMul(f, other.x - own.x), own.y + Math_FxMul(f, other.y - own.y),
               own.z + Math_FxMul(f, other.z - own.z)};
    if (!trailing) {
      // How far the wheel's ground point moved since the frame before.
      const FxVector now = gaWheelTracks[slot][w].contactPoint, before = gaWheelGroundPointsPrev[slot][w];
      // A leading wheel's start is moved back by a random share of that step, which spreads its
      // splashes along the track instead of bunching them at the wheel.
      p.x -= Math_FxMul(ud, now.x - before.x);
      p.y -= Math_FxMul(ud, now.y - before.y);
      p.z -= Math_FxMul(ud, now.z - before.z);
    }
    const FxVector offset{p.x - at.x, p.y - at.y, p.z - at.z};
    const int32_t* v = car->pointVelocities[w];
    // Against the point's sideways and lengthways motion at a fifth of its speed, but along with
    // its vertical motion at a tenth.
    FxVector velocity{-v[0] / 5, v[1] / 10, -v[2] / 5};
    if (rearSpeed > kMph30) {
      // Past 30 the scaling offsets the rise in speed: at 60 k is 0.5, which halves the throw.
      const int32_t k = Div(kMph30, rearSpeed);
      velocity = {Math_FxMul(velocity.x, k), Math_FxMul(velocity.y, k), Math_FxMul(velocity.z, k)};
    }
    Particle_Emit(type, &offset, &velocity, offset.y - kFxOne, nullptr, kWhite, Shade(car), SlotWord(slot),
                  Car_GetShadowMask(car->slot));
  }
}

void Fx_EmitWheelVegetation(int slot) {
  const CarState* car = CarOf(slot);
  if (!car) return;
  const int rally = Session_GetRally();
  const int32_t speed = Car_GetWheelSpeed(car, 2, 0);
  const bool rain = Weather_GetKind(car->slot) == 1;
  // The rain on a scale of 0 to 255: an intensity of 0.5 gives 127 and two pieces to a throw, a
  // level above 128 only one.
  const int32_t rainLevel = Math_FxMul(Weather_GetIntensity(car->slot), 255 * kFxOne) >> 16;
  const int grassCount = !rain || rainLevel < 1 ? 3 : (rainLevel <= 128 ? 2 : 1);
  Grass grass{};
  int count = 0;
  for (int w = 0; w < 4; ++w) {
    const int ground = car->pointMaterials[w];
    if (!IsVegetation(ground) || car->wheelOnGround[w] != 1) continue;
    PickGrass(rally, ground, grass);
    if (speed > kMph10) {
      // The value is dropped, but the draw moves the sequence on. A wheel on plants takes no draw
      // here up to 10, one up to 15 and two above that. Only above 15 can count become 1, about
      // one time in three.
      Util_Random();
      count = 0;
    }
    if (speed > kMph15) count = Util_Random() % 3 == 2 ? 1 : 0;
    // A kept colour with no wheel before it has nothing to throw.
    if (count == 0 || !grass.known) continue;
    const int32_t* v = car->pointVelocities[w];
    const FxVector under = Car_GetWheelPoints(slot)[w];
    const FxVector offset{under.x - car->position[0], under.y - car->position[1], under.z - car->position[2]};
    // y is left at 0 because Fx_EmitWheelDebris puts in a lift of its own.
    const FxVector velocity{-v[0] / 4, 0, -v[2] / 4};
    if (IsLeafGround(ground)) {
      Fx_EmitWheelDebris(slot, w, &offset, &velocity, 0, 0, 0, nullptr);
      continue;
    }
    for (int kind = 0; kind < 2; ++kind) {
      if (!(kind == 0 ? grass.kindA : grass.kindB)) continue;
      for (int n = 0; n < grassCount; ++n) Fx_EmitWheelDebris(slot, w, &offset, &velocity, 1, kind, 0, grass.colour);
    }
  }
}

void Fx_EmitWheelDebris(int slot, int wheel, const FxVector* position, const FxVector* velocity, int grass,
                        int second, int third, const uint8_t* colour) {
  const CarState* car = CarOf(slot);
  if (!car || !position || !velocity || wheel < 0 || wheel > 3) return;
  // Leaves are types 16 and 17. Grass is 18 and 19, or 20 and 21 with second set, or 22 and 23
  // with third set, which wins over second. Wheels 0 and 2 take the even number of each pair.
  int type = grass == 0 ? 17 : (third ? 23 : (second ? 21 : 19));
  if (wheel == 0 || wheel == 2) --type;
  // A random lift below 0.15. It is drawn before the leaf's colour, and grass makes no colour
  // draw.
  const FxVector v{velocity->x, Util_Random() % 9830, velocity->z};
  const uint8_t* c = grass == 0 ? kLeafColours[Util_Random() % 10] : colour;
  Particle_Emit(type, position, &v, position->y, nullptr, c, Shade(car), SlotWord(slot), Car_GetShadowMask(car->slot));
}
