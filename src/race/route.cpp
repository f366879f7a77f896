// The stage route and each car's progress along it. All geometry is 16.16 integer
// arithmetic that wraps in 32 bits, as the stored coordinates may be anything.
#include "race/route.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/session.h"
#include "host/archive.h"
#include "host/log.h"
#include "host/util.h"

namespace {

// Within 50.0 in x and z: the route closes on itself.
constexpr int64_t kLoopReach = 0x31FFFF;
// Points within 16384.0 of the origin: any two lie less than 2^31 apart, so the
// distances taken between points stay inside 32 bits.
constexpr int32_t kWorldReach = 16384 << 16;
// Beyond 100.0 a vector is divided by 512 before squaring.
constexpr int64_t kScaleLimit = 0x640000;
// A full sweep takes several calls: a route of 1000 points needs 40.
constexpr int kSearchPerStep = 25;
// The test is "more than", so adoption comes on the 26th call in a row without a reset.
constexpr int kCallsBeforeAdoption = 25;
// Just under 100.0 on each axis, so the two squares sum to at most about 20000.0 and fit in 32
// bits.
constexpr int32_t kSnapReach = 0x63FFFF;
// 32000.0, far above the 141.4 or so that two axes within kSnapReach can give, so the first point
// in reach replaces it.
constexpr uint32_t kSnapStart = 0x7D000000;

struct DirectionCacheEntry {
  int16_t index;
  FxVector direction;
};

// The single route in use. It borrows the point bytes without copying them, so their owner must
// keep them alive until another route is set.
struct StageRoute {
  const uint8_t* points;  // null without a route
  // Points that count for racing, which may be fewer than searchLength, the whole points in the
  // file.
  int32_t pointCount;
  int32_t searchLength;
  int32_t closed;
  // Points to pass in the whole race: a closed route of 200 points over 3 laps gives 600.
  int32_t racePoints;
  // A ring of the last three directions worked out; index -1 marks an empty entry.
  DirectionCacheEntry cache[3];
  int16_t cacheWrite;
  RouteProgress rows[kRouteCars];
  RouteSearch search[2];
};

StageRoute gsStageRoute;

// Keeps the low 32 bits. The helpers below compute in 64 bits and narrow here, because overflow in
// signed 32-bit arithmetic would be undefined.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int32_t Sub(int32_t a, int32_t b) { return Wrap(static_cast<int64_t>(a) - b); }
int32_t Add(int32_t a, int32_t b) { return Wrap(static_cast<int64_t>(a) + b); }
// 16.16 product: 1.5 times 2.0 is 0x18000 * 0x20000 >> 16 = 0x30000, or 3.0.
int32_t MulShift(int32_t a, int32_t b) { return Wrap((static_cast<int64_t>(a) * b) >> 16); }
// The result is 64 bits wide because the negation of the lowest int32_t does not fit in 32.
int64_t Abs(int32_t v) { return v < 0 ? -static_cast<int64_t>(v) : v; }

// Built byte by byte, low byte first, so the point data needs no alignment and the host's byte
// order does not matter.
int32_t LoadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Does no range check; callers test InFile or stay within the route's counts first.
const uint8_t* PointBytes(int index) { return gsStageRoute.points + static_cast<size_t>(index) * kRoutePointSize; }
int32_t PointX(int index) { return LoadI32(PointBytes(index)); }
int32_t PointZ(int index) { return LoadI32(PointBytes(index) + 8); }
uint8_t PointFlags(const uint8_t* p) { return p[24]; }

// The bound is searchLength, not pointCount, so points beyond the end of the race remain readable.
bool InFile(int index) { return gsStageRoute.points && index >= 0 && index < gsStageRoute.searchLength; }

// The 16.16 square, low 32 bits.
uint32_t Square(int32_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v) * v >> 16)); }

