// The stage objects' collision tables: per-cell lists of fixed and knockable shapes,
// collision records in object order, box footprints and radii, and what two local
// racers hide.
#include <cmath>
#include <cstring>
#include <vector>

#include "../render/render_test_support.h"
#include "core/session.h"
#include "race/route.h"
#include "render/stage_objects.h"

namespace {

constexpr int32_t kOne = 0x10000;

class StageObjectsTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Session_SetLocalRacerCount(1);
    std::memset(objects_, 0, sizeof objects_);
    std::memset(meshes_, 0, sizeof meshes_);
    std::memset(volumes_, 0, sizeof volumes_);
    std::memset(cells_, 0, sizeof cells_);
    for (StageObject& o : objects_)
      for (int k = 0; k < 16; k += 5) o.placement[k] = kOne;
    // A: fixed, one 2 x 2 x 2 box. B: knockable, a box and a sphere of radius 0.5, with
    // a post's vertices. C: no shapes.
    volumes_[0] = MeshVolume{0, {}, {}, 2 * kOne, 2 * kOne, 2 * kOne, {}, nullptr};
    volumes_[1] = MeshVolume{0, {}, {}, kOne / 5, kOne / 5, 3 * kOne / 2, {}, &volumes_[2]};
    volumes_[2] = MeshVolume{1, {}, {}, kOne / 2, 0, 0, {}, nullptr};
    for (MeshVolume& v : volumes_)
      for (int k = 0; k < 16; k += 5) v.placement[k] = kOne;
    meshes_[0].volumes = &volumes_[0];
    meshes_[0].volumeCount = 1;
    meshes_[1].volumes = &volumes_[1];
    meshes_[1].volumeCount = 2;
    const float post[4][3] = {{5.1f, 0, 5.08f}, {4.9f, 1.5f, 4.92f}, {5.0f, 0.7f, 5.0f}, {4.95f, 0, 5.0f}};
    for (int i = 0; i < 4; ++i) std::memcpy(vertices_[i].position, post[i], sizeof post[i]);
    meshes_[1].vertices = vertices_;
    meshes_[1].vertexCount = 4;
    objects_[0].mesh = &meshes_[0];
    objects_[1].mesh = &meshes_[1];
    objects_[1].flags = 0x1000;
    objects_[1].placement[12] = objects_[1].position[0] = 5 * kOne;
    objects_[1].placement[14] = objects_[1].position[2] = 5 * kOne;
    objects_[2].mesh = &meshes_[2];
    objects_[0].flags = 0x8000;  // kept for split screens
    for (StageObject& o : objects_) o.visible = 255;
    // Cell 0 holds A and B, cell 1 only C.
    cells_[0].objects = &objects_[0];
    objects_[0].next = &objects_[1];
    cells_[1].objects = &objects_[2];
    savedCells_ = gnStageCellCount;
    savedObjects_ = gnStageObjectCount;
    std::memcpy(savedCellTable_, gaStageCells, sizeof savedCellTable_);
    std::memcpy(savedObjectTable_, gaStageObjects, sizeof savedObjectTable_);
    gaStageCells[0] = &cells_[0];
    gaStageCells[1] = &cells_[1];
    gnStageCellCount = 2;
    // Object order: A, C, B.
    gaStageObjects[0] = &objects_[0];
    gaStageObjects[1] = &objects_[2];
    gaStageObjects[2] = &objects_[1];
    gnStageObjectCount = 3;
  }
  void TearDown() override {
    Cleanup_Unwind(depth_);
    Model_FreeMeshClones();
    gnStageCellCount = savedCells_;
    gnStageObjectCount = savedObjects_;
    std::memcpy(gaStageCells, savedCellTable_, sizeof savedCellTable_);
    std::memcpy(gaStageObjects, savedObjectTable_, sizeof savedObjectTable_);
    Session_SetLocalRacerCount(1);
    DeviceTest::TearDown();
  }

  StageObject objects_[3];
  Mesh meshes_[3];
  MeshVolume volumes_[3];
  MeshVertex vertices_[4]{};
  StageCell cells_[2];
  int32_t savedCells_ = 0, savedObjects_ = 0;
  StageCell* savedCellTable_[2];
  StageObject* savedObjectTable_[3];
};

