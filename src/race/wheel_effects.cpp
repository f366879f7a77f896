// Per car and frame: the dust and spray each wheel throws up and the exhaust's smoke and
// flames, handed to the particle system. The order and number of random draws are part
// of the game's repeatability.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "host/util.h"
#include "race/imports.h"
#include "race/race.h"
#include "render/render.h"

namespace {

// Turns one car's state into particle emissions for one frame. Car_UpdateEffects is the entry: it
// filters out cars without effects, then runs the wheel and exhaust emitters in a fixed order.
// Both emitters compute position and velocity in 16.16 fixed point and pass them to Emit, which
// forwards them to the race imports. Backfire flames are the one thing kept between frames: a
// per-car counter that the exhaust emitter refills and counts down. Random draws are taken
// conditionally, so reordering a test changes the results that follow it.
constexpr int kReverseGear = 7;
uint8_t gaFlamesToShow[8] = {};
constexpr int32_t kMph30 = 30 * kFxOne;

// One draw scaled to 16.16, where 32767 gives 65536, so 1.0 itself can come out. A test such as
// RandomUnit() < 13108 therefore passes about one time in five.
int32_t RandomUnit() { return static_cast<int32_t>(std::lround(65536.0 * (Util_Random() / 32767.0))); }

bool InList(int v, std::initializer_list<int> list) {
  for (int x : list)
    if (v == x) return true;
  return false;
}

FxVector Vec(const int32_t v[3]) { return {v[0], v[1], v[2]}; }

// The rally's dust colour on a surface detail; false where the rally throws no dust.
bool DustColour(int rally, int detail, uint8_t out[3]) {
  // The default colour is written first, so it stays for a rally outside the switch and for the
  // listed details of rally 1.
  auto set = [out](uint8_t r, uint8_t g, uint8_t b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
  };
  set(235, 184, 160);
  switch (rally) {
    case 0: set(144, 127, 120); break;
    case 1:
      if (!InList(detail, {2, 3, 4, 5, 17, 27, 93})) set(156, 143, 135);
      break;
    case 8: set(156, 143, 135); break;
    case 4: set(182, 145, 67); break;
    case 5:
      if (InList(detail, {6, 10})) {
        set(255, 255, 255);
      } else if (InList(detail, {8, 9, 18, 28, 91})) {
        set(122, 113, 92);
      } else {
        set(187, 134, 62);
      }
      break;
    // The colour has been written by now, but the caller must go by the result and not by the
    // contents of out.
    case 7: return false;
    case 2: case 3: case 6: set(240, 240, 240); break;
    default: break;
  }
  return true;
}

// How far a wheel slips past its tolerance, from 0 to 1.0. The two slips have their own
// thresholds, about 0.15 and 0.05, and the larger excess counts. To exceed 58981, as the dust test
// asks, wheelSlipA must pass 68811 or wheelSlipB 62258 in magnitude.
int32_t SlipMeasure(const CarState* car, int w) {
  int32_t m = std::abs(car->wheelSlipA[w]) - 9830;
  const int32_t b = std::abs(car->wheelSlipB[w]) - 3277;
  if (b > m) m = b;
  return m < 0 ? 0 : (m > kFxOne ? kFxOne : m);
}

// False without a machine, without slots or for a car past the slot count, so the emitter then
// keeps its normal particle types.
bool SlotFinished(int car) {
  const SequenceMachine* m = Race_GetMachine();
  return m && m->slots && car < m->slotCount && Seq_GetState(m->slots[car]) == 9;
}

uint8_t ViewMask(int car) { return Car_GetShadowMask(car); }

void Emit(int32_t type, const FxVector& position, const FxVector& velocity, int32_t ground, const uint8_t* colour,
          uint8_t shade, int car, uint8_t mask) {
  // The particle call receives a pointer to the car number, so the number lives in static storage
  // and the pointer stays valid after the return. The car must be 0 to 7.
  static int16_t sCarWords[8];
  sCarWords[car] = static_cast<int16_t>(car);
  gsRaceImports.emitParticle(type, &position, &velocity, ground, nullptr, colour, shade, &sCarWords[car], mask);
}

// Exhaust smoke along the body, from the tail pipes' segments.
constexpr int32_t kSegments[4][2][3] = {
    {{89391, 9699, -15794}, {89391, 9699, 16252}},
    {{100990, 6094, 23592}, {96927, 5636, 37945}},
    {{106102, 5242, 23527}, {102760, 4915, 37683}},
    {{100990, 6094, -23592}, {96927, 5636, -37945}},
};

// Takes a body point to world space: each local coordinate scales its orientation row, the rows
// are summed, and the car's position is added. It indexes FxVector as three consecutive values.
FxVector Turned(const CarState* car, const FxVector& local) {
  FxVector out{};
  for (int i = 0; i < 3; ++i) {
    const int32_t* row = car->orientation[i];
    (&out.x)[0] += Math_FxMul((&local.x)[i], row[0]);
    (&out.x)[1] += Math_FxMul((&local.x)[i], row[1]);
    (&out.x)[2] += Math_FxMul((&local.x)[i], row[2]);
  }
  return {out.x + car->position[0], out.y + car->position[1], out.z + car->position[2]};
}

}  // namespace