// Both components are divided together, which keeps the direction apart from rounding. Returns
// whether it divided, so that a caller can multiply a length back.
bool Scale(int32_t* x, int32_t* z) {
  if (Abs(*x) <= kScaleLimit && Abs(*z) <= kScaleLimit) return false;
  *x /= 512;
  *z /= 512;
  return true;
}

// The sum of squares wraps at 32 bits, so callers must shrink or bound the vector beforehand.
uint32_t Length(int32_t x, int32_t z) { return Math_TableSqrt(Square(x) + Square(z)); }

// Scaled length: long vectors are measured at 1/512 and multiplied back.
int32_t ScaledLength(int32_t x, int32_t z) {
  const bool scaled = Scale(&x, &z);
  const uint32_t length = Length(x, z);
  return scaled ? Wrap(static_cast<int64_t>(length) * 512) : static_cast<int32_t>(length);
}

// Unit vector of (x, z); (0, 0) for a zero vector. A vector whose squares would not fit
// in 32 bits is scaled first, which keeps its direction.
void Normalise(int32_t x, int32_t z, int32_t* outX, int32_t* outZ) {
  const uint64_t sum = static_cast<uint64_t>(static_cast<int64_t>(x) * x >> 16) +
                       static_cast<uint64_t>(static_cast<int64_t>(z) * z >> 16);
  // Such a sum means a length of 256.0 or more, so one component is over 181 and past kScaleLimit:
  // Scale is certain to divide here.
  if (sum > UINT32_MAX) Scale(&x, &z);
  const uint32_t length = Length(x, z);
  // Guards the division below. Tiny vectors end here too: a raw component of 200 squares to 40000,
  // which the shift by 16 turns into 0.
  if (length == 0) {
    *outX = *outZ = 0;
    return;
  }
  // The reciprocal of the length in 16.16: for 2.0 (0x20000) it is 0x8000, or 0.5, and a component
  // of 2.0 then becomes 1.0.
  const int64_t k = (int64_t{1} << 32) / length;
  *outX = Wrap(x * k >> 16);
  *outZ = Wrap(z * k >> 16);
}

// With one unit vector, this is the length of the other along it.
int32_t Dot(int32_t ax, int32_t az, int32_t bx, int32_t bz) { return Add(MulShift(ax, bx), MulShift(az, bz)); }

int CarIndex(const CarState* car) { return car ? car->slot : -1; }
// Null for a null car or a slot without a row; callers rely on this as their only check of the
// slot.
RouteProgress* RowOf(const CarState* car) {
  const int c = CarIndex(car);
  return c >= 0 && c < kRouteCars ? &gsStageRoute.rows[c] : nullptr;
}
// The search slot of a local racer, or null.
RouteSearch* SearchOf(int car) {
  return car >= 0 && car < 2 && car < Session_GetLocalRacerCount() ? &gsStageRoute.search[car] : nullptr;
}

void ClearRows() {
  for (RouteProgress& r : gsStageRoute.rows) {
    r.pointIndex = r.startPointIndex = r.pointsPassed = r.backDistance = 0;
  }
  // A zero bestDistance does no harm: cursor and bestIndex both start at 0, so the first point
  // tested is the current best and its real distance overwrites the zero.
  std::memset(gsStageRoute.search, 0, sizeof gsStageRoute.search);
}

// Returns false in every case, so a caller can report and fail in one statement. A null or empty
// buffer just drops the message.
bool Fail(char* error, size_t size, const char* format, ...) {
  if (error && size) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, size, format, args);
    va_end(args);
  }
  return false;
}

