// Effect triangles: glows, beams, precipitation and contact shadows queued during a frame
// into four fixed queues, each drawn through the effect vertex buffer in runs of one
// texture and one flags word.
#include <cstring>

#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "render/render.h"

namespace {

// Queues effect triangles in fixed arrays and later draws one queue at a time through the shared
// scene vertex buffer. Both queueing functions take a slot from Claim, which uses the flags word
// to choose the queue, and store the texture and the whole flags word with the vertices. The flush
// empties the chosen queue, copies its triangles out in queued order and issues a draw whenever
// texture or flags change. Texture pointers are kept as given, so each must outlive the flush or a
// reset of its queue.
struct EffectTriangle {
  GfxModelVertex vertices[3];
  TextureSurface* texture;
  uint32_t flags;
};
static_assert(sizeof(void*) != 8 || sizeof(EffectTriangle) == 160);

constexpr int kQueueASize = 1024;
constexpr int kQueueBSize = 512;
constexpr int kQueueCSize = 2048;

EffectTriangle gaQueueA[kQueueASize];
EffectTriangle gaQueueB[kQueueBSize];
EffectTriangle gaQueueC[kQueueCSize];
EffectTriangle gsSpecial;
int32_t gnQueueACount, gnQueueBCount, gnQueueCCount;
int32_t gbSpecialTaken;

struct Queue {
  EffectTriangle* triangles;
  int32_t capacity;
  int32_t* count;  // null for the single slot, which uses gbSpecialTaken
};

// The first queue whose bit is set, in the order A, B, C, special.
bool SelectQueue(uint32_t flags, Queue* out) {
  if (flags & kEffectQueueA) {
    *out = {gaQueueA, kQueueASize, &gnQueueACount};
  } else if (flags & kEffectQueueB) {
    *out = {gaQueueB, kQueueBSize, &gnQueueBCount};
  } else if (flags & kEffectQueueC) {
    *out = {gaQueueC, kQueueCSize, &gnQueueCCount};
  } else if (flags & kEffectSpecial) {
    *out = {&gsSpecial, 1, nullptr};
  } else {
    return false;
  }
  return true;
}

// Room for one more triangle in the queue the flags select, or null.
EffectTriangle* Claim(uint32_t flags) {
  Queue q;
  if (!SelectQueue(flags, &q)) return nullptr;
  if (!q.count) {
    // The first triangle keeps the slot; later ones are dropped until a flush or a reset clears
    // the mark.
    if (gbSpecialTaken) return nullptr;
    gbSpecialTaken = 1;
    return &gsSpecial;
  }
  if (*q.count >= q.capacity) return nullptr;
  // The count rises before the slot is written, and the slot still holds an older triangle, so the
  // caller must fill vertices, texture and flags.
  return &q.triangles[(*q.count)++];
}

GfxModelVertex PointVertex(const EffectPoint& p) {
  GfxModelVertex v{};
  v.x = Fx_FixedToFloat(p.x);
  v.y = Fx_FixedToFloat(p.y);
  v.z = Fx_FixedToFloat(p.z);
  // Packs the RGBA bytes with alpha on top: {255, 128, 0, 64} becomes 0x40FF8000. The casts keep
  // the shift by 24 out of signed arithmetic.
  v.diffuse = static_cast<uint32_t>(p.colour[3]) << 24 | static_cast<uint32_t>(p.colour[0]) << 16 |
              static_cast<uint32_t>(p.colour[1]) << 8 | p.colour[2];
  v.specular = 0xFF000000u;
  v.u0 = Fx_FixedToFloat(p.u);
  v.v0 = Fx_FixedToFloat(p.v);
  return v;
}

void ApplyFlags(uint32_t flags) {
  Device_SetZEnable((flags & kEffectNoDepthTest) ? 0 : 1);
  Device_SetZWrite((flags & kEffectNoDepthWrite) ? 0 : 1);
  Device_SetCullMode((flags & kEffectNoCull) ? 1u : static_cast<uint32_t>(Render_GetDefaultCullMode()));
}

void ApplyTexture(TextureSurface* texture) {
  if (texture) Texture_SetKind(texture, texture->kind);
  Texture_Bind(0, texture);
}

}  // namespace

