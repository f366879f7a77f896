// The renderer's share of a display-mode change and of the end of a frame, in the form
// they take before texture binding exists.
#include <cstring>

#include "gfx/gfx.h"
#include "host/host.h"
#include "render/render.h"

void Render_ResetFrameStats() {}

// No car poses are drawn yet: nothing to capture, reset or snap.
void Render_CaptureCarPoses(const int16_t*, int) {}
void Render_ResetCarPoses() {}
void Render_RequestPoseSnapRange(int, int) {}
