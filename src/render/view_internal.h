// Shared by the renderer's drawing files and their tests; not for other subsystems.
#pragma once

#include <cstdint>

#include "core/fxmath.h"

// A matrix that turns about the vertical only, from a forward row's x and z (16.16).
FxMatrix Render_HeadingFromForward(int32_t fx, int32_t fz);

void Render_AddScenePolygons(int n);
// Forgets the last bind: code that set stage 0 itself (the 2D layers) leaves it stale.
void Render_ForgetTextureBinding();
// Code that set device lighting, ambient or light enables itself leaves the lighting
// cache stale: the next lighting mode is then sent whole.
void Render_ForgetLightingState();
// Mesh drawing's own lighting mode and its way back: inside a run of meshes (the view
// passes) the pass's mode goes back to the device only when a draw needs it.
void Render_RestoreLightingMode(int mode);
void Render_SettleLightingMode();
// Far to near by distance, equal distances in queue order (the order of a stable sort by
// Render_CompareTranslucent): writes each place's queue position to `order`.
void Render_OrderFarToNear(const int32_t* distances, int32_t count, int32_t* order);
// The view state, render-state caches and bind cache as at program start (tests).
void Render_ResetViewState();
