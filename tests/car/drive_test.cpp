// A class-0 car driven by scripted controls on generated ground. Each scenario's trace
// (step, gear, engine speed, speed, position, heading, tumbling, lean) is compared with
// a golden written once and reviewed; beside it, checks from the rules themselves: the
// automatic shifts at 98 % of the limit, brakes stop the car, the handbrake locks the
// rear wheels, a circle stays a circle, a tipped car comes to rest, and at every step
// the steering, the engine and the lean stay within their ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "fixtures/car_drive.h"
#include "fixtures/fixtures.h"
#include "support/support.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }
constexpr int32_t kLimit = 625410;                           // class 0's rev limit
constexpr int32_t kShiftPoint = 612900;                      // 0.98 of it (64225 x 625410 >> 16)

struct Snapshot {
  int8_t gear, gearTarget;
  int32_t clutchOut, reverseSwap, tumbling, steepTime, wheelsParked;
  int32_t engine, shown, speed, forwardSpeed, lean, throttleTorque;
  int16_t steer;
  int32_t position[3], orientation[9], wheelSpeeds[4];
};

Snapshot Take(const CarState* c) {
  Snapshot s{};
  s.gear = c->gear;
  s.gearTarget = c->gearTarget;
  s.clutchOut = c->clutchOut;
  s.reverseSwap = c->reverseSwap;
  s.tumbling = c->tumbling;
  s.steepTime = c->steepSlopeTime;
  s.wheelsParked = c->wheelsParked;
  s.engine = c->engineSpeed;
  s.shown = c->engineSpeedShown;
  s.speed = c->speed;
  int64_t forward = 0;
  for (int k = 0; k < 3; ++k) forward += static_cast<int64_t>(c->velocity[k]) * c->orientation[0][k];
  s.forwardSpeed = static_cast<int32_t>(forward >> 16);
  s.lean = c->leanAmount;
  s.throttleTorque = c->throttleTorque;
  s.steer = c->steerAngle;
  std::memcpy(s.position, c->position, sizeof s.position);
  std::memcpy(s.orientation, c->orientation, sizeof s.orientation);
  std::memcpy(s.wheelSpeeds, c->wheelSpeeds, sizeof s.wheelSpeeds);
  return s;
}

using Script = std::function<fixtures::DriveControls(int step, const CarState*)>;

struct Scenario {
  const char* name = "";
  fixtures::HpcMesh mesh;
  double startX = 0;
  int gearbox = 2;
  int settle = 25;
  int steps = 0;
  Script script;
  std::function<void(CarState*)> prepare;  // after the settle, before the script
};

Scenario Make(const char* name, fixtures::HpcMesh mesh) {
  Scenario sc;
  sc.name = name;
  sc.mesh = std::move(mesh);
  return sc;
}

// Runs the scenario, checks the ranges at every step and compares the trace with its
// golden; returns the snapshot after each step.
std::vector<Snapshot> Drive(const Scenario& sc) {
  SCOPED_TRACE(sc.name);
  fixtures::DriveRun run(sc.mesh, 1, sc.startX, sc.gearbox, sc.settle);
  if (sc.prepare) sc.prepare(run.car());
  std::string trace = run.TraceLine() + "\n";
  std::vector<Snapshot> out;
  for (int s = 0; s < sc.steps; ++s) {
    run.Set(sc.script ? sc.script(s, run.car()) : fixtures::DriveControls{});
    run.Step();
    const CarState* c = run.car();
    EXPECT_LE(std::abs(c->steerAngle), 682) << s;
    EXPECT_LE(c->engineSpeed, c->maxEngineSpeed) << s;
    EXPECT_LE(std::abs(c->leanAmount), kFxOne) << s;
    out.push_back(Take(c));
    trace += run.TraceLine() + "\n";
  }
  const std::string golden = testsupport::SourceDir().string() + "/tests/car/golden/drive_" + sc.name + ".txt";
  fixtures::WriteFile(testsupport::GoldenActualPath(golden).string(), fixtures::FromString(trace));
  EXPECT_EQ(trace, testsupport::ReadText(golden)) << "compare with " << golden << " (scripts/update-goldens.sh)";
  return out;
}

fixtures::DriveControls Pedals(uint8_t throttle, uint8_t brake = 0, uint8_t left = 0, int32_t handbrake = 0) {
  fixtures::DriveControls c;
  c.throttle = throttle;
  c.brake = brake;
  c.steerLeft = left;
  c.handbrake = handbrake;
  return c;
}

