// SDL's joysticks, gamepads and wheels as device records that outlive unplugging, the
// once-per-pass device update, the key latch and which player a device serves.
#include <SDL3/SDL.h>

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "host/host.h"
#include "input/input_internal.h"

InputDeviceManager gsInputDevices;

namespace {

// One of these three effects is enough for OpenHaptic to keep a device's haptic handle open.
constexpr uint32_t kHapticUseful = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SPRING | SDL_HAPTIC_DAMPER;

// Runs from the first Input_UpdateDevices and again after Input_ResetDevices, which clears
// sdlReady. The environment variables are logged because they can change which controllers SDL
// shows.
void StartSdl() {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  Input_HoldControllerLibrary();
  SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMEPAD);
  gsInputDevices.sdlReady = 1;
  for (const char* name : {"SteamVirtualGamepadInfo", "SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD",
                           "SDL_GAMECONTROLLER_IGNORE_DEVICES", "SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT"}) {
    if (const char* v = SDL_getenv(name)) Log_Print("controllers: %s=%s", name, v);
  }
}

// Gives an empty string without a haptic handle, so LogDevice can append it as it is. With the
// constant and spring bits set it gives ", force feedback (constant spring)".
std::string ForceText(const InputDevice& d) {
  if (!d.haptic) return "";
  static const std::pair<uint32_t, const char*> kNames[] = {
      {SDL_HAPTIC_CONSTANT, "constant"}, {SDL_HAPTIC_SPRING, "spring"},       {SDL_HAPTIC_DAMPER, "damper"},
      {SDL_HAPTIC_FRICTION, "friction"}, {SDL_HAPTIC_INERTIA, "inertia"},     {SDL_HAPTIC_SINE, "sine"},
      {SDL_HAPTIC_AUTOCENTER, "autocentre"}, {SDL_HAPTIC_GAIN, "gain"},
  };
  std::string names;
  for (const auto& [bit, name] : kNames) {
    if (!(d.hapticFeatures & bit)) continue;
    if (!names.empty()) names += ' ';
    names += name;
  }
  return ", force feedback (" + names + ")";
}

void LogDevice(const InputDevice& d) {
  SDL_Joystick* j = d.joystick;
  const char* kind = "joystick";
  // An opened gamepad handle comes first, since SDL then has a mapping. A device of gamepad type
  // without that handle has no known layout and is driven as a plain joystick.
  if (d.gamepad)
    kind = "gamepad";
  else if (SDL_GetJoystickType(j) == SDL_JOYSTICK_TYPE_GAMEPAD)
    kind = "gamepad without a known layout";
  else if (SDL_GetJoystickType(j) == SDL_JOYSTICK_TYPE_WHEEL)
    kind = "wheel";
  const Uint16 vendor = SDL_GetJoystickVendor(j), product = SDL_GetJoystickProduct(j);
  const bool steam = (vendor == 0x28DE && product == 0x11FF) || (d.gamepad && SDL_GetGamepadSteamHandle(d.gamepad));
  char guid[33] = {};
  SDL_GUIDToString(SDL_GetJoystickGUID(j), guid, sizeof guid);
  const char* path = SDL_GetJoystickPath(j);
  Log_Print("controller: %s (%04x:%04x), %s, %d axes, %d buttons, %d hats%s%s%s; GUID %s, %s; [%s]", d.name.c_str(),
            vendor, product, kind, SDL_GetNumJoystickAxes(j), SDL_GetNumJoystickButtons(j), SDL_GetNumJoystickHats(j),
            ForceText(d).c_str(), d.hasRumble ? ", rumble" : "", steam ? ", Steam virtual gamepad" : "", guid,
            path ? path : "no path", d.profile ? d.profile->name.c_str() : "");
}

