// The stage cell grid in the form the scene graph and the lights need of it: cell of a
// point, re-filing moved nodes and the visible-cell set of the view being drawn.
#include <cstring>

#include "render/render.h"

StageGrid gsStageGrid;
StageCell* gaStageCells[kStageMaxCells];
int32_t gnStageCellCount = 0;
int32_t gbStageGridActive = 0;
int32_t gbStageAllCellsVisible = 0;
uint8_t gaVisibleCellBits[kStageMaxCells / 8];
uint16_t gaVisibleCells[kStageMaxCells];
int32_t gnVisibleCellCount = 0;

namespace {

constexpr int32_t kNeighbourMargin = 0x48000;  // 4.5 units

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

bool ValidCell(int32_t cell) { return cell >= 0 && cell < gnStageCellCount && gaStageCells[cell]; }

void Unlink(StageCell* cell, SceneNode* node) {
  for (SceneNode** link = &cell->nodes; *link; link = &(*link)->cellNext) {
    if (*link == node) {
      *link = node->cellNext;
      node->cellNext = nullptr;
      if (cell->nodeCount > 0) --cell->nodeCount;
      return;
    }
  }
}

void Append(StageCell* cell, SceneNode* node) {
  SceneNode** link = &cell->nodes;
  while (*link) link = &(*link)->cellNext;
  *link = node;
  node->cellNext = nullptr;
  ++cell->nodeCount;
}

}  // namespace

int32_t Grid_CellOfPoint(const FxVector* point) {
  const StageGrid& g = gsStageGrid;
  if (!point || gnStageCellCount <= 0 || g.columns <= 0) return 0;
  const int64_t dz = Abs64(static_cast<int64_t>(point->z) - g.originZ - g.halfSize);
  const int64_t dx = Abs64(static_cast<int64_t>(point->x) - g.originX + g.halfSize);
  const uint64_t inverse = static_cast<uint32_t>(g.inverseSize);
  const int64_t row = static_cast<int64_t>((static_cast<uint64_t>(dz) * inverse) >> 32);
  const int64_t column = static_cast<int64_t>((static_cast<uint64_t>(dx) * inverse) >> 32);
  const auto index = static_cast<int16_t>(static_cast<uint16_t>(row * g.columns + column));
  if (index < 0 || index >= gnStageCellCount) return 0;
  return index;
}

int Grid_IsCellVisible(int32_t cell) {
  if (gbStageAllCellsVisible || gnVisibleCellCount == 0) return 1;
  if (cell < 0 || cell >= kStageMaxCells) return 0;
  return (gaVisibleCellBits[cell >> 3] >> (cell & 7)) & 1;
}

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

void Grid_RefileNode(SceneNode* node) {
  if (!node || gnStageCellCount <= 0) return;
  const FxVector at{node->worldMatrix[12], node->worldMatrix[13], node->worldMatrix[14]};
  const int32_t cell = Grid_CellOfPoint(&at);
  for (int16_t& n : node->neighbourCells) n = -1;
  if (!ValidCell(cell)) return;
  const StageCell* c = gaStageCells[cell];
  const int32_t half = gsStageGrid.halfSize, columns = gsStageGrid.columns;
  int found = 0;
  int32_t across = 0;
  auto add = [&](int32_t index) {
    node->neighbourCells[found++] = static_cast<int16_t>(index >= 0 && index < gnStageCellCount ? index : -1);
  };
  if (static_cast<int64_t>(at.x) - kNeighbourMargin < static_cast<int64_t>(c->centreX) - half) {
    across = -1;
  } else if (static_cast<int64_t>(at.x) + kNeighbourMargin > static_cast<int64_t>(c->centreX) + half) {
    across = 1;
  }
  if (across) add(cell + across);
  int32_t along = 0;
  if (static_cast<int64_t>(at.z) + kNeighbourMargin > static_cast<int64_t>(c->centreZ) + half) {
    along = -columns;
  } else if (static_cast<int64_t>(at.z) - kNeighbourMargin < static_cast<int64_t>(c->centreZ) - half) {
    along = columns;
  }
  if (along) {
    add(cell + along);
    if (across) add(cell + along + across);
  }
  if (cell == node->cell) return;
  if (ValidCell(node->cell)) Unlink(gaStageCells[node->cell], node);
  Append(gaStageCells[cell], node);
  node->cell = static_cast<int16_t>(cell);
}

void Grid_GetDimensions(int32_t* width, int32_t* depth) {
  if (width) *width = gsStageGrid.columns;
  if (depth) *depth = gsStageGrid.rows;
}