// The route's direction at a point, computed.
FxVector Direction(int i) {
  int32_t inX = 0, inZ = 0, outX = 0, outZ = 0;
  // The incoming leg. Point 0 has none, even on a closed route, so its direction comes from the
  // outgoing leg alone.
  if (i > 0 && InFile(i) && InFile(i - 1)) Normalise(Sub(PointX(i), PointX(i - 1)), Sub(PointZ(i), PointZ(i - 1)), &inX, &inZ);
  // The unsigned comparison also rejects a negative index. From the last race point onward there
  // is no outgoing leg, and only the incoming one counts.
  if (static_cast<uint32_t>(i) < static_cast<uint32_t>(gsStageRoute.pointCount - 1)) {
    Normalise(Sub(PointX(i + 1), PointX(i)), Sub(PointZ(i + 1), PointZ(i)), &outX, &outZ);
  }
  FxVector d{0, 0, 0};
  // Adding two unit vectors gives the bisector whatever the leg lengths: (1, 0) and (0, 1) yield
  // about (0.71, 0.71). Opposite legs cancel to (0, 0).
  Normalise(Add(inX, outX), Add(inZ, outZ), &d.x, &d.z);
  return d;
}

// Is the point still ahead of the car along the route direction at `along`?
int32_t AheadScore(int point, int along, const CarState* car) {
  // The result is the cosine between the route direction and the line from car to point: positive
  // while the point is ahead, negative once it is passed, whatever the distance.
  int32_t vx = Sub(PointX(point), car->position[0]), vz = Sub(PointZ(point), car->position[2]);
  Scale(&vx, &vz);
  int32_t ux, uz;
  Normalise(vx, vz, &ux, &uz);
  FxVector d;
  Stage_GetRouteDirection(&d, along);
  return Dot(d.x, d.z, ux, uz);
}

// A rolling search that spreads the scan over many calls and keeps its place in the car's search
// slot. It lets a car that left the route pick up a distant point, which the single steps of the
// progress update could not reach quickly.
void SearchNearest(int car, const CarState* state, RouteProgress* row) {
  RouteSearch& s = gsStageRoute.search[car];
  const int length = gsStageRoute.searchLength;
  for (int n = 0; n < kSearchPerStep; ++n) {
    if (s.cursor >= length) s.cursor = 0;
    // The factor is 655 / 65536, about 1/100. A gap of 2000.0 becomes about 20.0, whose square
    // fits in 32 bits where the square of 2000.0 would not.
    const int32_t dx = Wrap(static_cast<int64_t>(Sub(PointX(s.cursor), state->position[0])) * 0x28F0000 >> 32);
    const int32_t dz = Wrap(static_cast<int64_t>(Sub(PointZ(s.cursor), state->position[2])) * 0x28F0000 >> 32);
    const uint32_t d = Square(dx) + Square(dz);
    // The current best is measured again whenever the cursor meets it, even if it is now farther
    // off. Otherwise a small distance from an earlier car position would shut out nearer points.
    if (d <= s.bestDistance || s.cursor == s.bestIndex) {
      s.bestDistance = d;
      s.bestIndex = s.cursor;
    }
    s.cursor = static_cast<uint16_t>(s.cursor + 1 >= length ? 0 : s.cursor + 1);
  }
  // A forward step resets this counter outside super special races, so there the search takes over
  // only when the car has gone 26 calls without passing a point. Adoption moves pointIndex but
  // leaves pointsPassed alone.
  if (++s.callsSinceAdoption > kCallsBeforeAdoption) {
    row->pointIndex = s.bestIndex;
    s.callsSinceAdoption = 0;
  }
}

}  // namespace

