// Input: one byte choosing the layout, then the stored record bytes (possibly several
// records, possibly too few bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "car/car_records.h"
#include "host/host.h"
#include "race/race_records.h"
#include "render/render.h"

namespace {

const DiskLayout* const kLayouts[] = {
    &gsSceneNodeDiskLayout, &gsMeshDiskLayout,      &gsStageObjectDiskLayout, &gsStageCellDiskLayout,
    &gsMaterialDiskLayout,  &gsCarStateDiskLayout, &gsCarDamageDiskLayout,   &gsReplayHeaderDiskLayout,
};

bool IsSlot(const DiskLayout& l, size_t at) {
  for (int i = 0; i < l.pointerCount; ++i)
    if (at >= l.pointers[i].diskOffset && at < l.pointers[i].diskOffset + 4u) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DiskLayout& l = *kLayouts[data[0] % (sizeof kLayouts / sizeof kLayouts[0])];
  const size_t n = size - 1;
  // Exactly sized copies, so that any read past the stored bytes is caught.
  std::unique_ptr<uint8_t[]> disk(new uint8_t[n ? n : 1]);
  if (n) std::memcpy(disk.get(), data + 1, n);
  const size_t count = n / l.diskSize;
  std::unique_ptr<uint8_t[]> records(new uint8_t[(count ? count : 1) * l.memorySize]);

  const bool converted = DiskLayout_ToMemoryChecked(records.get(), l.memorySize, disk.get(), n, &l);
  if (converted != (n >= l.diskSize)) __builtin_trap();
  if (!converted) return 0;
  for (size_t i = 1; i < count; ++i)
    DiskLayout_ToMemory(records.get() + i * l.memorySize, disk.get() + i * l.diskSize, &l);

  // Back to disk: every stored byte returns, pointer slots as 0.
  std::unique_ptr<uint8_t[]> back(new uint8_t[l.diskSize]);
  DiskLayout_ToDisk(back.get(), records.get(), &l);
  for (size_t i = 0; i < l.diskSize; ++i)
    if (back[i] != (IsSlot(l, i) ? 0 : disk[i])) __builtin_trap();

  // Slots holding whole-record offsets resolve to a record inside the array.
  for (int i = 0; i < l.pointerCount; ++i) {
    const uint32_t stored = DiskLayout_ReadSlot(disk.get(), l.pointers[i].diskOffset);
    // Refusals only log (the unit tests cover them); keep the run's log small.
    if (stored != 0xffffffffu && (stored % l.diskSize != 0 || stored / l.diskSize >= count)) continue;
    auto* p = static_cast<uint8_t*>(DiskLayout_ResolveOffset(records.get(), l.pointers[i].diskOffset, stored,
                                                             records.get(), static_cast<uint32_t>(count), &l));
    uint8_t* expected =
        stored == 0xffffffffu ? nullptr : records.get() + static_cast<size_t>(stored / l.diskSize) * l.memorySize;
    if (p != expected) __builtin_trap();
  }
  return 0;
}
