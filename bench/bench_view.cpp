// The view renderer's CPU cost on the null back end: Render_DrawView over the fixture
// stage and over a generated stage of realistic size (8 x 8 cells of rolling ground,
// 300 objects, about 100k triangles), seen from above so that most of it is in view.
// The peer, timed in the same run, submits the same meshes straight to the recorder:
// each visible cell's ground and objects and every node mesh, batch by batch with its
// world matrix and texture, with no passes, sorting or render-state logic. "x_peer" is
// the view's fastest frame over the peer's fastest; "draws" and "peer_draws" are the
// commands each side recorded in one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

#include "bench_device.h"
#include "core/core.h"
#include "fixtures/fixtures.h"
#include "fixtures/model_containers.h"
#include "gfx/gfx_internal.h"
#include "host/host.h"
#include "render/model_internal.h"
#include "render/render.h"
#include "render/scene_internal.h"

namespace {

template <class Work>
double Seconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Best {
  double seconds = 1e9;
  template <class Work>
  void Time(Work&& work) {
    seconds = std::min(seconds, Seconds(work));
  }
};

// One stage loaded into the scene graph and the grid; everything goes again at the end.
class LoadedStage {
 public:
  explicit LoadedStage(const fixtures::ContainerDesc& desc) {
    Bench_EnsureHeadlessDevice();
    Math_BuildTables();
    const fixtures::Bytes bytes = fixtures::BuildContainer(desc);
    image_ = static_cast<uint8_t*>(Util_Alloc(bytes.size()));
    std::memcpy(image_, bytes.data(), bytes.size());
    textureBytes_ = fixtures::BuildBfl(fixtures::ContainerTextureEntries(desc));
    textures_ = Archive{textureBytes_.data(), static_cast<int32_t>(textureBytes_.size()), 1};
    root_ = Scene_CreateRoot();
    ok_ = Model_LoadContainer(image_, static_cast<uint32_t>(bytes.size()), root_, &textures_) != nullptr;
    Scene_SetAmbient(72, 72, 80, 255, 0);
    const FxVector sun{-40 * kFxOne, 100 * kFxOne, 30 * kFxOne};
    Scene_CreateLight(2, kFxOne, kFxOne, kFxOne, &sun, nullptr, root_);
    camera_ = Scene_CreateCamera(nullptr, nullptr, nullptr, root_);
    ok_ = ok_ && Grid_Build() == 1;
  }
  ~LoadedStage() {
    Model_ResetContainers();
    Grid_Clear();
    Model_FreeMeshClones();
    Model_FreeStageMeshes();
    Scene_ReleaseLights();
    Scene_ResetGraph();
    Device_ReleaseTextures();
    Device_FreeTextureRecords();
    Util_Free(image_);
  }
  bool ok() const { return ok_; }
  // High over the middle of the grid, looking down at 45 degrees along -z to its centre.
  void Aim(int32_t centre, int32_t height) {
    const int32_t c = 46341;  // cos 45 degrees
    // Rows: right (-x when looking along -z), up, view axis, position.
    const int32_t m[16] = {-kFxOne, 0, 0, 0, 0, c, -c, 0, 0, -c, -c, 0, centre, height, -centre + height, kFxOne};
    std::memcpy(camera_->localMatrix, m, sizeof m);
    Scene_TouchNode(camera_);
    Device_SetProjection(153155, 209581, 600 * kFxOne, kFxOne / 2);
  }
  SceneNode* root() const { return root_; }
  SceneNode* camera() const { return camera_; }

