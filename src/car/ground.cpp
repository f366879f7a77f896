// Ground queries on the stage's collision mesh. Every sum wraps in 32 bits and every
// product is formed in 64 bits and shifted before it is summed, so the answers are the
// same bits on every build. The mesh is checked once when it is set; the queries then
// read its tables in place, field by field.
#include "car/ground.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "car/car.h"
#include "host/archive.h"
#include "host/log.h"

namespace {

GroundMeshView gsGroundMesh;
bool gbGroundMeshSet = false;

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t LeI16(const uint8_t* p) { return static_cast<int16_t>(Le16(p)); }

inline int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }
inline int32_t Add(int32_t a, int32_t b) { return Math_FxAdd(a, b); }
inline int32_t Sub(int32_t a, int32_t b) { return Math_FxSub(a, b); }

// The stored records, decoded field by field.
struct Node {
  // Read as signed once it is known not to be 0xFFFF, so 0xFFFE is -2 and means an empty leaf, not
  // 65534 triangles.
  uint16_t count;  // 0xFFFF: subdivided
  uint16_t unused;
  // For a subdivided node, the first of 16 consecutive children in the next level's table; for a
  // leaf, the first of its `count` entries in the triangle list.
  int32_t first;
};
static_assert(sizeof(Node) == kGroundNodeSize);

Node ReadNode(const GroundMeshView& m, int level, int32_t index) {
  const uint8_t* p = m.image + m.nodeTable[level] + static_cast<size_t>(index) * kGroundNodeSize;
  return Node{Le16(p), 0, Le32(p + 4)};
}

struct Triangle {
  uint16_t corner[3];
  uint16_t flags;  // bits 0-6: the material
};
static_assert(sizeof(Triangle) == kGroundTriangleSize);
static_assert(sizeof(FxVector) == kGroundVertexSize);

Triangle ReadTriangle(const GroundMeshView& m, int32_t index) {
  const uint8_t* p = m.image + m.triangleTable + static_cast<size_t>(index) * kGroundTriangleSize;
  return Triangle{{Le16(p), Le16(p + 2), Le16(p + 4)}, Le16(p + 6)};
}

// Lays out A, B, C with x, y, z each, so the heights sit at 1, 4 and 7.
void ReadCorners(const GroundMeshView& m, const Triangle& t, int32_t out[9]) {
  for (int c = 0; c < 3; ++c) {
    const uint8_t* v = m.image + m.vertexTable + static_cast<size_t>(t.corner[c]) * kGroundVertexSize;
    out[3 * c] = Le32(v);
    out[3 * c + 1] = Le32(v + 4);
    out[3 * c + 2] = Le32(v + 8);
  }
}

int16_t ListEntry(const GroundMeshView& m, int32_t index) {
  return LeI16(m.image + m.indexList + static_cast<size_t>(index) * 2);
}

bool Fail(char* error, size_t errorSize, const char* format, ...) {
  if (error && errorSize > 0) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, errorSize, format, args);
    va_end(args);
  }
  return false;
}

// Sum of squares, table root, 2^32 / root: the zero vector when either is zero.
FxVector Unit(int32_t x, int32_t y, int32_t z) {
  const uint32_t s = static_cast<uint32_t>(Mul(x, x)) + static_cast<uint32_t>(Mul(y, y)) +
                     static_cast<uint32_t>(Mul(z, z));
  if (s == 0) return FxVector{0, 0, 0};
  const uint32_t l = Math_TableSqrt(s);
  if (l == 0) return FxVector{0, 0, 0};
  // The reciprocal in 16.16: for (3, 4, 0) with a root of 5.0 (327680) it is 13107, about 0.2, and
  // the result is 39321 and 52428, about 0.6 and 0.8.
  const auto r = static_cast<int32_t>(static_cast<uint32_t>((uint64_t{1} << 32) / l));
  return FxVector{Mul(x, r), Mul(y, r), Mul(z, r)};
}

bool InsideCorners(int32_t x, int32_t z, const int32_t* c) {
  const int32_t xa = c[0], za = c[2], xb = c[3], zb = c[5], xc = c[6], zc = c[8];
  // The box test is needed as well as the edges: on a triangle collapsed to a line, points beyond
  // its ends give zero for all three edges and would pass. It also keeps the differences below
  // within the triangle's own size.
  if (x < xa && x < xb && x < xc) return false;
  if (x > xa && x > xb && x > xc) return false;
  if (z < za && z < zb && z < zc) return false;
  if (z > za && z > zb && z > zc) return false;
  const int32_t px[3] = {xa, xb, xc};
  const int32_t pz[3] = {za, zb, zc};
  for (int e = 0; e < 3; ++e) {
    const int q = (e + 1) % 3;
    // Zero or more on the inner side. With A (0,0), B (0,4), C (4,0) in x and z, the point (1,1)
    // gives 4, 8 and 4 and is inside; with B and C swapped it gives -4, -8 and -4. So a triangle
    // whose normal points down does not hold the points within it.
    const int32_t edge = Add(Mul(Sub(x, px[e]), Sub(pz[q], pz[e])), Mul(Sub(z, pz[e]), Sub(0, Sub(px[q], px[e]))));
    if (edge < 0) return false;
  }
  return true;
}

