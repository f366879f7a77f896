// Body dirt and skid trails of one drawn frame for 8 cars, against the 40 ms step
// ("step_fraction" is the share of it). Every car's wheels throw mud from a muddy
// surface at the body-dirt texture (one texture, 1024 square with the fine 16 x 16
// blots) and the frame's quarter is painted; every car slides with all four wheels
// down, so each wheel lays a mark and its full ring of 200 marks is joined into strips
// (every segment queued: the triangle queue is emptied between cars outside the timing).
// Its peer is a plain loop over the same counts: the same number of 16 x 16 blots blended
// into a plain texel array, one mark a wheel laid across its track, and two triangles
// for every joined pair of marks ("x_peer" is the game over the peer).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_device.h"
#include "car/car.h"
#include "car/car_records.h"
#include "car/imports.h"
#include "core/gameinfo.h"
#include "core/weather.h"
#include "fixtures/fixtures.h"
#include "fixtures/texture_files.h"
#include "fx/fx.h"
#include "host/archive.h"
#include "host/util.h"
#include "render/render.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCars = 8;
constexpr int kMudSurface = 12;  // throws mud and lays blank skid bands
constexpr int kTexture = 1024;

bool SetUpRace() {
  static bool ready = [] {
    Render_InstallDeviceServices();  // the device's mode builds the scene buffer the trails go to
    Bench_EnsureHeadlessDevice();
    Math_BuildTables();
    if (!Car_AllocateAll(kCars)) return false;
    Car_InitLists(kCars);
    GameInfo_SetGameMode(0);
    GameInfo_SetEffectsDetail(0);
    GameInfo_SetTextureDetail(0);  // the fine blots
    // The body texture, kept in an archive so that the dirt finds it by its name.
    static const fixtures::Bytes bfl = fixtures::BuildBfl(
        {{"smpbodf.tga", fixtures::BuildTga(kTexture, kTexture, 32,
                                            std::vector<uint32_t>(size_t{kTexture} * kTexture, 0xFF808080u))}});
    static Archive archive{const_cast<uint8_t*>(bfl.data()), static_cast<int32_t>(bfl.size()), 1};
    if (!Texture_Load(&archive, "cars\\smpbodf.tga", nullptr, nullptr, 0, 0)) return false;
    gsCarImports.resetDirt = Fx_ResetDirt;
    gsCarImports.addDirtRegion = Fx_AddDirtRegion;
    Car_SetupDirtRegions(nullptr, 0, 0);
    Skid_ClearAll();
    Skid_SetRaceRules();
    for (int c = 0; c < kCars; ++c) {
      CarState* car = Car_Get(c);
      car->slot = c;
      car->onGentleGround = 1;
      gaWheelsOnGround[c] = 4;
      gaCarWeather[c].wetness = kFxOne;
      for (int k = 0; k < 4; ++k) {
        car->wheelOnGround[k] = 1;
        car->pointSurfaceIds[k] = kMudSurface;
        car->wheelSpeeds[k] = 4 * kFxOne;  // about 67 mph
        car->wheelSlipA[k] = 20000;
        car->wheelSlipB[k] = 40000;
        WheelTrack& t = gaWheelTracks[c][k];
        t.groundFrames = 3;
        t.lastSurfaceId = kMudSurface;
        t.restartTrack = 0;  // the clearing above restarts every track
        t.trackStep = FxVector{kFxOne / 3, 0, -kFxOne};
        std::memset(gaWheelShadeColours[c][k], 255, 4);
      }
    }
    return true;
  }();
  return ready;
}

// The cars move on one track step a frame, so consecutive marks join.
void MoveCars(int frame) {
  for (int c = 0; c < kCars; ++c) {
    CarState* car = Car_Get(c);
    for (int k = 0; k < 4; ++k) {
      car->contactPoints[k][0] = (c * 4 + k) * 2 * kFxOne + frame * (kFxOne / 3);
      car->contactPoints[k][1] = kFxOne;
      car->contactPoints[k][2] = -frame * kFxOne;
    }
  }
}

// ---- The peer ----

struct PlainMark {
  float a[3], b[3];
  uint8_t alpha;
};
struct PlainVertex {
  float p[3];
  uint32_t colour;
  float u, v;
};

struct Peer {
  std::vector<uint32_t> texels = std::vector<uint32_t>(size_t{kTexture} * kTexture, 0xFF808080u);
  std::vector<PlainMark> rings = std::vector<PlainMark>(size_t{kCars} * 4 * kSkidRing);
  std::vector<PlainVertex> triangles = std::vector<PlainVertex>(size_t{kSkidRing} * 2 * 3);
  int head = 0;
  uint32_t seed = 1;
};

uint32_t Next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 16;
}

// `splats` blots of 16 x 16 with a fixed pattern, mud over the texel at 3/4 strength,
// clipped to a quarter of the texture.
void PeerPaint(Peer& p, int splats, int quarter) {
  const int half = kTexture / 2, x0 = quarter & 1 ? half : 0, y0 = quarter & 2 ? half : 0;
  for (int s = 0; s < splats; ++s) {
    const int bx = x0 + static_cast<int>(Next(p.seed) % (half - 16)), by = y0 + static_cast<int>(Next(p.seed) % (half - 16));
    for (int i = 0; i < 16; ++i) {
      const uint32_t row = 0x5A5Au >> (i & 3);
      for (int j = 0; j < 16; ++j) {
        if (!((row >> j) & 1)) continue;
        uint32_t& t = p.texels[size_t(by + j) * kTexture + size_t(bx + i)];
        const uint32_t r = ((t >> 16 & 0xFF) * 64 + 47 * 192) >> 8, g = ((t >> 8 & 0xFF) * 64 + 39 * 192) >> 8,
                       b = ((t & 0xFF) * 64 + 20 * 192) >> 8;
        t = 0xFF000000u | r << 16 | g << 8 | b;
      }
    }
  }
}

