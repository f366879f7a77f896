#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/util.h"
#include "race/replay.h"
// Any input is refused or becomes a buffer whose image is the input with the pointer
// slots zeroed; the listing of an accepted image never reads past it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplayFileHeader* buffer = Replay_FromImage(data, size);
  if (!buffer) return 0;
  std::vector<uint8_t> back;
  if (!Replay_ToImage(buffer, &back) || back.size() != size) __builtin_trap();
  std::vector<uint8_t> expected(data, data + size);
  std::memset(expected.data() + 36, 0, 32);
  std::memset(expected.data() + 260, 0, 4);
  if (back != expected) __builtin_trap();
  if (Replay_DumpImage(data, size).empty()) __builtin_trap();
  Util_Free(buffer);
  return 0;
}