int64_t MeanHeightDistance(int32_t reference, const int32_t* c) {
  const int32_t mean = Add(Add(c[1], c[4]), c[7]) / 3;
  return std::llabs(static_cast<int64_t>(reference) - mean);
}

// Picks among `count` candidates handed out by `at`.
template <class At>
int Pick(const GroundMeshView& m, const FxVector* p, int16_t* triangle, int32_t reference, int count, At at) {
  if (count <= 0) return 0;
  int found = -1;
  int64_t best = 0;
  for (int i = 0; i < count; ++i) {
    const int16_t index = at(i);
    // Lists passed to Collide_PickGroundTriangle are not checked beforehand, so a bad index is
    // skipped here and the rest still count.
    if (index < 0 || index >= m.triangleCount) continue;
    int32_t corners[9];
    ReadCorners(m, ReadTriangle(m, index), corners);
    if (!InsideCorners(p->x, p->z, corners)) continue;
    const int64_t distance = MeanHeightDistance(reference, corners);
    // Overlapping layers are told apart by height: with a reference of 10, mean heights 4 and 12
    // are 6 and 2 away, so the second wins although it is above.
    if (found < 0 || distance < best) {
      found = index;
      best = distance;
    }
  }
  if (found < 0) return 0;
  *triangle = static_cast<int16_t>(found);
  return 1;
}

}  // namespace

// Walks the image in file order, each table's start following from the counts before it. Level
// counts 4, 16, 0, 0, 0 put the node tables at 20, 52 and then 180, the vertex count at 180 and
// the vertices at 184.
bool Ground_Parse(const uint8_t* image, size_t size, GroundMeshView* out, char* error, size_t errorSize) {
  if (!image || size < kGroundHeaderSize) return Fail(error, errorSize, "too short for the header (%zu bytes)", size);
  GroundMeshView m{};
  m.image = image;
  m.size = size;
  m.originX = Le32(image);
  m.originZ = Le32(image + 4);
  size_t at = kGroundHeaderSize;
  for (int level = 0; level < kGroundLevels; ++level) {
    const int16_t n = LeI16(image + 8 + 2 * level);
    if (n < 0) return Fail(error, errorSize, "level %d node count %d is negative", level, n);
    m.nodeCount[level] = n;
    m.nodeTable[level] = at;
    at += static_cast<size_t>(n) * kGroundNodeSize;
  }
  if (at + 4 > size) return Fail(error, errorSize, "node tables end past the file (%zu of %zu bytes)", at, size);
  m.vertexCount = Le16(image + at);
  m.vertexTable = at + 4;
  at = m.vertexTable + static_cast<size_t>(m.vertexCount) * kGroundVertexSize;
  if (at + 4 > size) return Fail(error, errorSize, "%d vertices run past the file", m.vertexCount);
  m.triangleCount = Le16(image + at);
  m.triangleTable = at + 4;
  at = m.triangleTable + static_cast<size_t>(m.triangleCount) * kGroundTriangleSize;
  if (at + 4 > size) return Fail(error, errorSize, "%d triangles run past the file", m.triangleCount);
  m.indexCount = Le32(image + at);
  if (m.indexCount < 0) return Fail(error, errorSize, "triangle list count %d is negative", m.indexCount);
  m.indexList = at + 4;
  // In 64 bits, as a count near 2^31 doubled would wrap a 32-bit size; the last 4 bytes hold the
  // grid's width and depth.
  if (static_cast<uint64_t>(m.indexCount) * 2 + m.indexList + 4 > size) {
    return Fail(error, errorSize, "triangle list of %d entries runs past the file", m.indexCount);
  }
  at = m.indexList + static_cast<size_t>(m.indexCount) * 2;
  m.width = LeI16(image + at);
  m.depth = LeI16(image + at + 2);
  if (m.width <= 0 || m.depth <= 0) return Fail(error, errorSize, "grid of %d by %d cells", m.width, m.depth);
  if (static_cast<int64_t>(m.width) * m.depth > m.nodeCount[0]) {
    return Fail(error, errorSize, "grid of %d by %d cells has only %d top nodes", m.width, m.depth, m.nodeCount[0]);
  }
  for (int level = 0; level < kGroundLevels; ++level) {
    for (int32_t i = 0; i < m.nodeCount[level]; ++i) {
      const Node node = ReadNode(m, level, i);
      if (node.count == kGroundSubdivided) {
        if (level == kGroundLevels - 1) continue;  // finds nothing, harmlessly
        if (node.first < 0 || static_cast<int64_t>(node.first) + 16 > m.nodeCount[level + 1]) {
          return Fail(error, errorSize, "level %d node %d: children %d-%lld outside level %d's %d nodes", level, i,
                      node.first, static_cast<long long>(node.first) + 15, level + 1, m.nodeCount[level + 1]);
        }
        continue;
      }
      // The same signed reading as in Collide_FindGroundTriangle, so a leaf passed as empty here
      // is empty there too and its unchecked `first` is not followed.
      const auto count = static_cast<int16_t>(node.count);
      if (count <= 0) continue;  // empty
      if (node.first < 0 || static_cast<int64_t>(node.first) + count > m.indexCount) {
        return Fail(error, errorSize, "level %d node %d: %d triangles from %d outside the list of %d", level, i,
                    count, node.first, m.indexCount);
      }
    }
  }
  for (int32_t i = 0; i < m.indexCount; ++i) {
    const int16_t t = ListEntry(m, i);
    if (t < 0 || t >= m.triangleCount) {
      return Fail(error, errorSize, "triangle list entry %d names triangle %d of %d", i, t, m.triangleCount);
    }
  }
  for (int32_t i = 0; i < m.triangleCount; ++i) {
    const Triangle t = ReadTriangle(m, i);
    for (uint16_t c : t.corner) {
      if (c >= m.vertexCount) {
        return Fail(error, errorSize, "triangle %d names vertex %u of %d", i, static_cast<unsigned>(c), m.vertexCount);
      }
    }
  }
  if (out) *out = m;
  return true;
}