// Closes the handles but keeps the record with its identity, profile and effects, so that Connect
// can take it up again when the device returns.
void Disconnect(InputDevice& d) {
  Log_Print("controller: %s disconnected", d.name.c_str());
  if (d.used) {
    const int p = InputDevice_GetPlayer(&d);
    // With one player, InputDevice_Serves lets every enabled device drive player 0, so losing one
    // ranked as the second player still has to reach slot 0.
    if (p == 0 || gsInputDevices.playerCount == 1) gsInputDevices.pauseFrames[0] = 2;
    if (p == 1) gsInputDevices.pauseFrames[1] = 2;
  }
  // The ids belong to the handle closed next. The effects themselves stay in the record, and
  // Connect uploads them to the new handle.
  for (HapticEffect* e : d.effects) e->sdlEffect = -1;
  if (d.haptic) Input_GetHapticPort()->Close(d.haptic);
  // Closing a gamepad also closes the joystick SDL opened for it, so just one of the two is
  // closed.
  if (d.gamepad)
    SDL_CloseGamepad(d.gamepad);
  else if (d.joystick)
    SDL_CloseJoystick(d.joystick);
  d.haptic = nullptr;
  d.hapticFeatures = 0;
  d.testEffect = -1;
  // Zero is no valid joystick id in SDL 3 and marks the record as unplugged; the other functions
  // test it before they use the handles.
  d.instanceId = 0;
  d.joystick = nullptr;
  d.gamepad = nullptr;
  gsInputDevices.devicesChanged = 1;
}

void OpenHaptic(InputDevice& d) {
  HapticPort* port = Input_GetHapticPort();
  if (!port->IsJoystickHaptic(d.joystick)) return;
  d.haptic = port->Open(d.joystick);
  if (!d.haptic) return;
  const uint32_t features = port->GetFeatures(d.haptic);
  // A handle with none of the useful effects is closed at once, so a non-null d.haptic means that
  // the device can play at least one of them.
  if (!(features & kHapticUseful)) {
    port->Close(d.haptic);
    d.haptic = nullptr;
    return;
  }
  d.hapticFeatures = features;
  port->SetAutocentre(d.haptic, 0);
}

// Opens a device and binds it to a record: the unplugged one with the same identity, or else a new
// one. If opening fails no record is touched, and the id is tried again on the next update.
void Connect(SDL_JoystickID id) {
  SDL_Gamepad* gamepad = nullptr;
  SDL_Joystick* joystick = nullptr;
  if (SDL_IsGamepad(id)) gamepad = SDL_OpenGamepad(id);
  joystick = gamepad ? SDL_GetGamepadJoystick(gamepad) : SDL_OpenJoystick(id);
  if (!joystick) {
    const char* name = SDL_GetJoystickNameForID(id);
    Log_Print("controller: cannot open %s: %s", name ? name : "Joystick", SDL_GetError());
    if (gamepad) SDL_CloseGamepad(gamepad);
    return;
  }
  char guid[33] = {};
  SDL_GUIDToString(SDL_GetJoystickGUIDForID(id), guid, sizeof guid);
  const char* path = SDL_GetJoystickPathForID(id);
  // The model's GUID plus the path tells two controllers of one model apart, as long as SDL
  // reports their paths.
  const std::string identity = std::string(guid) + "/" + (path ? path : "");

  auto& devices = gsInputDevices.devices;
  auto it = std::find_if(devices.begin(), devices.end(), [&](const InputDevice& r) {
    // Requiring instanceId 0 keeps a second device with an equal identity, such as one without a
    // path, from taking over a connected record.
    return r.kind == 2 && r.instanceId == 0 && r.identity == identity;
  });
  if (it == devices.end()) {
    devices.emplace_back();
    devices.back().identity = identity;
    it = devices.end() - 1;
  }
  InputDevice& d = *it;
  d.instanceId = id;
  d.joystick = joystick;
  d.gamepad = gamepad;
  // A fresh number on each connection puts a returning device behind those that stayed. If devices
  // 0 and 1 both steer on auto and 0 is replugged, it gets 2, so device 1 becomes the first player
  // and the returned one the second.
  d.sequence = gsInputDevices.nextSequence++;
  d.isWheel = SDL_GetJoystickType(joystick) == SDL_JOYSTICK_TYPE_WHEEL;
  const char* name = gamepad ? SDL_GetGamepadName(gamepad) : SDL_GetJoystickName(joystick);
  d.name = name ? name : "Joystick";
  int created = 0;
  d.profile = Controls_GetDeviceProfile(joystick, gamepad != nullptr, &created);
  d.used = 0;
  // SDL reports -1 axes on failure, hence the max. A rest of 0 stands for not yet known, and
  // LateAxisRest asks again for those axes.
  d.axisRest.assign(std::max(0, SDL_GetNumJoystickAxes(joystick)), 0);
  for (size_t a = 0; a < d.axisRest.size(); ++a) d.axisRest[a] = Controls_GetAxisRest(joystick, static_cast<int>(a));
  // Just a profile created by this connection waits for its axes. One that existed before may hold
  // the user's bindings, and LateAxisRest must not reset it.
  d.awaitingAxes = !gamepad && created && std::count(d.axisRest.begin(), d.axisRest.end(), 0) > 0;
  d.primed[0] = d.primed[1] = 0;
  d.hasRumble =
      gamepad && SDL_GetBooleanProperty(SDL_GetGamepadProperties(gamepad), SDL_PROP_GAMEPAD_CAP_RUMBLE_BOOLEAN, false);
  d.rumbleLow = d.rumbleHigh = 0;
  // Comes before the uploads below, which need the new haptic handle for effects kept from an
  // earlier connection.
  OpenHaptic(d);
  d.testEffect = -1;
  for (HapticEffect* e : d.effects) HapticEffect_Upload(e);
  LogDevice(d);
  gsInputDevices.devicesChanged = 1;
}

