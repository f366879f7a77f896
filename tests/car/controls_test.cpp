// Car controls by controller: the steering curve, the key mapping of a digital slot,
// gear requests, the mirror option and the start, finish and hold routines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "core/fxmath.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/session.h"
#include "host/util.h"
#include "input/input.h"
#include "render/render.h"

namespace {

TEST(SteeringCurve, BendsTheStickMoreAsTheCarSpeedsUp) {
  // c = 0 below 0.25; (speed - 0.25) x 1.6667 up to 0.55; 0.5 + (speed - 0.55) x 0.38
  // above; at most 1.0. Result x + c (x^2 - x).
  struct Row {
    int32_t m, speed, result;
  } rows[] = {
      {32768, 0, 32768},          // slow: linear
      {32768, 16384, 32768},      // 0.25 exactly: still linear
      {32768, 26214, 28672},      // c = 9830 x 109226 >> 16 = 16383; 32768 + (16383 x -16384 >> 16)
      {32768, 36044, 24576},      // c = 19660 x 109226 >> 16 = 32766: 32768 - 8192 (rounded down)
      {32768, 65536, 21774},      // c = 32768 + 29492 x 24904 >> 16 = 43975: 32768 - 10994
      {32768, 2 << 16, 16384},    // c passes 1.0: x^2
      {65536, 2 << 16, 65536},    // the ends stay where they are
      {0, 2 << 16, 0},
      {90000, 0, 65536},          // beyond the stick's end: 1.0
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "m " << r.m << " speed " << r.speed);
    EXPECT_EQ(Car_SteeringCurve(r.m, r.speed), r.result);
  }
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bonus_ = gsGameInfo.bonusActive;
    gsGameInfo.bonusActive = 0;
    GameInfo_SetNetworkGame(0);
    GameInfo_SetGameMode(0);
    Session_SetLocalRacerCount(1);
    ASSERT_TRUE(Car_AllocateAll(2));
    Car_InitLists(2);
    Car_SetController(0, 0);  // the first keyboard slot
    Car_SetController(1, kCarNoController);
    slot_ = Input_GetSlot(0);
    saved_ = *slot_;
    slot_->type = 1;
    slot_->held = slot_->newPress = slot_->repeat = 0;
  }
  void TearDown() override {
    *slot_ = saved_;
    Car_ReleaseAll();
    Car_InitLists(0);
    gsGameInfo.bonusActive = bonus_;
  }
  static uint32_t Bit(int button) { return 1u << button; }
  CarState& car(int i = 0) { return *Car_Get(i); }

  ControllerSlot* slot_ = nullptr;
  ControllerSlot saved_{};
  uint8_t bonus_ = 0;
};