void Render_QueueEffectTriangle(const void*, const EffectPoint* a, const EffectPoint* b, const EffectPoint* c,
                                TextureSurface* texture, uint32_t flags) {
  if (!a || !b || !c) return;
  EffectTriangle* t = Claim(flags);
  if (!t) return;
  t->vertices[0] = PointVertex(*a);
  t->vertices[1] = PointVertex(*b);
  t->vertices[2] = PointVertex(*c);
  t->texture = texture;
  t->flags = flags;
}

void Render_QueueEffectTriangleVerts(const GfxModelVertex vertices[3], TextureSurface* texture, uint32_t flags) {
  if (!vertices) return;
  EffectTriangle* t = Claim(flags);
  if (!t) return;
  std::memcpy(t->vertices, vertices, sizeof t->vertices);
  t->texture = texture;
  t->flags = flags;
}

int Render_GetQueuedEffectTriangles(uint32_t kindMask) {
  Queue q;
  if (!SelectQueue(kindMask, &q)) return 0;
  return q.count ? *q.count : gbSpecialTaken;
}

// Queue C keeps its triangles here; only its flush or Render_DiscardEffectTriangles empties it.
void Render_ResetEffectTriangleCounts() {
  gnQueueACount = 0;
  gnQueueBCount = 0;
  gbSpecialTaken = 0;  // its texture may be gone with the race
}

void Render_DiscardEffectTriangles() {
  Render_ResetEffectTriangleCounts();
  gnQueueCCount = 0;
}

void Render_FlushEffectTriangles(uint32_t kindMask) {
  Queue q;
  if (!SelectQueue(kindMask, &q)) return;
  int32_t count;
  if (q.count) {
    count = *q.count;
    *q.count = 0;
  } else {
    count = gbSpecialTaken;
    gbSpecialTaken = 0;
  }
  // The queue is already emptied at this point, so without a buffer its triangles are dropped, not
  // held for the next flush.
  GfxVertexBuffer* buffer = gsDeviceResources.sceneBuffer;
  if (count > 0 && buffer) {
    GfxModelVertex* out = Gfx_LockVertexBuffer(buffer);
    const uint32_t room = static_cast<uint32_t>(buffer->vertices.size());
    uint32_t gathered = 0;
    // Forces the first triangle to set its state, even when its null texture and zero flags equal
    // the initial values below.
    bool started = false;
    TextureSurface* texture = nullptr;
    uint32_t flags = 0;
    for (int32_t i = 0; i < count; ++i) {
      const EffectTriangle& t = q.triangles[i];
      if (!started || t.texture != texture || t.flags != flags) {
        if (gathered) {
          // The gathered run must be drawn before the new state is applied, or it would take the
          // next run's texture and flags. The buffer is then locked again and refilled from the
          // start.
          Gfx_UnlockVertexBuffer(buffer);
          Gfx_DrawVertexBuffer(4, buffer, 0, gathered);
          out = Gfx_LockVertexBuffer(buffer);
          gathered = 0;
        }
        if (!started || t.texture != texture) ApplyTexture(t.texture);
        if (!started || t.flags != flags) ApplyFlags(t.flags);
        texture = t.texture;
        flags = t.flags;
        started = true;
      }
      // Room is counted per run: with 3000 vertices, a run of 1024 triangles needs 3072, so its
      // last 24 are skipped, while the next run starts again at 0.
      if (gathered + 3 > room) continue;  // a buffer made smaller than the largest queue
      std::memcpy(out + gathered, t.vertices, sizeof t.vertices);
      gathered += 3;
      Render_AddOtherPolygons(1);
    }
    Gfx_UnlockVertexBuffer(buffer);
    if (gathered) Gfx_DrawVertexBuffer(4, buffer, 0, gathered);
  }
  // Puts back the default state and makes the renderer forget its remembered texture kind and
  // blend state, even when nothing was drawn.
  Texture_Bind(0, nullptr);
  Device_SetZEnable(1);
  Device_SetZWrite(1);
  Device_SetCullMode(static_cast<uint32_t>(Render_GetDefaultCullMode()));
  Render_ForgetTextureKind();
  Render_ForgetBlendState();
}
