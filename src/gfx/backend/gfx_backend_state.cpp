/*
 * Turns a recorded frame's state, textures and draws into the plain values a back end needs:
 * uniform blocks, sampler settings, rectangles, enum values and texel data. The functions keep no
 * state between calls; results leave through return values and out parameters, and flags such as
 * the logged marker belong to the caller. GfxBackend_ClassifyStage decides how a stage is sampled,
 * and both the fragment uniforms and the slot bindings go through it, so the two agree. For a
 * draw, the count from GfxBackend_AvailableVertices goes into GfxBackend_CheckDraw, which yields
 * the base vertex. For a read-back, a rectangle and a slot are chosen first and the pixels stored
 * later.
 */
#include "gfx/backend/gfx_backend_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/gfx_internal.h"
#include "host/log.h"

namespace {

// Nearest integer, halves away from zero, kept in 64 bits so that large viewports
// cannot overflow a 32-bit long.
int64_t Nearest(float value) { return static_cast<int64_t>(std::llroundf(value)); }

// The value is clamped while still 64 bits wide, so the narrowing loses nothing as long as both
// bounds fit in 32 bits. If low exceeds high, high wins.
int32_t ClampTo(int64_t value, int64_t low, int64_t high) {
  return static_cast<int32_t>(std::min(std::max(value, low), high));
}

// Splits 0xAARRGGBB into red, green, blue, alpha order. For example 0x80FF0000 gives 1, 0, 0 and
// 128/255, about 0.502.
void ColorToFloats(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

void CopyColor(const GfxColorValue& c, float out[4]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

// Stricter than comparing floats: 0.0 and -0.0 count as different. A needless mismatch only makes
// the caller refill a block.
bool SameBytes(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

}  // namespace

// Scales the two edges and takes the size from their difference, so viewports that touch before
// scaling still touch after it. With 640 scaled to 1024 (factor 1.6), x = 1 and width = 1 give
// edges 2 and 3, so width 1; rounding the width alone would give 2.
GfxScaledRect GfxBackend_ScaleRect(const GfxViewport& viewport, int32_t logicalWidth, int32_t logicalHeight,
                                   bool useLogical, int32_t targetWidth, int32_t targetHeight) {
  // Without a usable logical size the viewport passes through unscaled and unclamped; this also
  // keeps zero out of the divisions below.
  if (logicalHeight <= 0 || logicalWidth <= 0 || !useLogical) {
    return {static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y), static_cast<int32_t>(viewport.width),
            static_cast<int32_t>(viewport.height), viewport.minZ, viewport.maxZ};
  }
  const float sx = static_cast<float>(targetWidth) / static_cast<float>(logicalWidth);
  const float sy = static_cast<float>(targetHeight) / static_cast<float>(logicalHeight);
  const uint32_t right = viewport.x + viewport.width;  // unsigned 32-bit sum, as recorded
  const uint32_t bottom = viewport.y + viewport.height;
  const int32_t x0 = ClampTo(Nearest(static_cast<float>(viewport.x) * sx), 0, targetWidth);
  const int32_t y0 = ClampTo(Nearest(static_cast<float>(viewport.y) * sy), 0, targetHeight);
  // Using x0 as the lower bound keeps the width from going negative. If the sum for the right edge
  // wrapped around, it is smaller than x and the result is an empty rectangle.
  const int32_t x1 = ClampTo(Nearest(static_cast<float>(right) * sx), x0, targetWidth);
  const int32_t y1 = ClampTo(Nearest(static_cast<float>(bottom) * sy), y0, targetHeight);
  return {x0, y0, x1 - x0, y1 - y0, viewport.minZ, viewport.maxZ};
}

// Fits the back buffer into the window at its own aspect ratio and centres it. A 640x480 buffer in
// a 1920x1080 window scales by min(3, 2.25) = 2.25 to 1440x1080, placed at x = 240, y = 0. An
// empty back buffer takes the whole window instead of dividing by zero.
GfxRect GfxBackend_PresentRect(int32_t windowWidth, int32_t windowHeight, int32_t backWidth, int32_t backHeight,
                               bool stretch) {
  if (stretch || backWidth <= 0 || backHeight <= 0) return {0, 0, windowWidth, windowHeight};
  const float scale = std::min(static_cast<float>(windowWidth) / static_cast<float>(backWidth),
                               static_cast<float>(windowHeight) / static_cast<float>(backHeight));
  const int32_t dw = static_cast<int32_t>(scale * static_cast<float>(backWidth));
  const int32_t dh = static_cast<int32_t>(scale * static_cast<float>(backHeight));
  return {(windowWidth - dw) / 2, (windowHeight - dh) / 2, dw, dh};
}

// A logical size applies only to the back buffer; draws into a render target use the target's real
// pixels.
bool GfxBackend_UseLogical(const GfxStateBlock& state, bool renderTargetCurrent) {
  return !renderTargetCurrent && state.logicalWidth > 0 && state.logicalHeight > 0;
}

// Any state newly read here also needs a comparison in GfxBackend_SameVertexBlock, or a draw could
// reuse a block filled from different values.
void GfxBackend_FillVertexUniforms(const GfxStateBlock& s, int32_t targetWidth, int32_t targetHeight,
                                   bool renderTargetCurrent, GfxVertexUniforms* out) {
  *out = GfxVertexUniforms{};
  const float* world = s.world.m;
  const float* view = s.view.m;
  // Matrices are row-major and multiply row vectors, so world comes first and the translation sits
  // in elements 12 to 14.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int j = 0; j < 4; ++j) sum += world[r * 4 + j] * view[j * 4 + c];
      out->worldView[r * 4 + c] = sum;
    }
  }
  std::memcpy(out->projection, s.projection.m, sizeof out->projection);
  std::memcpy(out->textureMatrix[0], s.textureMatrix0.m, sizeof out->textureMatrix[0]);
  std::memcpy(out->textureMatrix[1], s.textureMatrix1.m, sizeof out->textureMatrix[1]);
  CopyColor(s.material.diffuse, out->materialDiffuse);
  CopyColor(s.material.ambient, out->materialAmbient);
  CopyColor(s.material.specular, out->materialSpecular);
  CopyColor(s.material.emissive, out->materialEmissive);
  ColorToFloats(s.ambient, out->globalAmbient);
  // The material's power travels in the fourth component. This must follow ColorToFloats, which
  // has just written the ambient colour's alpha there.
  out->globalAmbient[3] = s.material.power;

