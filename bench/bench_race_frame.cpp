// A drawn race frame on OpenGL against its matched peer, and the frame's CPU cost on the
// null back end. The frame has a race frame's shape at 1024 x 768: 26 draws, 108
// triangles, about 0.9 M shaded fragments: the sky (screen space), eight ground tiles
// (texture times colour, then a light map, per-pixel fog, depth), eight cars (texture,
// added specular, fog), one draw of car shadows (blended, no texture) and eight HUD draws
// (screen space, blended, alpha-tested, point-filtered art snapped to texels). It is
// recorded through the front end like the game's and run by the OpenGL back end, to its
// end on the rasteriser.
// The peer (peer_race_frame.cpp) is a plain SDL + OpenGL 3.3 program on a window of its
// own that draws the same triangles with the same textures, blend and depth tests, with
// a program that multiplies the texture by the colour (and by the light map on the
// ground): the same draws, fragments and texture reads for the least shading a program
// could do; it has no fog, specular or alpha test. Frames are interleaved; the ratio is
// the minimum of ours over the minimum of the peer's (goal <= 1.3). The same frame drawn
// with the general fragment program for every draw is timed too: what keying saves.
// On the null back end the same frame's recording and execution are timed as a share of
// the 40 ms step. Runs under xvfb-run when there is no display; Linux only.
#include <cstdio>

#if defined(__linux__)
#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench_launch.h"
#include "gfx/frontend/gfx_api.h"
#include "gfx/gfx_internal.h"
#include "gfx/gl/gl_executor.h"
#include "gfx/null/null_executor.h"
#include "peer_race_frame.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kPairs = 40;
constexpr double kStepSeconds = 0.040;

enum class Kind { kSky, kGround, kCar, kShadow, kHud };
struct FrameDraw {
  Kind kind;
  peer::Draw draw;
};

// Two triangles over the pixels x0..x1, y0..y1 at depth z (0..1).
void Rect(std::vector<peer::Vertex>* out, float x0, float y0, float x1, float y1, float z, uint32_t argb,
          float u1 = 1.0f, float v1 = 1.0f) {
  const auto at = [&](float x, float y, float u, float v) {
    return peer::Vertex{x / kWidth * 2.0f - 1.0f, 1.0f - y / kHeight * 2.0f, z, argb, u, v};
  };
  const peer::Vertex a = at(x0, y0, 0, 0), b = at(x1, y0, u1, 0), c = at(x1, y1, u1, v1), d = at(x0, y1, 0, v1);
  out->insert(out->end(), {a, b, c, a, c, d});
}

// Images: 0 sky, 1 ground, 2 light map, 3 car paint, 4 HUD panel and glyphs.
std::vector<peer::Image> Images() {
  const auto make = [](int32_t w, int32_t h, uint32_t seed, bool holes) {
    peer::Image image{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h))};
    for (size_t i = 0; i < image.argb.size(); ++i) {
      const uint32_t n = static_cast<uint32_t>(i) * 2654435761u + seed;
      const uint32_t alpha = holes && (n >> 28) < 6 ? 0u : 0xFFu;
      image.argb[i] = alpha << 24 | ((n >> 8) & 0x7F7F7Fu) | 0x404040u;
    }
    return image;
  };
  return {make(256, 128, 1, false), make(256, 256, 2, false), make(64, 64, 3, false), make(128, 128, 4, false),
          make(256, 256, 5, true)};
}