TEST_F(ControlsTest, KeysGiveFullBytes) {
  struct Row {
    const char* name;
    uint32_t held;
    uint8_t left, right, throttle, brake;
    int32_t handbrake;
  } rows[] = {
      {"nothing", 0, 0, 0, 0, 0, 0},
      {"throttle and brake", Bit(2) | Bit(3), 0, 0, 63, 63, 0},
      {"left and right", Bit(0) | Bit(1), 63, 0, 0, 0, 0},
      {"right", Bit(1), 0, 63, 0, 0, 0},
      {"handbrake", Bit(4), 0, 0, 0, 0, 1},
      {"other buttons", Bit(9) | Bit(12), 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    car().steerMode = car().throttleDirect = car().brakeDirect = 1;
    slot_->held = r.held;
    Car_DriveByController(0);
    EXPECT_EQ(car().steerLeft, r.left);
    EXPECT_EQ(car().steerRight, r.right);
    EXPECT_EQ(car().throttle, r.throttle);
    EXPECT_EQ(car().brake, r.brake);
    EXPECT_EQ(car().handbrake, r.handbrake);
    EXPECT_EQ(car().steerMode, 0);  // keys ramp
    EXPECT_EQ(car().throttleDirect, 0);
    EXPECT_EQ(car().brakeDirect, 0);
  }
}

TEST_F(ControlsTest, GearRequestsOnlyOncePressedAndWhileEnabled) {
  struct Row {
    const char* name;
    int enabled;
    uint32_t pressed, held;
    uint8_t request;
  } rows[] = {
      {"up", 1, Bit(5), Bit(5), 1},
      {"down", 1, Bit(6), Bit(6), 255},
      {"both: down wins", 1, Bit(5) | Bit(6), Bit(5) | Bit(6), 255},
      {"held, not pressed", 1, 0, Bit(5), 0},
      {"gears not enabled", 0, Bit(5), Bit(5), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    car().gearboxMode = 1;
    car().gearsEnabled = r.enabled;
    slot_->newPress = r.pressed;
    slot_->held = r.held;
    gpControlCar = &car();
    car().gearRequest = 0;
    Car_ReadHumanInput(0, 0);
    EXPECT_EQ(car().gearRequest, r.request);
  }
}

TEST_F(ControlsTest, MirrorOptionSwapsSteering) {
  gsGameInfo.bonusActive = 1 << 2;
  slot_->held = Bit(0);
  Car_DriveByController(0);
  EXPECT_EQ(car().steerLeft, 0);
  EXPECT_EQ(car().steerRight, 63);
}

TEST_F(ControlsTest, OnlyLocalRacersAreRead) {
  slot_->held = Bit(2);
  Car_SetController(1, 0);  // a second car on the same keys, but one local racer
  Car_DriveByController(1);
  EXPECT_EQ(car(1).throttle, 0);
  Session_SetLocalRacerCount(2);
  Car_DriveByController(1);
  EXPECT_EQ(car(1).throttle, 63);
}

TEST_F(ControlsTest, FirstRacingStepEngagesFirstGearOfAnAutomatic) {
  struct Row {
    int gearbox;
    int8_t gear;
  } rows[] = {{2, 1}, {1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.gearbox);
    car().gearboxMode = r.gearbox;
    car().gearsEnabled = 0;
    car().gear = 0;
    Car_DriveByController(0);
    EXPECT_EQ(car().gear, r.gear);
    EXPECT_EQ(car().gearsEnabled, 1);
  }
}

TEST_F(ControlsTest, ComputerRevsAtTheStartInPhasesOfFiveToFourteen) {
  Util_SetRandomSeed(77);
  std::vector<int> runs;
  uint8_t last = 255;
  for (int step = 0; step < 400; ++step) {
    Car_RevAtStart(1);
    const CarState& c = car(1);
    ASSERT_EQ(c.handbrake, 1);
    ASSERT_EQ(c.gearsEnabled, 0);
    ASSERT_TRUE(c.throttle == 0 || c.throttle == 63);
    if (c.throttle == last) ++runs.back();
    else runs.push_back(1);
    last = c.throttle;
  }
  ASSERT_GT(runs.size(), 20u);
  // The last phase may be cut short by the end of the loop.
  for (size_t i = 0; i + 1 < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(runs[i], 5);
    EXPECT_LE(runs[i], 14);
  }
}

TEST_F(ControlsTest, HeldCarBrakesAndSlows) {
  struct Row {
    int reverseSwap;
    uint8_t brake;
  } rows[] = {{0, 1}, {1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reverseSwap);
    car().reverseSwap = r.reverseSwap;
    car().velocity[0] = 100000;
    car().velocity[2] = -100000;
    car().gearsEnabled = 1;
    car().throttle = 63;
    Car_HoldAndStop(0);
    EXPECT_EQ(car().brake, r.brake);
    EXPECT_EQ(car().throttle, 0);
    EXPECT_EQ(car().handbrake, 1);
    EXPECT_EQ(car().gearsEnabled, 0);
    EXPECT_EQ(car().velocity[0], 96998);   // 100000 x 63569 >> 16
    EXPECT_EQ(car().velocity[2], -96999);  // rounded down
  }
}

TEST_F(ControlsTest, AfterTheFinishTheDriverStillSteers) {
  car().gearboxMode = 2;
  car().gear = 3;
  car().velocity[0] = 65536;
  slot_->held = Bit(0) | Bit(2);
  for (int step = 0; step < 3; ++step) Car_BrakeAfterFinish(0);
  EXPECT_EQ(car().steerLeft, 63);
  EXPECT_EQ(car().throttle, 0);
  EXPECT_EQ(car().brake, 1);
  EXPECT_EQ(car().handbrake, 1);
  EXPECT_EQ(car().gearsEnabled, 0);
  // First gear again would set the wheels to the engine's revs and speed the car up.
  EXPECT_EQ(car().gear, 3);
  EXPECT_EQ(car().velocity[0], 59810);  // three times x 0.97: 63569, 61661, 59810
}

// The camera key: the view turns to its next mode and, while racing, the mode is kept
// for the player the race arrangement names (a knockout heat's human entrant, the turn's
// player); in the after-run replay the key works only
// under the menu that lets it through, on view 1 when two players share the replay.
class CameraKeyTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    Math_BuildTables();
    depth_ = Cleanup_GetDepth();
    session_ = *Session_GetRaceSession();
    bracket_ = *Bracket_GetBracket();
    std::memcpy(static_cast<void*>(players_), gaPlayerSlots, sizeof players_);
    for (int i = 0; i < 2; ++i) {
      Math_SetIdentity(&frames_[i]);
      Car_Get(i)->bodyMatrix = Car_Get(i)->drawMatrix = frames_[i].m;
    }
    Trackside_Load(nullptr, 0, nullptr);
  }
  void TearDown() override {
    Car_SetReplayCameraState(0, 0);
    *Bracket_GetBracket() = bracket_;
    *Session_GetRaceSession() = session_;
    std::memcpy(static_cast<void*>(gaPlayerSlots), players_, sizeof players_);
    Cleanup_Unwind(depth_);
    ControlsTest::TearDown();
  }
  // Both views on the chase camera (mode 4), then one step with the camera key pressed.
  void PressCamera(int raceMode) {
    Cam_Init();
    for (int v = 0; v < 2; ++v) Cam_SetMode(v, 4, 0xffff, 0, 0);
    Seq_SetState(&Session_GetRaceSession()->slots[0], raceMode, 0);
    slot_->newPress = Bit(7);
    Car_DriveByController(0);
    slot_->newPress = 0;
  }
  FxMatrix frames_[2]{};
  RaceSession session_{};
  KnockoutBracket bracket_{};
  PlayerSlot players_[kPlayerSlotCount]{};
  int depth_ = 0;
};

