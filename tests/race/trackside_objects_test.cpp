// The start gantry's lights, the pool of knocked objects, box footprints, the slender
// test and the stage's wall segments.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../render/render_test_support.h"
#include "core/session.h"
#include "race/race.h"
#include "race/route.h"

namespace {

// Exercises the start lights, the footprint and slender calculations, and the pool of knocked
// objects, with distances in 16.16 where kOne is 1.0. The light tests build a gantry placement as
// raw bytes, run the setup and read the result from StartLights_Get. The pool tests put two
// hand-made objects into the stage's tables, then take a record, knock it over, blend its pose and
// update its scene node, in that order.
constexpr int32_t kOne = 0x10000;

// Writes little-endian bytes whatever the host's order, so 1.0 becomes 00 00 01 00. The cast to
// unsigned makes the shifts work on the plain bit pattern of negative coordinates.
std::vector<uint8_t> Placement(const int32_t values[12]) {
  std::vector<uint8_t> out(48);
  for (int i = 0; i < 12; ++i)
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(values[i]) >> (8 * b));
  return out;
}

// Identity rows, row 0 scaled by `width`, at (x, y, z).
std::vector<uint8_t> GantryAt(int32_t x, int32_t y, int32_t z, int32_t width = kOne) {
  const int32_t v[12] = {width, 0, 0, 0, kOne, 0, 0, 0, kOne, x, y, z};
  return Placement(v);
}

class StartLightsTest : public ::testing::Test {
 protected:
  void SetUp() override { Math_BuildTables(); }
  void TearDown() override {
    StartLights_SetPlacement(nullptr, 0);
    StartLights_SetUp();
    Session_SetRally(0);
    Session_SetStage(0);
  }
  // Rally and stage are set first because the layout depends on them. A gantry passed as a
  // temporary lives until the calling statement ends, so the setup runs in here, while the bytes
  // exist.
  static void SetUp(int rally, int stage, const std::vector<uint8_t>& gantry) {
    Session_SetRally(rally);
    Session_SetStage(stage);
    StartLights_SetPlacement(gantry.data(), gantry.size());
    StartLights_SetUp();
  }
};

TEST_F(StartLightsTest, StatesLightTheRowsOfEachLayout) {
  // Each string has one digit per light, light 0 first. In layout 0 the listed states 1, 3 and 5
  // light 5, 3 and 1 lamps from the left, while state 0 lights the last two instead.
  const struct {
    int layout, state;
    const char* lit;
  } cases[] = {
      {0, 0, "0000011"}, {0, 1, "1111100"}, {0, 3, "1110000"}, {0, 5, "1000000"}, {0, 6, "0000000"},
      {3, 2, "1111000"}, {1, 0, "01100000"}, {1, 1, "10011111"}, {1, 4, "10011000"}, {1, 5, "10010000"},
      {1, 6, "10000000"},  // the first red light stays on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " state " << c.state);
    std::string lit;
    for (int i = 0; i < static_cast<int>(std::strlen(c.lit)); ++i)
      lit += StartLights_IsLit(c.layout, c.state, i) ? '1' : '0';
    EXPECT_EQ(lit, c.lit);
  }
  EXPECT_EQ(StartLights_IsLit(0, 7, 0), 0) << "state 7 has no row";
}

