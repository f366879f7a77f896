// The input layer's own records: devices, profiles, bindings, per-player state and the
// haptic port. Other subsystems use input/input.h; this header is for src/input and
// its tests.
#pragma once

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "input/input.h"

// SKARVOLD_TRACE_INPUT is set: queued characters and menu presses are logged.
bool TraceInput();

// ---- Bindings and profiles ----
enum InputBindingKind : int32_t {
  kBindKey = 0,         // index: SDL scancode
  kBindPadButton = 1,   // index: SDL gamepad button
  kBindPadAxis = 2,     // index: SDL gamepad axis; detail 1 positive half, 0 negative half
  kBindJoyButton = 3,   // index: button number
  kBindJoyAxis = 4,     // detail 0 negative, 1 positive, 2 pedal released at min, 3 at max
  kBindHat = 5,         // detail: hat direction bit (1 up, 2 right, 4 down, 8 left)
};

struct InputBinding {
  int32_t kind;
  int32_t index;
  int32_t detail;
  bool operator==(const InputBinding&) const = default;
};
static_assert(sizeof(InputBinding) == 12);

bool InputBinding_IsAxis(const InputBinding& b);
std::string InputBinding_ToText(const InputBinding& b);

// Bits of ControlsProfile::explicitSettings.
inline constexpr uint32_t kExplicitDeadzone = 1, kExplicitSaturation = 2, kExplicitCurve = 4,
                          kExplicitRumble = 8, kExplicitForce = 16;

struct ControlsProfile {
  std::string name;
  std::string deviceName;
  std::vector<InputBinding> bindings[kInputActionCount];
  int32_t deadzone = 2;
  int32_t saturation = 100;
  uint32_t player = 0;  // 0 automatic
  int32_t rumble = 100;
  int32_t steeringCurve = 0;
  int32_t force = 100;
  uint8_t enabled = 1;
  uint32_t explicitSettings = 0;
  uint8_t holdLatch[2][kInputActionCount] = {};
};

const char* InputAction_GetName(int action);  // null outside 0-15
int InputAction_FromName(const char* name);   // -1 for none

std::deque<ControlsProfile>& Controls_GetProfiles();
ControlsProfile* Controls_FindProfile(const char* name);
ControlsProfile* Controls_GetDeviceProfile(SDL_Joystick* joystick, bool isGamepad, int* created);
void ControlsProfile_Reset(ControlsProfile* profile, SDL_Joystick* joystick);
void ControlsProfile_FromAxes(ControlsProfile* profile, SDL_Joystick* joystick);
void ControlsProfile_InitFromStrings(ControlsProfile* profile, const char* name, const char* const texts[kInputActionCount]);
int Controls_GetAxisRest(SDL_Joystick* joystick, int axis);
const ControlsProfile* Controls_GetFallbackProfile();
void ControlsProfile_Log(const ControlsProfile* profile, const char* message);
bool ControlsProfile_HasSteering(const ControlsProfile* profile);
void Controls_AppendBuiltIns(std::deque<ControlsProfile>* list);
// Keys of the old controller file (nine game key numbers) for keyboard 0 or 1; only when
// no controls.ini was read.
void Controls_ImportOldKeys(int keyboard, const uint8_t keys[9]);

// controls.ini
std::string Controls_GetPath();
void Controls_Load();
std::string Controls_FormatFile();
void Controls_MarkChanged();
void ControlsProfile_ParseAction(ControlsProfile* profile, int action, const char* value);
std::string ControlsProfile_FormatAction(const ControlsProfile* profile, int action);
std::string Controls_Trim(const std::string& text);
std::string Controls_ToLower(const std::string& text);
// Reads controls text into the list as Controls_Load does with the file (the list must
// hold the built-ins); for tests and the fuzz target.
void Controls_ParseText(const char* text, size_t length);
// Forgets the list and the flags: the next user loads again.
void Controls_Unload();
bool Controls_WasFileRead();
bool Controls_HaveChanged();

