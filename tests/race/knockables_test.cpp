// Knockable objects: standing bits per car, raising and lowering in one shared view,
// each player's view in split screen, and the cell lists.
#include <gtest/gtest.h>

#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "race/route.h"
#include "render/render.h"

namespace {

constexpr int32_t kUp = 1000 << 16;

class KnockablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfo_SetNetworkGame(0);
    Session_SetLocalRacerCount(1);
    std::memset(objects_, 0, sizeof objects_);
    for (int i = 0; i < 3; ++i) {
      objects_[i].position[0] = (10 * i) << 16;
      objects_[i].position[1] = 5 << 16;
      objects_[i].visible = 255;
      entries_[i] = StageObjectEntry{&objects_[i], nullptr, 255, {0, 0, 0}, 1};
    }
    fixedEntry_ = StageObjectEntry{&objects_[2], nullptr, 0, {0, 0, 0}, 0};
    knockableCell0_[0] = &entries_[0];
    knockableCell0_[1] = &entries_[1];
    fixedCell0_[0] = &fixedEntry_;
    knockableLists_[0] = knockableCell0_;
    knockableLists_[1] = nullptr;
    fixedLists_[0] = fixedCell0_;
    fixedLists_[1] = nullptr;
    const StageObjectTables tables{fixedLists_, fixedCounts_, knockableLists_, knockableCounts_, 2, entries_, 3};
    Stage_SetObjectTables(&tables);
  }
  void TearDown() override {
    Stage_SetObjectTables(nullptr);
    Session_SetLocalRacerCount(1);
  }

  StageObject objects_[3];
  StageObjectEntry entries_[3];
  StageObjectEntry fixedEntry_;
  StageObjectEntry* knockableCell0_[2];
  StageObjectEntry* fixedCell0_[1];
  StageObjectEntry* const* knockableLists_[2];
  StageObjectEntry* const* fixedLists_[2];
  const int32_t knockableCounts_[2] = {2, 0};
  const int32_t fixedCounts_[2] = {1, 0};
};

TEST_F(KnockablesTest, CellListsOnlyInsideTheBuiltCells) {
  int count = -1;
  EXPECT_EQ(Stage_GetCellKnockableObjects(0, &count), knockableCell0_);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Stage_GetCellFixedObjects(0, &count), fixedCell0_);
  EXPECT_EQ(count, 1);
  for (int cell : {1, 2, -1}) {
    SCOPED_TRACE(cell);
    count = -1;
    EXPECT_EQ(Stage_GetCellKnockableObjects(cell, &count), nullptr);
    EXPECT_EQ(count, 0);
  }
  Stage_SetObjectTables(nullptr);
  EXPECT_EQ(Stage_GetCellFixedObjects(0, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(KnockablesTest, OneRacerRaisesAKnockedObjectWhenItStandsAgain) {
  // Knocked over by car 0 (the collision code clears the bit and lowers the object).
  Stage_SetObjectStandingBit(&entries_[1], 0, 0);
  objects_[1].position[1] -= kUp;
  objects_[1].visible = 0;
  EXPECT_EQ(Stage_IsObjectStandingForCar(&entries_[1], 0), 0);
  EXPECT_EQ(Stage_IsObjectStandingForCar(&entries_[1], 1), 1);
  FxVector at;
  Stage_GetObjectStandingPosition(&at, &entries_[1]);
  EXPECT_EQ(at.y, 5 << 16);  // where it stood
  EXPECT_EQ(at.x, 10 << 16);

  Stage_StandObjectForCar(&entries_[1], 0, 0);
  EXPECT_EQ(objects_[1].position[1], 5 << 16);
  EXPECT_EQ(objects_[1].visible, 255);
  EXPECT_EQ(entries_[1].standing, 255);
  Stage_StandObjectForCar(&entries_[1], 0, 0);  // already standing: nothing more
  EXPECT_EQ(objects_[1].position[1], 5 << 16);

  // An entry outside the array takes no bits, yet the object is still raised.
  StageObjectEntry stray{&objects_[2], nullptr, 0, {0, 0, 0}, 0};
  Stage_SetObjectStandingBit(&stray, 3, 1);
  EXPECT_EQ(stray.standing, 0);
  EXPECT_EQ(Stage_IsObjectStandingForCar(&stray, 3), 0);
  Stage_StandObjectForCar(&stray, 3, 0);
  EXPECT_EQ(objects_[2].position[1], (5 << 16) + kUp);
}

TEST_F(KnockablesTest, ACarDrivenByARecordingDoesNotMoveTheObject) {
  ASSERT_TRUE(Car_AllocateAll(2));
  Car_InitLists(2);
  Car_Get(1)->isGhost = 1;
  Stage_SetObjectStandingBit(&entries_[0], 1, 0);
  Stage_StandAllObjects();  // car 0 still has its bit: only the ghost's comes back
  EXPECT_EQ(entries_[0].standing, 255);
  EXPECT_EQ(objects_[0].position[1], 5 << 16);
  Car_InitLists(0);
  Car_ReleaseAll();
}

TEST_F(KnockablesTest, SplitScreenShowsEachPlayerTheirOwnObjects) {
  Session_SetLocalRacerCount(2);
  // Player 0 knocks object 0 over; in split screen the object itself stays put.
  Stage_SetObjectStandingBit(&entries_[0], 0, 0);
  Stage_ShowObjectsForPlayer(0);
  EXPECT_EQ(objects_[0].position[1], (5 << 16) - kUp);
  EXPECT_EQ(objects_[0].visible, 0);
  EXPECT_EQ(entries_[0].shown, 0);
  EXPECT_EQ(objects_[1].position[1], 5 << 16);  // standing for player 0: untouched
  FxVector at;
  Stage_GetObjectStandingPosition(&at, &entries_[0]);
  EXPECT_EQ(at.y, 5 << 16);
  Stage_ShowObjectsForPlayer(1);
  EXPECT_EQ(objects_[0].position[1], 5 << 16);
  EXPECT_EQ(objects_[0].visible, 255);
  EXPECT_EQ(entries_[0].shown, 1);
  // One racer: the views are not switched.
  Session_SetLocalRacerCount(1);
  Stage_ShowObjectsForPlayer(0);
  EXPECT_EQ(objects_[0].position[1], 5 << 16);
}

TEST_F(KnockablesTest, StandAllRaisesEveryKnockedObjectForEveryActiveCar) {
  Car_InitLists(2);
  for (int i = 0; i < 3; ++i) {
    entries_[i].standing = 0xFC;      // knocked by cars 0 and 1,
    objects_[i].position[1] -= 2 * kUp;  // each knock lowering it
  }
  Stage_StandAllObjects();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries_[i].standing, 255);
    EXPECT_EQ(objects_[i].position[1], 5 << 16);
    EXPECT_EQ(objects_[i].visible, 255);
  }
  Car_InitLists(0);
}

}  // namespace