TEST_F(CameraKeyTest, TheModeIsKeptForThePlayerTheArrangementNames) {
  const struct {
    const char* name;
    int arrangement;
    int entrantA, entrantB, turnPlayer, player;
    int keeper;
  } rows[] = {
      {"single", 0, 0, 0, 0, 0, 0},
      {"split screen, player 1", 1, 0, 0, 0, 1, 1},
      {"knockout, computer as A", 2, 5, 2, 0, 0, 2},
      {"knockout, computer as B", 2, 3, 5, 0, 0, 3},
      {"two humans: player 0's side", 3, 4, 1, 0, 0, 4},
      {"two humans: player 1's side", 3, 4, 1, 0, 1, 1},
      {"taking turns", 4, 0, 0, 2, 1, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Slot 5 is a computer driver; the others are humans (bit 13: a profile is attached).
    for (int p = 0; p < 6; ++p) {
      PlayerSlot_SetCpuDriver(p, p == 5 ? 3 : 0);
      if (p != 5) gaPlayerSlots[p].word0 |= 1u << 13;
    }
    Session_GetRaceSession()->arrangement = r.arrangement;
    Session_GetRaceSession()->turnPlayer = static_cast<uint8_t>(r.turnPlayer);
    // The final (round 4), heat 0.
    Bracket_GetBracket()->control = 4u << 3;
    Bracket_GetBracket()->finalHeat.word = static_cast<uint32_t>(r.entrantA) | static_cast<uint32_t>(r.entrantB) << 5;
    EXPECT_EQ(Car_CameraPreferencePlayer(r.player), r.keeper);
  }
}

TEST_F(CameraKeyTest, InTheAfterRunReplayOnlyUnderItsMenu) {
  const struct {
    const char* name;
    int menu, split;
    int turned;  // the view that left mode 4, -1 none
  } rows[] = {
      {"another menu", 0, 0, -1},
      {"its menu", 1, 0, 0},
      {"its menu, two players sharing the replay", 1, 1, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Car_SetReplayCameraState(r.menu, r.split);
    PressCamera(10);
    for (int v = 0; v < 2; ++v) EXPECT_EQ(Cam_GetMode(v) != 4, v == r.turned) << "view " << v;
  }
}

}  // namespace
