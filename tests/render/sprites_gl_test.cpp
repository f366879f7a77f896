// World sprites on OpenGL (llvmpipe under a private Xvfb): a mirrored sprite and one
// turned a quarter show their texture the way round the batch says.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/gfx_internal.h"
#include "gfx/gl/gl_executor.h"
#include "core/fxmath.h"
#include "render/render.h"
#include "support/support.h"

namespace {

// The window, the display mode and the read-back share this size, and the pixel positions in the
// case table are worked out from it, so a change here means working those out again.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

TEST(SpritesOnOpenGl, MirrorAndQuarterTurnShowOnScreen) {
  testsupport::IgnoreSystemLeaks();
  testsupport::Xvfb xvfb(kWidth, kHeight);
  ASSERT_TRUE(xvfb.ok());
  // The private display has to be running and this hint set before SDL_Init, because SDL picks its
  // video driver there.
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  // GL attributes only count for windows made after they are set. The call sits in the flags
  // argument, so it runs before SDL_CreateWindow does.
  SDL_Window* window = SDL_CreateWindow("sprites", kWidth, kHeight, SDL_WINDOW_HIDDEN | GlExec_SetWindowAttributes());
  ASSERT_NE(window, nullptr) << SDL_GetError();
  auto* gl = new GlExecutor(window);
  GfxExecutor* previous = Gfx_ReplaceExecutor(gl);
  Gfx_SetLogicalSize(0, 0);
  ASSERT_TRUE(Gfx_SetMode(kWidth, kHeight, false));

  // An 8 x 1 texture, red on the left half and blue on the right, in a slot of its own.
  GfxTexture* t = Gfx_CreateTexture(8, 1, kGfxFormatA8R8G8B8, 1, 0);
  GfxSurfaceDesc d;
  ASSERT_TRUE(t && Gfx_LockTexture(t, 0, 0, &d));
  uint32_t texels[8];
  for (int i = 0; i < 8; ++i) texels[i] = i < 4 ? 0xFFFF0000u : 0xFF0000FFu;
  std::memcpy(d.data, texels, sizeof texels);
  Gfx_UnlockTexture(t);
  TextureSurface record{};
  record.slotIndex = kDeviceTextureSlots - 1;
  record.texture = t;
  TextureSurface* const saved = gsDeviceResources.textureSlots[record.slotIndex];
  gsDeviceResources.textureSlots[record.slotIndex] = &record;

  Gfx_Clear(3, 0xFF000000u, 1.0f);
  // The matrix is diagonal with a last element of 1, so w stays 1 and distance does not shrink the
  // sprites; their z of 10 becomes depth 0.1.
  GfxMatrix projection{};
  projection.m[0] = projection.m[5] = 0.5f;  // x and y halved: 1.0 is 40 pixels across, 30 up
  projection.m[10] = 0.01f;
  projection.m[15] = 1.0f;
  Gfx_SetTransform(3, projection);
  Gfx_SetCullMode(1);
  Gfx_SetZEnable(false);
  Gfx_SetLighting(false);
  Gfx_SetColorOp(0, 2);
  Gfx_SetColorArg1(0, 2);
  Gfx_SetAlphaOp(0, 2);
  Gfx_SetAlphaArg1(0, 2);

  Math_BuildTables();
  Render_InitSpriteBatch();
  WorldSpriteDesc mirrored{};
  // Centre x -1 lands on column 80 - 40 = 40. The half extents of 0.5 cover 20 columns and 15 rows
  // each way, so this sprite fills columns 20 to 60 and rows 45 to 75.
  mirrored.centre[0] = -kFxOne;
  mirrored.centre[2] = 10 * kFxOne;
  Render_SetSpriteExtents(&mirrored, kFxOne / 2, kFxOne / 2);
  std::memset(mirrored.colour, 255, 4);
  mirrored.flags = kSpriteMirror;
  WorldSpriteDesc turned = mirrored;
  turned.centre[0] = kFxOne;
  turned.flags = 0;
  // 1024 is a quarter turn. The texture's left-to-right axis then points up, which puts red at the
  // bottom and blue at the top.
  turned.rotation = 1024;
  Render_AddSprite(&mirrored, &record);
  Render_AddSprite(&turned, &record);
  SceneNode camera{};
  for (int i = 0; i < 16; i += 5) camera.worldMatrix[i] = kFxOne;
  Render_DrawSprites(&camera);

  Gfx_Flush();
  const GlFunctions& f = gl->gl();
  f.glBindFramebuffer(GL_FRAMEBUFFER, gl->backBufferFramebuffer());
  std::vector<uint32_t> px(kWidth * kHeight);
  f.glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  // The back buffer is read with its rows from the top.
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] | 0xFF000000u; };
  const struct {
    const char* name;
    int x, y;
    uint32_t colour;
  } cases[] = {
      {"mirrored, left", 30, 60, 0xFF0000FFu},   {"mirrored, right", 50, 60, 0xFFFF0000u},
      {"turned, bottom", 120, 70, 0xFFFF0000u},  {"turned, top", 120, 50, 0xFF0000FFu},
      {"outside", 80, 60, 0xFF000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(at(c.x, c.y), c.colour) << c.name << std::hex << " 0x" << at(c.x, c.y);

  Render_ClearSpriteBatch();
  // The slot must stop pointing at record, a local of this test. The textures and the frame are
  // then finished while the GL executor is still installed, and the window goes only after the
  // executor that draws to it.
  gsDeviceResources.textureSlots[record.slotIndex] = saved;
  while (!gaGfxTextures.empty()) Gfx_ReleaseTexture(gaGfxTextures.back());
  Gfx_EndFrame(false, false);
  Gfx_ReplaceExecutor(previous);
  delete gl;
  SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace
