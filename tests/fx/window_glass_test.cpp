// Window glass: which windows a broken glass part queues, the queue's limit and the ghost
// that keeps its queue, the 70 pieces a pane shatters into and the triangle a piece
// becomes in front of the camera.
#include <cmath>

#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "fx/fx.h"
#include "host/util.h"
#include "render/queue_test_support.h"

namespace {

using queuetest::Camera;
using queuetest::CommandCount;
using queuetest::DrawsSince;

class WindowGlassTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    GameInfo_SetEffectsDetail(0);
    Particle_InitSystem(32, 400);
    Particle_DefineTypes();
    gnParticleCursor = 0;
    Util_SetRandomSeed(7);
    Fx_InitCarEffectTables();
    Fx_ClearWindowBreaks();
    ASSERT_TRUE(Car_AllocateAll(1));
    car_ = Car_Get(0);
    car_->slot = 0;
    for (int i = 0; i < 3; ++i) car_->orientation[i][i] = kFxOne;
    damage_ = CarDamage{};
    const uint8_t ids[8] = {4, 5, 1, 2, 8, 9, 0, 0};
    for (int i = 0; i < 8; ++i) damage_.glassEffectId[i] = ids[i];
  }
  void TearDown() override {
    Fx_ClearWindowBreaks();
    GameInfo_SetEffectsDetail(0);
    Particle_Shutdown();
    Car_ReleaseAll();
    DeviceTest::TearDown();
  }
  static int Live() {
    int n = 0;
    for (int i = 0; i < gnParticleCount; ++i) n += gaParticles[i].active && gaParticles[i].type == &gaParticleTypes[28];
    return n;
  }
  CarState* car_ = nullptr;
  CarDamage damage_{};
};

// A pane 1.0 wide and 0.5 high across the car at x 1.0, corners in the order the window
// table gives them: 0 and 1 down one edge, 3 and 2 down the other.
const FxVector kPane[4] = {{kFxOne, kFxOne, -32768}, {kFxOne, kFxOne / 2, -32768},
                           {kFxOne, kFxOne / 2, 32768}, {kFxOne, kFxOne, 32768}};

TEST_F(WindowGlassTest, AGlassPartQueuesItsWindowsUpToTen) {
  // The side parts (glass numbers of parts 2 and 3) hold two windows each, the panes
  // across the car one; lamps and unknown numbers none.
  const struct {
    int glass, queued;
  } cases[] = {{1, 2}, {2, 2}, {4, 1}, {5, 1}, {8, 0}, {9, 0}, {3, 0}};
  for (const auto& c : cases) {
    Fx_ClearWindowBreaks();
    Fx_QueueWindowBreak(&damage_, car_, c.glass);
    EXPECT_EQ(Fx_GetQueuedWindowBreaks(0), c.queued) << "glass " << c.glass;
  }
  Fx_ClearWindowBreaks();
  for (int i = 0; i < 6; ++i) Fx_QueueWindowBreak(&damage_, car_, 1);
  EXPECT_EQ(Fx_GetQueuedWindowBreaks(0), 10);
}

TEST_F(WindowGlassTest, TheGhostKeepsItsQueueOthersDrainIt) {
  Fx_QueueWindowBreak(&damage_, car_, 1);
  car_->isGhost = 1;
  Fx_BreakQueuedWindows(car_);
  EXPECT_EQ(Fx_GetQueuedWindowBreaks(0), 2);
  EXPECT_EQ(Live(), 0);
  car_->isGhost = 0;
  Fx_BreakQueuedWindows(car_);
  EXPECT_EQ(Fx_GetQueuedWindowBreaks(0), 0);
}