void Car_EmitWheelDust(int carIndex) {
  if (carIndex < 0 || carIndex > 7 || carIndex >= Car_GetStateCount()) return;
  const CarState* car = Car_Get(carIndex);
  const bool recording = Replay_IsActive(carIndex) != 0 || Car_IsDrivenByRecording(carIndex) != 0;
  const int rally = Session_GetRally();
  const int kind = gaViewWeather[carIndex].kind;
  const int32_t intensity = gaViewWeather[carIndex].intensity;
  // The first wheel's speed stands for the whole car in the low-speed test below.
  const int32_t speed = Car_GetWheelSpeed(car, 0, 0);
  const uint8_t mask = ViewMask(carIndex);
  for (int w = 0; w < 4; ++w) {
    const int t = car->pointSurfaceIds[w];
    const int d = car->pointMaterials[w];
    // The front pair leads in any gear but reverse, where the rear pair does. Leading wheels get
    // no dust colour, so they throw spray or nothing.
    const bool leading = (w < 2) == (car->gear != kReverseGear);
    // The draw happens only on a matching surface. The tests are separate statements, so a wheel
    // that matches several of them uses several draws; joining them with || would change the
    // sequence.
    const bool o = t == 9 && RandomUnit() < 13108;
    const bool n = (t == 13 || t == 24) && SlipMeasure(car, w) > 58981;
    const bool m = (t == 6 || t == 10 || InList(d, {72, 17, 18, 27, 28})) && RandomUnit() < 26215;
    const bool f = (InList(d, {91, 92, 93}) || t == 11) && RandomUnit() < 32769;
    // Heavy slip raises dust on every rally, the three random cases on all but rally 0.
    bool dust = n || ((o || m || f) && rally != 0);
    // Weather of kind 1 lays the dust from an intensity of 515 raw units, as 515 * 255 is the
    // first product above 131072.
    if (kind == 1 && intensity * 255 >= 2 * kFxOne) dust = false;
    uint8_t colour[3] = {0, 0, 0};
    bool hasColour = false;
    if (dust && !leading) hasColour = DustColour(rally, d, colour);
    // Surfaces 19 to 21 spray from all four wheels, 17, 22 and 23 only from the trailing pair.
    // Spray then overwrites a dust colour with white.
    const bool spray = InList(t, {19, 20, 21}) || (!leading && InList(t, {17, 22, 23}));
    if (spray) {
      colour[0] = colour[1] = colour[2] = 255;
      hasColour = true;
    }
    const bool heavySnow = kind == 2 && intensity * 255 > 6619135;  // 100.99998
    if (leading && (recording || heavySnow)) continue;
    const int32_t limit = leading ? 50 * kFxOne : 35 * kFxOne;
    if (!car->wheelOnGround[w] || !hasColour) continue;
    // Below 30.0 the chance falls with the speed: at 15.0 the bound is 32768, so about half the
    // wheels pass. At 30.0 and above no number is drawn.
    if (speed < kMph30 && RandomUnit() > static_cast<int32_t>((static_cast<int64_t>(speed) << 16) / kMph30)) continue;
    int type = leading ? 6 : 4;
    if (leading && !recording && RandomUnit() >= 45876) continue;
    // Cars other than the first emit about half as often.
    if (carIndex != 0 && RandomUnit() > 32768) continue;
    // The value is dropped, but the draw keeps its place in the sequence. A leading wheel has
    // spent its own draw on the 0.7 chance above.
    if (!leading) RandomUnit();
    const int32_t f1 = RandomUnit();
    const int32_t f2 = RandomUnit();
    int32_t b = RandomUnit();
    if (recording || SlotFinished(carIndex)) type = 7;
    // Spreads b unevenly. With b at 1.0 and both draws 0 it becomes 49276, then 16425, about a
    // quarter. Neither divisor can be 0, since 87162 is no multiple of 9 and 196608 none of 14. b
    // can leave the range 0 to 1.0, which puts the start outside the line between the two wheels.
    if (leading && type != 7) {
      const int32_t r1 = RandomUnit();
      const int32_t r2 = RandomUnit();
      b = static_cast<int32_t>((static_cast<int64_t>(b) << 16) / (87162 - 9 * static_cast<int64_t>(r1)));
      b = static_cast<int32_t>((static_cast<int64_t>(b) << 16) / (196608 - 14 * static_cast<int64_t>(r2)));
    }
    const bool dustColour = dust && !leading && !spray;
    // Dust uses the type four above the spray type: 4 becomes 8 and 7 becomes 11.
    if (dustColour) type += 4;
    const FxVector own = Vec(car->contactPoints[w]);
    // The other wheel of the same axle, as w ^ 1 pairs 0 with 1 and 2 with 3. The start point
    // moves from this wheel towards that one as b grows.
    const FxVector partner = Vec(car->contactPoints[w ^ 1]);
    const FxVector motion = {own.x - car->wheelPointsPrev[w][0], own.y - car->wheelPointsPrev[w][1],
                             own.z - car->wheelPointsPrev[w][2]};
    const int32_t nb = kFxOne - b;
    const FxVector start = {Math_FxMul(partner.x, b) + Math_FxMul(own.x, nb),
                            Math_FxMul(partner.y, b) + Math_FxMul(own.y, nb),
                            Math_FxMul(partner.z, b) + Math_FxMul(own.z, nb)};
    const FxVector wheel = Vec(car->pointVelocities[w]);
    FxVector position{}, velocity{};
    // These types take a position relative to the car, shifted by a random part of the wheel's
    // motion. The others take a world position, set back by the wheel's velocity.
    if (type == 4 || type == 6 || type == 8) {
      position = {start.x + Math_FxMul(motion.x, f2) - car->position[0],
                  start.y + Math_FxMul(motion.y, f2) - car->position[1],
                  start.z + Math_FxMul(motion.z, f2) - car->position[2]};
      velocity = {wheel.x / -4, wheel.y / 10, wheel.z / -4};
      const int32_t rear = Car_GetWheelSpeed(car, 2, 0);
      // Above the limit the velocity is scaled down to it: at 70.0 with a limit of 35.0, k is
      // 32768 and the velocity halves. Below it the particle gets a sideways push instead.
      if (rear > limit) {
        const int32_t k = static_cast<int32_t>((static_cast<int64_t>(limit) << 16) / rear);
        velocity = {Math_FxMul(velocity.x, k), Math_FxMul(velocity.y, k), Math_FxMul(velocity.z, k)};
      } else {
        const int32_t* axle = w < 2 ? car->frontSide : car->rearSide;
        const int32_t* spread = w < 2 ? car->swayA : car->swayB;
        // Runs from -0.5 to -1.5, so the push along spread varies in size but keeps its direction.
        const int32_t g = -f1 - 32768;
        for (int i = 0; i < 3; ++i) {
          const int32_t a = Math_FxMul(axle[i], car->wheelLoad[w]);
          const int32_t add = Math_FxMul(26214, Math_FxMul(19661, Math_FxMul(spread[i], g)) + Math_FxMul(6554, a));
          (&velocity.x)[i] += add;
        }
      }
    } else {
      position = {start.x - wheel.x, start.y - wheel.y, start.z - wheel.z};
      velocity = wheel;
    }
    Emit(type, position, velocity, position.y - kFxOne, colour, 0, carIndex, mask);
  }
}

