// Shared set-up of the input tests: a fresh user directory, a captured host log, the
// input layer reset, and SDL virtual joysticks standing in for controllers.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "input/input_internal.h"
#include "support/support.h"

namespace inputtest {

// One virtual controller; the test holds its own open handle to move its inputs.
class VirtualPad {
 public:
  struct Spec {
    SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMEPAD;
    int axes = 6, buttons = 15, hats = 0;
    uint16_t vendor = 0x045e, product = 0x028e;  // a common gamepad id
    const char* name = "Test Pad";
    // May hold fewer values than there are axes; Attach leaves the remaining ones unset.
    std::vector<int16_t> rest;  // axis values before the layer sees the device
    bool rumble = false;
  };
  explicit VirtualPad(const Spec& spec) : spec_(spec) { Attach(); }
  ~VirtualPad() { Detach(); }
  // Can be called again after Detach. Each call yields a new id and a new handle for the same
  // spec, so values read earlier from id() or joystick() are out of date.
  void Attach() {
    SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD);
    SDL_VirtualJoystickDesc d;
    SDL_INIT_INTERFACE(&d);
    d.type = static_cast<Uint16>(spec_.type);
    d.naxes = static_cast<Uint16>(spec_.axes);
    d.nbuttons = static_cast<Uint16>(spec_.buttons);
    d.nhats = static_cast<Uint16>(spec_.hats);
    d.vendor_id = spec_.vendor;
    d.product_id = spec_.product;
    d.name = spec_.name;
    // SDL hands this address back to OnRumble, so the pad must not move while it is attached.
    d.userdata = this;
    if (spec_.rumble) d.Rumble = &VirtualPad::OnRumble;
    id_ = SDL_AttachVirtualJoystick(&d);
    joy_ = SDL_OpenJoystick(id_);
    for (size_t a = 0; a < spec_.rest.size(); ++a) SDL_SetJoystickVirtualAxis(joy_, static_cast<int>(a), spec_.rest[a]);
    // SDL applies virtual axis values on its next update; this one makes the resting positions
    // visible before the input layer looks.
    SDL_UpdateJoysticks();
  }
  // A second call does nothing, so a test may detach a pad that its destructor detaches later. The
  // id is kept, and id() still returns the old one.
  void Detach() {
    if (!joy_) return;
    SDL_CloseJoystick(joy_);
    SDL_DetachVirtualJoystick(id_);
    joy_ = nullptr;
    SDL_UpdateJoysticks();
  }
  // This and the two setters below take effect at SDL's next joystick update, in practice the next
  // pass of the input layer.
  void Axis(int a, int16_t v) { SDL_SetJoystickVirtualAxis(joy_, a, v); }
  void Button(int b, bool down) { SDL_SetJoystickVirtualButton(joy_, b, down); }
  void Hat(int h, Uint8 v) { SDL_SetJoystickVirtualHat(joy_, h, v); }
  SDL_Joystick* joystick() const { return joy_; }
  SDL_JoystickID id() const { return id_; }
  struct Rumble {
    uint16_t low, high;
  };
  std::vector<Rumble> rumbles;

 private:
  static bool SDLCALL OnRumble(void* user, Uint16 low, Uint16 high) {
    static_cast<VirtualPad*>(user)->rumbles.push_back({low, high});
    return true;
  }
  Spec spec_;
  SDL_JoystickID id_ = 0;
  SDL_Joystick* joy_ = nullptr;
};

inline VirtualPad::Spec Wheel(std::vector<int16_t> rest = {0, -32768, -32768}) {
  VirtualPad::Spec s;
  s.type = SDL_JOYSTICK_TYPE_WHEEL;
  // The size must be read before the vector is moved from below.
  s.axes = static_cast<int>(rest.size());
  s.buttons = 8;
  s.hats = 1;
  s.vendor = 0x1234;
  s.product = 0x0001;
  s.name = "Test Wheel";
  s.rest = std::move(rest);
  return s;
}

inline VirtualPad::Spec Pad(uint16_t vendor = 0x045e, uint16_t product = 0x028e, const char* name = "Test Pad") {
  VirtualPad::Spec s;
  s.vendor = vendor;
  s.product = product;
  s.name = name;
  s.buttons = 21;
  s.rumble = true;
  return s;
}

