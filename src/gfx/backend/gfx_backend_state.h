// What the OpenGL and SDL_GPU back ends agree on, without any graphics API: viewport
// scaling, the two uniform blocks of a draw, texture classification and samplers, a
// frame's textures, the draw check, the sampler slots of a draw, downloads, the device
// enumerations, placing the presented frame, read-back slots and texel conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/backend/executor.h"
#include "gfx/frontend/gfx_api.h"
#include "gfx/gfx_internal.h"

// ---- Rectangles ----

struct GfxScaledRect {
  int32_t x, y, width, height;
  float minZ, maxZ;
};

// A viewport of the logical size scaled to the target (only while useLogical, i.e. no
// render target is current), clamped to the target. Both back ends use it.
GfxScaledRect GfxBackend_ScaleRect(const GfxViewport& viewport, int32_t logicalWidth, int32_t logicalHeight,
                                   bool useLogical, int32_t targetWidth, int32_t targetHeight);

struct GfxRect {
  int32_t x, y, width, height;
};

// Where the back buffer goes in a window of windowWidth x windowHeight pixels, from the top-left.
GfxRect GfxBackend_PresentRect(int32_t windowWidth, int32_t windowHeight, int32_t backWidth, int32_t backHeight,
                               bool stretch);

// ---- Uniform blocks (std140 images) ----

struct GfxLightUniforms {
  float diffuse[4], specular[4], ambient[4];
  float position[4];     // w: type
  float direction[4];    // w: range
  float attenuation[4];  // w: falloff
  float spot[4];         // cos inner half, cos outer half, on, 0
};
static_assert(sizeof(GfxLightUniforms) == 112);

struct GfxVertexUniforms {
  float worldView[16];
  float projection[16];
  float textureMatrix[2][16];
  float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
  float globalAmbient[4];
  GfxLightUniforms lights[8];
  int32_t lightFlags[4];
  int32_t sources[4];
  int32_t fogFlags[4];
  float fogParams[4];
  int32_t texCoordIndex[4];
  float target[4];
};
static_assert(sizeof(GfxVertexUniforms) == 1328);
static_assert(offsetof(GfxVertexUniforms, lights) == 336);
static_assert(offsetof(GfxVertexUniforms, lightFlags) == 1232);
static_assert(offsetof(GfxVertexUniforms, target) == 1312);

struct GfxFragmentUniforms {
  int32_t stage0[4], stage0b[4], stage1[4], stage1b[4];
  float textureFactor[4];
  int32_t alphaTest[4];
  float alphaRef[4];
  float fogColor[4];
  int32_t fogMode[4];
  float fogParams[4];
  float bumpMatrix[4];
  float bumpLuminance[4];
  float distanceFade[4];
};
static_assert(sizeof(GfxFragmentUniforms) == 208);
static_assert(offsetof(GfxFragmentUniforms, distanceFade) == 192);

void GfxBackend_FillVertexUniforms(const GfxStateBlock& state, int32_t targetWidth, int32_t targetHeight,
                                   bool renderTargetCurrent, GfxVertexUniforms* out);
void GfxBackend_FillFragmentUniforms(const GfxStateBlock& state, bool renderTargetCurrent, bool preTransformed,
                                     GfxFragmentUniforms* out);

// The inputs a vertex block was built from; a draw may reuse the last block when these match.
struct GfxVertexBlockKey {
  const GfxStateList* states;  // null: no block
  uint32_t index;              // the snapshot in `states`
  int32_t targetWidth, targetHeight;
  bool useLogical;
};
bool GfxBackend_UseLogical(const GfxStateBlock& state, bool renderTargetCurrent);
bool GfxBackend_SameVertexBlock(const GfxVertexBlockKey& last, const GfxVertexBlockKey& next);

// ---- Textures and samplers ----

struct GfxSamplerDesc {
  uint32_t addressMode, minFilter, magFilter, mipFilter;
  bool operator==(const GfxSamplerDesc&) const = default;
};

struct GfxStageTextures {
  GfxTexture* texture;  // the stage's own (t), null when none
  GfxTexture* sampled;  // what is sampled (s): t's cube, or its replacement; null when none
  uint32_t sampleKind;  // 0 none, 1 2D, 2 cube, 3 bump, 4 distance field, 5 menu dot, 6 vector icon
  uint32_t scaledPoint;
  bool cube;        // the cube slot gets `sampled`, the 2D slot the white texture
  bool vectorIcon;  // the native slot gets `texture`'s own image
  GfxSamplerDesc sampler;
  GfxSamplerDesc nativeSampler;
};

