// Skid marks: each wheel of the first eight cars owns a ring of marks. A slipping wheel
// writes a band across its track at the ring's head every frame and the head moves on
// once the frame ends; each view joins consecutive marks of a car into textured strips.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fx/fx.h"
#include "host/install.h"
#include "race/race.h"
#include "render/render.h"

// Flag bit 0 lets a class take slip marks, bit 1 makes it take ruts, and bits 2 and 3 pick the
// texture in QueueSegment. So 9 is a slip class with texture 2, and 22 is a rut class with texture
// 1. The colours of classes 2 and 7 are overwritten by Skid_SetRaceRules.
SkidClass gaSkidClasses[kSkidClasses] = {
    {0, {0, 0, 0, 0}},        {1, {2, 2, 2, 0}},       {9, {183, 137, 67, 0}},    {9, {20, 13, 0, 0}},
    {9, {14, 12, 6, 0}},      {22, {173, 189, 198, 0}}, {22, {244, 244, 244, 0}}, {9, {183, 137, 67, 0}},
};
// Indexed by surface id. Class 0 has no flags, so a wheel there lays nothing.
const uint8_t gaSurfaceSkidClass[kSkidSurfaces] = {0, 7, 0, 0, 4, 4, 7, 7, 7, 0, 7, 7, 2, 2, 0, 0,
                                                   0, 6, 5, 0, 0, 0, 6, 6, 0, 1, 2, 7, 7, 0, 6};

namespace {

constexpr int kCars = 8;
constexpr int32_t kHalfWidth = 7864;  // 0.12
constexpr uint32_t kTrailFlags = kEffectQueueC | kEffectNoCull | kEffectNoDepthWrite;
constexpr int kNoRutSurface = 25;

// The head is the slot the next mark goes into. Laying only sets advance; Skid_AdvanceRings moves
// the head. After a wheel's first mark either blend or rut stays set until the rings are cleared.
struct WheelRing {
  SkidMark marks[kSkidRing];
  uint8_t valid[kSkidRing];
  int32_t head;
  uint8_t advance, blend, rut;
};
struct SkidState {
  WheelRing rings[kCars][4];
  // One colour per car, the second index being the colour byte and not the wheel. All four wheels
  // blend the same entry in turn.
  uint8_t running[kCars][4];
  // Counts rounds of laying. Marks are stamped with it, and only marks whose stamps and slots lie
  // equally far apart are joined.
  int32_t pass = 0;
  // One more than the longest distance in slots that a strip may bridge.
  int step = 2;
  bool traced = false;  // the first mark since the rings were cleared has been logged
  TextureSurface* textures[3] = {};
};
SkidState gsSkid;

int ClassOf(int surface) { return surface >= 0 && surface < kSkidSurfaces ? gaSurfaceSkidClass[surface] : 0; }

// No separator is put between folder and name, so the name must begin with one.
TextureSurface* LoadSkidTexture(const char* name) {
  char path[300];
  std::snprintf(path, sizeof path, "%s%s", Config_GetTexturesDir(), name);
  return Texture_Load(Race_GetCommonArchive(), path, nullptr, nullptr, 0, 0x10);
}

// Keeps the head moving while a wheel that has laid before lays nothing, so slot distance goes on
// matching pass distance. With marks in slot 10 at pass 50 and slot 12 at pass 52, a step of 4 can
// still bridge the gap, while a step of 2 leaves it open.
void AdvanceIfLaying(WheelRing& r) {
  if (r.blend || r.rut) r.advance = 1;
}

EffectPoint Corner(const int32_t edge[3], const uint8_t colour[4], int alpha, int32_t u, int32_t v) {
  EffectPoint p{edge[0], edge[1], edge[2], {colour[0], colour[1], colour[2], static_cast<uint8_t>(alpha)}, u, v};
  return p;
}

// Builds one textured quad from the newer mark n to the older mark o.
void QueueSegment(const SkidMark& n, const SkidMark& o) {
  const int a = Skid_ClampByte(n.alpha1), b = Skid_ClampByte(n.alpha2);
  const int c = Skid_ClampByte(o.alpha1), d = Skid_ClampByte(o.alpha2);
  // The combined value is below 2 only when each of the four alphas is 0 or 1, too faint to be
  // worth queueing.
  if ((a | b | c | d) < 2) return;
  if (o.edge1[0] == o.edge2[0] && o.edge1[1] == o.edge2[1]) return;
  EffectPoint v1 = Corner(n.edge1, n.colour, a, 0, 0);
  EffectPoint v2 = Corner(n.edge2, n.colour, b, kFxOne, 0);
  EffectPoint v3 = Corner(o.edge1, o.colour, c, 0, kFxOne);
  EffectPoint v4 = Corner(o.edge2, o.colour, d, kFxOne, kFxOne);
  TextureSurface* texture = gsSkid.textures[0];
  switch ((gaSkidClasses[n.skidClass & 7].flags >> 2) & 3) {
    case 1: texture = gsSkid.textures[1]; break;
    case 2: {
      texture = gsSkid.textures[2];
      // The mark's own colour is replaced by black, and 171 / 512 leaves about a third of the
      // alpha: 255 becomes 43605 >> 9 = 85.
      const uint8_t black[4] = {0, 0, 0, 0};
      // A blank band is a faint shadow of the mark's strength.
      v1 = Corner(n.edge1, black, a * 171 >> 9, 0, 0);
      v3 = Corner(o.edge1, black, a * 171 >> 9, 0, kFxOne);
      v2 = Corner(n.edge2, black, b * 171 >> 9, kFxOne, 0);
      v4 = Corner(o.edge2, black, b * 171 >> 9, kFxOne, kFxOne);
      break;
    }
    default: break;
  }
  // Both triangles share the diagonal from v2 to v3 and wind the same way.
  Render_QueueEffectTriangle(nullptr, &v2, &v1, &v3, texture, kTrailFlags);
  Render_QueueEffectTriangle(nullptr, &v4, &v2, &v3, texture, kTrailFlags);
}

}  // namespace

