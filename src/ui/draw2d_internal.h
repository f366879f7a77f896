// What the 2D queues tell the HUD scaling beside the public calls.
#pragma once

// Bounds of everything queued since the last reset (left, top, right, bottom), kept as it
// is queued so a HUD group needs no pass over its entries. False when nothing was queued,
// or when a flush or an init emptied a queue since the reset: the caller then measures.
void Draw2D_ResetQueuedBounds();
bool Draw2D_GetQueuedBounds(float box[4]);
