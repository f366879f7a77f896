// The grid of the fixture stage (4 by 4 cells of 64 units, centres x 0-192 west to east,
// z 0 down to -192 north to south): set-up, cells and neighbours of points, and the
// cells a camera sees, against values worked out by hand.
#include <vector>

#include "model_test_support.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536); }

class StageGridTest : public rendertest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    world_ = Scene_CreateRoot();
    stage_ = Load(fixtures::StageContainer(), world_);
    ASSERT_NE(stage_, nullptr);
    car_ = Scene_NewNode(world_);
    const FxVector at{U(150), 0, U(-80)};
    Scene_SetNodePosition(car_, &at);
    camera_ = Scene_CreateCamera(nullptr, nullptr, nullptr, world_);
    track_[0].cell = 5;
    track_[1].cell = 5;
    track_[2].cell = 99;  // no such cell
    gpTrackNodes = track_;
    gnTrackNodeCount = 3;
    ASSERT_EQ(Grid_Build(), 1);
  }
  SceneNode* world_ = nullptr;
  SceneNode* stage_ = nullptr;
  SceneNode* car_ = nullptr;
  SceneNode* camera_ = nullptr;
  TrackNode track_[3]{};
};

TEST_F(StageGridTest, SetUpFilesObjectsNodesAndTrackNodes) {
  EXPECT_EQ(gbStageGridActive, 1);
  const StageGrid& g = gsStageGrid;
  EXPECT_EQ(g.cellSize, U(64));
  EXPECT_EQ(g.halfSize, U(32));
  EXPECT_EQ(g.inverseSize, 1024);  // 2^32 / 64.0
  EXPECT_EQ(g.originX, 0);
  EXPECT_EQ(g.originZ, 0);
  int32_t columns = 0, rows = 0;
  Grid_GetSize(&columns, &rows);
  EXPECT_EQ(columns, 4);
  EXPECT_EQ(rows, 4);

  EXPECT_EQ(gaStageCells[0]->objects, gaStageObjects[0]);
  EXPECT_EQ(gaStageCells[5]->objects, gaStageObjects[1]);
  EXPECT_EQ(gaStageCells[10]->objectCount, 1);
  EXPECT_EQ(gaStageCells[1]->objectCount, 0);
  // The render root's children, cameras left out, by their local position.
  EXPECT_EQ(gaStageCells[0]->nodes, stage_);
  EXPECT_EQ(gaStageCells[0]->nodeCount, 1);
  EXPECT_EQ(stage_->cell, 0);
  EXPECT_EQ(gaStageCells[6]->nodes, car_);
  EXPECT_EQ(car_->cell, 6);
  EXPECT_EQ(camera_->cell, -1);
  // Track nodes: the last filed is first; an index outside the grid is linked nowhere.
  EXPECT_EQ(gaStageCells[5]->collisionNodeCount, 2);
  EXPECT_EQ(gaStageCells[5]->collisionNodes, &track_[1]);
  EXPECT_EQ(track_[1].next, &track_[0]);
  EXPECT_EQ(track_[2].next, nullptr);

  // Cell 5's ground stops 2 units short of its east edge; cell 15 has no ground mesh.
  const std::vector<int32_t> five(&gaStageCells[5]->bounds[0][0], &gaStageCells[5]->bounds[0][0] + 8);
  EXPECT_EQ(five, (std::vector<int32_t>{U(32), U(-32), U(94), U(-32), U(94), U(-96), U(32), U(-96)}));
  const std::vector<int32_t> last(&gaStageCells[15]->bounds[0][0], &gaStageCells[15]->bounds[0][0] + 8);
  EXPECT_EQ(last, (std::vector<int32_t>{U(160), U(-160), U(224), U(-160), U(224), U(-224), U(160), U(-224)}));

  EXPECT_EQ(Grid_Clear(), 1);
  EXPECT_EQ(gbStageGridActive, 0);
  EXPECT_EQ(gnStageCellCount, 0);
  EXPECT_EQ(gaStageCells[5], nullptr);
}

