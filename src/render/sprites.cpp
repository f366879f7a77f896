// The world-sprite batch: effects queue camera-facing quads during a frame and the next
// view draws them all, in queue order, one draw per run of one texture.
#include <cstring>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/fxmath.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "render/render.h"

namespace {

// Queues sprites during a frame and draws them as quads turned to the camera. Everything goes
// through gsSprites: Render_AddSprite stores a sprite and extends the texture runs, and
// Render_DrawSprites makes vertices from the camera's axes, draws run by run and empties the
// queue. Render_InitSpriteBatch has to come first, since it builds the shared index table and sets
// ready; without that flag, adding and drawing do nothing.
struct WorldSprite {
  float corners[4][2];  // along right, along up
  int16_t slot;
  float centre[3];
  uint32_t argb;
  uint32_t mirror;
  int16_t rotation;
};

struct SpriteRun {
  int32_t count;
  int32_t slot;
};

struct SpriteBatch {
  int32_t count;
  int32_t runCount;
  // Sized for the worst case, in which each sprite starts a run of its own.
  SpriteRun runs[kWorldSpriteLimit];
  WorldSprite sprites[kWorldSpriteLimit];
  GfxModelVertex vertices[kWorldSpriteLimit * 4];
  uint16_t indices[kWorldSpriteLimit * 6];
  int32_t ready;
};

SpriteBatch gsSprites;

uint32_t Argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// The stage light ramp between fully lit (mix 0) and ambient (mix 255), times the colour.
uint32_t TintedColour(const WorldSpriteDesc* d) {
  uint8_t dark[4], lit[4];
  Scene_ShadeColour(dark, 0);
  Scene_ShadeColour(lit, kFxOne);
  uint8_t out[3];
  for (int i = 0; i < 3; ++i) {
    const int l0 = (dark[i] * d->colour[i]) >> 8;
    const int l1 = (lit[i] * d->colour[i]) >> 8;
    // With dark 64, lit 255, colour 128 and mix 128, l0 is 32, l1 is 127 and the result is (127 *
    // 128 + 32 * 128) >> 8 = 79.
    out[i] = static_cast<uint8_t>((l1 * (256 - d->tintMix) + l0 * d->tintMix) >> 8);
  }
  return Argb(out[0], out[1], out[2], d->colour[3]);
}

struct Axes {
  float right[3], up[3];
};

Axes Rotated(const Axes& a, int16_t t) {
  if (t == 0) return a;
  // A full turn is 4096 steps, and the cosine is the sine a quarter turn on. At t = 1024, right
  // becomes the old up and up becomes the old right negated. The mask also wraps negative angles.
  const float c = Fx_FixedToFloat(gaSineTable[(t + 1024) & 4095]);
  const float s = Fx_FixedToFloat(gaSineTable[t & 4095]);
  Axes r;
  for (int i = 0; i < 3; ++i) {
    r.right[i] = Fx_AddF(Fx_MulF(c, a.right[i]), Fx_MulF(s, a.up[i]));
    r.up[i] = Fx_SubF(Fx_MulF(c, a.up[i]), Fx_MulF(s, a.right[i]));
  }
  return r;
}

void BuildVertices(const WorldSprite& s, const Axes& axes, GfxModelVertex* out) {
  const Axes a = Rotated(axes, s.rotation);
  for (int k = 0; k < 4; ++k) {
    GfxModelVertex& v = out[k];
    v = GfxModelVertex{};
    float p[3];
    for (int i = 0; i < 3; ++i) {
      p[i] = Fx_AddF(Fx_AddF(s.centre[i], Fx_MulF(s.corners[k][0], a.right[i])), Fx_MulF(s.corners[k][1], a.up[i]));
    }
    v.x = p[0];
    v.y = p[1];
    v.z = p[2];
    v.diffuse = s.argb;
    v.specular = 0xFF000000u;
    const bool left = k < 2;
    // Corners 0 and 1 get u 0 and corners 2 and 3 get u 1; mirroring swaps the two.
    v.u0 = (left != (s.mirror != 0)) ? 0.0f : 1.0f;
    v.v0 = (k & 1) ? 0.0f : 1.0f;
  }
}

void EmptyBatch() {
  gsSprites.count = 0;
  gsSprites.runCount = 0;
}

}  // namespace

int Render_ClearSpriteBatch() {
  EmptyBatch();
  std::memset(gsSprites.sprites, 0, sizeof gsSprites.sprites);
  gsSprites.ready = 0;
  return 1;
}

