// One set of drawing scenarios for every back end. Each scenario is recorded through the
// front end and drawn on OpenGL (llvmpipe) and on SDL_GPU (Vulkan on lavapipe), checked
// against hand-worked colours at chosen pixels, and the two pictures are compared with
// each other; the null back end runs it too. The drivers keep memory the leak check
// cannot attribute, so the scenarios run in a child under a private Xvfb.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <iterator>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend_test_support.h"
#include "gfx/gl/gl_executor.h"
#include "gfx/gpu/gpu_executor.h"
#include "gfx/null/null_executor.h"
#include "support/support.h"

namespace {

using gfxtest::Near;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr const char* kChildVariable = "SKARVOLD_SCENARIO_CHILD";

enum class Api { kOpenGl, kSdlGpu, kNull };

const char* ApiName(Api api) {
  switch (api) {
    case Api::kOpenGl: return "OpenGL";
    case Api::kSdlGpu: return "SDL_GPU";
    case Api::kNull: return "null";
  }
  return "?";
}

// One back end on a window of its own, set to kWidth x kHeight through Gfx_SetMode. Draws
// go through fragment programs keyed to their state, or all through the general one.
class Harness {
 public:
  explicit Harness(Api api, GfxKeyedPrograms keyed = GfxKeyedPrograms::kAlways) : api_(api) {
    if (api == Api::kNull) {
      executor_ = new NullExecutor();
    } else {
      const SDL_WindowFlags flags = api == Api::kOpenGl ? GlExec_SetWindowAttributes() : 0;
      window_ = SDL_CreateWindow("scenario", kWidth, kHeight, SDL_WINDOW_HIDDEN | flags);
      if (!window_) return;
      if (api == Api::kOpenGl) {
        executor_ = gl_ = new GlExecutor(window_);
        gl_->keyedPrograms = keyed;
      } else {
        executor_ = gpu_ = new GpuExecutor(window_);
        gpu_->keyedPrograms = keyed;
      }
    }
    previous_ = Gfx_ReplaceExecutor(executor_);
    gaGfxStateStack.clear();
    Gfx_SetLogicalSize(0, 0);
    ok_ = Gfx_SetMode(kWidth, kHeight, false);
    gsGfxReadback = GfxReadback{};
    Gfx_SetCullMode(1);
    Gfx_SetZEnable(false);
    Gfx_SetLighting(false);
  }
  ~Harness() {
    if (executor_) {
      while (!gaGfxTextures.empty()) Gfx_ReleaseTexture(gaGfxTextures.back());
      Gfx_EndFrame(false, false);
      Gfx_ReplaceExecutor(previous_);
      delete executor_;
    }
    gsGfxReadback = GfxReadback{};
    if (window_) SDL_DestroyWindow(window_);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  bool ok() const { return ok_; }
  Api api() const { return api_; }
  GpuExecutor* gpu() const { return gpu_; }
  // Keyed programs built so far; 0 on the null back end.
  size_t KeyedPrograms() const { return gl_ ? gl_->KeyedProgramCount() : gpu_ ? gpu_->KeyedProgramCount() : 0; }

  // Runs what is recorded and reads the whole back buffer (rows from the top).
  std::vector<uint32_t> Read() {
    Gfx_Flush();
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0xFF000000u);
    if (gl_) {
      const GlFunctions& f = gl_->gl();
      f.glBindFramebuffer(GL_FRAMEBUFFER, gl_->backBufferFramebuffer());
      f.glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    } else if (gpu_) {
      EXPECT_TRUE(gpu_->ReadBackBuffer(&pixels));
    }
    return pixels;
  }
  void WaitIdle() {
    if (gl_) gl_->gl().glFinish();
    if (gpu_) SDL_WaitForGPUIdle(gpu_->device());
  }
  // Takes the path of a device without S3TC: blocks decoded on upload.
  void DecodeBlocks() {
    if (gl_) gl_->hasS3tc = 0;
    if (gpu_) gpu_->hasBc = 0;
  }

 private:
  Api api_;
  SDL_Window* window_ = nullptr;
  GfxExecutor* executor_ = nullptr;
  GlExecutor* gl_ = nullptr;
  GpuExecutor* gpu_ = nullptr;
  GfxExecutor* previous_ = nullptr;
  bool ok_ = false;
};

struct Image {
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]; }
};

#define EXPECT_PIXEL(image, x, y, argb, tolerance) \
  EXPECT_TRUE(Near((image).At(x, y), argb, tolerance)) << "at (" << (x) << ", " << (y) << ")"

// ---- Drawing helpers ----

// A screen quad covering pixels x..x+w-1, y..y+h-1 (the programs add half a pixel).
void Quad(float x, float y, float w, float h, uint32_t colour, float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f,
          float v1 = 1.0f, uint32_t specular = 0) {
  GfxScreenVertex v[4] = {};
  const float xs[4] = {x - 0.5f, x + w - 0.5f, x + w - 0.5f, x - 0.5f};
  const float ys[4] = {y - 0.5f, y - 0.5f, y + h - 0.5f, y + h - 0.5f};
  const float us[4] = {u0, u1, u1, u0};
  const float vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.5f, 1.0f, colour, specular, us[i], vs[i]};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  Gfx_DrawIndexedScreenPrimitive(4, v, 4, indices, 6);
}

// A model quad over the pixels x0..x1, y0..y1 with identity transforms (clip = model
// position), its normal towards the viewer.
void ModelQuad(float x0, float y0, float x1, float y1, float z, uint32_t colour, uint32_t specular = 0,
               float u0 = 0.0f, float u1 = 1.0f) {
  GfxModelVertex v[4] = {};
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1}, us[4] = {u0, u1, u1, u0};
  for (int i = 0; i < 4; ++i) {
    v[i].x = xs[i] / kWidth * 2.0f - 1.0f;
    v[i].y = 1.0f - ys[i] / kHeight * 2.0f;
    v[i].z = z;
    v[i].nz = -1.0f;
    v[i].diffuse = colour;
    v[i].specular = specular;
    v[i].u0 = v[i].u1 = us[i];
    v[i].v0 = v[i].v1 = i < 2 ? 0.0f : 1.0f;
  }
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  Gfx_DrawIndexedPrimitive(4, v, 4, indices, 6);
}

