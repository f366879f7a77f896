// Reflections on reflective meshes: the environment texture and cube-map sets, and the
// second pass Mesh_Draw runs, either a cube map per car sampled by reflection vector or
// the static environment texture with coordinates computed here on the CPU.
#include <cstdio>
#include <cstring>

#include "core/fxround.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/archive.h"
#include "host/gamefile.h"
#include "host/log.h"
#include "host/util.h"
#include "render/reflect_internal.h"
#include "render/render.h"
#include "render/view_internal.h"

// The -1 entries are spelled out because an omitted one would be zero, which names environment set
// 0.
ReflectState gsReflect = {64, -1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 1};

namespace {

constexpr uint32_t kTriangleList = 4;
constexpr int kScratchIndices = 2000;

uint16_t gaReflectIndices[kScratchIndices];

// Null covers both a slot outside the table and an empty one, so callers need only one test.
TextureSurface* SlotRecord(int32_t slot) {
  if (slot < 0 || slot >= kDeviceTextureSlots) return nullptr;
  return gsDeviceResources.textureSlots[slot];
}

// The face's stage-1 texture slot; -1 for none or a variant outside the ten slots.
int32_t Stage1Slot(const MeshFace& face) {
  const int32_t v = face.stage1Variant;
  if (v < 0 || v >= 10) return -1;
  // An empty slot also becomes -1, so a run with a slot of 0 or more has a record to bind.
  return SlotRecord(face.textureSlots[v]) ? face.textureSlots[v] : -1;
}

GfxVertexBuffer* PooledBuffer(const Mesh* mesh) {
  if (mesh->vertexBuffer < 0 || mesh->vertexBuffer >= kDeviceVertexPoolSize) return nullptr;
  return gsDeviceResources.vertexPool[mesh->vertexBuffer];
}

// A count of 0 is normal: DrawFaceRuns also calls this before its first run and after faces
// without a texture.
void DrawRun(const Mesh* mesh, int count) {
  GfxVertexBuffer* buffer = PooledBuffer(mesh);
  if (count == 0 || !buffer) return;
  Gfx_DrawIndexedVertexBuffer(kTriangleList, buffer, static_cast<uint32_t>(mesh->firstVertex),
                              static_cast<uint32_t>(mesh->vertexCount), gaReflectIndices, static_cast<uint32_t>(count));
}

// Walks the faces in runs of one stage-1 texture; `bind` sets the stages for a new
// texture. Faces without one are left out.
void DrawFaceRuns(const Mesh* mesh, void (*bind)(TextureSurface* texture)) {
  // Differs from -1 as well as from every slot, so the first face opens a run even when it has no
  // stage-1 texture.
  constexpr int32_t kNoRun = -2;
  int32_t current = kNoRun;
  int count = 0;
  for (int32_t i = 0; i < mesh->faceCount; ++i) {
    const MeshFace& face = mesh->faces[i];
    const int32_t slot = Stage1Slot(face);
    if (slot != current) {
      // The collected faces must go out before `bind` changes the texture, or they would be drawn
      // with the next run's.
      DrawRun(mesh, count);
      count = 0;
      current = slot;
      if (slot >= 0) bind(SlotRecord(slot));
    }
    if (slot < 0) continue;
    // A run longer than the scratch is drawn in parts.
    if (count + 3 > kScratchIndices) {
      // 666 faces fill 1998 indices and one more would need 2001. The texture stays bound, so the
      // rest of the run needs no new bind.
      DrawRun(mesh, count);
      count = 0;
    }
    for (int k = 0; k < 3; ++k) gaReflectIndices[count++] = face.vertexIndices[k];
    Render_AddScenePolygons(1);
  }
  // No texture change follows the last run, so it is drawn here.
  DrawRun(mesh, count);
}

void BindCubeStage1(TextureSurface* texture) {
  // The kind is set before the bind because the stage preset follows it. The cube itself is
  // already on stage 0, bound once for the whole mesh.
  Texture_SetKind(texture, 5);
  if (gsReflect.secondStage) Texture_Bind(1, texture);
}

// With bump mapping the face's texture takes stage 0 and the environment stage 1; without it they
// swap. The caller has checked that the environment record exists.
void BindEnvStages(TextureSurface* texture) {
  TextureSurface* environment = SlotRecord(gsReflect.environmentSlot);
  if (gpDisplaySettings->flags & kDisplayBumpMapping) {
    Texture_SetKind(texture, 8);
    Texture_Bind(0, texture);
    Texture_SetKind(environment, 9);
    if (gsReflect.secondStage) Texture_Bind(1, environment);
  } else {
    Texture_SetKind(environment, 4);
    Texture_Bind(0, environment);
    Texture_SetKind(texture, 5);
    if (gsReflect.secondStage) Texture_Bind(1, texture);
  }
}

// Restores clamping and empties stages 1 and 2; the translucency both passes switch on is left on.
void EndReflection() {
  Device_SetTextureClamp(1);
  Texture_Bind(1, nullptr);
  Texture_Bind(2, nullptr);
}

// The device matrix as 16.16 with its translation row zeroed.
FxMatrix DeviceOrientation(uint32_t type) {
  GfxMatrix m;
  Gfx_GetTransform(type, &m);
  // Reflection vectors are directions, so only the rotation part may act on them.
  m.m[12] = m.m[13] = m.m[14] = 0.0f;
  FxMatrix out;
  Math_MatrixFromFloat(&out, m.m);
  return out;
}

// Tries the archive by base name, then the disk by full path, so that Texture_Load is called only
// for a file that is there.
bool EnvironmentTextureExists(const Archive* archive, const char* path) {
  char name[300];
  if (archive && archive->loaded) {
    const char* slash = std::strrchr(path, '\\');
    std::snprintf(name, sizeof name, "%s", slash ? slash + 1 : path);
    char* dot = std::strrchr(name, '.');
    // For "data\env.tga" the name is "env.tga" and the stem 3, so "env.dds" and then "env.tga" are
    // looked up.
    const size_t stem = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    for (const char* extension : {".dds", ".tga"}) {
      std::snprintf(name + stem, sizeof name - stem, "%s", extension);
      uint32_t size = 0;
      if (Archive_FindExact(archive, name, &size)) return true;
    }
  }
  const size_t length = std::strlen(path);
  // Drops the last four characters, whatever they are: "data\env.tga" has 12, keeps 8 and becomes
  // "data\env.DDS". A shorter path is kept whole.
  const size_t keep = length >= 4 ? length - 4 : length;
  for (const char* extension : {".DDS", ".TGA"}) {
    std::snprintf(name, sizeof name, "%.*s%s", static_cast<int>(keep), path, extension);
    if (GameFile_Exists(name)) return true;
  }
  return false;
}

}  // namespace

