// One dent on a 15-part, 1999-vertex deformable car, the re-upload of the dented parts
// included, against uploading every part in the same iterations ("x_full_upload" is
// the ratio): the spike a hard impact adds to its frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench_device.h"
#include "car/car.h"
#include "fixtures/damage_models.h"
#include "host/util.h"
#include "render/render.h"
#include "render/scene_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_DentOneImpact(benchmark::State& state) {
  Bench_EnsureHeadlessDevice();
  Math_BuildTables();
  const fixtures::Bytes bytes = fixtures::BuildContainer(fixtures::DeformableCarModel(15, 1999, 100));
  auto* image = static_cast<uint8_t*>(Util_Alloc(bytes.size()));
  std::memcpy(image, bytes.data(), bytes.size());
  SceneNode* root = Model_LoadContainer(image, static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
  if (!root || !Car_AllocateAll(1)) {
    state.SkipWithError("no car");
    return;
  }
  CarState* car = Car_Get(0);
  car->slot = 0;
  car->damageApplies = 1;
  car->primaryNode = root;
  for (int k = 0; k < 3; ++k) car->frameMatrix[5 * k] = car->orientation[k][k] = kFxOne;
  car->halfExtents[0] = 2 * kFxOne;
  car->halfExtents[1] = kFxOne / 2;
  car->halfExtents[2] = kFxOne;
  Damage_AllocateCars(1);
  Damage_SetEnabled(0, 1);
  const int16_t list[1] = {0};
  Damage_PrepareCars(0, 0, list, 1);
  const CarDamage* d = Damage_GetCar(0);
  const FxVector point{2 * kFxOne, 0, kFxOne / 4}, dir{kFxOne, 0, 0};
  double dentNs = 0, uploadNs = 0;
  for (auto _ : state) {
    Damage_UndoDeformation(car);
    car->impactSpeed[0] = kFxOne;
    const auto t0 = Clock::now();
    Damage_HandleImpact(car, &point, &dir, 0, 0, 0);
    const auto t1 = Clock::now();
    for (int p = 0; p < d->partCount; ++p) Model_UploadVertices(d->partMesh[p]);
    const auto t2 = Clock::now();
    dentNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    uploadNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["x_full_upload"] = uploadNs > 0 ? dentNs / uploadNs : 0;
  Damage_FreeCars();
  Damage_AllocateCars(0);
  Car_ReleaseAll();
  Model_ResetContainers();
  Scene_ResetGraph();
  Util_Free(image);
}
BENCHMARK(BM_DentOneImpact)->Unit(benchmark::kMicrosecond);

}  // namespace