void Car_EmitExhaust(int carIndex) {
  if (carIndex < 0 || carIndex > 7 || carIndex >= Car_GetStateCount()) return;
  const void* first = Car_GetExhaustPoint(carIndex, 0);
  if (!first) return;
  const CarState* car = Car_Get(carIndex);
  // About a hundredth of the engine speed. It drives the smoke's speed and, unless replaced below,
  // the flames' speed.
  int32_t b = std::abs(Math_FxMul(car->engineSpeed, 655));
  const int32_t c = std::abs(car->velocity[0]) + std::abs(car->velocity[2]);
  const CarDamage* damage = Damage_GetCar(car->slot);
  const int32_t condition = damage ? damage->engineFactor : kFxOne;
  const int32_t v = (condition * 350) >> 16;
  // Grows as the engine factor falls: 1.0 gives 30, 0.5 gives 205. The threshold of 80 used below
  // is passed when the factor is under about 0.857.
  int32_t density = v < 125 ? 255 : (380 - v > 0 ? 380 - v : 0);
  const uint8_t mask = ViewMask(carIndex);
  const FxVector row0 = Vec(car->orientation[0]);
  for (int e = 0; e < 2; ++e) {
    const auto* point = static_cast<const int32_t*>(Car_GetExhaustPoint(carIndex, e));
    // Outlet smoke needs a car that is almost still and an engine that turns. Continue rather than
    // return, since body smoke and flames below have their own conditions.
    if (!point || c > 654 || b <= 3276) continue;
    const FxVector at = Turned(car, Vec(point));
    const FxVector dir = {-Math_FxMul(b, row0.x) + car->pointVelocities[0][0],
                          -Math_FxMul(b, row0.y) + car->pointVelocities[0][1],
                          -Math_FxMul(b, row0.z) + car->pointVelocities[0][2]};
    RandomUnit();
    Emit(density > 80 ? 1 : 0, at, dir, at.y - kFxOne, nullptr, 0, carIndex, mask);
  }
  // Asked on every call that gets this far. A new backfire replaces what is left of the old count
  // instead of adding to it.
  const int taken = Car_TakeBackfire(carIndex) & 0xFF;
  if (taken) gaFlamesToShow[carIndex] = static_cast<uint8_t>(taken);
  if (c <= 380107 && density > 80) {
    // Four draws in fixed order: one kept, the place along the segment, the segment, and one
    // dropped.
    const int32_t d0 = Util_Random();
    const int32_t r = RandomUnit();
    const int segment = Util_Random() % 4;
    Util_Random();
    const int32_t(&s)[2][3] = kSegments[segment];
    const FxVector local = {s[0][0] + Math_FxMul(s[1][0] - s[0][0], r), s[0][1] + Math_FxMul(s[1][1] - s[0][1], r),
                            s[0][2] + Math_FxMul(s[1][2] - s[0][2], r)};
    FxVector at = Turned(car, local);
    at.y -= 13107;
    const FxVector dir = {Math_FxMul(6554, car->orientation[1][0]), Math_FxMul(6554, car->orientation[1][1]),
                          Math_FxMul(6554, car->orientation[1][2])};
    Emit(2, at, dir, at.y - kFxOne, nullptr, 0, carIndex, mask);
    // Flames in the same call then leave at 0.1 instead of the engine-driven speed.
    b = 6554;
    density -= d0 % 20;
  }
  if (gaFlamesToShow[carIndex] == 0) return;
  // Counted once per call and not per outlet, so a backfire of 3 shows flames in three calls, this
  // one included.
  --gaFlamesToShow[carIndex];
  for (int e = 0; e < 2; ++e) {
    if (!Car_GetExhaustPoint(carIndex, e)) continue;
    // The flame's type places it at the outlet as the car moves: it starts at the outlet.
    const FxVector at{0, 0, 0};
    const FxVector dir = {-Math_FxMul(b, row0.x), -Math_FxMul(b, row0.y), -Math_FxMul(b, row0.z)};
    Emit(3, at, dir, -100 * kFxOne, nullptr, 0, carIndex, mask);
  }
}

