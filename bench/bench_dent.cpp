// One dent on a 15-part, 1999-vertex deformable car, the re-upload of the dented parts
// included, against uploading every part in the same iterations ("x_full_upload" is
// the ratio): the spike a hard impact adds to its frame. Its peer is a plain radial
// displacement: over every vertex of every part, those within the sphere that holds the
// vertices the dent moved (found once, from a first dent) are pushed along the impact
// direction by a linear falloff, and the parts touched are uploaded ("x_peer" is the
// dent with its uploads over the peer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The sphere around the vertices a dent moved: its centre and radius, in part space.
struct Sphere {
  float centre[3];
  float radius;
  int moved;
};

Sphere MovedSphere(const CarDamage* d, const std::vector<std::vector<MeshVertex>>& before) {
  Sphere s{{0, 0, 0}, 0, 0};
  std::vector<const float*> moved;
  for (int p = 0; p < d->partCount; ++p) {
    const Mesh* m = d->partMesh[p];
    for (int32_t v = 0; v < m->vertexCount; ++v) {
      if (std::memcmp(m->vertices[v].position, before[static_cast<size_t>(p)][static_cast<size_t>(v)].position,
                      sizeof(float) * 3) != 0) {
        moved.push_back(before[static_cast<size_t>(p)][static_cast<size_t>(v)].position);
      }
    }
  }
  s.moved = static_cast<int>(moved.size());
  if (moved.empty()) return s;
  for (const float* q : moved)
    for (int k = 0; k < 3; ++k) s.centre[k] += q[k] / static_cast<float>(moved.size());
  for (const float* q : moved) {
    const float dx = q[0] - s.centre[0], dy = q[1] - s.centre[1], dz = q[2] - s.centre[2];
    s.radius = std::max(s.radius, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return s;
}

// The peer's dent: a linear falloff inside the sphere along -x (the impact's direction
// reversed: the body is pushed in), then the parts it touched uploaded.
void PlainDent(const CarDamage* d, const Sphere& s) {
  const float r2 = s.radius * s.radius, depth = 0.25f;
  for (int p = 0; p < d->partCount; ++p) {
    Mesh* m = d->partMesh[p];
    bool touched = false;
    for (int32_t v = 0; v < m->vertexCount; ++v) {
      float* q = m->vertices[v].position;
      const float dx = q[0] - s.centre[0], dy = q[1] - s.centre[1], dz = q[2] - s.centre[2];
      const float d2 = dx * dx + dy * dy + dz * dz;
      if (d2 >= r2) continue;
      q[0] -= depth * (1.0f - std::sqrt(d2) / s.radius);
      touched = true;
    }
    if (touched) Model_UploadVertices(m);
  }
}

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
  // One dent first: which vertices it moves sets the peer's sphere.
  std::vector<std::vector<MeshVertex>> before(static_cast<size_t>(d->partCount));
  for (int p = 0; p < d->partCount; ++p)
    before[static_cast<size_t>(p)].assign(d->partMesh[p]->vertices,
                                          d->partMesh[p]->vertices + d->partMesh[p]->vertexCount);
  car->impactSpeed[0] = kFxOne;
  Damage_HandleImpact(car, &point, &dir, 0, 0, 0);
  const Sphere sphere = MovedSphere(d, before);
  std::vector<int> dented;
  for (int p = 0; p < d->partCount; ++p) {
    const Mesh* m = d->partMesh[p];
    if (std::memcmp(m->vertices, before[static_cast<size_t>(p)].data(),
                    sizeof(MeshVertex) * static_cast<size_t>(m->vertexCount)) != 0) {
      dented.push_back(p);
    }
  }
  double dentNs = 0, uploadNs = 0, dentedUploadNs = 0, peerNs = 0;
  for (auto _ : state) {
    Damage_UndoDeformation(car);
    car->impactSpeed[0] = kFxOne;
    const auto t0 = Clock::now();
    Damage_HandleImpact(car, &point, &dir, 0, 0, 0);
    const auto t1 = Clock::now();
    for (int p = 0; p < d->partCount; ++p) Model_UploadVertices(d->partMesh[p]);
    const auto t2 = Clock::now();
    // The dented parts again, as a dent's frame uploads them, for the peer's comparison.
    for (int p : dented) Model_UploadVertices(d->partMesh[p]);
    const auto t3 = Clock::now();
    Damage_UndoDeformation(car);
    const auto t4 = Clock::now();
    PlainDent(d, sphere);
    const auto t5 = Clock::now();
    for (int p = 0; p < d->partCount; ++p)
      std::memcpy(d->partMesh[p]->vertices, before[static_cast<size_t>(p)].data(),
                  sizeof(MeshVertex) * static_cast<size_t>(d->partMesh[p]->vertexCount));
    dentNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    uploadNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    dentedUploadNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
    peerNs += std::chrono::duration<double, std::nano>(t5 - t4).count();
  }
  state.counters["x_full_upload"] = uploadNs > 0 ? dentNs / uploadNs : 0;
  state.counters["x_peer"] = peerNs > 0 ? (dentNs + dentedUploadNs) / peerNs : 0;
  state.counters["moved_vertices"] = sphere.moved;
  Damage_FreeCars();
  Damage_AllocateCars(0);
  Car_ReleaseAll();
  Model_ResetContainers();
  Scene_ResetGraph();
  Util_Free(image);
}
BENCHMARK(BM_DentOneImpact)->Unit(benchmark::kMicrosecond);

}  // namespace