  // All eight lights are written, disabled ones too; spot[2] tells the shader which ones count.
  for (int i = 0; i < 8; ++i) {
    const GfxLight& l = s.lights[i];
    GfxLightUniforms& u = out->lights[i];
    CopyColor(l.diffuse, u.diffuse);
    CopyColor(l.specular, u.specular);
    CopyColor(l.ambient, u.ambient);
    const float p[3] = {l.position.x, l.position.y, l.position.z};
    const float d[3] = {l.direction.x, l.direction.y, l.direction.z};
    for (int c = 0; c < 3; ++c) {
      // Lights are moved into view space, the space worldView takes vertices to. The position
      // takes the view's translation and the direction does not: a view that only adds 10 to z
      // moves a light from z = 5 to 15 and leaves its direction alone.
      u.position[c] = p[0] * view[c] + p[1] * view[4 + c] + p[2] * view[8 + c] + view[12 + c];
      u.direction[c] = d[0] * view[c] + d[1] * view[4 + c] + d[2] * view[8 + c];
    }
    u.position[3] = static_cast<float>(l.type);
    // A range of zero or less becomes a huge one, so the light is in effect not cut off by
    // distance.
    u.direction[3] = l.range > 0.0f ? l.range : 1e30f;
    u.attenuation[0] = l.attenuation0;
    u.attenuation[1] = l.attenuation1;
    u.attenuation[2] = l.attenuation2;
    u.attenuation[3] = l.falloff;
    // theta and phi are full cone angles, so their halves are what is measured from the axis. A
    // phi of 60 degrees, in radians, stores cos(30 degrees), about 0.866.
    u.spot[0] = std::cos(l.theta * 0.5f);
    u.spot[1] = std::cos(l.phi * 0.5f);
    u.spot[2] = s.lightEnabled[i] ? 1.0f : 0.0f;
  }
  out->lightFlags[0] = s.lighting;
  out->lightFlags[1] = s.colorVertex;
  out->lightFlags[2] = s.specularEnable;
  out->lightFlags[3] = s.localViewer;
  out->sources[0] = static_cast<int32_t>(s.diffuseSource);
  out->sources[1] = static_cast<int32_t>(s.specularSource);
  out->sources[2] = static_cast<int32_t>(s.ambientSource);
  out->sources[3] = static_cast<int32_t>(s.emissiveSource);
  // The table mode is passed on only while the vertex mode is 0. With fog on, table mode 3 and
  // vertex mode 0 give fogFlags[0] = 3 and fogFlags[2] = 0; both modes 0 give 0 and 1; a non-zero
  // vertex mode clears both.
  out->fogFlags[0] = s.fogEnable && s.fogVertexMode == 0 ? static_cast<int32_t>(s.fogTableMode) : 0;
  out->fogFlags[1] = s.normalizeNormals;
  out->fogFlags[2] = s.fogEnable && s.fogTableMode == 0 && s.fogVertexMode == 0 ? 1 : 0;
  out->fogParams[0] = s.fogStart;
  out->fogParams[1] = s.fogEnd;
  for (int stage = 0; stage < 2; ++stage) {
    out->texCoordIndex[stage] = static_cast<int32_t>(s.stages[stage].texCoordIndex);
    out->texCoordIndex[stage + 2] = static_cast<int32_t>(s.stages[stage].textureTransformFlags);
  }
  const bool useLogical = GfxBackend_UseLogical(s, renderTargetCurrent);
  // Passing only the render target test is enough, because GfxBackend_ScaleRect itself ignores a
  // logical size that is not positive. The outcome matches useLogical.
  const GfxScaledRect v =
      GfxBackend_ScaleRect(s.viewport, s.logicalWidth, s.logicalHeight, !renderTargetCurrent, targetWidth, targetHeight);
  out->target[0] = static_cast<float>(useLogical ? s.logicalWidth : targetWidth);
  out->target[1] = static_cast<float>(useLogical ? s.logicalHeight : targetHeight);
  // Reciprocals of the scaled viewport size, with 0 for an empty side rather than a division by
  // zero. The height's is negated to flip y: 640x480 gives 0.0015625 and about -0.00208.
  out->target[2] = v.width != 0 ? 1.0f / static_cast<float>(static_cast<uint32_t>(v.width)) : 0.0f;
  out->target[3] = v.height != 0 ? -1.0f / static_cast<float>(static_cast<uint32_t>(v.height)) : 0.0f;
}

