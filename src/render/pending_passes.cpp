#include "render/render.h"
void Render_DrawSprites(SceneNode*) {}
void Render_FlushLines3D() {}
void Render_FlushEffectTriangles(uint32_t) {}
void Shadow_DrawList(int) {}
Mesh* Shadow_GetCellGroundMesh(int) { return nullptr; }
