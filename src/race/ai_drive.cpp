// The computer drivers: sensors off the car and the route, a rule table of fixed
// manoeuvres, the section's networks, avoidance of slow cars, and on/off controls.
// Everything is 16.16 integer arithmetic so that a race replays the same everywhere.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/clock.h"
#include "host/util.h"
#include "input/input.h"
#include "race/ai.h"
#include "race/ai_internal.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/route.h"

namespace {

constexpr int32_t kDeg = 65536;  // one degree, 16.16
constexpr int32_t kOn = kFxOne;
// The pilot: aims a few points ahead, slows for the bend further on. Speeds in the
// speed sensor's units.
constexpr int kPilotAim = 2, kPilotLookAhead = 12;
// Nothing happens between the target speed and 5 above it, so the pilot coasts there instead of
// flickering between throttle and brake.
constexpr int32_t kPilotCruise = 200 * kDeg, kPilotCrawl = 15 * kDeg, kPilotBrakeMargin = 5 * kDeg;
constexpr int32_t kPilotSlowing = 2 * 65536;  // per degree of bend at a point
constexpr int32_t kPilotBrakeGain = 8 * kDeg;  // per point between the car and a bend
constexpr int32_t kPilotDeadBand = 3 * kDeg;
// The order must match the channels of AiControlSet, because Ai_DriveCar uses one index for both.
enum Channel { kSteerLeft, kSteerRight, kThrottle, kBrake, kHandbrake };

// Kept from step to step. Ai_DriveCar clears only pointTag at its start, so the other fields hold
// their last values when a step stops early or the bonus that updates them is off; Ai_InitRace
// resets them all.
struct AiCarState {
  int32_t edgeMargin;
  uint8_t playerAhead;
  uint8_t alongside;  // 0, 1 or 255
  uint8_t pointTag;
};

AiCarState gaAiCars[kAiCars];
// One row per layer. Column 0 is the bias, held at one, and neurons start at column 1, which is
// why the file's 1-based neuron numbers index it directly. All drivers share it, so its contents
// last only until the next network runs.
int32_t gaAiWork[kAiMaxLayers][kAiMaxNeurons + 1];
// With a count of 1, Ai_FindCarAlongside looks at car 0 alone.
int gnAiAlongsideCount = 1;
int32_t gnAiStartSeed = 0;

// Brings an angle into -180 up to but not including 180 degrees: 350 becomes -10, and 180 becomes
// -180. It takes 64 bits so that callers can pass a difference that would overflow 32.
int32_t Wrap(int64_t d) {
  constexpr int64_t kHalf = 180LL * kDeg, kFull = 360LL * kDeg;
  d %= kFull;
  if (d >= kHalf) d -= kFull;
  if (d < -kHalf) d += kFull;
  return static_cast<int32_t>(d);
}
// The signed turn from b to a by the short way: 10 against 350 degrees gives 20, not -340. With a
// heading as a and a bearing as b, a positive result means the target lies on the steer-right
// side.
int32_t Diff(int32_t a, int32_t b) { return Wrap(static_cast<int64_t>(a) - b); }
int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// Degrees of the horizontal vector (x, z).
int32_t Bearing(int32_t dx, int32_t dz) { return Race_Atan2Degrees(dz, dx); }
int32_t BearingBetween(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
  return Bearing(Math_FxSub(x1, x0), Math_FxSub(z1, z0));
}

// 16.16 root of a 32.32 square.
int32_t Root(uint64_t square) {
  // Works out the root one binary digit at a time, with integers only. A square of two 16.16
  // values has 32 fraction bits, so its plain integer root already has 16: 2.0 is 131072, its
  // square 17179869184, and the root 131072 again. For 0 the bit runs out at once and the result
  // is 0.
  uint64_t r = 0, bit = 1ULL << 62;
  while (bit > square) bit >>= 2;
  while (bit) {
    if (square >= r + bit) {
      square -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(r);
}
int32_t Length(int32_t dx, int32_t dz) {
  // The squares are added unsigned because two of up to 2^62 each can reach 2^63, which is too
  // large for a signed 64-bit sum.
  return Root(static_cast<uint64_t>(static_cast<int64_t>(dx) * dx) + static_cast<uint64_t>(static_cast<int64_t>(dz) * dz));
}
int32_t DistanceBetween(const CarState* a, const CarState* b) {
  return Length(Math_FxSub(b->position[0], a->position[0]), Math_FxSub(b->position[2], a->position[2]));
}

// sine of the angle (degrees) times the length.
int32_t SineTimes(int32_t degrees, int32_t length) {
  // 5760 is 360 degrees in 16.16 divided by the 4096 table steps, so 90 degrees reads entry 1024.
  // The mask wraps negative angles: -90 degrees gives -1024, which becomes entry 3072.
  return Math_FxMul(gaSineTable[(degrees / 5760) & 4095], length);
}

int32_t HeadingOf(const CarState* car) { return Bearing(car->orientation[0][0], car->orientation[0][2]); }
int32_t VelocityLength(const CarState* car) {
  const uint64_t sq = static_cast<uint64_t>(static_cast<int64_t>(car->velocity[0]) * car->velocity[0]) +
                      static_cast<uint64_t>(static_cast<int64_t>(car->velocity[1]) * car->velocity[1]) +
                      static_cast<uint64_t>(static_cast<int64_t>(car->velocity[2]) * car->velocity[2]);
  return Root(sq);
}
// Whole units only, since the division comes before the scaling; the cap at 32767 keeps the scaled
// value within 32 bits.
int32_t SpeedSensor(const CarState* car) { return std::min(VelocityLength(car) / 1024, 32767) * kFxOne; }

CarState* CarOf(int index) {
  if (index < 0 || index >= Car_GetStateCount()) return nullptr;
  return Car_Get(index);
}
int RacePointOf(const CarState* car) { return Stage_GetCarNearestRoutePoint(car); }

// Points ahead of `from` to `to`, a difference below -100 taken as a lap wrap.
int PointsAhead(int from, int to) {
  // On a loop of 200 points, going from 195 to 3 gives -192, which becomes 8 ahead. A small
  // negative difference stays negative, and the callers take that as a car behind.
  int d = to - from;
  if (d < -100) d += Race_GetRoutePointCount();
  return d;
}

struct RoutePlace {
  int32_t x, z;
};
RoutePlace PointAt(int index) {
  FxVector v;
  Race_GetRoutePoint(index, &v);
  return {v.x, v.z};
}

// Path numbers are 1-based. Null for 0 or an unknown number makes Ai_ReadSensors leave the
// racing-line sensors at 0.
const AiPath* PathOf(int path) {
  const AiFile* f = Ai_GetFile();
  return f && path >= 1 && path <= f->pathCount ? &f->paths[path - 1] : nullptr;
}

// Heading the path wants at its point: the racing line's, blended towards the route's
// while the car is still slower than a fast section asks.
int32_t TargetHeading(int32_t k, int32_t l, int32_t m, int32_t h) {
  // k is the path's target speed, l its heading, m the route's direction and h the car's speed.
  if (k <= 60 * kDeg) return l;
  if (h < 40 * kDeg) return m;
  if (h >= k) return l;
  // The blend ends 70% of the way from 40 to the target speed (45875 is 0.7 in 16.16). For a
  // target of 100 and a speed of 61, o is about 42 and p about 21, so the result lies halfway
  // between the two headings. At a speed of 40 it is the route's direction, and from about 82 it
  // is the racing line's.
  const int32_t o = Math_FxMul(k - 40 * kDeg, 45875);
  const int32_t p = o - (h - 40 * kDeg);
  if (p <= 0 || o <= 0) return l;
  const int32_t share = static_cast<int32_t>((static_cast<int64_t>(p) << 16) / o);
  return Math_FxSub(l, Math_FxMul(share, Diff(l, m)));
}

void WriteControls(CarState* car, const int32_t value[kAiChannels], bool handbrake) {
  // The handbrake channel in value is not read here; the caller has to fold it into the handbrake
  // argument.
  car->handbrake = 0;
  car->steerLeft = value[kSteerLeft] > 0 ? 63 : 0;
  car->steerRight = value[kSteerRight] > 0 ? 63 : 0;
  car->throttle = value[kThrottle] > 0 ? 63 : 0;
  car->brake = value[kBrake] > 0 ? 63 : 0;
  if (handbrake) car->handbrake = 1;
}

}  // namespace

int gnAiCarCount = 0;

// ---- Sensors ----

void Ai_ReadSensors(const CarState* car, int32_t mask, AiSensors* out, int path) {
  AiSensors& s = *out;
  // Everything starts at 0, so a sensor left out of the mask, or one without a path, reads as 0
  // and not as a value from an earlier step.
  s = AiSensors{};
  const int n = Stage_GetRouteSearchLength();
  if (n < 1) return;
  const int p = RacePointOf(car) % n;
  const auto ahead = [n, p](int k) { return (p + k) % n; };
  const int prev = p == 0 ? n - 1 : p - 1;
  const int32_t cx = car->position[0], cz = car->position[2];
  const RoutePlace here = PointAt(p), before = PointAt(prev), five = PointAt(ahead(5));
  s.point = p;
  s.heading = HeadingOf(car);
  s.routeDirection = BearingBetween(before.x, before.z, here.x, here.z);
  s.bearing = BearingBetween(cx, cz, here.x, here.z);
  s.distance = Length(Math_FxSub(here.x, cx), Math_FxSub(here.z, cz));
  s.turnAhead = Diff(s.routeDirection, BearingBetween(here.x, here.z, five.x, five.z));
  const int32_t speed = SpeedSensor(car);
  // The cast keeps the shift free of sign extension; Ai_DriveCar passes a mask with the top bit
  // set.
  const auto want = [mask](int code) { return (static_cast<uint32_t>(mask) >> code & 1u) != 0; };
  int32_t* v = s.value;
  if (want(0)) v[0] = Diff(s.heading, BearingBetween(cx, cz, five.x, five.z));
  if (want(1)) {
    const RoutePlace two = PointAt(ahead(2));
    v[1] = Diff(s.heading, BearingBetween(cx, cz, two.x, two.z));
  }
  if (want(3)) v[3] = car->wheelSlipA[0];
  if (want(6)) v[6] = speed;
  // The lateral offset and heading error feed the manoeuvre table: always known.
  v[kAiSensorLateral] = SineTimes(Diff(s.routeDirection, s.bearing), s.distance);
  v[kAiSensorHeadingError] = Diff(s.heading, s.routeDirection);
  if (want(10)) v[10] = Diff(s.heading, Bearing(car->velocity[0], car->velocity[2]));
  if (want(11)) v[11] = car->steerAngle;
  v[kAiSensorSpeed] = speed;
  const AiPath* t = PathOf(path);
  // Only p is checked against the path tables, while ahead(1) and ahead(2) index them too. A
  // caller that names a path must therefore know that the route has at most kAiPoints points, as
  // Ai_DriveCar does.
  if (!t || p >= kAiPoints) return;
  if (want(4)) v[4] = Math_FxSub(speed, t->speed[ahead(1)]);
  if (want(12)) v[12] = Math_FxSub(speed, t->speed[p]);
  if (want(14)) v[14] = Diff(s.heading, TargetHeading(t->speed[p], t->heading[p], s.routeDirection, speed));
  if (want(18)) v[18] = Diff(s.heading, BearingBetween(t->x[prev], t->z[prev], t->x[p], t->z[p]));
  if (want(20)) v[20] = Diff(s.heading, BearingBetween(cx, cz, t->x[ahead(2)], t->z[ahead(2)]));
}

// ---- Manoeuvres ----

int Ai_ChooseManoeuvre(const AiSensors& s, const AiPointRecord& limits) {
  // The result indexes kFixed in Ai_DriveCar: 1 right with throttle, 2 right with brake, 3 left
  // with throttle, 4 left with brake, 5 throttle alone, 6 brake alone. The first rule that matches
  // wins, so the order of the tests is part of the behaviour.
  const int32_t a = s.value[kAiSensorLateral], h = s.value[kAiSensorHeadingError], v = s.turnAhead;
  constexpr int32_t kFour = 4 * kDeg;
  if (a >= 0) {
    const int32_t in = limits.positive[0] * kDeg, out = limits.positive[1] * kDeg, edge = limits.positive[2] * kDeg;
    const int64_t room = static_cast<int64_t>(out) - a;
    int64_t d = 0;
    // d is the space left when the car is within 4 units of its outer limit, or otherwise of an
    // edge limit below 17. It stays 0 when neither is close.
    if (room > 0 && room < kFour) {
      d = room;
    } else if (limits.positive[2] < 17 && static_cast<int64_t>(edge) - a < kFour) {
      d = static_cast<int64_t>(edge) - a;
    }
    if (d > 0) {
      if (h < -90 * kDeg) return 3;
      // The closer the limit, the smaller the heading error allowed: 90 degrees with 2 units left,
      // 75 with 1 left.
      if (h > 15LL * d + 60 * kDeg) return 4;
    }
    // Past the outer limit the heading error alone decides. At -30 degrees the car steers right
    // under throttle, at -90 it drives straight on, and at -120 it steers left under throttle.
    if (room < 0) {
      if (h <= 0) return h < -110 * kDeg ? 3 : h <= -70 * kDeg ? 5 : 1;
      return h > 110 * kDeg ? 4 : h >= 70 * kDeg ? 6 : 2;
    }
    if (v >= -10 * kDeg && a > in) {
      if (h > 45 * kDeg) return 4;
      if (h < -60 * kDeg) return 3;
      // Each unit beyond the inner limit widens the range of headings corrected by 5 degrees: 2
      // units out, any error above -10 degrees gets manoeuvre 1.
      if (h + 5LL * (static_cast<int64_t>(a) - in) > 0) return 1;
    }
  } else {
    // The other side of the route, with signs turned and the left and right codes swapped. The
    // mirror is not exact at a heading error of 0 past the outer limit: the positive side gives 1
    // and this side 4, so folding the two branches into one would change how races replay.
    const int32_t in = limits.negative[0] * kDeg, out = limits.negative[1] * kDeg, edge = limits.negative[2] * kDeg;
    const int64_t room = static_cast<int64_t>(a) + out;
    int64_t c = 0;
    if (room > 0 && room < kFour) {
      c = room;
    } else if (limits.negative[2] < 17 && static_cast<int64_t>(a) + edge < kFour) {
      c = static_cast<int64_t>(a) + edge;
    }
    if (c > 0) {
      if (h > 90 * kDeg) return 1;
      if (h + 15LL * c + 60 * kDeg < 0) return 2;
    }
    if (room < 0) {
      if (h <= 0) return h < -110 * kDeg ? 2 : h <= -70 * kDeg ? 6 : 4;
      return h > 110 * kDeg ? 1 : h < 70 * kDeg ? 3 : 5;
    }
    if (v <= 10 * kDeg && a < -in) {
      if (h > 60 * kDeg) return 1;
      if (h < -45 * kDeg) return 2;
      if (h + 5LL * (static_cast<int64_t>(a) + in) < 0) return 3;
    }
  }
  // Well away from both limits, only a car turned more than 120 degrees off the route is taken
  // over, braking while it turns back.
  if (h > 120 * kDeg) return 4;
  if (h < -120 * kDeg) return 2;
  return 0;
}

// ---- Other cars ----

int Ai_FindCarAhead(int c, int* code, int point, const AiSensors& s) {
  *code = 0;
  const CarState* me = CarOf(c);
  if (!me) return -1;
  const int count = gnAiCarCount < kAiCars ? gnAiCarCount : kAiCars;
  const int points = Race_GetRoutePointCount();
  for (int j = 0; j < count; ++j) {
    const CarState* other = j == c ? nullptr : CarOf(j);
    // 51199 is the highest raw length that SpeedSensor still rounds down to 49, so cars at 50 or
    // faster are not treated as obstacles.
    if (!other || VelocityLength(other) > 51199) continue;
    // A car facing the other way closes in faster, so it is looked for twice as far ahead.
    const int lookAhead = Abs(Diff(HeadingOf(other), s.heading)) > 90 * kDeg ? 10 : 5;
    const int d = PointsAhead(point, RacePointOf(other));
    if (d < 0 || d > lookAhead) continue;
    const int32_t dist = DistanceBetween(me, other);
    const int32_t toOther = BearingBetween(me->position[0], me->position[2], other->position[0], other->position[2]);
    const int32_t u = Diff(s.heading, toOther);
    if (Abs(u) > 45 * kDeg) continue;
    // The half-width of the lane that counts as blocked grows with distance: 2 units at a distance
    // of 7, 4 at 21, and at most 5 from 28 on.
    int32_t window = (dist - 7 * kDeg) / 7;
    window = window < -2 * kDeg ? -2 * kDeg : window > 3 * kDeg ? 3 * kDeg : window;
    window += 2 * kDeg;
    if (Abs(SineTimes(u, dist)) > window) continue;
    const RoutePlace five = PointAt(points > 0 ? (point + 5) % points : 0);
    // Tells on which side of the line to the fifth point ahead the other car lies, so that the
    // code steers to the opposite side. Codes 3 and 4, given above a speed of 50, brake as well.
    const int32_t side = Diff(toOther, BearingBetween(me->position[0], me->position[2], five.x, five.z));
    if (SpeedSensor(me) <= 50 * kDeg) {
      *code = side >= 0 ? 1 : 2;
    } else {
      *code = side >= 0 ? 3 : 4;
    }
    // The lowest car index that fits is returned, which need not be the nearest car.
    return j;
  }
  return -1;
}

int Ai_FindCarAlongside(int c, uint8_t* side) {
  *side = 0;
  const CarState* me = CarOf(c);
  const AiFile* f = Ai_GetFile();
  if (!me || !f) return 0;
  const int p = RacePointOf(me);
  const int32_t heading = HeadingOf(me);
  for (int j = 0; j < gnAiAlongsideCount && j < kAiCars; ++j) {
    const CarState* other = j == c ? nullptr : CarOf(j);
    if (!other) continue;
    const int d = PointsAhead(p, RacePointOf(other));
    if (d < 0 || d > 5) continue;
    const int64_t dx = Math_FxSub(other->position[0], me->position[0]);
    const int64_t dz = Math_FxSub(other->position[2], me->position[2]);
    // The sum of squares has 32 fraction bits; shifted to 16.16 and compared with 9, it means
    // within 3 units, without a root.
    if (((dx * dx + dz * dz) >> 16) > 9LL * kFxOne) continue;
    if (Abs(Diff(HeadingOf(other), heading)) > 20 * kDeg) continue;
    const int32_t b = Diff(Bearing(static_cast<int32_t>(dx), static_cast<int32_t>(dz)), heading);
    // Here the bearing comes first in Diff, so a positive angle is the steer-left side, the
    // reverse of the toward angles elsewhere.
    if (b > 80 * kDeg && b < 120 * kDeg) *side = 1;
    if (b > -120 * kDeg && b < -80 * kDeg) *side = 255;
  }
  return p >= 0 && p < kAiPoints ? f->points[p].tag : 0;
}

void Ai_CheckPlayerAhead(int c, int point) {
  if (c < 0 || c >= kAiCars) return;
  gaAiCars[c].playerAhead = 0;
  const CarState* me = CarOf(c);
  const CarState* player = CarOf(0);
  if (!me || !player) return;
  const int d = PointsAhead(point, RacePointOf(player));
  const int32_t u =
      Diff(HeadingOf(me), BearingBetween(me->position[0], me->position[2], player->position[0], player->position[2]));
  // Ahead means at most 7 route points on and within 10 degrees of where the car is facing; car 0
  // is taken as the player.
  if (d >= 0 && d <= 7 && Abs(u) <= 10 * kDeg) gaAiCars[c].playerAhead = 1;
}

// ---- Networks ----

int32_t AiNet_Activate(int32_t sum, const int32_t activation[64]) {
  // The table covers sums from 0 to 4 in steps of 1/16, and negative sums mirror it: 1.5 is 98304
  // and reads entry 24, while -1.5 reads the same entry and negates it. From 4 outwards the result
  // is one or minus one. A sum just below 0 still reads entry 0 without negating it.
  if (sum <= -0x40000) return -kFxOne;
  // The table comes from a file: negate with wrap-around so any value it holds is defined.
  if (sum <= -4096) return static_cast<int32_t>(0u - static_cast<uint32_t>(activation[-(sum / 4096)]));
  const int32_t q = sum / 4096;
  return q <= 63 ? activation[q] : kFxOne;
}

const int32_t* AiNet_Run(const AiNetwork& net, const AiSensors& s, const int32_t activation[64]) {
  for (auto& row : gaAiWork) row[0] = kFxOne;
  if (net.layers < 2) return gaAiWork[0];
  for (int i = 0; i < net.size[0] && i < kAiMaxInputs; ++i)
    gaAiWork[0][i + 1] = net.inputs[i] < kAiSensorCount ? s.value[net.inputs[i]] : 0;
  const int32_t* w = net.weights;
  for (int e = 0; e + 1 < net.layers; ++e) {
    for (int j = 1; j <= net.size[e + 1]; ++j) {
      int64_t sum = 0;
      // Weights are consumed strictly in stored order, with k = 0 being the bias. Each product is
      // shifted down before it is added; shifting the total instead would round differently and
      // change the driving.
      for (int k = 0; k <= net.size[e]; ++k) sum += (static_cast<int64_t>(*w++) * gaAiWork[e][k]) >> 16;
      // Beyond the table's reach a saturated sum reads the same.
      sum = sum > 0x7FFFFFFF ? 0x7FFFFFFF : sum < -0x7FFFFFFF ? -0x7FFFFFFF : sum;
      gaAiWork[e + 1][j] = AiNet_Activate(static_cast<int32_t>(sum), activation);
    }
  }
  return gaAiWork[net.layers - 1];
}

// ---- One driver step ----

void Ai_DriveCar(CarState* car, int c) {
  const AiFile* f = Ai_GetFile();
  if (!car || !f || c < 0 || c >= kAiCars) return;
  AiCarState& state = gaAiCars[c];
  state.pointTag = 0;
  const int r = f->carRoutes[c];
  // A car without a route keeps whatever its controls held, whereas a missing section below writes
  // them all off.
  if (r == 0) return;
  int32_t value[kAiChannels] = {};
  const AiRoute& route = f->routes[r - 1];
  const int p = RacePointOf(car);
  const int n = Stage_GetRouteSearchLength();
  // A point beyond the records, or a section the route does not list, gets no driving.
  const AiRouteEntry* entry = nullptr;
  if (p >= 0 && p < kAiPoints && n > 0 && n <= kAiPoints) {
    for (int k = 0; k < route.entryCount && !entry; ++k)
      if (route.entries[k].key == f->points[p].key) entry = &route.entries[k];
  }
  if (!entry) {
    WriteControls(car, value, false);
    return;
  }
  AiSensors s;
  // ~3 asks for every sensor from code 2 up, since the corrections at the end read codes 3, 11, 14
  // and 18 whether or not a network uses them.
  Ai_ReadSensors(car, route.sensorMask | ~3, &s, entry->path);
  const AiPointRecord& limits = f->points[p];
  const int64_t lateral = s.value[kAiSensorLateral];
  // The distance to the nearer edge, negative once past it: 3 units to the positive side with
  // limits of 8 and 10 gives min(11, 7), so 7.
  state.edgeMargin = static_cast<int32_t>(std::clamp<int64_t>(
      std::min(lateral + 65536LL * limits.negative[2], 65536LL * limits.positive[2] - lateral), INT32_MIN, INT32_MAX));
  int m = Ai_ChooseManoeuvre(s, limits);
  // In this one challenge the fixed manoeuvres are switched off at points 222 to 227, which leaves
  // the section's control set to drive.
  if (Session_GetChallengeGroup() == 2 && Session_GetChallengeNumber() == 1 && p >= 222 && p <= 227) m = 0;
  int code = 0;
  Ai_FindCarAhead(c, &code, p, s);
  if (GameInfo_IsBonusActive(3)) state.pointTag = static_cast<uint8_t>(Ai_FindCarAlongside(c, &state.alongside));
  if (GameInfo_IsBonusActive(0)) Ai_CheckPlayerAhead(c, p);
  const int32_t speed = s.value[kAiSensorSpeed];
  if (m != 0) {
    // Each manoeuvre switches on two channels; 5 and 6 name the same one twice because they need
    // only one.
    static constexpr uint8_t kFixed[7][2] = {{0, 0},          {kSteerRight, kThrottle}, {kSteerRight, kBrake},
                                             {kSteerLeft, kThrottle}, {kSteerLeft, kBrake}, {kThrottle, kThrottle},
                                             {kBrake, kBrake}};
    value[kFixed[m][0]] = kOn;
    value[kFixed[m][1]] = kOn;
    // When badly misaligned at 25 or more, the car coasts and keeps only the steering of the
    // manoeuvre.
    if (Abs(s.value[kAiSensorHeadingError]) > 45 * kDeg && speed >= 25 * kDeg) value[kThrottle] = value[kBrake] = 0;
  } else if (entry->controlSet >= 1) {
    const AiControlSet& set = f->sets[entry->controlSet - 1];
    uint8_t evaluated[kAiChannels] = {};
    int evaluatedCount = 0;
    for (int ch = 0; ch < kAiChannels; ++ch) {
      const AiChannel& channel = set.channels[ch];
      if (channel.network == 0) continue;
      const AiNetwork& net = f->networks[channel.network - 1];
      bool done = false;
      // A network runs at most once per step, even when several channels name it. If channels use
      // networks 1, 2 and 1, the third reads the array as network 2 left it, so running network 1
      // again would change the car's behaviour.
      for (int k = 0; k < evaluatedCount; ++k) done = done || evaluated[k] == channel.network;
      if (!done) {
        AiNet_Run(net, s, f->activation);
        evaluated[evaluatedCount++] = channel.network;
      }
      // Networks share the work array: a channel reads what it holds now.
      value[ch] = gaAiWork[net.layers - 1][channel.neuron];
    }
    switch (code) {
      case 1: value[kSteerLeft] = 0; value[kSteerRight] = kOn; break;
      case 2: value[kSteerLeft] = kOn; value[kSteerRight] = 0; break;
      case 3: value[kSteerLeft] = 0; value[kSteerRight] = kOn; value[kBrake] = kOn; break;
      case 4: value[kSteerLeft] = kOn; value[kSteerRight] = 0; value[kBrake] = kOn; break;
      default: break;
    }
    // Side 255 is the steer-right side and 1 the steer-left side, so these rules turn the car
    // towards the one beside it, as long as it is not already turned 20 degrees or more that way
    // from the racing line.
    if (state.alongside == 255 && s.value[18] > -20 * kDeg) {
      value[kSteerLeft] = 0;
      value[kSteerRight] = kOn;
    } else if (state.alongside == 1 && s.value[18] < 20 * kDeg) {
      value[kSteerLeft] = kOn;
      value[kSteerRight] = 0;
    }
    if (s.value[3] <= -30001 && speed > 10 * kDeg) value[kThrottle] = 0;
    // Releases a steering lock already wound past 125 unless the heading still has at least 10
    // degrees to go in that direction. It comes last so that it also limits the avoidance steering
    // above.
    if (s.value[14] > -10 * kDeg && s.value[11] < -125) {
      value[kSteerLeft] = 0;
    } else if (s.value[14] < 10 * kDeg && s.value[11] >= 126) {
      value[kSteerRight] = 0;
    }
  }
  // While bonus 0 is active, the player-ahead flag pulls the handbrake whatever the networks or
  // the manoeuvre decided.
  const bool handbrake = (GameInfo_IsBonusActive(0) && state.playerAhead) || value[kHandbrake] > 0;
  WriteControls(car, value, handbrake);
  // Every two seconds of race the trace shows how far each driver got.
  if (Race_GetTickCount() % 50 == 0) {
    const RouteProgress* progress = Stage_GetRouteProgress(c);
    RaceTrace_Line("ai car %d step %u point %d passed %d", c, Race_GetTickCount(), p,
                   progress ? progress->pointsPassed : 0);
  }
}

int Ai_FollowRoute(int c, int probe) {
  CarState* car = CarOf(c);
  if (!car) return 0;
  const int point = Stage_GetCarRouteCursor(car);
  // Returns before any control is written, so near the route's end the caller must take over the
  // car.
  if (point + 5 > Stage_GetRouteSearchLength()) return 0;
  if (probe) return 1;
  AiSensors s;
  // 834 sets bits 1, 6, 8 and 9: the angle to the point two ahead, speed, lateral offset and
  // heading error. Path 0 leaves the racing line out.
  Ai_ReadSensors(car, 834, &s, 0);
  const int32_t speed = s.value[kAiSensorSpeed], toward = s.value[1], h = s.value[kAiSensorHeadingError];
  bool left = toward < -5 * kDeg, right = toward > 5 * kDeg, throttle, brake;
  if (Abs(h) <= 90 * kDeg) {
    // Between 50 and 70 neither pedal is pressed and the car rolls.
    throttle = speed < 50 * kDeg;
    brake = speed > 70 * kDeg;
  } else {
    left = left || h > 90 * kDeg;
    right = right || h < -90 * kDeg;
    throttle = speed < 25 * kDeg;
    brake = true;
  }
  car->steerLeft = left ? 63 : 0;
  car->steerRight = right ? 63 : 0;
  car->throttle = throttle ? 63 : 0;
  car->brake = brake ? 63 : 0;
  car->handbrake = 0;
  return 1;
}

// ---- The scripted pilot ----

int Ai_PilotControls(int c, PilotControls* out) {
  *out = PilotControls{};
  const CarState* car = CarOf(c);
  const int n = Stage_GetRouteSearchLength();
  // Two points are the least that give the last leg a direction.
  if (!car || n < 2) return 0;
  const bool loop = Stage_IsRouteLoop() != 0;
  const int p = std::clamp(RacePointOf(car), 0, n - 1);
  // Ahead along a loop wraps round; along a stage it stops at the last point.
  const auto ahead = [n, p, loop](int k) { return loop ? (p + k) % n : std::min(p + k, n - 1); };
  const int32_t heading = HeadingOf(car);
  const RoutePlace last = PointAt(n - 1), beforeLast = PointAt(n - 2);
  // Past the stage's last points (the finish lies near them) it drives on the way the
  // route last went.
  const bool pastEnd = !loop && p + kPilotAim >= n - 1;
  const int32_t aimBearing = pastEnd ? BearingBetween(beforeLast.x, beforeLast.z, last.x, last.z)
                                     : BearingBetween(car->position[0], car->position[2], PointAt(ahead(kPilotAim)).x,
                                                      PointAt(ahead(kPilotAim)).z);
  const int32_t toward = Diff(heading, aimBearing);
  // The speed allowed now: each bend ahead has its own, and the further off it lies the
  // more may be kept until it comes. Past the stage's last points nothing slows it.
  int32_t target = kPilotCruise;
  for (int k = 0; k < kPilotLookAhead && !pastEnd; ++k) {
    if (!loop && p + k + 2 >= n) break;
    const RoutePlace a = PointAt(ahead(k)), b = PointAt(ahead(k + 1)), d = PointAt(ahead(k + 2));
    const int64_t bend = Abs(Diff(BearingBetween(a.x, a.z, b.x, b.z), BearingBetween(b.x, b.z, d.x, d.z)));
    // A 30 degree bend allows 200 - 2 * 30 = 140 at the bend itself; when it is 5 points off, 40
    // is added and the car may still do 180. From 92.5 degrees on, the crawl speed is the floor.
    // The lowest allowance of all the bends looked at wins.
    const int64_t corner = std::max<int64_t>(kPilotCruise - ((bend * kPilotSlowing) >> 16), kPilotCrawl);
    target = static_cast<int32_t>(std::min<int64_t>(target, corner + static_cast<int64_t>(k) * kPilotBrakeGain));
  }
  const int32_t speed = SpeedSensor(car);
  const uint8_t on = 63;
  if (Abs(toward) <= 90 * kDeg) {
    if (toward < -kPilotDeadBand) out->steerLeft = on;
    if (toward > kPilotDeadBand) out->steerRight = on;
    if (speed < target) out->throttle = on;
    if (speed > target + kPilotBrakeMargin) out->brake = on;
  } else {
    // Facing away: full lock round at a crawl.
    (toward < 0 ? out->steerLeft : out->steerRight) = on;
    if (speed < kPilotCrawl) out->throttle = on;
    else out->brake = on;
  }
  if (Race_GetTickCount() % 50 == 0)
    RaceTrace_Line("pilot car %d step %u point %d speed %d", c, Race_GetTickCount(), p, speed >> 16);
  return 1;
}

// ---- Start ----

void Ai_SeedStart(int reuse, int newSeed) {
  const bool again = reuse && newSeed == 0;
  // The value of newSeed is never used as a seed; being non-zero only asks for a fresh one from
  // the clock.
  if (!again) gnAiStartSeed = static_cast<int32_t>(Util_ClockSeed(Host_GetFrameTime()));
  // The attract demo has to play the same each time, so its seed is fixed.
  if (GameInfo_IsAttractDemo()) gnAiStartSeed = 0;
  Util_SetRandomSeed(static_cast<uint32_t>(gnAiStartSeed));
  // The first number is thrown away. Leaving this call out would shift every car to a different
  // draw.
  Util_Random();
  const int difficulty = GameInfo_GetDifficulty();
  const int locals = Session_GetLocalRacerCount();
  for (int i = 0; i < gnAiCarCount; ++i) {
    // Drawn before local cars are skipped, so car i gets the same draw however many local racers
    // there are.
    const int32_t r = Util_Random();
    int32_t e = difficulty == 2 ? (i < 3 ? 65536 : r + 32768) : difficulty == 1 ? r + 32768 : 2 * r;
    CarState* car = i < locals ? nullptr : CarOf(i);
    if (!car) continue;
    car->engineSpeed =
        r <= 19660 ? static_cast<int32_t>(static_cast<int64_t>(car->maxEngineSpeed) * (65536 - e % 10) / 65536) : 0;
    if (again) Car_EngageFirstGear(car);
  }
}

void Ai_ReseedStart(int newSeed) { Ai_SeedStart(1, newSeed); }

void Ai_InitRace() {
  for (auto& row : gaAiWork) row[0] = kFxOne;
  for (AiCarState& c : gaAiCars) c = AiCarState{};
  Race_SetupCarControllers();
  // The count comes first so that the first seeding reaches the cars.
  gnAiCarCount = Race_GetCarCount();
  Ai_SeedStart(0, 0);
  gnAiAlongsideCount = 1;
  Cleanup_Push(Race_NoCleanup);
}

int32_t Ai_GetEdgeMargin(int c) { return c >= 0 && c < kAiCars ? gaAiCars[c].edgeMargin : 0; }
int Ai_GetPlayerAheadFlag(int c) { return c >= 0 && c < kAiCars ? gaAiCars[c].playerAhead : 0; }
int Ai_GetAlongsideSide(int c) { return c >= 0 && c < kAiCars ? gaAiCars[c].alongside : 0; }
int32_t Ai_GetStartSeed() { return gnAiStartSeed; }
