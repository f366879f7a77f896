// What the 2D queues tell the HUD scaling beside the public calls.
#pragma once

#include <cstdint>

#include "ui/ui.h"

// Bounds of everything queued since the last reset (left, top, right, bottom), kept as it
// is queued so a HUD group needs no pass over its entries. False when nothing was queued,
// or when a flush or an init emptied a queue since the reset: the caller then measures.
void Draw2D_ResetQueuedBounds();
bool Draw2D_GetQueuedBounds(float box[4]);

// v going to to + (v - from) x scale on each axis, a mapped edge rounded half away from
// zero to whole pixels.
struct Draw2DPlaneMap {
  float from[2], to[2], scale[2];
};
// Maps what each layer queued from its mark on: the triangles at once, the sprites as
// they are flushed (or read through Draw2D_GetSpriteEntries), with the same result as
// rewriting them now.
void Draw2D_MapSince(const int32_t spriteMarks[kDraw2DLayers], const int32_t triangleMarks[kDraw2DLayers],
                     const Draw2DPlaneMap& map);
