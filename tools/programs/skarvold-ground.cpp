// Answers one ground query on a stage collision mesh:
//   skarvold-ground FILE.hpc X Z REF [CACHE]
// X, Z and REF are units as decimals (12.5) or raw 16.16 integers with a trailing "r"
// (65536r); CACHE is the triangle tried first (default -1, none). Prints, one per line:
//   found 0|1, height N, normal X Y Z, material M, cache C
// all as 16.16 or plain decimal integers. When no triangle is found the normal stays
// 0 0 0 and the material -1. Exit code 1 when the file is unreadable or refused (the
// reason goes to standard error), 2 for wrong arguments.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/ground.h"
#include "core/fxmath.h"
#include "host/host.h"

namespace {

int Usage(FILE* out = stderr) {
  std::fprintf(out, "usage: skarvold-ground FILE.hpc X Z REF [CACHE]\n");
  return out == stdout ? 0 : 2;
}

// Units as a decimal, or a raw 16.16 integer ending in "r"; false outside 32 bits.
bool ParseFixed(const char* text, int32_t* out) {
  const size_t n = std::strlen(text);
  if (n == 0) return false;
  errno = 0;
  char* end = nullptr;
  if (text[n - 1] == 'r') {
    const std::string digits(text, n - 1);
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
  const double raw = std::nearbyint(v * 65536.0);
  if (raw < INT32_MIN || raw > INT32_MAX) return false;
  *out = static_cast<int32_t>(raw);
  return true;
}

bool ParseCache(const char* text, int16_t* out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < INT16_MIN || v > INT16_MAX) return false;
  *out = static_cast<int16_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout);
  if (argc != 5 && argc != 6) return Usage();
  FxVector point{0, 0, 0};
  int32_t reference = 0;
  int16_t cache = -1;
  if (!ParseFixed(argv[2], &point.x) || !ParseFixed(argv[3], &point.z) || !ParseFixed(argv[4], &reference)) {
    std::fprintf(stderr, "skarvold-ground: X, Z and REF must be numbers (units, or 16.16 integers ending in r)\n");
    return 2;
  }
  if (argc == 6 && !ParseCache(argv[5], &cache)) {
    std::fprintf(stderr, "skarvold-ground: CACHE must be a triangle index within -32768..32767\n");
    return 2;
  }
  std::vector<uint8_t> image;
  if (std::string why; !Host_ReadRegularFileBytes(argv[1], &image, &why)) {
    std::fprintf(stderr, "skarvold-ground: cannot read %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  char reason[160];
  if (!Ground_Parse(image.data(), image.size(), nullptr, reason, sizeof reason)) {
    std::fprintf(stderr, "skarvold-ground: %s: %s\n", argv[1], reason);
    return 1;
  }
  Math_BuildTables();
  Stage_SetGroundMesh(image.data(), image.size(), argv[1]);
  FxVector normal{0, 0, 0};
  int16_t material = -1;
  const int32_t height = Collide_GetGroundHeight(&point, &normal, &cache, &material, reference);
  std::printf("found %d\nheight %" PRId32 "\nnormal %" PRId32 " %" PRId32 " %" PRId32 "\nmaterial %d\ncache %d\n",
              cache >= 0 ? 1 : 0, height, normal.x, normal.y, normal.z, material, cache);
  return 0;
}