// s for a stage texture t: t's cube, then that texture's replacement when it has one.
GfxTexture* GfxBackend_SampledTexture(GfxTexture* texture);
GfxStageTextures GfxBackend_ClassifyStage(const GfxTextureStage& stage);
GfxSamplerDesc GfxBackend_BackdropSampler();

// ---- A frame's textures ----

// Calls `use(t)` for every texture the frame's draws sample or render into, resolved to the
// texture that holds the image (a face stands for its cube): each stage's sampled texture
// and its own image (vector icons draw that at 1:1), and each render target. A texture
// may come more than once; `use` makes the back end's object for it.
template <class Use>
void GfxBackend_ForEachFrameTexture(const GfxFrame& frame, Use&& use) {
  for (const GfxStageState& s : frame.states.stages) {
    for (const GfxTextureStage& stage : s.stages) {
      if (!stage.texture) continue;
      use(GfxBackend_SampledTexture(stage.texture));
      use(Gfx_ResolveCube(stage.texture));
    }
  }
  for (const GfxCommand& c : frame.commands) {
    if (c.kind == kGfxCmdSetRenderTarget && c.target) use(Gfx_ResolveCube(c.target));
  }
}

// Whether a texture handed to ExecuteFrame is uploaded now: it is dirty and no cube's face.
bool GfxBackend_NeedsUpload(const GfxTexture* texture);

// ---- A draw's sampler slots ----

// Stage s samples its 2D image in slot 2s and its cube in slot 2s + 1, the backdrop is
// slot 4, and stage s's own image at 1:1 (vector icons) is slot 5 + s.
constexpr int kGfxSamplerSlots = 7;
constexpr int kGfxBackdropSlot = 4;

struct GfxSlotBinding {
  GfxTexture* texture;  // null: the white texture of the slot's kind; in the backdrop slot, the backdrop
  bool cube;            // a cube slot
  GfxSamplerDesc sampler;
};
void GfxBackend_BindSlots(const GfxStateBlock& state, GfxSlotBinding out[kGfxSamplerSlots]);

// ---- Draw check ----

// Vertices a draw may read: for a draw of the frame's own vertices, those of the batch when
// it was uploaded; for a draw from a vertex buffer, `bufferVertices` (what the back end
// holds of it, 0 when nothing); screen vertices never come from a buffer.
uint64_t GfxBackend_AvailableVertices(const GfxFrame& frame, const GfxCommand& command, bool batchUploaded,
                                      uint64_t bufferVertices);
// Whether draw `index` can be made: it has a vertex source and GfxBackend_DrawInRange holds.
// A refused draw is logged once per frame: `*logged` remembers it and is cleared by the caller.
bool GfxBackend_CheckDraw(const GfxFrame& frame, size_t index, bool hasSource, uint64_t availableVertices,
                          bool indicesUploaded, uint64_t* baseVertex, bool* logged);

// ---- Downloads ----

// The texture a download fills: `texture`, or the cube of a face, when it is a 32-bit texture
// the back end holds an object for; else null.
GfxTexture* GfxBackend_DownloadTarget(GfxTexture* texture);
// Level 0 of `face`, when it has room for the whole image (width x height x 4 bytes); else
// null, and the storage is kept as it is.
uint8_t* GfxBackend_DownloadLevel(GfxTexture* texture, int face);

// ---- Device enumerations ----

enum class GfxPrimitive { kPoints, kLines, kLineStrip, kTriangles, kTriangleStrip };
enum class GfxBlend {
  kZero, kOne, kSrcColor, kInvSrcColor, kSrcAlpha, kInvSrcAlpha,
  kDstAlpha, kInvDstAlpha, kDstColor, kInvDstColor, kSrcAlphaSaturate,
};
enum class GfxCompare { kNever, kLess, kEqual, kLessEqual, kGreater, kNotEqual, kGreaterEqual, kAlways };
enum class GfxCull { kNone, kClockwise, kCounterClockwise };
// Entries of each back end's translation table, checked against it at compile time.
constexpr size_t kGfxPrimitiveCount = 5, kGfxBlendCount = 11, kGfxCompareCount = 8;

GfxPrimitive GfxBackend_Primitive(uint32_t type);
GfxBlend GfxBackend_BlendFactor(uint32_t factor);
GfxCompare GfxBackend_Compare(uint32_t comparison);
GfxCull GfxBackend_Cull(uint32_t mode);
bool GfxBackend_DepthWrite(const GfxStateBlock& state);
uint32_t GfxBackend_Stride(bool preTransformed);

// ---- Read-backs ----

constexpr int kGfxReadbackSlots = 3;