int Render_InitSpriteBatch() {
  EmptyBatch();
  for (int q = 0; q < kWorldSpriteLimit; ++q) {
    // Each quad is two triangles, 0-3-2 and 0-1-3, sharing the diagonal from corner 0 to corner 3;
    // quad 2 starts at vertex 8.
    const auto b = static_cast<uint16_t>(4 * q);
    const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 2),
                              b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3)};
    std::memcpy(&gsSprites.indices[6 * q], quad, sizeof quad);
  }
  gsSprites.ready = 1;
  return Cleanup_Push(Render_ClearSpriteBatch);
}

void Render_SetSpriteExtents(WorldSpriteDesc* sprite, int32_t halfHeight, int32_t halfWidth) {
  if (!sprite) return;
  // A half height of 2.0 and a half width of 1.0 are stored as -2, 1, 2, -1, which
  // Render_AddSprite turns into corners from (-1, -2) to (1, 2).
  sprite->extents[0] = Math_FxSub(0, halfHeight);
  sprite->extents[1] = halfWidth;
  sprite->extents[2] = halfHeight;
  sprite->extents[3] = Math_FxSub(0, halfWidth);
}

void Render_AddSprite(const WorldSpriteDesc* d, const TextureSurface* texture) {
  if (!gsSprites.ready || gsSprites.count >= kWorldSpriteLimit || !d || !texture) return;
  WorldSprite& s = gsSprites.sprites[gsSprites.count++];
  const float e1 = Fx_FixedToFloat(d->extents[0]), e2 = Fx_FixedToFloat(d->extents[1]);
  const float e3 = Fx_FixedToFloat(d->extents[2]), e4 = Fx_FixedToFloat(d->extents[3]);
  const float corners[4][2] = {{-e2, e1}, {-e2, e3}, {-e4, e1}, {-e4, e3}};
  std::memcpy(s.corners, corners, sizeof corners);
  for (int i = 0; i < 3; ++i) s.centre[i] = Fx_FixedToFloat(d->centre[i]);
  s.slot = static_cast<int16_t>(texture->slotIndex);
  s.mirror = d->flags & kSpriteMirror;
  s.rotation = d->rotation;
  s.argb = (d->flags & kSpriteTint) ? TintedColour(d)
                                    : Argb(d->colour[0], d->colour[1], d->colour[2], d->colour[3]);
  SpriteRun* run = gsSprites.runCount ? &gsSprites.runs[gsSprites.runCount - 1] : nullptr;
  // Only the latest run is extended, which keeps the queue order: textures A, A, B, A make runs of
  // 2, 1 and 1.
  if (!run || run->slot != s.slot) {
    run = &gsSprites.runs[gsSprites.runCount++];
    *run = SpriteRun{0, s.slot};
  }
  ++run->count;
}

int Render_GetQueuedSpriteCount() { return gsSprites.count; }

void Render_DrawSprites(SceneNode* camera) {
  if (!gsSprites.ready || gsSprites.count == 0 || !camera) return;
  float world[16];
  Math_MatrixToFloat(world, reinterpret_cast<const FxMatrix*>(camera->worldMatrix));
  const Axes axes{{world[0], world[1], world[2]}, {world[4], world[5], world[6]}};
  Render_AddOtherPolygons(2 * gsSprites.count);
  for (int i = 0; i < gsSprites.count; ++i) BuildVertices(gsSprites.sprites[i], axes, &gsSprites.vertices[4 * i]);

  // With depth writes off, a quad cannot hide the ones drawn after it through the depth buffer.
  Device_SetZWrite(0);
  int first = 0;
  for (int r = 0; r < gsSprites.runCount; ++r) {
    const SpriteRun& run = gsSprites.runs[r];
    const int32_t slot = run.slot;
    Texture_Bind(0, slot >= 0 && slot < kDeviceTextureSlots ? gsDeviceResources.textureSlots[slot] : nullptr);
    // The vertex pointer moves to the run's first quad, so each draw can use the index table from
    // its start.
    Gfx_DrawIndexedPrimitive(4, &gsSprites.vertices[4 * first], static_cast<uint32_t>(4 * run.count),
                             gsSprites.indices, static_cast<uint32_t>(6 * run.count));
    first += run.count;
  }
  Device_SetZWrite(1);
  EmptyBatch();
  Render_ForgetTextureKind();
  Render_ForgetBlendState();
}