 private:
  uint8_t* image_ = nullptr;
  fixtures::Bytes textureBytes_;
  Archive textures_{};
  SceneNode* root_ = nullptr;
  SceneNode* camera_ = nullptr;
  bool ok_ = false;
};

GfxMatrix FloatOf(const int32_t* fx) {
  GfxMatrix out;
  for (int i = 0; i < 16; ++i) out.m[i] = static_cast<float>(fx[i]) / 65536.0f;
  return out;
}

void SubmitMesh(const Mesh* mesh, const GfxMatrix& world) {
  if (!mesh || mesh->vertexBuffer < 0 || mesh->vertexBuffer >= kDeviceVertexPoolSize) return;
  GfxVertexBuffer* buffer = gsDeviceResources.vertexPool[mesh->vertexBuffer];
  Gfx_SetTransform(1, world);
  for (int32_t b = 0; b < mesh->batchCount; ++b) {
    const MeshBatch* batch = mesh->batches[b];
    const int32_t slot = batch->textureSlot;
    const TextureSurface* t =
        slot >= 0 && slot < kDeviceTextureSlots ? gsDeviceResources.textureSlots[slot] : nullptr;
    Gfx_SetTexture(0, t ? t->texture : nullptr);
    Gfx_DrawIndexedVertexBuffer(4, buffer, static_cast<uint32_t>(mesh->firstVertex + batch->lowestVertex),
                                static_cast<uint32_t>(batch->highestVertex - batch->lowestVertex + 1),
                                batch->indices, static_cast<uint32_t>(batch->indexCount));
  }
}

void SubmitNodes(const SceneNode* node) {
  for (; node; node = node->nextSibling) {
    if (node->type == kSceneNodeMesh && node->payload)
      SubmitMesh(static_cast<const Mesh*>(node->payload), FloatOf(node->worldMatrix));
    SubmitNodes(node->firstChild);
  }
}

// The peer: the same meshes, submitted bare.
void SubmitDirectly(const LoadedStage& stage) {
  static const int32_t kIdentity[16] = {kFxOne, 0, 0, 0, 0, kFxOne, 0, 0, 0, 0, kFxOne, 0, 0, 0, 0, kFxOne};
  const GfxMatrix identity = FloatOf(kIdentity);
  Gfx_BeginScene();
  for (int32_t i = 0; i < gnVisibleCellCount; ++i) {
    const StageCell* cell = gaStageCells[gaVisibleCells[i]];
    SubmitMesh(cell->mesh, identity);
    for (const StageObject* o = cell->objects; o; o = o->next) SubmitMesh(o->mesh, FloatOf(o->placement));
  }
  SubmitNodes(stage.root()->firstChild);
  Gfx_EndScene();
}

void RunView(benchmark::State& state, const fixtures::ContainerDesc& desc, int32_t centre, int32_t height) {
  LoadedStage stage(desc);
  if (!stage.ok()) {
    state.SkipWithError("stage not loaded");
    return;
  }
  stage.Aim(centre, height);
  const int16_t rect[4] = {0, 0, 640, 480};
  Best view, peer;
  size_t viewDraws = 0, peerDraws = 0;
  for (auto _ : state) {
    Scene_PrepareForDraw(stage.root(), stage.camera(), 0);
    view.Time([&] { Render_DrawView(stage.camera(), rect, 0, 1); });
    viewDraws = gsGfxFrame.commands.size();
    Gfx_EndFrame(false, false);
    state.PauseTiming();
    // The cells the view saw, so that the peer submits the same ones.
    Grid_ComputeVisibleCells(stage.camera());
    Scene_PrepareForDraw(stage.root(), stage.camera(), 0);
    peer.Time([&] { SubmitDirectly(stage); });
    peerDraws = gsGfxFrame.commands.size();
    Gfx_EndFrame(false, false);
    state.ResumeTiming();
  }
  state.counters["x_peer"] = peer.seconds > 0.0 ? view.seconds / peer.seconds : 0.0;
  state.counters["draws"] = static_cast<double>(viewDraws);
  state.counters["peer_draws"] = static_cast<double>(peerDraws);
  state.counters["visible_cells"] = gnVisibleCellCount;
}

void BM_DrawViewFixtureStage(benchmark::State& state) {
  RunView(state, fixtures::StageContainer(), 96 * kFxOne, 120 * kFxOne);
}
BENCHMARK(BM_DrawViewFixtureStage);

void BM_DrawViewLargeStage(benchmark::State& state) {
  RunView(state, fixtures::LargeStageContainer(8, 28, 300), 224 * kFxOne, 260 * kFxOne);
}
BENCHMARK(BM_DrawViewLargeStage);

}  // namespace
