// The soft shadow every race car casts on the ground: four wheel quads, a footprint
// octagon under the body and, in the full form, the car's side outline thrown away from
// the sun. Shapes are computed once per frame and car, then queued per view as
// translucent effect triangles.
#include <cstdlib>
#include <cstring>

#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "gfx/device/device.h"
#include "host/util.h"
#include "render/camera_internal.h"
#include "render/car_draw_internal.h"
#include "render/imports.h"

// Builds and draws the race cars' soft ground shadows in 16.16 fixed point. Shadow_InitRace
// allocates a record per car and loads the outlines, while one light direction is shared by the
// cars. Each frame Shadow_UpdateCars has to run before Shadow_DrawCars: it writes wheel quads,
// body quad and cast outline into the car's record, and drawing works on a copy, so one update
// serves several views. Within an update the body quad comes before the outline, which needs its
// axes and extents. A separate pass at the end goes the other way and lays stage shadows on the
// cars.
ShadowLight gsShadowLight = {kFxOne, 0, kFxOne};
CarShadow* gpCarShadows = nullptr;
int32_t gnCarShadowCount = 0;

namespace {

constexpr int kMaxRecords = 13;  // 13 + 5 points have a ground cache
// Lower limit for the dot product of the car's up axis and the ground normal. Wheel strength and
// sideways throw are zero here and rise about five times as fast as the dot product, so 0.9 gives
// about a half and 1.0 full effect.
constexpr int32_t kTiltStart = 52428;   // 0.8
constexpr int32_t kWheelDrop = -22937;  // -0.35
constexpr int32_t kHalfLength = 22937;  // 0.35
// Used twice: it narrows the wheel quads of cars with kRenderNarrowShadow, and it places the inner
// ring of the body octagon in Shadow_Draw. A change affects both.
constexpr int32_t kNarrow = 39321;      // 0.6
constexpr int32_t kFlatLimit = 64880;   // 0.99
constexpr int32_t kSettleStep = 32768;  // 0.5
constexpr int32_t kMinSpacing = 98304;  // 1.5 degrees
constexpr uint32_t kShadowFlags = kEffectNoDepthWrite | kEffectQueueA;

// Indexed by model type. The first factor scales the edges between points 1-2 and 0-3, the second
// those between 1-0 and 2-3.
constexpr int32_t kBoxFactors[14][2] = {
    {65536, 65536}, {67371, 68157}, {64094, 65536}, {67436, 67108}, {63307, 65536}, {64880, 67764}, {61407, 65142},
    {70385, 65142}, {47382, 55508}, {58785, 69468}, {58392, 67043}, {60358, 65208}, {61931, 65142}, {61931, 65142},
};

struct OutlineRecord {
  int32_t along, height;
};

// A car slot's outline, read field by field from section 1 of its information file.
struct ShadowDefinition {
  int32_t recordCount;  // 0: no outline; the car draws no cast shadow
  // The run of records left out of the drawn outline once the car has kRenderCarPanelLost.
  int32_t firstDropped, droppedCount;
  // castBase is a height common to the whole outline: it shifts even a record of height 0 away
  // from the sun.
  int32_t castBase, wheelHalfWidth;
  OutlineRecord records[kMaxRecords];
};
ShadowDefinition gaShadowDefinitions[kCarPoseCars];

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

FxVector V(int32_t x, int32_t y, int32_t z) { return FxVector{x, y, z}; }
FxVector Half(const FxVector& a) { return V(a.x >> 1, a.y >> 1, a.z >> 1); }
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool SimpleShadows() { return gpDisplaySettings && (gpDisplaySettings->flags & kDisplaySimpleShadows) != 0; }

// A wheel that came off lies under the race scene root.
bool WheelAttached(const RenderCar* car, int w) {
  const SceneNode* node = car->wheelNodes[w];
  SceneNode* root = gsRenderImports.raceSceneRoot();
  return !node || !root || node->parent != root;
}

int ActiveCars(const int16_t** list) {
  *list = gsRenderCars.active;
  return gsRenderCars.activeCount;
}

bool NarrowShadow(const RenderCar* car) { return (car->narrowTyres & kRenderNarrowShadow) != 0; }

const ShadowDefinition* DefinitionOf(const RenderCar* car) {
  return car->slot >= 0 && car->slot < kCarPoseCars ? &gaShadowDefinitions[car->slot] : nullptr;
}

// Clears the definition first, so a null section leaves a slot without an outline. The section's
// length is not passed in: the caller must supply 12 bytes plus 8 per record read, which is 116
// bytes for 13 records.
void ReadDefinition(ShadowDefinition* d, const uint8_t* section) {
  *d = ShadowDefinition{};
  if (!section) return;
  // The clamp keeps the last outline entry, n + 4, at 17 or below, within the 18 points that
  // Settle handles.
  const int n = section[0] > kMaxRecords ? kMaxRecords : section[0];
  d->firstDropped = section[1];
  d->droppedCount = section[2];
  d->castBase = Le32(section + 4);
  d->wheelHalfWidth = Le32(section + 8);
  for (int i = 0; i < n; ++i) {
    d->records[i].along = Le32(section + 12 + 8 * i);
    d->records[i].height = Le32(section + 16 + 8 * i);
  }
  // The full form divides by the first record's length along the car.
  d->recordCount = n > 0 && d->records[0].along != 0 ? n : 0;
}

// Working values of one Shadow_UpdateCar call. The pointers refer to the global pose tables, q is
// the body origin projected onto the ground plane, and PlaceBodyQuad fills in the axes and the
// half extents e and d for BuildOutline.
struct Frame {
  FxVector r0, r1, t, n, q;
  const FxMatrix* body;
  const FxMatrix* wheels;
  const FxVector* corners;
  const int32_t* groundHeights;
  FxVector axis1, axis2;
  int32_t e, d;
};

// Lays a quad on the ground under each attached wheel. Strength is the product of two fades, one
// for the car's tilt against the ground and one for the wheel's clearance.
void PlaceWheelQuads(const RenderCar* car, CarShadow* s, const Frame& f, const ShadowDefinition* def) {
  const int32_t fade = Clamp(
      static_cast<int32_t>(static_cast<int64_t>(Math_FxSub(Math_DotProduct(f.r1, f.n), kTiltStart)) * 5), 0, kFxOne);
  FxVector drop = Math_ScaleVector(f.r1, kWheelDrop);
  // The drop is applied before the clearance is measured, so bonus 6 lowers the probe by 0.875
  // instead of 0.35 and the shadows stay strong at a greater wheel height.
  if (GameInfo_IsBonusActive(6)) drop = Math_ScaleVector(drop, kFxOne * 5 / 2);
  int32_t halfWidth = def ? def->wheelHalfWidth : 0;
  if (NarrowShadow(car)) halfWidth = Math_FxMul(halfWidth, kNarrow);
  for (int w = 0; w < 4; ++w) {
    // A detached wheel keeps its old quad and strength. Shadow_Draw makes the same test, so the
    // stale values are not drawn.
    if (!WheelAttached(car, w)) continue;
    const FxMatrix& wm = f.wheels[w];
    FxVector offset;
    const FxVector local = Math_MatrixRow(wm, 3);
    Math_RotateVector(&offset, &local, f.body);
    FxVector p = Math_AddVectors(Math_AddVectors(f.t, offset), drop);
    FxVector normal{0, kFxOne, 0};
    int16_t surface = 0, material = 0;
    // The height found by the previous update goes in as the last argument and is replaced by the
    // new result on the next line.
    const int32_t h = gsRenderImports.groundSurface(&p, &normal, &s->wheelTriangles[w], &surface, &material,
                                                   s->wheelGroundY[w]);
    s->wheelGroundY[w] = h;
    const int32_t above = Math_FxSub(p.y, h);
    p.y = h;
    int32_t height = kFxOne;
    // Clearance fades the shadow out over a quarter unit: 0.125 above the ground gives 0.5, and
    // from just under 0.25 it is 0. A probe at or below the ground keeps full strength.
    if (above > 0) {
      const int64_t four = 4 * static_cast<int64_t>(above);
      height = four >= 65533 ? 0 : static_cast<int32_t>(kFxOne - four);
    }
    s->wheelStrength[w] = Math_FxMul(fade, height);
    FxVector axle;
    const FxVector row2 = Math_MatrixRow(wm, 2);
    Math_RotateVector(&axle, &row2, f.body);
    const FxVector across = Math_ScaleVector(axle, halfWidth);
    const FxVector cross = Math_CrossProduct(f.r1, axle);
    const FxVector along = Math_ScaleVector(cross, kHalfLength);
    FxVector c[4] = {
        Math_AddVectors(Math_AddVectors(p, across), along), Math_AddVectors(Math_SubVectors(p, across), along),
        Math_SubVectors(Math_AddVectors(p, across), along), Math_SubVectors(Math_SubVectors(p, across), along)};
    // Removes each corner's offset along the ground normal, so the quad lies in the plane through
    // p even when the wheel is steered or cambered.
    for (int k = 0; k < 4; ++k)
      s->wheelQuads[w][k] =
          Math_SubVectors(c[k], Math_ScaleVector(normal, Math_DotProduct(normal, Math_SubVectors(c[k], p))));
  }
}

// Scales the segment about its midpoint, moving both ends. With k at 0.5, ends at 0 and 4 become 1
// and 3.
void RescaleEdge(FxVector* p, FxVector* q, int32_t k) {
  const FxVector h = Half(Math_SubVectors(*p, *q));
  const FxVector m = Math_AddVectors(*q, h);
  const FxVector hk = Math_ScaleVector(h, k);
  *p = Math_AddVectors(m, hk);
  *q = Math_SubVectors(m, hk);
}

// Writes points 0 to 3 in order around the body. Box shadows of cars that are not tumbling use the
// ground corners directly; the others get a rectangle around q in the ground plane. Only the
// second path sets the axes and extents that BuildOutline reads.
void PlaceBodyQuad(const RenderCar* car, CarShadow* s, Frame& f) {
  f.e = f.d = 0;
  if (s->boxShadow && !(car->flags & kRenderCarTumbling)) {
    constexpr int kCorner[4] = {1, 0, 2, 3};
    for (int i = 0; i < 4; ++i) {
      s->points[i] = f.corners[kCorner[i]];
      s->points[i].y = f.groundHeights[kCorner[i]];
    }
    const int type = car->modelType;
    // Scaling applies only where model type and car class differ. The edges are scaled in two
    // passes, the second working on corners already moved by the first.
    if (type >= 0 && type < 14 && type != car->carClass) {
      RescaleEdge(&s->points[1], &s->points[2], kBoxFactors[type][0]);
      RescaleEdge(&s->points[0], &s->points[3], kBoxFactors[type][0]);
      RescaleEdge(&s->points[1], &s->points[0], kBoxFactors[type][1]);
      RescaleEdge(&s->points[2], &s->points[3], kBoxFactors[type][1]);
    }
    return;
  }
  const int32_t facing = Math_DotProduct(f.r0, f.n);
  // When row 0 is nearly parallel to the ground normal, as with a car standing on end, its
  // projection into the plane is too short to give a direction, so row 1 takes its place.
  const FxVector source = facing > kFlatLimit || facing < -kFlatLimit ? f.r1 : f.r0;
  f.axis1 = Math_UnitVector(Math_SubVectors(source, Math_ScaleVector(f.n, Math_DotProduct(f.n, source))));
  const FxVector& a = f.axis1;
  f.axis2 = Math_CrossProduct(a, f.n);
  // Finds the furthest reach of the eight box corners along each axis. Only positive reach counts,
  // and the rectangle mirrors it to both sides of q.
  for (int i = 0; i < 8; ++i) {
    const FxVector r = Math_SubVectors(f.corners[i], f.t);
    const int32_t e = Math_DotProduct(f.axis1, r), d = Math_DotProduct(f.axis2, r);
    if (e > f.e) f.e = e;
    if (d > f.d) f.d = d;
  }
  const FxVector ea = Math_ScaleVector(f.axis1, f.e), db = Math_ScaleVector(f.axis2, f.d);
  s->points[0] = Math_SubVectors(Math_AddVectors(f.q, ea), db);
  s->points[1] = Math_AddVectors(Math_AddVectors(f.q, ea), db);
  s->points[2] = Math_AddVectors(Math_SubVectors(f.q, ea), db);
  s->points[3] = Math_SubVectors(Math_SubVectors(f.q, ea), db);
}

// Maps record i to its slot in points. Entries 4 to n + 4 hold n records and one extra point,
// which comes first or last. With n = 3 and extraFirst set, records 0, 1, 2 land in 5, 6, 7 going
// forward and in 7, 6, 5 going backward. BuildOutline must have set both flags first.
int RecordEntry(const CarShadow* s, int n, int i) {
  return s->recordsForward ? 4 + s->extraFirst + i : 3 + s->extraFirst + n - i;
}

// Throws the side outline onto the ground plane, on the flank facing away from the sun. Positions
// are sums along axis1 and axis2 from q, and the entries are ordered so that Shadow_Draw can walk
// the rim without crossing itself.
void BuildOutline(CarShadow* s, const Frame& f, const ShadowDefinition& def) {
  const int n = def.recordCount;
  // Fits the outline to the measured car: record 0 lands at distance e along axis1 before any
  // shift. ReadDefinition gives a zero first length a record count of 0, which keeps such an
  // outline from reaching this division.
  const int32_t scale = static_cast<int32_t>((static_cast<int64_t>(f.e) << 16) / def.records[0].along);
  int32_t a = 0, b = 0;
  if (f.axis1.x != 0 || f.axis1.z != 0) {
    const FxVector flat = Math_UnitVector(V(f.axis1.x, 0, f.axis1.z));
    a = flat.x;
    b = flat.z;
  }
  const int32_t k = gsShadowLight.stretch;
  const int32_t dot = Math_FxAdd(Math_FxMul(a, gsShadowLight.dirX), Math_FxMul(b, gsShadowLight.dirZ));
  // The light direction split across the car and along it, each times the stretch. The sign of
  // lateral picks the flank, the sign of along the end the shadow leans toward.
  const int32_t lateral =
      Math_FxMul(k, Math_FxSub(Math_FxMul(a, gsShadowLight.dirZ), Math_FxMul(b, gsShadowLight.dirX)));
  const int32_t along = Math_FxMul(k, dot);
  const int32_t tilt = Math_DotProduct(f.r1, f.n);
  const int32_t throwFade =
      tilt < kTiltStart ? 0 : Clamp(static_cast<int32_t>((static_cast<int64_t>(tilt - kTiltStart) * 327660) >> 16), 0, kFxOne);
  const int32_t sigma = lateral >= 0 ? 1 : -1;
  s->recordsForward = lateral >= 0;
  s->extraFirst = lateral >= 0 ? along >= 0 : along < 0;
  // The rim starts here and uses this corner, the next one and the one before it. The fourth
  // corner is omitted because the cast outline covers it. With both components positive the start
  // is 3, the rim takes 3, 0 and 2, and corner 1 is left out.
  s->startCorner = static_cast<int16_t>(lateral >= 0 ? (along >= 0 ? 3 : 0) : (along >= 0 ? 2 : 1));
  const int end = along >= 0 ? 0 : n - 1;
  // The whole outline moves by the throw of its leading end record, so that end lands where its
  // own height puts it.
  const int32_t shiftAlong = Math_FxMul(Math_FxAdd(def.castBase, def.records[end].height), along);
  const int32_t sideOffset = Math_FxAdd(sigma * f.d, Math_FxMul(def.castBase, lateral));
  const int32_t throwBy = Math_FxMul(throwFade, lateral);
  const int32_t blend = dot < 0 ? -dot : dot;
  int32_t ce = 0, fe = 0;
  for (int i = 0; i < n; ++i) {
    int32_t al = def.records[i].along;
    // Inner records slide toward their neighbour on the leading side, by the share of the light
    // that runs along the car. Light straight across leaves them in place; light straight along
    // puts them at the neighbour's position. The end records stay fixed.
    if (i > 0 && i < n - 1) {
      const int j = along >= 0 ? i - 1 : i + 1;
      al = Math_FxAdd(al, Math_FxMul(Math_FxSub(def.records[j].along, al), blend));
    }
    const int32_t c = Math_FxMul(Math_FxAdd(al, shiftAlong), scale);
    // Distance from q along axis2: half width plus throw. With d at 1.0, castBase 0, height 1.0
    // and throwBy 0.5 the point lies 1.5 out.
    const int32_t fv = Math_FxAdd(Math_FxMul(def.records[i].height, throwBy), sideOffset);
    s->points[RecordEntry(s, n, i)] =
        Math_AddVectors(Math_AddVectors(f.q, Math_ScaleVector(f.axis2, fv)), Math_ScaleVector(f.axis1, c));
    if (i == end) {
      ce = c;
      fe = fv;
    }
  }
  // The extra point is the leading end record carried over to the opposite flank, a full body
  // width of 2 * d away, which closes the far side of the cast shape.
  s->points[s->extraFirst ? 4 : n + 4] = Math_AddVectors(
      Math_AddVectors(f.q, Math_ScaleVector(f.axis2, Math_FxSub(fe, 2 * sigma * f.d))), Math_ScaleVector(f.axis1, ce));
  s->pointCount = static_cast<int16_t>(n + 5);
}

// Angle of a point around Q from axis1, degrees 16.16.
int32_t AngleOf(const FxVector& u, const FxVector& axis1) {
  // An arc cosine made from the arc sine, in 4096 steps per turn; 5760 is one step in 16.16
  // degrees. A dot product of 0 gives 1024 steps, or 90 degrees. The result does not tell the two
  // sides of axis1 apart, so SpaceOutline is given sigma.
  const int32_t steps = 1024 - static_cast<int16_t>(Math_ArcSin(Math_DotProduct(u, axis1)));
  return steps * 5760;
}

// Keeps the records at least 1.5 degrees apart as seen from q, so the triangle fan does not fold
// back on itself. A record too close to its predecessor is turned about q at unchanged distance:
// after one at 40 degrees, one at 40.5 moves to 41.5.
void SpaceOutline(CarShadow* s, const Frame& f, int n, int32_t sigma) {
  int32_t prev = 0;
  for (int i = 0; i < n; ++i) {
    FxVector& p = s->points[RecordEntry(s, n, i)];
    const FxVector rel = Math_SubVectors(p, f.q);
    const int32_t dist = Math_VectorLength(&rel);
    const int32_t angle = AngleOf(Math_UnitVector(rel), f.axis1);
    if (i == 0) {
      prev = angle;
      continue;
    }
    const int32_t target = Math_FxAdd(prev, kMinSpacing);
    if (angle >= target) {
      prev = angle;
      continue;
    }
    // Rounds the angle to the nearest sine table step; 41.5 degrees becomes index 472. The cosine
    // is read a quarter turn, 1024 entries, further on.
    const int64_t index = (static_cast<int64_t>(target) * 4096 + 360 * 65536 / 2) / (360 * 65536);
    const int32_t sine = gaSineTable[index & 4095], cosine = gaSineTable[(index + 1024) & 4095];
    const FxVector dir =
        Math_UnitVector(Math_AddVectors(Math_ScaleVector(f.axis1, cosine), Math_ScaleVector(f.axis2, sigma * sine)));
    p = Math_AddVectors(f.q, Math_ScaleVector(dir, dist));
    prev = target;
  }
}

// Moves each point to the ground below it, but by no more than 0.5 from its computed height. At a
// drop of 3.0 a point goes down only 0.5, so the shadow does not stretch down the edge.
void Settle(CarShadow* s) {
  for (int i = 0; i < s->pointCount && i < 18; ++i) {
    FxVector normal{0, kFxOne, 0};
    int16_t material = 0;
    const int32_t h =
        gsRenderImports.groundHeight(&s->points[i], &normal, &s->pointTriangles[i], &material, s->pointGroundY[i]);
    s->pointGroundY[i] = h;
    const int32_t d = Math_FxSub(h, s->points[i].y);
    if (d <= kSettleStep && d >= -kSettleStep) {
      s->points[i].y = h;
    } else {
      s->points[i].y = Math_FxAdd(s->points[i].y, d > 0 ? kSettleStep : -kSettleStep);
    }
  }
}

CarShadow* RecordOf(const RenderCar* car) {
  if (!gpCarShadows || car->slot < 0 || car->slot >= gnCarShadowCount || car->slot >= kCarPoseCars) return nullptr;
  return &gpCarShadows[car->slot];
}

// ---- Drawing ----

EffectPoint Point(const FxVector& p, const uint8_t rgb[3], uint8_t alpha) {
  EffectPoint e{};
  e.x = p.x;
  e.y = p.y;
  e.z = p.z;
  std::memcpy(e.colour, rgb, 3);
  e.colour[3] = alpha;
  return e;
}

void Triangle(const FxVector& a, uint8_t aa, const FxVector& b, uint8_t ab, const FxVector& c, uint8_t ac,
              const uint8_t rgb[3]) {
  const EffectPoint pa = Point(a, rgb, aa), pb = Point(b, rgb, ab), pc = Point(c, rgb, ac);
  Render_QueueEffectTriangle(nullptr, &pa, &pb, &pc, nullptr, kShadowFlags);
}

// Moves points one unit toward the camera so the shadow does not coincide with the ground surface.
// Run it on a copy, as Shadow_Draw does, or the shift would add up over views. An invalid view or
// missing camera leaves the points alone.
void PullTowardCamera(int view, CarShadow* s) {
  const SceneNode* camera = view >= 0 && view < kCamViews ? gaCameraViews[view].cameraNode : nullptr;
  if (!camera) return;
  const FxVector cam{camera->localMatrix[12], camera->localMatrix[13], camera->localMatrix[14]};
  auto pull = [&](FxVector& p) {
    const FxVector d = Math_SubVectors(cam, p);
    const int32_t l = Math_VectorLength(&d);
    // Points within two units stay put, which also keeps the division away from zero. At distance
    // 4.0 the inverse is 0.25, making d a unit vector.
    if (l <= 2 * kFxOne) return;
    const auto inverse = static_cast<int32_t>((int64_t{1} << 32) / l);
    p = Math_AddVectors(p, Math_ScaleVector(d, inverse));
  };
  for (int i = 0; i < s->pointCount && i < 26; ++i) pull(s->points[i]);
  if (s->wheelShadows)
    for (auto& quad : s->wheelQuads)
      for (FxVector& c : quad) pull(c);
}

FxVector Lerp16(const FxVector& p, const FxVector& q, int32_t k) {
  return Math_AddVectors(p, Math_ScaleVector(Math_SubVectors(q, p), k));
}

}  // namespace

