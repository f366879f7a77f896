// Body panels: light panels hanging from the body lean in the air flow like pendulums
// and are torn off and left on the ground when the car lies on its roof.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/damage_internal.h"
#include "core/weather.h"
#include "host/util.h"

// The car's motion relative to the air, in body axes. It holds one car at a time, so
// BodyPanel_UpdateAirFlow must run for a car before its panels are stepped.
FxVector gsAirFlow;

namespace {

BodyPanel gaBodyPanels[kCarListMax][kBodyPanels];
BodyPanelGeometry gaPanelGeometry[kCarListMax];

int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }

const FxMatrix* BodyMatrix(CarState* car) { return reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)); }

// Puts the value together byte by byte, so neither the alignment of the data nor the byte order of
// the machine matters.
int32_t ReadLe32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
FxVector ReadVector(const uint8_t* p) { return {ReadLe32(p), ReadLe32(p + 4), ReadLe32(p + 8)}; }

// On its roof: tumbling, upside down against the ground, a roof point touching it.
bool OnRoof(const CarState* car) {
  if (!car->tumbling) return false;
  const FxVector up{car->orientation[1][0], car->orientation[1][1], car->orientation[1][2]};
  const FxVector n{car->groundNormal[0], car->groundNormal[1], car->groundNormal[2]};
  // The limit is -0.8, so the up axis must point at least about 143 degrees away from the ground
  // normal; a car on its side does not count.
  if (Math_DotProduct(up, n) > -52429) return false;
  for (int p = 4; p < 8; ++p) {
    if (car->pointFlags[p] == 0) return true;
  }
  return false;
}

// The wind the views' weather blows (the first two views), at least 0.3 of the wind
// speed, twice it in snow.
FxVector Wind() {
  const int views = std::min<int>(gsStageWeather.viewCount, 2);
  const int32_t i0 = Weather_GetIntensity(0), i1 = Weather_GetIntensity(1);
  // With no view the strength factor stays at the floor of 0.3, one view uses its own intensity
  // and two use the mean. Intensities of 0.2 and 0.8 give 0.5.
  int32_t e = 19660;
  if (views == 1) e = std::max(19660, i0);
  if (views == 2) e = static_cast<int32_t>(std::max<int64_t>(19660, (int64_t{i0} + i1) / 2));
  const FxVector& direction = gsStageWeather.windDirection;
  int32_t strength = Mul(e, gsStageWeather.windStrength);
  for (int v = 0; v < views; ++v) {
    if (Weather_GetKind(v) == 2) {
      // The loop ends at the first snowy view, so snow in both views still doubles the wind once.
      strength = static_cast<int32_t>((static_cast<uint32_t>(strength) * 2) & ~1u);
      break;
    }
  }
  return {Mul(strength, direction.x), Mul(strength, direction.y), Mul(strength, direction.z)};
}

// The car being worked on. BodyPart_UpdateCars sets it before it calls the panel methods, which
// use it without a null test.
CarState* gpPanelCar = nullptr;

}  // namespace

void BodyPanel_ClearAll() {
  for (int s = 0; s < kCarListMax; ++s) {
    // Empty geometry has a count of zero, so the slot has no panels until BodyPanel_LoadGeometry
    // fills it again.
    gaPanelGeometry[s] = BodyPanelGeometry{};
    for (int k = 0; k < kBodyPanels; ++k) BodyPanel_SetLost(s, k, 0);
  }
}

FxVector BodyPanel_LimitPlane(int slot) {
  return slot >= 0 && slot < kCarListMax ? gaPanelGeometry[slot].limitPlane : FxVector{0, 0, 0};
}

BodyPanel* BodyPanel_Get(int slot, int panel) {
  return slot >= 0 && slot < kCarListMax && panel >= 0 && panel < kBodyPanels ? &gaBodyPanels[slot][panel] : nullptr;
}

// The section holds the limit plane in 12 bytes, the count in 4 and then 32 bytes for each panel:
// anchor, normal, length and colour. Two panels therefore need 80 bytes. A section that is too
// short or has a bad count returns false and leaves the slot as it was.
bool BodyPanel_LoadGeometry(int slot, const uint8_t* section, size_t size) {
  if (slot < 0 || slot >= kCarListMax || !section || size < 16) return false;
  const int32_t count = ReadLe32(section + 12);
  // The sign of the count is tested before the cast to size_t, where a negative one would become
  // huge.
  if (count < 0 || count > kBodyPanels || size < 16 + 32 * static_cast<size_t>(count)) return false;
  BodyPanelGeometry g{};
  g.limitPlane = ReadVector(section);
  g.count = count;
  for (int k = 0; k < count; ++k) {
    const uint8_t* entry = section + 16 + 32 * k;
    g.anchor[k] = ReadVector(entry);
    g.normal[k] = ReadVector(entry + 12);
    g.length[k] = ReadLe32(entry + 24);
    std::memcpy(g.colour[k], entry + 28, 4);
  }
  gaPanelGeometry[slot] = g;
  // All panels of the slot return to upright and attached, including those beyond the new count,
  // so nothing of the previous car's state remains.
  for (BodyPanel& p : gaBodyPanels[slot]) p = BodyPanel{{0, kFxOne, 0}, {0, kFxOne, 0}, {0, kFxOne, 0}, {}, 0, 0, 0};
  return true;
}