// Position (and unless only `placed`, orientation) unchanged from the step on.
bool StillOver(const std::vector<Snapshot>& v, size_t from, bool placed = false) {
  for (size_t i = from + 1; i < v.size(); ++i) {
    if (std::memcmp(v[i].position, v[from].position, sizeof v[i].position) != 0) return false;
    if (!placed && std::memcmp(v[i].orientation, v[from].orientation, sizeof v[i].orientation) != 0) return false;
  }
  return true;
}

// Full throttle from rest on the sealed surface: the wheels spin at first, which holds
// the automatic in first against the limiter (which bounces); then every upshift comes
// at 98 % of the limit, in order, up to sixth.
TEST(Drive, FullThrottleShiftsUpAtTheShiftPointAndTheLimiterBounces) {
  Scenario sc = Make("accelerate", fixtures::DriveFlatGround(fixtures::kDriveTarmac));
  sc.steps = 250;
  sc.script = [](int, const CarState*) { return Pedals(63); };
  const auto v = Drive(sc);
  int gear = 1, upshifts = 0;
  bool bounced = false;
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i].clutchOut && !v[i - 1].clutchOut) {
      // The change began in this step from the engine speed the last one left.
      EXPECT_EQ(v[i].gearTarget, gear + 1) << i;
      EXPECT_GE(v[i - 1].engine, kShiftPoint) << i;
      gear = v[i].gearTarget;
      ++upshifts;
    }
    if (i >= 2 && v[i - 2].shown == kLimit && v[i - 1].shown == kLimit - 26214 && v[i].shown == kLimit - 13107) {
      bounced = true;
    }
  }
  EXPECT_EQ(upshifts, 5);
  EXPECT_EQ(v.back().gear, 6);
  EXPECT_TRUE(bounced);
  EXPECT_GT(v.back().speed, v[100].speed);
  EXPECT_GT(v[100].speed, v[20].speed);
}

// Braking on gravel from speed: once the released throttle has ramped out the speed falls
// every step, and the car comes to rest; still holding the brake at rest then selects
// reverse with the pedals exchanged.
TEST(Drive, BrakingStopsTheCarThenHoldingTheBrakeSelectsReverse) {
  Scenario sc = Make("brake", fixtures::DriveFlatGround(fixtures::kDriveGravel));
  sc.steps = 130;
  sc.script = [](int s, const CarState*) { return s < 60 ? Pedals(63) : Pedals(0, 63); };
  const auto v = Drive(sc);
  size_t released = 60;
  while (released < v.size() && v[released].throttleTorque != 0) ++released;
  EXPECT_LT(released, 75u);  // the throttle ramps out over a few steps
  size_t reverse = 0;
  for (size_t i = released + 1; i < v.size() && reverse == 0; ++i) {
    if (v[i].gearTarget == 7) {
      reverse = i;
    } else {
      EXPECT_LE(v[i].speed, v[i - 1].speed) << i;
    }
  }
  ASSERT_GT(reverse, 0u);
  EXPECT_LE(v[reverse - 1].forwardSpeed, 6552);
  EXPECT_LT(v[reverse - 1].engine, 6553);
  EXPECT_EQ(v[reverse].reverseSwap, 1);
  EXPECT_LT(v.back().forwardSpeed, 0);  // the brake pedal now drives backwards
}

// From rest on the sealed surface: the brake held selects reverse and drives backwards;
// then the throttle alone brings first back and the car goes forward again.
TEST(Drive, HoldingTheBrakeAtRestReversesWithExchangedPedals) {
  Scenario sc = Make("reverse", fixtures::DriveFlatGround(fixtures::kDriveTarmac));
  sc.steps = 140;
  sc.script = [](int s, const CarState*) { return s < 80 ? Pedals(0, 63) : Pedals(63); };
  const auto v = Drive(sc);
  EXPECT_EQ(v[10].gear, 7);
  EXPECT_EQ(v[10].reverseSwap, 1);
  EXPECT_LT(v[79].forwardSpeed, -U(0.5));
  EXPECT_LT(v[79].position[0], -U(20));
  EXPECT_EQ(v[90].gear, 1);
  EXPECT_EQ(v[90].reverseSwap, 0);
  EXPECT_GT(v.back().forwardSpeed, 0);
}