std::vector<FrameDraw> Draws() {
  std::vector<FrameDraw> draws;
  const auto add = [&](Kind kind, int texture, bool blend, bool depth) {
    draws.push_back({kind, {{}, texture, kind == Kind::kGround ? 2 : -1, blend, depth}});
    return &draws.back().draw.triangles;
  };
  Rect(add(Kind::kSky, 0, false, false), 0, 0, kWidth, 300, 1.0f, 0xFFFFFFFFu);
  for (int i = 0; i < 8; ++i) {  // ground tiles: nearer ones lower on the screen
    const float y0 = 300 + 58.5f * static_cast<float>(i), y1 = y0 + 58.5f;
    Rect(add(Kind::kGround, 1, false, true), 0, y0, kWidth, y1, 0.9f - 0.08f * static_cast<float>(i), 0xFFC0C0C0u,
         4.0f, 1.0f);
  }
  for (int i = 0; i < 8; ++i) {  // cars: four boxes of two triangles each
    std::vector<peer::Vertex>* t = add(Kind::kCar, 3, false, true);
    const float x = 60 + 120 * static_cast<float>(i), y = 380 + 20 * static_cast<float>(i % 4);
    const float z = 0.5f - 0.02f * static_cast<float>(i);
    Rect(t, x, y, x + 80, y + 30, z, 0xFFFFFFFFu);
    Rect(t, x + 10, y - 16, x + 70, y, z, 0xFFE0E0E0u);
    Rect(t, x - 4, y + 30, x + 20, y + 44, z, 0xFF202020u);
    Rect(t, x + 60, y + 30, x + 84, y + 44, z, 0xFF202020u);
  }
  std::vector<peer::Vertex>* shadows = add(Kind::kShadow, 0, true, true);
  for (int i = 0; i < 4; ++i) {
    const float x = 50 + 240 * static_cast<float>(i);
    Rect(shadows, x, 430, x + 110, 460, 0.55f, 0x80000000u);
  }
  // HUD: a panel of two quads, then seven glyph quads.
  std::vector<peer::Vertex>* panel = add(Kind::kHud, 4, true, false);
  Rect(panel, 20, 680, 340, 750, 0.0f, 0xC0FFFFFFu);
  Rect(panel, 700, 20, 1000, 80, 0.0f, 0xC0FFFFFFu);
  for (int i = 0; i < 7; ++i) {
    const float x = 40 + 44 * static_cast<float>(i);
    Rect(add(Kind::kHud, 4, true, false), x, 690, x + 40, 740, 0.0f, 0xFFFFFF80u, 0.25f, 0.25f);
  }
  return draws;
}

// The game's side: the same frame recorded through the front end with each kind's state.
void Record(const std::vector<FrameDraw>& draws, const std::vector<GfxTexture*>& textures) {
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  for (const FrameDraw& f : draws) {
    const bool screen = f.kind == Kind::kSky || f.kind == Kind::kHud;
    Gfx_SetZEnable(f.draw.depthTest);
    Gfx_SetZWriteEnable(f.draw.depthTest && !f.draw.blend);
    Gfx_SetZFunc(4);
    Gfx_SetAlphaBlendEnable(f.draw.blend);
    Gfx_SetSrcBlend(5);
    Gfx_SetDestBlend(6);
    Gfx_SetAlphaTestEnable(f.kind == Kind::kHud);
    Gfx_SetAlphaFunc(5);
    Gfx_SetAlphaRef(0);
    Gfx_SetFogEnable(f.kind == Kind::kGround || f.kind == Kind::kCar);
    Gfx_SetSpecularEnable(f.kind == Kind::kCar);
    Gfx_SetTexture(0, f.kind == Kind::kShadow ? nullptr : textures[static_cast<size_t>(f.draw.texture)]);
    Gfx_SetColorOp(0, f.kind == Kind::kShadow ? 2 : 4);
    Gfx_SetColorArg1(0, f.kind == Kind::kShadow ? 0 : 2);
    Gfx_SetColorArg2(0, 0);
    Gfx_SetAlphaOp(0, f.kind == Kind::kShadow ? 2 : 4);
    Gfx_SetAlphaArg1(0, f.kind == Kind::kShadow ? 0 : 2);
    Gfx_SetAlphaArg2(0, 0);
    // The world and the sky filter linearly; the HUD's point-filtered art is snapped to
    // texels, as the game's is.
    const uint32_t filter = f.kind == Kind::kHud ? 1 : 2;
    for (uint32_t stage : {0u, 1u}) {
      Gfx_SetMinFilter(stage, filter);
      Gfx_SetMagFilter(stage, filter);
      Gfx_SetMipFilter(stage, 1);
    }
    if (f.kind == Kind::kGround) {  // the light map
      Gfx_SetTexture(1, textures[2]);
      Gfx_SetColorOp(1, 4);
      Gfx_SetColorArg1(1, 2);
      Gfx_SetColorArg2(1, 1);
      Gfx_SetAlphaOp(1, 1);
    } else {
      Gfx_SetTexture(1, nullptr);
      Gfx_SetColorOp(1, 1);
      Gfx_SetAlphaOp(1, 1);
    }
    const std::vector<peer::Vertex>& t = f.draw.triangles;
    if (screen) {
      std::vector<GfxScreenVertex> v(t.size());
      for (size_t i = 0; i < t.size(); ++i) {
        v[i] = {(t[i].x + 1.0f) * 0.5f * kWidth - 0.5f, (1.0f - t[i].y) * 0.5f * kHeight - 0.5f, t[i].z, 1.0f,
                t[i].argb, 0xFF000000u, t[i].u, t[i].v};
      }
      Gfx_DrawScreenPrimitive(4, v.data(), static_cast<uint32_t>(v.size()));
    } else {
      std::vector<GfxModelVertex> v(t.size());
      for (size_t i = 0; i < t.size(); ++i) {
        v[i] = {t[i].x, t[i].y, t[i].z, 0, 0, -1, t[i].argb, 0xFF202020u, t[i].u, t[i].v, t[i].u, t[i].v};
      }
      Gfx_DrawPrimitive(4, v.data(), static_cast<uint32_t>(v.size()));
    }
  }
}