// SDL's haptic calls recorded (SDL cannot make a virtual haptic device).
class RecordingHaptic final : public HapticPort {
 public:
  // Read when a device is opened, so a test sets it before plugging in its wheel.
  uint32_t features = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SPRING | SDL_HAPTIC_DAMPER;
  std::set<SDL_Joystick*> haptic;  // joysticks that have one
  std::vector<std::string> calls;
  std::map<int, SDL_HapticEffect> effects;
  std::set<int> running;
  // Counts on and never reuses an id, so a recreated effect can be told from the one it replaces.
  int nextId = 0;
  bool refuseCreate = false;

  bool IsJoystickHaptic(SDL_Joystick* j) override { return haptic.count(j) != 0; }
  SDL_Haptic* Open(SDL_Joystick* j) override {
    calls.push_back("open");
    return reinterpret_cast<SDL_Haptic*>(j);  // a token, never used as SDL's
  }
  void Close(SDL_Haptic*) override { calls.push_back("close"); }
  uint32_t GetFeatures(SDL_Haptic*) override { return features; }
  int CreateEffect(SDL_Haptic*, const SDL_HapticEffect& e) override {
    // Springs are the one type checked against the features; other types are accepted unless
    // refuseCreate is set.
    if (refuseCreate || (e.type == SDL_HAPTIC_SPRING && !(features & SDL_HAPTIC_SPRING))) {
      // The layer's log lines are expected to end with this error text.
      SDL_SetError("effect not supported");
      calls.push_back("refused");
      return -1;
    }
    effects[nextId] = e;
    calls.push_back("create " + std::to_string(e.type));
    return nextId++;
  }
  bool UpdateEffect(SDL_Haptic*, int id, const SDL_HapticEffect& e) override {
    effects[id] = e;
    calls.push_back("update " + std::to_string(id));
    return true;
  }
  bool RunEffect(SDL_Haptic*, int id, uint32_t) override {
    calls.push_back("run " + std::to_string(id));
    running.insert(id);
    return true;
  }
  // An effect counts as running until it is stopped or destroyed; its length is not simulated.
  bool GetEffectStatus(SDL_Haptic*, int id) override { return running.count(id) != 0; }
  void DestroyEffect(SDL_Haptic*, int id) override {
    effects.erase(id);
    running.erase(id);
    calls.push_back("destroy " + std::to_string(id));
  }
  // Stopping leaves the stored effects in place, so they can be run again under the same ids.
  void StopEffects(SDL_Haptic*) override {
    calls.push_back("stop");
    running.clear();
  }
  void SetAutocentre(SDL_Haptic*, int s) override { calls.push_back("autocentre " + std::to_string(s)); }
};

// A fake clock for the paced parts (rumble, capture time-out, repeat).
struct FakeClock {
  static inline uint32_t now = 1000;
  static uint32_t Ticks() { return now; }
  // Returns at once and moves the clock on, so paced code takes no real time.
  static void Delay(uint32_t ms) { now += ms; }
};

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    userDir_ = (dir_.path().string() + "/");
    Host_SetUserDir(userDir_.c_str());
    Reset();
    // Static, so the address handed to the host stays valid between and after tests; the clock
    // itself restarts at 1000 for each test.
    static const TimeSource source{FakeClock::Ticks, FakeClock::Delay, 0, nullptr};
    FakeClock::now = 1000;
    Host_SetTimeSource(&source);
  }
  void TearDown() override {
    // The pads go before the reset, so no virtual joystick is left for the next test to find.
    pads_.clear();
    Reset();
    Host_SetTimeSource(nullptr);
    // Cleared here because the directory string belongs to this fixture and is destroyed with it.
    Host_SetUserDir(nullptr);
  }
  static void Reset() {
    Input_ResetGameLayer();
    Input_ResetDevices();
    Controls_Unload();
    Input_SetSuspended(0);
  }
  // Each pad is allocated separately, so the returned reference stays valid when later calls make
  // the vector grow.
  VirtualPad& Plug(const VirtualPad::Spec& spec) {
    pads_.push_back(std::make_unique<VirtualPad>(spec));
    return *pads_.back();
  }
  // The object stays in pads_, which lets a test attach the same pad again.
  void Unplug(VirtualPad& pad) { pad.Detach(); }
  std::string ControlsText() const { return testsupport::ReadText(dir_ / "controls.ini"); }
  std::string Log() const { return log_.Text(); }
  std::filesystem::path UserPath(const char* name) const { return dir_ / name; }

  testsupport::TempDir dir_;
  testsupport::LogCapture log_;
  std::string userDir_;
  std::vector<std::unique_ptr<VirtualPad>> pads_;
};

}  // namespace inputtest