// Part throttle and full left lock: the heading turns through more than a full turn and,
// once settled, the path keeps one distance from its centre.
TEST(Drive, SteeringDrivesACircle) {
  Scenario sc = Make("circle", fixtures::DriveFlatGround(fixtures::kDriveTarmac));
  sc.steps = 700;
  sc.script = [](int, const CarState*) { return Pedals(30, 0, 63); };
  const auto v = Drive(sc);
  double turned = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    const double a0 = std::atan2(v[i - 1].orientation[2], v[i - 1].orientation[0]);
    const double a1 = std::atan2(v[i].orientation[2], v[i].orientation[0]);
    turned += std::remainder(a1 - a0, 2 * M_PI);
  }
  EXPECT_GT(std::fabs(turned), 2 * M_PI);
  // The centre of the path's bounds after the first lap.
  const size_t from = 100;
  double x0 = 1e9, x1 = -1e9, z0 = 1e9, z1 = -1e9;
  for (size_t i = from; i < v.size(); ++i) {
    x0 = std::min(x0, v[i].position[0] / 65536.0);
    x1 = std::max(x1, v[i].position[0] / 65536.0);
    z0 = std::min(z0, v[i].position[2] / 65536.0);
    z1 = std::max(z1, v[i].position[2] / 65536.0);
  }
  const double cx = (x0 + x1) / 2, cz = (z0 + z1) / 2;
  double least = 1e9, most = 0;
  for (size_t i = from; i < v.size(); ++i) {
    const double r = std::hypot(v[i].position[0] / 65536.0 - cx, v[i].position[2] / 65536.0 - cz);
    least = std::min(least, r);
    most = std::max(most, r);
  }
  EXPECT_GT(least, 2.0);
  EXPECT_LT(most - least, 0.1 * most);
}

// At speed on snow the handbrake, ramping in, locks the rear wheels within a few steps
// and keeps them locked while the front wheels keep rolling, and the car slows.
TEST(Drive, TheHandbrakeLocksTheRearWheels) {
  Scenario sc = Make("handbrake", fixtures::DriveFlatGround(fixtures::kDriveSnow));
  sc.steps = 100;
  sc.script = [](int s, const CarState*) { return s < 60 ? Pedals(63) : Pedals(0, 0, 0, 1); };
  const auto v = Drive(sc);
  EXPECT_GT(v[59].wheelSpeeds[2], U(1));
  size_t locked = 60;
  while (locked < v.size() && (v[locked].wheelSpeeds[2] != 0 || v[locked].wheelSpeeds[3] != 0)) ++locked;
  EXPECT_LT(locked, 72u);
  for (size_t i = locked; i < v.size(); ++i) {
    EXPECT_EQ(v[i].wheelSpeeds[2], 0) << i;
    EXPECT_EQ(v[i].wheelSpeeds[3], 0) << i;
    EXPECT_GT(v[i].wheelSpeeds[0], 0) << i;
    EXPECT_LT(v[i].speed, v[i - 1].speed) << i;
  }
}

// Thrown sideways across gravel far faster than its surface lets it slide, the car
// leans, tips into tumbling, and comes to rest.
TEST(Drive, TooMuchLeanTipsTheCarAndItComesToRest) {
  Scenario sc = Make("lean", fixtures::DriveFlatGround(fixtures::kDriveGravel));
  sc.steps = 250;
  sc.prepare = [](CarState* c) { c->velocity[2] = U(2.5); };
  const auto v = Drive(sc);
  int tipped = -1;
  for (size_t i = 0; i < v.size() && tipped < 0; ++i) {
    if (v[i].tumbling) tipped = static_cast<int>(i);
  }
  ASSERT_GE(tipped, 0);
  EXPECT_LT(tipped, 20);
  EXPECT_GT(std::abs(v[tipped - 1].lean), 45000);
  EXPECT_TRUE(StillOver(v, v.size() - 60));
}

// Set down on a patch steeper than 30 degrees: the car tips over the downhill edge,
// tumbles down onto the level ground and comes to rest there.
TEST(Drive, ASteepPatchTipsTheCarAndItComesToRest) {
  Scenario sc = Make("steep", fixtures::DriveRampGround(fixtures::kDriveGravel, 0, 10, 0.8));
  sc.startX = 5;
  sc.settle = 0;
  sc.steps = 150;
  const auto v = Drive(sc);
  bool steep = false, tumbled = false;
  for (const Snapshot& s : v) {
    steep = steep || s.steepTime > 0;
    tumbled = tumbled || s.tumbling;
  }
  EXPECT_TRUE(steep);
  EXPECT_TRUE(tumbled);
  EXPECT_LT(v.back().position[0], U(1));
  EXPECT_TRUE(StillOver(v, v.size() - 60));
}