namespace {

// Two copies of a part: shared, or equal bytes.
template <class Part>
bool SamePart(const Part& a, const Part& b) {
  // Consecutive snapshots often share a part, so the address test usually saves the byte
  // comparison.
  return &a == &b || SameBytes(&a, &b, sizeof(Part));
}

}  // namespace

// Tells whether the uniforms filled for `last` can serve `next`, trying the cheapest tests first.
// It reads the lists as they are now, so the list behind `last` must not have changed since its
// block was filled.
bool GfxBackend_SameVertexBlock(const GfxVertexBlockKey& last, const GfxVertexBlockKey& next) {
  // A key with no list, or with an index past the end, matches nothing, so the block gets filled.
  if (!last.states || !next.states || last.index >= last.states->size() || next.index >= next.states->size()) {
    return false;
  }
  if (last.targetWidth != next.targetWidth || last.targetHeight != next.targetHeight ||
      last.useLogical != next.useLogical) {
    return false;
  }
  const GfxStateList& la = *last.states;
  const GfxStateList& lb = *next.states;
  const GfxStateSnapshot& sa = la.snapshots[last.index];
  const GfxStateSnapshot& sb = lb.snapshots[next.index];
  // Equal part numbers mean the same records only within one list; across two lists the contents
  // have to be compared.
  if (&la == &lb && sa == sb) return true;
  if (!SamePart(la.World(sa), lb.World(sb)) || !SamePart(la.Transform(sa), lb.Transform(sb)) ||
      !SamePart(la.Light(sa), lb.Light(sb))) {
    return false;
  }
  const GfxStageState& ta = la.Stage(sa);
  const GfxStageState& tb = lb.Stage(sb);
  // The stage part is compared field by field because it also holds textures, which the vertex
  // uniforms do not use. Changing only a texture therefore keeps the block.
  if (&ta != &tb) {
    for (int i = 0; i < 2; ++i) {
      if (ta.stages[i].texCoordIndex != tb.stages[i].texCoordIndex ||
          ta.stages[i].textureTransformFlags != tb.stages[i].textureTransformFlags) {
        return false;
      }
    }
    if (ta.viewport.width != tb.viewport.width || ta.viewport.height != tb.viewport.height ||
        ta.logicalWidth != tb.logicalWidth || ta.logicalHeight != tb.logicalHeight) {
      return false;
    }
  }
  const GfxRenderState& a = la.Render(sa);
  const GfxRenderState& b = lb.Render(sb);
  if (&a == &b) return true;
  // These are the render fields that GfxBackend_FillVertexUniforms reads; the two must be kept in
  // step.
  return a.lighting == b.lighting && a.colorVertex == b.colorVertex && a.specularEnable == b.specularEnable &&
         a.localViewer == b.localViewer && a.normalizeNormals == b.normalizeNormals &&
         a.diffuseSource == b.diffuseSource && a.specularSource == b.specularSource &&
         a.ambientSource == b.ambientSource && a.emissiveSource == b.emissiveSource && a.fogEnable == b.fogEnable &&
         a.fogTableMode == b.fogTableMode && a.fogVertexMode == b.fogVertexMode && a.fogStart == b.fogStart &&
         a.fogEnd == b.fogEnd && a.ambient == b.ambient && SameBytes(&a.material, &b.material, sizeof a.material) &&
         SameBytes(a.lightEnabled, b.lightEnabled, sizeof a.lightEnabled);
}