// One mark a wheel across its track step, then every ring's consecutive marks as two
// triangles each.
int PeerSkids(Peer& p, int frame) {
  int queued = 0;
  for (int w = 0; w < kCars * 4; ++w) {
    const float dx = 1.0f / 3, dz = -1.0f, len = std::sqrt(dx * dx + dz * dz);
    const float ox = -dz / len * 0.12f, oz = dx / len * 0.12f;
    const float x = static_cast<float>(w * 2) + static_cast<float>(frame) / 3, z = -static_cast<float>(frame);
    PlainMark& m = p.rings[size_t(w) * kSkidRing + size_t(p.head)];
    m = PlainMark{{x + ox, 1, z + oz}, {x - ox, 1, z - oz}, 200};
  }
  p.head = (p.head + 1) % kSkidRing;
  for (int w = 0; w < kCars * 4; ++w) {
    const PlainMark* ring = &p.rings[size_t(w) * kSkidRing];
    int n = 0;
    for (int i = 1; i < kSkidRing; ++i) {
      const PlainMark& a = ring[(p.head + i) % kSkidRing];
      const PlainMark& o = ring[(p.head + i - 1) % kSkidRing];
      if (a.alpha < 2 && o.alpha < 2) continue;
      const PlainVertex v1{{a.a[0], a.a[1], a.a[2]}, 0xC8000000u, 0, 0}, v2{{a.b[0], a.b[1], a.b[2]}, 0xC8000000u, 1, 0};
      const PlainVertex v3{{o.a[0], o.a[1], o.a[2]}, 0xC8000000u, 0, 1}, v4{{o.b[0], o.b[1], o.b[2]}, 0xC8000000u, 1, 1};
      PlainVertex* t = &p.triangles[size_t(n) * 6];
      t[0] = v2, t[1] = v1, t[2] = v3, t[3] = v4, t[4] = v2, t[5] = v3;
      ++n;
    }
    queued += n * 2;
  }
  return queued;
}

void BM_DirtAndSkidsFrame(benchmark::State& state) {
  if (!SetUpRace()) {
    state.SkipWithError("no cars or no body texture");
    return;
  }
  // Fill every ring first: the trails are at their longest from then on.
  int frame = 0;
  for (; frame < kSkidRing + 1; ++frame) {
    MoveCars(frame);
    for (int c = 0; c < kCars; ++c) {
      Skid_LayMarks(c);
      Skid_AdvanceRings(c);
    }
  }
  Peer peer;
  for (int f = 0; f < kSkidRing; ++f) PeerSkids(peer, f);
  double dirtNs = 0, skidNs = 0, peerNs = 0;
  int64_t splats = 0, triangles = 0, frames = 0;
  for (auto _ : state) {
    MoveCars(frame);
    // Regions stop taking mud once full: start them afresh now and then.
    if (frame % 50 == 0) Fx_ClearDirt();
    const auto t0 = Clock::now();
    for (int c = 0; c < kCars; ++c) Fx_UpdateCarDirt(Car_Get(c));
    const int queued = Fx_GetDirtQueue(nullptr);
    Fx_PaintDirt();
    const auto t1 = Clock::now();
    int frameTriangles = 0;
    for (int c = 0; c < kCars; ++c) {
      const auto s0 = Clock::now();
      Skid_LayMarks(c);
      Skid_BuildTrails(c);
      Skid_AdvanceRings(c);
      skidNs += std::chrono::duration<double, std::nano>(Clock::now() - s0).count();
      frameTriangles += Render_GetQueuedEffectTriangles(kEffectQueueC);
      Render_FlushEffectTriangles(kEffectQueueC);
    }
    const auto p0 = Clock::now();
    PeerPaint(peer, queued, frame & 3);
    const int peerTriangles = PeerSkids(peer, frame);
    const auto p1 = Clock::now();
    benchmark::DoNotOptimize(peer.texels.data());
    benchmark::DoNotOptimize(peer.triangles.data());
    benchmark::DoNotOptimize(peerTriangles);
    dirtNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    peerNs += std::chrono::duration<double, std::nano>(p1 - p0).count();
    splats += queued;
    triangles += frameTriangles;
    ++frames;
    ++frame;
  }
  if (frames == 0) return;
  const double n = static_cast<double>(frames);
  state.counters["step_fraction"] = (dirtNs + skidNs) / n / 40e6;
  state.counters["dirt_fraction"] = dirtNs / n / 40e6;
  state.counters["skid_fraction"] = skidNs / n / 40e6;
  state.counters["x_peer"] = peerNs > 0 ? (dirtNs + skidNs) / peerNs : 0;
  state.counters["splats_per_frame"] = static_cast<double>(splats) / n;
  state.counters["triangles_per_frame"] = static_cast<double>(triangles) / n;
}
BENCHMARK(BM_DirtAndSkidsFrame);

}  // namespace
