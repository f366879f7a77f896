// Car shadows and car placement for 8 cars and 2 views on the null back end: per frame
// the blended poses, what each view shows, every car's shadow shapes, and per view the cars placed for the
// camera and their shadow triangles queued and drawn. Its peer in the same run records
// the same triangles directly (kept from a frame of the real work) and draws them; the
// counter "x_direct" is the car work over the peer, each side's fastest frame counting.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_timing.h"
#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "fixtures/car_files.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/env.h"
#include "render/camera_internal.h"
#include "render/car_draw_internal.h"
#include "render/render.h"

namespace {

constexpr int kCars = 8, kViews = 2;
constexpr int32_t kOne = kFxOne;

struct Scene {
  fixtures::Bytes info;
  SceneNode cameras[kViews]{};
  SceneNode nodes[kCars][2]{};
};

bool SetUp(Scene* s) {
  Host_SetEnv("SKARVOLD_HEADLESS", "1");
  Device_ChangeMode(640, 480, 32, 0, 0);
  if (!Device_HasDisplayMode()) return false;
  Math_BuildTables();
  if (!Car_AllocateAll(kCars)) return false;
  Car_InitLists(kCars);
  s->info = fixtures::BuildCarInfo(fixtures::SampleCarInfo(fixtures::SampleCars()[0]));
  if (!Shadow_AllocCars(kCars)) return false;
  for (int c = 0; c < kCars; ++c) {
    CarState* car = Car_Get(c);
    car->slot = static_cast<int8_t>(c);
    car->halfExtents[0] = 2 * kOne;
    car->halfExtents[1] = kOne / 2;
    car->halfExtents[2] = kOne;
    Math_SetIdentity(reinterpret_cast<FxMatrix*>(car->frameMatrix));
    Math_SetIdentity(reinterpret_cast<FxMatrix*>(car->drawnBodyMatrix));
    car->frameMatrix[12] = car->drawnBodyMatrix[12] = c * 6 * kOne;
    car->frameMatrix[13] = car->drawnBodyMatrix[13] = kOne / 2;
    car->groundNormal[1] = kOne;
    car->terrainLight = kOne;
    car->renderFraction = kOne / 2;
    for (int w = 0; w < 4; ++w) {
      car->wheelMounts[w][0] = (w < 2 ? 13 : -12) * kOne / 10;
      car->wheelMounts[w][1] = -kOne / 3;
      car->wheelMounts[w][2] = (w & 1 ? 3 : -3) * kOne / 4;
    }
    for (SceneNode& n : s->nodes[c]) Scene_InitNode(&n);
    car->primaryNode = &s->nodes[c][0];
    car->secondaryNode = &s->nodes[c][1];
    Shadow_SetDefinition(c, CarInfo_GetSection(s->info.data(), 1));
    gpCarShadows[c].wheelShadows = 1;
    gpCarShadows[c].strength = 39321;
  }
  const FxVector sun{-kOne / 2, kOne * 3 / 4, kOne / 3};
  FxVector unit;
  Math_NormalizeVector(&unit, &sun);
  Shadow_SetLightDirection(&unit);
  for (int v = 0; v < kViews; ++v) {
    Scene_InitNode(&s->cameras[v]);
    s->cameras[v].localMatrix[12] = (v ? 40 : -10) * kOne;
    s->cameras[v].localMatrix[13] = 3 * kOne;
    s->cameras[v].localMatrix[14] = 12 * kOne;
    gaCameraViews[v].cameraNode = &s->cameras[v];
  }
  std::vector<int16_t> list;
  for (int c = 0; c < kCars; ++c) list.push_back(static_cast<int16_t>(c));
  Render_CaptureCarPoses(list.data(), kCars);
  Render_CaptureCarPoses(list.data(), kCars);
  return true;
}

void CarFrame() {
  Render_InterpolateCars();
  CarDetail_UpdateAll();
  Shadow_UpdateCars();
  for (int v = 0; v < kViews; ++v) {
    Render_PlaceCarsForView(v);
    Shadow_DrawCars(gsRenderCars.active, gsRenderCars.activeCount, v, -1);
    Render_FlushEffectTriangles(0x08);
  }
}

void BM_CarShadowsAndPlacement(benchmark::State& state) {
  static Scene scene;
  static const bool ready = SetUp(&scene);
  if (!ready) {
    state.SkipWithError("no null back end");
    return;
  }
  // The peer's triangles: one view's queue of the real work, kept.
  Render_InterpolateCars();
  CarDetail_UpdateAll();
  Shadow_UpdateCars();
  Render_ResetEffectTriangleCounts();
  std::vector<EffectPoint> points;
  int triangles = 0;
  {
    Shadow_DrawCars(gsRenderCars.active, gsRenderCars.activeCount, 0, -1);
    triangles = Render_GetQueuedEffectTriangles(0x08);
    Render_ResetEffectTriangleCounts();
  }
  // The same count of shadow-coloured triangles, laid out once.
  for (int t = 0; t < triangles; ++t) {
    for (int k = 0; k < 3; ++k) {
      EffectPoint p{};
      p.x = (t % 40) * kOne / 4 + k * kOne / 8;
      p.z = (t / 40) * kOne / 4 + (k == 2 ? kOne / 8 : 0);
      p.colour[3] = 128;
      points.push_back(p);
    }
  }
  Best work, peer;
  for (auto _ : state) {
    work.Time(CarFrame);
    state.PauseTiming();
    peer.Time([&] {
      for (int v = 0; v < kViews; ++v) {
        for (int t = 0; t < triangles; ++t)
          Render_QueueEffectTriangle(nullptr, &points[3 * t], &points[3 * t + 1], &points[3 * t + 2], nullptr, 10);
        Render_FlushEffectTriangles(0x08);
      }
    });
    Gfx_Present(false);
    state.ResumeTiming();
  }
  state.counters["x_direct"] = peer.seconds > 0.0 ? work.seconds / peer.seconds : 0.0;
  state.counters["triangles_per_view"] = triangles;
  state.counters["car_us"] = work.seconds * 1e6;
  state.counters["direct_us"] = peer.seconds * 1e6;
}
BENCHMARK(BM_CarShadowsAndPlacement);

}  // namespace
