// Ground materials to surface classes, and surface classes to the grip, drag and
// bumpiness numbers of a car's contact points. Rain blends every value from a dry class
// toward its wet partner.
#include <cstdint>

#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/ground.h"

namespace {

// Turns ground materials into surface classes, and classes into the numbers a car's contact points
// work with. Collide_GetSurfaceClass gives a class index, and Surface_UpdateCarParams reads one
// stored index per contact point. Nearly every value is blended between the class's own row and
// its wet partner's row by a 16.16 wetness, where 0 is dry and 65536 fully wet. The tables are
// constant, so the state lives in the car: filtered wheel slips are read, and the camera rate
// moves on from the value the previous call left.
struct SurfaceClass {
  // Index into the same table. A row that names itself, such as row 2 or any row from 30 on, does
  // not change with wetness.
  uint8_t wetPartner;
  // 16.16 values, so 98304 is 1.5. The grips turn load into a force limit; the factors scale that
  // limit for a tyre pushed across its heading.
  int32_t staticGrip, staticGripFactor, slideGrip, slideGripFactor;
  int32_t rollingDrag, steerDamping, buildUpRate, bumpHeight, bumpSpacing;
  // Used for the four wheels only, each multiplied by a filtered wheel slip that is capped at 1.0.
  int32_t slipGripGain, slideFactorGain;
  // The lean values are copied from the dry class without blending. cameraRate is a plain whole
  // number, averaged over the four wheels.
  uint8_t leanStart, leanFull, cameraRate;
  uint16_t reflection;
  // Column of gaTyreSurfaceOffset, so it must stay within 0 to 8. Column 0 holds zero for every
  // tyre.
  uint8_t tyreColumn;
};

// Materials 96-127 take material 0's class.
const uint8_t gaMaterialClass[96] = {
    25, 24, 6, 11, 10, 9, 8, 7, 11, 10, 9, 8, 7, 11, 11, 10,
    11, 1, 1, 13, 13, 5, 5, 5, 5, 2, 12, 12, 12, 13, 2, 12,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 12, 12, 12, 16, 3, 3,
    3, 3, 3, 4, 4, 4, 4, 5, 5, 13, 16, 15, 15, 18, 22, 23,
    30, 17, 20, 21, 19, 29, 14, 12, 1, 5, 5, 13, 12, 5, 5, 5,
    12, 9, 19, 26, 14, 14, 15, 15, 15, 15, 14, 27, 27, 27, 27, 28,
};
// A row's position is its class number. Inserting or moving a row breaks both the wetPartner
// values and gaMaterialClass.
const SurfaceClass gaSurfaceClasses[kSurfaceClassCount] = {
    {34, 15073, 98304, 12451, 98304, 13107, 13107, 0, 0, 0, 0, 0, 75, 100, 80, 0, 3},
    {31, 14745, 91750, 12124, 91750, 0, 13107, 3932, 9175, 5242, 2621, 6553, 75, 100, 80, 0, 5},
    {2, 13107, 78643, 10485, 78643, 9830, 0, 0, 5242, 2621, 0, 0, 75, 100, 80, 0, 8},
    {38, 9830, 78643, 7208, 78643, 13107, 0, 0, 5242, 1310, 0, 0, 75, 100, 100, 0, 8},
    {39, 13107, 78643, 10485, 78643, 9830, 0, 0, 2621, 327, 0, 0, 75, 100, 80, 0, 8},
    {40, 13107, 78643, 10485, 78643, 4915, 0, 0, 2621, 327, 0, 0, 75, 100, 80, 0, 8},
    {33, 15400, 91750, 12779, 91750, 0, 13107, 2621, 3276, 458, 2621, 6553, 75, 100, 80, 0, 5},
    {7, 14090, 91750, 11468, 91750, 3276, 19660, 6553, 4587, 65, 3932, 6553, 75, 100, 80, 0, 5},
    {8, 14417, 91750, 11796, 91750, 1638, 16384, 5242, 2621, 196, 3276, 6553, 75, 100, 80, 0, 5},
    {9, 14745, 91750, 12451, 91750, 0, 19660, 7864, 4587, 196, 3932, 6553, 75, 100, 80, 0, 5},
    {10, 14417, 91750, 12779, 91750, 0, 16384, 6553, 2621, 327, 3276, 6553, 75, 100, 80, 0, 5},
    {32, 15400, 91750, 13107, 91750, 0, 13107, 3932, 2621, 655, 2621, 6553, 75, 100, 80, 0, 5},
    {36, 15728, 98304, 13107, 98304, 11141, 32768, 0, 5242, 2621, 0, 0, 75, 100, 80, 0, 3},
    {35, 15728, 98304, 13107, 98304, 0, 13107, 0, 0, 0, 0, 0, 75, 100, 80, 0, 3},
    {14, 15728, 137625, 13107, 137625, 52428, 32768, 0, 0, 0, 0, 0, 75, 100, 100, 0, 0},
    {15, 15728, 137625, 13107, 137625, 327680, 32768, 0, 0, 0, 0, 0, 75, 100, 100, 0, 0},
    {41, 15728, 137625, 13107, 137625, 0, 16384, 0, 7864, 1310, 0, 0, 50, 80, 100, 0, 1},
    {17, 12451, 85196, 9830, 88473, 0, 6553, 1966, 0, 0, 0, 13107, 80, 140, 75, 0, 7},
    {18, 11796, 88473, 9175, 88473, 0, 3276, 0, 0, 0, 0, 0, 80, 140, 70, 32768, 7},
    {19, 13107, 81920, 10485, 81920, 26214, 13107, 0, 5242, 524, 0, 0, 80, 140, 80, 0, 7},
    {20, 13107, 176947, 10485, 176947, 13107, 13107, 0, 2621, 524, 0, 0, 80, 140, 100, 0, 7},
    {21, 13107, 176947, 10485, 176947, 13107, 13107, 0, 2621, 524, 0, 0, 80, 140, 130, 0, 7},
    {22, 13107, 81920, 10485, 88473, 0, 15073, 3932, 0, 0, 0, 26869, 80, 140, 80, 0, 7},
    {23, 13107, 73400, 10485, 85852, 0, 12451, 13762, 0, 0, 0, 36700, 80, 140, 80, 0, 7},
    {42, 14417, 203161, 13762, 196608, 0, 13107, 0, 0, 0, 0, 0, 75, 100, 110, 0, 1},
    {43, 15728, 207093, 14417, 204472, 0, 16384, 0, 0, 0, 0, 0, 75, 100, 130, 0, 1},
    {37, 15728, 98304, 13107, 98304, 0, 13107, 0, 5242, 2621, 0, 0, 75, 100, 80, 0, 3},
    {44, 15400, 91750, 12779, 91750, 0, 13107, 3932, 3932, 655, 2621, 6553, 75, 100, 80, 0, 5},
    {45, 14745, 91750, 12124, 91750, 0, 13107, 3932, 9175, 5242, 2621, 6553, 75, 100, 80, 0, 5},
    {46, 14417, 203161, 13762, 196608, 0, 13107, 0, 0, 0, 0, 0, 75, 100, 110, 0, 1},
    {30, 13107, 79953, 10485, 92405, 0, 12451, 13762, 0, 0, 0, 36700, 80, 140, 80, 0, 7},
    {31, 13434, 91750, 10813, 91750, 0, 13107, 6553, 9175, 5242, 2621, 6553, 75, 100, 80, 13107, 6},
    {32, 14090, 91750, 11796, 91750, 0, 13107, 6553, 2621, 655, 2621, 6553, 75, 100, 80, 13107, 6},
    {33, 14090, 91750, 11468, 91750, 0, 13107, 5242, 3276, 458, 2621, 6553, 75, 100, 80, 13107, 6},
    {34, 12451, 98304, 9830, 98304, 16384, 19660, 3932, 0, 0, 1310, 3276, 75, 100, 80, 13107, 4},
    {35, 13107, 98304, 10485, 98304, 0, 19660, 3932, 0, 0, 1310, 3276, 75, 100, 80, 13107, 4},
    {36, 13107, 98304, 10485, 98304, 6553, 32768, 3932, 3276, 2621, 1310, 3276, 75, 100, 80, 13107, 4},
    {37, 13107, 98304, 10485, 98304, 4915, 19660, 3932, 3276, 2621, 1310, 3276, 75, 100, 80, 13107, 4},
    {38, 7864, 78643, 5242, 78643, 16384, 0, 0, 3276, 2621, 0, 0, 75, 100, 100, 19660, 8},
    {39, 9830, 78643, 7864, 78643, 9830, 0, 0, 3276, 2621, 0, 0, 75, 100, 80, 19660, 8},
    {40, 9830, 78643, 7864, 78643, 4915, 0, 0, 3276, 2621, 0, 0, 75, 100, 80, 19660, 8},
    {41, 11796, 137625, 9830, 137625, 0, 16384, 0, 7864, 5242, 0, 0, 50, 80, 100, 45875, 2},
    {42, 11141, 176947, 10485, 173670, 0, 13107, 0, 0, 0, 0, 0, 75, 100, 110, 45875, 2},
    {43, 13762, 176947, 13107, 173670, 0, 16384, 0, 0, 0, 0, 0, 75, 100, 100, 45875, 2},
    {44, 14090, 91750, 11468, 91750, 0, 13107, 3932, 3932, 655, 2621, 6553, 75, 100, 80, 13107, 6},
    {45, 13434, 91750, 10813, 91750, 0, 13107, 6553, 9175, 5242, 2621, 6553, 75, 100, 80, 13107, 6},
    {46, 11141, 176947, 10485, 173670, 0, 13107, 0, 0, 0, 0, 0, 75, 100, 110, 45875, 2},
    {47, 15728, 207093, 14417, 204472, 0, 16384, 0, 0, 0, 0, 0, 75, 100, 130, 0, 2},
};
// Grip changes in 16.16, one row per tyre choice and one column per tyreColumn. No entry is above
// zero, so a tyre can only lose grip on a surface, never gain it.
const int32_t gaTyreSurfaceOffset[7][9] = {
    {0, 0, -65536, -32768, -65536, -65536, -65536, -131072, -98304},
    {0, -49152, 0, -32768, -32768, -32768, -32768, -98304, -65536},
    {0, -16384, -32768, 0, -16384, -16384, -32768, -98304, -32768},
    {0, -32768, -16384, -16384, 0, -32768, -16384, -32768, 0},
    {0, -16384, -32768, -16384, -32768, 0, -16384, -65536, -32768},
    {0, -32768, -16384, -32768, -16384, -16384, 0, -32768, 0},
    {0, -65536, -49152, -65536, -16384, -32768, -32768, 0, -16384},
};

// Must equal the row count of gaTyreSurfaceOffset, because it is the bound that keeps the tyre
// index inside that table.
constexpr int kTyreChoices = 7;
constexpr int kOutOfRangeClass = 25;  // material 0's

// A stored class outside the table (a damaged replay) reads as material 0's.
const SurfaceClass& Class(int s) {
  return gaSurfaceClasses[s >= 0 && s < kSurfaceClassCount ? s : kOutOfRangeClass];
}
int WetPartner(int s) { return Class(s).wetPartner; }
// Applies the same bound as Class but hands back the index, for callers that also need the class's
// wet partner.
int ValidClass(int s) { return s >= 0 && s < kSurfaceClassCount ? s : kOutOfRangeClass; }

// Moves from dry to wet by w. Class 0's static grip of 15073 with its partner's 12451 at w 32768
// gives 15073 - 1311 = 13762. w is not clamped here, so a value above 65536 goes past the wet
// figure.
int32_t Blend(int32_t dry, int32_t wet, int32_t w) { return Math_FxAdd(dry, Math_FxMul(w, Math_FxSub(wet, dry))); }

template <class Field>
int32_t BlendOf(int s, int32_t w, Field field) {
  // Reads one field from both rows. For a class that is its own partner the difference is zero, so
  // w has no effect.
  return Blend(field(Class(s)), field(Class(WetPartner(s))), w);
}

// (a x b) with its low 16 bits cleared, divided by the 16.16 sum: keeps a x b as it was.
int32_t KeepProduct(int32_t a, int32_t b, int32_t sum) {
  // With a zero sum there is nothing to divide by, so b stays as it was.
  if (sum == 0) return b;
  // Widened to 64 bits before multiplying. With a 14745, b 91750 and sum 17366, the product is cut
  // to 1352794112 and the quotient is 77899: the grip rose, so the factor falls to match.
  const int64_t p = (static_cast<int64_t>(a) * b) & ~int64_t{0xFFFF};
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(p / sum)));
}