// On a slope with no pedal. In gear the holding brake keeps the car where it stands.
// In neutral the wheels roll freely and the car runs downhill under the share of the
// pull the slope grip lets through: a tenth on 1 in 0.3 (16.7 degrees), about 0.27 on
// 1 in 0.55 (28.8 degrees), which with the steeper slope's own larger pull makes the
// car run well over three times as far.
TEST(Drive, OnATiltedMeshTheCarHoldsOrSlidesAsTheSlopeGripSays) {
  struct Row {
    const char* name;
    double rise;
    int gearbox;  // 2: the automatic, in first; 1: manual, left in neutral
  } rows[] = {{"slope_holds", 0.3, 2}, {"slope_holds_steep", 0.55, 2}, {"slope_rolls", 0.3, 1},
              {"slope_rolls_steep", 0.55, 1}};
  int32_t moved[4] = {};
  for (int i = 0; i < 4; ++i) {
    const Row& r = rows[i];
    Scenario sc = Make(r.name, fixtures::DriveRampGround(fixtures::kDriveGravel, -200, 200, r.rise));
    sc.gearbox = r.gearbox;
    sc.steps = 60;
    const auto v = Drive(sc);
    moved[i] = v.front().position[0] - v.back().position[0];
    if (r.gearbox == 2) {
      EXPECT_TRUE(StillOver(v, 0, true)) << r.name;
    }
  }
  EXPECT_GT(moved[2], U(0.5));
  EXPECT_GT(moved[3], 3 * moved[2]);
}

// Coasting in neutral on level ground: nothing drives the car, so its speed never rises.
TEST(Drive, CoastingInNeutralLosesSpeedEveryStep) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac), 1, 0, 1);
  CarState* c = run.car();
  ASSERT_EQ(c->gear, 0);
  c->velocity[0] = U(1);
  for (int32_t& w : c->wheelSpeeds) w = U(4);
  int32_t last = INT32_MAX;
  for (int s = 0; s < 200; ++s) {
    run.Step();
    EXPECT_LE(c->speed, last) << s;
    last = c->speed;
  }
  EXPECT_LT(last, U(1));
}

// In free flight only gravity and drag act: the kinetic plus potential energy per unit
// mass, with the gravity per step taken from the constants (0.6 halved, 0.8 of it, the
// integration's 0.2 and the mass times its stored inverse), never rises.
TEST(Drive, InFreeFlightEnergyNeverRises) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
  CarState* c = run.car();
  c->position[1] += U(200);
  c->velocity[0] = U(1.5);
  c->velocity[1] = U(1);
  c->velocity[2] = -U(0.5);
  const double g = 0.6 / 2 * 0.8 * 0.2 * (c->mass / 65536.0) * (c->inverseMass / 65536.0);
  auto energy = [&] {
    const double vx = c->velocity[0] / 65536.0, vy = c->velocity[1] / 65536.0, vz = c->velocity[2] / 65536.0;
    return 0.5 * (vx * vx + vy * vy + vz * vz) + g * c->position[1] / 65536.0;
  };
  // The first step finds the car off the ground it stood on.
  run.Step();
  run.Step();
  double last = energy();
  for (int s = 0; s < 60; ++s) {
    run.Step();
    ASSERT_EQ(c->touchCount, 0) << s;
    ASSERT_EQ(c->wheelsOnGround, 0) << s;
    const double e = energy();
    EXPECT_LE(e, last + 1e-4) << s;
    last = e;
  }
}

// The same drive in frames 40, 10 and about 16.7 ms apart: after the same steps the
// records are the same bytes.
TEST(Drive, StateAfterNStepsIsTheSameForEveryFrameLength) {
  struct Row {
    const char* what;
    std::vector<uint32_t> pattern;
  } rows[] = {{"40 ms", {40}}, {"10 ms", {10}}, {"16.7 ms", {17, 16, 17}}};
  std::vector<uint64_t> hashes;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveGravel));
    uint32_t elapsed = 0;
    for (size_t f = 0; elapsed < 3000; ++f) {
      const int s = run.steps();
      run.Set(Pedals(63, 0, s >= 40 ? 63 : 0));
      const uint32_t ms = r.pattern[f % r.pattern.size()];
      run.Frame(ms);
      elapsed += ms;
    }
    EXPECT_EQ(run.steps(), 75);
    hashes.push_back(run.ImageHash());
  }
  EXPECT_EQ(hashes[1], hashes[0]);
  EXPECT_EQ(hashes[2], hashes[0]);
}

}  // namespace
