// A car's information file: a table of six 16-bit section offsets, then the sections
// the race and its views read (light points, the shadow outline, paint and window
// points, the body section, camera mounts, cockpit parameters). Every count the
// sections give is checked against the image before anything reads it.
#include <cstdarg>
#include <cstdio>

#include "car/car.h"

namespace {

constexpr size_t kTable = 2 * kCarInfoSections;
constexpr size_t kLightPoint = 40, kShadowRecord = 8, kBodyPanel = 32;
constexpr int32_t kMaxBodyPanels = 3;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(char* error, size_t errorSize, const char* format, ...) {
  if (error && errorSize > 0) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, errorSize, format, args);
    va_end(args);
  }
  return false;
}

}  // namespace

bool CarInfo_Check(const uint8_t* image, size_t size, char* error, size_t errorSize) {
  if (!image || size < kTable) return Fail(error, errorSize, "%zu bytes, shorter than the section table", size);
  size_t start[kCarInfoSections];
  for (int s = 0; s < kCarInfoSections; ++s) {
    start[s] = Le16(image + 2 * s);
    if (start[s] < kTable || start[s] > size) return Fail(error, errorSize, "section %d at %zu, outside", s, start[s]);
  }
  auto fits = [&](int s, size_t need) { return need <= size - start[s]; };
  if (!fits(0, 4)) return Fail(error, errorSize, "light point count cut off");
  const int32_t lights = Le32(image + start[0]);
  if (lights < 0 || !fits(0, 4 + static_cast<size_t>(lights) * kLightPoint))
    return Fail(error, errorSize, "%d light points do not fit", lights);
  if (!fits(1, 12)) return Fail(error, errorSize, "shadow outline cut off");
  const uint8_t* shadow = image + start[1];
  const size_t records = shadow[0];
  if (records == 0 || !fits(1, 12 + records * kShadowRecord))
    return Fail(error, errorSize, "%zu shadow records do not fit", records);
  if (static_cast<size_t>(shadow[1]) + shadow[2] > records)
    return Fail(error, errorSize, "shadow records dropped past the end");
  // The outline's drawing divides by the first record's length along the car.
  if (Le32(shadow + 12) == 0) return Fail(error, errorSize, "shadow outline starts at 0");
  if (!fits(2, 12)) return Fail(error, errorSize, "paint colours cut off");
  if (!fits(3, 16)) return Fail(error, errorSize, "body section cut off");
  const int32_t panels = Le32(image + start[3] + 12);
  if (panels < 0 || panels > kMaxBodyPanels || !fits(3, 16 + static_cast<size_t>(panels) * kBodyPanel))
    return Fail(error, errorSize, "%d body panels", panels);
  if (!fits(4, 5 * 12)) return Fail(error, errorSize, "camera mounts cut off");
  if (!fits(5, 46)) return Fail(error, errorSize, "cockpit parameters cut off");
  return true;
}

const uint8_t* CarInfo_GetSection(const uint8_t* image, int section) {
  if (!image) return nullptr;
  if (section < 0) section = 0;
  if (section >= kCarInfoSections) return nullptr;
  return image + Le16(image + 2 * section);
}
