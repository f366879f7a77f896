// Menu scaling state: how deep the game is inside menu scaling, and whether a screen
// has asked for the real screen size for a while.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/gameinfo.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/settings.h"
#include "render/imports.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

// Menu scaling: the screen size in the display settings is the virtual one for a whole
// frame, and the renderer maps it onto the window.
struct MenuScaling {
  uint8_t active = 0;
  int depth = 0;  // Begin calls beyond the first
  int32_t savedWidth = 0, savedHeight = 0;
  int32_t savedInfoWidth = 0, savedInfoHeight = 0;  // to tell a mode change made meanwhile
  int32_t virtualWidth = 0, virtualHeight = 0;
  int32_t lastWidth = 0, lastHeight = 0;  // 0 before the first use
  uint8_t suspended = 0;
};
MenuScaling gsMenu;

}  // namespace

float gfMenuPixelScale = 1.0f;

namespace {

void SetMenuPixelScale(float scale) {
  gfMenuPixelScale = scale;
  // The 2D flush draws in the same space: it is told at every change.
  Draw2D_SetMenuScale(scale);
}

}  // namespace

void UiScale_GetAuthoringSize(int* width, int* height) {
  const bool large = GameInfo_GetScreenWidth() >= 1024 && gsRenderImports.textureWidthFits(1024) &&
                     gsRenderImports.textureHeightFits(1024);
  if (width) *width = large ? 1024 : 640;
  if (height) *height = large ? 768 : 480;
}

void UiScale_BeginMenu() {
  MenuScaling& m = gsMenu;
  if (m.active) {
    ++m.depth;
    return;
  }
  if (!gpDisplaySettings) return;
  const int32_t w = gpDisplaySettings->width, h = gpDisplaySettings->height;
  int vw = w, vh = h;
  UiScale_ComputeMenuSize(w, h, &vw, &vh);
  if (vw != w || vh != h) {
    m.active = 1;
    m.depth = 0;
    m.suspended = 0;
    m.savedWidth = w;
    m.savedHeight = h;
    m.savedInfoWidth = GameInfo_GetScreenWidth();
    m.savedInfoHeight = GameInfo_GetScreenHeight();
    m.virtualWidth = vw;
    m.virtualHeight = vh;
    gpDisplaySettings->width = vw;
    gpDisplaySettings->height = vh;
    Gfx_SetLogicalSize(vw, vh);
    SetMenuPixelScale(static_cast<float>(h) / static_cast<float>(vh));
  }
  m.lastWidth = vw;
  m.lastHeight = vh;
}

void UiScale_EndMenu() {
  MenuScaling& m = gsMenu;
  if (!m.active) return;
  if (m.depth > 0) {
    --m.depth;
    return;
  }
  // A display-mode change made while scaled keeps the size it set.
  if (gpDisplaySettings && GameInfo_GetScreenWidth() == m.savedInfoWidth && GameInfo_GetScreenHeight() == m.savedInfoHeight) {
    gpDisplaySettings->width = m.savedWidth;
    gpDisplaySettings->height = m.savedHeight;
  }
  Gfx_SetLogicalSize(0, 0);
  SetMenuPixelScale(1.0f);
  m.suspended = 0;
  m.active = 0;
}

void UiScale_SuspendMenu() {
  MenuScaling& m = gsMenu;
  if (!m.active || m.suspended || !gpDisplaySettings) return;
  m.suspended = 1;
  gpDisplaySettings->width = m.savedWidth;
  gpDisplaySettings->height = m.savedHeight;
  Gfx_SetLogicalSize(0, 0);
  SetMenuPixelScale(1.0f);
}

void UiScale_ResumeMenu() {
  MenuScaling& m = gsMenu;
  if (!m.suspended || !gpDisplaySettings) return;
  m.suspended = 0;
  gpDisplaySettings->width = m.virtualWidth;
  gpDisplaySettings->height = m.virtualHeight;
  Gfx_SetLogicalSize(m.virtualWidth, m.virtualHeight);
  SetMenuPixelScale(static_cast<float>(m.savedHeight) / static_cast<float>(m.virtualHeight));
}

int UiScale_GetMenuDepth() { return gsMenu.active ? gsMenu.depth + 1 : 0; }
int UiScale_IsMenuActive() { return gsMenu.active && !gsMenu.suspended; }

float UiScale_GetMenuPixelScale() { return gfMenuPixelScale; }

void UiScale_GetScreenSize(int* width, int* height) {
  if (width) *width = gpDisplaySettings ? gpDisplaySettings->width : 640;
  if (height) *height = gpDisplaySettings ? gpDisplaySettings->height : 480;
}

