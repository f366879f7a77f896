// Shared by the renderer's drawing files and their tests; not for other subsystems.
#pragma once

#include <cstdint>

#include "core/fxmath.h"

// A matrix that turns about the vertical only, from a forward row's x and z (16.16).
FxMatrix Render_HeadingFromForward(int32_t fx, int32_t fz);

void Render_AddScenePolygons(int n);
// Forgets the last bind: code that set stage 0 itself (the 2D layers) leaves it stale.
void Render_ForgetTextureBinding();
// The view state, render-state caches and bind cache as at program start (tests).
void Render_ResetViewState();
