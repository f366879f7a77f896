// Pose recordings: packing a car's pose into 16 bytes (cell offsets, angle bytes,
// flag word), unpacking it, and a recorded drive played back between its poses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "race/race.h"
#include "race/replay.h"
#include "render/render.h"

namespace {

constexpr int32_t kUnit = 65536;

class ReplayPose : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    Replay_FreeAll();
    ASSERT_TRUE(Car_AllocateAll(2));
    Car_InitLists(2);
    for (int c = 0; c < 2; ++c) {
      CarState* car = Car_Get(c);
      car->bodyMatrix = car->frameMatrix;
      FxMatrix identity;
      Math_SetIdentity(&identity);
      std::memcpy(car->frameMatrix, identity.m, sizeof identity.m);
      car->pendingSteps = 1;
      car->steerLock = 682;
    }
    savedCell_ = gaStageCells[0];
    savedCount_ = gnStageCellCount;
    cell_ = StageCell{};
    cell_.centreX = 1000 * kUnit;
    cell_.centreZ = -500 * kUnit;
    gaStageCells[0] = &cell_;
    gnStageCellCount = 1;
  }
  void TearDown() override {
    gaStageCells[0] = savedCell_;
    gnStageCellCount = savedCount_;
    Replay_FreeAll();
    Car_ReleaseAll();
    Car_InitLists(0);
  }
  static void Place(CarState* car, double x, double y, double z) {
    car->bodyMatrix[12] = static_cast<int32_t>(x * kUnit);
    car->bodyMatrix[13] = static_cast<int32_t>(y * kUnit);
    car->bodyMatrix[14] = static_cast<int32_t>(z * kUnit);
  }
  static void SetRows(CarState* car, FxVector row0, FxVector row2) {
    Math_SetMatrixRow0(&row0, reinterpret_cast<FxMatrix*>(car->bodyMatrix));
    Math_SetMatrixRow2(&row2, reinterpret_cast<FxMatrix*>(car->bodyMatrix));
  }
  StageCell cell_{};
  StageCell* savedCell_ = nullptr;
  int32_t savedCount_ = 0;
};

int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(static_cast<uint32_t>(I16(p) & 0xFFFF) | static_cast<uint32_t>(I16(p + 2)) << 16); }