// ---- HUD groups, the virtual layout screen, menu sizes and menu overlays ----
// The game lays its HUD and overlays out on a virtual screen; what it queued meanwhile
// is rewritten into real pixels before the flush.

namespace {

struct QueueMarks {
  int32_t sprites[kDraw2DLayers];
  int32_t triangles[kDraw2DLayers];
};

struct HudPass {
  int active = 0;
  int view = 0;
  int32_t savedWidth = 0, savedHeight = 0;
  float virtualBox[4]{};  // left, top, right, bottom
  float realBox[4]{};
  float scale = 1.0f;
  QueueMarks marks{};
  UiScaleViewportFn layout = nullptr;
};
HudPass gsHudPass;

struct VirtualScreen {
  int active = 0;
  int32_t savedWidth = 0, savedHeight = 0;
};
VirtualScreen gsVirtualScreen;

struct MenuOverlay {
  int active = 0;
  int32_t savedWidth = 0, savedHeight = 0;
  float factorX = 1.0f, factorY = 1.0f;
  QueueMarks marks{};
};
MenuOverlay gsMenuOverlay;

void SetAuthoringSize() {
  int w = 640, h = 480;
  UiScale_GetAuthoringSize(&w, &h);
  gpDisplaySettings->width = w;
  gpDisplaySettings->height = h;
}

int64_t AuthoringBase() {
  int w = 640;
  UiScale_GetAuthoringSize(&w, nullptr);
  return w;
}

// The HUD's scale and aspect settings, read again only when the store moved: a lookup and
// a parse per view and frame cost more than scaling the view's HUD.
struct HudSettings {
  bool known = false;
  uint32_t revision = 0;
  int32_t percent = 0;
  bool aspectSet = false;
  float aspect = 0.0f;
};
HudSettings gsHudSettings;

const HudSettings& ReadHudSettings() {
  HudSettings& h = gsHudSettings;
  const uint32_t revision = Config_GetRevision();
  if (!h.known || h.revision != revision) {
    h.percent = Config_GetInt("video.hud_scale");
    h.aspectSet = UiScale_ParseAspect(Config_GetString("video.hud_aspect"), &h.aspect) != 0;
    h.revision = revision;
    h.known = true;
  }
  return h;
}

void SetMarks(QueueMarks* marks) {
  for (int i = 0; i < kDraw2DLayers; ++i) {
    marks->sprites[i] = Draw2D_GetQueuedSpriteCount(i + 1);
    marks->triangles[i] = Draw2D_GetQueuedTriangleCount(i + 1);
  }
  Draw2D_ResetQueuedBounds();
}

// Applies the two axis maps to everything queued since the marks.
void RewriteSinceMarks(const QueueMarks& marks, const Draw2DPlaneMap& m) { Draw2D_MapSince(marks.sprites, marks.triangles, m); }

void SetScreenSize(int32_t width, int32_t height) {
  gpDisplaySettings->width = width;
  gpDisplaySettings->height = height;
}

void StoreBox(float box[4], const ViewRect* r) {
  if (!r) {
    box[0] = box[1] = box[2] = box[3] = 0.0f;
    return;
  }
  box[0] = r->x;
  box[1] = r->y;
  box[2] = static_cast<float>(r->x + r->width);
  box[3] = static_cast<float>(r->y + r->height);
}

// One axis of a HUD group: anchored to the near edge of the third that holds its centre,
// v going to to + (v - from) x scale. The far edge's rHigh - (vHigh - v) x scale is the
// same sum with both signs turned, which rounds alike.
struct AxisMap {
  float from, to, scale;
};
AxisMap MapAxis(float centre, float vLow, float vHigh, float rLow, float rHigh, float scale) {
  const float third = (vHigh - vLow) / 3.0f;
  if (centre < vLow + third) return {vLow, rLow, scale};
  if (centre <= vHigh - third) return {(vLow + vHigh) * 0.5f, (rLow + rHigh) * 0.5f, scale};
  return {vHigh, rHigh, scale};
}

// The bounds of everything queued since the marks, for when the queues could not keep them.
void MeasureSinceMarks(const QueueMarks& marks, float box[4]) {
  // Sprite edges are whole numbers: their bounds are taken in integers, which need no
  // conversion per edge and are exact in a float afterwards.
  int32_t spriteMinX = INT32_MAX, spriteMinY = INT32_MAX, spriteMaxX = INT32_MIN, spriteMaxY = INT32_MIN;
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (int i = 0; i < kDraw2DLayers; ++i) {
    const SpriteQueueEntry* entries = Draw2D_GetSpriteEntries(i + 1);
    const int32_t count = Draw2D_GetQueuedSpriteCount(i + 1);
    for (int32_t k = marks.sprites[i]; k < count; ++k) {
      const SpriteQueueEntry& e = entries[k];
      const int32_t x0 = e.dest[0], y0 = e.dest[1], x1 = x0 + e.dest[2], y1 = y0 + e.dest[3];
      spriteMinX = std::min({spriteMinX, x0, x1});
      spriteMinY = std::min({spriteMinY, y0, y1});
      spriteMaxX = std::max({spriteMaxX, x0, x1});
      spriteMaxY = std::max({spriteMaxY, y0, y1});
    }
    const GfxScreenVertex* v = Draw2D_GetTriangleVertices(i + 1);
    const int32_t triangles = Draw2D_GetQueuedTriangleCount(i + 1);
    for (int32_t k = marks.triangles[i] * 3; k < triangles * 3; ++k) {
      minX = v[k].x < minX ? v[k].x : minX;
      minY = v[k].y < minY ? v[k].y : minY;
      maxX = v[k].x > maxX ? v[k].x : maxX;
      maxY = v[k].y > maxY ? v[k].y : maxY;
    }
  }
  if (spriteMinX <= spriteMaxX) {
    minX = std::min(minX, static_cast<float>(spriteMinX));
    minY = std::min(minY, static_cast<float>(spriteMinY));
    maxX = std::max(maxX, static_cast<float>(spriteMaxX));
    maxY = std::max(maxY, static_cast<float>(spriteMaxY));
  }
  box[0] = minX, box[1] = minY, box[2] = maxX, box[3] = maxY;
}

}  // namespace

