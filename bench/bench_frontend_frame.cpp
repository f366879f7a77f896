// One front-end frame of the main menu on the null back end, loaded from the sample
// folder as the boot loads it: the menu step (input, navigator, carousel) and its
// display (title bar, breadcrumb, prompt and the strip of items, every glyph a sprite),
// then the flush of every sprite layer and triangle list. The peer records the same
// vertices as one draw. "x_peer" is the front end's fastest frame over the peer's,
// "draws" and "peer_draws" the commands each recorded in one frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_device.h"
#include "bench_timing.h"
#include "core/sequence.h"
#include "fixtures/fixtures.h"
#include "frontend/frontend.h"
#include "gfx/gfx_internal.h"
#include "host/host.h"
#include "render/draw2d.h"
#include "render/render.h"
#include "top/game.h"

namespace {

void Flush() {
  for (int layer = 4; layer >= 1; --layer) {
    Draw2D_FlushTriangles(layer);
    Draw2D_FlushSprites(layer);
  }
}

// The sample folder in a temporary folder, booted until the front end's resources are
// loaded, with the main menu shown.
bool EnterMainMenu() {
  Host_SetEnv("SKARVOLD_HEADLESS", "1");
  const auto root = std::filesystem::temp_directory_path() / "skarvold-bench-frontend";
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  fixtures::WriteSampleGameDir(root / "data");
  std::filesystem::create_directories(root / "user");
  Host_SetUserDir((root / "user").string().append("/").c_str());
  Host_SetDataDir((root / "data").string().append("/").c_str());
  if (Game_GetBootMachine()->slotCount == 0) Game_RunBootMachine();
  Game_RunBootMachine();
  if (!FrontEnd_GetCommonArchive()->loaded) return false;
  FrontEnd_InitCarousels();
  FrontEnd_BuildMenus(0, 0);
  FrontEnd_Update();
  return FrontEnd_GetCurrentMenu() == FrontEnd_GetMainMenu();
}

void BM_FrontEndMainMenuFrame(benchmark::State& state) {
  if (!EnterMainMenu()) {
    state.SkipWithError("the front end did not load");
    return;
  }
  auto frame = [] {
    FrontEnd_Update();
    FrontEnd_Display();
    Flush();
  };
  // The peer: the vertices one frame flushes, captured once, recorded as one draw.
  std::vector<GfxScreenVertex> vertices;
  Gfx_BeginScene();
  frame();
  for (const GfxCommand& c : gsGfxFrame.commands) {
    if (c.kind != kGfxCmdDraw || !c.preTransformed) continue;
    const auto* first = reinterpret_cast<const GfxScreenVertex*>(gsGfxFrame.vertexBytes.data() + c.vertexOffset);
    vertices.insert(vertices.end(), first, first + c.vertexCount);
  }
  Gfx_EndFrame(false, false);

  Best menu, peer;
  size_t draws = 0, peerDraws = 0;
  for (auto _ : state) {
    menu.Time([&] {
      Gfx_BeginScene();
      frame();
    });
    state.PauseTiming();
    draws = gsGfxFrame.commands.size();
    Gfx_EndFrame(false, false);
    peer.Time([&] {
      Gfx_BeginScene();
      Gfx_DrawScreenPrimitive(4, vertices.data(), static_cast<uint32_t>(vertices.size()));
    });
    peerDraws = gsGfxFrame.commands.size();
    Gfx_EndFrame(false, false);
    state.ResumeTiming();
  }
  state.counters["x_peer"] = peer.seconds > 0.0 ? menu.seconds / peer.seconds : 0.0;
  state.counters["menu_us"] = menu.seconds * 1e6;
  state.counters["peer_us"] = peer.seconds * 1e6;
  state.counters["draws"] = static_cast<double>(draws);
  state.counters["peer_draws"] = static_cast<double>(peerDraws);
  state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_FrontEndMainMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