// Replaces any earlier records. A count of zero or less succeeds with no records; a failed
// allocation returns false with the old ones already gone.
bool Shadow_AllocCars(int count) {
  Shadow_FreeCars();
  if (count <= 0) return true;
  auto* records = static_cast<CarShadow*>(Util_Alloc(static_cast<uint64_t>(count) * sizeof(CarShadow)));
  if (!records) return false;
  std::memset(records, 0, static_cast<size_t>(count) * sizeof(CarShadow));
  gpCarShadows = records;
  gnCarShadowCount = count;
  return true;
}

int Shadow_FreeCars() {
  Util_Free(gpCarShadows);
  gpCarShadows = nullptr;
  gnCarShadowCount = 0;
  return 1;
}

bool Shadow_InitRace(int count) {
  if (!Shadow_AllocCars(count)) return false;
  Cleanup_Push(Shadow_FreeCars);
  const int mode = GameInfo_GetGameMode();
  const bool challenge = mode == 5 || mode == 6 || mode == 7;
  for (int i = 0; i < gnCarShadowCount; ++i) {
    CarShadow& s = gpCarShadows[i];
    // In game modes 5, 6 and 7 every car but the first gets the plain box shadow.
    s.boxShadow = challenge && i != 0;
    s.wheelShadows = 1;
    s.strength = 39321;
    for (int32_t& w : s.wheelStrength) w = kFxOne;
  }
  // Goes through all slots, not just the allocated ones, so that slots without a car lose the
  // outline of an earlier race.
  for (int i = 0; i < kCarPoseCars; ++i) {
    const RenderCar* car = i < gnCarShadowCount ? Render_GetPresentCar(i) : nullptr;
    ReadDefinition(&gaShadowDefinitions[i], car ? car->shadowOutline : nullptr);
  }
  return true;
}

