// The stage cell grid: geometry from the stage container's cells, the cells' object,
// node and track-node lists, cells of points and their neighbours, and the cells a view
// can see.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "host/host.h"
#include "render/render.h"

// Turns a loaded list of equally sized stage cells into a row-and-column grid, threads stage
// objects, scene nodes and track nodes onto per-cell lists, and picks the cells a camera can see.
// Grid_Build has to succeed first: it derives gsStageGrid from the cell centres, and CellOf then
// places points by dividing by that cell size. Nodes move between lists through Grid_AddNode,
// Grid_UpdateNodeCell and Grid_RemoveNode. Grid_ComputeVisibleCells refills the shared visibility
// bits and list for a camera, and Grid_IsCellVisible reads them. Grid_Clear empties the grid
// again.
StageGrid gsStageGrid;
// Has to be filled row by row before Grid_Build runs: row 0 has the highest z, column 0 the lowest
// x, because CellOf computes an index as row * columns + column.
StageCell* gaStageCells[kStageMaxCells];
int32_t gnStageCellCount = 0;
int32_t gbStageGridActive = 0;
int32_t gbStageAllCellsVisible = 0;
// One bit per cell, cell 13 being bit 5 of byte 1. kStageMaxCells must be a multiple of eight, or
// the last cells would have no byte.
uint8_t gaVisibleCellBits[kStageMaxCells / 8];
uint16_t gaVisibleCells[kStageMaxCells];
// Zero means that no visibility has been worked out, and Grid_IsCellVisible then answers yes for
// every cell.
int32_t gnVisibleCellCount = 0;
TrackNode* gpTrackNodes = nullptr;
int32_t gnTrackNodeCount = 0;