int UiScale_ParseAspect(const char* text, float* ratio) {
  float a = 0.0f, b = 1.0f;
  if (!text || std::sscanf(text, "%f:%f", &a, &b) < 1 || !(a > 0.0f) || !(b > 0.0f)) return 0;
  const float r = a / b;
  *ratio = r < 4.0f / 3.0f ? 4.0f / 3.0f : r;
  return 1;
}

void UiScale_BeginHud(int view, UiScaleViewportFn layout) {
  HudPass& p = gsHudPass;
  if (p.active || gsVirtualScreen.active || !gpDisplaySettings || !layout) return;
  StoreBox(p.realBox, layout(view));
  const HudSettings& settings = ReadHudSettings();
  const int32_t percent = settings.percent;
  if (percent < 1) return;
  p.savedWidth = gpDisplaySettings->width;
  p.savedHeight = gpDisplaySettings->height;
  SetAuthoringSize();
  StoreBox(p.virtualBox, layout(view));
  const float virtualWidth = p.virtualBox[2] - p.virtualBox[0], virtualHeight = p.virtualBox[3] - p.virtualBox[1];
  const float realHeight = p.realBox[3] - p.realBox[1];
  if (virtualHeight > 0.0f && settings.aspectSet) {
    const float boxWidth = realHeight * settings.aspect * 0.75f * virtualWidth / virtualHeight;
    if (boxWidth < p.realBox[2] - p.realBox[0]) {
      p.realBox[0] = (p.realBox[0] + p.realBox[2] - boxWidth) * 0.5f;
      p.realBox[2] = p.realBox[0] + boxWidth;
    }
  }
  const float realWidth = p.realBox[2] - p.realBox[0];
  const float fitX = virtualWidth > 0.0f ? realWidth / virtualWidth : 1.0f;
  const float fitY = virtualHeight > 0.0f ? realHeight / virtualHeight : 1.0f;
  p.scale = static_cast<float>(percent) * (fitX < fitY ? fitX : fitY) / 100.0f;
  SetMarks(&p.marks);
  p.view = view;
  p.layout = layout;
  p.active = 1;
}

void UiScale_ApplyHud() {
  HudPass& p = gsHudPass;
  if (!p.active) return;
  float box[4];
  if (!Draw2D_GetQueuedBounds(box)) MeasureSinceMarks(p.marks, box);
  const float minX = box[0], minY = box[1], maxX = box[2], maxY = box[3];
  if (minX <= maxX) {
    const float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
    const float* vb = p.virtualBox;
    const float* rb = p.realBox;
    const AxisMap ax = MapAxis(cx, vb[0], vb[2], rb[0], rb[2], p.scale);
    const AxisMap ay = MapAxis(cy, vb[1], vb[3], rb[1], rb[3], p.scale);
    RewriteSinceMarks(p.marks, Draw2DPlaneMap{{ax.from, ay.from}, {ax.to, ay.to}, {ax.scale, ay.scale}});
  }
  SetMarks(&p.marks);
}