void Shadow_SetDefinition(int slot, const uint8_t* section) {
  if (slot >= 0 && slot < kCarPoseCars) ReadDefinition(&gaShadowDefinitions[slot], section);
}

// Stores the horizontal direction away from the sun at unit length, and a stretch that falls from
// 2 at the horizon to 0 overhead. A sun of (0.6, 0.8, 0) gives dirX -1.0 and stretch 0.4. With no
// horizontal part the direction stays zero, so nothing is thrown.
void Shadow_SetLightDirection(const FxVector* v) {
  if (!v) return;
  int32_t x = v->x, z = v->z;
  const auto s = static_cast<uint32_t>(Math_FxAdd(Math_FxMul(x, x), Math_FxMul(z, z)));
  const uint32_t root = s ? Math_TableSqrt(s) : 0;
  if (root != 0) {
    x = -static_cast<int32_t>((static_cast<int64_t>(x) << 16) / static_cast<int64_t>(root));
    z = -static_cast<int32_t>((static_cast<int64_t>(z) << 16) / static_cast<int64_t>(root));
  }
  gsShadowLight.dirX = x;
  gsShadowLight.dirZ = z;
  gsShadowLight.stretch = Math_FxSub(2 * kFxOne, 2 * v->y);
}

void Shadow_SetCarStrength(int car, int32_t strength) {
  if (gpCarShadows && car >= 0 && car < gnCarShadowCount) gpCarShadows[car].strength = strength;
}