int BodyPanel_GetCount(int slot) { return slot >= 0 && slot < kCarListMax ? gaPanelGeometry[slot].count : 0; }

bool BodyPanel_GetLine(int slot, int panel, BodyPanelLine* out) {
  const BodyPanel* p = BodyPanel_Get(slot, panel);
  // BodyPanel_Get checks only the array bounds; a panel beyond the loaded count has storage but no
  // geometry, and is refused here.
  if (!p || !out || panel >= gaPanelGeometry[slot].count) return false;
  const BodyPanelGeometry& g = gaPanelGeometry[slot];
  const auto put = [](int32_t to[3], const FxVector& v) {
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
  };
  *out = BodyPanelLine{};
  put(out->base, g.anchor[panel]);
  put(out->axis, g.normal[panel]);
  out->length = g.length[panel];
  std::memcpy(out->colour, g.colour[panel], 4);
  put(out->lean, p->lean);
  put(out->drawnLean, p->drawnLean);
  put(out->groundEnd, p->groundEnd);
  out->lost = p->lost;
  return true;
}

// Resets the whole panel and not just its flag: leans go back to upright and the swing to zero, so
// a panel put back does not carry on an old movement.
void BodyPanel_SetLost(int slot, int panel, int32_t lost) {
  BodyPanel* p = BodyPanel_Get(slot, panel);
  if (!p) return;
  *p = BodyPanel{{0, kFxOne, 0}, {0, kFxOne, 0}, {0, kFxOne, 0}, {}, 0, 0, lost};
}

void BodyPanel_UpdateAirFlow(const FxVector* wind) {
  CarState* car = gpPanelCar;
  const FxVector v{car->velocity[0], car->velocity[1], car->velocity[2]};
  FxVector air, gust;
  Math_UnrotateVector(&air, &v, BodyMatrix(car));
  // A gust factor of 0.7 plus up to 0.3 at random, drawn anew on each call: a draw of 16383 gives
  // about 0.85.
  const int32_t g = 45875 + Mul(19660, static_cast<int32_t>((static_cast<int64_t>(Util_Random()) << 16) / 32767));
  const FxVector blown{Mul(wind->x, g), Mul(wind->y, g), Mul(wind->z, g)};
  Math_UnrotateVector(&gust, &blown, BodyMatrix(car));
  gsAirFlow = {Math_FxSub(air.x, gust.x), Math_FxSub(air.y, gust.y), Math_FxSub(air.z, gust.z)};
}

void BodyPanel_Step(int k) {
  CarState* car = gpPanelCar;
  BodyPanel* p = BodyPanel_Get(car->slot, k);
  if (!p || p->lost) return;
  const FxVector& n = gaPanelGeometry[car->slot].normal[k];
  const int32_t dt = gsSimConstants.stepDt;
  // Kept so that BodyPanel_Interpolate can draw positions between two steps; it must be saved
  // before the lean changes.
  p->previousLean = p->lean;
  const int32_t f = Math_DotProduct(gsAirFlow, n);
  // n.x x f is the flow along the panel's own axis. Taking the whole flow away from it leaves
  // minus the crosswise part, so the panel is pushed against the car's motion and flow along its
  // length does nothing.
  p->swingX = Math_FxAdd(p->swingX, Math_FxSub(Mul(n.x, f), gsAirFlow.x));
  p->swingZ = Math_FxAdd(p->swingZ, Math_FxSub(Mul(n.z, f), gsAirFlow.z));
  // A drag of 0.2 and a spring of 2.0 act on the swing, and the lean then moves with the new
  // swing. With swing 1.0, lean 0.1 and dt 0.1 the swing becomes 0.96 and the lean 0.196.
  p->swingX = Math_FxSub(p->swingX, Mul(Math_FxAdd(Mul(p->swingX, 13107), Mul(p->lean.x, 2 * kFxOne)), dt));
  p->swingZ = Math_FxSub(p->swingZ, Mul(Math_FxAdd(Mul(p->swingZ, 13107), Mul(p->lean.z, 2 * kFxOne)), dt));
  p->lean.x = Math_FxAdd(p->lean.x, Mul(p->swingX, dt));
  p->lean.z = Math_FxAdd(p->lean.z, Mul(p->swingZ, dt));
  // The lean is a direction with its height held at 1.0, so x and z are the slopes of the panel.
  p->lean.y = kFxOne;
}

