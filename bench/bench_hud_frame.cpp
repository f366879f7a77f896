// A full two-view HUD frame on the null back end: per view a HUD pass that queues the
// text sprites (every glyph its own sprite), the panel rectangles of a busy HUD and the
// dashboard (the analogue dial in the first view, the digital strip in the second),
// rescales them from the 640 by 480 layout into the view, then the flush of every
// sprite layer and triangle list. The peer records the same vertices as one draw.
// "x_peer" is the HUD's fastest frame over the peer's (queue + scale + flush against
// recording), "draws" and "peer_draws" the commands each recorded in one frame;
// "queue_us" and "flush_us" split the HUD's frame into its two halves.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_device.h"
#include "bench_timing.h"
#include "core/fxmath.h"
#include "fixtures/texture_files.h"
#include "gfx/gfx_internal.h"
#include "hud/dashboard_internal.h"
#include "hud/hud.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

constexpr int kTextsPerView = 12, kGlyphsPerText = 10, kPanelsPerView = 24;

ViewRect gaViews[2];
const ViewRect* HalfView(int view) {
  const int32_t w = gpDisplaySettings->width, h = gpDisplaySettings->height;
  gaViews[view & 1] = ViewRect{0, static_cast<int16_t>(view ? h / 2 : 0), static_cast<int16_t>(w),
                               static_cast<int16_t>(h / 2)};
  return &gaViews[view & 1];
}

// One view's HUD as its groups: times and labels near the corners, a board of panels.
void QueueView(int view, const TextureSurface* font) {
  UiScale_BeginHud(view, HalfView);
  for (int t = 0; t < kTextsPerView; ++t) {
    const int x = (t % 2) ? 440 : 20, y = 12 + (t / 2) * 16;
    // A text is one run of glyph sprites, queued as the font queues it.
    Draw2DGlyph glyphs[kGlyphsPerText];
    for (int g = 0; g < kGlyphsPerText; ++g) {
      glyphs[g] = Draw2DGlyph{{static_cast<int16_t>((g % 4) * 8), 0, 8, 12}, x + g * 9, y};
    }
    Draw2D_QueueGlyphs(glyphs, kGlyphsPerText, font, 2, 0xFFFFFFFFu, 0, false);
    if (t % 4 == 3) UiScale_ApplyHud();
  }
  for (int p = 0; p < kPanelsPerView; ++p) {
    const Draw2DRect r{200 + (p % 8) * 30, 180 + (p / 8) * 20, 26, 16};
    Draw2D_QueueRect(0, &r, 0x202020C0u, 2);
  }
  UiScale_ApplyHud();
  if (view == 0) {
    Dash_DrawAnalogue(0);
  } else {
    Dash_DrawDigital(1);
  }
  UiScale_EndHud();
}

void Flush() {
  for (int layer = 4; layer >= 1; --layer) {
    Draw2D_FlushTriangles(layer);
    Draw2D_FlushSprites(layer);
  }
}

void BM_HudFrameTwoViews(benchmark::State& state) {
  Bench_EnsureHeadlessDevice();
  Math_BuildTables();
  Draw2D_InitSprites();
  Draw2D_InitTriangles();
  const fixtures::Bytes tga = fixtures::BuildTga(32, 16, 32, std::vector<uint32_t>(32 * 16, 0xFFFFFFFFu));
  TextureSurface* font = Texture_LoadFromArchiveEntry("hud.tga", tga.data(), static_cast<uint32_t>(tga.size()), 0);
  if (!font) {
    state.SkipWithError("no texture");
    return;
  }
  gpDisplaySettings->width = 1920;
  gpDisplaySettings->height = 1080;
  // The dashboard's art stands in with the font page; revs part way up the dial and strip.
  Dash_SetLayout(0);
  for (TextureSurface*& t : gsDash.textures) t = font;
  gsDash.compact = 0;
  gaDashPlayers[0].drawnRev = gaDashPlayers[1].drawnRev = 45000;
  gaDashPlayers[0].speed = gaDashPlayers[1].speed = 87 << 16;
  gaDashPlayers[0].gearIndex = gaDashPlayers[1].gearIndex = 4;
  gaDashPlayers[0].indicator = gaDashPlayers[0].previousIndicator = 300;
  // The peer: the vertices one frame flushes, captured once, recorded as one draw.
  std::vector<GfxScreenVertex> vertices;
  Gfx_BeginScene();
  for (int v = 0; v < 2; ++v) QueueView(v, font);
  Flush();
  for (const GfxCommand& c : gsGfxFrame.commands) {
    if (c.kind != kGfxCmdDraw || !c.preTransformed) continue;
    const auto* first = reinterpret_cast<const GfxScreenVertex*>(gsGfxFrame.vertexBytes.data() + c.vertexOffset);
    vertices.insert(vertices.end(), first, first + c.vertexCount);
  }
  Gfx_EndFrame(false, false);

  Best hud, peer, queue, flush;
  size_t draws = 0, peerDraws = 0;
  for (auto _ : state) {
    hud.Time([&] {
      Gfx_BeginScene();
      for (int v = 0; v < 2; ++v) QueueView(v, font);
      Flush();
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
    // After the peer, which then starts from the same caches as without the split.
    Gfx_BeginScene();
    queue.Time([&] {
      for (int v = 0; v < 2; ++v) QueueView(v, font);
    });
    flush.Time([&] { Flush(); });
    Gfx_EndFrame(false, false);
    state.ResumeTiming();
  }
  gpDisplaySettings->width = 640;
  gpDisplaySettings->height = 480;
  state.counters["x_peer"] = peer.seconds > 0.0 ? hud.seconds / peer.seconds : 0.0;
  state.counters["hud_us"] = hud.seconds * 1e6;
  state.counters["peer_us"] = peer.seconds * 1e6;
  state.counters["queue_us"] = queue.seconds * 1e6;
  state.counters["flush_us"] = flush.seconds * 1e6;
  state.counters["draws"] = static_cast<double>(draws);
  state.counters["peer_draws"] = static_cast<double>(peerDraws);
  state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_HudFrameTwoViews);

}  // namespace