void Shadow_UpdateCar(const RenderCar* car) {
  CarShadow* s = car ? RecordOf(car) : nullptr;
  if (!s) return;
  const int c = car->slot;
  const CarRenderPose& pose = gaCarPoseDrawn[c];
  Frame f{};
  f.body = &pose.bodyMatrix;
  f.r0 = Math_MatrixRow(pose.bodyMatrix, 0);
  f.r1 = Math_MatrixRow(pose.bodyMatrix, 1);
  f.t = Math_MatrixRow(pose.bodyMatrix, 3);
  f.n = pose.groundNormal;
  f.wheels = gaCarWheelMatrices[c];
  f.corners = gaCarBoxCorners[c];
  f.groundHeights = pose.groundHeights;
  const FxVector anchor{f.corners[0].x, pose.groundHeights[0], f.corners[0].z};
  // Projects the body origin onto the plane through box corner 0 at its ground height, along the
  // ground normal. On level ground at height 0, an origin at 0.5 gives q at 0.
  f.q = Math_AddVectors(f.t, Math_ScaleVector(f.n, Math_DotProduct(f.n, Math_SubVectors(anchor, f.t))));
  const ShadowDefinition* def = DefinitionOf(car);
  if (s->wheelShadows) PlaceWheelQuads(car, s, f, def);
  PlaceBodyQuad(car, s, f);
  // Four points mean no cast outline, which Shadow_Draw recognises by the count. Box shadows also
  // skip Settle.
  if (s->boxShadow || SimpleShadows() || !def || def->recordCount == 0) {
    s->pointCount = 4;
    if (s->boxShadow) return;
  } else {
    BuildOutline(s, f, *def);
    SpaceOutline(s, f, def->recordCount, s->recordsForward ? 1 : -1);
  }
  Settle(s);
}

