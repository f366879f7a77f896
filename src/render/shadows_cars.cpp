// Shadows cast onto cars: registered car nodes emit their light-facing triangles once per
// frame, and each nearby caster projects them onto its own plane to give them texture
// coordinates in its image. The triangles of all cars share one locked vertex buffer,
// drawn per view in runs of one texture and view mask.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/fxmath.h"
#include "host/host.h"
#include "render/render.h"
#include "render/shadows_internal.h"

namespace {

// Registration stops at 29 of 30 receivers and proxy building at 9 of 10 meshes, so at least one
// slot in each table stays null.
constexpr int kReceiverSlots = 30, kMaxReceivers = 29;
constexpr int kProxySlots = 10, kMaxProxies = 9;
constexpr int kMaxGathered = 99;
constexpr int kMaxDrawEntries = 300;
constexpr uint32_t kShadowBufferVertices = 28800;
// Offset along the vertex normal, in mesh units, that keeps the shadow triangles from lying in the
// same plane as the car surface they cover.
constexpr float kLift = 0.005f;
constexpr int32_t kTextureKindShadow = 10;
constexpr uint32_t kCullNone = 1;
constexpr uint32_t kTriangleList = 4;

// Working data for one mesh node of a car. The triangles array points into emitted, so texture
// coordinates written once per emitted vertex reach every triangle sharing it. The mesh is
// borrowed and may be a proxy instead of the node's own payload.
struct ShadowPart {
  float light[3], normal[3], up[3], across[3];  // in the node's frame
  Mesh* mesh;
  SceneNode* node;
  float* normals;   // 3 per mesh vertex
  float* lifted;    // 3 per mesh vertex
  float* facing;    // 1 per mesh vertex
  float* emittedPositions;  // 3 per emitted vertex, local frame
  MeshVertex* emitted;
  MeshVertex** triangles;  // 3 per mesh face
  uint16_t triangleCount, vertexCount;
  int32_t dirty;
};
static_assert(sizeof(void*) != 8 || sizeof(ShadowPart) == 120);

struct ShadowReceiver {
  SceneNode* node;
  ShadowPart* parts;
  uint8_t partCount;
  // Set when at least one part is dirty, so UpdateCarNode can skip the scan of the parts
  // otherwise.
  uint8_t refresh;
  // Set by Shadow_ApplyToCarNode and cleared by the first UpdateCarNode after it, so the triangles
  // are built once however many casters follow.
  uint8_t emit;
};

struct DrawEntry {
  int32_t firstVertex;
  int32_t vertexCount;
  int32_t texture;  // slot of the device's texture table
  uint8_t viewMask;
};
static_assert(sizeof(DrawEntry) == 16);

struct CarShadowState {
  ShadowReceiver* receivers[kReceiverSlots];
  int32_t receiverCount;
  Mesh* proxies[kProxySlots];
  int32_t proxyCount;
  ShadowCaster* gathered[kMaxGathered];
  int32_t gatheredCount;
  DrawEntry entries[kMaxDrawEntries];
  int32_t entryCount;  // the list allows 300
  int32_t currentTexture;  // -1 when no entry is open
  int32_t currentMask;
  GfxModelVertex* vertices;  // the locked shadow buffer, null outside a frame
  int32_t vertexCount;
  uint16_t* emittedOf;  // scratch of the emission, as long as the largest part's mesh
  int32_t emittedOfSize;
};
CarShadowState gsCars{};

// Registration casts the payload to a Mesh and reads its counts without a further test, so the
// payload check here is a precondition for AllocPart.
bool Eligible(const SceneNode* n) {
  return n && n->type == kSceneNodeMesh && n->payload && n->id != 6 && n->id != 14 && n->id != 15;
}

// Matches only the node passed to registration. A child node that supplied one of the parts is not
// found.
ShadowReceiver* ReceiverOf(const SceneNode* node) {
  for (ShadowReceiver* r : gsCars.receivers)
    if (r && r->node == node) return r;
  return nullptr;
}

// The mesh and node are left alone because a part only borrows them; proxy meshes belong to the
// table in gsCars.
void FreePart(ShadowPart& p) {
  Util_Free(p.normals);
  Util_Free(p.lifted);
  Util_Free(p.facing);
  Util_Free(p.emittedPositions);
  Util_Free(p.emitted);
  Util_Free(p.triangles);
}

void FreeReceiver(ShadowReceiver* r) {
  if (!r) return;
  for (int i = 0; r->parts && i < r->partCount; ++i) FreePart(r->parts[i]);
  Util_Free(r->parts);
  Util_Free(r);
}

void FreeProxy(Mesh* m) {
  if (!m) return;
  Util_Free(m->vertices);
  Util_Free(m->faces);
  Util_Free(m);
}

// Sizes the buffers for the worst case: each mesh vertex is emitted at most once and each face
// gives at most one triangle. The extra byte keeps an empty mesh from requesting zero bytes. On
// false the part may be half filled, and the caller must release it through FreeReceiver.
bool AllocPart(ShadowPart& p, SceneNode* node, Mesh* mesh) {
  p.node = node;
  p.mesh = mesh;
  const uint64_t v = static_cast<uint64_t>(std::max(mesh->vertexCount, 0));
  const uint64_t f = static_cast<uint64_t>(std::max(mesh->faceCount, 0));
  p.normals = static_cast<float*>(Util_Alloc(v * 3 * sizeof(float) + 1));
  p.lifted = static_cast<float*>(Util_Alloc(v * 3 * sizeof(float) + 1));
  p.facing = static_cast<float*>(Util_Alloc(v * sizeof(float) + 1));
  p.emittedPositions = static_cast<float*>(Util_Alloc(v * 3 * sizeof(float) + 1));
  p.emitted = static_cast<MeshVertex*>(Util_Alloc(v * sizeof(MeshVertex) + 1));
  p.triangles = static_cast<MeshVertex**>(Util_Alloc(f * 3 * sizeof(MeshVertex*) + 1));
  if (!p.normals || !p.lifted || !p.facing || !p.emittedPositions || !p.emitted || !p.triangles) return false;
  // Sized at registration so that no frame allocates.
  if (static_cast<int64_t>(v) > gsCars.emittedOfSize) {
    // The scratch only grows: after a mesh of 400 vertices, one of 250 keeps the 400 entries. The
    // result goes through a local so that a failed call does not lose the old pointer.
    auto* grown = static_cast<uint16_t*>(Util_Realloc(gsCars.emittedOf, v * sizeof(uint16_t)));
    if (!grown) return false;
    gsCars.emittedOf = grown;
    gsCars.emittedOfSize = static_cast<int32_t>(v);
  }
  // Written once here because the per-frame code changes only the position, diffuse colour and
  // texture coordinates of these vertices.
  for (uint64_t i = 0; i < v; ++i) p.emitted[i].specular = 0xFF000000u;
  p.dirty = 1;
  return true;
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Rotation, then translation, of a row vector by a float world matrix.
void ToWorld(float out[3], const float p[3], const float m[16]) {
  for (int i = 0; i < 3; ++i) out[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
}

// The clamp matters: a negative count converted straight to unsigned would accept any index.
bool VertexInMesh(const Mesh* m, uint16_t v) { return m->vertices && v < static_cast<uint32_t>(std::max(m->vertexCount, 0)); }

// Copies what emission needs from the mesh. These values are in the mesh's own frame, so they stay
// valid while the car moves and go stale only when the vertices change.
void RefreshPart(ShadowPart& p) {
  const Mesh* m = p.mesh;
  for (int32_t v = 0; m->vertices && v < m->vertexCount; ++v) {
    const MeshVertex& mv = m->vertices[v];
    for (int i = 0; i < 3; ++i) {
      p.normals[3 * v + i] = mv.normal[i];
      p.lifted[3 * v + i] = mv.position[i] + kLift * mv.normal[i];
    }
  }
  p.dirty = 0;
}

uint8_t AlphaByte(float a) { return static_cast<uint8_t>(std::clamp(std::lround(a), 0L, 255L)); }

// Rebuilds the part's light-facing triangles for the current pose. The stage vectors are rotated
// into the node's frame, so lighting and projection can use the stored local normals and
// positions. Each kept vertex is stored twice, local for ProjectOntoCaster and in world space for
// the device.
void EmitPart(ShadowPart& p, int32_t fade) {
  int32_t strength = 0;
  uint8_t shadow[4] = {};
  Scene_GetShadowColour(shadow, &strength);
  const int64_t f = std::clamp<int32_t>(fade, 0, kFxOne);
  // The product of two 16.16 values needs 64 bits before the shift. A strength of 100.0 (6553600)
  // with a fade of 0.5 (32768) gives 3276800, which is 50.0.
  const float full = Fx_FixedToFloat(static_cast<int32_t>((int64_t{strength} * f) >> 16));
  const uint32_t rgb = static_cast<uint32_t>(shadow[0]) << 16 | static_cast<uint32_t>(shadow[1]) << 8 | shadow[2];
  p.triangleCount = 0;
  p.vertexCount = 0;
  const ShadowStage& s = gsShadowStage;
  const float* world = p.node->floatWorldMatrix;
  Math_UnrotateFloatVector(p.light, s.light, world);
  Math_UnrotateFloatVector(p.normal, s.normal, world);
  Math_UnrotateFloatVector(p.up, s.up, world);
  Math_UnrotateFloatVector(p.across, s.across, world);
  const Mesh* m = p.mesh;
  const int32_t vertices = std::max(m->vertexCount, 0);
  for (int32_t v = 0; v < vertices; ++v) p.facing[v] = Dot(&p.normals[3 * v], p.light);
  // Scratch: the emitted index of each mesh vertex, 0xFFFF until emitted.
  uint16_t* emittedOf = gsCars.emittedOf;
  // 0xFFFF marks "not emitted", so a part can emit at most 65535 vertices.
  if (vertices > gsCars.emittedOfSize || vertices > 0xFFFF) return;
  std::fill(emittedOf, emittedOf + vertices, uint16_t{0xFFFF});
  for (int32_t fi = 0; m->faces && fi < m->faceCount; ++fi) {
    const MeshFace& face = m->faces[fi];
    bool lit = false, inMesh = true;
    for (uint16_t v : face.vertexIndices) {
      inMesh = inMesh && VertexInMesh(m, v);
      // The inMesh test comes first so that facing is never read with an index outside the mesh.
      // One lit corner is enough to keep a face.
      lit = lit || (inMesh && p.facing[v] >= 0.0f);
    }
    if (!inMesh || !lit) continue;
    for (int k = 0; k < 3; ++k) {
      const uint16_t v = face.vertexIndices[k];
      if (emittedOf[v] == 0xFFFF) {
        const uint16_t e = p.vertexCount++;
        emittedOf[v] = e;
        MeshVertex& out = p.emitted[e];
        std::memcpy(&p.emittedPositions[3 * e], &p.lifted[3 * v], 3 * sizeof(float));
        const float facing = p.facing[v];
        // Alpha ramps up over the first tenth of the facing value so the shadow has no hard edge
        // where the surface turns from the light. With full at 200, a facing of 0.04 gives 80, 0.1
        // or more gives 200, and a negative value gives 0.
        const uint8_t alpha = facing < 0.0f ? 0 : facing < 0.1f ? AlphaByte(facing * 10.0f * full) : AlphaByte(full);
        out.diffuse = static_cast<uint32_t>(alpha) << 24 | rgb;
        ToWorld(out.position, &p.lifted[3 * v], world);
      }
      p.triangles[3 * p.triangleCount + k] = &p.emitted[emittedOf[v]];
    }
    ++p.triangleCount;
  }
}

// Refresh has to precede emission, which reads the normals and lifted positions it fills. With
// both flags clear the call does nothing, so it is cheap to repeat for each caster.
void UpdateCarNode(ShadowReceiver& r, int32_t fade) {
  if (r.refresh) {
    for (int i = 0; i < r.partCount; ++i)
      if (r.parts[i].dirty) RefreshPart(r.parts[i]);
    r.refresh = 0;
  }
  if (r.emit) {
    for (int i = 0; i < r.partCount; ++i) EmitPart(r.parts[i], fade);
    r.emit = 0;
  }
}

// Needs at least one entry. The length is whatever was written since the entry opened: a first
// vertex of 90 and a running count of 150 give 60.
void CloseEntry() {
  DrawEntry& e = gsCars.entries[gsCars.entryCount - 1];
  e.vertexCount = gsCars.vertexCount - e.firstVertex;
}

// Opens an entry for the texture and mask unless the open one matches; false when the
// list is full.
bool UseEntry(int32_t texture, uint8_t mask) {
  CarShadowState& c = gsCars;
  // Consecutive casters with the same texture and mask share one draw: textures A, A, B under one
  // mask make two entries. The count test keeps a leftover texture and mask from matching when the
  // list is empty.
  if (c.currentTexture == texture && c.currentMask == mask && c.entryCount > 0) return true;
  if (c.entryCount >= kMaxDrawEntries) return false;
  if (c.entryCount > 0) CloseEntry();
  c.entries[c.entryCount++] = {c.vertexCount, 0, texture, mask};
  c.currentTexture = texture;
  c.currentMask = mask;
  return true;
}

struct CasterImage {
  float position[3];
  float xmin, xmax, ymin, ymax, umin, umax, vmin, vmax;
  int32_t texture;
};

// Measures the caster's scaled extents and texture rectangle. The extents start at zero, so they
// include the object's origin. A mesh with no vertices leaves them zero and is then stopped by the
// span test in ProjectOntoCaster.
bool MeasureCaster(const ShadowCaster& c, CasterImage* img) {
  const StageObject* o = c.object;
  const Mesh* m = o ? o->mesh : nullptr;
  if (!m || !m->vertices) return false;
  for (int i = 0; i < 3; ++i) img->position[i] = Fx_FixedToFloat(o->position[i]);
  const float sx = Fx_FixedToFloat(o->shadowScale[0]), sy = Fx_FixedToFloat(o->shadowScale[1]);
  img->xmin = img->xmax = img->ymin = img->ymax = 0.0f;
  img->umin = img->vmin = 10.0f;
  img->umax = img->vmax = -10.0f;
  for (int32_t v = 0; v < m->vertexCount; ++v) {
    const MeshVertex& mv = m->vertices[v];
    img->xmin = std::min(img->xmin, mv.position[0] * sx);
    img->xmax = std::max(img->xmax, mv.position[0] * sx);
    img->ymin = std::min(img->ymin, mv.position[1] * sy);
    img->ymax = std::max(img->ymax, mv.position[1] * sy);
    img->umin = std::min(img->umin, mv.uv[0]);
    img->umax = std::max(img->umax, mv.uv[0]);
    img->vmin = std::min(img->vmin, mv.uv[1]);
    img->vmax = std::max(img->vmax, mv.uv[1]);
  }
  // The first face's texture stands for the whole image. With no faces the slot is -1, for which
  // Shadow_DrawList binds a null texture.
  img->texture = m->faces && m->faceCount > 0 ? m->faces[0].textureSlots[0] : -1;
  return true;
}

// Compares the triangle's bounding box with the image rectangle in texture space, edges included.
// Corners with u of 1.2, 1.3 and 1.4 against a umax of 1.0 leave uLow false and reject it. A
// triangle passing near a corner of the image can be kept without touching it.
bool Overlaps(const MeshVertex* const t[3], const CasterImage& img) {
  bool uLow = false, uHigh = false, vLow = false, vHigh = false;
  for (int k = 0; k < 3; ++k) {
    uLow = uLow || t[k]->uv[0] <= img.umax;
    uHigh = uHigh || t[k]->uv[0] >= img.umin;
    vLow = vLow || t[k]->uv[1] <= img.vmax;
    vHigh = vHigh || t[k]->uv[1] >= img.vmin;
  }
  return uLow && uHigh && vLow && vHigh;
}

void CopyVertex(GfxModelVertex& out, const MeshVertex& v) {
  out = {v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1], v.normal[2],
         v.diffuse,     v.specular,    v.uv[0],       v.uv[1],       v.uv2[0],      v.uv2[1]};
}

// Slides each emitted vertex along the light onto the plane through the caster's position, then
// turns the point on that plane into image coordinates. Needs the locked buffer and parts already
// emitted by UpdateCarNode.
void ProjectOntoCaster(const ShadowCaster& c, ShadowReceiver& r, uint8_t mask) {
  CasterImage img;
  if (!MeasureCaster(c, &img)) return;
  const float fu = 1.0f + Fx_FixedToFloat(c.uScaleAdd), fv = 1.0f + Fx_FixedToFloat(c.vScaleAdd);
  if (!UseEntry(img.texture, mask)) return;
  // Width is scaled about the origin on both sides, while height is scaled at the top only, so the
  // base stays put. With both factors at 1.5, x from -1 to 1 spans 3 and y from 0 to 4 spans 6.
  const float xspan = img.xmax * fu - img.xmin * fu, yspan = img.ymax * fv - img.ymin;
  // A flat image has no extent to map onto.
  if (xspan == 0.0f || yspan == 0.0f) return;
  for (int pi = 0; pi < r.partCount; ++pi) {
    ShadowPart& p = r.parts[pi];
    if (!p.node->viewMask) continue;
    const float nl = Dot(p.normal, p.light);
    // Light almost parallel to the plane would make the division by nl below blow up.
    if (std::fabs(nl) <= 0.01f) continue;
    const float* world = p.node->floatWorldMatrix;
    const float offset[3] = {img.position[0] - world[12], img.position[1] - world[13], img.position[2] - world[14]};
    float origin[3];
    Math_UnrotateFloatVector(origin, offset, world);
    for (int e = 0; e < p.vertexCount; ++e) {
      const float* q = &p.emittedPositions[3 * e];
      const float d[3] = {q[0] - origin[0], q[1] - origin[1], q[2] - origin[2]};
      // Solves normal · (d + t × light) = 0. For normal (0, 0, 1), light (0, -0.6, 0.8) and d (0,
      // 0, -4), nl is 0.8, t is 5 and the point lands at (0, -3, 0).
      const float t = -Dot(p.normal, d) / nl;
      const float on[3] = {d[0] + t * p.light[0], d[1] + t * p.light[1], d[2] + t * p.light[2]};
      p.emitted[e].uv[0] = img.umin + (img.umax - img.umin) * ((Dot(p.across, on) - img.xmin * fu) / xspan);
      // v runs against the up axis: a point at ymin gets vmax and one at the scaled top gets vmin.
      p.emitted[e].uv[1] = img.vmin + (img.vmax - img.vmin) * (1.0f - (Dot(p.up, on) - img.ymin) / yspan);
    }
    for (int t = 0; t < p.triangleCount; ++t) {
      const MeshVertex* const* tri = &p.triangles[3 * t];
      if (!Overlaps(tri, img)) continue;
      // The buffer's size bounds the frame; later triangles are dropped.
      if (gsCars.vertexCount + 3 > static_cast<int32_t>(kShadowBufferVertices)) return;
      // The vertices are copied now because the next caster overwrites the texture coordinates in
      // the shared emitted array.
      for (int k = 0; k < 3; ++k) CopyVertex(gsCars.vertices[gsCars.vertexCount++], *tri[k]);
    }
  }
}

// The table holds 4096 steps to a full turn, so the mask wraps any angle and adding 1024 to the
// angle gives the cosine.
float SineOf(int32_t angle) { return Fx_FixedToFloat(gaSineTable[angle & 4095]); }

Mesh* BuildProxy(const Mesh* mesh) {
  float zmin = 0.0f, zmax = 0.0f, radius = 0.0f;
  const int32_t vertices = std::max(mesh->vertexCount, 0);
  for (int32_t v = 0; mesh->vertices && v < vertices; ++v) {
    zmin = std::min(zmin, mesh->vertices[v].position[2]);
    zmax = std::max(zmax, mesh->vertices[v].position[2]);
  }
  for (int32_t f = 0; mesh->faces && mesh->vertices && f < mesh->faceCount; ++f) {
    const MeshFace& face = mesh->faces[f];
    int above = 0, below = 0;
    for (uint16_t v : face.vertexIndices) {
      // The counts only rise from here, so 9 in both makes the straddle test below fail and drops
      // the face.
      if (!VertexInMesh(mesh, v)) above = below = 9;
      const float z = VertexInMesh(mesh, v) ? mesh->vertices[v].position[2] : 0.0f;
      above += z > 0.0f;
      below += z < 0.0f;
    }
    // One corner alone on one side of z = 0 and the other two on the other side.
    if (!((above == 1 && below == 2) || (above == 2 && below == 1))) continue;
    const bool loneAbove = above == 1;
    for (uint16_t v : face.vertexIndices) {
      const float* pos = mesh->vertices[v].position;
      // Only the lone corner contributes to the radius. With z values of 2, -1 and -3 one corner
      // is above, so the corner at 2 is measured and the other two are skipped.
      if ((pos[2] > 0.0f) != loneAbove) continue;
      const double x = pos[0], y = pos[1];
      radius = std::max(radius, static_cast<float>(std::sqrt(x * x + y * y)));
    }
  }
  auto* proxy = static_cast<Mesh*>(Util_Alloc(sizeof(Mesh)));
  auto* pv = static_cast<MeshVertex*>(Util_Alloc(22 * sizeof(MeshVertex)));
  auto* pf = static_cast<MeshFace*>(Util_Alloc(20 * sizeof(MeshFace)));
  if (!proxy || !pv || !pf) {
    Util_Free(proxy);
    Util_Free(pv);
    Util_Free(pf);
    return nullptr;
  }
  // The name is the key by which Shadow_GetProxyMesh finds this proxy again.
  std::memcpy(proxy->name, mesh->name, sizeof proxy->name);
  for (int j = 0; j <= 10; ++j) {
    MeshVertex& v = pv[j];
    if (j > 0) {
      // Adding 5 before dividing by 10 rounds to the nearest step: j = 2 gives 4101 / 10 = 410 for
      // 409.6.
      const int32_t t = ((j - 1) * 4096 + 5) / 10;  // round((j - 1) x 409.6)
      v.position[0] = SineOf(t) * radius;
      v.position[1] = SineOf(t + 1024) * radius;
    }
    v.position[2] = zmin;
    v.normal[2] = -1.0f;
    // Vertices 0 to 10 are the lower centre and ring, and 11 to 21 repeat them at zmax with the
    // normal flipped.
    pv[j + 11] = v;
    pv[j + 11].position[2] = zmax;
    pv[j + 11].normal[2] = 1.0f;
  }
  for (int j = 0; j < 10; ++j) {
    // The last wedge joins ring vertex 10 back to 1, closing the disc. Both discs use the same
    // winding; lighting goes by vertex normals, and the shadow pass draws with kCullNone.
    const uint16_t a = static_cast<uint16_t>(j + 1), b = static_cast<uint16_t>(j == 9 ? 1 : j + 2);
    pf[j].vertexIndices[0] = 0;
    pf[j].vertexIndices[1] = a;
    pf[j].vertexIndices[2] = b;
    pf[j + 10].vertexIndices[0] = 11;
    pf[j + 10].vertexIndices[1] = static_cast<uint16_t>(a + 11);
    pf[j + 10].vertexIndices[2] = static_cast<uint16_t>(b + 11);
  }
  proxy->vertices = pv;
  proxy->vertexCount = 22;
  proxy->faces = pf;
  proxy->faceCount = 20;
  return proxy;
}

}  // namespace

// Returns one shared proxy per mesh name, built on first use. When the table is full or building
// fails it returns the mesh itself, so a non-null argument never yields null. The caller must not
// free the result.
Mesh* Shadow_GetProxyMesh(Mesh* mesh) {
  if (!mesh) return nullptr;
  CarShadowState& c = gsCars;
  for (int i = 0; i < c.proxyCount; ++i)
    if (std::strncmp(c.proxies[i]->name, mesh->name, sizeof mesh->name) == 0) return c.proxies[i];
  if (c.proxyCount >= kMaxProxies) return mesh;
  Mesh* proxy = BuildProxy(mesh);
  if (!proxy) return mesh;
  c.proxies[c.proxyCount++] = proxy;
  return proxy;
}

// Returns 1 once the car is in the table, and 0 for a null or already registered node, a full
// table or a failed allocation. A car with no eligible nodes still registers, with zero parts.
int Shadow_RegisterCarNode(SceneNode* node, int highDetail) {
  CarShadowState& c = gsCars;
  if (!node || c.receiverCount >= kMaxReceivers || ReceiverOf(node)) return 0;
  int slot = 0;
  while (slot < kReceiverSlots && c.receivers[slot]) ++slot;
  if (slot >= kReceiverSlots) return 0;
  SceneNode* chosen[256];
  int count = 0;
  if (Eligible(node)) chosen[count++] = node;
  for (SceneNode* child = node->firstChild; child; child = child->nextSibling) {
    int guard = 0;
    // Below each direct child only the chain of first children is followed, not their siblings.
    // The limit of 255 matches the 8-bit partCount, and the guard ends the walk if the links form
    // a loop.
    for (SceneNode* n = child; n && count < 255 && guard < kSceneNodePoolSize; n = n->firstChild, ++guard)
      if (Eligible(n)) chosen[count++] = n;
    if (count >= 255) break;
  }
  auto* r = static_cast<ShadowReceiver*>(Util_Alloc(sizeof(ShadowReceiver)));
  if (!r) return 0;
  r->node = node;
  r->parts = static_cast<ShadowPart*>(Util_Alloc(sizeof(ShadowPart) * static_cast<uint64_t>(count) + 1));
  if (!r->parts) {
    Util_Free(r);
    return 0;
  }
  // Set before the parts are filled so that FreeReceiver covers all of them after a failure. Parts
  // not reached yet must then hold null pointers, which relies on Util_Alloc returning zeroed
  // memory.
  r->partCount = static_cast<uint8_t>(count);
  const bool simplified = !highDetail && node->id <= 4;
  for (int i = 0; i < count; ++i) {
    Mesh* mesh = static_cast<Mesh*>(chosen[i]->payload);
    if (simplified) mesh = Shadow_GetProxyMesh(mesh);
    if (!AllocPart(r->parts[i], chosen[i], mesh)) {
      FreeReceiver(r);
      return 0;
    }
  }
  r->refresh = 1;
  // Stored only after every part succeeded, so lookups never see a half-built receiver.
  c.receivers[slot] = r;
  ++c.receiverCount;
  return 1;
}

// Makes the next emission re-read the mesh's vertices. The mesh is compared by pointer, so for a
// simplified car it must be the proxy, as reported by Shadow_GetReceiverParts.
void Shadow_MarkPartDirty(SceneNode* node, Mesh* mesh) {
  if (!gsShadowStage.loaded) return;
  ShadowReceiver* r = ReceiverOf(node);
  if (!r) return;
  for (int i = 0; i < r->partCount; ++i) {
    if (r->parts[i].mesh != mesh) continue;
    r->parts[i].dirty = 1;
    r->refresh = 1;
    return;
  }
}

// Frees receivers, proxies and scratch, and zeroes the counts so that later apply and draw calls
// find nothing to do. Mesh pointers handed out for proxies are invalid afterwards.
int Shadow_ReleaseCarNodes() {
  CarShadowState& c = gsCars;
  for (ShadowReceiver*& r : c.receivers) {
    FreeReceiver(r);
    r = nullptr;
  }
  for (Mesh*& m : c.proxies) {
    FreeProxy(m);
    m = nullptr;
  }
  Util_Free(c.emittedOf);
  c.emittedOf = nullptr;
  c.emittedOfSize = 0;
  c.receiverCount = c.proxyCount = c.gatheredCount = 0;
  c.vertexCount = 0;
  c.entryCount = 0;
  return 1;
}

// Starts the frame's list and must come before any Shadow_ApplyToCarNode. If the buffer is absent
// or too small, vertices stays null, nothing is projected, and Shadow_EndFrame and Shadow_DrawList
// return at once.
void Shadow_BeginFrame() {
  CarShadowState& c = gsCars;
  if (!gsShadowStage.loaded) return;
  GfxVertexBuffer* buffer = gsDeviceResources.largeBuffer;
  c.vertices = buffer && buffer->vertices.size() >= kShadowBufferVertices ? Gfx_LockVertexBuffer(buffer) : nullptr;
  c.vertexCount = 0;
  c.entryCount = 0;
  c.currentTexture = c.currentMask = -1;
}

// Collects the casters near one car from its grid cell and the eight around it. The list is shared
// and restarts on each call, so the car's Shadow_ApplyToCarNode must run before the next gather.
int Shadow_GatherCasters(SceneNode* node, int32_t radius, int32_t cell) {
  CarShadowState& c = gsCars;
  const ShadowStage& s = gsShadowStage;
  c.gatheredCount = 0;
  if (!node || !node->viewMask || !s.loaded || !s.cellGroups || !ReceiverOf(node)) return 0;
  const int64_t carX = node->worldMatrix[12], carZ = node->worldMatrix[14];
  int32_t w = 0, rows = 0;
  Grid_GetSize(&w, &rows);
  const int32_t around[9] = {cell,         cell - 1,     cell + 1,     cell - w,    cell - w - 1,
                             cell - w + 1, cell + w,     cell + w - 1, cell + w + 1};
  for (int32_t k : around) {
    if (k < 0 || k >= s.cellCount || s.cellGroups[k] < 0 || s.cellGroups[k] >= s.groupCount) continue;
    const ShadowGroup& g = s.groups[s.cellGroups[k]];
    for (int32_t i = 0; i < g.casterCount; ++i) {
      ShadowCaster& caster = g.casters[i];
      if (!caster.object) continue;
      const int64_t dx = carX - caster.footX, dz = carZ - caster.footZ;
      // Measures the offset along the caster plane's normal; the shift returns the 16.16 product
      // to the units of dx. At a distance of 3.0, with radius 2.0 and halfN 1.5, the remaining 1.0
      // is within reach and the caster is kept.
      const int64_t alongN = (int64_t{s.normalXZ[0]} * dx + int64_t{s.normalXZ[1]} * dz) >> 16;
      if ((alongN < 0 ? -alongN : alongN) - radius > caster.halfN) continue;
      const int64_t alongU = (int64_t{s.acrossXZ[0]} * dx + int64_t{s.acrossXZ[1]} * dz) >> 16;
      if ((alongU < 0 ? -alongU : alongU) - radius > caster.halfU) continue;
      if (c.gatheredCount >= kMaxGathered) return c.gatheredCount;
      c.gathered[c.gatheredCount++] = &caster;
    }
  }
  return c.gatheredCount;
}

void Shadow_ApplyToCarNode(SceneNode* node, int32_t fade, uint8_t viewMask) {
  CarShadowState& c = gsCars;
  if (!node || !node->viewMask || !gsShadowStage.loaded || c.gatheredCount == 0) return;
  ShadowReceiver* r = ReceiverOf(node);
  if (!r) return;
  // Requests a fresh emission for this call; the first pass of the loop does it with the given
  // fade and the later casters reuse the result.
  r->emit = 1;
  for (int i = 0; i < c.gatheredCount; ++i) {
    UpdateCarNode(*r, fade);
    if (c.vertices) ProjectOntoCaster(*c.gathered[i], *r, viewMask);
  }
}

void Shadow_EndFrame() {
  CarShadowState& c = gsCars;
  if (!c.vertices) return;
  // The last entry has no successor to close it, so its length is fixed here.
  if (c.entryCount > 0) CloseEntry();
  c.currentTexture = c.currentMask = -1;
  Gfx_UnlockVertexBuffer(gsDeviceResources.largeBuffer);
  c.vertices = nullptr;
}

void Shadow_DrawList(int view) {
  CarShadowState& c = gsCars;
  // A non-null vertices pointer means the buffer is still locked, so drawing has to wait for
  // Shadow_EndFrame. The view range matches the eight bits of viewMask.
  if (c.vertexCount <= 0 || c.vertices || view < 0 || view > 7) return;
  Device_SetZWrite(0);
  Device_SetCullMode(kCullNone);
  GfxMatrix identity{};
  // The buffer already holds world positions, so the world transform must be identity; indices 0,
  // 5, 10 and 15 are the diagonal.
  for (int i = 0; i < 4; ++i) identity.m[5 * i] = 1.0f;
  Gfx_SetTransform(1, identity);
  TextureSurface* bound = nullptr;
  // Tells "nothing bound yet" from "null texture bound", so a first entry without a texture still
  // issues its bind.
  bool anyBound = false;
  for (int i = 0; i < c.entryCount; ++i) {
    const DrawEntry& e = c.entries[i];
    if (e.vertexCount <= 0 || !(e.viewMask & (1u << view))) continue;
    TextureSurface* t = e.texture >= 0 && e.texture < kDeviceTextureSlots ? gsDeviceResources.textureSlots[e.texture]
                                                                          : nullptr;
    if (!anyBound || t != bound) {
      if (t) {
        const int32_t kind = t->kind;
        // The shadow kind applies only while binding; the texture's own kind is put back at once
        // because the surface may be used elsewhere.
        Texture_SetKind(t, kTextureKindShadow);
        Texture_Bind(0, t);
        Texture_SetKind(t, kind);
      } else {
        Texture_Bind(0, nullptr);
      }
      bound = t;
      anyBound = true;
    }
    Gfx_DrawVertexBuffer(kTriangleList, gsDeviceResources.largeBuffer, static_cast<uint32_t>(e.firstVertex),
                         static_cast<uint32_t>(e.vertexCount));
  }
  Texture_Bind(0, nullptr);
  Device_SetZWrite(1);
  Device_SetCullMode(static_cast<uint32_t>(Render_GetDefaultCullMode()));
  Render_ForgetTextureKind();
  Render_ForgetBlendState();
}

// Returns the full part count even when capacity is smaller, so a caller can tell that the list
// was cut short. An unregistered node gives -1, distinct from 0 for a car without parts.
int Shadow_GetReceiverParts(const SceneNode* node, Mesh** meshes, int capacity) {
  const ShadowReceiver* r = ReceiverOf(node);
  if (!r) return -1;
  for (int i = 0; i < r->partCount && i < capacity; ++i) meshes[i] = r->parts[i].mesh;
  return r->partCount;
}
