#include "render/render.h"
void Texture_Bind(int stage, TextureSurface* texture) { Gfx_SetTexture(static_cast<uint32_t>(stage), texture ? texture->texture : nullptr); }
void Render_ForgetBlendState() {}
int Render_GetExtraLights() { return 1; }