// Fills in axis rests that were unknown at connection. Once the last one is known, a newly created
// profile is built again from them, one time, and primed is cleared as in Connect because the
// bindings may now be others.
void LateAxisRest() {
  for (InputDevice& d : gsInputDevices.devices) {
    if (d.kind != 2 || d.instanceId == 0 || d.gamepad) continue;
    for (size_t a = 0; a < d.axisRest.size(); ++a)
      if (d.axisRest[a] == 0) d.axisRest[a] = Controls_GetAxisRest(d.joystick, static_cast<int>(a));
    if (d.awaitingAxes && std::count(d.axisRest.begin(), d.axisRest.end(), 0) == 0) {
      d.awaitingAxes = 0;
      ControlsProfile_Reset(d.profile, d.joystick);
      if (d.profile) ControlsProfile_Log(d.profile, "axes found");
      d.primed[0] = d.primed[1] = 0;
    }
  }
}

// A latched key counts again only after it has been seen up. The count is capped at 512, the size
// of the latch table.
void ReleaseKeyLatch(const bool* state, int count) {
  const int n = std::min(count, 512);
  for (int sc = 0; sc < n; ++sc)
    if (gsInputDevices.keyLatch[sc] && !state[sc]) gsInputDevices.keyLatch[sc] = 0;
}

bool AnyGamepadHolds(SDL_GamepadButton button) {
  for (const InputDevice& d : gsInputDevices.devices)
    if (d.instanceId && d.gamepad && SDL_GetGamepadButton(d.gamepad, button)) return true;
  return false;
}

}  // namespace

// True for a key that is down and not latched. Codes from 512 up have no latch slot and count as
// free whenever they are down.
bool Input_KeyFree(const bool* state, int count, int scancode) {
  if (!state || scancode <= 0 || scancode >= count || !state[scancode]) return false;
  return scancode >= 512 || !gsInputDevices.keyLatch[scancode];
}

