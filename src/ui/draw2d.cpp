// The 2D queues in their least form: textured sprites and flat rectangles per layer,
// drawn as screen-space quads when their layer is flushed. Fonts and texts answer
// without glyphs until the font loader exists.
#include <cstring>
#include <vector>

#include "core/core.h"
#include "gfx/gfx.h"
#include "render/render.h"
#include "ui/ui.h"

int32_t gnLines2DCount = 0;

namespace {

constexpr int kLayers = 4;

struct QueuedQuad {
  const TextureSurface* texture;  // null: a flat rectangle
  Draw2DRect source;
  Draw2DRect dest;
  uint32_t argb;
};

std::vector<QueuedQuad> gaLayerQuads[kLayers];
int gnFontLayer = 1;

uint32_t RgbaToArgb(uint32_t rgba) { return rgba >> 8 | rgba << 24; }

bool ValidLayer(int layer) { return layer >= 1 && layer <= kLayers; }

int ClearQueues() {
  for (auto& q : gaLayerQuads) q.clear();
  return 1;
}

void SetQuadStates(GfxTexture* texture) {
  constexpr uint32_t kModulate = 4, kSelectArg1 = 2, kTextureArg = 2, kDiffuseArg = 0;
  Gfx_SetTexture(0, texture);
  Gfx_SetColorOp(0, texture ? kModulate : kSelectArg1);
  Gfx_SetColorArg1(0, texture ? kTextureArg : kDiffuseArg);
  Gfx_SetColorArg2(0, kDiffuseArg);
  Gfx_SetAlphaOp(0, texture ? kModulate : kSelectArg1);
  Gfx_SetAlphaArg1(0, texture ? kTextureArg : kDiffuseArg);
  Gfx_SetAlphaArg2(0, kDiffuseArg);
}

void DrawQuad(const QueuedQuad& q) {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  GfxTexture* device = nullptr;
  if (q.texture) {
    device = q.texture->texture;
    if (!device) return;
    const float w = q.texture->width > 0 ? static_cast<float>(q.texture->width) : 1.0f;
    const float h = q.texture->height > 0 ? static_cast<float>(q.texture->height) : 1.0f;
    u0 = q.source.x / w;
    v0 = q.source.y / h;
    u1 = (q.source.x + q.source.width) / w;
    v1 = (q.source.y + q.source.height) / h;
  }
  const float x0 = static_cast<float>(q.dest.x), y0 = static_cast<float>(q.dest.y);
  const float x1 = x0 + static_cast<float>(q.dest.width), y1 = y0 + static_cast<float>(q.dest.height);
  const uint32_t spec = 0xFF000000u;
  const GfxScreenVertex v[6] = {
      {x0, y0, 0, 1, q.argb, spec, u0, v0}, {x1, y0, 0, 1, q.argb, spec, u1, v0}, {x0, y1, 0, 1, q.argb, spec, u0, v1},
      {x1, y0, 0, 1, q.argb, spec, u1, v0}, {x1, y1, 0, 1, q.argb, spec, u1, v1}, {x0, y1, 0, 1, q.argb, spec, u0, v1},
  };
  SetQuadStates(device);
  Gfx_DrawScreenPrimitive(4, v, 6);  // triangle list
  Render_AddOtherPolygons(2);
}

}  // namespace

void Draw2D_InitSprites() {
  ClearQueues();
  Cleanup_Push(ClearQueues);
}

// The effect queues 0x08 and 0x10 share their counts with the triangle lists.
void Draw2D_InitTriangles() { Render_ResetEffectTriangleCounts(); }

void Draw2D_QueueSprite(const Draw2DRect* source, const Draw2DRect* dest, const TextureSurface* texture, int layer,
                        int, const int32_t*, const void*, uint32_t rgba, int) {
  if (!texture || !source || !dest || !ValidLayer(layer)) return;
  gaLayerQuads[layer - 1].push_back({texture, *source, *dest, RgbaToArgb(rgba)});
}

void Draw2D_QueueRect(int, const Draw2DRect* rect, uint32_t rgba, int layer) {
  if (!rect || !ValidLayer(layer)) return;
  gaLayerQuads[layer - 1].push_back({nullptr, {}, *rect, RgbaToArgb(rgba)});
}

int Draw2D_GetQueuedSpriteCount(int layer) {
  return ValidLayer(layer) ? static_cast<int>(gaLayerQuads[layer - 1].size()) : 0;
}

// Inside menu scaling the quads are in 640 by 480 units, which the back end scales to
// the screen; outside it they are in pixels.
void Draw2D_FlushSprites(int layer) {
  if (!ValidLayer(layer)) return;
  auto& queue = gaLayerQuads[layer - 1];
  if (queue.empty()) return;
  GfxViewport saved{};
  Gfx_GetViewport(&saved);
  if (UiScale_IsMenuActive()) {
    Gfx_SetLogicalSize(640, 480);
    Gfx_SetViewport({0, 0, 640, 480, 0.0f, 1.0f});
  }
  Device_SetCullMode(1);
  for (const QueuedQuad& q : queue) DrawQuad(q);
  queue.clear();
  Gfx_SetLogicalSize(0, 0);
  Gfx_SetViewport(saved);
}

void Draw2D_FlushTriangles(int) {}
void Draw2D_FlushLines(int) {}

void Font_SetLayer(int layer) {
  if (ValidLayer(layer)) gnFontLayer = layer;
}
int Font_GetLayer() { return gnFontLayer; }
int Font_DrawText(int font, const char* text, int x, int, uint32_t, int) { return x + Font_MeasureLine(font, text); }
int Font_MeasureLine(int, const char*) { return 0; }
const char* Text_Get(int) { return ""; }