GfxTexture* Texture(int32_t width, int32_t height, const std::vector<uint32_t>& argb, uint32_t flags = 0) {
  GfxTexture* t = Gfx_CreateTexture(width, height, 1, 1, flags);
  GfxSurfaceDesc d;
  if (t && Gfx_LockTexture(t, 0, 0, &d)) {
    std::memcpy(d.data, argb.data(), argb.size() * 4);
    Gfx_UnlockTexture(t);
  }
  return t;
}

// Stage 0 hands the texture through, colour and alpha.
void SelectTexture(GfxTexture* t) {
  Gfx_SetTexture(0, t);
  Gfx_SetColorOp(0, 2);
  Gfx_SetColorArg1(0, 2);
  Gfx_SetAlphaOp(0, 2);
  Gfx_SetAlphaArg1(0, 2);
}

void BlendOver() {
  Gfx_SetAlphaBlendEnable(true);
  Gfx_SetSrcBlend(5);
  Gfx_SetDestBlend(6);
}

GfxLight Light(uint32_t type, float x, float y, float z) {
  GfxLight l{};
  l.type = type;
  l.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  l.position = {x, y, z};
  l.direction = {0.0f, 0.0f, 1.0f};
  l.range = 10.0f;
  l.attenuation0 = 2.0f;  // half strength everywhere
  l.falloff = 1.0f;
  return l;
}

// The model position of a pixel's centre.
float NdcX(float x) { return x / kWidth * 2.0f - 1.0f; }
float NdcY(float y) { return 1.0f - y / kHeight * 2.0f; }

// ---- Scenarios ----

struct Scenario {
  const char* name;
  void (*draw)(Harness&);
  void (*check)(const Image&, Harness&);
};

