#include "render/render.h"
void Render_DrawSprites(SceneNode*) {}
void Render_FlushLines3D() {}
void Render_FlushEffectTriangles(uint32_t) {}
int Render_ProbeColourCover(const int16_t*) { return 0; }
void Render_CountFrame() {}
void Mesh_DrawCubeReflection(Mesh*) {}
void Mesh_DrawEnvReflection(Mesh*) {}
