// Texture binding with its stage presets, and mesh drawing: batches, per-face runs and
// the face-texture switches of cars (the render state around a mesh's draw is set by
// Mesh_Draw, with the view's state caches).
#include <cstring>

#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "render/render.h"
#include "render/view_internal.h"

namespace {

constexpr uint32_t kTriangleList = 4;
// Not a multiple of three: a run is drawn at 1998 indices, or 666 faces, because three more would
// pass the end.
constexpr int kIndexScratch = 2000;

// Device stage values.
enum : uint32_t {
  kOpDisable = 1,
  kOpSelectArg1 = 2,
  kOpSelectArg2 = 3,
  kOpModulate = 4,
  kOpAddSigned = 8,
  kOpBumpEnvLum = 23,
  kArgDiffuse = 0,
  kArgCurrent = 1,
  kArgTexture = 2,
  kArgTextureComplement = 18,
  kArgTextureAlphaReplicate = 34,
  kCoordReflection = 0x30001,
};

// One row of stage settings per texture kind. The second alpha argument has no column, since
// Texture_ApplyStagePreset derives it from colourArg2 except for kind 8.
struct StagePreset {
  int32_t kind;
  uint32_t colourArg1, colourArg2, colourOp, alphaOp;
  int src, dest;  // -1: blend pair unchanged
  uint32_t coordIndex;
};

constexpr StagePreset kStagePresets[] = {
    {0, kArgTexture, kArgDiffuse, kOpModulate, kOpModulate, 5, 6, 0},
    {1, kArgTexture, kArgDiffuse, kOpModulate, kOpDisable, 2, 2, 0},
    {2, kArgTexture, kArgDiffuse, kOpModulate, kOpModulate, 5, 2, 0},
    {3, kArgTexture, kArgDiffuse, kOpModulate, kOpModulate, 1, 4, 0},
    {4, kArgTexture, kArgDiffuse, kOpModulate, kOpSelectArg2, -1, -1, 1},
    {5, kArgTexture, kArgCurrent, kOpSelectArg2, kOpSelectArg1, 5, 2, 0},
    {6, kArgTexture, kArgCurrent, kOpSelectArg1, kOpDisable, -1, -1, 0},
    {7, kArgTextureComplement, kArgCurrent, kOpAddSigned, kOpDisable, 9, 3, 1},
    {8, kArgTexture, kArgDiffuse, kOpBumpEnvLum, kOpDisable, -1, -1, 0},
    {9, kArgTexture, kArgCurrent, kOpModulate, kOpDisable, 2, 2, 1},
    {10, kArgTextureAlphaReplicate, kArgDiffuse, kOpModulate, kOpModulate, 5, 6, 0},
    {11, kArgTexture, kArgDiffuse, kOpModulate, kOpSelectArg2, -1, -1, kCoordReflection},
    {255, kArgTexture, kArgDiffuse, kOpModulate, kOpModulate, 5, 6, 0},
};

// Searches by kind, not by position: kind 255 sits at index 12. An unknown kind gives null.
const StagePreset* FindPreset(int32_t kind) {
  for (const StagePreset& p : kStagePresets)
    if (p.kind == kind) return &p;
  return nullptr;
}

// The last bind; stage -1 means nothing is known of the device's stages.
struct BindCache {
  TextureSurface* texture = nullptr;
  int stage = -1;
};
// Holds a single stage and texture pair, so alternating binds between stages 0 and 1 miss the
// cache each time.
BindCache gsBindCache;

// Shared by all face draws and refilled for each run, so its contents hold for one DrawRun call.
uint16_t gaIndexScratch[kIndexScratch];

// The first alpha argument is always the plain texture, even for kind 10, whose colour argument is
// the replicated texture alpha.
void SetStageOps(uint32_t stage, uint32_t colourOp, uint32_t arg1, uint32_t arg2, uint32_t alphaOp,
                 uint32_t alphaArg2) {
  Gfx_SetColorArg1(stage, arg1);
  Gfx_SetColorArg2(stage, arg2);
  Gfx_SetColorOp(stage, colourOp);
  Gfx_SetAlphaArg1(stage, kArgTexture);
  Gfx_SetAlphaArg2(stage, alphaArg2);
  Gfx_SetAlphaOp(stage, alphaOp);
}

void DisableStage(uint32_t stage) {
  Gfx_SetColorOp(stage, kOpDisable);
  Gfx_SetColorArg1(stage, kArgTexture);
  Gfx_SetColorArg2(stage, kArgDiffuse);
  Gfx_SetAlphaOp(stage, kOpDisable);
  Gfx_SetAlphaArg1(stage, kArgTexture);
  Gfx_SetAlphaArg2(stage, kArgDiffuse);
}

bool DeviceStage(int stage) { return stage == 0 || stage == 1; }

// A slot outside the table, such as -1, gives null, which Texture_Bind turns into a disabled
// stage.
TextureSurface* SlotTexture(int32_t slot) {
  return slot >= 0 && slot < kDeviceTextureSlots ? gsDeviceResources.textureSlots[slot] : nullptr;
}

// The variant picks one of the face's ten texture slots, so Model_SetFaceTexture can change the
// texture without touching the slots.
TextureSurface* FaceTexture(const MeshFace& face) {
  const int32_t v = face.stage0Variant;
  return v >= 0 && v < 10 ? SlotTexture(face.textureSlots[v]) : nullptr;
}

GfxVertexBuffer* MeshBuffer(const Mesh* mesh) {
  const int32_t b = mesh->vertexBuffer;
  return b >= 0 && b < kDeviceVertexPoolSize ? gsDeviceResources.vertexPool[b] : nullptr;
}

// Indices count from the mesh's first vertex in the pool buffer, not from the buffer's start.
void DrawRun(const Mesh* mesh, int count) {
  if (count <= 0) return;
  Gfx_DrawIndexedVertexBuffer(kTriangleList, MeshBuffer(mesh), static_cast<uint32_t>(mesh->firstVertex),
                              static_cast<uint32_t>(mesh->vertexCount), gaIndexScratch, static_cast<uint32_t>(count));
}

// Looks at the low seven bits alone: group 240 counts as 112 and wraps, while 114 does not.
bool WrapsGroup(uint16_t group) {
  const uint32_t g = group & 0x7Fu;
  return g == 112 || g == 113 || g == 115 || g == 116;
}

// Faces in order, one draw per run of one texture; the clamped form sets the address
// mode per face, so a run takes the mode of its last face.
void DrawFaces(Mesh* mesh, bool clamped) {
  if (!mesh->faces || mesh->faceCount <= 0) return;
  TextureSurface* current = nullptr;
  // Needed because the first face may have no texture. Its null would equal the initial current,
  // and the bind would be skipped.
  bool started = false;
  int count = 0;
  for (int32_t f = 0; f < mesh->faceCount; ++f) {
    const MeshFace& face = mesh->faces[f];
    TextureSurface* texture = FaceTexture(face);
    // A run that fills the scratch is drawn and the next one goes on with the same texture.
    if (!started || texture != current || count + 3 > kIndexScratch) {
      // The gathered indices belong to the texture still bound, so they are drawn before the next
      // bind.
      DrawRun(mesh, count);
      count = 0;
      current = texture;
      started = true;
      Texture_Bind(0, texture);
    }
    for (uint16_t v : face.vertexIndices) gaIndexScratch[count++] = v;
    if (clamped) Device_SetTextureClamp(WrapsGroup(face.group) ? 0 : 1);
  }
  // The cache makes this return at once unless a call in the loop has changed the binding.
  Texture_Bind(0, current);
  DrawRun(mesh, count);
  Render_AddScenePolygons(mesh->faceCount);
}

void DrawBatches(Mesh* mesh, bool overlay) {
  GfxVertexBuffer* buffer = MeshBuffer(mesh);
  // The clamp keeps a count above kMeshBatchSlots from reading past the mesh's batch array.
  const int32_t n = mesh->batchCount < kMeshBatchSlots ? mesh->batchCount : kMeshBatchSlots;
  // Each batch is its own block: ask for all of them before the first draw waits on one.
  for (int32_t i = 0; i < n; ++i) __builtin_prefetch(mesh->batches[i]);
  int polygons = 0;
  for (int32_t i = 0; i < n; ++i) {
    const MeshBatch* batch = mesh->batches[i];
    if (!batch) continue;
    TextureSurface* texture = SlotTexture(batch->textureSlot);
    // Set before the bind, because the bind chooses its stage preset by the texture's kind.
    if (overlay) Texture_SetKind(texture, 10);
    Texture_Bind(0, texture);
    const int32_t first = batch->lowestVertex;
    // Rejects a start beyond the mesh: with 10 vertices and a lowest vertex of 12, the remainder
    // of -2 would turn into a huge unsigned count.
    if (first < 0 || first > mesh->vertexCount || batch->indexCount <= 0) continue;
    // Batch indices are relative to the batch's lowest vertex. With firstVertex 500, lowestVertex
    // 20 and 80 vertices, the draw starts at 520 with 60 vertices, and index 5 means mesh vertex
    // 25.
    Gfx_DrawIndexedVertexBuffer(kTriangleList, buffer, static_cast<uint32_t>(mesh->firstVertex + first),
                                static_cast<uint32_t>(mesh->vertexCount - first), batch->indices,
                                static_cast<uint32_t>(batch->indexCount));
    polygons += batch->indexCount / 3;
  }
  Render_AddScenePolygons(polygons);
}

// The mask has two parts: bits 0 to 6 test the same bits of the group, and bits from 7 up test
// group bits from 9 up. Mask 0x81 therefore selects faces with group bit 0 or bit 9 set, and mask
// 0 selects none.
void SetFaceVariant(Mesh* mesh, int32_t mask, int32_t variant, bool second) {
  if (!mesh || !mesh->faces) return;
  const auto low = static_cast<uint32_t>(mask) & 0x7Fu;
  const auto high = static_cast<uint32_t>(mask) >> 7;
  for (int32_t f = 0; f < mesh->faceCount; ++f) {
    MeshFace& face = mesh->faces[f];
    const uint32_t g = face.group;
    if ((g & low) == 0 && ((g >> 9) & high) == 0) continue;
    (second ? face.stage1Variant : face.stage0Variant) = variant;
  }
}

}  // namespace