namespace {

constexpr int32_t kNeighbourMargin = 0x48000;  // 4.5 units
constexpr int32_t kVisibilityMargin = 16 * kFxOne;

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Tests the slot as well as the range, since CellOf returns 0 even when there are no cells at all.
bool ValidCell(int32_t cell) { return cell >= 0 && cell < gnStageCellCount && gaStageCells[cell]; }

// Unlinks the node from the cell's list; false when it is not in it.
bool Unlink(StageCell* cell, SceneNode* node) {
  // Walks the links rather than the nodes, so removing the head needs no special case: the link
  // being rewritten is then cell->nodes itself.
  for (SceneNode** link = &cell->nodes; *link; link = &(*link)->cellNext) {
    if (*link == node) {
      *link = node->cellNext;
      node->cellNext = nullptr;
      --cell->nodeCount;
      return true;
    }
  }
  return false;
}

// Adds at the tail, so nodes keep the order in which they were added. The node must not be in a
// list already: clearing its cellNext would cut off whatever followed it there.
void Append(StageCell* cell, SceneNode* node) {
  SceneNode** link = &cell->nodes;
  while (*link) link = &(*link)->cellNext;
  *link = node;
  node->cellNext = nullptr;
  ++cell->nodeCount;
}

// Measures the distance from the grid's left edge (originX - half) and its top edge (originZ +
// half), then divides by the cell size. With 16.0 cells the inverse is 4096; a point 20.0 right of
// originX is 28.0 from the edge, and 0x1C0000 * 4096 >> 32 gives column 1. Cell 0 is also the
// answer for an index out of range, so a result of 0 does not prove that the point lies there.
int32_t CellOf(int64_t x, int64_t z) {
  const StageGrid& g = gsStageGrid;
  if (gnStageCellCount <= 0 || g.columns <= 0) return 0;
  // A cell size of 2 gives an inverse of 2^31, which is negative in the signed field; going
  // through uint32_t restores it before widening.
  const uint64_t inverse = static_cast<uint32_t>(g.inverseSize);
  // Distances beyond 2^32 would overflow the product; they fold to nothing useful anyway.
  const auto dz = static_cast<uint64_t>(std::min<int64_t>(Abs64(z - g.originZ - g.halfSize), INT64_C(0xFFFFFFFF)));
  const auto dx = static_cast<uint64_t>(std::min<int64_t>(Abs64(x - g.originX + g.halfSize), INT64_C(0xFFFFFFFF)));
  const auto row = static_cast<int64_t>((dz * inverse) >> 32);
  const auto column = static_cast<int64_t>((dx * inverse) >> 32);
  const auto index = static_cast<int16_t>(static_cast<uint16_t>(row * g.columns + column));
  if (index < 0 || index >= gnStageCellCount) return 0;
  return index;
}

// The neighbour cells of a point in cell c within the margin of its edges.
void Neighbours(int64_t x, int64_t z, int32_t c, int16_t out[3]) {
  // The slots fill in the order side, row, diagonal. In a grid of 4 columns, a point near the left
  // and top edges of cell 5 yields 4, 1 and 0. A neighbour whose index falls outside the grid
  // still takes its slot, as -1, so readers must check each slot and not stop at the first -1.
  out[0] = out[1] = out[2] = -1;
  if (!ValidCell(c)) return;
  const StageCell* cell = gaStageCells[c];
  const int64_t half = gsStageGrid.halfSize, columns = gsStageGrid.columns;
  int found = 0;
  int64_t across = 0;
  auto add = [&](int64_t index) {
    out[found++] = static_cast<int16_t>(index >= 0 && index < gnStageCellCount ? index : -1);
  };
  if (x - kNeighbourMargin < cell->centreX - half) {
    across = -1;
  } else if (x + kNeighbourMargin > cell->centreX + half) {
    across = 1;
  }
  if (across) add(c + across);
  int64_t along = 0;
  // Rows run towards lower z, so nearing the high z edge means the row before, one column count
  // back.
  if (z + kNeighbourMargin > cell->centreZ + half) {
    along = -columns;
  } else if (z - kNeighbourMargin < cell->centreZ - half) {
    along = columns;
  }
  if (along) {
    add(c + along);
    if (across) add(c + along + across);
  }
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Rounds to whole units, so 12.4 becomes 12.0. The clamp to 32767 keeps the product with kFxOne in
// 32 bits, and a NaN or infinity becomes 0 because lrint has no usable result for it.
int32_t UnitsToFx(float units) {
  const double d = std::isfinite(units) ? std::clamp(static_cast<double>(units), -32767.0, 32767.0) : 0.0;
  return static_cast<int32_t>(std::lrint(d)) * kFxOne;
}

// Gives the sign of the cross product of the edge a to b and the line a to p. Differences of
// 32-bit coordinates take 33 bits and their products 66, hence the 128-bit arithmetic.
int SideOf(int64_t ax, int64_t az, int64_t bx, int64_t bz, int64_t px, int64_t pz) {
  const __int128 cross = static_cast<__int128>(bx - ax) * (pz - az) - static_cast<__int128>(bz - az) * (px - ax);
  return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

struct Interval {
  __int128 low, high;
};

// The axis is not normalised, so an extent may only be compared with another taken along the same
// axis.
Interval Project(const int64_t (*points)[2], int count, int64_t nx, int64_t nz) {
  Interval r{0, 0};
  for (int i = 0; i < count; ++i) {
    const __int128 d = static_cast<__int128>(points[i][0]) * nx + static_cast<__int128>(points[i][1]) * nz;
    if (i == 0 || d < r.low) r.low = d;
    if (i == 0 || d > r.high) r.high = d;
  }
  return r;
}

// A view triangle's separating axes (the two grid axes and its three edge normals) and
// its extent along each, worked out once per view.
struct TriangleAxes {
  int64_t axes[5][2];
  Interval extent[5];
};

// Each edge normal is the edge turned a quarter, (-dz, dx). An edge of no length gives the axis
// (0, 0), on which everything projects to 0, so it can never separate the shapes.
TriangleAxes PrepareAxes(const int64_t tri[3][2]) {
  TriangleAxes t{{{1, 0}, {0, 1}}, {}};
  for (int i = 0; i < 3; ++i) {
    const int64_t* a = tri[i];
    const int64_t* b = tri[(i + 1) % 3];
    t.axes[2 + i][0] = -(b[1] - a[1]);
    t.axes[2 + i][1] = b[0] - a[0];
  }
  for (int i = 0; i < 5; ++i) t.extent[i] = Project(tri, 3, t.axes[i][0], t.axes[i][1]);
  return t;
}

// No box edge and no triangle edge separates the two shapes.
bool BoxMeetsTriangle(const int64_t box[4][2], const TriangleAxes& t) {
  // Five axes suffice only because the box is aligned with the grid; a turned box would need its
  // own edge normals too. The comparisons are strict, so shapes that merely touch count as
  // meeting.
  for (int i = 0; i < 5; ++i) {
    const Interval p = Project(box, 4, t.axes[i][0], t.axes[i][1]);
    const Interval& q = t.extent[i];
    if (p.high < q.low || q.high < p.low) return false;
  }
  return true;
}

// Appends without looking for duplicates, so it relies on Grid_ComputeVisibleCells having reset
// the list and visiting each index once.
void MarkVisible(int32_t index, StageCell* cell, int64_t x0, int64_t z0) {
  const __int128 dx = cell->centreX - x0, dz = cell->centreZ - z0;
  // The squared distance in 16.16, cut to its low 32 bits: a centre 10.0 away along x stores
  // 100.0. No root is taken, so compare it only with other squares.
  cell->cameraDistance = static_cast<int32_t>(static_cast<uint32_t>(((dx * dx) >> 16) + ((dz * dz) >> 16)));
  if (index < 0 || index >= gnStageCellCount) return;
  gaVisibleCells[gnVisibleCellCount++] = static_cast<uint16_t>(index);
  cell->visibility[0] = 0;
  cell->visibility[1] = 1;
  gaVisibleCellBits[index >> 3] |= static_cast<uint8_t>(1u << (index & 7));
}

}  // namespace

// Accepts either winding: the point is inside unless it lies on different sides of two edges, and
// a point on an edge counts as inside. For (0,0), (4,0), (0,4), the point (1,1) gives three
// positive sides, while (5,0) gives 0, -1 and 1 and is refused.
int Render_PointInTriangle(int32_t x, int32_t z, const int32_t a[2], const int32_t b[2], const int32_t c[2]) {
  const int s1 = SideOf(a[0], a[1], b[0], b[1], x, z);
  const int s2 = SideOf(b[0], b[1], c[0], c[1], x, z);
  const int s3 = SideOf(c[0], c[1], a[0], a[1], x, z);
  // Without this, a point on the line of a flattened triangle would have three zero sides and pass
  // as inside.
  if (SideOf(a[0], a[1], b[0], b[1], c[0], c[1]) == 0) return 0;  // no area to lie in
  const bool negative = s1 < 0 || s2 < 0 || s3 < 0;
  const bool positive = s1 > 0 || s2 > 0 || s3 > 0;
  return negative && positive ? 0 : 1;
}

namespace {
// About a hundredth of a 16.16 difference, so that the edge products stay in 32 bits.
int64_t Hundredth(int32_t a, int32_t b) { return (static_cast<int64_t>(Math_FxSub(a, b)) * 0x28F0000) >> 32; }

// A triangle for the point test: its bounds, and each edge's start and hundredths of its
// run, which every point tested against it shares.
struct PointTriangle {
  int32_t lowX, highX, lowZ, highZ;
  int32_t x[3], z[3];
  int64_t runX[3], runZ[3];
};

PointTriangle PreparePointTriangle(const int32_t t[6]) {
  PointTriangle g{std::min({t[0], t[2], t[4]}), std::max({t[0], t[2], t[4]}), std::min({t[1], t[3], t[5]}),
                  std::max({t[1], t[3], t[5]}), {}, {}, {}, {}};
  for (int i = 0; i < 3; ++i) {
    const int next = (i + 1) % 3;
    g.x[i] = t[2 * i];
    g.z[i] = t[2 * i + 1];
    g.runX[i] = Hundredth(t[2 * next], t[2 * i]);
    g.runZ[i] = Hundredth(t[2 * next + 1], t[2 * i + 1]);
  }
  return g;
}

// The sign is the reverse of SideOf: positive when the point is on the right of the edge, with x
// to the right and z up. The subtraction is unsigned so that it wraps instead of overflowing.
int32_t EdgeSide(const PointTriangle& g, int i, int32_t px, int32_t pz) {
  const auto u = static_cast<uint32_t>((Hundredth(px, g.x[i]) * g.runZ[i]) >> 16);
  const auto v = static_cast<uint32_t>((g.runX[i] * Hundredth(pz, g.z[i])) >> 16);
  return static_cast<int32_t>(u - v);
}

// Accepts only one winding, unlike Render_PointInTriangle: corners such as (0,0), (0,100), (100,0)
// work, and the reverse order refuses points inside. The bounds are compared exactly, which limits
// what the coarse edge test can let through.
int PointInPrepared(const PointTriangle& g, int32_t px, int32_t pz) {
  if (px < g.lowX || px > g.highX || pz < g.lowZ || pz > g.highZ) return 0;
  return EdgeSide(g, 0, px, pz) >= 0 && EdgeSide(g, 1, px, pz) >= 0 && EdgeSide(g, 2, px, pz) >= 0 ? 1 : 0;
}
}  // namespace

int Grid_PointInTriangle(const int32_t p[2], const int32_t t[6]) {
  return PointInPrepared(PreparePointTriangle(t), p[0], p[1]);
}

// A null point gives cell 0, the same answer as a point outside the grid.
int32_t Grid_CellOfPoint(const FxVector* point) { return point ? CellOf(point->x, point->z) : 0; }

// The neighbours are set to -1 before the null check, so the caller can read all three slots
// whatever happens; the array itself must not be null.
uint16_t Grid_FindCellAndNeighbours(const FxVector* point, int16_t neighbours[3]) {
  neighbours[0] = neighbours[1] = neighbours[2] = -1;
  if (!point) return 0;
  const int32_t c = CellOf(point->x, point->z);
  Neighbours(point->x, point->z, c, neighbours);
  return static_cast<uint16_t>(c);
}

// Checks everything before it writes anything, so a failed build leaves the cells and the old grid
// values as they were and registers no cleanup. It may be run again on the same cells, since the
// per-cell lists are emptied before they are filled.
int Grid_Build() {
  const int32_t count = gnStageCellCount;
  if (count < 2 || !gaStageCells[0] || !gaStageCells[1]) {
    Log_Print("stage grid: %d cells; a grid needs two or more", count);
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!gaStageCells[i]) {
      Log_Print("stage grid: cell %d missing", i);
      return 0;
    }
  }
  // The spacing in x of the first two cells serves as the cell size on both axes, so cells 0 and 1
  // have to lie side by side.
  const int64_t size = Abs64(static_cast<int64_t>(gaStageCells[1]->centreX) - gaStageCells[0]->centreX);
  // 2^32 / size must fit the 32-bit inverse.
  if (size < 2 || size > INT32_MAX) {
    Log_Print("stage grid: cell size 0x%llx cannot form a grid", static_cast<unsigned long long>(size));
    return 0;
  }
  StageGrid& g = gsStageGrid;
  g.cellSize = static_cast<int32_t>(size);
  g.halfSize = g.cellSize >> 1;
  // The division truncates, so a point exactly on a far edge can stay in the lower cell: a size of
  // 0x300000 gives 1365, and 0x300000 * 1365 is just below 2^32, which is column 0.
  g.inverseSize = static_cast<int32_t>(static_cast<uint32_t>((UINT64_C(1) << 32) / static_cast<uint64_t>(size)));
  g.originX = gaStageCells[0]->centreX;
  g.originZ = gaStageCells[0]->centreZ;
  for (int32_t i = 0; i < count; ++i) {
    g.originX = std::min(g.originX, gaStageCells[i]->centreX);
    g.originZ = std::max(g.originZ, gaStageCells[i]->centreZ);
  }
  // The first cell whose centreZ differs from cell 0 ends the first row. With 12 cells and the
  // first change at index 4, there are 4 columns and 3 rows.
  g.columns = 1;
  if (count > 2 && gaStageCells[1]->centreZ == gaStageCells[0]->centreZ) {
    g.columns = count - 1;
    for (int32_t i = 2; i < count; ++i) {
      if (gaStageCells[i]->centreZ != gaStageCells[0]->centreZ) {
        g.columns = i;
        break;
      }
    }
  }
  g.rows = count / g.columns;
  gbStageGridActive = 1;

  for (int32_t i = 0; i < count; ++i) {
    gaStageCells[i]->objects = nullptr;
    gaStageCells[i]->objectCount = 0;
    gaStageCells[i]->collisionNodes = nullptr;
    gaStageCells[i]->collisionNodeCount = 0;
  }
  for (StageObject* object : gaStageObjects) {
    if (!object) continue;
    // Needs no ValidCell check: CellOf stays within the count, and each slot below it was found
    // filled above. Objects go in at the head, so a cell lists them in reverse table order.
    StageCell* cell = gaStageCells[CellOf(object->position[0], object->position[2])];
    object->next = cell->objects;
    cell->objects = object;
    ++cell->objectCount;
  }
  // Has to come after the geometry is set, because placing the nodes goes through CellOf.
  Grid_AssignNodes();
  for (int32_t i = 0; gpTrackNodes && i < gnTrackNodeCount; ++i) {
    TrackNode* node = &gpTrackNodes[i];
    // Cleared before the check, so a node that is skipped keeps no link from an earlier build.
    node->next = nullptr;
    // A cell index outside the grid would link into no cell at all.
    if (!ValidCell(node->cell)) continue;
    StageCell* cell = gaStageCells[node->cell];
    node->next = static_cast<TrackNode*>(cell->collisionNodes);
    cell->collisionNodes = node;
    ++cell->collisionNodeCount;
  }
  Grid_ComputeCellBounds();
  // Registered only once the build has succeeded, so that the stage's cleanup empties the grid.
  Cleanup_Push(Grid_Clear);
  return 1;
}

// Rebuilds the node lists from nothing. All links and heads are cleared first, since Append walks
// the existing chain. Only direct children of the render root are listed, placed by their local
// matrix, whereas Grid_AddNode and Grid_UpdateNodeCell read the world matrix.
void Grid_AssignNodes() {
  for (int32_t i = 0; i < gnSceneNodeCount && i < kSceneNodePoolSize; ++i)
    if (gaSceneNodePool[i]) gaSceneNodePool[i]->cellNext = nullptr;
  for (int32_t i = 0; i < gnStageCellCount; ++i) {
    if (!gaStageCells[i]) continue;
    gaStageCells[i]->nodes = nullptr;
    gaStageCells[i]->nodeCount = 0;
  }
  const SceneNode* root = gsDeviceResources.renderRoot;
  if (!root) return;
  for (SceneNode* n = root->firstChild; n; n = n->nextSibling) {
    if (n->id == kSceneCameraId) continue;
    const int32_t cell = CellOf(n->localMatrix[12], n->localMatrix[14]);
    if (!ValidCell(cell)) continue;
    n->cell = static_cast<int16_t>(cell);
    Append(gaStageCells[cell], n);
  }
}

void Grid_ComputeCellBounds() {
  const int32_t half = gsStageGrid.halfSize;
  for (int32_t i = 0; i < gnStageCellCount; ++i) {
    StageCell* cell = gaStageCells[i];
    if (!cell) continue;
    const Mesh* mesh = cell->mesh;
    int32_t minX, maxX, minZ, maxZ;
    // Vertex positions are used without adding the cell's centre, so the mesh has to be in stage
    // coordinates. A cell without vertices falls back to its square in the grid.
    if (mesh && mesh->vertices && mesh->vertexCount > 0) {
      float lowX = mesh->vertices[0].position[0], highX = lowX;
      float lowZ = mesh->vertices[0].position[2], highZ = lowZ;
      for (int32_t v = 1; v < mesh->vertexCount; ++v) {
        lowX = std::min(lowX, mesh->vertices[v].position[0]);
        highX = std::max(highX, mesh->vertices[v].position[0]);
        lowZ = std::min(lowZ, mesh->vertices[v].position[2]);
        highZ = std::max(highZ, mesh->vertices[v].position[2]);
      }
      minX = UnitsToFx(lowX);
      maxX = UnitsToFx(highX);
      minZ = UnitsToFx(lowZ);
      maxZ = UnitsToFx(highZ);
    } else {
      minX = Clamp32(static_cast<int64_t>(cell->centreX) - half);
      maxX = Clamp32(static_cast<int64_t>(cell->centreX) + half);
      minZ = Clamp32(static_cast<int64_t>(cell->centreZ) - half);
      maxZ = Clamp32(static_cast<int64_t>(cell->centreZ) + half);
    }
    // The corners go round the rectangle, starting at low x and high z.
    const int32_t bounds[4][2] = {{minX, maxZ}, {maxX, maxZ}, {maxX, minZ}, {minX, minZ}};
    std::memcpy(cell->bounds, bounds, sizeof bounds);
  }
}

int Grid_Clear() {
  // Covers every slot, not just those below gnStageCellCount. Only the mesh batches are released
  // here; the cells themselves are merely forgotten.
  for (int32_t i = 0; i < kStageMaxCells; ++i) {
    if (gaStageCells[i] && gaStageCells[i]->mesh) Model_FreeBatches(gaStageCells[i]->mesh);
    gaStageCells[i] = nullptr;
  }
  gbStageGridActive = 0;
  gnStageCellCount = 0;
  gnVisibleCellCount = 0;
  gsStageGrid = StageGrid{};
  return 1;
}

// Works on a flat triangle seen from above: the camera and the two far corners of its view. A cell
// is kept if one of its corners lies inside, if its enlarged box meets the triangle, or if it is
// next to the camera's cell. With no camera or no grid the list stays empty, which
// Grid_IsCellVisible treats as everything visible.
void Grid_ComputeVisibleCells(const SceneNode* camera) {
  Grid_ResetVisibleCells();
  const StageGrid& g = gsStageGrid;
  if (!camera || g.columns <= 0 || gnStageCellCount <= 0) return;
  const int64_t far = gnProjectionFarFx;
  const int64_t scale = Abs64(gsDeviceResources.projectionFx[0]);
  // Half the view's width at the far distance: a scale of 0.5 (32768) makes it twice far. A scale
  // of 0 or of 1.0 and more falls back to far itself, which also avoids dividing by zero.
  const int64_t wide = (scale >= 1 && scale <= 65535) ? far * 65536 / scale : far;

  const int64_t x0 = camera->worldMatrix[12], z0 = camera->worldMatrix[14];
  const int32_t c = CellOf(x0, z0);
  const int32_t row = c / g.columns, column = c % g.columns;
  FxVector f{camera->worldMatrix[8], 0, camera->worldMatrix[10]};
  Math_NormalizeVector(&f, &f);
  // The view direction turned a quarter in the ground plane, pointing to the side.
  const int64_t sx = f.z, sz = -f.x;
  const int64_t ax = (far * f.x) >> 16, az = (far * f.z) >> 16;
  // A small scale makes wide up to 65536 times far, so this product can pass 64 bits where the one
  // for far does not.
  const auto wx = static_cast<int64_t>((static_cast<__int128>(wide) * sx) >> 16);
  const auto wz = static_cast<int64_t>((static_cast<__int128>(wide) * sz) >> 16);
  const int64_t tri[3][2] = {{x0, z0}, {x0 + ax - wx, z0 + az - wz}, {x0 + ax + wx, z0 + az + wz}};
  const int64_t reach =
      std::max({Abs64(tri[1][0] - x0), Abs64(tri[1][1] - z0), Abs64(tri[2][0] - x0), Abs64(tri[2][1] - z0)});
  // Whole cells covered by the view's longest reach. With 64.0 cells and 200.0 including the
  // margin, n is 3, and the loops cover 4 cells each way; the extra one allows for where in its
  // cell the camera stands.
  const auto n = static_cast<int64_t>(
      (static_cast<unsigned __int128>(reach + kVisibilityMargin) * static_cast<uint32_t>(g.inverseSize)) >> 32);
  // The triangle's corners fit 32 bits for the point test whenever they lie near the grid.
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  const bool narrow = fits(tri[1][0]) && fits(tri[1][1]) && fits(tri[2][0]) && fits(tri[2][1]);
  // When the corners do not fit, these casts lose bits; the narrow flag then keeps the point test
  // from using the result.
  const int32_t view[6] = {static_cast<int32_t>(x0),       static_cast<int32_t>(z0),
                           static_cast<int32_t>(tri[1][0]), static_cast<int32_t>(tri[1][1]),
                           static_cast<int32_t>(tri[2][0]), static_cast<int32_t>(tri[2][1])};
  const PointTriangle viewPoints = PreparePointTriangle(view);
  const TriangleAxes viewAxes = PrepareAxes(tri);

  const int64_t rowEnd = std::min<int64_t>(row + n + 2, g.rows),
                columnEnd = std::min<int64_t>(column + n + 2, g.columns);
  for (int64_t r = std::max<int64_t>(row - n - 1, 0); r < rowEnd; ++r) {
    for (int64_t k = std::max<int64_t>(column - n - 1, 0); k < columnEnd; ++k) {
      const auto index = static_cast<int32_t>(r * g.columns + k);
      if (!ValidCell(index)) continue;
      StageCell* cell = gaStageCells[index];
      bool visible = false;
      for (int i = 0; i < 4 && !visible && narrow; ++i)
        visible = PointInPrepared(viewPoints, cell->bounds[i][0], cell->bounds[i][1]) != 0;
      // No corner inside does not mean out of view: the triangle's tip may lie within the cell, or
      // its sides may cross it.
      if (!visible) {
        int64_t lowX = cell->bounds[0][0], highX = lowX, lowZ = cell->bounds[0][1], highZ = lowZ;
        for (const auto& corner : cell->bounds) {
          lowX = std::min<int64_t>(lowX, corner[0]);
          highX = std::max<int64_t>(highX, corner[0]);
          lowZ = std::min<int64_t>(lowZ, corner[1]);
          highZ = std::max<int64_t>(highZ, corner[1]);
        }
        lowX -= kVisibilityMargin;
        lowZ -= kVisibilityMargin;
        highX += kVisibilityMargin;
        highZ += kVisibilityMargin;
        const int64_t box[4][2] = {{lowX, highZ}, {highX, highZ}, {highX, lowZ}, {lowX, lowZ}};
        visible = BoxMeetsTriangle(box, viewAxes);
      }
      if (!visible) {
        // Adjacent cells are kept whatever the tests said, compared by index distance from the
        // camera's cell.
        const int32_t d = index - c;
        const int32_t cols = g.columns;
        visible = d == 0 || d == 1 || d == -1 || d == cols || d == -cols || d == cols + 1 || d == cols - 1 ||
                  d == -cols + 1 || d == -cols - 1;
      }
      if (visible) MarkVisible(index, cell, x0, z0);
    }
  }
}

int Grid_IsCellVisible(int32_t cell) {
  // These two cases come before the range check, so even an invalid index counts as visible then.
  if (gbStageAllCellsVisible || gnVisibleCellCount == 0) return 1;
  if (cell < 0 || cell >= kStageMaxCells) return 0;
  return (gaVisibleCellBits[cell >> 3] >> (cell & 7)) & 1;
}

// The bit guards against listing a cell twice. The first cell added to an empty list ends the
// state in which everything is visible, so the other cells become hidden.
void Grid_SetCellVisible(int32_t cell) {
  if (cell < 0 || cell >= kStageMaxCells || gnVisibleCellCount >= kStageMaxCells) return;
  const uint8_t bit = static_cast<uint8_t>(1u << (cell & 7));
  if (gaVisibleCellBits[cell >> 3] & bit) return;
  gaVisibleCellBits[cell >> 3] |= bit;
  gaVisibleCells[gnVisibleCellCount++] = static_cast<uint16_t>(cell);
}

void Grid_ResetVisibleCells() {
  std::memset(gaVisibleCellBits, 0, sizeof gaVisibleCellBits);
  gnVisibleCellCount = 0;
}

// Refreshes the neighbours on each call but touches the lists only when the cell changes. A node
// taken out with Grid_RemoveNode has cell -1 and would be listed again here, so stop updating it
// once it is removed.
void Grid_UpdateNodeCell(SceneNode* node) {
  if (!node || gnStageCellCount <= 0) return;
  const int64_t x = node->worldMatrix[12], z = node->worldMatrix[14];
  for (int16_t& n : node->neighbourCells) n = -1;
  int32_t cell = node->cell;
  const int64_t half = gsStageGrid.halfSize;
  // A node exactly on a shared edge is within half a cell of both centres and keeps the cell it
  // had, so it does not hop between lists.
  const bool stays = ValidCell(cell) && Abs64(x - gaStageCells[cell]->centreX) <= half &&
                     Abs64(z - gaStageCells[cell]->centreZ) <= half;
  if (!stays) cell = CellOf(x, z);
  Neighbours(x, z, cell, node->neighbourCells);
  if (cell == node->cell || !ValidCell(cell)) return;
  // Must unlink before appending, because a node has only one cellNext.
  if (ValidCell(node->cell)) Unlink(gaStageCells[node->cell], node);
  Append(gaStageCells[cell], node);
  node->cell = static_cast<int16_t>(cell);
}

// Does not check whether the node is already listed; a node that has a cell belongs in
// Grid_UpdateNodeCell.
void Grid_AddNode(SceneNode* node) {
  if (!node) return;
  const int32_t cell = CellOf(node->worldMatrix[12], node->worldMatrix[14]);
  if (!ValidCell(cell)) return;
  Append(gaStageCells[cell], node);
  node->cell = static_cast<int16_t>(cell);
}

void Grid_RemoveNode(SceneNode* node) {
  if (!node) return;
  if (ValidCell(node->cell)) Unlink(gaStageCells[node->cell], node);
  node->cellNext = nullptr;
  // With cell at -1, a second removal finds no list and does nothing.
  node->cell = -1;
}

void Grid_GetSize(int32_t* columns, int32_t* rows) {
  if (columns) *columns = gsStageGrid.columns;
  if (rows) *rows = gsStageGrid.rows;
}