// Checks the bytes and works out the route's shape without changing any state. Both out and error
// may be null; out is written only on success.
bool Route_Parse(const uint8_t* data, size_t size, RouteShape* out, char* error, size_t errorSize) {
  if (!data || size < kRoutePointSize) return Fail(error, errorSize, "%zu bytes hold no whole point", data ? size : 0);
  const size_t n = size / kRoutePointSize;
  if (n > static_cast<size_t>(kRouteMaxPoints)) {
    return Fail(error, errorSize, "%zu points, more than the %d a route may hold", n, kRouteMaxPoints);
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* point = data + i * kRoutePointSize;
    for (int offset = 0; offset <= 8; offset += 8) {  // x, then z
      const int32_t v = LoadI32(point + offset);
      // One point out of range refuses the whole file, since the later distance arithmetic depends
      // on this bound.
      if (v < -kWorldReach || v > kWorldReach)
        return Fail(error, errorSize, "point %zu: %c of %.2f lies outside the world", i, offset ? 'z' : 'x',
                    v / 65536.0);
    }
  }
  // Until a timing line shortens it, the race covers every whole point. Left-over bytes at the end
  // are counted, not refused.
  RouteShape shape{static_cast<int32_t>(n), static_cast<int32_t>(n), 0, static_cast<uint32_t>(size % kRoutePointSize)};
  // Searches backwards for the last timing line, which ends the race: if it is at index 99 of 120
  // points, pointCount becomes 100. Point 0 is not tried, and without a hit all points count.
  for (size_t i = n; i >= 2; --i) {
    if (PointFlags(data + (i - 1) * kRoutePointSize) & kRouteFlagTimingLine) {
      shape.pointCount = static_cast<int32_t>(i);
      break;
    }
  }
  const uint8_t* last = data + static_cast<size_t>(shape.pointCount - 1) * kRoutePointSize;
  // Compares the last race point with the first, so it must follow the shortening above. A single
  // point is compared with itself and counts as closed.
  shape.closed = Abs(Sub(LoadI32(last), LoadI32(data))) <= kLoopReach &&
                 Abs(Sub(LoadI32(last + 8), LoadI32(data + 8))) <= kLoopReach;
  // An open route also ends at its kRouteMaxTimingLines-th timing line, counted from the start.
  if (!shape.closed) {
    int flagged = 0;
    for (int32_t i = 0; i < shape.pointCount; ++i) {
      if (!(PointFlags(data + static_cast<size_t>(i) * kRoutePointSize) & kRouteFlagTimingLine)) continue;
      if (++flagged == kRouteMaxTimingLines) {
        if (i >= 1) shape.pointCount = i + 1;
        break;
      }
    }
  }
  if (out) *out = shape;
  return true;
}

namespace {

// The cars' view of the route: every point decoded once with its direction.
CarRoutePlace* gpCarRoutePoints = nullptr;

// Rebuilds the decoded copy from gsStageRoute, so it must run after SetRoute. Without a route or
// memory the cars are given null instead of the freed array.
void HandRouteToCars() {
  Util_Free(gpCarRoutePoints);
  gpCarRoutePoints = nullptr;
  const StageRoute& r = gsStageRoute;
  if (!r.points) {
    Car_SetRoute(nullptr);
    return;
  }
  gpCarRoutePoints = static_cast<CarRoutePlace*>(Util_Alloc(sizeof(CarRoutePlace) * static_cast<size_t>(r.searchLength)));
  if (!gpCarRoutePoints) {
    Log_Print("route: no memory for the cars' view of the route; recoveries stay in place");
    Car_SetRoute(nullptr);
    return;
  }
  // Covers the points beyond the race end too, and calls Direction itself so that the small cache
  // is left alone.
  for (int i = 0; i < r.searchLength; ++i) {
    const FxVector d = Direction(i);
    gpCarRoutePoints[i] = CarRoutePlace{PointX(i), PointZ(i), d.x, d.z, PointFlags(PointBytes(i))};
  }
  // Passes the live progress rows, not a snapshot of them.
  const CarRoute view{gpCarRoutePoints, r.searchLength, r.pointCount, r.closed, r.rows};
  Car_SetRoute(&view);
}

// Clears the old route before looking at the new data, so null or refused data leaves no route at
// all. Returns 1 only when a route is set.
int SetRoute(const uint8_t* data, size_t size, const char* name) {
  StageRoute& r = gsStageRoute;
  r.points = nullptr;
  r.pointCount = r.searchLength = r.closed = r.racePoints = 0;
  // Cached directions belong to the old points; the lookup demands an index of at least 0, so -1
  // cannot match.
  for (DirectionCacheEntry& e : r.cache) e.index = -1;
  r.cacheWrite = 0;
  ClearRows();
  if (!data) return 0;
  char reason[160];
  RouteShape shape;
  if (!Route_Parse(data, size, &shape, reason, sizeof reason)) {
    Log_Print("route: %s: %s; the stage has no route", name ? name : "(route)", reason);
    return 0;
  }
  r.points = data;
  r.pointCount = shape.pointCount;
  r.searchLength = shape.filePoints;
  r.closed = shape.closed;
  r.racePoints = shape.closed ? shape.pointCount * Session_GetLapCount() : shape.pointCount;
  return 1;
}

}  // namespace

