// Skid marks: when a wheel lays a mark and how wide, strong and coloured it is, how the
// ring's head moves on, and which marks join into drawn strips.
#include <algorithm>

#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fx/fx.h"
#include "render/queue_test_support.h"

namespace {

constexpr int kSlipSurface = 25;    // skid class 1: slip marks
constexpr int kGravelSurface = 12;  // skid class 2: slip marks, blank texture
constexpr int kSnowSurface = 17;    // skid class 6: ruts
constexpr int32_t kX = 10 * kFxOne, kY = 2 * kFxOne, kZ = 5 * kFxOne;

class SkidMarksTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    GameInfo_SetEffectsDetail(0);
    GameInfo_SetGameMode(0);
    Session_SetRally(0);
    savedBonus_ = gsGameInfo.bonusActive;
    gsGameInfo.bonusActive = 0;
    ASSERT_TRUE(Car_AllocateAll(1));
    Car_InitLists(1);
    car_ = Car_Get(0);
    Skid_ClearAll();
    Skid_SetRaceRules();
    Ground(kSlipSurface);
    for (auto& shade : gaWheelShadeColours[0]) std::fill(shade, shade + 4, uint8_t{255});
  }
  void TearDown() override {
    gsGameInfo.bonusActive = savedBonus_;
    Skid_ClearAll();
    Render_FlushEffectTriangles(kEffectQueueC);
    Car_InitLists(0);
    Car_ReleaseAll();
    DeviceTest::TearDown();
  }
  // Every wheel down on the surface for a while, the car travelling along -z.
  void Ground(int surface) {
    car_->onGentleGround = 1;
    gaWheelsOnGround[0] = 4;
    for (int k = 0; k < 4; ++k) {
      car_->wheelOnGround[k] = 1;
      car_->pointSurfaceIds[k] = static_cast<int16_t>(surface);
      car_->contactPoints[k][0] = kX, car_->contactPoints[k][1] = kY, car_->contactPoints[k][2] = kZ;
      car_->wheelPointsPrev[k][0] = kX, car_->wheelPointsPrev[k][1] = kY, car_->wheelPointsPrev[k][2] = kZ;
      WheelTrack& t = gaWheelTracks[0][k];
      t.groundFrames = 3;
      t.lastSurfaceId = surface;
      t.restartTrack = 0;
      t.trackStep = FxVector{0, 0, -kFxOne};
    }
    Car_UpdateWheelPoints(0);
  }
  void Slip(int32_t along, int32_t side) {
    for (int k = 0; k < 4; ++k) car_->wheelSlipA[k] = along, car_->wheelSlipB[k] = side;
  }
  // One frame: the view lays, then the frame's end moves the rings on.
  void Frame() {
    Skid_LayMarks(0);
    Skid_AdvanceRings(0);
  }
  const SkidMark* Mark(int wheel, int index, int* valid) { return Skid_GetMark(0, wheel, index, valid); }
  CarState* car_ = nullptr;
  uint8_t savedBonus_ = 0;
};

