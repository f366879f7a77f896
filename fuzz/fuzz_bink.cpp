// Movies from arbitrary bytes: the header checks, the frame walk and the picture bitstream
// either succeed or fail with a message, never reading or writing outside their buffers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/bink.h"

namespace {
bool ReadMemory(void* handle, uint32_t offset, void* dst, uint32_t length) {
  const auto* file = static_cast<const std::vector<uint8_t>*>(handle);
  if (offset > file->size() || file->size() - offset < length) return false;
  std::memcpy(dst, file->data() + offset, length);
  return true;
}
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  // Large pictures only slow the search down; their paths are the small ones' paths.
  if (size >= 28 && uint64_t(Le32(data + 20)) * Le32(data + 24) > 256 * 256) return 0;
  std::vector<uint8_t> file(data, data + size);
  const BinkSource source{&file, uint32_t(file.size()), ReadMemory};
  BinkHolder holder;
  Bink_NewDecoder(holder);
  const int32_t track = size ? int32_t(data[size - 1] % 4) - 1 : 0;
  if (!Bink_Open(holder, source, track)) {
    if (Bink_GetError(holder).empty()) __builtin_trap();
    return 0;
  }
  const MovieInfo info = Bink_GetInfo(holder);
  BinkFrameOutput out;
  for (uint32_t n = 0; n < info.frameCount && n < 32; ++n) {
    if (!Bink_DecodeFrame(holder, out)) {
      if (!out.pixels.empty() || Bink_GetError(holder).empty()) __builtin_trap();
      break;
    }
    if (out.pixels.size() != size_t(info.width) * info.height * 4) __builtin_trap();
    for (float sample : out.samples)
      if (!std::isfinite(sample)) __builtin_trap();
  }
  return 0;
}
