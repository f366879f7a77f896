// The stage grid as the scene graph uses it: cells of points, and nodes re-filed by the
// world update when they move.
#include <vector>

#include "render_test_support.h"

namespace {

// Four cells of 16 units, two rows from the north (z 0, then -16), west to east.
class GridTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    for (int i = 0; i < 4; ++i) {
      cells_[i].centreX = (i % 2) * 16 * kFxOne;
      cells_[i].centreZ = -(i / 2) * 16 * kFxOne;
      gaStageCells[i] = &cells_[i];
    }
    gnStageCellCount = 4;
    gsStageGrid = StageGrid{16 * kFxOne, 8 * kFxOne, 4096, 0, 0, 2, 2};
  }
  void TearDown() override {
    for (int i = 0; i < 4; ++i) gaStageCells[i] = nullptr;
    gnStageCellCount = 0;
    gsStageGrid = StageGrid{};
    DeviceTest::TearDown();
  }
  StageCell cells_[4]{};
};

TEST_F(GridTest, CellsOfPoints) {
  const struct {
    double x, z;
    int32_t cell;
  } cases[] = {
      {-8.0, 0.0, 0},   // the west edge belongs to the cell
      {8.0, 0.0, 1},    {-24.5, 0.0, 1},  // west of the grid folds back
      {3.0, -9.0, 2},   {20.0, -20.0, 3}, {3.0, -40.0, 0},  // past the last row: cell 0
  };
  for (const auto& c : cases) {
    const FxVector p{static_cast<int32_t>(c.x * 65536), 0, static_cast<int32_t>(c.z * 65536)};
    EXPECT_EQ(Grid_CellOfPoint(&p), c.cell) << c.x << ", " << c.z;
  }
  int32_t w = 0, d = 0;
  Grid_GetSize(&w, &d);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(d, 2);
}

TEST_F(GridTest, TheWorldUpdateRefilesMovedNodes) {
  SceneNode* root = Scene_NewNode(nullptr);
  SceneNode* stays = Scene_NewNode(root);
  SceneNode* moves = Scene_NewNode(root);
  for (SceneNode* n : {stays, moves}) {
    n->cell = 0;
    n->cellNext = cells_[0].nodes;
    cells_[0].nodes = n;
    ++cells_[0].nodeCount;
  }
  const FxVector east{12 * kFxOne, 0, -5 * kFxOne};
  Scene_SetNodePosition(moves, &east);
  Scene_UpdateWorld(root);
  EXPECT_EQ(moves->cell, 1);
  EXPECT_EQ(cells_[0].nodes, stays);
  EXPECT_EQ(stays->cellNext, nullptr);
  EXPECT_EQ(cells_[0].nodeCount, 1);
  EXPECT_EQ(cells_[1].nodes, moves);
  EXPECT_EQ(cells_[1].nodeCount, 1);
  // Within 4.5 units of the west and south edges: those cells and the one across both.
  EXPECT_EQ(std::vector<int16_t>(moves->neighbourCells, moves->neighbourCells + 4),
            (std::vector<int16_t>{0, 3, 2, -1}));
  const FxVector centre{16 * kFxOne, 0, -16 * kFxOne};
  Scene_SetNodePosition(moves, &centre);
  Scene_UpdateWorld(root);
  EXPECT_EQ(moves->cell, 3);
  EXPECT_EQ(cells_[1].nodeCount, 0);
  EXPECT_EQ(cells_[3].nodes, moves);
  EXPECT_EQ(std::vector<int16_t>(moves->neighbourCells, moves->neighbourCells + 4),
            (std::vector<int16_t>{-1, -1, -1, -1}));
}

}  // namespace