GfxTexture* GfxBackend_SampledTexture(GfxTexture* texture) {
  if (!texture) return nullptr;
  // A cube face is first exchanged for its cube, and only then is a replacement looked up, one
  // step deep.
  GfxTexture* r = Gfx_ResolveCube(texture);
  return r->replacement ? r->replacement : r;
}

// `texture` keeps what was recorded and `sampled` is what is really read, after cube and
// replacement. Without a texture, sampleKind stays 0 and both samplers keep the stage's own
// filters.
GfxStageTextures GfxBackend_ClassifyStage(const GfxTextureStage& stage) {
  GfxStageTextures out{};
  out.texture = stage.texture;
  out.sampler = {stage.addressMode, stage.minFilter, stage.magFilter, stage.mipFilter};
  out.nativeSampler = out.sampler;
  GfxTexture* s = GfxBackend_SampledTexture(stage.texture);
  out.sampled = s;
  if (!s) return out;

  const uint32_t flags = s->flags;
  out.cube = (flags & kGfxTexCube) != 0;
  out.vectorIcon = (flags & kGfxTexVectorIcon) != 0;
  // The order of the tests is the precedence: a cube wins over the bump format, which wins over
  // the flags. A texture flagged both as distance field and vector icon gets kind 4.
  if (out.cube) {
    out.sampleKind = 2;
  } else if (s->format == kGfxFormatBump) {
    out.sampleKind = 3;
  } else if (flags & kGfxTexDistanceField) {
    out.sampleKind = 4;
  } else if (flags & kGfxTexMenuDot) {
    out.sampleKind = 5;
  } else if (flags & kGfxTexVectorIcon) {
    out.sampleKind = 6;
  } else {
    out.sampleKind = 1;
  }

  // Point-filtered art without mipmaps: sampled linearly, snapped to texel centres at 1:1.
  const bool pointArt = !out.cube && (flags & 0x30) == 0 && s->format != kGfxFormatBump && stage.magFilter == 1 &&
                        stage.mipFilter == 1;
  out.scaledPoint = pointArt ? 1 : 0;
  if (!out.cube && s->format != kGfxFormatBump) {
    // Filter value 2 is linear, as GfxBackend_DecodeSampler reads it. Cubes and bump textures
    // never get here and keep the recorded filters.
    if (pointArt || (flags & 0x70) == kGfxTexVectorIcon || (flags & 0x30) == kGfxTexMenuDot) {
      out.sampler.minFilter = 2;
      out.sampler.magFilter = 2;
    }
    // Forces linear filtering within and between mip levels, whatever the stage asked for.
    if (flags & kGfxTexDistanceField) {
      out.sampler.minFilter = 2;
      out.sampler.magFilter = 2;
      out.sampler.mipFilter = 3;
    }
  }
  // nativeSampler is for the original texture behind a replacement, so only the point-art rule
  // changes it; the overrides tied to the replacement's flags do not.
  if (pointArt) {
    out.nativeSampler.minFilter = 2;
    out.nativeSampler.magFilter = 2;
  }
  return out;
}

