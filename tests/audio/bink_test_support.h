// Movies decoded from memory, and small movies written for the decoder's tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "audio/bink.h"
#include "fixtures/bink_writer.h"

namespace binktest {

inline bool ReadMemory(void* handle, uint32_t offset, void* dst, uint32_t length) {
  const auto* file = static_cast<const std::vector<uint8_t>*>(handle);
  if (offset > file->size() || file->size() - offset < length) return false;
  std::memcpy(dst, file->data() + offset, length);
  return true;
}

// One movie held in memory and decoded frame by frame.
struct Player {
  explicit Player(fixtures::Bytes bytes) : file(std::move(bytes)) { Bink_NewDecoder(holder); }
  bool Open(int32_t track = -1) {
    return Bink_Open(holder, BinkSource{&file, uint32_t(file.size()), ReadMemory}, track);
  }
  bool Next() { return Bink_DecodeFrame(holder, output); }
  const std::string& Error() const { return Bink_GetError(holder); }
  const MovieInfo& Info() const { return Bink_GetInfo(holder); }
  uint8_t At(int plane, uint32_t x, uint32_t y) const {
    const BinkPlaneView v = Bink_GetPlane(holder, plane);
    return v.data[size_t(y) * v.stride + x];
  }
  // The error of the first frame that fails, "" when all decode.
  std::string DecodeAll() {
    for (uint32_t n = 0; n < Info().frameCount; ++n)
      if (!Next()) return Error();
    return "";
  }

  fixtures::Bytes file;
  BinkHolder holder;
  BinkFrameOutput output;
};

inline fixtures::BinkBlock Fill(uint8_t colour) {
  fixtures::BinkBlock b;
  b.type = fixtures::BinkBlockType::Fill;
  b.colours = {colour};
  return b;
}

// Every block of every plane a fill: luma y, chroma u and v, alpha a.
inline fixtures::BinkMovie Uniform(uint32_t width, uint32_t height, uint32_t frames, uint8_t y = 100, uint8_t u = 128,
                                   uint8_t v = 128, bool alpha = false) {
  fixtures::BinkMovie m;
  m.width = width;
  m.height = height;
  m.alpha = alpha;
  for (uint32_t f = 0; f < frames; ++f) {
    fixtures::BinkFrame frame;
    const uint8_t colours[4] = {y, u, v, 200};
    for (int p = 0; p < (alpha ? 4 : 3); ++p) {
      const size_t n = size_t(fixtures::BinkBlockColumns(width, p)) * fixtures::BinkBlockRows(height, p);
      frame.planes[p].blocks.assign(n, Fill(colours[p]));
    }
    m.frames.push_back(frame);
  }
  return m;
}

inline void SetU32(fixtures::Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t GetU32(const fixtures::Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace binktest
