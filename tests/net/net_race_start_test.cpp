// A network stage's start: the other players' cars get their car indexes and placed
// bits, and each one's proxy and stored state start from the car's start pose.
#include <gtest/gtest.h>

#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "car/car_stages.h"
#include "core/cleanup.h"
#include "net/link/net_link.h"
#include "race/race.h"
#include "render/render.h"

namespace {

constexpr int32_t kOne = 65536;

class NetRaceStart : public testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    depth_ = Cleanup_GetDepth();
    savedCellCount_ = gnStageCellCount;
    savedCell_ = gaStageCells[0];
    cell_ = StageCell{};
    cell_.centreX = 100 * kOne;
    cell_.centreZ = -50 * kOne;
    gaStageCells[0] = &cell_;
    gnStageCellCount = 1;
    Roster_Reset();
  }
  void TearDown() override {
    Roster_Reset();
    gaStageCells[0] = savedCell_;
    gnStageCellCount = savedCellCount_;
    Cleanup_Unwind(depth_);
  }
  // A car standing at (x, 0, z), turned a quarter turn (row 0 along +z, row 2 along -x).
  static void Pose(int car, int32_t x, int32_t z) {
    CarState* c = Car_Get(car);
    const int32_t rows[3][3] = {{0, 0, kOne}, {0, kOne, 0}, {-kOne, 0, 0}};
    std::memcpy(c->orientation, rows, sizeof rows);
    c->position[0] = c->positionPrev[0] = x;
    c->position[1] = c->positionPrev[1] = 0;
    c->position[2] = c->positionPrev[2] = z;
    c->cell = 0;
    int32_t* m = Car_BodyMatrix(c);
    for (int r = 0; r < 3; ++r) std::memcpy(&m[4 * r], rows[r], sizeof rows[r]);
    m[12] = x;
    m[13] = 0;
    m[14] = z;
  }
  int depth_ = 0;
  int32_t savedCellCount_ = 0;
  StageCell* savedCell_ = nullptr;
  StageCell cell_{};
};

// Entries 1 and 4 of the roster are active: they drive cars 1 and 2 in entry order, are
// marked as placed (an old mark on an inactive entry goes), and each one's stored state
// says where its car stands, with sequence 0, as do the proxies; the per-stage tables
// start again.
TEST_F(NetRaceStart, ActiveEntriesTakeCarsInOrderAndTheirStatesStartFromTheCarsPoses) {
  ASSERT_TRUE(Car_AllocateAll(3));
  Roster_SetEntry(1, 1, 0);
  Roster_SetEntry(4, 1, 0);
  Roster_MarkCarInRace(2);
  gaRosterEntries[1].state[0] = 0x34;  // last stage's sequence
  gnNetworkFrame[1] = 777;
  gaNetStepSums[5] = 0;
  const int32_t places[3][2] = {{100 * kOne, -50 * kOne}, {110 * kOne, -40 * kOne}, {90 * kOne, -60 * kOne}};
  for (int c = 0; c < 3; ++c) Pose(c, places[c][0], places[c][1]);
  gaNetProxies[1].lastSequence = 900;

  Race_PlaceNetworkCars();

  EXPECT_EQ(Roster_GetCarIndex(1), 1);
  EXPECT_EQ(Roster_GetCarIndex(4), 2);
  for (int e = 0; e < kRosterEntries; ++e)
    EXPECT_EQ(Roster_HasCarInRace(e), e == 1 || e == 4 ? 1 : 0) << "entry " << e;
  EXPECT_EQ(gnNetworkFrame[1], 0);
  EXPECT_EQ(gaNetStepSums[5], 15);
  const struct {
    int entry, car;
    int32_t dx, dz;  // from the cell's centre, whole units
  } rows[] = {{1, 1, 10, 10}, {4, 2, -10, -10}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.entry);
    NetCarStateDecoded d{};
    NetSync_DecodeState(Roster_GetCarState(r.entry), &d);
    EXPECT_EQ(d.sequence, 0);
    // 10 units of 128 in 32765 steps: round(10 / 128 x 32765) = 2560 steps, read back as
    // round(2560 x 128 / 32765 x 65536) = 655420.
    EXPECT_EQ(d.cellX, r.dx > 0 ? 655420 : -655420);
    EXPECT_EQ(d.cellZ, r.dz > 0 ? 655420 : -655420);
    EXPECT_EQ(d.heading0, 64) << "row 0 along +z: 90 degrees, round(90 / 360 x 255)";
    const NetProxy& p = gaNetProxies[r.car];
    EXPECT_EQ(p.position.x, places[r.car][0]);
    EXPECT_EQ(p.position.z, places[r.car][1]);
    EXPECT_EQ(p.output.m[14], places[r.car][1]);
    EXPECT_EQ(p.orientation.m[2], kOne);
    EXPECT_EQ(p.lastSequence, 0) << "the first state of the stage is taken";
  }
}

// In a game without the other players' cars (the time-trial mode of network play) the
// entries still get their numbers, but none is marked as placed.
TEST_F(NetRaceStart, EntriesWithoutACarAreNotMarkedAsPlaced) {
  ASSERT_TRUE(Car_AllocateAll(1));
  Roster_SetEntry(0, 1, 0);
  Roster_SetEntry(3, 1, 0);
  Race_PlaceNetworkCars();
  EXPECT_EQ(Roster_GetCarIndex(0), 1);
  EXPECT_EQ(Roster_GetCarIndex(3), 2);
  EXPECT_EQ(Roster_HasCarInRace(0) + Roster_HasCarInRace(3), 0);
}

}  // namespace
