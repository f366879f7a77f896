// A full two-view HUD frame on the null back end: per view a HUD pass that queues the
// text sprites (every glyph its own sprite), the panel rectangles of a busy HUD and the
// dashboard (the analogue dial in the first view, the digital strip in the second),
// rescales them from the 640 by 480 layout into the view, then the flush of every
// sprite layer and triangle list. The peer is a plain batcher: from the same glyphs and
// rectangles it builds each quad's four screen vertices, scaled into the view, and its
// six indices into one array each and records them as one draw. "x_peer" is the HUD's fastest frame over the peer's,
// "x_record_floor" over the floor of recording the vertices one HUD frame flushed
// (captured once) as one draw; "draws" and "peer_draws" are the commands each recorded
// in one frame; "queue_us" and "flush_us" split the HUD's frame into its two halves.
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

// The peer: the same glyph and panel quads of both views, each as four vertices and six
// indices scaled from the 640 by 480 layout into its view, batched into `out` and
// `indices` and recorded as one draw.
void PlainBatch(std::vector<GfxScreenVertex>* out, std::vector<uint16_t>* indices) {
  out->clear();
  indices->clear();
  const float fontWidth = 32.0f, fontHeight = 16.0f;
  for (int view = 0; view < 2; ++view) {
    const ViewRect* r = HalfView(view);
    const float sx = static_cast<float>(r->width) / 640.0f, sy = static_cast<float>(r->height) / 480.0f;
    const float ox = static_cast<float>(r->x), oy = static_cast<float>(r->y);
    const auto quad = [&](float x, float y, float w, float h, uint32_t colour, float u0, float v0, float u1,
                          float v1) {
      const float x0 = ox + x * sx, y0 = oy + y * sy, x1 = ox + (x + w) * sx, y1 = oy + (y + h) * sy;
      const GfxScreenVertex a{x0, y0, 0, 1, colour, 0, u0, v0}, b{x1, y0, 0, 1, colour, 0, u1, v0};
      const GfxScreenVertex c{x1, y1, 0, 1, colour, 0, u1, v1}, d{x0, y1, 0, 1, colour, 0, u0, v1};
      const auto first = static_cast<uint16_t>(out->size());
      out->insert(out->end(), {a, b, c, d});
      indices->insert(indices->end(), {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2), first,
                                       static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3)});
    };
    for (int t = 0; t < kTextsPerView; ++t) {
      const int x = (t % 2) ? 440 : 20, y = 12 + (t / 2) * 16;
      for (int g = 0; g < kGlyphsPerText; ++g) {
        const float u = static_cast<float>((g % 4) * 8);
        quad(static_cast<float>(x + g * 9), static_cast<float>(y), 8, 12, 0xFFFFFFFFu, u / fontWidth, 0,
             (u + 8) / fontWidth, 12 / fontHeight);
      }
    }
    for (int p = 0; p < kPanelsPerView; ++p) {
      quad(static_cast<float>(200 + (p % 8) * 30), static_cast<float>(180 + (p / 8) * 20), 26, 16, 0x202020C0u, 0,
           0, 0, 0);
    }
  }
  Gfx_DrawIndexedScreenPrimitive(4, out->data(), static_cast<uint32_t>(out->size()), indices->data(),
                                  static_cast<uint32_t>(indices->size()));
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
  // The floor: the vertices one frame flushes, captured once, recorded as one draw.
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

  Best hud, peer, floor, queue, flush;
  size_t draws = 0, peerDraws = 0;
  std::vector<GfxScreenVertex> batch;
  std::vector<uint16_t> batchIndices;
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
      PlainBatch(&batch, &batchIndices);
    });
    peerDraws = gsGfxFrame.commands.size();
    Gfx_EndFrame(false, false);
    floor.Time([&] {
      Gfx_BeginScene();
      Gfx_DrawScreenPrimitive(4, vertices.data(), static_cast<uint32_t>(vertices.size()));
    });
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
  state.counters["x_record_floor"] = floor.seconds > 0.0 ? hud.seconds / floor.seconds : 0.0;
  state.counters["peer_vertices"] = static_cast<double>(batch.size());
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