void BodyPanel_DropToGround(int k) {
  CarState* car = gpPanelCar;
  BodyPanel* p = BodyPanel_Get(car->slot, k);
  CarDamage* d = Damage_GetCar(car->slot);
  if (!p || p->lost) return;
  const BodyPanelGeometry& g = gaPanelGeometry[car->slot];
  FxVector point, dir, n{0, kFxOne, 0};
  // The anchor is in body axes, so it is turned by the body matrix and moved by the car's position
  // before the ground below it is looked up.
  Math_RotateVector(&point, &g.anchor[k], BodyMatrix(car));
  point = {Math_FxAdd(point.x, car->position[0]), Math_FxAdd(point.y, car->position[1]),
           Math_FxAdd(point.z, car->position[2])};
  int16_t triangle = -1, surface = 0, material = 0;
  point.y = Collide_GetGroundSurface(&point, &n, &triangle, &surface, &material, point.y);
  // From here on lean no longer holds a lean but the world position of the panel's foot; groundEnd
  // holds the other end.
  p->lean = point;
  Math_RotateVector(&dir, &g.normal[k], BodyMatrix(car));
  // Removing the part along the ground normal lays the panel flat on the slope.
  const int32_t along = Math_DotProduct(dir, n);
  const FxVector flat{Math_FxSub(dir.x, Mul(along, n.x)), Math_FxSub(dir.y, Mul(along, n.y)),
                      Math_FxSub(dir.z, Mul(along, n.z))};
  Math_NormalizeVector(&dir, &flat);
  // A panel pointing straight along the normal leaves no flat direction. The world x axis,
  // flattened onto the ground in the same way, takes its place so that the panel keeps its length.
  if (dir.x == 0 && dir.y == 0 && dir.z == 0) {
    const FxVector xAxis{Math_FxSub(kFxOne, Mul(n.x, n.x)), Math_FxSub(0, Mul(n.x, n.y)), Math_FxSub(0, Mul(n.x, n.z))};
    Math_NormalizeVector(&dir, &xAxis);
  }
  p->groundEnd = {Math_FxAdd(point.x, Mul(dir.x, g.length[k])), Math_FxAdd(point.y, Mul(dir.y, g.length[k])),
                  Math_FxAdd(point.z, Mul(dir.z, g.length[k]))};
  // The flag stops later steps and drops from touching the panel, so it stays where it first fell;
  // the damage record gets the same mark.
  p->lost = 1;
  if (d) d->panelLost[k] = 1;
}

void BodyPart_UpdateCars(CarState* cars, const int16_t* list, int count) {
  // The wind is worked out once and shared by all cars of this step; only the random gust differs
  // between them.
  const FxVector wind = Wind();
  for (int i = count - 1; i >= 0; --i) {
    CarState* car = &cars[list[i]];
    // The slot indexes the geometry and panel arrays, so it is checked before anything is read
    // through it.
    if (car->isGhost || car->slot < 0 || car->slot >= kCarListMax) continue;
    gpPanelCar = car;
    const int panels = gaPanelGeometry[car->slot].count;
    if (OnRoof(car)) {
      for (int k = panels - 1; k >= 0; --k) BodyPanel_DropToGround(k);
    } else {
      BodyPanel_UpdateAirFlow(&wind);
      for (int k = panels - 1; k >= 0; --k) BodyPanel_Step(k);
    }
  }
}

// Fraction 0 gives the lean before the last step and 1.0 the newest. Only drawnLean is written, so
// drawing does not disturb the swing.
void BodyPanel_Interpolate(int32_t fraction) {
  const int16_t* list = Car_GetActiveList();
  for (int i = Car_GetActiveCount() - 1; i >= 0; --i) {
    const CarState* car = Car_Get(list[i]);
    if (!car || car->isGhost || car->slot < 0 || car->slot >= kCarListMax) continue;
    for (BodyPanel& p : gaBodyPanels[car->slot]) {
      auto blend = [fraction](int32_t from, int32_t to) { return Math_FxAdd(from, Mul(fraction, Math_FxSub(to, from))); };
      p.drawnLean = {blend(p.previousLean.x, p.lean.x), blend(p.previousLean.y, p.lean.y),
                     blend(p.previousLean.z, p.lean.z)};
    }
  }
}
