// Little-endian walkers for the stored records: one visit function per record drives
// either side, so the reader and the writer cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stored {

struct Writer {
  uint8_t* p;
  void U8(uint8_t& v) { *p++ = v; }
  void I8(int8_t& v) { *p++ = static_cast<uint8_t>(v); }
  void U16(uint16_t& v) {
    *p++ = static_cast<uint8_t>(v);
    *p++ = static_cast<uint8_t>(v >> 8);
  }
  void I16(int16_t& v) {
    uint16_t u = static_cast<uint16_t>(v);
    U16(u);
  }
  void U32(uint32_t& v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
  }
  void I32(int32_t& v) {
    uint32_t u = static_cast<uint32_t>(v);
    U32(u);
  }
  void Bytes(void* data, size_t n) {
    std::memcpy(p, data, n);
    p += n;
  }
};

// The caller has checked the size: every read stays inside the input.
struct Reader {
  const uint8_t* p;
  void U8(uint8_t& v) { v = *p++; }
  void I8(int8_t& v) { v = static_cast<int8_t>(*p++); }
  void U16(uint16_t& v) {
    v = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2;
  }
  void I16(int16_t& v) {
    uint16_t u;
    U16(u);
    v = static_cast<int16_t>(u);
  }
  void U32(uint32_t& v) {
    v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
    p += 4;
  }
  void I32(int32_t& v) {
    uint32_t u;
    U32(u);
    v = static_cast<int32_t>(u);
  }
  void Bytes(void* data, size_t n) {
    std::memcpy(data, p, n);
    p += n;
  }
};

inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace stored