int Car_GetFlamesToShow(int carIndex) { return carIndex >= 0 && carIndex < 8 ? gaFlamesToShow[carIndex] : 0; }
void Car_ClearFlames() {
  for (uint8_t& f : gaFlamesToShow) f = 0;
}

void Car_UpdateEffects(int carIndex) {
  if (carIndex < 0 || carIndex > 7 || carIndex >= Car_GetStateCount()) return;
  // Returning here also leaves a pending backfire untaken and the flame count as it is.
  if (Car_Get(carIndex)->isGhost || GameInfo_GetEffectsDetail() == 2) return;
  // The first two car numbers double as view numbers. While a camera blend runs, the mode reads as
  // 8, so the wheel effects still appear until the in-car view is reached.
  const bool inCar = carIndex < 2 && carIndex < Session_GetLocalRacerCount() && Cam_GetMode(carIndex) == 3;
  if (!inCar) gsRaceImports.emitWheelVegetation(carIndex);
  if (!inCar) Car_EmitWheelDust(carIndex);
  // Exhaust runs even for the in-car view. Dust and exhaust share one random source, so swapping
  // these calls would change both.
  Car_EmitExhaust(carIndex);
  if (!inCar) gsRaceImports.emitWheelSpray(carIndex);
  if (!inCar) gsRaceImports.emitWheelGravel(carIndex);
}