// The fields are address, min, mag and mip, which decode to wrap, point, point and no mipmaps.
GfxSamplerDesc GfxBackend_BackdropSampler() { return {1, 1, 1, 1}; }

void GfxBackend_FillFragmentUniforms(const GfxStateBlock& s, bool renderTargetCurrent, bool preTransformed,
                                     GfxFragmentUniforms* out) {
  *out = GfxFragmentUniforms{};
  int32_t* stageA[2] = {out->stage0, out->stage1};
  int32_t* stageB[2] = {out->stage0b, out->stage1b};
  for (int i = 0; i < 2; ++i) {
    const GfxTextureStage& st = s.stages[i];
    const GfxStageTextures tex = GfxBackend_ClassifyStage(st);
    stageA[i][0] = static_cast<int32_t>(st.colorOp);
    stageA[i][1] = static_cast<int32_t>(st.colorArg1);
    stageA[i][2] = static_cast<int32_t>(st.colorArg2);
    stageA[i][3] = static_cast<int32_t>(st.alphaOp);
    stageB[i][0] = static_cast<int32_t>(st.alphaArg1);
    stageB[i][1] = static_cast<int32_t>(st.alphaArg2);
    // Both values come from the classification rather than the recorded stage, so the shader's
    // path fits the texture that GfxBackend_BindSlots binds.
    stageB[i][2] = static_cast<int32_t>(tex.sampleKind);
    stageB[i][3] = static_cast<int32_t>(tex.scaledPoint);
  }
  ColorToFloats(s.textureFactor, out->textureFactor);
  out->alphaTest[0] = s.alphaTestEnable;
  out->alphaTest[1] = static_cast<int32_t>(s.alphaFunc);
  // Only the low eight bits of the reference count, scaled to match a 0 to 1 alpha.
  out->alphaRef[0] = static_cast<float>(s.alphaRef & 0xFF) / 255.0f;
  ColorToFloats(s.fogColor, out->fogColor);
  out->fogMode[0] = s.fogEnable;
  out->fogMode[1] = static_cast<int32_t>(s.fogVertexMode);
  out->fogMode[2] = s.specularEnable;
  out->fogParams[0] = s.fogStart;
  out->fogParams[1] = s.fogEnd;
  std::memcpy(out->bumpMatrix, s.stages[0].bumpMatrix, sizeof out->bumpMatrix);
  out->bumpLuminance[0] = s.stages[0].bumpLumScale;
  out->bumpLuminance[1] = s.stages[0].bumpLumOffset;
  // The fade is only for untransformed draws to the back buffer. The strict comparison keeps the
  // fade's length above zero; otherwise the cleared block leaves distanceFade[2] at 0, which means
  // off.
  if (!renderTargetCurrent && !preTransformed && s.fadeEnd > s.fadeStart) {
    out->distanceFade[0] = s.fadeStart;
    out->distanceFade[1] = s.fadeEnd;
    out->distanceFade[2] = 1.0f;
  }
}

GfxPrimitive GfxBackend_Primitive(uint32_t type) {
  switch (type) {
    case 1: return GfxPrimitive::kPoints;
    case 2: return GfxPrimitive::kLines;
    case 3: return GfxPrimitive::kLineStrip;
    case 5: return GfxPrimitive::kTriangleStrip;
    default: return GfxPrimitive::kTriangles;
  }
}

GfxBlend GfxBackend_BlendFactor(uint32_t factor) {
  // Recorded factors count from 1 and GfxBlend from 0, so 5 becomes the enumerator with value 4.
  // The cast relies on GfxBlend keeping the recorded order; values outside 1 to 11 become kOne.
  if (factor < 1 || factor > 11) return GfxBlend::kOne;
  return static_cast<GfxBlend>(factor - 1);
}

GfxCompare GfxBackend_Compare(uint32_t comparison) {
  // The same shift by one as for blend factors, here for 1 to 7; every other value, 8 included,
  // always passes.
  if (comparison < 1 || comparison > 7) return GfxCompare::kAlways;
  return static_cast<GfxCompare>(comparison - 1);
}