TEST_F(SkidMarksTest, LayingNeedsEnoughSlipOrARutAndSetsWidthAndStrength) {
  struct Row {
    const char* name;
    int surface;
    int32_t along, side;
    uint8_t bonus;
    uint8_t tyre;
    bool laid;
    int alpha;      // level x 255 >> 16
    int32_t half;   // half the band's width
  };
  const Row rows[] = {
      {"slip within 0.05 sideways and 0.15 along", kSlipSurface, 9830, 3276, 0, 0, false, 0, 0},
      {"0.5 sideways: level 0.5 - 0.05", kSlipSurface, 0, 32768, 0, 0, true, 114, 7864},
      {"1.0 along: level 1.0 - 0.15", kSlipSurface, kFxOne, 0, 0, 0, true, 216, 7864},
      {"slip above 1.0 counts as 1.0", kSlipSurface, 0, 3 * kFxOne, 0, 0, true, 255, 7864},
      {"rut with both wheels of a side down, no slip", kSnowSurface, 0, 0, 0, 0, true, 127, 7864},
      {"wide tyres of bonus option 6", kSlipSurface, 0, 32768, 1 << 6, 0, true, 114, 19660},
      {"narrow tyres", kSlipSurface, 0, 32768, 0, 6, true, 114, 4718},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Skid_ClearAll();
    Ground(r.surface);
    Slip(r.along, r.side);
    gsGameInfo.bonusActive = r.bonus;
    car_->tyreChoice = r.tyre;
    Skid_LayMarks(0);
    for (int k = 0; k < 4; ++k) {
      int valid = 0;
      const SkidMark* m = Mark(k, 0, &valid);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(valid, r.laid ? 1 : 0) << "wheel " << k;
      if (!r.laid) continue;
      EXPECT_EQ(m->alpha1, r.alpha);
      EXPECT_EQ(m->alpha2, r.alpha);
      // Travel along -z: the band lies across x, lowered by 0.008 and 0.002 per wheel.
      // The direction is normalised through the square-root table: a few units off.
      EXPECT_NEAR(m->edge1[0], kX + r.half, 8);
      EXPECT_NEAR(m->edge2[0], kX - r.half, 8);
      EXPECT_EQ(m->edge1[2], kZ);
      EXPECT_EQ(m->edge1[1], kY - 524 - 131 * k);
      EXPECT_EQ(m->edge2[1], m->edge1[1]);
    }
    Skid_AdvanceRings(0);
    EXPECT_EQ(Skid_GetHead(0, 0), r.laid ? 1 : 0);
  }
}

