// Real key events (xdotool on a private X server; under wine on the run's X server, to
// the X window wine keeps for ours): keys drive the actions, a latched key waits for its
// release, and the keyboard side of binding capture.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "input_fixture.h"

namespace {

using inputtest::InputTest;
using inputtest::VirtualPad;
using inputtest::Wheel;

class Keyboard : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    testsupport::IgnoreSystemLeaks();
    ASSERT_TRUE(xvfb_.ok());
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("keys", 320, 240, 0);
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
    InputTest::TearDown();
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
  // Pumps SDL's events until the condition holds (at most 5 s).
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
  static bool Down(SDL_Scancode sc) {
    int n = 0;
    const bool* keys = SDL_GetKeyboardState(&n);
    return sc < n && keys[sc];
  }
  void Key(const char* name, SDL_Scancode sc, bool down) {
    Xdo({down ? "keydown" : "keyup", name});
    ASSERT_TRUE(Pump([&] { return Down(sc) == down; })) << name;
  }
  // Under wine the keys go to whichever window has the run's focus: one test at a time.
  testsupport::DisplayTurn turn_;
  testsupport::Xvfb xvfb_{640, 480};
  SDL_Window* window_ = nullptr;
};

TEST_F(Keyboard, KeysDriveActionsAndLatchedKeysWaitForRelease) {
  Key("Left", SDL_SCANCODE_LEFT, true);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(0, kActionSteerLeft), 65536);
  EXPECT_EQ(Input_GetActionValue(0, kActionMenuLeft), 65536);
  EXPECT_EQ(Input_IsSteeringAnalog(0), 0);
  uint8_t state[256];
  Input_GetKeyboardState(state);
  EXPECT_EQ(state[203], 128);
  EXPECT_EQ(Input_IsKeyDown(203), 1);
  Key("Left", SDL_SCANCODE_LEFT, false);

  // The fullscreen toggle's Return does not confirm a menu while it stays down.
  Key("Return", SDL_SCANCODE_RETURN, true);
  Input_LatchKey(SDL_SCANCODE_RETURN);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(0, kActionMenuConfirm), 0);
  EXPECT_EQ(Input_IsKeyDown(28), 1);  // the latch is not consulted here
  Input_GetKeyboardState(state);
  EXPECT_EQ(state[28], 0);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(0, kActionMenuConfirm), 0);
  Key("Return", SDL_SCANCODE_RETURN, false);
  Input_UpdateDevices();
  Key("Return", SDL_SCANCODE_RETURN, true);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(0, kActionMenuConfirm), 65536);
  Key("Return", SDL_SCANCODE_RETURN, false);
}

TEST_F(Keyboard, CaptureOnTheKeyboardProfiles) {
  // Started with the confirm key held: nothing is taken until it is released.
  Key("Return", SDL_SCANCODE_RETURN, true);
  Controls_BeginCapture(0, kActionThrottle);
  EXPECT_EQ(Controls_PollCapture(), 0);
  Key("Return", SDL_SCANCODE_RETURN, false);
  EXPECT_EQ(Controls_PollCapture(), 0);
  Key("Escape", SDL_SCANCODE_ESCAPE, true);  // a key like any other here
  EXPECT_EQ(Controls_PollCapture(), 1);
  EXPECT_EQ(ControlsProfile_FormatAction(Controls_FindProfile("keyboard"), kActionThrottle), "Escape");
  Key("Escape", SDL_SCANCODE_ESCAPE, false);

  // Delete clears the action instead of binding itself.
  Controls_BeginCapture(1, kActionBrake);
  EXPECT_EQ(Controls_PollCapture(), 0);
  Key("Delete", SDL_SCANCODE_DELETE, true);
  EXPECT_EQ(Controls_PollCapture(), 1);
  EXPECT_TRUE(Controls_FindProfile("keyboard2")->bindings[kActionBrake].empty());
  Input_UpdateDevices();
  EXPECT_EQ(Controls_IsClearPressed(), 1);
  Input_UpdateDevices();
  EXPECT_EQ(Controls_IsClearPressed(), 0);  // held, not pressed again
  Key("Delete", SDL_SCANCODE_DELETE, false);

  // On a device profile Escape cancels.
  Plug(Wheel());
  Input_UpdateDevices();
  Controls_BeginCapture(2, kActionHandbrake);
  EXPECT_EQ(Controls_PollCapture(), 0);
  Key("Escape", SDL_SCANCODE_ESCAPE, true);
  EXPECT_EQ(Controls_PollCapture(), kCaptureCancelled);
  Key("Escape", SDL_SCANCODE_ESCAPE, false);
  EXPECT_EQ(ControlsProfile_FormatAction(&Controls_GetProfiles().back(), kActionHandbrake), "button0");
}

}  // namespace