void Shadow_Draw(const RenderCar* car, int view) {
  const CarShadow* record = car ? RecordOf(car) : nullptr;
  if (!record) return;
  const ShadowDefinition* def = DefinitionOf(car);
  CarShadow s = *record;
  uint8_t colour[4];
  int32_t sceneStrength = 0;
  Scene_GetShadowColour(colour, &sceneStrength);
  PullTowardCamera(view, &s);
  if (s.wheelShadows) {
    for (int w = 0; w < 4; ++w) {
      if (!WheelAttached(car, w) || s.wheelStrength[w] == 0) continue;
      // Scales strength to an alpha of at most 230; a strength of 0.5 gives 115.
      const auto a = static_cast<uint8_t>((static_cast<int64_t>(s.wheelStrength[w]) * 0xE60000) >> 32);
      const FxVector* c = s.wheelQuads[w];
      // The middle line across the quad carries the alpha and the front and rear edges have none,
      // so a wheel shadow fades only lengthwise.
      const FxVector m02 = Math_AddVectors(c[2], Half(Math_SubVectors(c[0], c[2]))),
                     m13 = Math_AddVectors(c[3], Half(Math_SubVectors(c[1], c[3])));
      Triangle(c[0], 0, c[1], 0, m02, a, colour);
      Triangle(m02, a, c[1], 0, m13, a, colour);
      Triangle(m02, a, m13, a, c[2], 0, colour);
      Triangle(m13, a, c[3], 0, c[2], 0, colour);
    }
  }
  const FxVector centre = Math_AddVectors(s.points[2], Half(Math_SubVectors(s.points[0], s.points[2])));
  // Reverses the n + 5 set by BuildOutline; a body quad alone gives -1 and skips the cast part.
  const int n = s.pointCount - 5;
  if (!s.boxShadow && !SimpleShadows() && n > 0 && def) {
    bool dropped[26]{};
    if (car->flags & kRenderCarPanelLost) {
      for (int i = def->firstDropped; i < def->firstDropped + def->droppedCount && i < n; ++i)
        dropped[RecordEntry(&s, n, i)] = true;
    }
    FxVector outer[26];
    int count = 0;
    const int sc = s.startCorner;
    outer[count++] = s.points[sc & 3];
    outer[count++] = s.points[(sc + 1) & 3];
    for (int e = 4; e <= n + 4; ++e)
      if (!dropped[e]) outer[count++] = s.points[e];
    outer[count++] = s.points[(sc + 3) & 3];
    // Car strength sets the width of the soft rim, not the opacity. At 1.0 the solid part reaches
    // 0.99 of the way from centre to rim; at the initial 0.6 it reaches about 0.93.
    const int32_t k = 64880 - static_cast<int32_t>((static_cast<int64_t>(kFxOne - s.strength) * 9175) >> 16);
    const auto a = static_cast<uint8_t>((static_cast<int64_t>(car->terrainLight) * sceneStrength) >> 32);
    for (int i = 0; i < count; ++i) {
      const FxVector& oa = outer[i];
      const FxVector& ob = outer[(i + 1) % count];
      const FxVector ia = Lerp16(centre, oa, k), ib = Lerp16(centre, ob, k);
      Triangle(ia, a, centre, a, ib, a, colour);
      Triangle(oa, 0, ia, a, ob, 0, colour);
      Triangle(ob, 0, ia, a, ib, a, colour);
    }
  }
  FxVector outer[8], inner[8];
  for (int e = 0; e < 4; ++e) {
    const FxVector& p = s.points[e];
    const FxVector& q = s.points[(e + 1) & 3];
    // Each edge gives two points, 5 percent in from its ends, which cuts the four corners into an
    // octagon. The last one wraps round to index 0.
    outer[(2 * e + 1) % 8] = Lerp16(p, q, 3276);
    outer[(2 * e + 2) % 8] = Lerp16(p, q, 62259);
  }
  for (int i = 0; i < 8; ++i) inner[i] = Lerp16(centre, outer[i], kNarrow);
  uint8_t h = 255;
  if (!s.boxShadow) {
    int32_t lowest = INT32_MAX;
    for (int k = 0; k < 8; ++k) {
      const int32_t c = Math_FxSub(car->contactPoints[k][1], car->groundHeights[k]);
      if (c < lowest) lowest = c;
    }
    // The body shadow fades by the lowest contact point's clearance: 0.25 gives alpha 127, 0.5 or
    // more gives 0. One contact on the ground keeps it at 255.
    if (lowest >= 1) {
      const int64_t twice = 2 * static_cast<int64_t>(lowest) > kFxOne ? kFxOne : 2 * static_cast<int64_t>(lowest);
      h = static_cast<uint8_t>(((kFxOne - twice) * 0xFF0000) >> 32);
    }
  }
  for (int i = 1; i <= 8; ++i) {
    const int p = i - 1, q = i % 8;
    Triangle(inner[q], h, inner[p], h, centre, h, colour);
    Triangle(outer[p], 0, inner[p], h, outer[q], 0, colour);
    Triangle(inner[p], h, inner[q], h, outer[q], 0, colour);
  }
}

