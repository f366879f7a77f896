// The per-step pipeline: its stages in their fixed order over the right lists, and
// what the pipeline itself decides for full-model, recorded and network cars.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_events.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/car_trace.h"
#include "car/imports.h"
#include "core/session.h"
#include "render/render.h"
#include "net/link/net_link.h"
#include "fixtures/car_run.h"
#include "fixtures/fixtures.h"
#include "support/support.h"

namespace {

// One line per stage: its name and the cars it ran over, in order.
struct TraceText {
  std::string text;
  static void Sink(const char* stage, int car, void* user) {
    auto* t = static_cast<TraceText*>(user);
    if (car == kCarTraceBegin) {
      t->text += std::string("\n    ") + stage + ":";
    } else {
      t->text += " " + std::to_string(car);
    }
  }
};

class PipelineTest : public ::testing::Test {
 protected:
  void TearDown() override { CarTrace_SetSink(nullptr, nullptr); }
};

// Car 0 full model, car 1 full model at 20 steps a second (so it misses steps), car 2
// recorded, car 3 network: a 40 ms frame, a long frame, a pause, a resync, then more;
// in the 80 ms frames car 1 runs out of steps before the others.
TEST_F(PipelineTest, StagesInFixedOrderMatchTheGolden) {
  fixtures::CarRun run(4);
  TraceText trace;
  CarTrace_SetSink(TraceText::Sink, &trace);
  std::string out;
  struct Frame {
    const char* what;
    uint32_t ms;
  };
  const Frame frames[] = {{"frame", 40}, {"frame", 300}, {"pause", 10000}, {"resync", 2000}, {"frame", 40},
                          {"frame", 20}, {"frame", 40}, {"frame", 80}, {"frame", 80}};
  for (const Frame& f : frames) {
    if (std::string(f.what) == "pause") run.Pause();
    if (std::string(f.what) == "resync") run.Resync();
    trace.text.clear();
    const int steps = run.Frame(f.ms);
    out += std::string(f.what) + " +" + std::to_string(f.ms) + "ms: " + std::to_string(steps) + " steps; fractions " +
           run.FractionLine();
    // Steps begin with the network pump: number them.
    std::string body;
    int step = 0;
    size_t at = 0;
    const std::string pump = "\n    NetGame_PumpMessages:";
    for (size_t next; (next = trace.text.find(pump, at + 1)) != std::string::npos || at < trace.text.size();) {
      if (next == std::string::npos) next = trace.text.size();
      body += "\n  step " + std::to_string(++step) + trace.text.substr(at, next - at);
      at = next;
    }
    out += body + "\n";
  }

  const std::string golden = testsupport::SourceDir().string() + "/tests/car/golden/pipeline_trace.txt";
  fixtures::WriteFile(testsupport::GoldenActualPath(golden).string(), fixtures::FromString(out));
  const std::string expected = testsupport::ReadText(golden);
  EXPECT_EQ(out, expected) << "compare with " << golden << " (scripts/update-goldens.sh)";
}

// The golden's independent side: the order of one step's stages written out from the
// step's own description (the full model's inner stages between its catch-up and its
// cell lookup, the driven cars' panel air flow at the end of their post-step), and the steps each frame of 40 ms steps runs, worked by hand: a long
// frame runs at most 5, a pause and a resync none, and 20 ms is carried to the next.
TEST_F(PipelineTest, StepOrderAndStepCountsFollowTheDescription) {
  fixtures::CarRun run(4);
  std::vector<std::string> stages;
  CarTrace_SetSink(
      [](const char* stage, int car, void* user) {
        if (car == kCarTraceBegin) static_cast<std::vector<std::string>*>(user)->push_back(stage);
      },
      &stages);
  ASSERT_EQ(run.Frame(40), 1);
  const std::vector<std::string> expected = {
      "NetGame_PumpMessages", "Car_BuildStepLists", "Replay_RecordControls", "Replay_PlayControls",
      "Phys_ApplyDuelCatchUp", "StepFull.prepare", "Car_ApplyControls", "StepFull.gentleGround", "StepFull.forces",
      "Drive_ComputeWheelTorque", "Phys_ApplyPointFriction", "Phys_IntegrateBody", "Engine_UpdateSpeed",
      "StepFull.cell", "NetSync_UpdateRemoteCars", "Collide_StepCars", "Phys_StepDebris", "Phys_PostStepFull",
      "NetSync_ReadBackRemoteCars", "Replay_PlayPositions", "Phys_PostStepDriven", "BodyPart_UpdateCars",
      "Phys_UpdateWheelSpin",
      "Phys_UpdateWheelSpin", "Render_CaptureCarPoses", "Render_CaptureCarPoses", "Replay_RecordPositions",
      "BodyPart_StepCars", "Car_EmitScrapeSparks", "Ffb_Step", "NetGame_SendCarStates"};
  EXPECT_EQ(stages, expected);

  struct Frame {
    const char* what;
    uint32_t ms;
    int steps;
  } frames[] = {{"frame", 300, 5}, {"pause", 10000, 0}, {"resync", 2000, 0}, {"frame", 40, 1},
                {"frame", 20, 0},  {"frame", 40, 1},    {"frame", 80, 2},    {"frame", 80, 2}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(std::string(f.what) + " " + std::to_string(f.ms));
    if (std::string(f.what) == "pause") run.Pause();
    if (std::string(f.what) == "resync") run.Resync();
    EXPECT_EQ(run.Frame(f.ms), f.steps);
  }
}

TEST_F(PipelineTest, CarWithoutStepsIsNotMovedWhileOthersAre) {
  fixtures::CarRun run(2);
  Car_Get(1)->stepRate = 5.0f;  // one step in five of car 0's
  const int32_t before[2] = {Car_Get(0)->position[0], Car_Get(1)->position[0]};
  run.Frame(40);
  run.Frame(40);
  EXPECT_NE(Car_Get(0)->position[0], before[0]);
  EXPECT_EQ(Car_Get(1)->position[0], before[1]);
  EXPECT_EQ(Car_Get(1)->positionLastStep[0], before[1]);
}

// A recorded car's gear and engine speed come from its forward speed.
TEST_F(PipelineTest, RecordedCarInfersGearFromForwardSpeed) {
  fixtures::CarRun run(3);
  CarState* car = Car_Get(2);
  // Exact axes: creation lays the car on the ground with rows unit by the table root.
  std::memset(car->orientation, 0, sizeof car->orientation);
  for (int k = 0; k < 3; ++k) car->orientation[k][k] = Car_BodyMatrix(car)[5 * k] = kFxOne;
  for (int k : {1, 2, 4, 6, 8, 9}) Car_BodyMatrix(car)[k] = 0;
  struct Row {
    const char* name;
    int32_t vx;
    int gear;
    int32_t engine;
  };
  // wheel speed 4 x vx; gear g's inverse ratio is 2/g, reverse -1; the limit is 8.0.
  const Row rows[] = {
      {"standing", 0, 0, 0},
      {"slow forwards", 16384, 1, 131072},  // 4 x 0.25 x 2 = 2.0 in first
      {"at the limit in first", 65536, 1, 524288},
      {"past the limit in first", 81920, 2, 327680},
      {"backwards", -32768, 7, 131072},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    car->velocity[0] = r.vx;
    car->velocity[1] = car->velocity[2] = 0;
    car->gear = 3;
    car->engineSpeed = 12345;
    ASSERT_GT(run.Frame(40) + run.Frame(40), 0);
    EXPECT_EQ(car->gear, r.gear);
    EXPECT_EQ(car->engineSpeed, r.engine);
    EXPECT_EQ(car->engineSpeedShown, car->engineSpeed);
  }
}

TEST_F(PipelineTest, NetworkCarKeepsReceivedStateLaidOnTheGround) {
  fixtures::CarRun run(4);
  CarState* car = Car_Get(3);
  const int32_t pos[3] = {5 << 16, 2 << 16, -(3 << 16)};
  std::copy(pos, pos + 3, car->position);
  car->groundNormal[0] = 0;
  car->groundNormal[1] = kFxOne;
  car->groundNormal[2] = 0;
  car->orientation[0][0] = 46341;  // forward tilted 45 degrees up
  car->orientation[0][1] = 46341;
  car->stateOverridden = 1;
  car->pendingSteps = 0;
  // A box 1.0 high over no ground mesh: its points keep their last ground, 0.25 down.
  // It arrived 0.5 clear of it, and its wheels are settled that far above it.
  car->halfExtents[0] = 2 << 16;
  car->halfExtents[1] = 1 << 15;
  car->halfExtents[2] = 1 << 16;
  // A plain box: no roof insets or wheel lifts of its class.
  car->roofInsetFront = car->roofInsetRear = car->roofInsetSide = 0;
  car->frontWheelLift = car->rearWheelLift = 0;
  for (int32_t& h : car->groundHeights) h = -(1 << 14);
  car->clearance[0] = 1 << 15;
  gpSimCar = car;
  Phys_ComputeContactPoints();  // where the last step left them
  // The received state is the car's proxy: the same place, the forward row tilted up and
  // the same clearance.
  NetProxy& proxy = gaNetProxies[3];
  proxy = NetProxy{};
  proxy.orientation = FxMatrix3{{46341, 46341, 0, -46341, 46341, 0, 0, 0, kFxOne}};
  proxy.position = FxVector{pos[0], pos[1], pos[2]};
  proxy.height = proxy.smoothedHeight = 1 << 15;  // 0.5 clear of the ground
  for (int r = 0; r < 3; ++r)
    Math_SetMatrixRow(&proxy.output, r, FxVector{proxy.orientation.m[r * 3], proxy.orientation.m[r * 3 + 1],
                                                 proxy.orientation.m[r * 3 + 2]});
  Math_SetMatrixRow(&proxy.output, 3, proxy.position);
  proxy.output.m[15] = kFxOne;
  ASSERT_GT(run.Frame(40) + run.Frame(40), 0);
  const int32_t* m = Car_BodyMatrix(car);
  EXPECT_EQ(m[12], pos[0]);
  EXPECT_NEAR(m[13], 3 << 14, 32) << "0.25 above the ground (table square root)";
  EXPECT_EQ(m[14], pos[2]);
  EXPECT_NEAR(m[0], kFxOne, 32) << "forward laid flat on the ground (table square root)";
  EXPECT_NEAR(m[1], 0, 32);
  EXPECT_NEAR(m[5], kFxOne, 8) << "up along the ground normal";
  EXPECT_EQ(car->stateOverridden, 0);
}

TEST_F(PipelineTest, StuckCarAsksForRecoveryFromTheNextStep) {
  fixtures::CarRun run(1);
  CarState* car = Car_Get(0);
  // No ground mesh: every ground query finding nothing adds 1.0 (the driving contact
  // asks twice a step). The request comes once the time is above 12 x rateFactor.
  car->stuckTime = 0;
  int32_t before = 0;
  for (int i = 0; i < 20 && !car->recoveryRequested; ++i) {
    before = car->stuckTime;
    ASSERT_EQ(run.Frame(40), 1);
    EXPECT_GT(car->stuckTime, before);
  }
  EXPECT_LE(before, 12 * gsSimConstants.rateFactor);
  EXPECT_GT(car->stuckTime, 12 * gsSimConstants.rateFactor);
  EXPECT_EQ(car->recoveryRequested, 1);
}

// Drawn wheel angles turn by rnd(single(s x -1/(32 pi))) per step, s = dt x wheel speed.
TEST_F(PipelineTest, WheelSpinAnglesAndFastFlags) {
  fixtures::CarRun run(1);
  CarState* car = Car_Get(0);
  gaWheelSpinAngles[0][0] = 0;
  const int32_t speeds[4] = {65536, -65536, 16384, 0};
  std::copy(speeds, speeds + 4, car->wheelSpeeds);
  for (int w = 0; w < 4; ++w) gaWheelSpinAngles[0][w] = 0;
  car->wheelsParked = 0;  // created parked
  gsSimConstants.stepDt = kFxOne;
  Phys_UpdateWheelSpin(gaActiveCars, 1);
  EXPECT_EQ(gaWheelSpinAngles[0][0], -652);
  EXPECT_EQ(gaWheelSpinAngles[0][1], 652);
  EXPECT_EQ(gaWheelSpinAngles[0][2], -163);
  EXPECT_EQ(gaWheelSpinFast[0][0], 1);
  EXPECT_EQ(gaWheelSpinFast[0][2], 0);
  car->wheelsParked = 1;  // parked with no pedal: the wheels stand
  Phys_UpdateWheelSpin(gaActiveCars, 1);
  EXPECT_EQ(gaWheelSpinAngles[0][0], -652);
  car->brake = 1;
  Phys_UpdateWheelSpin(gaActiveCars, 1);
  EXPECT_EQ(gaWheelSpinAngles[0][0], -1304);
  SimClock_SetRate(25 << 16);
}

// The renderer's clearing reaches the car's angles: only the cars of the range.
TEST_F(PipelineTest, ClearingWheelSpinTouchesOnlyTheRange) {
  for (int c = 0; c < 4; ++c) {
    for (int w = 0; w < 4; ++w) gaWheelSpinAngles[c][w] = static_cast<int16_t>(100 * c + w + 1);
    gaWheelSpinFast[c][0] = 1;
  }
  Render_ClearWheelSpin(1, 2);
  const int16_t expected[4] = {1, 0, 0, 301};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(gaWheelSpinAngles[c][0], expected[c]) << "car " << c;
    EXPECT_EQ(gaWheelSpinFast[c][0], c == 1 || c == 2 ? 0 : 1) << "car " << c;
  }
  for (auto& angles : gaWheelSpinAngles) std::fill(std::begin(angles), std::end(angles), int16_t{0});
  for (auto& fast : gaWheelSpinFast) std::fill(std::begin(fast), std::end(fast), 0);
}