// The hand-over runs even when setting fails, so the cars drop their view of the previous route.
int Stage_SetRoute(const uint8_t* data, size_t size, const char* name) {
  const int set = SetRoute(data, size, name);
  HandRouteToCars();
  return set;
}

int Stage_NoCleanup() { return 1; }

// A null base name or an entry that is not found reaches Stage_SetRoute as null data and clears
// the route. The cleanup entry is pushed either way.
int Stage_LoadRoute(const Archive* archive, const char* fileBase) {
  char name[300];
  std::snprintf(name, sizeof name, "%s.cat", fileBase ? fileBase : "");
  uint32_t size = 0;
  const uint8_t* entry = fileBase ? Archive_Find(archive, name, nullptr, &size, 0) : nullptr;
  const int loaded = Stage_SetRoute(entry, size, name);
  Cleanup_Push(Stage_NoCleanup);
  return loaded;
}

int Race_GetRoutePointCount() { return gsStageRoute.points ? gsStageRoute.pointCount : 0; }
int Stage_GetRouteSearchLength() { return gsStageRoute.points ? gsStageRoute.searchLength : 0; }
int Stage_IsRouteLoop() { return gsStageRoute.points ? gsStageRoute.closed : 0; }
int32_t Race_GetRaceRoutePoints() { return gsStageRoute.points ? gsStageRoute.racePoints : 0; }

void Race_GetRoutePoint(int index, FxVector* out) {
  *out = InFile(index) ? FxVector{PointX(index), 0, PointZ(index)} : FxVector{0, 0, 0};
}

const uint8_t* Stage_GetRoutePoint(int index) { return InFile(index) ? PointBytes(index) : nullptr; }

// The output is zeroed first, so a bad index yields 0 and an empty point.
int Stage_ReadRoutePoint(int index, RoutePoint* out) {
  *out = RoutePoint{};
  if (!InFile(index)) return 0;
  const uint8_t* p = PointBytes(index);
  *out = RoutePoint{LoadI32(p), LoadI32(p + 4), LoadI32(p + 8), p[24], p[25],
                    {LoadI32(p + 28), LoadI32(p + 32)}, {LoadI32(p + 36), LoadI32(p + 40)}};
  return 1;
}

// Looks in the cache, then computes and overwrites the oldest entry. An index outside the file
// gives (0, 0, 0).
void Stage_GetRouteDirection(FxVector* out, int index) {
  StageRoute& r = gsStageRoute;
  for (const DirectionCacheEntry& e : r.cache) {
    if (e.index == index && index >= 0) {
      *out = e.direction;
      return;
    }
  }
  *out = InFile(index) ? Direction(index) : FxVector{0, 0, 0};
  r.cache[r.cacheWrite] = DirectionCacheEntry{static_cast<int16_t>(index), *out};
  r.cacheWrite = static_cast<int16_t>((r.cacheWrite + 1) % 3);
}

void Stage_GetRouteDirectionAt(int index, FxVector* out) { Stage_GetRouteDirection(out, index); }

RouteProgress* Stage_GetRouteProgress(int car) { return car >= 0 && car < kRouteCars ? &gsStageRoute.rows[car] : nullptr; }
RouteSearch* Stage_GetRouteSearch(int slot) { return slot >= 0 && slot < 2 ? &gsStageRoute.search[slot] : nullptr; }

int Stage_GetCarNearestRoutePoint(const CarState* car) {
  const RouteProgress* row = RowOf(car);
  return gsStageRoute.points && row ? row->pointIndex : 0;
}