// The tyre index is not checked here, so the caller must pass 0 to 6. The factor 1310 is about
// 0.02: a table entry of -65536 becomes an offset of -1310.
int32_t TyreOffset(int tyre, int s) {
  return Math_FxMul(gaTyreSurfaceOffset[tyre][Class(s).tyreColumn], 1310);
}

}  // namespace

// Materials of 96 and above, beyond 127 too, read entry 0, so the index cannot leave the table.
uint16_t Collide_GetSurfaceClass(uint16_t material) { return gaMaterialClass[material < 96 ? material : 0]; }

// Accepts any class number, since Class bounds it. Class 0 has no reflection when dry and reaches
// its partner's 13107 at wetness 65536.
int32_t Surface_GetReflection(int surfaceClass, int32_t wetness) {
  return BlendOf(surfaceClass, wetness, [](const SurfaceClass& c) { return int32_t{c.reflection}; });
}

// Fills the nine numbers of all eight contact points first, then the tyre and camera values that
// only the four wheels have.
void Surface_UpdateCarParams(CarState* car, int32_t w) {
  for (int k = 0; k < 8; ++k) {
    const int s = ValidClass(car->pointSurfaceIds[k]);
    int32_t* p = car->pointSurface[k];
    p[0] = BlendOf(s, w, [](const SurfaceClass& c) { return c.staticGrip; });
    p[1] = BlendOf(s, w, [](const SurfaceClass& c) { return c.staticGripFactor; });
    p[2] = BlendOf(s, w, [](const SurfaceClass& c) { return c.slideGrip; });
    p[3] = BlendOf(s, w, [](const SurfaceClass& c) { return c.slideGripFactor; });
    // Points 0 to 3 are the wheels; the other four have no slip to react to.
    if (k < 4) {
      const int32_t slipA = car->wheelSlipAFiltered[k];
      if (slipA != 0) {
        const int32_t gain = BlendOf(s, w, [](const SurfaceClass& c) { return c.slipGripGain; });
        // Slip counts up to 1.0, so the gain in the table is the most that slip can add to the
        // grip.
        const int32_t g = Math_FxMul(slipA < kFxOne ? slipA : kFxOne, gain);
        // Both factors must be worked out before the grips grow, as KeepProduct needs the old p[0]
        // and p[2]. The limit across the tyre then stays put while the limit along it rises.
        p[1] = KeepProduct(p[0], p[1], Math_FxAdd(p[0], g));
        p[3] = KeepProduct(p[2], p[3], Math_FxAdd(p[2], g));
        p[0] = Math_FxAdd(p[0], g);
        p[2] = Math_FxAdd(p[2], g);
      }
      const int32_t slipB = car->wheelSlipBFiltered[k];
      if (slipB != 0) {
        const int32_t h = Math_FxMul(slipB < kFxOne ? slipB : kFxOne,
                                     BlendOf(s, w, [](const SurfaceClass& c) { return c.slideFactorGain; }));
        // Added after the products were preserved, so this slip does raise the limit across the
        // tyre.
        p[1] = Math_FxAdd(p[1], h);
        p[3] = Math_FxAdd(p[3], h);
      }
    }
    p[4] = BlendOf(s, w, [](const SurfaceClass& c) { return c.rollingDrag; });
    p[5] = BlendOf(s, w, [](const SurfaceClass& c) { return c.steerDamping; });
    p[6] = BlendOf(s, w, [](const SurfaceClass& c) { return c.buildUpRate; });
    p[7] = BlendOf(s, w, [](const SurfaceClass& c) { return c.bumpHeight; });
    p[8] = BlendOf(s, w, [](const SurfaceClass& c) { return c.bumpSpacing; });
  }
  // An unknown tyre choice (a damaged record) rides as choice 0.
  const int tyre = car->tyreChoice < kTyreChoices ? car->tyreChoice : 0;
  int32_t dryRate = 0, wetRate = 0;
  for (int k = 0; k < 4; ++k) {
    const int s = ValidClass(car->pointSurfaceIds[k]);
    const int d = WetPartner(s);
    CarWheelSurface& ws = car->wheelSurface[k];
    ws.leanStart = Class(s).leanStart;
    ws.leanFull = Class(s).leanFull;
    // The two offsets are blended, not the columns: a column is an index, and a value between two
    // of them would mean nothing.
    ws.tyreOffset = Blend(TyreOffset(tyre, s), TyreOffset(tyre, d), w);
    ws.spare = 0;
    dryRate += Class(s).cameraRate;
    wetRate += Class(d).cameraRate;
  }
  // Whole-number division drops the fraction: 80, 80, 80 and 75 average to 78.
  dryRate /= 4;
  wetRate /= 4;
  const int64_t rate = static_cast<int64_t>(dryRate) * 65536 +
                       ((static_cast<int64_t>(w) * (wetRate - dryRate) * 65536) >> 16);
  // 655 is about 0.01, so an average rate of 80 becomes a target of 52400.
  const auto target = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((rate * 655) >> 16)));
  car->cameraSurfaceRateTarget = target;
  const int32_t c = Math_FxSub(target, car->cameraSurfaceRate);
  // The rate moves by at most 13107, about 0.2, per call. From 52400 to 85150 it passes 65507 and
  // 78614 and lands on the target in the third call.
  if (c > 13107 || c < -13107) {
    car->cameraSurfaceRate = Math_FxAdd(car->cameraSurfaceRate, c > 0 ? 13107 : -13107);
  } else {
    car->cameraSurfaceRate = target;
  }
}