TEST_F(StageObjectsTest, CellsListTheirShapesByKind) {
  ASSERT_EQ(StageObjects_BuildTables(0, -1), 1);
  int count = -1;
  StageObjectEntry* const* fixed = Stage_GetCellFixedObjects(0, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(fixed[0]->object, &objects_[0]);
  StageObjectEntry* const* knockable = Stage_GetCellKnockableObjects(0, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(knockable[0]->object, &objects_[1]);
  EXPECT_EQ(knockable[1]->object, &objects_[1]);
  EXPECT_EQ(knockable[0]->standing, 255);
  EXPECT_EQ(knockable[1]->shown, 1);
  EXPECT_EQ(Stage_GetCellFixedObjects(1, &count), nullptr) << "a cell whose objects have no shapes";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Stage_GetCellKnockableObjects(1, &count), nullptr);

  // Collision records in object order: A's box first, C has none, then B's two.
  int records = 0;
  const StageObjectCollision* collisions = StageObjects_GetCollisions(&records);
  ASSERT_EQ(records, 3);
  EXPECT_EQ(fixed[0]->collision, &collisions[0]);
  EXPECT_EQ(knockable[0]->collision, &collisions[1]);
  EXPECT_EQ(knockable[1]->collision, &collisions[2]);
  EXPECT_EQ(collisions[2].radius, kOne / 2) << "a sphere keeps its radius";
  EXPECT_EQ(collisions[2].box, nullptr);
  // The box 2 x 2 x 2: half the diagonal from (1, 0, 1) to (-1, 2, -1), sqrt(12) / 2.
  EXPECT_NEAR(collisions[0].radius, std::sqrt(12.0) / 2 * kOne, 64);
  ASSERT_NE(collisions[0].box, nullptr);
  // Heading (1, 0), top 2, bottom 0, half length and width 1, each >> 9; the unit heading
  // comes from the table square root, a part in 65536 short, so 1.0 reads 127.
  const int16_t expected[kFootprintValues] = {128, 0, 256, 0, 128, 128};
  for (int i = 0; i < kFootprintValues; ++i) EXPECT_NEAR(collisions[0].box[i], expected[i], 1) << i;

  // The race's pool of knocked objects built from them: one model per knockable entry,
  // and B is a post.
  Trackside_SetUp();
  EXPECT_EQ(Trackside_GetModelCount(), 2);
  EXPECT_EQ(Trackside_GetModelIndex(1), 1);
  StageObjectEntry* first = nullptr;
  Stage_GetKnockableEntries(&first, &count);
  EXPECT_EQ(count, 2);
}

TEST_F(StageObjectsTest, TwoLocalRacersHideObjectsNotMarkedForSplitScreens) {
  Session_SetLocalRacerCount(2);
  StageObjects_BuildTables(0, -1);
  EXPECT_EQ(objects_[0].visible, 255) << "flag 0x8000 keeps it";
  EXPECT_EQ(objects_[1].visible, 0);
  EXPECT_EQ(objects_[2].visible, 0);
}

TEST_F(StageObjectsTest, NoCellsOrAnEmptyRangeMakeNoLists) {
  gnStageCellCount = 0;
  StageObjects_BuildTables(0, -1);
  int count = -1;
  EXPECT_EQ(Stage_GetCellFixedObjects(0, &count), nullptr);
  EXPECT_EQ(count, 0);
  StageObjects_FreeTables();
  gnStageCellCount = 2;
  StageObjects_BuildTables(3, 3);  // objects loaded after the trackside models
  EXPECT_EQ(Stage_GetCellKnockableObjects(0, &count), nullptr);
  int records = -1;
  EXPECT_EQ(StageObjects_GetCollisions(&records), nullptr);
  EXPECT_EQ(records, 0);
}

}  // namespace