bool Stage_SetGroundMesh(const uint8_t* image, size_t size, const char* name) {
  // Cleared before anything can fail, so a stage whose mesh is refused does not go on using the
  // previous stage's triangles.
  gbGroundMeshSet = false;
  if (!image) return false;
  char reason[160];
  GroundMeshView m;
  if (!Ground_Parse(image, size, &m, reason, sizeof reason)) {
    Log_Print("ground: %s: %s; the stage has no ground", name ? name : "(ground mesh)", reason);
    return false;
  }
  gsGroundMesh = m;
  gbGroundMeshSet = true;
  return true;
}

bool Stage_LoadGround(const Archive* archive, const char* stageName) {
  if (!archive || !stageName) return Stage_SetGroundMesh(nullptr, 0, nullptr);
  char name[300];
  std::snprintf(name, sizeof name, "%s.hpc", stageName);
  uint32_t size = 0;
  const uint8_t* entry = Archive_FindExact(archive, name, &size);
  return Stage_SetGroundMesh(entry, entry ? size : 0, name);
}

const GroundMeshView* Ground_GetMesh() { return gbGroundMeshSet ? &gsGroundMesh : nullptr; }
int32_t Ground_GetTriangleCount() { return gbGroundMeshSet ? gsGroundMesh.triangleCount : 0; }

int Collide_PointInGroundTriangle(const FxVector* position, int triangle, const int32_t* corners) {
  int32_t own[9];
  if (!corners) {
    if (!gbGroundMeshSet || triangle < 0 || triangle >= gsGroundMesh.triangleCount) return 0;
    ReadCorners(gsGroundMesh, ReadTriangle(gsGroundMesh, triangle), own);
    corners = own;
  }
  return InsideCorners(position->x, position->z, corners) ? 1 : 0;
}