// ---- Haptic port: SDL's haptic calls, replaceable by a recording fake ----
class HapticPort {
 public:
  virtual ~HapticPort() = default;
  virtual bool IsJoystickHaptic(SDL_Joystick* joystick) = 0;
  virtual SDL_Haptic* Open(SDL_Joystick* joystick) = 0;
  virtual void Close(SDL_Haptic* haptic) = 0;
  virtual uint32_t GetFeatures(SDL_Haptic* haptic) = 0;
  virtual int CreateEffect(SDL_Haptic* haptic, const SDL_HapticEffect& effect) = 0;  // -1 on failure
  virtual bool UpdateEffect(SDL_Haptic* haptic, int id, const SDL_HapticEffect& effect) = 0;
  virtual bool RunEffect(SDL_Haptic* haptic, int id, uint32_t iterations) = 0;
  virtual bool GetEffectStatus(SDL_Haptic* haptic, int id) = 0;
  virtual void DestroyEffect(SDL_Haptic* haptic, int id) = 0;
  virtual void StopEffects(SDL_Haptic* haptic) = 0;
  virtual void SetAutocentre(SDL_Haptic* haptic, int strength) = 0;
};
HapticPort* Input_GetHapticPort();
void Input_SetHapticPort(HapticPort* port);  // null restores SDL's

// ---- Devices ----
struct HapticEffect;

struct InputDevice {
  int32_t kind = 2;  // 0 keyboard, 1 mouse, 2 joystick or gamepad
  uint32_t instanceId = 0;
  SDL_Joystick* joystick = nullptr;
  SDL_Gamepad* gamepad = nullptr;
  SDL_Haptic* haptic = nullptr;
  uint32_t hapticFeatures = 0;
  int32_t testEffect = -1;
  std::string identity;
  std::string name;
  ControlsProfile* profile = nullptr;
  int32_t sequence = 0;
  uint8_t isWheel = 0;
  uint8_t hasRumble = 0;
  uint8_t used = 0;
  std::vector<int32_t> axisRest;
  uint8_t awaitingAxes = 0;
  uint8_t holdLatch[2][kInputActionCount] = {};
  uint8_t primed[2] = {};
  uint16_t rumbleLow = 0, rumbleHigh = 0;
  uint64_t rumbleTime = 0;
  std::vector<HapticEffect*> effects;
};

struct PlayerInputState {
  int32_t values[kInputActionCount] = {};
  uint8_t analogSteering = 0;
  uint8_t steeringModeSet = 0;
  uint8_t analogPedals = 0;
  uint8_t pedalModeSet = 0;
  InputDevice* steeringDevice = nullptr;
  InputDevice* lastDevice = nullptr;
};

struct BindingCapture {
  ControlsProfile* profile = nullptr;
  int32_t action = 0;
  uint8_t armed = 0;
  uint64_t startTime = 0;
  std::vector<std::vector<int16_t>> baselines;
};

struct InputDeviceManager {
  std::deque<InputDevice> devices;
  std::string lastUsedProfileName;
  uint8_t keyLatch[512] = {};
  uint8_t eraseHeld = 0, erasePressed = 0;
  uint8_t watchFeedback[2] = {};
  InputDevice* watchedFeedbackDevice[2] = {};
  uint8_t devicesChanged = 0;
  PlayerInputState players[2];
  BindingCapture capture;
  ControlsProfile* menuProfile = nullptr;
  uint8_t sdlReady = 0;
  int32_t pauseFrames[2] = {};
  int32_t nextSequence = 0;
  std::atomic<uint8_t> suspended{0};
  int32_t playerCount = 1;
};
extern InputDeviceManager gsInputDevices;

void Input_UpdateDevices();
// Before SDL's joystick subsystem starts: see devices.cpp.
void Input_HoldControllerLibrary();
uint8_t Input_TakeDevicesChanged();
void Input_SetPlayerCount(int count);
int InputDevice_GetPlayer(const InputDevice* device);
bool InputDevice_Serves(const InputDevice* device, int player);
InputDevice* InputDevice_NewKeyboard();
InputDevice* InputDevice_NewMouse();
void InputDevice_Delete(InputDevice* device);
void InputDevice_SetRelativeMouse(InputDevice* device, bool on);
// Closes every open device and forgets every record and all per-player state (tests).
void Input_ResetDevices();

