/*
 * Texture binds and blend factors go to the device uncached, so the two forget calls have nothing
 * to drop; the other-polygon count only grows by what is added.
 */
#include "gfx/gfx.h"
#include "render/render.h"
namespace { int gnOtherPolygons = 0; }
void Texture_Bind(int stage, TextureSurface* texture) { Gfx_SetTexture(static_cast<uint32_t>(stage), texture ? texture->texture : nullptr); }
void Render_SetBlend(int src, int dest) { Gfx_SetSrcBlend(static_cast<uint32_t>(src)); Gfx_SetDestBlend(static_cast<uint32_t>(dest)); }
void Render_ForgetBlendState() {}
void Render_ForgetTextureKind() {}
void Render_AddOtherPolygons(int n) { gnOtherPolygons += n; }
int Game_GetOtherPolygonCount() { return gnOtherPolygons; }