// ---- Texture stages ----

void Texture_ApplyStagePreset(int stage, TextureSurface* texture) {
  if (!DeviceStage(stage)) return;
  const auto s = static_cast<uint32_t>(stage);
  // Returning here skips the blend, so a null texture keeps the pair set earlier.
  if (!texture) {
    DisableStage(s);
    return;
  }
  const StagePreset* p = FindPreset(texture->kind);
  // An unknown kind leaves the stage with its previous settings, although Texture_Bind has already
  // set the texture.
  if (!p) return;
  SetStageOps(s, p->colourOp, p->colourArg1, p->colourArg2, p->alphaOp, p->kind == 8 ? kArgCurrent : p->colourArg2);
  if (p->src >= 0) Render_SetBlend(p->src, p->dest);
  Gfx_SetTexCoordIndex(s, p->coordIndex);
  // Writing 0 for the other kinds clears what a kind 11 texture left on the stage.
  Gfx_SetTexTransformFlags(s, p->kind == 11 ? 3 : 0);
  switch (p->kind) {
    case 0: {
      const uint32_t filtering = gpDisplaySettings->flags;
      // Bit 0 wins over bit 1: flags 3 select filter 2, flags 2 select 3, and neither bit selects
      // 1.
      Gfx_SetMipFilter(s, (filtering & 1) ? 2 : (filtering & 2) ? 3 : 1);
      Gfx_SetMipLodBias(s, 0);
      break;
    }
    case 8:
      // The four entries form an identity matrix, and luminance scale 1 with offset 0 adds no
      // change of its own.
      Gfx_SetBumpMatrix(s, 0, 1.0f);
      Gfx_SetBumpMatrix(s, 1, 0.0f);
      Gfx_SetBumpMatrix(s, 2, 0.0f);
      Gfx_SetBumpMatrix(s, 3, 1.0f);
      Gfx_SetBumpLumScale(s, 1.0f);
      Gfx_SetBumpLumOffset(s, 0.0f);
      break;
    case 9:
      Gfx_SetMinFilter(s, 2);
      Gfx_SetMagFilter(s, 2);
      break;
    default:
      break;
  }
}

