// The view renderer's CPU cost on the null back end: Render_DrawView over the fixture
// stage and over a generated stage of realistic size (8 x 8 cells of rolling ground,
// 300 objects, about 100k triangles), seen from above so that most of it is in view.
// The peer, timed in the same run, submits the draws the view recorded straight to the
// recorder, each with its world matrix and texture: no passes, culling, sorting or
// render-state logic. "x_peer" is the view's fastest frame over the peer's fastest
// ("view_us" and "peer_us", in microseconds);
// "draws" and "peer_draws" are the commands each side recorded in one frame, "states"
// and "peer_states" the render-state blocks, "needed_states" the view's draws whose state
// differs from the draw's before: the fewest blocks any submission of them records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench_device.h"
#include "bench_timing.h"
#include "core/fxmath.h"
#include "fixtures/fixtures.h"
#include "fixtures/model_containers.h"
#include "gfx/gfx_internal.h"
#include "host/host.h"
#include "render/model_internal.h"
#include "render/render.h"
#include "render/scene_internal.h"

namespace {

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

// One draw of the view's recorded frame, kept to be submitted again on its own.
struct CapturedDraw {
  GfxMatrix world;
  GfxTexture* texture;
  uint32_t type;
  GfxVertexBuffer* buffer;
  uint32_t first, count;
  std::vector<uint16_t> indices;
  std::vector<GfxModelVertex> vertices;  // for draws of copied vertices
  bool screen;
};

std::vector<CapturedDraw> CaptureDraws(const GfxFrame& frame) {
  std::vector<CapturedDraw> out;
  for (const GfxCommand& c : frame.commands) {
    if (c.kind != kGfxCmdDraw || c.stateIndex >= frame.states.size()) continue;
    const GfxStateBlock& state = frame.states[c.stateIndex];
    CapturedDraw d{state.world, state.stages[0].texture, c.primitiveType, c.vertexBuffer, 0, c.vertexCount, {}, {},
                   c.preTransformed != 0};
    const size_t stride = d.screen ? sizeof(GfxScreenVertex) : sizeof(GfxModelVertex);
    d.first = static_cast<uint32_t>(c.vertexOffset / stride);
    if (c.indexStart != kGfxNoIndices && c.indexStart + uint64_t{c.indexCount} <= frame.indices.size())
      d.indices.assign(frame.indices.begin() + c.indexStart, frame.indices.begin() + c.indexStart + c.indexCount);
    if (!c.vertexBuffer) {
      // Screen vertices are smaller: the copy only needs the same number of bytes.
      const size_t bytes = static_cast<size_t>(c.vertexCount) * stride;
      if (c.vertexOffset + uint64_t{bytes} > frame.vertexBytes.size()) continue;
      d.vertices.resize((bytes + sizeof(GfxModelVertex) - 1) / sizeof(GfxModelVertex));
      std::memcpy(d.vertices.data(), frame.vertexBytes.data() + c.vertexOffset, bytes);
    }
    out.push_back(std::move(d));
  }
  return out;
}

// The peer: the view's draws submitted straight, each with its world matrix and texture
// (set when they change).
void SubmitDirectly(const std::vector<CapturedDraw>& draws) {
  Gfx_BeginScene();
  const CapturedDraw* previous = nullptr;
  for (const CapturedDraw& d : draws) {
    if (!previous || std::memcmp(&previous->world, &d.world, sizeof d.world) != 0) Gfx_SetTransform(1, d.world);
    if (!previous || previous->texture != d.texture) Gfx_SetTexture(0, d.texture);
    previous = &d;
    const uint16_t* indices = d.indices.empty() ? nullptr : d.indices.data();
    const auto indexCount = static_cast<uint32_t>(d.indices.size());
    if (d.buffer) {
      if (indices) {
        Gfx_DrawIndexedVertexBuffer(d.type, d.buffer, d.first, d.count, indices, indexCount);
      } else {
        Gfx_DrawVertexBuffer(d.type, d.buffer, d.first, d.count);
      }
    } else if (d.screen) {
      const auto* v = reinterpret_cast<const GfxScreenVertex*>(d.vertices.data());
      if (indices) {
        Gfx_DrawIndexedScreenPrimitive(d.type, v, d.count, indices, indexCount);
      } else {
        Gfx_DrawScreenPrimitive(d.type, v, d.count);
      }
    } else if (indices) {
      Gfx_DrawIndexedPrimitive(d.type, d.vertices.data(), d.count, indices, indexCount);
    } else {
      Gfx_DrawPrimitive(d.type, d.vertices.data(), d.count);
    }
  }
  Gfx_EndScene();
}

size_t NeededStates(const GfxFrame& frame) {
  size_t needed = 0;
  GfxStateBlock previous{};
  bool first = true;
  size_t previousIndex = 0;
  for (const GfxCommand& c : frame.commands) {
    if (c.kind != kGfxCmdDraw || c.stateIndex >= frame.states.size()) continue;
    // The same block as the draw's before: no change, and no rebuild of the block.
    if (!first && c.stateIndex == previousIndex) continue;
    previousIndex = c.stateIndex;
    const GfxStateBlock state = frame.states[c.stateIndex];
    if (first || std::memcmp(&previous, &state, sizeof state) != 0) ++needed;
    previous = state;
    first = false;
  }
  return needed;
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
  // Frames outside the timing: the first relighting of the cells, and buffers uploaded
  // four frames ago, which are drawn in place from then on. The last one's draws are kept.
  std::vector<CapturedDraw> draws;
  for (int frame = 0; frame < 6; ++frame) {
    Scene_PrepareForDraw(stage.root(), stage.camera(), 0);
    Render_DrawView(stage.camera(), rect, 0, 1);
    draws = CaptureDraws(gsGfxFrame);
    Gfx_EndFrame(false, false);
  }
  size_t viewDraws = 0, peerDraws = 0, viewStates = 0, peerStates = 0, neededStates = 0;
  for (auto _ : state) {
    Scene_PrepareForDraw(stage.root(), stage.camera(), 0);
    view.Time([&] { Render_DrawView(stage.camera(), rect, 0, 1); });
    state.PauseTiming();
    viewDraws = gsGfxFrame.commands.size();
    viewStates = gsGfxFrame.states.size();
    neededStates = NeededStates(gsGfxFrame);
    Gfx_EndFrame(false, false);
    peer.Time([&] { SubmitDirectly(draws); });
    peerDraws = gsGfxFrame.commands.size();
    peerStates = gsGfxFrame.states.size();
    Gfx_EndFrame(false, false);
    state.ResumeTiming();
  }
  state.counters["x_peer"] = peer.seconds > 0.0 ? view.seconds / peer.seconds : 0.0;
  state.counters["view_us"] = view.seconds * 1e6;
  state.counters["peer_us"] = peer.seconds * 1e6;
  state.counters["draws"] = static_cast<double>(viewDraws);
  state.counters["peer_draws"] = static_cast<double>(peerDraws);
  state.counters["states"] = static_cast<double>(viewStates);
  state.counters["peer_states"] = static_cast<double>(peerStates);
  state.counters["needed_states"] = static_cast<double>(neededStates);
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
