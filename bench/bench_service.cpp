// The service area on the null back end over the sample folder: its entry (the park, the
// archives, the menus and the sample car with its part table and vertex copies, through
// the machine's first state) and twenty dents pressed into that car, as the carried
// damage of a hard stage shows them. The dents' peer is a plain vertex loop in floats:
// for each dent, every vertex of every part within the dent's outer radius along its
// direction is pushed in by a linear falloff and the touched parts uploaded, with none of
// the hull search, push limits or ripple ring. "x_peer" is the dents' fastest run over
// the peer's; "init_us" the entry's fastest, "vertices" the car's. The sample car is a
// placeholder of a few vertices, so a second run presses the dents into a full body.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench_device.h"
#include "bench_timing.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "core/fxmath.h"
#include "fixtures/damage_models.h"
#include "fixtures/fixtures.h"
#include "host/util.h"
#include "host/clock.h"
#include "host/host.h"
#include "render/render.h"
#include "render/scene_internal.h"
#include "service/service.h"
#include "service/service_internal.h"
#include "top/game.h"

namespace {

constexpr int kDents = 20;

// A clock the benchmark moves, so the fades between the runs take no wall time.
uint32_t gnFakeMs = 100000;
uint32_t FakeTicks() { return gnFakeMs; }
void FakeDelay(uint32_t ms) { gnFakeMs += ms; }
const TimeSource kFakeClock{FakeTicks, FakeDelay, 1700000000u, nullptr};

bool Boot() {
  Host_SetEnv("SKARVOLD_HEADLESS", "1");
  const auto root = std::filesystem::temp_directory_path() / "skarvold-bench-service";
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  fixtures::WriteSampleGameDir(root / "data");
  std::filesystem::create_directories(root / "user");
  Host_SetUserDir((root / "user").string().append("/").c_str());
  Host_SetDataDir((root / "data").string().append("/").c_str());
  if (Game_GetBootMachine()->slotCount == 0) Game_RunBootMachine();
  Game_RunBootMachine();
  Host_SetTimeSource(&kFakeClock);
  GameInfo_SetGameMode(0);
  GameInfo_SetPlayerCount(1);
  GameInfo_SetAutoFinish(0);
  Session_SetRally(0);
  Session_SetPreparedRally(0);
  return true;
}

int ServiceState() { return Seq_GetState(Game_GetServiceMachine()->slots[0]); }

// Runs the machine's entry state alone: the park, archives, menus and cars are loaded.
void EnterService() {
  gnTopLevelMode = 2;
  if (Game_GetServiceMachine()->slotCount == 0) Game_RunServiceMachine();
  while (ServiceState() == 0) Game_RunServiceMachine();
}

void Step() {
  gnFakeMs += 10;
  Host_UpdateFrameTime();
  Game_RunServiceMachine();
}

// Through the fade-in to the turn, then a quit: the service unwinds what it loaded.
void LeaveService() {
  for (int i = 0; i < 1000 && ServiceState() != 3; ++i) Step();
  Service_Quit(1);
  for (int i = 0; i < 1000 && gnTopLevelMode == 2; ++i) Step();
}

// Twenty dents around the sample car: points on a ring at the body's height, each
// pointing inwards, of mixed depths.
std::vector<std::array<uint8_t, 13>> Dents() {
  std::vector<std::array<uint8_t, 13>> dents;
  for (int k = 0; k < kDents; ++k) {
    const double a = 2 * 3.14159265358979 * k / kDents;
    std::array<uint8_t, 13> d{};
    d[0] = static_cast<uint8_t>(120 + 6 * k);
    const auto s = [](double v) { return static_cast<uint8_t>(static_cast<int8_t>(std::lround(v))); };
    d[3] = s(-127 * std::cos(a));
    d[5] = s(-127 * std::sin(a));
    d[9] = s(40 * std::cos(a));
    d[10] = s(8);
    d[11] = s(20 * std::sin(a));
    d[12] = 255;
    dents.push_back(d);
  }
  return dents;
}

struct PlainDent {
  float point[3], direction[3], radius, depth;
};

void PlainPress(const ServiceCarParts& parts, const PlainDent& dent) {
  const float r2 = dent.radius * dent.radius;
  for (int s = 0; s < parts.count; ++s) {
    Mesh* mesh = parts.meshes[s];
    if (!mesh || !mesh->vertices) continue;
    bool touched = false;
    for (int i = 0; i < mesh->vertexCount; ++i) {
      float* q = mesh->vertices[i].position;
      const float along = dent.direction[0] * (dent.point[0] - q[0]) + dent.direction[1] * (dent.point[1] - q[1]) +
                          dent.direction[2] * (dent.point[2] - q[2]);
      const float d2 = along * along;
      if (d2 >= r2) continue;
      const float push = dent.depth * (1.0f - std::sqrt(d2) / dent.radius);
      for (int a = 0; a < 3; ++a) q[a] += push * dent.direction[a];
      touched = true;
    }
    if (touched) Model_UploadColours(mesh);
  }
}

void BM_ServiceEntryAndTwentyDents(benchmark::State& state) {
  if (!Boot()) {
    state.SkipWithError("the game did not boot");
    return;
  }
  Best init, dents, peer;
  int vertices = 0;
  const auto table = Dents();
  for (auto _ : state) {
    init.Time(EnterService);
    const ServiceCarParts& parts = gaServiceCarParts[0];
    if (!parts.built) {
      state.SkipWithError("the sample car has no part table");
      return;
    }
    vertices = 0;
    for (int s = 0; s < parts.count; ++s) vertices += parts.vertexCounts[s];
    dents.Time([&] {
      for (const auto& d : table) {
        ServiceCar_ReadDent(d.data());
        ServiceCar_ApplyDent(0);
      }
    });
    // The peer's dents as the game reads them, in floats, over the same undented body.
    std::vector<PlainDent> plain;
    for (const auto& d : table) {
      ServiceCar_ReadDent(d.data());
      const ServiceDent& g = gsServiceDent;
      PlainDent p{};
      const float len = std::sqrt(static_cast<float>(g.direction.x) * g.direction.x +
                                  static_cast<float>(g.direction.y) * g.direction.y +
                                  static_cast<float>(g.direction.z) * g.direction.z);
      const FxVector* pt = &g.point;
      p.point[0] = pt->x / 65536.0f;
      p.point[1] = pt->y / 65536.0f;
      p.point[2] = pt->z / 65536.0f;
      p.direction[0] = len > 0 ? g.direction.x / len : 0;
      p.direction[1] = len > 0 ? g.direction.y / len : 0;
      p.direction[2] = len > 0 ? g.direction.z / len : 0;
      p.depth = g.depth / 65536.0f;
      p.radius = p.depth * (0.35f + 0.6f);
      plain.push_back(p);
    }
    ServiceCar_ResetBody(0);
    peer.Time([&] {
      for (const PlainDent& p : plain) PlainPress(parts, p);
    });
    state.PauseTiming();
    LeaveService();
    state.ResumeTiming();
  }
  state.counters["x_peer"] = peer.seconds > 0 ? dents.seconds / peer.seconds : 0;
  state.counters["init_us"] = init.seconds * 1e6;
  state.counters["dents_us"] = dents.seconds * 1e6;
  state.counters["peer_us"] = peer.seconds * 1e6;
  state.counters["vertices"] = vertices;
}
BENCHMARK(BM_ServiceEntryAndTwentyDents)->Unit(benchmark::kMicrosecond)->Iterations(20);

// The same twenty dents on a body of the size a real car has (15 parts, 1999 vertices),
// its part table built as the service builds the sample car's.
void BM_TwentyDentsOnAFullBody(benchmark::State& state) {
  Bench_EnsureHeadlessDevice();
  Math_BuildTables();
  const fixtures::Bytes bytes = fixtures::BuildContainer(fixtures::DeformableCarModel(15, 1999, 100));
  auto* image = static_cast<uint8_t*>(Util_Alloc(bytes.size()));
  std::memcpy(image, bytes.data(), bytes.size());
  SceneNode* root = Model_LoadContainer(image, static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
  constexpr int kPlayer = 3;
  gaServiceCars[kPlayer].body = root;
  ServiceCar_BuildParts(kPlayer);
  ServiceCar_CopyVertices(kPlayer);
  ServiceCar_InitGeometry(kPlayer);
  const ServiceCarParts& parts = gaServiceCarParts[kPlayer];
  int vertices = 0;
  for (int s = 0; s < parts.count; ++s) vertices += parts.vertexCounts[s];
  if (!root || vertices == 0) {
    state.SkipWithError("no body");
    return;
  }
  const auto table = Dents();
  std::vector<PlainDent> plain;
  for (const auto& d : table) {
    ServiceCar_ReadDent(d.data());
    const ServiceDent& g = gsServiceDent;
    const float len = std::sqrt(static_cast<float>(g.direction.x) * g.direction.x +
                                static_cast<float>(g.direction.y) * g.direction.y +
                                static_cast<float>(g.direction.z) * g.direction.z);
    PlainDent p{};
    p.point[0] = g.point.x / 65536.0f;
    p.point[1] = g.point.y / 65536.0f;
    p.point[2] = g.point.z / 65536.0f;
    for (int a = 0; a < 3; ++a) p.direction[a] = len > 0 ? (&g.direction.x)[a] / len : 0;
    p.depth = g.depth / 65536.0f;
    p.radius = p.depth * 0.95f;
    plain.push_back(p);
  }
  Best dents, peer;
  for (auto _ : state) {
    ServiceCar_ResetBody(kPlayer);
    dents.Time([&] {
      for (const auto& d : table) {
        ServiceCar_ReadDent(d.data());
        ServiceCar_ApplyDent(kPlayer);
      }
    });
    ServiceCar_ResetBody(kPlayer);
    peer.Time([&] {
      for (const PlainDent& p : plain) PlainPress(parts, p);
    });
  }
  state.counters["x_peer"] = peer.seconds > 0 ? dents.seconds / peer.seconds : 0;
  state.counters["dents_us"] = dents.seconds * 1e6;
  state.counters["peer_us"] = peer.seconds * 1e6;
  state.counters["vertices"] = vertices;
  for (ServiceCarVertex*& c : gaServiceCarParts[kPlayer].copies) Util_Free(c);
  gaServiceCarParts[kPlayer] = ServiceCarParts{};
  gaServiceCars[kPlayer].body = nullptr;
  Model_ResetContainers();
  Scene_ResetGraph();
  Util_Free(image);
}
BENCHMARK(BM_TwentyDentsOnAFullBody)->Unit(benchmark::kMicrosecond);

}  // namespace