EnvironmentSet* Reflect_GetMeshSet(const Mesh* mesh) {
  // Three bits give 0-7, so a mesh can reach only the first eight table entries; one whose bits
  // were never set uses entry 0.
  const int32_t index = gsReflect.setTable[(mesh->flags >> 15) & 7];
  if (index < 0 || index >= kDeviceEnvironmentSets) return nullptr;
  return gsDeviceResources.environmentSets[index];
}

// Uses the environment size current at the call. On failure the faces keep their size but have
// null textures, which makes Mesh_DrawCubeReflection fall back and Texture_RecreateCubeMaps try
// again.
void Reflect_CreateCube(EnvironmentSet* set) {
  const int32_t size = gsReflect.environmentSize;
  const DeviceTextureFormat* format = gsDeviceResources.formatOpaque;
  GfxTexture* cube = format ? Gfx_CreateTexture(size, size, format->format, 1, kGfxTexRenderTarget | kGfxTexCube) : nullptr;
  if (!cube) Log_Print("render: environment cube of %dx%d not created", size, size);
  for (int f = 0; f < 6; ++f) {
    TextureSurface& face = set->faces[f];
    face.width = face.height = static_cast<int16_t>(size);
    // Face 0 holds the cube texture itself, so binding face 0 binds the whole cube.
    face.texture = cube ? (f == 0 ? cube : Gfx_GetTextureFace(cube, f)) : nullptr;
  }
}

