// Stones and mud thrown from the wheels by the ground under them and the rally's
// country: which ground types throw what, how often (wetter ground throws mud more
// often) and the arc of each throw off the car.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "fx/fx_internal.h"
#include "host/util.h"

// Decides when a wheel throws stones or mud and how the throw flies. Fx_EmitWheelGravel takes the
// wheel's ground through Fx_GetSurfaceEffect to a row of this table, waits out the wheel's
// countdown, then builds a velocity from the wheel's slip and the speeds in gsArc. Fx_SetGravelArc
// fills those speeds and clears the countdowns and the cached ground, so it belongs before the
// first throw; until then the speeds are zero. The effect numbers in the rally tables are row
// indexes here, so the order of the rows matters.
const GravelEffect gaGravelEffects[kGravelEffects] = {
    {{93, 76, 59}, 30, 1, 10, 2},    {{120, 107, 95}, 30, 1, 10, 2}, {{118, 117, 111}, 29, 0, 4, 4},
    {{135, 84, 6}, 29, 0, 4, 4},     {{111, 68, 3}, 29, 0, 2, 2},    {{104, 58, 0}, 29, 0, 2, 2},
    {{175, 125, 102}, 29, 0, 4, 4},  {{189, 138, 114}, 29, 0, 3, 3}, {{189, 138, 114}, 29, 0, 2, 2},
    {{118, 117, 111}, 29, 0, 3, 3},  {{118, 117, 111}, 29, 0, 2, 2}, {{44, 38, 22}, 30, 1, 10, 2},
    {{84, 81, 76}, 30, 1, 10, 2},
};

namespace {

// The countdowns are kept per slot and wheel, but the cached ground and effect are a single pair
// shared by all the cars.
struct GravelArc {
  int32_t speed = 0, half = 0, third = 0, inverseReach = 0;
  int8_t countdown[8][4] = {};
  int16_t cachedGround = -1;
  int8_t cachedEffect = -1;
};
GravelArc gsArc;

constexpr int32_t kLeastSlide = 22938;  // 0.35
constexpr int32_t kRestDrop = 22937;    // 0.35
constexpr int32_t kGroundBelow = 6553;  // 0.1
constexpr int32_t kSideShare = 45875;   // 0.7

struct GroundEffect {
  int16_t ground;
  int8_t effect;
};

// The rally's ground types that throw something; a rally not listed throws nothing.
int8_t LookUpEffect(int rally, int ground) {
  static const GroundEffect kRally0[] = {{13, 2}, {19, 1}, {26, 0}};
  static const GroundEffect kRally1[] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 8}, {8, 2},
                                         {9, 9}, {10, 10}, {11, 9}, {12, 10}, {27, 1}};
  static const GroundEffect kRally2[] = {{26, 0}, {28, 1}, {29, 1}, {34, 0}};
  static const GroundEffect kRally4[] = {{2, 3}, {71, 5}, {83, 4}};
  static const GroundEffect kRally5[] = {{3, 3},  {8, 3},  {13, 3}, {16, 3}, {17, 3},
                                         {18, 3}, {19, 3}, {27, 3}, {28, 3}};
  static const GroundEffect kRally7[] = {{15, 9}, {19, 11}, {20, 11}, {26, 12}, {31, 12}};
  struct Table {
    const GroundEffect* rows;
    size_t count;
  };
  const Table tables[8] = {{kRally0, std::size(kRally0)}, {kRally1, std::size(kRally1)},
                           {kRally2, std::size(kRally2)}, {nullptr, 0},
                           {kRally4, std::size(kRally4)}, {kRally5, std::size(kRally5)},
                           {nullptr, 0},                  {kRally7, std::size(kRally7)}};
  // Effect 0 is a real row, as for ground 26 in rally 0, so nothing to throw has to be -1. Rallies
  // 3 and 6 have no rows and end there too.
  if (rally < 0 || rally > 7) return -1;
  for (size_t i = 0; i < tables[rally].count; ++i)
    if (tables[rally].rows[i].ground == ground) return tables[rally].rows[i].effect;
  return -1;
}

