/*
 * Supplies the game layer with random numbers, in-place case conversion, integer-to-text, path
 * splitting and quick formatting. Random draws share one seed: each Util_Random call advances it,
 * so restoring a value read by Util_GetRandomSeed replays the same sequence. Util_ClockSeed only
 * picks a seed; it takes effect once passed to Util_SetRandomSeed. The text routines write into
 * the caller's memory, except Util_FormatStatic, which reuses its own buffer.
 */
#include "host/util.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

uint32_t gnRandomSeed = 1;
const float gnRandomUnit = 1.0f / 32767.0f;

int32_t Util_Random() {
  // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. From seed 1 the state
  // becomes 2745024, and its bits 16 to 30 give 41.
  gnRandomSeed = gnRandomSeed * 214013u + 2531011u;
  return static_cast<int32_t>((gnRandomSeed >> 16) & 32767u);
}

void Util_SetRandomSeed(uint32_t seed) { gnRandomSeed = seed; }
uint32_t Util_GetRandomSeed() { return gnRandomSeed; }

uint32_t Util_ClockSeed(uint32_t clock) {
  // The variable is read once, at the first call, so later changes to it have no effect. -1 means
  // no usable value and cannot collide with a seed; "12x", a negative number or one above
  // 4294967295 falls back to the clock.
  static const long long fixed = [] {
    const char* v = std::getenv("SKARVOLD_SEED");
    if (!v || !*v) return -1LL;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    return *end == '\0' && n >= 0 && n <= 0xFFFFFFFFLL ? n : -1LL;
  }();
  return fixed >= 0 ? static_cast<uint32_t>(fixed) : clock;
}

char* Util_StrLower(char* text) {
  if (!text) return text;
  // Through unsigned char: bytes above 127 are negative chars, which tolower must not see.
  for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}

char* Util_StrUpper(char* text) {
  if (!text) return text;
  for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return text;
}

char* Util_IntToText(int32_t value, char* out, uint32_t base) {
  if (!out) return out;
  char* p = out;
  // Base 0 would divide by zero and base 1 never end.
  if (base < 2 || base > 36) {
    *p = '\0';
    return out;
  }
  auto magnitude = static_cast<uint32_t>(value);
  if (base == 10 && value < 0) {
    *p++ = '-';
    magnitude = 0u - magnitude;  // also right for the most negative value
  }
  char digits[32];
  int n = 0;
  // Runs at least once so that 0 gives "0"; digits come lowest first, hence the reversed copy
  // below.
  do {
    const uint32_t d = magnitude % base;
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    magnitude /= base;
  } while (magnitude != 0);
  while (n > 0) *p++ = digits[--n];
  *p = '\0';
  return out;
}

namespace {

// Copies [begin, end) cut to 255 characters.
void CopyPart(char* out, const char* begin, const char* end) {
  if (!out) return;
  size_t n = static_cast<size_t>(end - begin);
  if (n > kUtilPathPartSize - 1) n = kUtilPathPartSize - 1;
  std::memcpy(out, begin, n);
  out[n] = '\0';
}

}  // namespace

void Util_SplitPath(const char* path, char* drive, char* directory, char* name, char* extension) {
  if (!path) path = "";
  const char* rest = path;
  if (path[0] != '\0' && path[1] == ':') {
    if (drive) {
      drive[0] = path[0];
      drive[1] = ':';
      drive[2] = '\0';
    }
    rest = path + 2;
  } else if (drive) {
    drive[0] = '\0';
  }

  const char* lastSeparator = nullptr;
  const char* lastDot = nullptr;
  const char* end = rest;
  for (; *end; ++end) {
    if (*end == '/' || *end == '\\') lastSeparator = end;
    if (*end == '.') lastDot = end;
  }
  const char* nameStart = lastSeparator ? lastSeparator + 1 : rest;
  CopyPart(directory, rest, nameStart);
  // A dot in the directory part is no extension: "a.b/c" gives the name "c" and an empty
  // extension, while ".cfg" gives an empty name.
  if (lastDot && lastDot >= nameStart) {
    CopyPart(name, nameStart, lastDot);
    CopyPart(extension, lastDot, end);
  } else {
    CopyPart(name, nameStart, end);
    CopyPart(extension, end, end);
  }
}

char* Util_FormatStatic(const char* format, ...) {
  static char buffer[kUtilFormatStaticSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}
