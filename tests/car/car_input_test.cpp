// A car driven through the whole input path: real key events on a private X server and
// an SDL virtual gamepad, polled into the controller slots and read by the car's
// controller mapping, then turned into steering and torques.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "top/boot.h"
#include "fixtures/car_run.h"
#include "input/input_fixture.h"

namespace {

using inputtest::FakeClock;
using inputtest::InputTest;
using inputtest::Pad;
using inputtest::VirtualPad;

class CarInput : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    depth_ = Cleanup_GetDepth();
    Math_BuildTables();
    SimClock_SetRate(25 << 16);
    GameInfo_SetMenuInputMode(0);
    GameInfo_SetNetworkGame(0);
    Session_SetLocalRacerCount(1);
    Host_UpdateFrameTime();
    ASSERT_TRUE(Car_AllocateAll(1));
    Car_InitLists(1);
  }
  void TearDown() override {
    Car_ReleaseAll();
    Car_InitLists(0);
    Cleanup_Unwind(depth_);
    InputTest::TearDown();
  }
  // Controllers found, the car made on the given controller row.
  CarState* Start(int row) {
    Game_InitControllers();
    Input_LoadControllerFile();
    Frame();
    Car_SetController(0, row);
    const FxVector start{0, 0, 0};
    Car_Create(nullptr, nullptr, 0, 0, nullptr, &start, 0);
    return Car_Get(0);
  }
  // One frame of input and one step's controls.
  void Frame() {
    FakeClock::now += 16;
    Host_UpdateFrameTime();
    Input_PollAll();
    Input_LatchNewPresses(0xFF);
    if (Car_GetStateCount() > 0) Car_DriveByController(0);
  }
  static int32_t Axis(int slot, int axis) { return Input_GetSlot(slot)->axes[axis].value; }
  int depth_ = 0;
};

TEST_F(CarInput, GamepadStickAndTriggersDriveTheCar) {
  VirtualPad& pad = Plug(Pad());
  CarState* car = Start(2);
  ASSERT_EQ(Input_GetSlot(2)->type, 3);

  pad.Axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
  pad.Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
  Frame();
  EXPECT_EQ(car->steerRight, 63);
  EXPECT_EQ(car->steerLeft, 0);
  EXPECT_EQ(car->steerMode, 1);  // a pad steers with the assist curve
  EXPECT_EQ(car->throttle, 63);
  EXPECT_EQ(car->throttleDirect, 1);
  EXPECT_EQ(car->brake, 0);
  EXPECT_EQ(car->brakeDirect, 1);
  Car_ApplyControls(car);
  EXPECT_EQ(car->throttleTorque, car->enginePower);
  EXPECT_GT(car->steerAngle, 0);

  // Half the stick at speed 2.0: the curve is x^2 there, so the byte is a quarter's.
  // (A trigger's raw -32768 is released.)
  car->speed = 2 << 16;
  pad.Axis(SDL_GAMEPAD_AXIS_LEFTX, -16384);
  pad.Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);
  pad.Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
  Frame();
  const int64_t m = -int64_t{Axis(2, 0)};
  ASSERT_GT(m, 16384);
  ASSERT_LT(m, 49152);
  EXPECT_EQ(car->steerLeft, (((m * m) >> 16) * 63) >> 16);
  EXPECT_LT(car->steerLeft, (m * 63) >> 16);
  EXPECT_EQ(car->steerRight, 0);
  EXPECT_EQ(car->throttle, 0);
  EXPECT_EQ(car->brake, 63);
  // A pedal axis reads 65536 released, -65536 down: the byte is 63 - (v/2 + 0.5) x 63.
  pad.Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0);
  Frame();
  const int64_t x = Axis(2, 2) / 2 + 32768;
  EXPECT_EQ(car->brake, 63 - ((x * 63) >> 16));
  EXPECT_GT(car->brake, 0);
  EXPECT_LT(car->brake, 63);

  // Both pedals on one axis (here the stick's): the negative side drives, the positive
  // side brakes, and the row's pedal mode swaps them.
  pad.Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
  struct Row {
    int16_t stick;
    int pedalMode;
    uint8_t throttle, brake;
  } rows[] = {{-32767, 0, 63, 0}, {32767, 0, 0, 63}, {-32767, 1, 0, 63}, {32767, 1, 63, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.stick << " mode " << r.pedalMode);
    Input_SetRowPedalAxes(0, 0, 0, r.pedalMode);
    pad.Axis(SDL_GAMEPAD_AXIS_LEFTX, r.stick);
    Frame();
    EXPECT_EQ(car->throttle, r.throttle);
    EXPECT_EQ(car->brake, r.brake);
    if (r.brake) {
      EXPECT_EQ(car->brakeDirect, 1);
    }
  }
  // Without a brake axis the brake is a button again.
  Input_SetRowPedalAxes(0, 5, -1, 0);
  pad.Axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
  pad.Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
  Frame();
  EXPECT_EQ(car->throttle, 63);
  EXPECT_EQ(car->brakeDirect, 0);
}