int32_t Div(int32_t a, int32_t b) { return b ? static_cast<int32_t>((static_cast<int64_t>(a) << 16) / b) : 0; }

// Util_Random scaled to 0..1.0 as single-precision products round.
int32_t Unit() {
  const float u = static_cast<float>(Util_Random()) * (1.0f / 32767.0f);
  return static_cast<int32_t>(std::lround(static_cast<double>(u * 65536.0f)));
}

}  // namespace

int32_t Fx_SetGravelArc(int32_t height, int32_t time) {
  GravelArc& a = gsArc;
  // This launch speed, 4h/t, and the returned 8h/t² belong together: under that downward pull a
  // throw rises to height and is back down after time. A height of 1.0 and a time of 2.0 give a
  // speed of 2.0 and a return of 2.0.
  a.speed = Div(4 * height, time);
  a.half = a.speed / 2;
  a.third = static_cast<int32_t>(static_cast<int64_t>(a.speed) * 21843 / 65536);
  const double s = a.speed / 65536.0, t = a.third / 65536.0;
  const double reach = std::sqrt(2 * s * s + t * t);
  // reach is the length of the fullest throw: speed along, speed up and third to the side. Its
  // reciprocal lets Fx_EmitWheelGravel turn a slip into a share of that throw.
  a.inverseReach = reach > 0 ? static_cast<int32_t>(std::lround(65536.0 / reach)) : 0;
  std::memset(a.countdown, 0, sizeof a.countdown);
  // The cache is keyed on the ground alone, so this reset is what drops an answer looked up for
  // another rally.
  a.cachedGround = -1;
  a.cachedEffect = -1;
  const int64_t square = (static_cast<int64_t>(time) * time) >> 16;
  // A time under 256, about 0.004, squares to 0 here and must not reach the division.
  if (square <= 0) return 0;
  return static_cast<int32_t>((static_cast<int64_t>(8) * height << 16) / square);
}

void Fx_GetGravelArc(int32_t out[4]) {
  out[0] = gsArc.speed, out[1] = gsArc.half, out[2] = gsArc.third, out[3] = gsArc.inverseReach;
}

int Fx_GetSurfaceEffect(int16_t ground) {
  GravelArc& a = gsArc;
  if (ground == a.cachedGround) return a.cachedEffect;
  a.cachedGround = ground;
  a.cachedEffect = LookUpEffect(Session_GetRally(), ground);
  return a.cachedEffect;
}