int Stage_GetCarRouteCursor(const CarState* car) {
  const RouteProgress* row = RowOf(car);
  return gsStageRoute.points && row ? row->pointCursor : 0;
}

int32_t Stage_GetCarSegmentFraction(const CarState* car) {
  const RouteProgress* row = RowOf(car);
  return row ? row->segmentFraction : 0;
}

// Share of the race done, from 0 to 1.0 in 16.16. The finish test uses the present lap count,
// while racePoints was fixed when the route was set.
int32_t Stage_GetCarRaceProgress(const CarState* car) {
  const RouteProgress* row = RowOf(car);
  if (!gsStageRoute.points || !row) return 0;
  const int64_t total = gsStageRoute.closed ? static_cast<int64_t>(gsStageRoute.pointCount) * Session_GetLapCount()
                                            : gsStageRoute.pointCount;
  if (row->pointsPassed >= total) return kFxOne;
  // A closed route loaded while the lap count was 0 has no total to divide by.
  if (gsStageRoute.racePoints <= 0) return 0;
  // 150 of 600 points gives (150 << 16) / 600 = 16384, or 0.25. Backing over the start can make
  // pointsPassed negative, hence the lower clamp.
  const int64_t share = (static_cast<int64_t>(row->pointsPassed) << 16) / gsStageRoute.racePoints;
  return share < 0 ? 0 : share > kFxOne ? kFxOne : static_cast<int32_t>(share);
}

// Moves the car's place without touching pointsPassed; an index outside the file is ignored.
void Stage_SetCarRoutePoint(const CarState* car, int index) {
  RouteProgress* row = RowOf(car);
  if (!gsStageRoute.points || !row || !InFile(index)) return;
  row->pointIndex = index;
  row->pointCursor = static_cast<int16_t>(index);
  const int c = CarIndex(car);
  // Restarts the wait so the search does not replace the new point at once. Only the first two
  // slots have a search.
  if (c < 2) gsStageRoute.search[c].callsSinceAdoption = 0;
}

// Returns to startPointIndex, which survives the reset. The car number comes back unchanged even
// when it has no row.
int Route_ResetCarProgress(int car) {
  RouteProgress* row = Stage_GetRouteProgress(car);
  if (!row) return car;
  row->pointIndex = row->startPointIndex;
  row->pointsPassed = row->backDistance = 0;
  row->pointCursor = 0;
  if (car < 2) gsStageRoute.search[car] = RouteSearch{};
  return car;
}

void Stage_ResetRouteProgress() {
  for (int c = 0; c < kRouteCars; ++c) Route_ResetCarProgress(c);
}

void Stage_UpdateAllRouteProgress() {
  const int16_t* list = Car_GetActiveList();
  for (int i = Car_GetActiveCount() - 1; i >= 0; --i) {
    if (list[i] >= 0 && list[i] < Car_GetStateCount()) Stage_UpdateCarRouteProgress(Car_Get(list[i]));
  }
}

