// The 3D line queue: coloured world-space lines queued during a frame, drawn where the
// view flushes them.
#include <cstring>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "gfx/frontend/gfx_api.h"
#include "render/render.h"
#include "render/imports.h"

// 2D lines queued this frame; nothing queues them yet, the line pass resets the count.
int32_t gnLines2DCount = 0;

namespace {

// End points stay in fixed point until LineVertex converts them at draw time. The colour bytes are
// red, green, blue, alpha.
struct Line3D {
  FxVector start, end;  // 16.16
  uint8_t startColour[4], endColour[4];
};

struct LineQueue {
  // Entries below count are live; those above it are stale or still zero.
  Line3D lines[kLine3DLimit];
  int32_t count;
  int32_t enabled;
};

LineQueue gsLines;

// Packs alpha on top: bytes {255, 128, 0, 64} become 0x40FF8000.
GfxModelVertex LineVertex(const FxVector& p, const uint8_t c[4]) {
  GfxModelVertex v{};
  v.x = Fx_FixedToFloat(p.x);
  v.y = Fx_FixedToFloat(p.y);
  v.z = Fx_FixedToFloat(p.z);
  v.diffuse = static_cast<uint32_t>(c[3]) << 24 | static_cast<uint32_t>(c[0]) << 16 |
              static_cast<uint32_t>(c[1]) << 8 | c[2];
  return v;
}

}  // namespace

int Render_ReleaseLines3D() {
  if (!gsLines.enabled) return 0;
  gsLines.count = 0;
  gsLines.enabled = 0;
  return 1;
}

void Render_InitLines3D() {
  // A repeated call must not drop queued lines or push the cleanup twice.
  if (gsLines.enabled) return;
  gsLines.enabled = 1;
  gsLines.count = 0;
  gnLines2DCount = 0;
  Cleanup_Push(Render_ReleaseLines3D);
}

void Render_QueueLine3D(const FxVector* start, const FxVector* end, const uint8_t startColour[4],
                        const uint8_t endColour[4]) {
  // A full queue drops the new line and keeps the earlier ones.
  if (!gsLines.enabled || gsLines.count >= kLine3DLimit || !start || !end || !startColour || !endColour) return;
  Line3D& l = gsLines.lines[gsLines.count++];
  l.start = *start;
  l.end = *end;
  for (int i = 0; i < 4; ++i) {
    l.startColour[i] = startColour[i];
    l.endColour[i] = endColour[i];
  }
}

int Render_GetLine3DCount() { return gsLines.count; }

bool Render_GetLine3D(int index, FxVector* start, FxVector* end, uint8_t startColour[4]) {
  // The bound is the live count, so stale entries cannot be read. Null outputs are skipped.
  if (index < 0 || index >= gsLines.count) return false;
  const Line3D& l = gsLines.lines[index];
  if (start) *start = l.start;
  if (end) *end = l.end;
  if (startColour) std::memcpy(startColour, l.startColour, 4);
  return true;
}

void Render_FlushLines3D() {
  if (gsLines.count == 0) return;
  // A null bind disables stage 0 but leaves the blend pair alone, so the blend is set separately
  // below.
  Texture_Bind(0, nullptr);
  Render_SetBlend(5, 6);
  for (int i = 0; i < gsLines.count; ++i) {
    const Line3D& l = gsLines.lines[i];
    const GfxModelVertex v[2] = {LineVertex(l.start, l.startColour), LineVertex(l.end, l.endColour)};
    Gfx_DrawPrimitive(2, v, 2);
  }
  // Emptied here, so a second flush in the same frame draws just the lines queued since.
  gsLines.count = 0;
}