void DrawClearsBlendingAlphaTestCulling(Harness&) {
  Gfx_Clear(3, 0xFF0000FFu, 1.0f);
  Gfx_SetViewport({0, 0, kWidth / 2, kHeight, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFFFF0000u, 1.0f);  // scissored to the left half
  Gfx_Clear(0, 0xFF00FF00u, 1.0f);  // no flags: nothing
  Gfx_SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
  Gfx_SetAlphaArg1(0, 0);  // alpha from the vertex colour: no texture samples opaque white
  Quad(90, 10, 20, 20, 0xFF00FF00u);
  BlendOver();
  Quad(120, 10, 20, 20, 0x80FF0000u);  // half red over the blue clear
  Gfx_SetAlphaBlendEnable(false);
  // Alpha 0x40 fails "greater than 0x80", passes "greater than 0x20"; both rounded to 0..255.
  Gfx_SetAlphaTestEnable(true);
  struct Test {
    uint32_t func, ref;
    float x;
  };
  for (const Test& t : {Test{5, 0x80, 90}, Test{5, 0x20, 120}, Test{1, 0x00, 90}, Test{8, 0xFF, 120},
                        Test{3, 0x40, 60}}) {
    Gfx_SetAlphaFunc(t.func);
    Gfx_SetAlphaRef(t.ref);
    Quad(t.x, t.func == 5 ? 50 : 75, 10, 10, 0x40FFFF00u);
  }
  Gfx_SetAlphaTestEnable(false);
  // Counter-clockwise on the screen: culled by mode 3, drawn with mode 2.
  GfxScreenVertex ccw[3] = {{89.5f, 89.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                            {89.5f, 109.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                            {109.5f, 89.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}};
  Gfx_SetCullMode(3);
  Gfx_DrawScreenPrimitive(4, ccw, 3);
  for (GfxScreenVertex& v : ccw) {
    v.x += 30.0f;
    v.diffuse = 0xFF00FFFFu;
  }
  Gfx_SetCullMode(2);
  Gfx_DrawScreenPrimitive(4, ccw, 3);
}

void CheckClearsBlendingAlphaTestCulling(const Image& px, Harness&) {
  EXPECT_PIXEL(px, 20, 60, 0xFFFF0000u, 2);
  EXPECT_PIXEL(px, 79, 60, 0xFFFF0000u, 2);
  EXPECT_PIXEL(px, 80, 60, 0xFF0000FFu, 2);
  EXPECT_PIXEL(px, 155, 115, 0xFF0000FFu, 2);
  EXPECT_PIXEL(px, 99, 19, 0xFF00FF00u, 2);
  EXPECT_PIXEL(px, 90, 10, 0xFF00FF00u, 2);
  EXPECT_PIXEL(px, 89, 10, 0xFF0000FFu, 2);  // one pixel outside
  EXPECT_PIXEL(px, 109, 29, 0xFF00FF00u, 2);
  EXPECT_PIXEL(px, 110, 29, 0xFF0000FFu, 2);
  EXPECT_PIXEL(px, 129, 19, 0xBF80007Fu, 3);
  EXPECT_PIXEL(px, 95, 55, 0xFF0000FFu, 2);   // 0x40 > 0x80 fails
  EXPECT_PIXEL(px, 125, 55, 0x40FFFF00u, 2);  // 0x40 > 0x20 passes
  EXPECT_PIXEL(px, 95, 80, 0xFF0000FFu, 2);   // never
  EXPECT_PIXEL(px, 125, 80, 0x40FFFF00u, 2);  // always, whatever the reference
  EXPECT_PIXEL(px, 65, 80, 0x40FFFF00u, 2);   // equal
  EXPECT_PIXEL(px, 93, 93, 0xFF0000FFu, 2);
  EXPECT_PIXEL(px, 123, 93, 0xFF00FFFFu, 2);
}

void DrawLogicalSizeModelsLightDepth(Harness&) {
  // Logical 80 x 60 on the 160 x 120 back buffer.
  Gfx_SetLogicalSize(80, 60);
  Gfx_SetViewport({0, 0, 80, 60, 0.0f, 1.0f});
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Gfx_SetViewport({0, 0, 40, 60, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFF404040u, 1.0f);
  Gfx_SetViewport({0, 0, 80, 60, 0.0f, 1.0f});
  Quad(60, 5, 10, 10, 0xFFFF00FFu);  // logical pixels: back buffer 120..139, 10..29
  // Model draws: projection halves x and y; the top of clip space is the top of the image.
  GfxMatrix projection{};
  projection.m[0] = 0.5f;
  projection.m[5] = 0.5f;
  projection.m[10] = 1.0f;
  projection.m[15] = 1.0f;
  Gfx_SetTransform(3, projection);
  Gfx_SetZEnable(true);
  Gfx_SetZWriteEnable(true);
  GfxModelVertex tri[3] = {};
  const float xy[3][2] = {{-1.0f, 1.6f}, {0.6f, 1.6f}, {-1.0f, 0.2f}};
  for (int i = 0; i < 3; ++i) {
    tri[i].x = xy[i][0];
    tri[i].y = xy[i][1];
    tri[i].z = 0.5f;
    tri[i].diffuse = 0xFF00FF00u;
  }
  Gfx_DrawPrimitive(4, tri, 3);
  // Lit: a directional light along +z onto normals facing the viewer, material cyan.
  Gfx_SetLighting(true);
  Gfx_SetDiffuseSource(0);
  GfxMaterial material{};
  material.diffuse = {0.0f, 1.0f, 1.0f, 1.0f};
  Gfx_SetMaterial(material);
  GfxLight light = Light(3, 0, 0, 0);
  light.diffuse = {1.0f, 1.0f, 0.0f, 1.0f};
  Gfx_SetLight(0, light);
  Gfx_EnableLight(0, true);
  for (GfxModelVertex& v : tri) {
    v.y -= 1.8f;
    v.nz = -1.0f;
    v.diffuse = 0xFFFF0000u;
  }
  Gfx_DrawPrimitive(4, tri, 3);
  // Farther, drawn after: fails "less or equal" against the depth just written.
  for (GfxModelVertex& v : tri) v.z = 0.9f;
  Gfx_SetLighting(false);
  Gfx_DrawPrimitive(4, tri, 3);
}

void CheckLogicalSizeModelsLightDepth(const Image& px, Harness&) {
  EXPECT_PIXEL(px, 10, 100, 0xFF404040u, 2);
  EXPECT_PIXEL(px, 79, 100, 0xFF404040u, 2);
  EXPECT_PIXEL(px, 80, 100, 0xFF000000u, 2);
  EXPECT_PIXEL(px, 129, 19, 0xFFFF00FFu, 2);
  EXPECT_PIXEL(px, 119, 19, 0xFF000000u, 2);
  // Upper triangle: clip (-0.5..0.3, 0.8..0.1) -> columns 40..104, rows 12..54.
  EXPECT_PIXEL(px, 50, 20, 0xFF00FF00u, 2);
  // Lower triangle, lit: yellow light on a cyan material gives green; the farther red
  // one drawn over it fails the depth test.
  EXPECT_PIXEL(px, 50, 74, 0xFF00FF00u, 2);
  EXPECT_PIXEL(px, 100, 110, 0xFF000000u, 2);
}

std::vector<std::vector<uint32_t>> gaExpectedTexels;

void DrawTextureFormats(Harness& h) {
  gaExpectedTexels.clear();
  SelectTexture(nullptr);
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  std::vector<GfxTexture*> textures;
  std::vector<uint32_t> argb(16);
  for (uint32_t i = 0; i < 16; ++i) argb[i] = (i * 16u) << 24 | (i * 15u) << 16 | (255 - i * 15u) << 8 | (i * 7u);
  for (uint32_t format : {0u, 1u}) {
    GfxTexture* t = Gfx_CreateTexture(4, 4, format, 1, 0);
    GfxSurfaceDesc d;
    ASSERT_TRUE(Gfx_LockTexture(t, 0, 0, &d));
    std::memcpy(d.data, argb.data(), 64);
    Gfx_UnlockTexture(t);
    std::vector<uint32_t> e = argb;
    if (format == 0) {
      for (uint32_t& w : e) w |= 0xFF000000u;
    }
    textures.push_back(t);
    gaExpectedTexels.push_back(e);
  }
  // DXT blocks: red to blue by rows; DXT5 alpha by rows 255, 6/7 of 255, 0 and 0.
  uint8_t dxt5[16] = {0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  const uint64_t alphaBits = 0x000ULL | (0x492ULL << 12) | (0xFFFULL << 24) | (0x249ULL << 36);
  for (int b = 0; b < 6; ++b) dxt5[2 + b] = static_cast<uint8_t>(alphaBits >> (8 * b));
  const uint8_t* dxt1 = dxt5 + 8;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) h.DecodeBlocks();  // objects are made with the choice of their first use
    for (uint32_t format : {2u, 3u}) {
      GfxTexture* t = Gfx_CreateTexture(4, 4, format, 1, 0);
      GfxSurfaceDesc d;
      ASSERT_TRUE(Gfx_LockTexture(t, 0, 0, &d));
      std::memcpy(d.data, format == 2 ? dxt1 : dxt5, format == 2 ? 8 : 16);
      Gfx_UnlockTexture(t);
      std::vector<uint32_t> e(16);
      Gfx_DecodeDxtBlock(format, format == 2 ? dxt1 : dxt5, e.data());
      textures.push_back(t);
      gaExpectedTexels.push_back(e);
      Gfx_SetTexture(0, t);
      Quad(10.0f + 8.0f * static_cast<float>(textures.size() - 1), 10, 4, 4, 0xFFFFFFFFu);
    }
    Gfx_Flush();
  }
  GfxTexture* bump = Gfx_CreateTexture(4, 4, 4, 1, 0);
  GfxSurfaceDesc d;
  ASSERT_TRUE(Gfx_LockTexture(bump, 0, 0, &d));
  std::vector<uint32_t> e(16);
  for (int i = 0; i < 16; ++i) {
    d.data[i * 3] = static_cast<uint8_t>(i * 16);       // du
    d.data[i * 3 + 1] = static_cast<uint8_t>(255 - i);  // dv
    d.data[i * 3 + 2] = static_cast<uint8_t>(i * 5);    // luminance
    e[i] = 0xFF000000u | static_cast<uint32_t>(i * 16) << 16 | static_cast<uint32_t>(255 - i) << 8 |
           static_cast<uint32_t>(i * 5);
  }
  Gfx_UnlockTexture(bump);
  textures.push_back(bump);
  gaExpectedTexels.push_back(e);
  for (size_t n : {size_t{0}, size_t{1}, textures.size() - 1}) {
    Gfx_SetTexture(0, textures[n]);
    Quad(10.0f + 8.0f * static_cast<float>(n), 10, 4, 4, 0xFFFFFFFFu);
  }
  // No texture with stage 0 selecting the texture: the white texture.
  Gfx_SetTexture(0, nullptr);
  Quad(10, 30, 4, 4, 0xFF000000u);
}

void CheckTextureFormats(const Image& px, Harness&) {
  for (size_t n = 0; n < gaExpectedTexels.size(); ++n) {
    for (int i = 0; i < 16; ++i) {
      SCOPED_TRACE("texture " + std::to_string(n) + " texel " + std::to_string(i));
      EXPECT_PIXEL(px, 10 + 8 * static_cast<int>(n) + i % 4, 10 + i / 4, gaExpectedTexels[n][static_cast<size_t>(i)], 3);
    }
  }
  EXPECT_PIXEL(px, 11, 31, 0xFFFFFFFFu, 2);
}

GfxTexture* gpTarget = nullptr;
GfxTexture* gpCubeTarget = nullptr;

void DrawRenderTargets(Harness&) {
  gpTarget = Gfx_CreateTexture(8, 8, 1, 1, kGfxTexRenderTarget);
  gpCubeTarget = Gfx_CreateTexture(8, 8, 1, 1, kGfxTexRenderTarget | kGfxTexCube);
  ASSERT_NE(gpTarget, nullptr);
  ASSERT_NE(gpCubeTarget, nullptr);
  // The back buffer first, then the targets: SDL_GPU still draws the targets first.
  Gfx_Clear(3, 0xFF112233u, 1.0f);
  Gfx_SetRenderTarget(gpTarget);
  Gfx_Clear(3, 0xFF00FF00u, 1.0f);
  Gfx_SetViewport({0, 0, 4, 8, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFFFF0000u, 1.0f);
  Gfx_SetRenderTarget(Gfx_GetTextureFace(gpCubeTarget, 3));
  Gfx_SetViewport({0, 0, 8, 8, 0.0f, 1.0f});
  Gfx_Clear(3, 0xFF0000FFu, 1.0f);
  Gfx_SetRenderTarget(nullptr);
  Gfx_SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
  SelectTexture(gpTarget);
  Quad(20, 20, 8, 8, 0xFFFFFFFFu);
  Gfx_SetTexture(0, nullptr);
  Gfx_SetViewport({10, 60, 1, 1, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFFAABBCCu, 1.0f);
}

void CheckRenderTargets(const Image& px, Harness& h) {
  EXPECT_PIXEL(px, 5, 5, 0xFF112233u, 2);
  EXPECT_PIXEL(px, 21, 22, 0xFFFF0000u, 2);
  EXPECT_PIXEL(px, 26, 22, 0xFF00FF00u, 2);
  if (h.api() == Api::kSdlGpu) {
    // A cube target owns six face targets and a depth texture.
    const auto* object = static_cast<const GpuTextureObject*>(gpCubeTarget->backendData);
    ASSERT_NE(object, nullptr);
    for (SDL_GPUTexture* face : object->faces) EXPECT_NE(face, nullptr);
    EXPECT_NE(object->depth, nullptr);
  }
  // The rendered pixels come back through a lock; the face reached the cube's layer.
  GfxSurfaceDesc d;
  ASSERT_TRUE(Gfx_LockTexture(gpTarget, 0, 0, &d));
  uint32_t texel[2];
  std::memcpy(&texel[0], d.data + (1 * 8 + 1) * 4, 4);
  std::memcpy(&texel[1], d.data + (6 * 8 + 6) * 4, 4);
  EXPECT_TRUE(Near(texel[0], 0xFFFF0000u));
  EXPECT_TRUE(Near(texel[1], 0xFF00FF00u));
  Gfx_UnlockTexture(gpTarget);
  ASSERT_TRUE(Gfx_LockTexture(gpCubeTarget, 3, 0, &d));
  std::memcpy(&texel[0], d.data + (4 * 8 + 4) * 4, 4);
  EXPECT_TRUE(Near(texel[0], 0xFF0000FFu));
  Gfx_UnlockTexture(gpCubeTarget);

  // The front end's read-back is served at the next presented frame.
  uint32_t out[2] = {};
  EXPECT_FALSE(Gfx_ReadFramebuffer(10, 60, 2, 1, out));
  Gfx_EndFrame(true, false);
  h.WaitIdle();
  ASSERT_TRUE(Gfx_ReadFramebuffer(10, 60, 2, 1, out));
  EXPECT_TRUE(Near(out[0], 0xFFAABBCCu));
  EXPECT_TRUE(Near(out[1], 0xFF112233u));
}

// Fog: red drawn into blue fog. Vertex fog at depth 0.5 (factor 0.5), pixel fog at depth
// 0.25 (factor 0.75), fog from the specular alpha of screen vertices (0x40: 0.25), and a
// fog range of 0, which means no fog.
void DrawFog(Harness&) {
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Gfx_SetFogEnable(true);
  Gfx_SetFogColour(0xFF0000FFu);
  Gfx_SetFogStart(0.0f);
  Gfx_SetFogEnd(1.0f);
  Gfx_SetFogTableMode(3);
  ModelQuad(10, 10, 30, 30, 0.5f, 0xFFFF0000u);
  Gfx_SetFogTableMode(0);
  Gfx_SetFogVertexMode(3);
  ModelQuad(40, 10, 60, 30, 0.25f, 0xFFFF0000u);
  Gfx_SetFogVertexMode(0);
  Quad(70, 10, 20, 20, 0xFFFF0000u, 0, 0, 1, 1, 0x40000000u);
  Gfx_SetFogTableMode(3);
  Gfx_SetFogStart(0.5f);
  Gfx_SetFogEnd(0.5f);
  ModelQuad(100, 10, 120, 30, 0.5f, 0xFFFF0000u);
  Gfx_SetFogTableMode(0);
  Gfx_SetFogVertexMode(3);
  ModelQuad(130, 10, 150, 30, 0.5f, 0xFFFF0000u);
}

void CheckFog(const Image& px, Harness&) {
  EXPECT_PIXEL(px, 20, 20, 0xFF800080u, 3);
  EXPECT_PIXEL(px, 50, 20, 0xFFBF0040u, 3);
  EXPECT_PIXEL(px, 80, 20, 0xFF4000BFu, 3);
  EXPECT_PIXEL(px, 110, 20, 0xFFFF0000u, 2);
  EXPECT_PIXEL(px, 140, 20, 0xFFFF0000u, 2);
}

// Distance fade: the backdrop (green) is taken at the marker, then red geometry about
// 100 units away fades into it: half with the fade over 0..200, whole over 0..50, not
// at all when the end is not beyond the start.
void DrawDistanceFade(Harness&) {
  Gfx_Clear(3, 0xFF00FF00u, 1.0f);
  Gfx_UseBackBuffer();
  GfxMatrix view{};
  view.m[0] = view.m[5] = view.m[10] = view.m[15] = 1.0f;
  view.m[14] = 100.0f;
  Gfx_SetTransform(2, view);
  GfxMatrix projection{};
  projection.m[0] = projection.m[5] = projection.m[15] = 1.0f;
  projection.m[10] = 0.005f;
  Gfx_SetTransform(3, projection);
  Gfx_SetDistanceFade(0.0f, 200.0f);
  ModelQuad(10, 10, 30, 30, 0.0f, 0xFFFF0000u);
  Gfx_SetDistanceFade(0.0f, 50.0f);
  ModelQuad(40, 10, 60, 30, 0.0f, 0xFFFF0000u);
  Gfx_SetDistanceFade(60.0f, 60.0f);
  ModelQuad(70, 10, 90, 30, 0.0f, 0xFFFF0000u);
}

void CheckDistanceFade(const Image& px, Harness&) {
  EXPECT_PIXEL(px, 20, 20, 0xFF808000u, 3);
  EXPECT_PIXEL(px, 50, 20, 0xFF00FF00u, 2);
  EXPECT_PIXEL(px, 80, 20, 0xFFFF0000u, 2);
}

// Bump-environment mapping: a 1 x 1 bump texel (du 0.5, dv 0, luminance 0x80) moves
// stage 1's lookups half a texture to the right, from the red half into the blue one;
// operation 23 also scales stage 1 by the luminance.
void DrawBump(Harness&) {
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  GfxTexture* bump = Gfx_CreateTexture(1, 1, 4, 1, 0);
  GfxSurfaceDesc d;
  ASSERT_TRUE(Gfx_LockTexture(bump, 0, 0, &d));
  d.data[0] = 0x40;
  d.data[1] = 0x00;
  d.data[2] = 0x80;
  Gfx_UnlockTexture(bump);
  GfxTexture* halves = Texture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
  Gfx_SetTexture(0, bump);
  Gfx_SetColorOp(0, 22);
  Gfx_SetBumpMatrix(0, 0, 1.0f);
  Gfx_SetTexture(1, halves);
  Gfx_SetColorOp(1, 2);
  Gfx_SetMipFilter(1, 2);  // plain point sampling
  Quad(10, 10, 20, 20, 0xFFFFFFFFu, 0.1f, 0.2f, 0.4f, 0.8f);
  Gfx_SetColorOp(0, 23);
  Gfx_SetBumpLumScale(0, 1.0f);
  Gfx_SetBumpLumOffset(0, 0.0f);
  Quad(40, 10, 20, 20, 0xFFFFFFFFu, 0.1f, 0.2f, 0.4f, 0.8f);
  // The same lookups without the bump stage: red.
  Gfx_SetTexture(0, halves);
  Gfx_SetColorOp(0, 2);
  Gfx_SetMipFilter(0, 2);
  Gfx_SetColorOp(1, 1);
  Quad(70, 10, 20, 20, 0xFFFFFFFFu, 0.1f, 0.2f, 0.4f, 0.8f);
}

void CheckBump(const Image& px, Harness&) {
  EXPECT_PIXEL(px, 20, 20, 0xFF0000FFu, 2);
  EXPECT_PIXEL(px, 50, 20, 0xFF000080u, 3);
  EXPECT_PIXEL(px, 80, 20, 0xFFFF0000u, 2);
}

// The combiner: stage 1 adding, complement, alpha replication, the texture factor with
// modulate x2, subtract, and a disabled stage 0 that also stops a set-up stage 1. The
// texel is 0x80FF8000 and the diffuse colour 0xFF202020 unless said otherwise.
void DrawCombiner(Harness&) {
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  GfxTexture* t = Texture(1, 1, {0x80FF8000u});
  struct Row {
    uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1;
    uint32_t stage1Op;  // stage 1: op (texture, current), 1 off
    uint32_t diffuse;
  };
  const Row rows[] = {
      {2, 0, 1, 2, 0, 7, 0xFF202020u},     // diffuse, then texel + current
      {2, 0x12, 1, 2, 0x12, 1, 0xFF202020u},  // 1 - texel
      {2, 0x22, 1, 2, 0x22, 1, 0xFF202020u},  // texel alpha everywhere
      {2, 0x32, 1, 2, 0x32, 1, 0xFF202020u},  // 1 - texel alpha everywhere
      {5, 3, 0, 2, 3, 1, 0xFF808080u},     // 2 x factor x diffuse
      {10, 2, 0, 2, 0, 1, 0xFF204060u},    // texel - diffuse
      {1, 2, 1, 2, 2, 7, 0xFF336699u},     // stage 0 off: diffuse, stage 1 skipped
      {4, 2, 0, 1, 2, 1, 0x40FFFFFFu},     // alpha op off: the diffuse alpha stays
  };
  Gfx_SetTextureFactor(0xFF404040u);
  Gfx_SetTexture(0, t);
  Gfx_SetTexture(1, t);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    Gfx_SetColorOp(0, r.colorOp);
    Gfx_SetColorArg1(0, r.colorArg1);
    Gfx_SetColorArg2(0, r.colorArg2);
    Gfx_SetAlphaOp(0, r.alphaOp);
    Gfx_SetAlphaArg1(0, r.alphaArg1);
    Gfx_SetColorOp(1, r.stage1Op);
    Gfx_SetColorArg1(1, 2);
    Gfx_SetColorArg2(1, 1);
    Quad(10.0f + 18.0f * static_cast<float>(i), 10, 10, 10, r.diffuse);
  }
}

void CheckCombiner(const Image& px, Harness&) {
  const uint32_t expected[] = {0xFFFFA020u, 0x7F007FFFu, 0x80808080u, 0x7F7F7F7Fu,
                               0xFF404040u, 0xFFDF4000u, 0xFF336699u, 0x40FF8000u};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_PIXEL(px, 15 + 18 * static_cast<int>(i), 15, expected[i], 3);
  }
}

// Texture coordinates made by the vertex program: the camera-space reflection vector
// into a cube whose faces have their own colours (straight back from a surface facing
// the viewer is the -z face), and a texture matrix moving u by half a texture.
void DrawGeneratedCoordinates(Harness&) {
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  GfxTexture* cube = Gfx_CreateTexture(1, 1, 1, 1, kGfxTexCube);
  const uint32_t faces[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu};
  for (int f = 0; f < 6; ++f) {
    GfxSurfaceDesc d;
    ASSERT_TRUE(Gfx_LockTexture(cube, f, 0, &d));
    std::memcpy(d.data, &faces[f], 4);
    Gfx_UnlockTexture(cube);
  }
  SelectTexture(cube);
  Gfx_SetTexCoordIndex(0, 0x30001);
  ModelQuad(76, 56, 84, 64, 0.5f, 0xFFFFFFFFu);

  GfxTexture* halves = Texture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
  SelectTexture(halves);
  Gfx_SetMipFilter(0, 2);
  Gfx_SetTexCoordIndex(0, 0);
  ModelQuad(10, 10, 30, 30, 0.5f, 0xFFFFFFFFu, 0, 0.1f, 0.4f);
  GfxMatrix shift{};
  shift.m[0] = shift.m[5] = shift.m[10] = shift.m[15] = 1.0f;
  shift.m[12] = 0.5f;
  Gfx_SetTransform(16, shift);
  Gfx_SetTexTransformFlags(0, 3);
  ModelQuad(40, 10, 60, 30, 0.5f, 0xFFFFFFFFu, 0, 0.1f, 0.4f);
}

void CheckGeneratedCoordinates(const Image& px, Harness&) {
  EXPECT_PIXEL(px, 80, 60, 0xFF00FFFFu, 2);
  EXPECT_PIXEL(px, 20, 20, 0xFFFF0000u, 2);
  EXPECT_PIXEL(px, 50, 20, 0xFF0000FFu, 2);
}

// Lights on a white material, each at half strength (attenuation0 = 2) straight above a
// small quad at depth 0.5: a point light, one out of its range, a spot light aimed at
// the quad, one aimed 30 degrees off with cones of 40 and 80 degrees (about 0.575 of
// its light), a disabled one with ambient, and specular: red diffuse plus a grey highlight.
void DrawLights(Harness&) {
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Gfx_SetLighting(true);
  Gfx_SetDiffuseSource(0);
  Gfx_SetSpecularSource(0);
  GfxMaterial white{};
  white.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  white.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  Gfx_SetMaterial(white);
  Gfx_EnableLight(0, true);
  const float pi = 3.14159265f;
  struct Row {
    uint32_t type;
    float range;
    float dirY, dirZ;
    float theta, phi;
    bool enabled;
  };
  const Row rows[] = {
      {1, 10.0f, 0.0f, 1.0f, 0.0f, 0.0f, true},
      {1, 0.1f, 0.0f, 1.0f, 0.0f, 0.0f, true},
      {2, 10.0f, 0.0f, 1.0f, 40.0f * pi / 180.0f, 80.0f * pi / 180.0f, true},
      {2, 10.0f, 0.5f, 0.8660254f, 40.0f * pi / 180.0f, 80.0f * pi / 180.0f, true},
      {1, 10.0f, 0.0f, 1.0f, 0.0f, 0.0f, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const float x = 20.0f + 28.0f * static_cast<float>(i);
    GfxLight l = Light(r.type, NdcX(x), NdcY(20.0f), 0.0f);
    l.range = r.range;
    l.direction = {0.0f, r.dirY, r.dirZ};
    l.theta = r.theta;
    l.phi = r.phi;
    if (!r.enabled) l.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    Gfx_SetLight(0, l);
    Gfx_EnableLight(0, r.enabled);
    ModelQuad(x - 3, 17, x + 3, 23, 0.5f, 0xFFFFFFFFu);
  }
  // Specular: a directional light straight on, material diffuse dark red, specular grey.
  GfxMaterial shiny{};
  shiny.diffuse = {0.25f, 0.0f, 0.0f, 1.0f};
  shiny.specular = {0.5f, 0.5f, 0.5f, 1.0f};
  shiny.power = 1.0f;
  Gfx_SetMaterial(shiny);
  GfxLight sun = Light(3, 0, 0, 0);
  sun.specular = {1.0f, 1.0f, 1.0f, 1.0f};
  Gfx_SetLight(0, sun);
  Gfx_EnableLight(0, true);
  Gfx_SetSpecularEnable(true);
  ModelQuad(76, 56, 84, 64, 0.5f, 0xFFFFFFFFu);
  Gfx_SetSpecularEnable(false);
  ModelQuad(106, 56, 114, 64, 0.5f, 0xFFFFFFFFu);
}

void CheckLights(const Image& px, Harness&) {
  // The off-axis spot is lit per vertex: its corners get 0.83 and 0.25 of the light.
  const uint32_t expected[] = {0xFF7F7F7Fu, 0xFF000000u, 0xFF7F7F7Fu, 0xFF454545u, 0xFF000000u};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("light " + std::to_string(i));
    EXPECT_PIXEL(px, 20 + 28 * static_cast<int>(i), 20, expected[i], 6);
  }
  EXPECT_PIXEL(px, 80, 60, 0xFFC08080u, 4);
  EXPECT_PIXEL(px, 110, 60, 0xFF400000u, 3);
}

// The replacement kinds: a 16 x 16 menu dot drawn twice its size is a white disc of
// radius 5.5 texels at (5.5, 5.5); a distance-field page (left half inside) drawn 1:1;
// a vector icon whose field's colour band is green, drawn four times its size, and at
// 1:1, where its own (red) image is drawn.
void DrawReplacements(Harness&) {
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  BlendOver();
  GfxTexture* dot = Texture(16, 16, std::vector<uint32_t>(256, 0xFFFFFFFFu));
  Gfx_SetMenuDotReplacement(dot);
  SelectTexture(dot);
  Quad(10, 10, 32, 32, 0xFFFFFFFFu);

  GfxTexture* page = Texture(16, 16, std::vector<uint32_t>(256, 0xFFFFFFFFu));
  std::vector<uint32_t> field(256);
  for (size_t i = 0; i < field.size(); ++i) field[i] = (i % 16) < 8 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  Gfx_SetTextureReplacement(page, Texture(16, 16, field, kGfxTexDistanceField));
  SelectTexture(page);
  Quad(60, 10, 16, 16, 0xFFFFFFFFu);

  GfxTexture* icon = Texture(8, 8, std::vector<uint32_t>(64, 0xFFFF0000u));
  std::vector<uint32_t> bands(8 * 24);
  for (size_t i = 0; i < bands.size(); ++i) {
    const size_t row = i / 8;
    // Distances: r 0 (no ink edge), b 1 (inside); then the colour band, then the detail band.
    bands[i] = row < 8 ? 0xFF0000FFu : row < 16 ? 0xFF00FF00u : 0xFF0000FFu;
  }
  Gfx_SetTextureReplacement(icon, Texture(8, 24, bands, kGfxTexVectorIcon));
  SelectTexture(icon);
  Quad(90, 10, 32, 32, 0xFFFFFFFFu);
  Quad(130, 10, 8, 8, 0xFFFFFFFFu);
}

void CheckReplacements(const Image& px, Harness&) {
  EXPECT_PIXEL(px, 21, 21, 0xFFFFFFFFu, 2);  // the dot's centre
  EXPECT_PIXEL(px, 11, 11, 0xFF000000u, 2);  // corner, outside the disc
  EXPECT_PIXEL(px, 40, 40, 0xFF000000u, 2);  // beyond the radius
  EXPECT_PIXEL(px, 63, 18, 0xFFFFFFFFu, 2);  // inside the field
  EXPECT_PIXEL(px, 72, 18, 0xFF000000u, 2);  // outside
  EXPECT_PIXEL(px, 106, 26, 0xFF00FF00u, 3);
  EXPECT_PIXEL(px, 133, 13, 0xFFFF0000u, 2);
}

// A vector icon's own image whose back-end object went (as when a device is lost) is made
// and uploaded again before the frame that draws it at 1:1, where it shows red.
void DrawIconImageMadeAgain(Harness&) {
  BlendOver();
  GfxTexture* icon = Texture(8, 8, std::vector<uint32_t>(64, 0xFFFF0000u));
  std::vector<uint32_t> bands(8 * 24);
  for (size_t i = 0; i < bands.size(); ++i) bands[i] = i / 8 < 8 || i / 8 >= 16 ? 0xFF0000FFu : 0xFF00FF00u;
  Gfx_SetTextureReplacement(icon, Texture(8, 24, bands, kGfxTexVectorIcon));
  SelectTexture(icon);
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Quad(130, 10, 8, 8, 0xFFFFFFFFu);
  Gfx_Flush();
  Gfx_GetExecutor()->ReleaseTexture(icon);
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Quad(130, 10, 8, 8, 0xFFFFFFFFu);
}

void CheckIconImageMadeAgain(const Image& px, Harness&) { EXPECT_PIXEL(px, 133, 13, 0xFFFF0000u, 2); }

// Point-filtered art without mipmaps: drawn at 1:1 with coordinates a quarter texel off,
// every pixel still shows exactly one texel; drawn twice its size, it is filtered.
void DrawScaledPoint(Harness&) {
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  GfxTexture* t = Texture(4, 1, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  SelectTexture(t);
  Quad(10, 10, 4, 1, 0xFFFFFFFFu, 0.0625f, 0.0f, 1.0625f, 1.0f);
  Quad(10, 20, 8, 2, 0xFFFFFFFFu);
}

void CheckScaledPoint(const Image& px, Harness&) {
  const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (int i = 0; i < 4; ++i) EXPECT_PIXEL(px, 10 + i, 10, texels[i], 2);
  // Pixel 1 of the doubled row samples 0.75 texel: a quarter of the way to green.
  EXPECT_PIXEL(px, 11, 20, 0xFFBF4000u, 4);
}

// Primitive types outside 1-6 are drawn as triangle lists.
void DrawUnknownPrimitiveTypes(Harness&) {
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  for (uint32_t type : {0u, 9u}) {
    const float x = type == 0 ? 10.0f : 50.0f;
    const GfxScreenVertex v[3] = {{x, 10, 0.5f, 1, 0xFFFFFF00u, 0, 0, 0},
                                  {x + 30, 10, 0.5f, 1, 0xFFFFFF00u, 0, 0, 0},
                                  {x, 40, 0.5f, 1, 0xFFFFFF00u, 0, 0, 0}};
    Gfx_DrawScreenPrimitive(type, v, 3);
  }
}

void CheckUnknownPrimitiveTypes(const Image& px, Harness&) {
  EXPECT_PIXEL(px, 15, 15, 0xFFFFFF00u, 2);
  EXPECT_PIXEL(px, 55, 15, 0xFFFFFF00u, 2);
  EXPECT_PIXEL(px, 38, 38, 0xFF000000u, 2);
}

// A warm-up draw makes its program in the frame it is handed over with and draws
// nothing; the same state drawn later finds the program made.
size_t gnWarmedPrograms = 0;

void DrawWarmUp(Harness& h) {
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Gfx_SetFogEnable(true);
  Gfx_SetFogColour(0xFF0000FFu);
  Gfx_SetFogStart(0.0f);
  Gfx_SetFogEnd(1.0f);
  Gfx_SetFogTableMode(3);
  Gfx_BeginWarmUp();
  ModelQuad(10, 10, 30, 30, 0.5f, 0xFFFF0000u);
  Gfx_EndWarmUp();
  Gfx_Flush();
  gnWarmedPrograms = h.KeyedPrograms();
  ModelQuad(40, 10, 60, 30, 0.5f, 0xFFFF0000u);
  Gfx_SetFogTableMode(0);
  Gfx_SetFogEnable(false);
}

void CheckWarmUp(const Image& px, Harness& h) {
  EXPECT_PIXEL(px, 20, 20, 0xFF000000u, 0);
  EXPECT_PIXEL(px, 50, 20, 0xFF800080u, 3);
  EXPECT_EQ(h.KeyedPrograms(), gnWarmedPrograms);
  EXPECT_EQ(gnWarmedPrograms, 1u);
}

const Scenario kScenarios[] = {
    {"ClearsBlendingAlphaTestCulling", DrawClearsBlendingAlphaTestCulling, CheckClearsBlendingAlphaTestCulling},
    {"LogicalSizeModelsLightDepth", DrawLogicalSizeModelsLightDepth, CheckLogicalSizeModelsLightDepth},
    {"TextureFormats", DrawTextureFormats, CheckTextureFormats},
    {"RenderTargetsAndReadBack", DrawRenderTargets, CheckRenderTargets},
    {"Fog", DrawFog, CheckFog},
    {"DistanceFade", DrawDistanceFade, CheckDistanceFade},
    {"BumpEnvironmentMap", DrawBump, CheckBump},
    {"Combiner", DrawCombiner, CheckCombiner},
    {"GeneratedCoordinates", DrawGeneratedCoordinates, CheckGeneratedCoordinates},
    {"Lights", DrawLights, CheckLights},
    {"Replacements", DrawReplacements, CheckReplacements},
    {"IconImageMadeAgain", DrawIconImageMadeAgain, CheckIconImageMadeAgain},
    {"ScaledPoint", DrawScaledPoint, CheckScaledPoint},
    {"UnknownPrimitiveTypes", DrawUnknownPrimitiveTypes, CheckUnknownPrimitiveTypes},
    {"WarmUp", DrawWarmUp, CheckWarmUp},
};

class BackendScenarioChild : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by BackendScenarios";
    testsupport::IgnoreSystemLeaks();
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  }
  void TearDown() override {
    if (std::getenv(kChildVariable)) SDL_Quit();
  }
};

TEST_P(BackendScenarioChild, SameOnEveryBackEnd) {
  const Scenario& s = GetParam();
  std::vector<uint32_t> images[2];
  for (Api api : {Api::kOpenGl, Api::kSdlGpu}) {
    SCOPED_TRACE(ApiName(api));
    std::vector<uint32_t>& keyed = images[api == Api::kOpenGl ? 0 : 1];
    {
      Harness h(api);
      ASSERT_TRUE(h.ok());
      s.draw(h);
      if (HasFatalFailure()) return;
      Image image{h.Read()};
      s.check(image, h);
      keyed = std::move(image.px);
    }
    // The programs keyed to each draw's state draw what the general one draws, to the bit.
    Harness general(api, GfxKeyedPrograms::kNever);
    ASSERT_TRUE(general.ok());
    s.draw(general);
    if (HasFatalFailure()) return;
    const std::vector<uint32_t> generalImage = general.Read();
    ASSERT_EQ(generalImage.size(), keyed.size());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < keyed.size(); ++i) {
      if (keyed[i] != generalImage[i] && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "keyed and general programs differ, first at (" << first % kWidth << ", "
                             << first / kWidth << "): " << std::hex << keyed[first] << " against "
                             << generalImage[first];
  }
  {
    Harness h(Api::kNull);
    ASSERT_TRUE(h.ok());
    s.draw(h);
    h.Read();
  }
  // The two pictures agree but for a few edge pixels, where rasterisers may differ.
  int differing = 0;
  for (size_t i = 0; i < images[0].size(); ++i) {
    if (!Near(images[0][i], images[1][i], 6)) ++differing;
  }
  EXPECT_LE(differing, kWidth * kHeight / 100) << "pixels that differ between OpenGL and SDL_GPU";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BackendScenarioChild, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

TEST(BackendScenarios, RunOnOpenGlSdlGpuAndNull) {
  testsupport::IgnoreSystemLeaks();
  testsupport::Xvfb xvfb(640, 480);
  ASSERT_TRUE(xvfb.ok());
  const testsupport::RunResult r = gfxtest::RunBackendChild("Scenarios/BackendScenarioChild.*", kChildVariable, 600);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string passed = "[  PASSED  ] " + std::to_string(std::size(kScenarios)) + " tests";
  EXPECT_NE(r.out.find(passed), std::string::npos) << r.out;
}

}  // namespace