// One update: the search may adopt a point, then the index moves at most one step forward or back,
// then the fraction is worked out for the final index.
void Stage_UpdateCarRouteProgress(const CarState* car) {
  StageRoute& r = gsStageRoute;
  RouteProgress* row = RowOf(car);
  if (!r.points || !row) return;
  const int c = CarIndex(car);
  if (!InFile(row->pointIndex)) row->pointIndex = 0;  // set from outside the file
  if (!Session_IsChallengeMode() && !Session_IsSuperSpecialStage() && SearchOf(c)) SearchNearest(c, car, row);

  row->pointCursor = static_cast<int16_t>(row->pointIndex);
  if (AheadScore(row->pointIndex, row->pointIndex, car) < 0) {
    // Past the point: one step forward.
    if (r.closed) {
      // The index wraps from pointCount - 1 to 0 while pointsPassed keeps rising, so laps add up.
      if (row->pointIndex < r.pointCount - 1) {
        ++row->pointIndex;
        ++row->pointCursor;
      } else {
        row->pointIndex = 0;
        row->pointCursor = 0;
      }
      ++row->pointsPassed;
    } else {
      // On an open route the cursor moves even at the last point in the file, where the index has
      // to stay. The cursor can thus equal searchLength.
      ++row->pointCursor;
      if (row->pointIndex < r.searchLength - 1) {
        ++row->pointIndex;
        ++row->pointsPassed;
      } else {
        // One more than the race total of an open route, so race progress reads 1.0.
        row->pointsPassed = r.pointCount + 1;
      }
    }
    row->backDistance = 0;
    if (!Session_IsSuperSpecialRace() && SearchOf(c)) r.search[c].callsSinceAdoption = 0;
  } else if (row->pointIndex > 0 || r.closed) {
    // The previous point still ahead: one step back.
    const int t = row->pointIndex != 0 ? row->pointIndex : r.pointCount;
    // On a closed route index 0 stands for pointCount, so the point before it is pointCount - 1.
    const int q = t - 1;
    if (AheadScore(q, q, car) > 0) {
      const int old = row->pointIndex;
      row->pointIndex = q;
      row->pointCursor = static_cast<int16_t>(q);
      // Stepping back from the last race point of an open route ties the count to the index again:
      // with 100 points, going from 99 to 98 sets it to 98.
      if (!r.closed && t == r.pointCount - 1) {
        row->pointsPassed = t - 1;
      } else {
        --row->pointsPassed;
      }
      // Adds up the length of each leg driven backwards; the next forward step clears it.
      row->backDistance = Add(row->backDistance, ScaledLength(Sub(PointX(old), PointX(q)), Sub(PointZ(old), PointZ(q))));
    }
  }
  Stage_UpdateCarSegmentFraction(car);
}

void Stage_UpdateCarSegmentFraction(const CarState* car) {
  StageRoute& r = gsStageRoute;
  RouteProgress* row = RowOf(car);
  if (!r.points || !row) return;
  const int i = row->pointIndex;
  // Point 0 of an open route has no leg leading to it.
  if (!InFile(i) || (i == 0 && !r.closed)) {
    row->segmentFraction = 0;
    return;
  }
  const int p = i == 0 ? r.pointCount - 1 : i - 1;
  FxVector d;
  Stage_GetRouteDirection(&d, p);
  // Leg and car offset are both projected on the direction at the previous point. A leg of 40.0
  // with the car 10.0 along it gives 0.25. The result is not clamped, so a car outside the leg
  // gives less than 0 or more than 1.0.
  const int32_t along = Dot(d.x, d.z, Sub(PointX(i), PointX(p)), Sub(PointZ(i), PointZ(p)));
  const int32_t across = Dot(d.x, d.z, Sub(car->position[0], PointX(p)), Sub(car->position[2], PointZ(p)));
  // Two points at one place leave no length to divide by.
  row->segmentFraction = along == 0 ? 0 : Wrap((static_cast<int64_t>(across) * 65536) / along);
}

// Puts the car at the nearest point of a closed route and makes that its start point, the one
// Route_ResetCarProgress goes back to.
void Stage_SnapCarToRoute(const CarState* car) {
  StageRoute& r = gsStageRoute;
  RouteProgress* row = RowOf(car);
  if (!r.points || !r.closed || r.pointCount <= 0 || !row) return;
  uint32_t best = kSnapStart;
  int found = -1;
  for (int i = 0; i < r.pointCount; ++i) {
    const int32_t dx = Sub(PointX(i), car->position[0]), dz = Sub(PointZ(i), car->position[2]);
    // Skipping far points also keeps the squares in Length from wrapping, which could make a
    // distant point look near.
    if (Abs(dx) > kSnapReach || Abs(dz) > kSnapReach) continue;
    const uint32_t length = Length(dx, dz);
    if (length < best) {
      best = length;
      found = i;
    }
  }
  // With no point in reach the row keeps its earlier values.
  if (found >= 0) row->pointIndex = row->startPointIndex = found;
}