void Texture_Bind(int stage, TextureSurface* texture) {
  if (gsBindCache.stage == stage && gsBindCache.texture == texture) return;
  // Recorded before the stage check, so a stage other than 0 or 1 also replaces the cached pair
  // while the device stays untouched.
  gsBindCache = {texture, stage};
  if (!DeviceStage(stage)) return;
  Gfx_SetTexture(static_cast<uint32_t>(stage), texture ? texture->texture : nullptr);
  Texture_ApplyStagePreset(stage, texture);
}

// Call this after device stages change behind the cache; otherwise a bind of the remembered pair
// would be skipped.
void Render_ForgetTextureBinding() { gsBindCache = BindCache{}; }

void Texture_SetRenderTarget(TextureSurface* texture) { Gfx_SetRenderTarget(texture ? texture->texture : nullptr); }

// Overrides the preset's coordinate set until the next bind on this stage that misses the cache
// and applies a preset again.
void Render_SetTexCoordSet(int stage, uint32_t index) {
  if (!DeviceStage(stage)) return;
  Gfx_SetTexCoordIndex(static_cast<uint32_t>(stage), index);
  Gfx_SetTexTransformFlags(static_cast<uint32_t>(stage), 0);
}

// The colour bytes of the factor are zero: an alpha of 128 gives 0x80000000.
void Render_SetTextureFactorAlpha(const uint8_t colour[4]) {
  Gfx_SetTextureFactor(static_cast<uint32_t>(colour[3]) << 24);
}

namespace {
uint8_t gaShadowColourBytes[4];
}  // namespace

void Render_SetShadowColourBytes(const uint8_t colour[4]) { std::memcpy(gaShadowColourBytes, colour, 4); }

// ---- Meshes ----

void Mesh_DrawBatches(Mesh* mesh) {
  if (mesh) DrawBatches(mesh, false);
}
void Mesh_DrawBatchesAsOverlay(Mesh* mesh) {
  if (mesh) DrawBatches(mesh, true);
}
void Mesh_DrawFacesByTexture(Mesh* mesh) {
  if (mesh) DrawFaces(mesh, false);
}
void Mesh_DrawFacesClamped(Mesh* mesh) {
  if (mesh) DrawFaces(mesh, true);
}

// Affects the face drawing paths, which look up stage0Variant on each draw. Batches took their
// slot from textureSlots[0] when built and do not follow it.
void Model_SetFaceTexture(Mesh* mesh, int32_t mask, int32_t variant) { SetFaceVariant(mesh, mask, variant, false); }
void Model_SetFaceTexture2(Mesh* mesh, int32_t mask, int32_t variant) { SetFaceVariant(mesh, mask, variant, true); }

void Model_SetMeshParam(Mesh* mesh, int32_t value) {
  if (mesh) mesh->parameter = value;
}