// The rectangle of a pending request clamped to the back buffer; false when none is pending.
bool GfxBackend_ReadbackRect(const GfxReadback& readback, int32_t backWidth, int32_t backHeight, GfxRect* out);
// The slot for a new request; *finishFirst when it is the oldest busy one that must be
// finished before reuse.
int GfxBackend_ChooseReadbackSlot(const bool busy[kGfxReadbackSlots], const uint64_t serial[kGfxReadbackSlots],
                                  bool* finishFirst);
// The busy slot with the smallest serial, -1 when none is busy.
int GfxBackend_OldestReadbackSlot(const bool busy[kGfxReadbackSlots], const uint64_t serial[kGfxReadbackSlots]);
// Copies a finished read-back into the record.
void GfxBackend_StoreReadback(const uint8_t* bgra, int32_t width, int32_t height, GfxReadback* readback);

// The two loops over a back end's read-back slots, whatever its buffers and fences: a
// slot is busy while its `fence` is set, `serial` orders them. `finish(slot)` waits for
// a slot, stores its pixels and clears its fence.
template <class Slot>
int GfxBackend_OldestBusySlot(const Slot (&slots)[kGfxReadbackSlots]) {
  bool busy[kGfxReadbackSlots];
  uint64_t serial[kGfxReadbackSlots];
  for (int i = 0; i < kGfxReadbackSlots; ++i) {
    busy[i] = slots[i].fence != nullptr;
    serial[i] = slots[i].serial;
  }
  return GfxBackend_OldestReadbackSlot(busy, serial);
}

// Finishes busy slots oldest first while `signalled(slot)` holds; every one while frames
// are hashed, since the hash needs the picture now.
template <class Slot, class Signalled, class Finish>
void GfxBackend_PollReadbackSlots(const Slot (&slots)[kGfxReadbackSlots], Signalled&& signalled, Finish&& finish) {
  for (;;) {
    const int slot = GfxBackend_OldestBusySlot(slots);
    if (slot < 0) return;
    if (!Gfx_FrameHashEnabled() && !signalled(slots[slot])) return;
    finish(slot);
  }
}

// The slot for a new request; with all busy, the oldest is finished first.
template <class Slot, class Finish>
int GfxBackend_AcquireReadbackSlot(const Slot (&slots)[kGfxReadbackSlots], Finish&& finish) {
  bool busy[kGfxReadbackSlots];
  uint64_t serial[kGfxReadbackSlots];
  for (int i = 0; i < kGfxReadbackSlots; ++i) {
    busy[i] = slots[i].fence != nullptr;
    serial[i] = slots[i].serial;
  }
  bool finishFirst = false;
  const int slot = GfxBackend_ChooseReadbackSlot(busy, serial, &finishFirst);
  if (finishFirst) finish(slot);
  return slot;
}

// ---- Draw ranges ----

// Whether a draw reads only vertices and indices that exist: `availableVertices` in its
// source (0 when it has none) and, when indexed, the frame's indices uploaded. Sets the
// draw's first vertex. A bad draw would make the GPU read past the end of a buffer.
bool GfxBackend_DrawInRange(const GfxFrame& frame, const GfxCommand& command, uint64_t availableVertices,
                            bool indicesUploaded, uint64_t* baseVertex);

// ---- Sampler decode ----

enum class GfxMipMode { kNone, kPoint, kLinear };
enum class GfxAddress { kWrap, kMirror, kClamp };
struct GfxSamplerState {
  bool minLinear, magLinear;
  GfxMipMode mip;
  GfxAddress address;
};
GfxSamplerState GfxBackend_DecodeSampler(const GfxSamplerDesc& desc);
// The four fields in 8 bits; back ends add what else their samplers depend on above.
uint32_t GfxBackend_SamplerBits(const GfxSamplerDesc& desc);

// ---- Texture shapes and colours ----

int GfxBackend_FaceCount(const GfxTexture* texture);
// Levels the texture stores (its mipCount, 1-16).
int GfxBackend_StoredLevels(const GfxTexture* texture);
// Levels a GPU texture of its size can hold: never more than the size allows (4 x 4 has 3).
int GfxBackend_LevelsForSize(const GfxTexture* texture);
// 0xAARRGGBB as red, green, blue, alpha in 0..1.
void GfxBackend_ColorToFloats(uint32_t argb, float out[4]);

// ---- Texel conversion ----

// One level of `format` as uploaded: S3TC blocks as they are when keepBlocks, otherwise
// 32-bit texels in byte order blue, green, red, alpha. False (out empty) when the level's
// storage is shorter than the level needs.
bool GfxBackend_ConvertLevel(uint32_t format, int32_t width, int32_t height, const std::vector<uint8_t>& level,
                             bool keepBlocks, std::vector<uint8_t>* out);
