// Prints a stage's computer-driver file (".ai0"-".ai2") as the race decodes it:
//   skarvold-ai dump FILE
// Lines: "cars R0 .. R5" (each car index's route, 0 none); "routes N"; per route
// "route[i] MASK SECTIONS" and per section "section[i][k] KEY SET PATH"; "sets N" and per
// set "set[i] NEURON/NETWORK x5" (steer left, steer right, throttle, brake, handbrake);
// "networks N", per network "network[i] LAYERS S0 S1 S2 S3 inputs C.." and
// "weights[i] W.."; "activation T0 .. T63"; per point record that is not all zero
// "point[p] TAG KEY I O E i o e" (positive side, then negative); "paths N" and per path
// point "path[i][p] HEADING SPEED X Z" (paths relative to route point 0). Indices of
// routes, sets, networks and paths are 1-based as the file names them; values are
// signed decimal integers, 16.16 for weights, angles, speeds and positions. Exit code 1
// when the file is unreadable or damaged (the reason names it), 2 for wrong arguments.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "race/ai.h"

namespace {

int Usage(const char* why, FILE* out = stderr) {
  if (why) std::fprintf(stderr, "skarvold-ai: %s\n", why);
  std::fputs("usage: skarvold-ai dump FILE\n", out);
  return out == stdout ? 0 : 2;
}

void Dump(const AiFile& f) {
  std::printf("cars");
  for (int32_t r : f.carRoutes) std::printf(" %d", static_cast<int>(r));
  std::printf("\nroutes %d\n", static_cast<int>(f.routeCount));
  for (int i = 0; i < f.routeCount; ++i) {
    const AiRoute& r = f.routes[i];
    std::printf("route[%d] %d %d\n", i + 1, static_cast<int>(r.sensorMask), static_cast<int>(r.entryCount));
    for (int k = 0; k < r.entryCount; ++k)
      std::printf("section[%d][%d] %d %d %d\n", i + 1, k, r.entries[k].key, r.entries[k].controlSet,
                  r.entries[k].path);
  }
  std::printf("sets %d\n", static_cast<int>(f.setCount));
  for (int i = 0; i < f.setCount; ++i) {
    std::printf("set[%d]", i + 1);
    for (const AiChannel& c : f.sets[i].channels) std::printf(" %d/%d", c.neuron, c.network);
    std::printf("\n");
  }
  std::printf("networks %d\n", static_cast<int>(f.networkCount));
  for (int i = 0; i < f.networkCount; ++i) {
    const AiNetwork& n = f.networks[i];
    std::printf("network[%d] %d %d %d %d %d inputs", i + 1, static_cast<int>(n.layers), n.size[0], n.size[1],
                n.size[2], n.size[3]);
    for (int k = 0; n.layers >= 2 && k < n.size[0]; ++k) std::printf(" %d", n.inputs[k]);
    int weights = 0;
    for (int e = 0; e + 1 < n.layers; ++e) weights += (n.size[e] + 1) * n.size[e + 1];
    std::printf("\nweights[%d]", i + 1);
    for (int w = 0; w < weights; ++w) std::printf(" %d", static_cast<int>(n.weights[w]));
    std::printf("\n");
  }
  std::printf("activation");
  for (int32_t t : f.activation) std::printf(" %d", static_cast<int>(t));
  std::printf("\n");
  for (int p = 0; p < kAiPoints; ++p) {
    const AiPointRecord& r = f.points[p];
    if (!r.tag && !r.key && !r.positive[0] && !r.positive[1] && !r.positive[2] && !r.negative[0] &&
        !r.negative[1] && !r.negative[2])
      continue;
    std::printf("point[%d] %d %d %d %d %d %d %d %d\n", p, r.tag, static_cast<int>(r.key), r.positive[0],
                r.positive[1], r.positive[2], r.negative[0], r.negative[1], r.negative[2]);
  }
  std::printf("paths %d\n", static_cast<int>(f.pathCount));
  for (int i = 0; i < f.pathCount; ++i) {
    const AiPath& t = f.paths[i];
    for (int p = 0; p < kAiPoints; ++p) {
      if (!t.heading[p] && !t.speed[p] && !t.x[p] && !t.z[p]) continue;
      std::printf("path[%d][%d] %d %d %d %d\n", i + 1, p, static_cast<int>(t.heading[p]),
                  static_cast<int>(t.speed[p]), static_cast<int>(t.x[p]), static_cast<int>(t.z[p]));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(nullptr, stdout);
  if (argc != 3 || std::string(argv[1]) != "dump") return Usage(argc == 1 ? nullptr : "expected: dump FILE");
  std::vector<uint8_t> bytes;
  if (std::string why; !Host_ReadRegularFileBytes(argv[2], &bytes, &why)) {
    std::fprintf(stderr, "skarvold-ai: cannot read %s: %s\n", argv[2], why.c_str());
    return 1;
  }
  auto file = std::make_unique<AiFile>();
  char why[160] = {};
  if (!AiFile_Parse(bytes.data(), bytes.size(), file.get(), why, sizeof why)) {
    std::fprintf(stderr, "skarvold-ai: %s: %s\n", argv[2], why);
    return 1;
  }
  Dump(*file);
  return 0;
}