void SetCommonState() {
  gaGfxStateStack.clear();
  Gfx_SetLogicalSize(0, 0);
  GfxMatrix identity{};
  identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
  for (uint32_t type : {1u, 2u, 3u}) Gfx_SetTransform(type, identity);
  Gfx_SetCullMode(1);
  Gfx_SetLighting(false);
  Gfx_SetFogColour(0xFF8090A0u);
  Gfx_SetFogTableMode(3);
  Gfx_SetFogStart(0.0f);
  Gfx_SetFogEnd(1.2f);
}

std::vector<GfxTexture*> Upload(const std::vector<peer::Image>& images) {
  std::vector<GfxTexture*> out;
  for (const peer::Image& image : images) {
    GfxTexture* t = Gfx_CreateTexture(image.width, image.height, kGfxFormatA8R8G8B8, 1, 0);
    GfxSurfaceDesc d;
    if (t && Gfx_LockTexture(t, 0, 0, &d)) {
      for (int32_t y = 0; y < image.height; ++y) {
        std::memcpy(d.data + static_cast<ptrdiff_t>(y) * d.pitch, &image.argb[static_cast<size_t>(y * image.width)],
                    static_cast<size_t>(image.width) * 4);
      }
      Gfx_UnlockTexture(t);
    }
    out.push_back(t);
  }
  return out;
}