void Fx_EmitWheelGravel(int slot) {
  if (slot < 0 || slot > 7 || slot >= Car_GetStateCount()) return;
  const CarState* car = Car_Get(slot);
  if (!car || !car->onGentleGround) return;
  GravelArc& a = gsArc;
  for (int w = 0; w < 4; ++w) {
    if (car->wheelOnGround[w] != 1) continue;
    const int e = Fx_GetSurfaceEffect(car->pointMaterials[w]);
    const int32_t wet = Weather_GetCarLevel(car->slot);
    if (e < 0) continue;
    const GravelEffect& g = gaGravelEffects[e];
    if (wet == 0 && g.wetOnly) continue;
    // A cleared countdown expires at once rather than after wrapping round a byte.
    int8_t& countdown = a.countdown[slot][w];
    // With a wait of 6, five calls stop here and the sixth goes on. Calls in which the wheel is
    // off the ground, or on ground that throws nothing, do not count.
    if (--countdown > 0) continue;
    // Mud counts against the player's wheel zone whether or not anything is thrown.
    if (g.wetOnly && std::abs(Car_GetWheelSpeed(car, w, 0)) > 30 * kFxOne) Fx_AccumulateDirt(car->slot, w, 0, 1);
    // A mud row runs from 10 when dry to 2 when wet, so a level of 0.5 gives 10 - 4 = 6. The wait
    // is set before the spin and slip tests, so a wheel that fails them waits all over again.
    countdown = static_cast<int8_t>(g.dry + (((g.wet - g.dry) * wet) >> 16));
    if (!car->wheelSpinning[w]) continue;
    const int32_t c = car->wheelSlipA[w], d = car->wheelSlipB[w];
    if (std::abs(c) + std::abs(d) < kLeastSlide) continue;
    const bool dryCapable = g.type == 29;
    // Type 29 leans the direction towards x: slips of 1.0 and 1.0 become 2.0 and 0.5.
    int32_t x = dryCapable ? 2 * c : c, z = dryCapable ? d / 2 : d;
    if (w < 2) {
      // Only the front wheels steer, so only their slip is turned by the steering angle. A turn
      // has 4096 steps, and the sine 1024 steps further on is the cosine.
      const int32_t s = gaSineTable[car->steerAngle & 4095], co = gaSineTable[(car->steerAngle + 1024) & 4095];
      const int32_t tx = Math_FxMul(x, co) + Math_FxMul(z, s), tz = -Math_FxMul(x, s) + Math_FxMul(z, co);
      x = tx, z = tz;
    }
    const FxVector dir = Math_UnitVector(FxVector{x, 0, z});
    const FxVector rest{car->wheelMounts[w][0], car->wheelMounts[w][1] - kRestDrop, car->wheelMounts[w][2]};
    FxVector start;
    Math_RotateVector(&start, &rest, reinterpret_cast<const FxMatrix*>(car->frameMatrix));
    const int32_t ground = start.y - kGroundBelow;
    // The four draws come before the inward test, so a dropped throw uses up as many as one that
    // is emitted.
    const int32_t u1 = Unit(), u2 = Unit(), u3 = Unit(), u4 = Unit();
    const FxVector slide{c, 0, d};
    // Half the slip's length as a share of the full reach. It scales all three parts of the throw,
    // so a harder slide throws harder until the cap at 1.0.
    int32_t k = Math_FxMul(Math_VectorLength(&slide) / 2, a.inverseReach);
    if (k > kFxOne) k = kFxOne;
    // Before k is applied, along and up lie between half and full speed, and side between 0 and
    // third, with u4 choosing the hand.
    int32_t along = Math_FxMul(a.speed - Math_FxMul(u1, a.half), k);
    int32_t up = Math_FxMul(a.speed - Math_FxMul(u2, a.half), k);
    int32_t side = Math_FxMul(a.third - Math_FxMul(u3, a.third), k);
    if (u4 > 32768) side = -side;
    if (dryCapable) {
      along *= 2;
      up /= 2;
      side = Math_FxMul(side, kSideShare);
    }
    // along follows dir, and side follows (-dir.z, dir.x), which is square to it in the level
    // plane.
    const FxVector local{Math_FxMul(along, dir.x) - Math_FxMul(side, dir.z), up,
                         Math_FxMul(along, dir.z) + Math_FxMul(side, dir.x)};
    // Throws into the car are dropped.
    const bool inward = (w % 2 == 0 ? local.z < 0 : local.z > 0) && (w < 2 ? local.x < 0 : local.x > 0);
    // Both parts have to point inward: wheel 0 drops a throw with x and z both below 0, but keeps
    // one where only one of them is.
    if (inward) continue;
    FxVector velocity;
    Math_RotateVector(&velocity, &local, reinterpret_cast<const FxMatrix*>(car->frameMatrix));
    const auto shade = static_cast<uint8_t>(255 - ((static_cast<int64_t>(car->terrainLight) * 65280) >> 24));
    Particle_Emit(g.type, &start, &velocity, ground, reinterpret_cast<const FxMatrix*>(car->bodyMatrix), g.colour,
                  shade, nullptr, Car_GetShadowMask(car->slot));
  }
}
