// One view in its least form: the scene is prepared but no world is drawn yet, only the
// 2D layers behind and in front of it, with the states the 2D layer expects.
#include "gfx/gfx.h"
#include "render/render.h"
#include "ui/ui.h"

int Scene_PrepareForDraw(SceneNode* root, SceneNode* camera, int) {
  Scene_UpdateWorld(root);
  Scene_PrepareNodes(root);
  Scene_SetViewTransform(camera);
  return 1;
}

namespace {
void FlushLayer(int layer) {
  Draw2D_FlushLines(layer);
  Draw2D_FlushTriangles(layer);
  Draw2D_FlushSprites(layer);
}
}  // namespace

int Render_DrawView(SceneNode*, const int16_t rect[4], int, int) {
  Gfx_BeginScene();
  Gfx_SetViewport({static_cast<uint32_t>(rect[0]), static_cast<uint32_t>(rect[1]), static_cast<uint32_t>(rect[2]),
                   static_cast<uint32_t>(rect[3]), 0.0f, 1.0f});
  Device_SetCullMode(3);
  Device_SetZWrite(0);
  Device_SetZEnable(0);
  FlushLayer(4);
  Gfx_SetAlphaBlendEnable(true);
  Gfx_SetSrcBlend(5);
  Gfx_SetDestBlend(6);
  Gfx_SetViewport({0, 0, static_cast<uint32_t>(gpDisplaySettings->width),
                   static_cast<uint32_t>(gpDisplaySettings->height), 0.0f, 1.0f});
  for (int layer = 3; layer >= 1; --layer) FlushLayer(layer);
  Device_SetCullMode(static_cast<uint32_t>(Render_GetDefaultCullMode()));
  Gfx_EndScene();
  return 1;
}