TEST_F(ReplayPose, EncodingStoresCellOffsetsAngleBytesAndFlags) {
  struct Row {
    const char* what;
    double dx, dz;
    FxVector row0, row2;
    int16_t wantDx, wantDz;
    uint8_t angles[4];  // azimuth and polar of row 0, then of row 2
  };
  const int32_t h = 46341;  // 1/sqrt(2)
  // Bytes worked by hand: azimuth / 360 x 255 and polar / 180 x 255, rounded.
  const Row rows[] = {
      {"beyond 128 units clamps", 200, -200, {0, 0, kUnit}, {kUnit, 0, 0}, 32765, -32765, {64, 128, 255, 128}},
      {"quarter cell offsets", 32, -96, {-kUnit, 0, 0}, {0, 0, -kUnit}, 8191, -24574, {128, 128, 191, 128}},
      {"diagonal and tilted rows", 0, 0, {h, 0, h}, {0, kUnit, 0}, 0, 0, {32, 128, 255, 0}},
  };
  CarState* car = Car_Get(0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SetRows(car, r.row0, r.row2);
    Place(car, 1000 + r.dx, 7.5, -500 + r.dz);
    uint8_t frame[16];
    Replay_EncodePosition(0, frame);
    EXPECT_EQ(I32(frame), static_cast<int32_t>(7.5 * kUnit));
    EXPECT_EQ(I16(frame + 4), r.wantDx);
    EXPECT_EQ(I16(frame + 6), r.wantDz);
    EXPECT_EQ(I16(frame + 8), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(frame[10 + i], r.angles[i]) << i;
  }

  struct Flags {
    int16_t steer;
    uint8_t impact;
    int32_t drive, placed;
    uint16_t want;
  };
  const Flags flags[] = {
      {682, 5, 1, 1, 31 | 5 << 5 | 1 << 9 | 1 << 11},
      {0, 0, 0, 0, 15},
      {-682, 7, 0, 0, 7 << 5},
      {341, 0, 0, 1, 23 | 1 << 11},
  };
  for (const Flags& f : flags) {
    car->steerAngle = f.steer;
    car->impactSoundLevel = f.impact;
    car->throttleTorque = f.drive;
    car->placedMark = f.placed;
    uint8_t frame[16];
    Replay_EncodePosition(0, frame);
    EXPECT_EQ(static_cast<uint16_t>(I16(frame + 14)), f.want) << f.steer;
    EXPECT_EQ(car->impactSoundLevel, 0);  // carried by the frame now
    EXPECT_EQ(car->placedMark, 0);
  }
}

TEST_F(ReplayPose, DecodingGivesThePoseBackWithinTheStoredPrecision) {
  CarState* car = Car_Get(0);
  const int32_t c = 59396, s = 27697;  // 25 degrees
  SetRows(car, {c, 0, s}, {-s, 0, c});
  Place(car, 1000 - 57.25, 3.0, -500 + 101.5);
  car->steerAngle = 682;
  car->impactSoundLevel = 3;
  uint8_t frame[16];
  Replay_EncodePosition(0, frame);

  FxMatrix pose;
  int32_t steer, drive, impact, visible, marker, reset;
  Replay_DecodePosition(frame, &pose, &steer, &drive, &impact, &visible, &marker, &reset);
  // One offset step is 128 / 32765 units: 256 in 16.16.
  EXPECT_LE(std::abs(pose.m[12] - car->bodyMatrix[12]), 256);
  EXPECT_EQ(pose.m[13], car->bodyMatrix[13]);
  EXPECT_LE(std::abs(pose.m[14] - car->bodyMatrix[14]), 256);
  // Angle bytes hold 1.4 degrees: each row within 0.03 of the original.
  for (int i : {0, 1, 2, 8, 9, 10}) EXPECT_LE(std::abs(pose.m[i] - car->bodyMatrix[i]), 2000) << i;
  EXPECT_LE(std::abs(pose.m[5] - kUnit), 100);  // row 1 = row 2 x row 0 points up
  EXPECT_EQ(steer, 31 * 4227 - kUnit);
  EXPECT_EQ(drive, 0);
  EXPECT_EQ(impact, 3 * 8192);
  EXPECT_EQ(visible, 0);
  EXPECT_EQ(reset, 0);
}

// Car 0 drives along +x at 0.5 a step; car 1 plays the recording back.
TEST_F(ReplayPose, ARecordedDriveReplaysBetweenItsPosesAndEnds) {
  ReplayFileHeader* b = Replay_Create(1, 7500, 2);
  ASSERT_NE(b, nullptr);
  CarState* driver = Car_Get(0);
  Place(driver, 1000, 0, -500);
  driver->recordingDriven = 1;
  ASSERT_EQ(Replay_StartRecording(b, 0, 0), 1);
  EXPECT_EQ(driver->recordingDriven, 0);
  for (int step = 0; step < 7; ++step) {
    Place(driver, 1000 + 0.5 * step, 0, -500);
    Replay_RecordPositions();
  }
  EXPECT_EQ(b->frameCounts[0], 3);  // steps 0, 3 and 6
  ASSERT_EQ(Replay_StopRecording(b), 1);
  EXPECT_EQ(b->entriesRecorded, 1);

  CarState* car = Car_Get(1);
  ASSERT_EQ(Replay_StartPlayback(b, 0, 0, 1), 1);
  EXPECT_EQ(car->recordingDriven, 1);
  EXPECT_EQ(b->playFrame, 1);
  const double want[] = {1000.0, 1000.5, 1001.0, 1001.5, 1002.0, 1002.5};
  for (double x : want) {
    Replay_PlayPositions();
    EXPECT_NEAR(car->bodyMatrix[12] / 65536.0, x, 0.01) << x;
    EXPECT_NEAR(car->bodyMatrix[14] / 65536.0, -500.0, 0.01);
    EXPECT_EQ(b->playing, 1);
  }
  Replay_PlayPositions();  // no frame after the last: the playback ends there
  EXPECT_EQ(b->playing, 0);
  EXPECT_NEAR(car->bodyMatrix[12] / 65536.0, 1002.5, 0.01);
}

TEST_F(ReplayPose, AFullEntryEndsThePoseRecordingAndAnEmptyOneDoesNotPlay) {
  ReplayFileHeader* full = Replay_Create(1, 2, 2);
  ASSERT_EQ(Replay_StartRecording(full, 0, 0), 1);
  for (int step = 0; step < 7; ++step) Replay_RecordPositions();
  EXPECT_EQ(full->recording, 0);
  EXPECT_EQ(full->entriesRecorded, 1);
  EXPECT_EQ(full->frameCounts[0], 2);

  ReplayFileHeader* empty = Replay_Create(1, 4, 2);
  ASSERT_EQ(Replay_StartRecording(empty, 0, 0), 1);
  ASSERT_EQ(Replay_StopRecording(empty), 1);
  EXPECT_EQ(empty->entriesRecorded, 1);
  EXPECT_EQ(Replay_StartPlayback(empty, 0, 0, 1), 0);
  EXPECT_EQ(empty->playing, 0);
}

}  // namespace