// SDL loads XInput as its joystick subsystem starts and frees it as the subsystem's last
// user stops (SDL_Quit, a script's pad detached). Wine's XInput has a worker thread that
// can still be returning into the library when that unmaps it: a page fault at quit. A
// reference of the program's own, never given back, keeps it mapped until the process
// ends, and by then no other thread runs. Same names and order as SDL tries them.
void Input_HoldControllerLibrary() {
#if defined(_WIN32)
  static bool held = false;
  if (held) return;
  // Set before the loop, so the attempt is made once even if none of the libraries loads.
  held = true;
  for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"})
    if (LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
#endif
}

// One pass: device changes first, then the key latch, then the players' input, so each step works
// on the state the one before has settled. Meant to run once per pass, since erasePressed lasts
// from one call to the next.
void Input_UpdateDevices() {
  if (!gsInputDevices.sdlReady) StartSdl();
  SDL_UpdateJoysticks();
  int count = 0;
  SDL_JoystickID* ids = SDL_GetJoysticks(&count);
  // SDL may return null, in which case the list is empty and every connected record is closed
  // below. The ids are copied so that SDL's array can be freed at once.
  std::vector<SDL_JoystickID> list(ids, ids + (ids ? count : 0));
  SDL_free(ids);

  // Disconnecting comes before connecting, so a device that was replugged between two passes, and
  // so has a new id, finds its old record free in the same pass.
  for (InputDevice& d : gsInputDevices.devices)
    if (d.kind == 2 && d.instanceId && std::find(list.begin(), list.end(), d.instanceId) == list.end()) Disconnect(d);
  for (SDL_JoystickID id : list) {
    const bool held = std::any_of(gsInputDevices.devices.begin(), gsInputDevices.devices.end(),
                                  [&](const InputDevice& r) { return r.instanceId == id; });
    if (!held) Connect(id);
  }
  LateAxisRest();

  int keys = 0;
  const bool* state = Input_ReadKeyboard(&keys);
  // Done before the erase keys are read, so a latch that has run out does not linger for a pass.
  // Without a keyboard state the latches stay as they are.
  if (state) ReleaseKeyLatch(state, keys);

  const bool erase = Input_KeyFree(state, keys, SDL_SCANCODE_DELETE) ||
                     Input_KeyFree(state, keys, SDL_SCANCODE_BACKSPACE) || AnyGamepadHolds(SDL_GAMEPAD_BUTTON_WEST);
  // True just in the pass where the press begins. It has to be worked out before eraseHeld is
  // overwritten with the new state.
  gsInputDevices.erasePressed = erase && !gsInputDevices.eraseHeld;
  gsInputDevices.eraseHeld = erase;

  Input_EvaluatePlayers();

  // A watched player's feedback device can also change without a plug or unplug, so it is compared
  // on each pass and reported through the same flag.
  for (int p = 0; p < 2; ++p)
    if (gsInputDevices.watchFeedback[p] && Input_FindFeedbackDevice(p) != gsInputDevices.watchedFeedbackDevice[p])
      gsInputDevices.devicesChanged = 1;
}

// Reading clears the flag, so one caller has to act on it for all; a second would see 0.
uint8_t Input_TakeDevicesChanged() {
  const uint8_t v = gsInputDevices.devicesChanged;
  gsInputDevices.devicesChanged = 0;
  return v;
}

void Input_SetPlayerCount(int count) { gsInputDevices.playerCount = count >= 2 ? 2 : 1; }

void Input_LatchKey(int scancode) {
  // Slots 1 to 511 are used; other codes are ignored rather than written outside the table.
  if (scancode >= 1 && scancode <= 511) gsInputDevices.keyLatch[scancode] = 1;
}
void Input_IgnoreKeyUntilReleased(int scancode) { Input_LatchKey(scancode); }

// Checks the keyboard itself and drops the latch if the key is up, so the answer does not wait for
// the next Input_UpdateDevices. With no keyboard state the key counts as released.
int Input_IsKeyHeldByHost(int scancode) {
  if (scancode < 1 || scancode > 511 || !gsInputDevices.keyLatch[scancode]) return 0;
  int count = 0;
  const bool* state = Input_ReadKeyboard(&count);
  if (!state || scancode >= count || !state[scancode]) {
    gsInputDevices.keyLatch[scancode] = 0;
    return 0;
  }
  return 1;
}

// Gives the player from 0, while the profile stores 1 or 2. A fixed choice wins, and a device that
// cannot steer goes to player 0.
int InputDevice_GetPlayer(const InputDevice* device) {
  const ControlsProfile* prof = device ? device->profile : nullptr;
  if (!prof) return 0;
  if (prof->player == 1 || prof->player == 2) return static_cast<int>(prof->player) - 1;
  if (!ControlsProfile_HasSteering(prof)) return 0;
  int earlier = 0;
  for (const InputDevice& d : gsInputDevices.devices) {
    if (d.kind != 2 || !d.instanceId || !d.profile || !d.profile->enabled || d.profile->player != 0) continue;
    if (ControlsProfile_HasSteering(d.profile) && d.sequence < device->sequence) ++earlier;
  }
  // Exactly one earlier automatic steering device makes this the second player's. With sequences
  // 3, 5 and 7 the counts are 0, 1 and 2, so the results are 0, 1 and 0. Devices with a fixed
  // player are not counted.
  return earlier == 1 ? 1 : 0;
}

bool InputDevice_Serves(const InputDevice* device, int player) {
  if (!device || device->kind != 2 || !device->instanceId || !device->profile || !device->profile->enabled)
    return false;
  // With one player, player 0 gets every enabled device, even one assigned to player 2.
  return InputDevice_GetPlayer(device) == player || (player == 0 && gsInputDevices.playerCount == 1);
}

// The keyboard and mouse records are allocated singly and stay outside gsInputDevices.devices; the
// caller owns them and gives them back through InputDevice_Delete.
InputDevice* InputDevice_NewKeyboard() {
  auto* d = new InputDevice;
  d->kind = 0;
  d->name = "Keyboard";
  return d;
}

InputDevice* InputDevice_NewMouse() {
  auto* d = new InputDevice;
  d->kind = 1;
  d->name = "Mouse";
  // The call returns the movement since the last one and resets it, so movement from before this
  // record is thrown away.
  SDL_GetRelativeMouseState(nullptr, nullptr);
  return d;
}

void InputDevice_Delete(InputDevice* device) {
  // Controllers are elements of gsInputDevices.devices, not separate allocations, so they must not
  // be deleted here.
  if (!device || device->kind == 2) return;
  if (device->kind == 1 && Host_GetWindow()) SDL_SetWindowRelativeMouseMode(Host_GetWindow(), false);
  delete device;
}

void InputDevice_SetRelativeMouse(InputDevice* device, bool on) {
  if (device && device->kind == 1 && Host_GetWindow()) SDL_SetWindowRelativeMouseMode(Host_GetWindow(), on);
}

// Returns the whole input state to its start. The effects are deleted and the records destroyed,
// so pointers to either that are held elsewhere end here.
void Input_ResetDevices() {
  for (InputDevice& d : gsInputDevices.devices) {
    for (HapticEffect* e : d.effects) delete e;
    d.effects.clear();
    if (d.instanceId) {
      if (d.haptic) Input_GetHapticPort()->Close(d.haptic);
      if (d.gamepad)
        SDL_CloseGamepad(d.gamepad);
      else if (d.joystick)
        SDL_CloseJoystick(d.joystick);
    }
  }
  gsInputDevices.devices.clear();
  gsInputDevices.lastUsedProfileName.clear();
  std::fill(std::begin(gsInputDevices.keyLatch), std::end(gsInputDevices.keyLatch), 0);
  gsInputDevices.eraseHeld = gsInputDevices.erasePressed = 0;
  for (int p = 0; p < 2; ++p) {
    gsInputDevices.watchFeedback[p] = 0;
    // Pointed into the list just cleared, so it must not outlive it.
    gsInputDevices.watchedFeedbackDevice[p] = nullptr;
    gsInputDevices.players[p] = PlayerInputState{};
    gsInputDevices.pauseFrames[p] = 0;
  }
  gsInputDevices.devicesChanged = 0;
  gsInputDevices.capture = BindingCapture{};
  gsInputDevices.menuProfile = nullptr;
  gsInputDevices.nextSequence = 0;
  gsInputDevices.playerCount = 1;
  gsInputDevices.sdlReady = 0;  // the next update starts (and reports) again
}