GfxCull GfxBackend_Cull(uint32_t mode) {
  if (mode == 2) return GfxCull::kClockwise;
  if (mode == 3) return GfxCull::kCounterClockwise;
  return GfxCull::kNone;
}

// Depth writes need the depth test on as well; zWriteEnable alone has no effect.
bool GfxBackend_DepthWrite(const GfxStateBlock& state) { return state.zEnable && state.zWriteEnable; }

// Bytes per vertex. Range checks and vertex counts divide by this, so it must match the layout the
// recorder writes.
uint32_t GfxBackend_Stride(bool preTransformed) { return preTransformed ? 32u : 48u; }

// Pulls the origin inside the back buffer, then trims the size to what remains, so a successful
// result is at least 1x1. In a 640 wide buffer, x = 600 with width 100 gives width 40.
bool GfxBackend_ReadbackRect(const GfxReadback& r, int32_t backWidth, int32_t backHeight, GfxRect* out) {
  if (r.requested != 1 || r.width <= 0 || r.height <= 0 || backWidth <= 0 || backHeight <= 0) return false;
  int32_t x = std::min(r.x, backWidth - 1);
  int32_t y = std::min(r.y, backHeight - 1);
  if (x < 1) x = 0;
  if (y < 1) y = 0;
  *out = {x, y, std::min(backWidth - x, r.width), std::min(backHeight - y, r.height)};
  return true;
}

int GfxBackend_OldestReadbackSlot(const bool busy[kGfxReadbackSlots], const uint64_t serial[kGfxReadbackSlots]) {
  // Stays -1 when no slot is busy, so callers must check before using it as an index.
  int oldest = -1;
  for (int i = 0; i < kGfxReadbackSlots; ++i) {
    if (busy[i] && (oldest < 0 || serial[i] < serial[oldest])) oldest = i;
  }
  return oldest;
}

int GfxBackend_ChooseReadbackSlot(const bool busy[kGfxReadbackSlots], const uint64_t serial[kGfxReadbackSlots],
                                  bool* finishFirst) {
  *finishFirst = false;
  for (int i = 0; i < kGfxReadbackSlots; ++i) {
    if (!busy[i]) return i;
  }
  *finishFirst = true;
  // With every slot busy, the oldest is handed out and finishFirst tells the caller to complete
  // its read-back before reusing it.
  return GfxBackend_OldestReadbackSlot(busy, serial);
}

// Expects tightly packed rows and sizes that are not negative. On a little-endian machine the
// bytes B, G, R, A read back as 0xAARRGGBB, so a plain copy will do.
void GfxBackend_StoreReadback(const uint8_t* bgra, int32_t width, int32_t height, GfxReadback* readback) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  readback->pixels.resize(count);
  if (count) std::memcpy(readback->pixels.data(), bgra, count * 4);
  readback->resultWidth = width;
  readback->resultHeight = height;
  readback->ready = 1;
}

