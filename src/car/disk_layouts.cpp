// The stored forms of the car records that replays snapshot.
#include <array>
#include <cstddef>

#include "car/car_records.h"
#include "host/disklayout.h"

namespace {

// ---- CarState ----
static_assert(offsetof(CarState, drawMatrix) == offsetof(CarState, primaryNode) + 8 * (kCarModelNodes - 1));
// Each span gives the stored offset, the place in memory and the length. The first ends at 1820
// and the second starts at 1880; the 60 bytes between them hold the model-node pointers.
constexpr std::array<DiskLayoutSpan, 2> kCarStateSpans{{
    {0, DiskLayout_Offset(offsetof(CarState, frameMatrix)), 1820},
    {1880, DiskLayout_Offset(offsetof(CarState, boundingRadius)), 1228},
}};
constexpr auto kCarStatePointers = [] {
  std::array<DiskLayoutPointer, kCarModelNodes> p{};
  DiskLayout_PointerRun(p, 0, kCarModelNodes, 1820, offsetof(CarState, primaryNode));
  return p;
}();

// ---- CarDamage ----
constexpr std::array<DiskLayoutSpan, 1> kCarDamageSpans{{{180, DiskLayout_Offset(offsetof(CarDamage, partCentre)), 1052}}};
// One run covers three pointer arrays starting at partMesh, so they must stay next to each other
// in CarDamage. They fill the 180 stored bytes ahead of the span.
constexpr auto kCarDamagePointers = [] {
  std::array<DiskLayoutPointer, 3 * kDamageParts> p{};
  DiskLayout_PointerRun(p, 0, 3 * kDamageParts, 0, offsetof(CarDamage, partMesh));
  return p;
}();

}  // namespace

const DiskLayout gsCarStateDiskLayout = DiskLayout_Make(3108, sizeof(CarState), kCarStateSpans, kCarStatePointers);
const DiskLayout gsCarDamageDiskLayout = DiskLayout_Make(1232, sizeof(CarDamage), kCarDamageSpans, kCarDamagePointers);