TEST_F(StartLightsTest, LayoutFollowsRallyAndStage) {
  // Of these cases those with layout 1 have eight lights, the rest seven. Rally 7 shows the edge:
  // stage 4 has layout 1, stage 5 does not.
  const struct {
    int rally, stage, layout, count;
  } cases[] = {
      {0, 0, 0, 7}, {1, 0, 1, 8}, {4, 1, 1, 8}, {4, 0, 0, 7}, {7, 4, 1, 8}, {7, 5, 0, 7},
      {3, 10, 2, 7},  // super special in rally 3
      {0, 10, 3, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rally " << c.rally << " stage " << c.stage);
    SetUp(c.rally, c.stage, GantryAt(100 * kOne, 0, 0));
    const StartLightsState* s = StartLights_Get();
    ASSERT_TRUE(s->enabled);
    EXPECT_EQ(s->layout, c.layout);
    EXPECT_EQ(s->count, c.count);
    EXPECT_EQ(s->state, 6);
  }
}

TEST_F(StartLightsTest, PlacementAtTheOriginOrMissingDisablesTheLights) {
  SetUp(0, 0, GantryAt(0, 0, 0));
  EXPECT_FALSE(StartLights_Get()->enabled);
  StartLights_SetPlacement(nullptr, 0);
  StartLights_SetUp();
  EXPECT_FALSE(StartLights_Get()->enabled);
  // One byte short of twelve 4-byte values. The bytes are 1, not 0, so a position at the origin
  // cannot be what disables the lights.
  const std::vector<uint8_t> shortEntry(47, 1);
  StartLights_SetPlacement(shortEntry.data(), shortEntry.size());
  StartLights_SetUp();
  EXPECT_FALSE(StartLights_Get()->enabled) << "an entry shorter than its 12 values";
}

TEST_F(StartLightsTest, LightsSitOnTheGantryScaledByItsRows) {
  SetUp(0, 0, GantryAt(100 * kOne, 5 * kOne, -20 * kOne, 2 * kOne));
  const StartLightsState* s = StartLights_Get();
  // Lengths and unit rows come from the table square root: within a part in 2048.
  auto near = [](int32_t actual, int32_t expected) {
    const int32_t slack = (expected < 0 ? -expected : expected) / 2048 + 2;
    return actual >= expected - slack && actual <= expected + slack;
  };
  // Light 0 of layout 0: (-112787, 246022, -58982), x doubled by row 0's length.
  EXPECT_PRED2(near, s->position[0].x, 100 * kOne - 2 * 112787);
  EXPECT_PRED2(near, s->position[0].y, 5 * kOne + 246022);
  EXPECT_PRED2(near, s->position[0].z, -20 * kOne - 58982);
  EXPECT_PRED2(near, s->halfSize[0], 2 * 19660);
  EXPECT_EQ(s->texture[4], 0);
  EXPECT_EQ(s->texture[5], 1);
  EXPECT_PRED2(near, s->facing.z, -kOne);
  EXPECT_EQ(s->facing.x, 0);
  EXPECT_FALSE(s->hasPair);

  SetUp(1, 0, GantryAt(100 * kOne, 0, 0));
  s = StartLights_Get();
  ASSERT_TRUE(s->hasPair);
  EXPECT_PRED2(near, s->pairPosition[0].z - s->position[0].z, 459341) << "a second glow along row 2";
  EXPECT_PRED2(near, s->halfSize[3], 6553) << "the third texture's size";
}

TEST_F(StartLightsTest, IntensitiesStepAFifthAndStateIsClamped) {
  SetUp(0, 0, GantryAt(100 * kOne, 0, 0));
  StartLights_SetState(5);  // light 0 on
  // A step is 65536 / 5 = 13107, truncated, so five ticks reach 65535 and a sixth, capped at
  // 65536, closes the gap. Fading out leaves 1 after five ticks in the same way.
  std::vector<int32_t> up;
  for (int i = 0; i < 6; ++i) {
    StartLights_Tick();
    up.push_back(StartLights_Get()->intensity[0]);
  }
  EXPECT_EQ(up, (std::vector<int32_t>{13107, 26214, 39321, 52428, 65535, 65536}));
  EXPECT_EQ(StartLights_Get()->intensity[1], 0);
  StartLights_SetState(200);
  EXPECT_EQ(StartLights_Get()->state, 6);
  std::vector<int32_t> down;
  for (int i = 0; i < 6; ++i) {
    StartLights_Tick();
    down.push_back(StartLights_Get()->intensity[0]);
  }
  EXPECT_EQ(down, (std::vector<int32_t>{52429, 39322, 26215, 13108, 1, 0}));
  // State 7 is kept as given, whereas 200 above fell back to 6, the state that a reset also
  // returns to.
  StartLights_SetState(7);
  EXPECT_EQ(StartLights_Get()->state, 7);
  StartLights_SetState(1);
  StartLights_Tick();
  // Light 0 has just begun to rise in state 1; the reset takes it to 0 at once instead of fading
  // it over ticks.
  StartLights_Reset();
  EXPECT_EQ(StartLights_Get()->state, 6);
  EXPECT_EQ(StartLights_Get()->intensity[0], 0);
}

TEST(TracksideFootprint, BoxReducesToHeadingExtentsAndHeights) {
  Math_BuildTables();
  // A box 2 wide, 4 deep, 3 high, its base at y = -1.
  const int32_t w = kOne, d = 2 * kOne, top = 2 * kOne, bottom = -kOne;
  const FxVector corners[8] = {{w, bottom, d}, {w, bottom, -d}, {-w, bottom, -d}, {-w, bottom, d},
                               {w, top, d},    {w, top, -d},    {-w, top, -d},    {-w, top, d}};
  // The corners are the same in each case, so the heading alone decides which side is the length.
  // Along x the half length is 1.0 >> 9 = 128 and the half width 256; along z they swap. In the
  // upright case row 1 is 3.0 long but is brought to unit length, giving 128 and not 384.
  const struct {
    const char* name;
    FxVector rows[3];
    int16_t expected[6];  // heading x, z, top, bottom, half length, half width (16.16 >> 9)
  } cases[] = {
      {"along x", {{kOne, 0, 0}, {0, kOne, 0}, {0, 0, kOne}}, {128, 0, 256, -128, 128, 256}},
      {"along z", {{0, 0, kOne}, {0, kOne, 0}, {kOne, 0, 0}}, {0, 128, 256, -128, 256, 128}},
      // Row 0 nearly upright: the heading comes from row 1.
      {"upright", {{0, 65000, 0}, {0, 0, 3 * kOne}, {kOne, 0, 0}}, {0, 128, 256, -128, 256, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t box[6] = {};
    StageObjectCollision record{0, box};
    Trackside_ComputeFootprint(c.rows, corners, &record);
    // The unit heading comes from the table square root, a part in 65536 short: 1.0 may
    // read 127 after the shift.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(box[i], c.expected[i], 1) << i;
  }
  StageObjectCollision sphere{5, nullptr};
  Trackside_ComputeFootprint(cases[0].rows, corners, &sphere);  // nothing to write
  EXPECT_EQ(sphere.radius, 5);
}

TEST(TracksideSlender, PostsAreNarrowAndDeepEnough) {
  // Proportions count, not size: the last case is 1.0 wide but 10.0 high, a ratio of 0.1, and its
  // depth of 1.0 is above 0.3 of the width.
  const struct {
    int32_t x, y, z;
    int slender;
  } cases[] = {
      {13107, kOne, 6554, 1},   // 0.2 wide, 0.1 deep: 0.1 > 0.06
      {19659, kOne, kOne, 1},   // exactly 0.3 of the height
      {19660, kOne, kOne, 0},   // just over
      {13107, kOne, 3900, 0},   // depth 0.0595 is not above 0.3 of the width (0.06)
      {0, kOne, kOne, 0},       // no width
      {13107, 0, kOne, 0},      // no height
      {kOne, 10 * kOne, kOne, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    EXPECT_EQ(Trackside_IsSlender(c.x, c.y, c.z), c.slender);
  }
}

class KnockedObjectsTest : public rendertest::DeviceTest {
 protected:
  // The scene is built before Trackside_SetUp gives the pool its nodes; TearDown takes them down
  // in the opposite order.
  void SetUp() override {
    DeviceTest::SetUp();
    Session_SetLocalRacerCount(1);
    Race_InitScene();
    std::memset(objects_, 0, sizeof objects_);
    for (int i = 0; i < 2; ++i) {
      objects_[i].position[0] = (10 * i) << 16;
      objects_[i].position[1] = 5 << 16;
      // Steps of 5 hit the diagonal of the 4 x 4 matrix, which makes it identity. Its translation
      // stays 0, so the 10.0 a knocked pose starts from comes from position.
      for (int k = 0; k < 16; k += 5) objects_[i].placement[k] = kOne;
      entries_[i] = StageObjectEntry{&objects_[i], nullptr, 255, {0, 0, 0}, 1};
    }
    lists_[0] = list0_;
    list0_[0] = &entries_[0];
    list0_[1] = &entries_[1];
    const StageObjectTables tables{nullptr, nullptr, lists_, counts_, 1, entries_, 2};
    Stage_SetObjectTables(&tables);
    Trackside_SetUp();
    Stage_ClearKnockedObjects();
  }
  void TearDown() override {
    Stage_SetObjectTables(nullptr);
    Cleanup_Unwind(depth_);  // the pool lets go of its nodes before the scene goes
    Race_FreeScene();
    DeviceTest::TearDown();
  }
  StageObject objects_[2];
  StageObjectEntry entries_[2];
  StageObjectEntry* list0_[2];
  StageObjectEntry* const* lists_[1];
  int32_t counts_[1] = {2};
};

TEST_F(KnockedObjectsTest, PoolOfFortyNodesWaitsFarBelowTheStage) {
  EXPECT_EQ(Trackside_GetKnockedCount(), 0);
  for (int i = 0; i < kKnockedObjectCount; ++i) {
    const KnockedObject* k = Trackside_GetKnockedObject(i);
    ASSERT_NE(k->node, nullptr) << i;
    EXPECT_EQ(k->node->localMatrix[13], -655360000) << "10000.0 down";
    EXPECT_EQ(k->shadeLevel, -kOne);
  }
  EXPECT_EQ(Trackside_GetKnockedObject(kKnockedObjectCount), nullptr);
  EXPECT_EQ(Trackside_GetModelCount(), 0) << "objects without meshes make no models";
  EXPECT_EQ(Trackside_GetModelIndex(1), 0);
  // One entry can be taken repeatedly; the limit is the forty records, not the entry.
  for (int i = 0; i < kKnockedObjectCount; ++i) ASSERT_NE(Trackside_TakeRecord(&entries_[0], 3), nullptr);
  EXPECT_EQ(Trackside_TakeRecord(&entries_[0], 3), nullptr) << "all forty fly";
  Stage_ClearKnockedObjects();
  // Runs on nodes that are already parked, to show that clearing sets their height and does not
  // lower them further.
  Stage_ClearKnockedObjects();
  EXPECT_EQ(Trackside_GetKnockedCount(), 0);
  EXPECT_EQ(Trackside_GetKnockedObject(0)->node->localMatrix[13], -655360000) << "clearing again stays put";
}

TEST_F(KnockedObjectsTest, KnockedObjectStartsFromItsStandingPoseAndIsDrawnBlended) {
  KnockedObject* k = Trackside_TakeRecord(&entries_[1], 0);
  ASSERT_NE(k, nullptr);
  Trackside_KnockOver(k, 0);
  EXPECT_EQ(k->state, 1) << "a standing car topples it";
  EXPECT_EQ(k->node->type, 3u) << "no model to draw: the node stays a group";
  EXPECT_EQ(k->node->viewMask, 1);
  EXPECT_EQ(k->pose.m[12], 10 * kOne);
  EXPECT_EQ(k->node->localMatrix[12], 10 * kOne);

  // The earlier pose is still at 10.0, so a blend of one half gives 15.0. Trackside_Interpolate
  // fills drawnPose and sets moved; Trackside_UpdateNodes then brings the node to that pose and
  // clears the flag.
  k->pose.m[12] = 20 * kOne;
  Trackside_Interpolate(kOne / 2);
  EXPECT_EQ(k->drawnPose.m[12], 15 * kOne);
  EXPECT_EQ(k->moved, 1);
  Trackside_UpdateNodes();
  EXPECT_EQ(k->node->localMatrix[12], 15 * kOne);
  EXPECT_EQ(k->moved, 0);

  // This entry points at the same object as entries_[0] but is not an element of the array in the
  // tables, so the entry itself is what counts, not its object.
  StageObjectEntry stranger{&objects_[0], nullptr, 255, {0, 0, 0}, 1};
  KnockedObject* other = Trackside_TakeRecord(&stranger, 0);
  Trackside_KnockOver(other, 0);
  EXPECT_EQ(other->state, 0) << "an entry outside the knockable array is not thrown";
  EXPECT_EQ(other->node->type, 3u);
}

}  // namespace