EnvironmentSet* Texture_CreateCubeMapSet() {
  DeviceResources& r = gsDeviceResources;
  int32_t index = 0;
  while (index < kDeviceEnvironmentSets && r.environmentSets[index]) ++index;
  if (index == kDeviceEnvironmentSets) {
    Log_Print("render: all %d environment sets in use", kDeviceEnvironmentSets);
    return nullptr;
  }
  auto* set = static_cast<EnvironmentSet*>(Util_Alloc(sizeof(EnvironmentSet)));
  if (!set) return nullptr;
  // Here slotIndex holds the set's index, not a texture slot; Texture_LoadEnvironmentMap copies it
  // into the set table.
  for (TextureSurface& face : set->faces) face.slotIndex = index;
  Reflect_CreateCube(set);
  // The set is registered even when its cube could not be created, so it can be filled later.
  r.environmentSets[index] = set;
  ++gsDeviceCounters.environmentSetCount;
  return set;
}

void Texture_RecreateCubeMaps() {
  for (EnvironmentSet* set : gsDeviceResources.environmentSets) {
    // Sets keep their address and index, so the set table stays valid; those with a live cube are
    // skipped.
    if (set && !set->faces[0].texture) Reflect_CreateCube(set);
  }
}

int Texture_LoadEnvironmentMap(const char* path, int count, Archive* archive, int size) {
  // Must come before the sets are created, since Reflect_CreateCube reads it.
  gsReflect.environmentSize = size;
  for (int32_t& entry : gsReflect.setTable) entry = -1;
  if (count > 0 && (gpDisplaySettings->flags & kDisplayDynamicEnvironment)) {
    for (int i = 0; i < count && i < kReflectSetEntries; ++i) {
      const EnvironmentSet* set = Texture_CreateCubeMapSet();
      // Entries not reached stay -1, and their meshes use the static environment texture.
      if (!set) break;
      gsReflect.setTable[i] = set->faces[0].slotIndex;
    }
  }
  // A missing file would stop the program as a required one: it only leaves no map.
  if (!path || !EnvironmentTextureExists(archive, path)) return 0;
  TextureSurface* record = Texture_Load(archive, path, nullptr, nullptr, 0, 0x8000);
  if (!record) return 0;
  gsReflect.environmentSlot = record->slotIndex;
  Texture_SetKind(record, 4);
  return 1;
}

void Model_SetCubeMapSet(SceneNode* node, int entry) {
  auto mark = [entry](SceneNode* n) {
    if (n->type != kSceneNodeMesh || !n->payload) return;
    Mesh* mesh = static_cast<Mesh*>(n->payload);
    // 0x38000 is 7 << 15. Entry 3 stores 0x18000, and entry 9 wraps to 1; the other flags are
    // kept.
    mesh->flags = (mesh->flags & ~0x38000u) | (static_cast<uint32_t>(entry & 7) << 15);
  };
  if (!node) return;
  mark(node);
  for (SceneNode* child = node->firstChild; child; child = child->nextSibling) {
    // Follows first children only, so siblings below a child keep their old entry.
    for (SceneNode* n = child; n; n = n->firstChild) mark(n);
  }
}

void Render_SetSecondStage(int flag) { gsReflect.secondStage = flag; }

