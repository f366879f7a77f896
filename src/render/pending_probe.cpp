/*
 * Keeps the cockpit-view flag, sends texture binds for stages below 2 and the blend switch
 * straight to the device, and leaves mesh, node and sorted-object drawing empty.
 */
#include "render/render.h"
namespace { int gbCockpitView = 0; }
int Game_IsCockpitView() { return gbCockpitView; }
void Game_SetCockpitView(int value) { gbCockpitView = value; }
void Mesh_Draw(Mesh*, int, int, int) {}
void Texture_Bind(int stage, TextureSurface* texture) { if (stage < 2) Gfx_SetTexture(static_cast<uint32_t>(stage), texture ? texture->texture : nullptr); }
void Render_SetTranslucent(int on) { Gfx_SetAlphaBlendEnable(on != 0); }
void Render_DrawNodeTree(SceneNode*, int) {}
void Render_CollectCellObjects() {}
void Render_DrawSortedObjects(int) {}