TEST_F(StageGridTest, CellsAndNeighboursOfPoints) {
  const struct {
    double x, z;
    int32_t cell;
    std::vector<int16_t> around;
  } cases[] = {
      {-32, 32, 0, {-1, -1, -1}},  // the north-west corner belongs to cell 0
      {32, 0, 1, {0, -1, -1}},     // on the line between 0 and 1: the east cell, 0 within reach
      {-96, 0, 1, {0, -1, -1}},    // west of the grid folds back
      {64, -64, 5, {-1, -1, -1}},  // the middle of a cell
      {35, -62, 5, {4, -1, -1}},   // 3 units from the west edge
      {35, -34, 5, {4, 1, 0}},     // and 2 from the north edge: west, north, north-west
      {92, -94, 5, {6, 9, 10}},    // east and south
      {230, -10, 4, {5, 0, 1}},    // past the east end: into the next row
      {10, -300, 0, {4, -1, -1}},  // south of the last row: cell 0, whose south edge is near
      {190, -190, 15, {-1, -1, -1}},
      {-30, 30, 0, {-1, -1, -1}},  // beyond the grid's edge the outputs stay out of range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    const FxVector p{U(c.x), U(3), U(c.z)};
    EXPECT_EQ(Grid_CellOfPoint(&p), c.cell);
    int16_t around[3] = {7, 7, 7};
    EXPECT_EQ(Grid_FindCellAndNeighbours(&p, around), c.cell);
    EXPECT_EQ(std::vector<int16_t>(around, around + 3), c.around);
  }
}

TEST_F(StageGridTest, VisibleCellsOfACamera) {
  // Before any pass every cell counts as visible.
  Grid_ResetVisibleCells();
  EXPECT_EQ(Grid_IsCellVisible(13), 1);
  // x scale 2.0 gives a matrix scale of 1.0: the view triangle is as wide as it is far.
  const struct {
    const char* name;
    double x, z, far;
    int32_t forwardX, forwardZ;
    std::vector<uint16_t> visible;
  } cases[] = {
      // From cell 0 looking east 100 units: (0,0), (100,100), (100,-100). Cell 8's
      // grown rectangle stays below the triangle's lower edge.
      {"east from cell 0", 0, 0, 100, kFxOne, 0, {0, 1, 2, 4, 5, 6, 9, 10}},
      // From cell 5 looking east 90 units: the tip ends 6 units short of column 3, whose
      // rectangles (grown by 16) reach it; cells 14 and 15 hold the lower corner.
      {"east from cell 5", 64, -64, 90, kFxOne, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15}},
      // From cell 12 looking north 40 units: the window is rows 2-3 and columns 0-1.
      {"north from cell 12", 0, -192, 40, 0, kFxOne, {8, 9, 12, 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Device_SetProjection(2 * kFxOne, 0, U(c.far), 0);
    gnProjectionFarFx = U(c.far);
    std::memset(camera_->worldMatrix, 0, sizeof camera_->worldMatrix);
    camera_->worldMatrix[8] = c.forwardX;
    camera_->worldMatrix[10] = c.forwardZ;
    camera_->worldMatrix[12] = U(c.x);
    camera_->worldMatrix[14] = U(c.z);
    Grid_ComputeVisibleCells(camera_);
    EXPECT_EQ(std::vector<uint16_t>(gaVisibleCells, gaVisibleCells + gnVisibleCellCount), c.visible);
    for (int32_t i = 0; i < 16; ++i) {
      const bool listed = std::find(c.visible.begin(), c.visible.end(), i) != c.visible.end();
      EXPECT_EQ(Grid_IsCellVisible(i), listed ? 1 : 0) << i;
    }
  }
  const StageCell* nine = gaStageCells[9];
  EXPECT_EQ(nine->visibility[1], 1);
  EXPECT_EQ(nine->cameraDistance, 2 * (64 * 64) * 65536);  // from cell 12's centre
}

TEST_F(StageGridTest, NodesMoveBetweenCells) {
  SceneNode* sign = Scene_FindNode(stage_, 5);
  Grid_AddNode(sign);  // by its stored world position (70, -70)
  EXPECT_EQ(sign->cell, 5);
  EXPECT_EQ(gaStageCells[5]->nodes, sign);
  // Within half a cell of the centre the cell stays; the east cell is within reach.
  sign->worldMatrix[12] = U(95);
  sign->worldMatrix[14] = U(-64);
  Grid_UpdateNodeCell(sign);
  EXPECT_EQ(sign->cell, 5);
  EXPECT_EQ(std::vector<int16_t>(sign->neighbourCells, sign->neighbourCells + 3), (std::vector<int16_t>{6, -1, -1}));
  sign->worldMatrix[12] = U(140);
  sign->worldMatrix[14] = U(-140);
  Grid_UpdateNodeCell(sign);
  EXPECT_EQ(sign->cell, 10);
  EXPECT_EQ(gaStageCells[5]->nodeCount, 0);
  EXPECT_EQ(gaStageCells[10]->nodes, sign);
  Grid_RemoveNode(sign);
  EXPECT_EQ(sign->cell, -1);
  EXPECT_EQ(gaStageCells[10]->nodeCount, 0);
  EXPECT_EQ(gaStageCells[10]->nodes, nullptr);
}

}  // namespace