// Events written before the cars are allocated again (a race before) are gone: the
// effects would otherwise break windows of a released car in the new race's first step.
TEST_F(PipelineTest, AllocatingCarsDropsTheEventsOfTheRaceBefore) {
  {
    fixtures::CarRun run(1);
    ASSERT_NE(CarEvents_Add(CarEventKind::kGlass, 0), nullptr);
  }
  EXPECT_EQ(CarEvents_Count(), 1);
  fixtures::CarRun run(2);
  EXPECT_EQ(CarEvents_Count(), 0);
}

TEST_F(PipelineTest, ScrapeSparksOnlyFromScrapingPoints) {
  fixtures::CarRun run(1);
  // The car's own count of showers, without the effects' paint chips.
  const CarImports saved = gsCarImports;
  gsCarImports.emitSparks = kCarImportsDefault.emitSparks;
  CarState* car = Car_Get(0);
  CarDamage* damage = Damage_GetCar(0);
  struct Row {
    const char* name;
    int point;
    int surface;
    int gentle;
    int tyre;
    int32_t slip;
    bool sparks;
  };
  const Row rows[] = {
      {"level wheel, ordinary tyres", 0, 6, 1, 0, 60000, false},
      {"level wheel, tyre choice 6", 0, 6, 1, 6, 60000, true},
      {"level wheel, tyre 6, little slip", 0, 6, 1, 6, 19660, false},
      {"body point off gentle ground", 5, 6, 0, 0, 0, true},
      {"body point on a quiet surface", 5, 2, 0, 0, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::fill(std::begin(car->pointSurfaceIds), std::end(car->pointSurfaceIds), int16_t{0});
    std::fill(std::begin(car->pointFlags), std::end(car->pointFlags), uint8_t{1});
    car->pointFlags[r.point] = 0;
    car->pointSurfaceIds[r.point] = static_cast<int16_t>(r.surface);
    car->onGentleGround = r.gentle;
    car->tyreChoice = static_cast<uint8_t>(r.tyre);
    car->speed = kFxOne;
    car->velocity[0] = kFxOne;
    car->wheelSlipA[0] = r.slip;
    car->wheelSlipB[0] = 0;
    damage->sparkedThisStep = 0;
    damage->sparkHeat = 0;
    Car_EmitScrapeSparks(gpCarStateArray, gaActiveCars, 1);
    EXPECT_EQ(damage->sparkedThisStep, r.sparks ? 1 : 0);
    EXPECT_EQ(damage->sparkHeat, r.sparks ? 2 : 0);
  }
  gsCarImports = saved;
}

TEST_F(PipelineTest, SameScriptSameRecords) {
  uint64_t hashes[2];
  for (uint64_t& h : hashes) {
    fixtures::CarRun run(4);
    for (int frame = 0; frame < 200; ++frame) {
      run.Stir();
      run.Frame(frame % 7 == 0 ? 120 : 40);
    }
    h = run.Hash();
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