int32_t Collide_GetGroundPlane(const FxVector* position, int triangle, int32_t reference, FxVector* normal,
                               int16_t* material) {
  // Nothing is written on this path, while a vertical triangle below still yields its normal and
  // material.
  if (!gbGroundMeshSet || triangle < 0 || triangle >= gsGroundMesh.triangleCount) return reference;
  const Triangle t = ReadTriangle(gsGroundMesh, triangle);
  if (material) *material = static_cast<int16_t>(t.flags & 0x7f);
  int32_t c[9];
  ReadCorners(gsGroundMesh, t, c);
  // Edges are brought to unit length first, which keeps the cross product's terms small whatever
  // the triangle's size. The product is then only as long as the sine of the angle at A, hence the
  // third Unit.
  const FxVector u = Unit(Sub(c[3], c[0]), Sub(c[4], c[1]), Sub(c[5], c[2]));
  const FxVector w = Unit(Sub(c[6], c[0]), Sub(c[7], c[1]), Sub(c[8], c[2]));
  const FxVector n = Unit(Sub(Mul(u.y, w.z), Mul(u.z, w.y)), Sub(Mul(u.z, w.x), Mul(u.x, w.z)),
                          Sub(Mul(u.x, w.y), Mul(u.y, w.x)));
  if (normal) *normal = n;
  if (n.y == 0) return reference;  // vertical, or degenerate (then the normal is zero)
  // The plane through A solved for y. With A (0, 2, 0), normal (0.6, 0.8, 0) and x = 4, d is 1.6 -
  // 2.4 = -0.8, and divided by 0.8 the height is -1.
  const int32_t d = Sub(Sub(Add(Add(Mul(c[0], n.x), Mul(c[1], n.y)), Mul(c[2], n.z)), Mul(position->x, n.x)),
                        Mul(position->z, n.z));
  return static_cast<int32_t>(static_cast<int64_t>(d) * 65536 / n.y);
}

int Collide_PickGroundTriangle(const FxVector* position, int16_t* triangle, int32_t reference, int count,
                               const int16_t* list) {
  if (!gbGroundMeshSet || !list) return 0;
  return Pick(gsGroundMesh, position, triangle, reference, count, [list](int i) { return list[i]; });
}

int Collide_FindGroundTriangle(const FxVector* position, int16_t* triangle, int32_t reference) {
  if (!gbGroundMeshSet) return 0;
  const GroundMeshView& m = gsGroundMesh;
  const int32_t dx = Sub(position->x, m.originX);
  const int32_t dz = Sub(position->z, m.originZ);
  // A top cell is 256 units, 2^24 in 16.16, so the shift gives the cell. Negative offsets must be
  // refused separately, as they would shift to a negative cell and pass the upper tests.
  if (dx < 0 || dz < 0 || (dx >> 24) >= m.width || (dz >> 24) >= m.depth) return 0;
  Node node = ReadNode(m, 0, (dz >> 24) * m.width + (dx >> 24));
  for (int level = 1; node.count == kGroundSubdivided; ++level) {
    // A last-level node may still be marked subdivided, and there is no deeper table to read.
    if (level == kGroundLevels) return 0;
    // Each level splits a cell by four per side, so children are 64, 16, 4 and 1 units wide.
    // Offsets x 300 and z 10 fall in top column 1, then in children 0, 2 and 11 as the shift goes
    // 22, 20, 18.
    const int s = 24 - 2 * level;
    node = ReadNode(m, level, node.first + ((dz >> s) & 3) * 4 + ((dx >> s) & 3));
  }
  const auto count = static_cast<int16_t>(node.count);
  const int32_t first = node.first;
  return Pick(m, position, triangle, reference, count,
              [first](int i) { return ListEntry(gsGroundMesh, first + i); });
}

// A cached triangle that still holds the point is kept without a search, so under a bridge the
// road stays chosen whatever the reference; the reference picks among layers only when the cache
// misses.
int32_t Collide_GetGroundHeight(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* material,
                                int32_t reference) {
  // A cached index beyond the mesh (left from another stage) counts as none.
  if (*triangle >= Ground_GetTriangleCount()) *triangle = -1;
  if (*triangle < 0) {
    *triangle = -1;
    if (!Collide_FindGroundTriangle(position, triangle, reference)) return reference;
  } else if (!Collide_PointInGroundTriangle(position, *triangle, nullptr)) {
    // The search leaves the index alone when it fails, so the stale triangle has to be dropped
    // here.
    if (!Collide_FindGroundTriangle(position, triangle, reference)) {
      *triangle = -1;
      return reference;
    }
  }
  return Collide_GetGroundPlane(position, *triangle, reference, normal, material);
}

int32_t Collide_GetGroundSurface(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* surface,
                                 int16_t* material, int32_t reference) {
  int16_t own = -1;
  // Seeded with the caller's material because a miss leaves it as is; the surface class then
  // follows the last known material.
  int16_t kind = material ? *material : 0;
  const int32_t height = Collide_GetGroundHeight(position, normal, triangle ? triangle : &own, &kind, reference);
  if (material) *material = kind;
  if (surface) *surface = static_cast<int16_t>(Collide_GetSurfaceClass(static_cast<uint16_t>(kind)));
  return height;
}