// Produces four bytes per texel in B, G, R, A order, or the untouched blocks when keepBlocks is
// set. On failure `out` is left empty. It is cleared before `level` is read, so the two must be
// different vectors.
bool GfxBackend_ConvertLevel(uint32_t format, int32_t width, int32_t height, const std::vector<uint8_t>& level,
                             bool keepBlocks, std::vector<uint8_t>* out) {
  out->clear();
  if (width <= 0 || height <= 0 || format > kGfxFormatBump) return false;
  int32_t pitch = 0;
  const size_t need = Gfx_LevelSize(format, width, height, &pitch);
  if (level.size() < need) return false;
  const bool blocks = format == kGfxFormatDxt1 || format == kGfxFormatDxt5;
  if (blocks && keepBlocks) {
    out->assign(level.begin(), level.begin() + static_cast<std::ptrdiff_t>(need));
    return true;
  }
  const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
  out->resize(texels * 4);
  uint8_t* dst = out->data();
  if (format == kGfxFormatX8R8G8B8 || format == kGfxFormatA8R8G8B8) {
    std::memcpy(dst, level.data(), texels * 4);
    // The fourth byte of this format carries no alpha, so it is made opaque.
    if (format == kGfxFormatX8R8G8B8) {
      for (size_t i = 0; i < texels; ++i) dst[i * 4 + 3] = 0xFF;
    }
  } else if (format == kGfxFormatBump) {
    for (size_t i = 0; i < texels; ++i) {
      const uint8_t* t = &level[i * 3];  // du, dv, luminance
      dst[i * 4 + 0] = t[2];             // blue
      dst[i * 4 + 1] = t[1];             // green
      dst[i * 4 + 2] = t[0];             // red
      dst[i * 4 + 3] = 0xFF;
    }
  } else {
    const size_t blockBytes = format == kGfxFormatDxt1 ? 8 : 16;
    // Rounds up to whole blocks: a width of 10 gives 3, the last supplying only 2 columns, and a
    // 1x1 level still has one block. The breaks below drop the texels that lie outside the image.
    const int32_t blocksWide = (width + 3) / 4;
    const int32_t blocksHigh = (height + 3) / 4;
    uint32_t words[16];
    for (int32_t by = 0; by < blocksHigh; ++by) {
      for (int32_t bx = 0; bx < blocksWide; ++bx) {
        const size_t block = static_cast<size_t>(by) * static_cast<size_t>(blocksWide) + static_cast<size_t>(bx);
        Gfx_DecodeDxtBlock(format, &level[block * blockBytes], words);
        for (int32_t py = 0; py < 4; ++py) {
          const int32_t y = by * 4 + py;
          if (y >= height) break;
          for (int32_t px = 0; px < 4; ++px) {
            const int32_t x = bx * 4 + px;
            if (x >= width) break;
            const uint32_t w = words[py * 4 + px];
            uint8_t* d = dst + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            d[0] = static_cast<uint8_t>(w);
            d[1] = static_cast<uint8_t>(w >> 8);
            d[2] = static_cast<uint8_t>(w >> 16);
            d[3] = static_cast<uint8_t>(w >> 24);
          }
        }
      }
    }
  }
  return true;
}

// Checks that everything the draw reads exists, in 64-bit sums that cannot wrap. A pre-transformed
// draw at offset 64 has base 64 / 32 = 2; if its highest index is 5 it needs 2 + 5 + 1 = 8
// vertices. baseVertex is written only on success.
bool GfxBackend_DrawInRange(const GfxFrame& frame, const GfxCommand& c, uint64_t availableVertices,
                            bool indicesUploaded, uint64_t* baseVertex) {
  const uint64_t base = c.vertexOffset / GfxBackend_Stride(c.preTransformed != 0);
  uint64_t needed = base + c.vertexCount;
  if (c.indexStart != kGfxNoIndices) {
    // This test must come before the loop, which reads the indices without checking bounds.
    if (!indicesUploaded || static_cast<uint64_t>(c.indexStart) + c.indexCount > frame.indices.size()) return false;
    uint16_t highest = 0;
    for (uint32_t k = 0; k < c.indexCount; ++k) highest = std::max(highest, frame.indices[c.indexStart + k]);
    needed = c.indexCount ? base + highest + 1 : base;
  }
  if (needed > availableVertices || base > static_cast<uint64_t>(INT32_MAX)) return false;
  *baseVertex = base;
  return true;
}

// Only the low two bits of each field count, and each value has a meaning: mip 0 falls to point
// like 2, and address 0 to wrap like 1.
GfxSamplerState GfxBackend_DecodeSampler(const GfxSamplerDesc& d) {
  GfxSamplerState s{};
  s.minLinear = (d.minFilter & 3) == 2;
  s.magLinear = (d.magFilter & 3) == 2;
  const uint32_t mip = d.mipFilter & 3;
  s.mip = mip == 1 ? GfxMipMode::kNone : mip == 3 ? GfxMipMode::kLinear : GfxMipMode::kPoint;
  const uint32_t address = d.addressMode & 3;
  s.address = address == 3 ? GfxAddress::kClamp : address == 2 ? GfxAddress::kMirror : GfxAddress::kWrap;
  return s;
}

// Packs the same bits that GfxBackend_DecodeSampler reads into a key from 0 to 255, so equal keys
// decode alike. Min 2, mag 2, mip 3, address 1 give 2 + 8 + 48 + 64 = 122.
uint32_t GfxBackend_SamplerBits(const GfxSamplerDesc& d) {
  return (d.minFilter & 3) | (d.magFilter & 3) << 2 | (d.mipFilter & 3) << 4 | (d.addressMode & 3) << 6;
}

