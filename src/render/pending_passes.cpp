/*
 * The colour probe reports 0; frame counting and reflection draws do nothing.
 */
#include "render/render.h"
int Render_ProbeColourCover(const int16_t*) { return 0; }
void Render_CountFrame() {}
void Mesh_DrawCubeReflection(Mesh*) {}
void Mesh_DrawEnvReflection(Mesh*) {}