// Clearing valid is enough to keep old marks out of the strips, so their positions and stamps may
// stay. The running colours, the pass count and the textures are kept as well.
void Skid_ClearAll() {
  for (auto& car : gsSkid.rings) {
    for (WheelRing& r : car) {
      std::memset(r.valid, 0, sizeof r.valid);
      for (SkidMark& m : r.marks) m.age = 0;
      r.head = 0;
      r.advance = r.blend = r.rut = 0;
    }
  }
  gsSkid.traced = false;
  Wheel_ClearTracks();
}

// The textures go with the race's records; a mark drawn after it must not reach them.
static int ForgetSkidTextures() {
  for (TextureSurface*& t : gsSkid.textures) t = nullptr;
  return 1;
}

void Skid_Init() {
  Skid_ClearAll();
  Cleanup_Push(ForgetSkidTextures);
  // The slots must match the texture numbers that QueueSegment reads from the class flags.
  gsSkid.textures[0] = LoadSkidTexture("\\NEWIMAGE\\skid\\skids_1.tga");
  gsSkid.textures[1] = LoadSkidTexture("\\NEWIMAGE\\skid\\skids_mark.tga");
  gsSkid.textures[2] = LoadSkidTexture("\\NEWIMAGE\\skid\\skids_blank.tga");
  Skid_SetRaceRules();
}

// Needs the game mode and rally to be set already. The gravel colour is written on each call, so
// one rally's colour does not carry over to the next. Marks already laid keep the copy they took.
void Skid_SetRaceRules() {
  const int mode = GameInfo_GetGameMode();
  // A step of 4 tries distances 3, 2 and 1; a step of 2 joins only neighbouring slots.
  gsSkid.step = mode == 5 || mode == 6 || mode == 7 ? 4 : 2;
  const uint8_t finland[3] = {137, 122, 111}, elsewhere[3] = {183, 137, 67};
  const uint8_t* gravel = Session_GetRally() == 0 ? finland : elsewhere;
  for (int k : {2, 7}) std::memcpy(gaSkidClasses[k].colour, gravel, 3);
}

// Belongs after Skid_LayMarks. Until it runs, laying again would overwrite the same slot. Clearing
// the request limits the head to one slot per laying.
void Skid_AdvanceRings(int car) {
  if (car < 0 || car >= kCars) return;
  for (WheelRing& r : gsSkid.rings[car]) {
    if (!r.advance) continue;
    r.advance = 0;
    r.head = (r.head + 1) % kSkidRing;
  }
}