int GfxBackend_FaceCount(const GfxTexture* texture) { return (texture->flags & kGfxTexCube) ? 6 : 1; }

int GfxBackend_StoredLevels(const GfxTexture* texture) { return std::clamp(texture->mipCount, 1, 16); }

// Caps the stored levels at the full chain down to 1x1: 256x64 halves eight times, so at most 9
// levels.
int GfxBackend_LevelsForSize(const GfxTexture* texture) {
  int most = 1;
  for (int32_t side = std::max(texture->width, texture->height); side > 1; side >>= 1) ++most;
  return std::min(GfxBackend_StoredLevels(texture), most);
}

void GfxBackend_ColorToFloats(uint32_t argb, float out[4]) { ColorToFloats(argb, out); }

// ---- A frame's textures ----

bool GfxBackend_NeedsUpload(const GfxTexture* texture) {
  // Null entries are accepted, and a texture with a parent is never uploaded on its own.
  return texture && texture->dirty == 1 && !texture->parent;
}

// ---- A draw's sampler slots ----

void GfxBackend_BindSlots(const GfxStateBlock& state, GfxSlotBinding out[kGfxSamplerSlots]) {
  for (int stage = 0; stage < 2; ++stage) {
    const GfxStageTextures t = GfxBackend_ClassifyStage(state.stages[stage]);
    // Each stage has a 2D slot and a cube slot, and at most one of them gets a texture. The cube
    // marker is set even for an empty slot, so its expected kind stays known.
    out[2 * stage] = {t.sampled && !t.cube ? t.sampled : nullptr, false, t.sampler};
    out[2 * stage + 1] = {t.sampled && t.cube ? t.sampled : nullptr, true, t.sampler};
    // The icon test looks at the sampled texture, but the original is bound here, without its
    // replacement.
    out[5 + stage] = {t.vectorIcon && t.texture ? Gfx_ResolveCube(t.texture) : nullptr, false, t.nativeSampler};
  }
  out[kGfxBackdropSlot] = {nullptr, false, GfxBackend_BackdropSampler()};
}

// ---- Draw check ----

uint64_t GfxBackend_AvailableVertices(const GfxFrame& frame, const GfxCommand& command, bool batchUploaded,
                                      uint64_t bufferVertices) {
  // In-place draws from a vertex buffer cannot be pre-transformed; a count of 0 makes
  // GfxBackend_DrawInRange refuse any that needs a vertex.
  if (command.vertexBuffer) return command.preTransformed ? 0 : bufferVertices;
  return batchUploaded ? frame.vertexBytes.size() / GfxBackend_Stride(command.preTransformed != 0) : 0;
}

// `logged` belongs to the caller and limits the message to the first bad draw until it is reset;
// later ones are skipped silently. `index` must be a valid command number.
bool GfxBackend_CheckDraw(const GfxFrame& frame, size_t index, bool hasSource, uint64_t availableVertices,
                          bool indicesUploaded, uint64_t* baseVertex, bool* logged) {
  if (hasSource &&
      GfxBackend_DrawInRange(frame, frame.commands[index], availableVertices, indicesUploaded, baseVertex)) {
    return true;
  }
  if (!*logged) Log_Print("gfx: draw %zu reads past its vertices or indices: skipped", index);
  *logged = true;
  return false;
}

// ---- Downloads ----

GfxTexture* GfxBackend_DownloadTarget(GfxTexture* texture) {
  texture = Gfx_ResolveCube(texture);
  if (!texture || !texture->backendData) return nullptr;
  // Only the two 32-bit formats can be copied back; for others the answer is null, as it is when
  // the back end has made nothing for the texture.
  return texture->format == kGfxFormatX8R8G8B8 || texture->format == kGfxFormatA8R8G8B8 ? texture : nullptr;
}

// Returns null when the stored level is too small for the copy, so the caller cannot write past
// it: 64x64 needs 16384 bytes. `face` must be below GfxBackend_FaceCount.
uint8_t* GfxBackend_DownloadLevel(GfxTexture* texture, int face) {
  std::vector<uint8_t>& level = texture->levels[face][0];
  const size_t need = static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height) * 4;
  return level.size() < need ? nullptr : level.data();
}
