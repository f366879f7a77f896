// Archive directories from arbitrary bytes: the check and every lookup stay in bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/host.h"

namespace {
// The sum only makes the reads happen. An empty name or empty data is skipped, having no last byte
// at length - 1.
bool Visit(const ArchiveEntry& entry, void* user) {
  auto* sum = static_cast<uint32_t*>(user);
  // Touch the first and last byte of the name and data.
  if (entry.nameLength) *sum += static_cast<uint8_t>(entry.name[0]) + static_cast<uint8_t>(entry.name[entry.nameLength - 1]);
  if (entry.size) *sum += entry.data[0] + entry.data[entry.size - 1];
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The size goes into the archive through an int32_t cast, which a larger input would not
  // survive.
  if (size > INT32_MAX) return 0;
  std::vector<uint8_t> block(data, data + size);
  const bool valid = Archive_Check(block.data(), block.size(), "fuzz");
  Archive archive{block.data(), static_cast<int32_t>(block.size()), 1};
  uint32_t sum = 0;
  // Visit returns true every time, so a false here does not come from the callback.
  if (Archive_ForEachEntry(&archive, Visit, &sum) != valid) __builtin_trap();

  uint8_t found = 0;
  uint32_t entrySize = 0;
  // The lookups run even when the check failed. A hit may end exactly at the block's end.
  for (const char* path : {"a\\b\\TEMP.C3D", "abcd", "x.dat", "empty.bin", ""}) {
    uint8_t* hit = Archive_Find(&archive, path, &found, &entrySize, 0);
    if (hit && (hit < block.data() || hit + entrySize > block.data() + block.size())) __builtin_trap();
  }
  char name[] = "ABCDE";
  uint8_t* hit = Archive_FindExact(&archive, name, &entrySize);
  if (hit && (hit < block.data() || hit + entrySize > block.data() + block.size())) __builtin_trap();
  return 0;
}
