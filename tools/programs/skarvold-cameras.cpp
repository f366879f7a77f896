// Lists a stage's TV cameras and which one the race cuts to for a point:
//   skarvold-cameras FILE.tsc          one line per camera
//   skarvold-cameras FILE.tsc X Z      the list, then "nearest N" for the point (X, 0, Z)
// Exit code 1 when the file is unreadable or refused (the reason goes to standard error),
// 2 for wrong arguments.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/fxmath.h"
#include "host/host.h"
#include "render/render.h"

namespace {

double Fx(int32_t v) { return v / 65536.0; }

constexpr const char kUsage[] = "usage: skarvold-cameras FILE.tsc [X Z]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A stage coordinate within +-32000.0 as 16.16; false for anything else.
bool ParseCoordinate(const char* text, int32_t* out) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v) || std::fabs(v) > 32000.0) return false;
  *out = static_cast<int32_t>(std::lround(v * 65536.0));
  return true;
}

const char* Kind(int16_t roll) {
  if (roll >= 1013 && roll <= 1034) return "front mount";
  if (roll >= -1034 && roll <= -1013) return "rear mount";
  return "fixed";
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 && argc != 4) return Usage();
  FxVector point{0, 0, 0};
  if (argc == 4 && (!ParseCoordinate(argv[2], &point.x) || !ParseCoordinate(argv[3], &point.z))) {
    std::fprintf(stderr, "skarvold-cameras: X and Z must be numbers within -32000..32000\n");
    return 2;
  }
  std::vector<uint8_t> image;
  if (std::string why; !Host_ReadRegularFileBytes(argv[1], &image, &why)) {
    std::fprintf(stderr, "skarvold-cameras: cannot read %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  Math_BuildTables();
  int32_t count = 0;
  if (!Trackside_Parse(image.data(), image.size(), argv[1], nullptr, 0, &count) ||
      (count > 0 && !Trackside_Load(image.data(), image.size(), argv[1]))) {
    std::fprintf(stderr, "skarvold-cameras: %s is not a usable camera file\n", argv[1]);
    return 1;
  }
  std::printf("%d cameras\n", count);
  for (int32_t i = 0; i < count; ++i) {
    const TracksideCamera* c = Trackside_GetRecord(i);
    std::printf("%3d  %-11s roll %5d  at %.3f %.3f %.3f  ref %.3f %.3f %.3f  range %.3f  zoom %.3f..%.3f", i,
                Kind(c->roll), c->roll, Fx(c->position.x), Fx(c->position.y), Fx(c->position.z), Fx(c->reference.x),
                Fx(c->reference.y), Fx(c->reference.z), Fx(c->range), Fx(c->zoomNear), Fx(c->zoomFar));
    if (c->dollySpeed > 0) std::printf("  dolly %.4f", Fx(c->dollySpeed));
    if (c->shakeRange > 0) std::printf("  shake %.3f within %.3f", Fx(c->shakeAmount), Fx(c->shakeRange));
    std::printf("\n");
  }
  if (argc == 4 && count == 0) std::printf("nearest none\n");
  if (argc == 4 && count > 0) std::printf("nearest %d\n", Trackside_FindNearest(&point));
  return 0;
}