void Shadow_UpdateCars() {
  const int16_t* list = nullptr;
  const int count = ActiveCars(&list);
  for (int i = 0; list && i < count; ++i) {
    const RenderCar* car = Render_GetPresentCar(list[i]);
    if (car && !(car->flags & (kRenderCarGhost | kRenderCarHidden))) Shadow_UpdateCar(car);
  }
}

// A negative onlyCar draws the whole list. The hiddenFromView bits are consulted for views 0 and 1
// only.
void Shadow_DrawCars(const int16_t* list, int count, int view, int onlyCar) {
  if (view < 0 || view > 7) return;
  for (int i = 0; list && i < count; ++i) {
    if (onlyCar >= 0 && list[i] != onlyCar) continue;
    const RenderCar* car = Render_GetPresentCar(list[i]);
    if (!car || (car->flags & kRenderCarGhost) || (view < 2 && (car->hiddenFromView >> view & 1))) continue;
    // The car's detail for the view leaves its shadow out where the car is not drawn.
    if (!(car->shadowMask & (1u << view))) continue;
    Shadow_Draw(car, view);
  }
}

// Gathers the casters around each car node and applies them to it, between Shadow_BeginFrame and
// Shadow_EndFrame. Nodes with no caster in reach are left untouched.
void Shadow_CastStageOnCars() {
  const int16_t* list = nullptr;
  const int count = ActiveCars(&list);
  Shadow_BeginFrame();
  for (int i = 0; list && i < count; ++i) {
    const RenderCar* car = Render_GetPresentCar(list[i]);
    if (!car || (car->flags & kRenderCarHidden)) continue;
    for (SceneNode* node : {car->primaryNode, car->secondaryNode}) {
      if (!node) continue;
      const int32_t cell = Grid_CellOfPoint(reinterpret_cast<const FxVector*>(&node->worldMatrix[12]));
      if (Shadow_GatherCasters(node, car->boundingRadius, cell) > 0) Shadow_ApplyToCarNode(node, kFxOne, node->viewMask);
    }
  }
  Shadow_EndFrame();
}