void UiScale_EndHud() {
  HudPass& p = gsHudPass;
  if (!p.active) return;
  UiScale_ApplyHud();
  SetScreenSize(p.savedWidth, p.savedHeight);
  p.active = 0;
  p.layout(p.view);
}

int UiScale_IsHudActive() { return gsHudPass.active; }
float UiScale_GetHudScale() { return gsHudPass.active ? gsHudPass.scale : 1.0f; }

int UiScale_BeginVirtualScreen() {
  if (gsVirtualScreen.active || gsHudPass.active) return 1;
  if (Config_GetInt("video.hud_scale") < 1 || !gpDisplaySettings) return 0;
  gsVirtualScreen.savedWidth = gpDisplaySettings->width;
  gsVirtualScreen.savedHeight = gpDisplaySettings->height;
  SetAuthoringSize();
  gsVirtualScreen.active = 1;
  return 1;
}

void UiScale_EndVirtualScreen() {
  if (!gsVirtualScreen.active) return;
  SetScreenSize(gsVirtualScreen.savedWidth, gsVirtualScreen.savedHeight);
  gsVirtualScreen.active = 0;
}

void UiScale_ComputeMenuSize(int width, int height, int* virtualWidth, int* virtualHeight) {
  int vw = width, vh = height;
  const int32_t percent = Config_GetInt("video.menu_scale");
  if (width >= 1 && height >= 1 && percent >= 1) {
    const int64_t base = AuthoringBase();
    vh = static_cast<int>(std::lround(static_cast<float>(base * 3 / 4 * 100) / static_cast<float>(percent)));
    // The virtual width never falls below the authoring width.
    if (static_cast<int64_t>(vh) * width < static_cast<int64_t>(height) * base)
      vh = static_cast<int>((static_cast<int64_t>(height) * base + width - 1) / width);
    vw = static_cast<int>(std::lround(static_cast<float>(width) * static_cast<float>(vh) / static_cast<float>(height)));
  }
  if (virtualWidth) *virtualWidth = vw;
  if (virtualHeight) *virtualHeight = vh;
}

int UiScale_GetMaxMenuScale() {
  int width = 0, height = 0;
  UiScale_GetRealScreenSize(&width, &height);
  if (width < 1 || height < 1) return 100;
  const int64_t base = AuthoringBase();
  return static_cast<int>(static_cast<int64_t>(width) * (base * 3 / 4) * 100 / (static_cast<int64_t>(height) * base));
}

void UiScale_GetRealScreenSize(int* width, int* height) {
  int w = 0, h = 0;
  if (gsHudPass.active) {
    w = gsHudPass.savedWidth, h = gsHudPass.savedHeight;
  } else if (gsMenuOverlay.active) {
    w = gsMenuOverlay.savedWidth, h = gsMenuOverlay.savedHeight;
  } else if (UiScale_IsMenuActive()) {
    w = gsMenu.savedWidth, h = gsMenu.savedHeight;
  } else if (gpDisplaySettings) {
    w = gpDisplaySettings->width, h = gpDisplaySettings->height;
  }
  if (width) *width = w;
  if (height) *height = h;
}

void UiScale_BeginMenuOverlay() {
  MenuOverlay& o = gsMenuOverlay;
  if (!gpDisplaySettings || gsHudPass.active || o.active || UiScale_IsMenuActive()) return;
  const int32_t w = gpDisplaySettings->width, h = gpDisplaySettings->height;
  int vw = w, vh = h;
  UiScale_ComputeMenuSize(w, h, &vw, &vh);
  if ((vw == w && vh == h) || vw < 1 || vh < 1) return;
  o.active = 1;
  o.savedWidth = w;
  o.savedHeight = h;
  o.factorX = static_cast<float>(w) / static_cast<float>(vw);
  o.factorY = static_cast<float>(h) / static_cast<float>(vh);
  SetMarks(&o.marks);
  SetScreenSize(vw, vh);
}

void UiScale_EndMenuOverlay() {
  MenuOverlay& o = gsMenuOverlay;
  if (!o.active) return;
  const float fx = o.factorX, fy = o.factorY;
  RewriteSinceMarks(o.marks, Draw2DPlaneMap{{0.0f, 0.0f}, {0.0f, 0.0f}, {fx, fy}});
  SetScreenSize(o.savedWidth, o.savedHeight);
  o.active = 0;
}

int UiScale_IsOverlayActive() { return gsMenuOverlay.active; }