// ---- Actions ----
struct ActionPollFlags {
  uint8_t digitalActive[2] = {};
  uint8_t axisActive[2] = {};
  uint8_t axisBound[2] = {};
  ControlsProfile* firstFreshProfile = nullptr;
};
void Input_EvaluatePlayers();
void Input_EvaluateProfile(PlayerInputState* state, int player, InputDevice* device, ControlsProfile* profile,
                           ActionPollFlags* flags, int firstAction);
int32_t Input_EvaluateAction(const InputDevice* device, const ControlsProfile* profile, int action, uint8_t* axisActive,
                             uint8_t* digitalActive);
InputDevice* Input_GetPlayerDevice(int player);
InputDevice* Input_FindFeedbackDevice(int player);
InputDevice* Input_WatchRumbleDevice(int player);
int Input_IsSteeringAnalog(int player);
int Input_ArePedalsAnalog(int player);
int Input_HasAnalogSteeringDevice(int player);
int32_t Input_GetForceScale(int player);
// A free key: down and, below 512, not latched by the host.
bool Input_KeyFree(const bool* state, int count, int scancode);

// ---- Haptic effects ----
struct FfbEffectParams {
  int32_t type;
  uint32_t duration;  // microseconds, 0xFFFFFFFF endless
  uint32_t gain;      // 0-10000
  int32_t triggerButton;
  int32_t direction;  // hundredths of a degree
  int32_t magnitude;
  uint32_t attackTime, attackLevel, fadeTime, fadeLevel;
  int32_t coefficient;
  int32_t offset;
  uint32_t saturation;
  int32_t deadBand;
};
static_assert(sizeof(FfbEffectParams) == 56);

struct HapticEffect {
  InputDevice* device;
  int32_t sdlEffect;
  FfbEffectParams params;
  uint8_t started;
  uint8_t emulatedAutocentre;
};

HapticEffect* HapticEffect_New(InputDevice* device, const FfbEffectParams& params);
void HapticEffect_Upload(HapticEffect* effect);
void HapticEffect_Update(HapticEffect* effect, const FfbEffectParams& params);
void HapticEffect_Start(HapticEffect* effect);
int HapticEffect_IsPlaying(const HapticEffect* effect);
void HapticEffect_Delete(HapticEffect* effect);
void InputDevice_StopEffects(InputDevice* device);
void InputDevice_SetAutocentre(InputDevice* device, bool on);
SDL_HapticEffect HapticEffect_Convert(const FfbEffectParams& params);

// ---- Control screens (internal part) ----
bool Controls_DetectInput(const InputDevice* device, const std::vector<int16_t>& baseline, bool gamepadProfile,
                          InputBinding* out);
void Controls_StoreCapture(ControlsProfile* profile, int action, const InputBinding& binding);
void ControlsProfile_SetBinding(ControlsProfile* profile, int action, const InputBinding& binding);
void Controls_UnprimeDevices(const ControlsProfile* profile);

// ---- Game layer (internal part) ----
// One per controller slot; bound to a device by the slot code.
struct FfbDevice {
  int32_t inUse;
  InputDevice* device;
  int32_t running;
  HapticEffect* effects[10];
};
FfbDevice* Ffb_GetDevice(int index);  // null outside 0-7
void Ffb_ResetPlayers();               // both players inactive, without a device
void Ffb_DeleteAllEffects();
int Ffb_CloseAll();
int Input_GetMouseState(int32_t* dx, int32_t* dy, int32_t* wheel, uint8_t buttons[8]);
void Input_SetSlotKeyForBit(int slot, uint32_t bit, int key);
void Input_AssignKeyButtons(int row, int config);
// The slot axes a row's configuration reads for the throttle and brake (the same axis for
// a combined pedal; -1 for none) and its pedal mode (1: the combined axis's sides swapped).
void Input_SetRowPedalAxes(int row, int throttleAxis, int brakeAxis, int pedalMode);
void Input_RecreateSlots();
void Input_CheckDeviceChanges();
// Back to the state before the first boot: slots, configurations, rows (tests).
void Input_ResetGameLayer();