void Release(std::vector<GfxTexture*>* textures) {
  for (GfxTexture* t : *textures) Gfx_ReleaseTexture(t);
  textures->clear();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (!bench::HaveDisplay(argc, argv, "race_frame")) return 1;
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    std::printf("race_frame: no video: %s\n", SDL_GetError());
    return 1;
  }
  const std::vector<peer::Image> images = Images();
  const std::vector<FrameDraw> draws = Draws();
  std::vector<peer::Draw> peerDraws;
  size_t triangles = 0;
  for (const FrameDraw& f : draws) {
    peerDraws.push_back(f.draw);
    triangles += f.draw.triangles.size() / 3;
  }
  using Clock = std::chrono::steady_clock;

  // The null back end: the frame's CPU cost, recording and execution.
  double nullBest = 1e9;
  {
    NullExecutor null;
    GfxExecutor* previous = Gfx_ReplaceExecutor(&null);
    if (!Gfx_SetMode(kWidth, kHeight, false)) return 1;
    SetCommonState();
    std::vector<GfxTexture*> textures = Upload(images);
    for (int i = 0; i < 200; ++i) {
      const Clock::time_point start = Clock::now();
      Record(draws, textures);
      Gfx_Flush();
      nullBest = std::min(nullBest, Seconds(Clock::now() - start));
    }
    Release(&textures);
    Gfx_EndFrame(false, false);
    Gfx_ReplaceExecutor(previous);
  }

  // OpenGL: ours on a window of its own, the peer on another, frames interleaved.
  SDL_Window* window = SDL_CreateWindow("race frame", kWidth, kHeight, SDL_WINDOW_HIDDEN | GlExec_SetWindowAttributes());
  if (!window) {
    std::printf("race_frame: no window: %s\n", SDL_GetError());
    return 1;
  }
  auto* gl = new GlExecutor(window);
  GfxExecutor* previous = Gfx_ReplaceExecutor(gl);
  if (!Gfx_SetMode(kWidth, kHeight, false)) {
    std::printf("race_frame: the OpenGL back end did not start\n");
    return 1;
  }
  SetCommonState();
  std::vector<GfxTexture*> textures = Upload(images);
  peer::RaceFrame peerFrame;
  if (!peerFrame.Open(kWidth, kHeight, images, peerDraws)) return 1;

  // Ours with each draw's keyed program, ours with the general program for every draw
  // (what the keyed programs save), and the peer, in turn.
  const auto ourFrame = [&](GfxKeyedPrograms keyed) {
    gl->keyedPrograms = keyed;
    SDL_GL_MakeCurrent(window, gl->context());
    const Clock::time_point start = Clock::now();
    Record(draws, textures);
    Gfx_Flush();
    gl->gl().glFinish();
    return Seconds(Clock::now() - start);
  };
  double ours = 1e9, general = 1e9, theirs = 1e9, oursFirst = 0;
  for (int pair = -2; pair < kPairs; ++pair) {  // two rounds of each outside the timing: programs, uploads
    const double o = ourFrame(GfxKeyedPrograms::kAfterWorld);
    if (pair == -2) oursFirst = o;
    const double g = ourFrame(GfxKeyedPrograms::kNever);
    const Clock::time_point start = Clock::now();
    peerFrame.Render();
    const double p = Seconds(Clock::now() - start);
    if (pair >= 0) {
      ours = std::min(ours, o);
      general = std::min(general, g);
      theirs = std::min(theirs, p);
    }
  }
  peerFrame.Close();
  SDL_GL_MakeCurrent(window, gl->context());
  Release(&textures);
  Gfx_EndFrame(false, false);
  Gfx_ReplaceExecutor(previous);
  delete gl;
  SDL_DestroyWindow(window);
  SDL_Quit();

  std::printf("race frame (%zu draws, %zu triangles, %d x %d) on OpenGL: %.2f ms; peer (plain SDL + OpenGL 3.3, "
              "the same triangles and textures, texture times colour, no fog): %.2f ms; ratio %.2f "
              "(goal <= 1.3; min of %d interleaved pairs); first frame with its program builds: %.1f ms\n",
              draws.size(), triangles, kWidth, kHeight, ours * 1e3, theirs * 1e3, ours / theirs, kPairs,
              oursFirst * 1e3);
  std::printf("the same frame with the general fragment program for every draw: %.2f ms, ratio %.2f to the peer\n",
              general * 1e3, general / theirs);
  std::printf("race frame on the null back end (recording and execution): %.1f us, %.2e of the 40 ms step\n",
              nullBest * 1e6, nullBest / kStepSeconds);
  return 0;
}

#else

int main() {
  std::printf("race_frame: this benchmark runs on Linux only\n");
  return 0;
}

#endif