// The result depends on the camera, so it is computed anew for each pass. Vertices shared by faces
// are simply recomputed: position and normal are the inputs, and uv2 is only written.
void Mesh_ComputeReflectionUVs(Mesh* mesh) {
  GfxMatrix view, world;
  Gfx_GetTransform(2, &view);
  Gfx_GetTransform(1, &world);
  float m[16];
  Math_MulFloatMatrix(m, view.m, world.m);
  for (int32_t i = 0; mesh->vertices && i < mesh->faceCount; ++i) {
    for (uint16_t index : mesh->faces[i].vertexIndices) {
      if (index >= mesh->vertexCount) continue;
      MeshVertex& v = mesh->vertices[index];
      float s[3];
      for (int k = 0; k < 3; ++k) s[k] = Fx_MulF(Fx_AddF(v.position[k], v.normal[k]), 0.5f);
      float t[2];
      for (int c = 0; c < 2; ++c) {
        // The matrix's translation is left out. With identity transforms, position (0, 0, 0) and
        // normal (0, 1, 0) give s = (0, 0.5, 0), t = (0, 0.5) and uv2 = (0.5, 0.25).
        t[c] = Fx_AddF(Fx_AddF(Fx_MulF(s[0], m[c]), Fx_MulF(s[1], m[4 + c])), Fx_MulF(s[2], m[8 + c]));
      }
      v.uv2[0] = Fx_MulF(Fx_AddF(1.0f, t[0]), 0.5f);
      v.uv2[1] = Fx_MulF(Fx_SubF(1.0f, t[1]), 0.5f);
    }
  }
  GfxVertexBuffer* buffer = PooledBuffer(mesh);
  if (!buffer || mesh->vertexCount <= 0) return;
  GfxModelVertex* out = Gfx_LockVertexBuffer(buffer);
  if (!out) return;
  // A range that does not fit the buffer is not copied, but the buffer is still unlocked. The sum
  // is made in size_t so that it cannot overflow 32 bits.
  if (mesh->firstVertex >= 0 && static_cast<size_t>(mesh->firstVertex) + static_cast<size_t>(mesh->vertexCount) <=
                                    buffer->vertices.size()) {
    static_assert(sizeof(GfxModelVertex) == sizeof(MeshVertex));
    std::memcpy(out + mesh->firstVertex, mesh->vertices, sizeof(MeshVertex) * static_cast<size_t>(mesh->vertexCount));
  }
  Gfx_UnlockVertexBuffer(buffer);
}

void Mesh_DrawEnvReflection(Mesh* mesh) {
  if (!mesh || !mesh->faces) return;
  // Comes before the draw because DrawRun reads the pooled copy of the vertices, not the mesh's
  // own.
  Mesh_ComputeReflectionUVs(mesh);
  Render_SetTranslucent(1);
  Device_SetTextureClamp(0);
  // Without an environment texture no face is drawn, and BindEnvStages never meets a null
  // environment.
  if (SlotRecord(gsReflect.environmentSlot)) DrawFaceRuns(mesh, BindEnvStages);
  EndReflection();
}

void Mesh_DrawCubeReflection(Mesh* mesh) {
  if (!mesh || !mesh->faces) return;
  // With the dynamic environment off, no set is looked up and the mesh takes the static path
  // below.
  EnvironmentSet* set = (gpDisplaySettings->flags & kDisplayDynamicEnvironment) ? Reflect_GetMeshSet(mesh) : nullptr;
  if (!set || !set->faces[0].texture) {
    Mesh_DrawEnvReflection(mesh);
    return;
  }
  // Reflection vectors come in camera space; the texture matrix turns them back into
  // the mesh's own frame, where the cube was rendered.
  const FxMatrix world = DeviceOrientation(1), view = DeviceOrientation(2);
  FxMatrix both, inverse;
  Math_MulMatrix(&both, &world, &view);
  Math_InvertMatrix(&inverse, &both);
  GfxMatrix texture;
  Math_MatrixToFloat(texture.m, &inverse);
  Gfx_SetTransform(16, texture);
  Gfx_SetNormalizeNormals(true);
  Gfx_SetLocalViewer(true);
  Render_SetTranslucent(1);
  Device_SetTextureClamp(0);
  // Face 0 stands for the whole cube, and its kind must be set before the bind.
  Texture_SetKind(&set->faces[0], 11);
  Texture_Bind(0, &set->faces[0]);
  DrawFaceRuns(mesh, BindCubeStage1);
  EndReflection();
  // Stage 0 would otherwise keep transforming coordinates in later draws. The two switches below
  // go back to false, not to an earlier value.
  Gfx_SetTexTransformFlags(0, 0);
  Gfx_SetNormalizeNormals(false);
  Gfx_SetLocalViewer(false);
}

void Reflect_ResetState() {
  gsReflect = ReflectState{64, -1, {}, 1};
  // The empty braces above zero the table, and 0 is a valid set index, so each entry is set to -1.
  // The sets and textures themselves are not released.
  for (int32_t& entry : gsReflect.setTable) entry = -1;
}
