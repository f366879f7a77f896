// Shared by the renderer's drawing files and their tests; not for other subsystems.
#pragma once

void Render_AddScenePolygons(int n);
// Forgets the last bind: code that set stage 0 itself (the 2D layers) leaves it stale.
void Render_ForgetTextureBinding();
// The view state, render-state caches and bind cache as at program start (tests).
void Render_ResetViewState();