TEST_F(SkidMarksTest, NothingIsLaidOffTheGroundWithoutTravelOrWithEffectsOff) {
  Slip(0, kFxOne);
  struct Row {
    const char* name;
    void (*spoil)(CarState*);
  };
  const Row rows[] = {
      {"car not on gentle ground", [](CarState* c) { c->onGentleGround = 0; }},
      {"wheel just landed", [](CarState*) { gaWheelTracks[0][0].groundFrames = 2; }},
      {"one wheel down", [](CarState*) { gaWheelsOnGround[0] = 1; }},
      {"no travel", [](CarState*) { gaWheelTracks[0][0].trackStep = FxVector{0, 0, 0}; }},
      {"track restarting", [](CarState*) { gaWheelTracks[0][0].restartTrack = 1; }},
      {"surface without marks", [](CarState* c) { c->pointSurfaceIds[0] = 0; }},
      {"effects off", [](CarState*) { GameInfo_SetEffectsDetail(2); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Skid_ClearAll();
    Ground(kSlipSurface);
    r.spoil(car_);
    Skid_LayMarks(0);
    int valid = 1;
    Mark(0, 0, &valid);
    EXPECT_EQ(valid, 0);
    GameInfo_SetEffectsDetail(0);
  }
}

TEST_F(SkidMarksTest, ColoursFollowTheClassTheRallyAndTheShade) {
  // The running colour is the car's, moved by every wheel that lays: only wheel 0 slips
  // here, beside wheel 2 for the rut.
  const auto ground = [this](int surface) {
    Ground(surface);
    car_->wheelOnGround[1] = car_->wheelOnGround[3] = 0;
  };
  car_->wheelSlipB[0] = kFxOne;
  // A rut sets the running colour outright: snow's 244 times the shade 255 / 255.
  ground(kSnowSurface);
  Frame();
  int valid = 0;
  EXPECT_EQ(Mark(0, 0, &valid)->colour[0], 244);
  // Gravel in rally 0: each slip mark's running colour moves half way to 137, 122, 111
  // (the difference halved toward zero), then the shade scales it.
  ground(kGravelSurface);
  Frame();
  EXPECT_EQ(Mark(0, 1, &valid)->colour[0], 191);  // 244 + (137 - 244) / 2
  EXPECT_EQ(Mark(0, 1, &valid)->colour[2], 178);  // 244 + (111 - 244) / 2
  Frame();
  EXPECT_EQ(Mark(0, 2, &valid)->colour[0], 164);  // 191 + (137 - 191) / 2
  EXPECT_EQ(Mark(0, 2, &valid)->colour[1], 153);  // 183 + (122 - 183) / 2

  // Elsewhere the gravel colour is 183, 137, 67; the running colour carries over.
  Session_SetRally(3);
  Skid_ClearAll();
  Skid_SetRaceRules();
  ground(kGravelSurface);
  Frame();
  EXPECT_EQ(Mark(0, 0, &valid)->colour[0], 173);  // 164 + (183 - 164) / 2

  // A rut takes the class colour times the shade at once: 244 x 128 / 255.
  Skid_ClearAll();
  Ground(kSnowSurface);
  for (auto& shade : gaWheelShadeColours[0]) std::fill(shade, shade + 4, uint8_t{128});
  Frame();
  EXPECT_EQ(Mark(0, 0, &valid)->colour[0], 122);
  Session_SetRally(0);
}

TEST_F(SkidMarksTest, AMarkLiesUnderTheDrawnWheelNotTheLastStepsPoint) {
  // The last step ended 1.0 further along -z and 0.5 lower than the one before; the
  // frame is drawn a quarter of the way from the earlier step: z + 0.75, y + 0.375.
  for (int k = 0; k < 4; ++k) {
    car_->wheelPointsPrev[k][1] = kY + 32768;
    car_->wheelPointsPrev[k][2] = kZ + kFxOne;
  }
  car_->renderFraction = 16384;
  Car_UpdateWheelPoints(0);
  Slip(0, kFxOne);
  Skid_LayMarks(0);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    int valid = 0;
    const SkidMark* m = Mark(k, 0, &valid);
    ASSERT_EQ(valid, 1);
    EXPECT_EQ(m->edge1[2], kZ + 49152);
    EXPECT_EQ(m->edge1[1], kY + 24576 - 524 - 131 * k);
    EXPECT_EQ(m->edge1[0] + m->edge2[0], 2 * kX);
  }
  EXPECT_EQ(car_->contactPoints[0][2], kZ) << "the simulation's point stays";
}

TEST_F(SkidMarksTest, TheHeadMovesWhileAWheelKeepsLayingAndWrapsRound) {
  Slip(0, kFxOne);
  Frame();
  EXPECT_EQ(Skid_GetHead(0, 0), 1);
  int valid = 1;
  EXPECT_EQ(Mark(0, 1, &valid)->alpha1, 0);  // the entry ahead never joins on
  // Once laying, the head moves on even when the wheel leaves the ground.
  car_->wheelOnGround[0] = 0;
  Frame();
  EXPECT_EQ(Skid_GetHead(0, 0), 2);
  Mark(0, 1, &valid);
  EXPECT_EQ(valid, 0);
  car_->wheelOnGround[0] = 1;
  for (int i = 0; i < kSkidRing - 2; ++i) Frame();
  EXPECT_EQ(Skid_GetHead(0, 0), 0);
  // A wheel that never laid stays put off the ground.
  Skid_ClearAll();
  Ground(kSlipSurface);
  car_->wheelOnGround[1] = 0;
  Frame();
  EXPECT_EQ(Skid_GetHead(0, 1), 0);
}

TEST_F(SkidMarksTest, ConsecutiveMarksJoinIntoStripsAndAGapSplitsThem) {
  Slip(0, kFxOne);
  const auto strips = [] {
    Render_FlushEffectTriangles(kEffectQueueC);
    Skid_DrawView(0);
    return Render_GetQueuedEffectTriangles(kEffectQueueC);
  };
  Frame();
  EXPECT_EQ(strips(), 0);  // one mark per wheel joins nothing
  Skid_LayMarks(0);
  EXPECT_EQ(strips(), 4 * 2);  // two marks a wheel: one segment of two triangles
  Skid_AdvanceRings(0);
  // A frame of the car in the air, then laying again: the new mark starts a new strip.
  for (int k = 0; k < 4; ++k) car_->wheelOnGround[k] = 0;
  Frame();
  Ground(kSlipSurface);
  Skid_LayMarks(0);
  EXPECT_EQ(strips(), 4 * 2);
  Skid_AdvanceRings(0);
  Skid_LayMarks(0);
  EXPECT_EQ(strips(), 4 * 2 * 2);
  GameInfo_SetEffectsDetail(2);
  EXPECT_EQ(strips(), 0);
  GameInfo_SetEffectsDetail(0);
}

}  // namespace