int Skid_ClampByte(int32_t value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// For each wheel, decides between slip mark, rut and nothing, then writes a band across the
// wheel's step into the head slot.
void Skid_LayMarks(int c) {
  if (c < 0 || c >= kCars || GameInfo_GetEffectsDetail() == 2) return;
  if (c >= Car_GetStateCount()) return;
  // Car 0 opens a new pass, so it has to be laid once per round and ahead of the other cars.
  // Without it the stamps would stand still and nothing would join.
  if (c == 0) ++gsSkid.pass;
  const CarState* car = Car_Get(c);
  for (int k = 0; k < 4; ++k) {
    WheelRing& r = gsSkid.rings[c][k];
    const WheelTrack& track = gaWheelTracks[c][k];
    if (car->wheelOnGround[k] != 1) {
      AdvanceIfLaying(r);
      continue;
    }
    // The low byte is sign-extended, so ids from 128 up turn negative and fall into class 0.
    const int t = static_cast<int8_t>(car->pointSurfaceIds[k] & 0xFF);
    // Both the present and the last surface must permit the same kind of mark. The present one
    // then sets the class, the last one the colour.
    const int e = ClassOf(t), h = ClassOf(track.lastSurfaceId);
    const int32_t fe = gaSkidClasses[e].flags, fh = gaSkidClasses[h].flags;
    const bool slipping = track.groundFrames >= 3 && gaWheelsOnGround[c] >= 2 && car->onGentleGround == 1 &&
                          (fe & 1) && (fh & 1);
    const bool rutting = (fh & 2) && (fe & 2);
    if (!slipping && !rutting) {
      AdvanceIfLaying(r);
      continue;
    }
    // Slip counts only beyond 0.05 on one axis and 0.15 on the other, and the larger excess sets
    // the strength. A wheelSlipB of 16384 alone gives 13108, which becomes alpha 51.
    const int32_t side = std::abs(car->wheelSlipB[k]) - 3276, along = std::abs(car->wheelSlipA[k]) - 9830;
    const int32_t lvl = side > along ? side : along;
    int32_t level;
    // A rut has a fixed strength, alpha 127, whatever the slip, as long as the paired wheel (0
    // with 2, 1 with 3) is also on the ground.
    if ((fe & 2) && car->wheelOnGround[k] == 1 && car->wheelOnGround[k ^ 2] == 1) {
      if (t == kNoRutSurface) continue;
      level = 32768;
    } else {
      // No advance is requested here, so the head waits. The next mark then sits one slot on but
      // at least two passes later, and the stamps keep the two from joining.
      if (lvl <= 0) continue;
      level = lvl < kFxOne ? lvl : kFxOne;
    }
    const int32_t dx = track.trackStep.x, dz = track.trackStep.z;
    if ((dx == 0 && dz == 0) || track.restartTrack) continue;
    r.advance = 1;
    // Steps below 256 units on both axes square to 0, which the length test must catch before the
    // divisions.
    const auto square = static_cast<uint32_t>(((static_cast<int64_t>(dx) * dx) >> 16) + ((static_cast<int64_t>(dz) * dz) >> 16));
    const auto length = static_cast<int64_t>(Math_TableSqrt(square));
    if (length == 0) continue;
    // The step turned by a quarter and scaled to length 1.0, which is the direction across the
    // track.
    const auto ux = static_cast<int32_t>((static_cast<int64_t>(-dz) << 16) / length);
    const auto uz = static_cast<int32_t>((static_cast<int64_t>(dx) << 16) / length);
    int32_t ox = Math_FxMul(ux, kHalfWidth), oz = Math_FxMul(uz, kHalfWidth);
    // The bonus widens the half width from 0.12 to 0.3 and takes precedence over narrow tyres,
    // which cut it to about 0.07.
    if (GameInfo_IsBonusActive(6)) {
      ox = ox * 5 >> 1;
      oz = oz * 5 >> 1;
    } else if (Car_HasNarrowTyres(car, 1)) {
      ox = Math_FxMul(ox, 39321);
      oz = Math_FxMul(oz, 39321);
    }
    const FxVector p = Car_GetWheelPoints(c)[k];
    // The extra 131 per wheel number keeps bands of different wheels on level ground out of one
    // common plane.
    const int32_t y = p.y - 524 - 131 * k;
    SkidMark& m = r.marks[r.head];
    m.edge1[0] = p.x + ox, m.edge1[1] = y, m.edge1[2] = p.z + oz;
    m.edge2[0] = p.x - ox, m.edge2[1] = y, m.edge2[2] = p.z - oz;
    m.alpha1 = m.alpha2 = static_cast<uint8_t>(level * 255 >> 16);
    m.age = 0;
    m.skidClass = static_cast<uint8_t>(e & 0x0F);
    r.valid[r.head] = 1;
    m.stamp = gsSkid.pass;
    const uint8_t* shade = gaWheelShadeColours[c][3];
    const uint8_t* colour = gaSkidClasses[h].colour;
    uint8_t* running = gsSkid.running[c];
    if (fe & 2) {
      for (int i = 0; i < 3; ++i) running[i] = static_cast<uint8_t>(shade[i] * colour[i] / 255);
      std::memcpy(m.colour, running, 4);
      r.rut = 1;
      r.blend = 0;
    } else {
      for (int i = 0; i < 3; ++i) {
        // Moves halfway to the surface colour on each mark: from 100 toward 183 gives 141, then
        // 162. Integer division makes it stop one short of the target.
        running[i] = static_cast<uint8_t>(running[i] + (colour[i] - running[i]) / 2);
        m.colour[i] = static_cast<uint8_t>(shade[i] * running[i] / 255);
      }
      r.blend = 1;
      r.rut = 0;
    }
    // In a full ring this is the oldest mark. With zero alpha the far end of a strip fades out
    // where its texture uses the older mark's own alpha.
    SkidMark& next = r.marks[(r.head + 1) % kSkidRing];
    next.alpha1 = next.alpha2 = 0;
    if (!gsSkid.traced) {
      gsSkid.traced = true;
      RaceTrace_Line("skid: car %d wheel %d laid its first mark at step %u, class %d alpha %d", c, k,
                     Race_GetStepCount(), e, m.alpha1);
    }
  }
}

// Walks each ring backwards from the head and continues from the mark it last joined, so a joined
// stretch is not drawn twice.
void Skid_BuildTrails(int car) {
  if (car < 0 || car >= kCars || GameInfo_GetEffectsDetail() == 2) return;
  for (const WheelRing& r : gsSkid.rings[car]) {
    for (int sum = 0; sum < kSkidRing;) {
      const int n = (r.head - sum + kSkidRing) % kSkidRing;
      int joined = 0;
      // The farthest partner is tried first. With a step of 4 and a mark in every pass, each strip
      // piece spans three slots and the two marks between are passed over.
      for (int back = gsSkid.step - 1; back >= 1; --back) {
        const int o = (n - back + kSkidRing) % kSkidRing;
        // The stamp test also stops the newest mark from joining the oldest one where the ring
        // wraps.
        if (r.valid[n] && r.valid[o] && r.marks[o].stamp + back == r.marks[n].stamp) {
          QueueSegment(r.marks[n], r.marks[o]);
          joined = back;
          break;
        }
      }
      sum += joined ? joined : 1;
    }
  }
}

void Skid_DrawView(int view) {
  if (GameInfo_GetEffectsDetail() == 2) return;
  for (int car = 0; car < Car_GetActiveCount() && car < kCars; ++car) {
    if (Car_GetRenderType(car, view) != 7) Skid_BuildTrails(car);
  }
}

// The pointer leads into the live ring, so later laying can change what it shows. Bad indices give
// null and leave valid untouched.
const SkidMark* Skid_GetMark(int car, int wheel, int index, int* valid) {
  if (car < 0 || car >= kCars || wheel < 0 || wheel > 3 || index < 0 || index >= kSkidRing) return nullptr;
  if (valid) *valid = gsSkid.rings[car][wheel].valid[index];
  return &gsSkid.rings[car][wheel].marks[index];
}
int Skid_GetHead(int car, int wheel) {
  return car >= 0 && car < kCars && wheel >= 0 && wheel < 4 ? gsSkid.rings[car][wheel].head : -1;
}
