/*
 * Drawing entry points that draw nothing, and a stage fog query answering 0.
 */
#include "fx/fx.h"
void Particle_Draw(SceneNode*, int) {}
void Fx_DrawLightGlows(SceneNode*, int) {}
int Game_GetStageFog() { return 0; }