TEST_F(WindowGlassTest, APaneShattersIntoSeventyPiecesWithinItsCorners) {
  const FxVector impact{0, 0, 0};
  Fx_ShatterWindow(kPane, &impact, 0, car_);
  EXPECT_EQ(Live(), 70);
  for (int i = 0; i < gnParticleCount; ++i) {
    const Particle& p = gaParticles[i];
    if (!p.active) continue;
    EXPECT_EQ(p.position.x, kFxOne);
    EXPECT_GE(p.position.y, kFxOne / 2 - 1);
    EXPECT_LE(p.position.y, kFxOne + 1);
    EXPECT_GE(p.position.z, -32769);
    EXPECT_LE(p.position.z, 32769);
    // Thrown at least 0.6 x 0.1 away from the pane's centre or along the pane's normal,
    // never faster than 0.1 a step.
    const int32_t speed = Math_VectorLength(&p.velocity);
    EXPECT_LE(speed, 6553 + 8);
    EXPECT_LT(p.user >> 8, kFxGlassShapes);
    EXPECT_EQ(p.user & 0xFF, 0);
  }
}

TEST_F(WindowGlassTest, CoincidingCornersThrowEveryPieceFromOnePoint) {
  const FxVector point{kFxOne, kFxOne, 0};
  const FxVector corners[4] = {point, point, point, point};
  Fx_ShatterWindow(corners, nullptr, 0, car_);
  ASSERT_EQ(Live(), 70);
  for (int i = 0; i < gnParticleCount; ++i) {
    if (!gaParticles[i].active) continue;
    EXPECT_EQ(gaParticles[i].position.x, point.x);
    EXPECT_EQ(gaParticles[i].position.y, point.y);
    EXPECT_EQ(gaParticles[i].position.z, point.z);
  }
}

TEST_F(WindowGlassTest, TwoSideWindowsUnderTheReducedBudgetReplaceOlderPieces) {
  GameInfo_SetEffectsDetail(1);
  Particle_DefineTypes();
  Fx_ShatterWindow(kPane, nullptr, 2, car_);
  Fx_ShatterWindow(kPane, nullptr, 3, car_);
  EXPECT_LE(Live(), 100);
  EXPECT_GT(Live(), 0);
}

TEST_F(WindowGlassTest, APieceIsATranslucentTrianglePulledTowardsTheCamera) {
  // Seen from the origin: a piece 10.0 ahead comes 1.5 nearer; one within 1.5 of the
  // eye collapses onto it. Colour 1 (red) keeps no green or blue.
  const struct {
    const char* name;
    int32_t z;
    float drawnZ;
  } cases[] = {{"far", 10 * kFxOne, 8.5f}, {"near", kFxOne, 0.0f}};
  SceneNode camera = Camera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Particle p{};
    p.type = &gaParticleTypes[28];
    p.render = {0, 0, c.z};
    p.user = 5 * 256 + 1;
    p.size = kFxOne;
    const size_t before = CommandCount();
    Fx_DrawGlassPiece(&p, p.type, &camera);
    Render_FlushEffectTriangles(kEffectQueueB);
    const auto draws = DrawsSince(before);
    ASSERT_EQ(draws.size(), 1u);
    const auto& v = draws[0].vertices;
    ASSERT_EQ(v.size(), 3u);
    const FxVector* shape = Fx_GetGlassShape(5);
    ASSERT_NE(shape, nullptr);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(v[k].diffuse >> 24, 170u);
      EXPECT_EQ(v[k].diffuse & 0xFFFFu, 0u);
    }
    // Each corner moved 1.5 straight at the eye: the far one's depth is near 8.5 plus its
    // own offset, the near one's exactly the eye's.
    if (c.z > kFxOne) {
      EXPECT_NEAR(v[0].z, c.drawnZ + shape[0].z / 65536.0f, 0.02f);
    } else {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(v[k].x, 0.0f);
        EXPECT_EQ(v[k].z, 0.0f);
      }
    }
  }
}

TEST_F(WindowGlassTest, ShapesReachAtMostATenthFromTheirCentre) {
  for (int s = 0; s < kFxGlassShapes; ++s) {
    const FxVector* shape = Fx_GetGlassShape(s);
    ASSERT_NE(shape, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_LE(Math_VectorLength(&shape[k]), 6553 + 2) << "shape " << s;
  }
  EXPECT_EQ(Fx_GetGlassShape(30), nullptr);
}

}  // namespace