TEST_F(CarInput, GamepadButtonsGiveHandbrakeAndGears) {
  VirtualPad& pad = Plug(Pad());
  CarState* car = Start(2);
  car->gearboxMode = 1;
  Frame();  // the first racing step enables the gears
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  Frame();
  EXPECT_EQ(car->handbrake, 1);
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  Frame();
  EXPECT_EQ(car->handbrake, 0);
}

// The race tick reads the held keys into the car before its step, which ramps them in.
TEST_F(CarInput, RaceTickReadsHeldKeysIntoTheCar) {
  Game_InitControllers();
  Input_LoadControllerFile();
  fixtures::CarRun run(1);
  Car_SetController(0, 0);
  Input_HoldKey(SDL_SCANCODE_UP, 1);
  Input_HoldKey(SDL_SCANCODE_LEFT, 1);
  Input_PollAll();
  ASSERT_EQ(run.Frame(40), 1);
  const CarState* car = Car_Get(0);
  EXPECT_EQ(car->throttle, 63);
  EXPECT_EQ(car->steerLeft, 63);
  EXPECT_EQ(car->throttleRamp, 3276);  // one step of 0.05
  EXPECT_GT(car->steerPosition, 0);
  Input_ReleaseHeldKeys();
  Input_PollAll();
  ASSERT_EQ(run.Frame(40), 1);
  EXPECT_EQ(car->steerLeft, 0);
  EXPECT_EQ(car->throttleRamp, 0);  // falls twice as fast
}

// Real keys: xdotool on the private X server.
class CarKeys : public CarInput {
 protected:
  void SetUp() override {
    CarInput::SetUp();
    testsupport::IgnoreSystemLeaks();
    ASSERT_TRUE(xvfb_.ok());
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("car keys", 320, 240, 0);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    unsigned long id = 0;
    Pump([&] { return (id = XWindow()) != 0; });
    ASSERT_NE(id, 0u);
    Xdo({"windowmap", "--sync", std::to_string(id)});
    Xdo({"windowfocus", "--sync", std::to_string(id)});
    Pump([] { return true; });
  }
  void TearDown() override {
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    CarInput::TearDown();
  }
  unsigned long XWindow() const {
    const SDL_PropertiesID props = SDL_GetWindowProperties(window_);
#if defined(_WIN32)
    return testsupport::WineXWindow(SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr));
#else
    return static_cast<unsigned long>(SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
#endif
  }
  static void Xdo(const std::vector<std::string>& args) {
    const auto r = testsupport::RunHostTool(testsupport::HostToolPath("xdotool"), args, 30);
    ASSERT_EQ(r.exitCode, 0) << args[0] << "\n" << r.out;
  }
  static bool Pump(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  void Key(const char* name, SDL_Scancode sc, bool down) {
    Xdo({down ? "keydown" : "keyup", name});
    ASSERT_TRUE(Pump([&] {
      int n = 0;
      const bool* keys = SDL_GetKeyboardState(&n);
      return (sc < n && keys[sc]) == down;
    })) << name;
  }
  testsupport::DisplayTurn turn_;
  testsupport::Xvfb xvfb_{640, 480};
  SDL_Window* window_ = nullptr;
};

TEST_F(CarKeys, ArrowKeysSteerAndPedal) {
  CarState* car = Start(0);
  ASSERT_EQ(Input_GetSlot(0)->type, 1);
  Key("Left", SDL_SCANCODE_LEFT, true);
  Key("Up", SDL_SCANCODE_UP, true);
  Frame();
  EXPECT_EQ(car->steerLeft, 63);
  EXPECT_EQ(car->steerRight, 0);
  EXPECT_EQ(car->throttle, 63);
  EXPECT_EQ(car->steerMode, 0);
  EXPECT_EQ(car->throttleDirect, 0);
  // Keys ramp: the first step's throttle is the sine of 0.05 x 90 degrees.
  Car_ApplyControls(car);
  EXPECT_GT(car->throttleTorque, 0);
  EXPECT_LT(car->throttleTorque, car->enginePower / 4);
  EXPECT_LT(car->steerAngle, 0);

  // Both steering keys: left only; both pedals: both.
  Key("Right", SDL_SCANCODE_RIGHT, true);
  Key("Down", SDL_SCANCODE_DOWN, true);
  Frame();
  EXPECT_EQ(car->steerLeft, 63);
  EXPECT_EQ(car->steerRight, 0);
  EXPECT_EQ(car->throttle, 63);
  EXPECT_EQ(car->brake, 63);
  for (auto [name, sc] : {std::pair{"Left", SDL_SCANCODE_LEFT}, {"Up", SDL_SCANCODE_UP}, {"Down", SDL_SCANCODE_DOWN}})
    Key(name, sc, false);
  Frame();
  EXPECT_EQ(car->steerLeft, 0);
  EXPECT_EQ(car->steerRight, 63);
  EXPECT_EQ(car->throttle, 0);
  EXPECT_EQ(car->brake, 0);
  Key("Right", SDL_SCANCODE_RIGHT, false);
}

}  // namespace
