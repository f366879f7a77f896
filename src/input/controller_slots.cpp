// The game's eight controller slots, made from the players' action values once per
// frame: button words, direction repeat, pad axes, control rows and configurations,
// and the one-time import of the old controller file.
#include <SDL3/SDL.h>

#include <cstring>

#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/host.h"
#include "input/input_internal.h"

// Turns each player's action values into eight controller slots, and keeps per-device
// configurations that rows select through gaRowDevices. Setup clears the slots, makes the two
// keyboard slots first and then two pad slots, so slots 0 and 1 are keyboards and 2 and 3 are the
// pads of players 0 and 1; the polling code relies on that layout. Each frame Input_PollAll
// handles device changes, then polls slot 0 first, because that poll refreshes the devices and the
// shared key state the other slots read. Polling yields held, newPress and repeat words, which the
// menu and pause queries combine from a row's keyboard slot and its pad slot. A device change
// closes force feedback, recreates the slots, rebuilds the configurations from them and saves.
struct ControllerConfig {
  int32_t forceScaleA;
  int32_t forceScaleB;
  char name[260];
  int32_t analogSteering;
  int32_t analogPedals;
  int32_t hasForceFeedback;
  int32_t forceFeedbackOn;
  int32_t pedalMode;
  int32_t steeringAssist;
  uint16_t buttonMap[10];
  uint8_t keyNumbers[9];
  SlotAxis axes[10];
  uint16_t axisNumber[4];
  uint8_t index;
};
static_assert(sizeof(ControllerConfig) == kControllerConfigBytes);

namespace {

// slots is also the index of the next free slot, and pads is the device number the next pad slot
// gets.
struct SlotCounts {
  uint8_t slots, padRows, pads;
};

ControllerSlot gaControllerSlots[kControllerSlotCount];
ControllerConfig gaControllerConfigs[6];
// Maps a row to its device, a number that indexes both gaControllerSlots and gaControllerConfigs:
// 0 and 1 are keyboards, 2 and up are pads.
uint16_t gaRowDevices[8] = {0, 1, 2, 3, 0, 0, 0, 0};
SlotCounts gsSlotCounts = {0, 2, 0};
uint16_t gnConfigCount = 0;
// The low four bits of a button word, which in menu mode are left, right, up and down. Only these
// repeat while held.
constexpr uint32_t gnRepeatMask = 0x0F;
// Adds repeats to newPress, so menu code that reads only newPress also steps while a direction is
// held.
constexpr uint32_t gbRepeatIntoNew = 1;
// New presses held back for slots that a call of Input_LatchNewPresses did not select. They last
// until the slot is selected or the next Input_PollAll clears them.
uint32_t gaNewPressLatch[kControllerSlotCount];
// Starting values in the unit of Host_GetFrameTime; Input_CreateKeyboardSlots passes both to
// Input_GetKeyRepeat to be filled in.
int32_t gnKeyRepeatDelay = 750;
int32_t gnKeyRepeatInterval = 100;
InputDevice* gpKeyboardDevice = nullptr;
InputDevice* gpMouseDevice = nullptr;
// Shared by both players and refreshed only when slot 0 is polled. Bit 0x80 of an entry means the
// key is down.
uint8_t gaGameKeyState[256];
FfbDevice gaFfbDevices[8];
// Keeps a second pad from pushing Ffb_CloseAll again; Ffb_CloseAll itself clears it.
uint8_t gbFfbCleanupPushed = 0;
int32_t gaFfbDeviceSwitch[8];
uint8_t gbInputStarted = 0;

struct MenuSounds {
  int32_t move, select, back, error, toggle;
  int32_t volume;
  int32_t on;  // the navigator plays cues
};
MenuSounds gsMenuSounds = {-1, -1, -1, -1, -1, 0, 1};

// Button index to bit. Indexes 0 to 19 take bits 4 to 23, and the last four wrap round to bits 0
// to 3, leaving the low bits for directions: index 0 is 0x10, index 20 is 1.
constexpr uint32_t gaButtonBits[24] = {0x10,     0x20,     0x40,     0x80,     0x100,    0x200,   0x400,  0x800,
                                       0x1000,   0x2000,   0x4000,   0x8000,   0x10000,  0x20000, 0x40000, 0x80000,
                                       0x100000, 0x200000, 0x400000, 0x800000, 1,        2,       4,      8};

// Keyboard slot key tables by button bit (0 none).
constexpr uint8_t kSlotKeys[2][16] = {
    {203, 205, 200, 208, 57, 27, 26, 46, 19, 0, 1, 0, 59, 60, 62, 0},
    {75, 77, 72, 80, 81, 201, 209, 73, 71, 0, 1, 0, 59, 60, 62, 0},
};

// About 60 percent of the full action value 65536, so a half-pulled trigger at 32768 does not
// count as a button press.
constexpr int32_t kPressed = 39321;  // a value above it counts as pressed

// Resets only type and device; names, axes and button words stay stale until the slot is made
// again. Readers must therefore check type for -1 first, and Input_PollSlot rejects slots 2 and up
// by their device of -1.
void ClearSlots() {
  gsSlotCounts = {0, 2, 0};
  for (ControllerSlot& s : gaControllerSlots) {
    s.type = -1;
    s.device = -1;
  }
}

void CopyName(char (&dst)[260], const char* src) { SDL_strlcpy(dst, src, sizeof dst); }

// Appends a pad slot for the player even when no rumble device is found, so the slot numbers stay
// fixed whether or not a pad is connected.
void CreatePadSlot(int player) {
  const int s = gsSlotCounts.slots;
  if (s >= kControllerSlotCount) return;
  ControllerSlot& slot = gaControllerSlots[s];
  slot.type = 3;
  SDL_snprintf(slot.name, sizeof slot.name, "Player %d", player + 1);
  CopyName(slot.displayName, slot.name);
  // Pad devices count from 0 apart from the slot index: slot 2 gets device 0 and slot 3 gets
  // device 1.
  slot.device = gsSlotCounts.pads;
  InputDevice* device = Input_WatchRumbleDevice(player);
  std::memset(slot.axes, 0, sizeof slot.axes);
  slot.axisCount = 3;
  // Just the three axes that Input_PollSlot fills: 0 for steering, 2 for the brake and 5 for the
  // throttle.
  for (int e : {0, 2, 5}) slot.axes[e] = {1, 65536, 200, 10000, 0};
  if (device) {
    slot.hasForceFeedback = 1;
    InputDevice_SetAutocentre(device, false);
    // The record is indexed by slot, not by player, so player 0's device sits in record 2. A
    // record still in use keeps its old device, which is why Ffb_CloseAll has to run before slots
    // are recreated.
    FfbDevice& rec = gaFfbDevices[s];
    if (!rec.inUse) {
      rec.device = device;
      if (Host_GetFullscreenFlag()) InputDevice_StopEffects(device);
      rec.inUse = 1;
      Ffb_DeleteAllEffects();
    }
    if (!gbFfbCleanupPushed) {
      Cleanup_Push(Ffb_CloseAll);
      gbFfbCleanupPushed = 1;
    }
  } else {
    slot.hasForceFeedback = 0;
  }
  ++gsSlotCounts.pads;
  ++gsSlotCounts.slots;
}

// Clearing the pointers matters as much as deleting: the polls test them for null and then skip
// the keyboard and mouse reads.
int Input_Shutdown() {
  InputDevice_Delete(gpKeyboardDevice);
  InputDevice_Delete(gpMouseDevice);
  gpKeyboardDevice = gpMouseDevice = nullptr;
  return 1;
}

void PollMouseSlot(ControllerSlot* slot) {
  // Cleared before the early return, so buttons do not stay held when the mouse device is gone.
  slot->held = 0;
  int32_t dx = 0, dy = 0, wheel = 0;
  uint8_t buttons[8] = {};
  if (!gpMouseDevice || !Input_GetMouseState(&dx, &dy, &wheel, buttons)) return;
  // Movement adds up over polls, and only this axis is limited. From 0, 437 counts to the right
  // give 65550, which is clamped to 65536.
  slot->axes[0].value = SDL_clamp(slot->axes[0].value + 150 * dx, -65536, 65536);
  slot->axes[1].value += 150 * dy;
  slot->axes[2].value += 150 * wheel;
  for (int k = 0; k < 8; ++k)
    if (buttons[k] & 0x80) slot->held |= gaButtonBits[k];
}

// Produces one pulse at the press, then more after the delay and at each interval. With a delay of
// 750 and an interval of 100, a direction pressed at 1000 and polled on those times fires at 1000,
// 1750, 1850 and so on. prev must be the held word from before this poll.
void UpdateRepeat(ControllerSlot* s, uint32_t prev) {
  const int32_t now = static_cast<int32_t>(Host_GetFrameTime());
  const uint32_t d = s->held & gnRepeatMask;
  if (d == 0) {
    s->repeat = 0;
    s->nextRepeatTime = 0;
  } else if (d != (prev & gnRepeatMask)) {
    // Only the added directions fire. Letting go of one of two held directions gives no pulse but
    // restarts the full delay for the other.
    s->repeat = d & ~prev;
    s->nextRepeatTime = now + gnKeyRepeatDelay;
  } else if (s->nextRepeatTime - now <= 0) {
    s->repeat = d;
    s->nextRepeatTime = now + gnKeyRepeatInterval;
  } else {
    s->repeat = 0;
  }
}

}  // namespace

int Input_GetMouseState(int32_t* dx, int32_t* dy, int32_t* wheel, uint8_t buttons[8]) {
  float fx = 0, fy = 0;
  // SDL reports the movement since the previous call, so a second reader in the same frame would
  // take motion away from the mouse slot.
  const SDL_MouseButtonFlags b = SDL_GetRelativeMouseState(&fx, &fy);
  *dx = static_cast<int32_t>(fx);
  *dy = static_cast<int32_t>(fy);
  *wheel = 0;
  const SDL_MouseButtonFlags masks[5] = {SDL_BUTTON_LMASK, SDL_BUTTON_MMASK, SDL_BUTTON_RMASK, SDL_BUTTON_X1MASK,
                                         SDL_BUTTON_X2MASK};
  // SDL's masks cover five buttons; entries 5 to 7 are always 0. The value 128 is the 0x80 bit
  // that PollMouseSlot tests.
  for (int i = 0; i < 8; ++i) buttons[i] = i < 5 && (b & masks[i]) ? 128 : 0;
  return 1;
}

// The record is returned even when it is not in use, so callers have to look at inUse as well as
// for null.
FfbDevice* Ffb_GetDevice(int index) { return index >= 0 && index < 8 ? &gaFfbDevices[index] : nullptr; }

// Removes the effects but leaves the records in use, so their devices can take new effects
// afterwards.
void Ffb_DeleteAllEffects() {
  for (FfbDevice& rec : gaFfbDevices) {
    if (!rec.inUse) continue;
    for (HapticEffect*& e : rec.effects) {
      if (e) HapticEffect_Delete(e);
      e = nullptr;
    }
    rec.running = 0;
  }
}

int Ffb_CloseAll() {
  // Must come before inUse is cleared, since Ffb_DeleteAllEffects skips records that are not in
  // use and would leave their effects behind.
  Ffb_DeleteAllEffects();
  for (FfbDevice& rec : gaFfbDevices) rec.inUse = 0;
  gbFfbCleanupPushed = 0;
  return 1;
}

int Input_RegisterShutdown() {
  Cleanup_Push(Input_Shutdown);
  return 1;
}

// Returns 0 after a normal run, as the slots have just been cleared.
int Input_InitControllerSlots() {
  if (!Input_RegisterShutdown()) return gsSlotCounts.slots;
  ClearSlots();
  // Devices are enumerated again at the next poll, which creates the slots anew.
  if (gbInputStarted) gsInputDevices.devicesChanged = 1;
  return gsSlotCounts.slots;
}

// Has to run on cleared slots and before any pad slot is made, or the keyboards would not land in
// slots 0 and 1. The slots are made even if the device cannot be created; only the return value
// tells.
int Input_CreateKeyboardSlots() {
  for (int k = 0; k < 2 && gsSlotCounts.slots < kControllerSlotCount; ++k) {
    ControllerSlot& s = gaControllerSlots[gsSlotCounts.slots++];
    s.type = 1;
    s.device = 0;
    CopyName(s.name, "Keyboard");
    CopyName(s.displayName, "Keyboard");
    s.hasForceFeedback = 0;
    std::memset(s.axes, 0, sizeof s.axes);
    std::memcpy(s.keyNumbers, kSlotKeys[k], 16);
  }
  Input_GetKeyRepeat(&gnKeyRepeatDelay, &gnKeyRepeatInterval);
  gpKeyboardDevice = InputDevice_NewKeyboard();
  return gpKeyboardDevice != nullptr;
}

void Input_CreateMouseDevice() {
  gpMouseDevice = InputDevice_NewMouse();
  if (gpMouseDevice) InputDevice_SetRelativeMouse(gpMouseDevice, Host_GetFullscreenFlag() != 0);
}

int Input_CreatePadSlots() {
  Input_UpdateDevices();
  // Takes the change raised by this first enumeration, so that the next Input_PollAll does not
  // rebuild everything at once.
  Input_TakeDevicesChanged();
  CreatePadSlot(0);
  CreatePadSlot(1);
  // From here on Input_PollAll polls the slots instead of only clearing their new presses.
  gbInputStarted = 1;
  return 1;
}

int Input_CountSlots() { return gsSlotCounts.slots; }

// The file is optional: without it, or with one of another size, the configurations are still
// rebuilt and the controls saved.
void Input_LoadControllerFile() {
  const char* hd = Config_GetHdPath();
  char path[512];
  // The separator is added only for a non-empty base path, so an empty one gives a path relative
  // to the working directory.
  SDL_snprintf(path, sizeof path, "%s%sConfiguration\\Controller.rcf", hd ? hd : "", hd && *hd ? "\\" : "");
  void* data = GameFile_LoadWhole(path, 1);
  if (data) {
    // The exact size guards the fixed offsets below; a file of another length is logged and left
    // unread.
    if (GameFile_GetLastLoadSize() == 4516) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      Controls_ImportOldKeys(0, bytes + 318);
      Controls_ImportOldKeys(1, bytes + 1070);
    } else {
      Log_Print("controls: Controller.rcf of %u bytes ignored", GameFile_GetLastLoadSize());
    }
    Util_Free(data);
  }
  Input_RebuildControllerConfigs();
  Controls_Save();
}

void Input_SaveControls() { Controls_Save(); }

// Gives each configuration button that has a key but no bit the lowest free bit, and moves the key
// there in the row's slot. If entry 0 is mapped to 0x20, entry 5 is empty and the others hold
// their own bits, bit 0 is free: entry 5's key goes to slot bit 0, slot bit 5 loses its key and
// the map entry becomes 1.
void Input_AssignKeyButtons(int row, int config) {
  ControllerConfig& c = gaControllerConfigs[config];
  for (int n = 0; n < 10; ++n) {
    const uint8_t key = n < 9 ? c.keyNumbers[n] : 0;
    if (c.buttonMap[n] != 0 || key == 0) continue;
    // Bit 0x400 is reserved because Input_IsPausePressed reads it as the pause key.
    uint32_t used = 0x400;
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9}) used |= c.buttonMap[i];
    int b = 0;
    while (b < 31 && (used & (1u << b))) ++b;
    Input_SetSlotKeyForBit(row, 1u << b, key);
    Input_SetSlotKeyForBit(row, 1u << n, 0);
    c.buttonMap[n] = static_cast<uint16_t>(1u << b);
  }
}

void Input_SetSlotKeyForBit(int slot, uint32_t bit, int key) {
  // Accepts exactly one bit up to 0x8000; bit & (bit - 1) is nonzero when several are set.
  // Anything else is ignored without a report.
  if (slot < 0 || slot >= kControllerSlotCount || bit == 0 || bit > 0x8000 || (bit & (bit - 1))) return;
  gaControllerSlots[slot].keyNumbers[__builtin_ctz(bit)] = static_cast<uint8_t>(key);
}

void Input_ApplyRowKeys(int row) {
  const int d = gaRowDevices[row];
  if (d >= 2) Input_AssignKeyButtons(row, d);
  // Only the first nine keys are replaced; the slot's entries 9 to 15 keep what the keyboard table
  // gave them.
  std::memcpy(gaControllerSlots[row].keyNumbers, gaControllerConfigs[d].keyNumbers, 9);
}

// Builds every configuration afresh from the slots, so the slots must exist first. Pedal mode and
// the force feedback switch return to 0 here, and row settings made earlier do not survive.
void Input_RebuildControllerConfigs() {
  gnConfigCount = gsSlotCounts.padRows + 2;
  for (int i = 0; i < gnConfigCount && i <= 5; ++i) {
    Input_PollSlot(i);
    ControllerConfig& c = gaControllerConfigs[i];
    std::memset(&c, 0, sizeof c);
    c.index = static_cast<uint8_t>(i);
    CopyName(c.name, gaControllerSlots[i].name);
    if (i < 2) {
      c.forceScaleA = c.forceScaleB = 32768;
      continue;
    }
    const int p = i - 2;
    c.forceScaleA = c.forceScaleB = Input_GetForceScale(p);
    c.analogSteering = c.analogPedals = 1;
    c.hasForceFeedback = gaControllerSlots[i].hasForceFeedback;
    c.steeringAssist = Input_HasAnalogSteeringDevice(p);
    for (int b = 0; b < 10; ++b) c.buttonMap[b] = static_cast<uint16_t>(1u << b);
    // Configuration axes are ordered by function: the first two both take steering, then throttle
    // from slot axis 5 and brake from slot axis 2. axisNumber below repeats the same order.
    c.axes[0] = c.axes[1] = gaControllerSlots[i].axes[0];
    c.axes[2] = gaControllerSlots[i].axes[5];
    c.axes[3] = gaControllerSlots[i].axes[2];
    const uint16_t numbers[4] = {0, 0, 5, 2};
    std::memcpy(c.axisNumber, numbers, sizeof numbers);
  }
  for (int i = gnConfigCount; i < 6; ++i) std::memset(&gaControllerConfigs[i], 0, sizeof gaControllerConfigs[i]);
  // Rows 0 and 1 move from the keyboards to the pad configurations. The keyboard slots are still
  // read, as the row queries combine both.
  gaRowDevices[0] = 2;
  gaRowDevices[1] = 3;
  Input_AssignKeyButtons(0, 2);
  std::memcpy(gaControllerSlots[0].keyNumbers, gaControllerConfigs[2].keyNumbers, 9);
  const int d = gaRowDevices[1];
  if (d >= 2) {
    Input_AssignKeyButtons(1, d);
    std::memcpy(gaControllerSlots[1].keyNumbers, gaControllerConfigs[d].keyNumbers, 9);
  }
}

// The old devices go first because the creation calls overwrite the pointers. Latches are dropped
// so that a press from an old slot cannot appear in a new one.
void Input_RecreateSlots() {
  InputDevice_Delete(gpKeyboardDevice);
  InputDevice_Delete(gpMouseDevice);
  gpKeyboardDevice = gpMouseDevice = nullptr;
  std::memset(gaNewPressLatch, 0, sizeof gaNewPressLatch);
  ClearSlots();
  Input_CreateKeyboardSlots();
  Input_CreateMouseDevice();
  Input_UpdateDevices();
  Input_TakeDevicesChanged();
  CreatePadSlot(0);
  CreatePadSlot(1);
}

void Input_CheckDeviceChanges() {
  if (!Input_TakeDevicesChanged()) return;
  // Frees the force feedback records so that CreatePadSlot stores the new devices in them. The
  // rebuild further down comes after the slots because it copies their names and axes.
  Ffb_CloseAll();
  Input_RecreateSlots();
  Input_RebuildControllerConfigs();
  Controls_Save();
}

void Input_PollAll() {
  Input_RunScriptPoll();
  std::memset(gaNewPressLatch, 0, sizeof gaNewPressLatch);
  if (!gbInputStarted) {
    // Until the game layer starts only the per-frame presses clear.
    for (ControllerSlot& s : gaControllerSlots) s.newPress = 0;
    return;
  }
  Input_CheckDeviceChanges();
  for (int i = 0; i < kControllerSlotCount; ++i) Input_PollSlot(i);
  if (TraceInput())
    if (const uint32_t presses = Input_GetMenuPresses(0)) Log_Print("input: menu presses 0x%x", presses);
}

void Input_PostPoll() {}

ControllerSlot* Input_GetSlot(int index) {
  if (index < 0 || index >= kControllerSlotCount) return nullptr;
  return &gaControllerSlots[index];
}

// Builds the button word from the player's actions. In menu mode bits 0 to 5 are left, right, up,
// down, confirm and back; otherwise an action's number is its bit. Keys 59, 60 and 62 come from
// the shared key state, so they show up for either player.
uint32_t Input_ReadButtons(int player) {
  auto on = [&](int action) { return Input_GetActionValue(player, action) > kPressed; };
  uint32_t w = 0;
  if (GameInfo_GetMenuInputMode()) {
    const int order[6] = {kActionMenuLeft, kActionMenuRight, kActionMenuUp,
                          kActionMenuDown, kActionMenuConfirm, kActionMenuBack};
    for (int b = 0; b < 6; ++b)
      if (on(order[b])) w |= 1u << b;
    if (on(kActionPause)) w |= 0x200;
  } else {
    for (int a = kActionSteerLeft; a <= kActionPause; ++a)
      if (on(a)) w |= 1u << a;
    if (on(kActionPause)) w |= 0x400;
    if (gaGameKeyState[62] & 0x80) w |= 0x4000;
  }
  if (gaGameKeyState[59] & 0x80) w |= 0x1000;
  if (gaGameKeyState[60] & 0x80) w |= 0x2000;
  return w;
}

// Advances the slot by one step and compares with the previous poll, so a second poll in the same
// frame with unchanged buttons finds no new press. Returns null for a bad index or for a slot from
// 2 up without a device.
ControllerSlot* Input_PollSlot(int i) {
  if (i < 0 || i >= kControllerSlotCount) return nullptr;
  ControllerSlot* s = &gaControllerSlots[i];
  const uint32_t prev = s->held;
  if (i >= 2) {
    if (static_cast<uint32_t>(s->device) > 3) return nullptr;
    if (i <= 3) {
      const int p = i - 2;
      ControllerConfig& c = gaControllerConfigs[i];
      c.analogSteering = Input_IsSteeringAnalog(p);
      c.analogPedals = Input_ArePedalsAnalog(p);
      c.steeringAssist = Input_HasAnalogSteeringDevice(p);
      // A pad slot with neither analog steering nor analog pedals becomes type 1. The row merges
      // accept only type 3, so the same player's actions, already read by the keyboard slot, are
      // not taken from both.
      s->type = c.analogSteering || c.analogPedals ? 3 : 1;
    }
  }
  // Done for slot 0 only, so it must be polled before the others for them to see this frame's
  // values.
  if (i == 0) {
    Input_SetPlayerCount(Session_GetLocalRacerCount());
    Input_UpdateDevices();
  }
  const int p = i < 2 ? i : i - 2;
  switch (s->type) {
    case 1:
      if (i == 0 && gpKeyboardDevice) Input_GetKeyboardState(gaGameKeyState);
      s->held = Input_ReadButtons(p);
      break;
    case 3:
      s->axes[0].value = Input_GetActionValue(p, kActionSteerRight) - Input_GetActionValue(p, kActionSteerLeft);
      // Pedal axes run backwards: released gives 65536, half pressed (32768) gives 0 and fully
      // pressed (65536) gives -65536.
      s->axes[2].value = 65536 - 2 * Input_GetActionValue(p, kActionBrake);
      s->axes[5].value = 65536 - 2 * Input_GetActionValue(p, kActionThrottle);
      s->held = Input_ReadButtons(p);
      break;
    case 2:
      PollMouseSlot(s);
      break;
    default:
      break;
  }
  s->newPress = s->held & ~prev;
  // Marks that some bit above the four directions is held: 0x21 becomes 0x10021, while 0x0F stays.
  // Set after newPress is worked out, so the marker is not reported as a press.
  if (s->held >= 0x10) s->held |= 0x10000;
  UpdateRepeat(s, prev);
  if (gbRepeatIntoNew) s->newPress |= s->repeat;
  return s;
}

// Polls all slots but hands new presses only to those whose bit is in mask. With mask 1, a press
// of 0x10 on slot 1 is stored and its newPress reads 0; a later call with mask 2 in the same frame
// delivers it.
void Input_LatchNewPresses(uint32_t mask) {
  for (int i = 0; i < kControllerSlotCount; ++i) {
    ControllerSlot* s = Input_PollSlot(i);
    if (!s) continue;
    const uint32_t latch = gaNewPressLatch[i] | s->newPress;
    s->newPress = 0;
    if (mask & (1u << i)) {
      s->newPress = latch;
      gaNewPressLatch[i] = 0;
    } else {
      gaNewPressLatch[i] = latch;
    }
  }
}

void Input_MergeRowIntoSlot(int row, ControllerSlot* slot) {
  const int d = gaRowDevices[row];
  if (!slot || d < 2 || d >= kControllerSlotCount || gaControllerSlots[d].type != 3) return;
  slot->held |= gaControllerSlots[d].held;
  slot->newPress |= gaControllerSlots[d].newPress;
  slot->repeat |= gaControllerSlots[d].repeat;
}

// Joins the player's keyboard slot with the pad its row points at. Repeats are part of newPress,
// so a held direction returns here again and again.
uint32_t Input_GetMenuPresses(int player) {
  if (player < 0 || player > 1) return 0;
  const ControllerSlot& k = gaControllerSlots[player];
  uint32_t presses = k.type != -1 ? k.newPress : 0;
  const int d = gaRowDevices[player];
  if (d >= 2 && d < kControllerSlotCount && gaControllerSlots[d].type == 3) presses |= gaControllerSlots[d].newPress;
  return presses;
}

uint32_t Input_AnyButtonHeld() {
  uint32_t any = 0;
  for (const ControllerSlot& s : gaControllerSlots)
    if (s.type != -1) any |= s.held;
  return any;
}

int Input_GetRowDevice(int row) { return gaRowDevices[row]; }
void Input_SetRowDevice(int row, int index) { gaRowDevices[row] = static_cast<uint16_t>(index); }

// The row must be 0 to 7 and its device below 6, as neither index is checked here. Rows with the
// same device share one configuration, so a setter on one changes the other.
static ControllerConfig& RowConfig(int row) { return gaControllerConfigs[gaRowDevices[row]]; }

int Input_GetRowAxis(int row, int function) {
  const ControllerConfig& c = RowConfig(row);
  return c.axes[function].enabled ? c.axisNumber[function] : -1;
}

// A button without a mapping falls back to its own number on rows 0 and 1 and gives 0 on other
// rows. One with a key also answers by number, and the rest by their map: button 9 of a freshly
// built pad configuration gives 0x200.
uint32_t Input_GetRowButtonMask(int row, int button) {
  if (button < 0 || button > 9) return 0;
  const ControllerConfig& c = RowConfig(row);
  if (c.buttonMap[button] == 0) return row <= 1 ? 1u << button : 0;
  if (button < 9 && c.keyNumbers[button]) return 1u << button;
  return c.buttonMap[button];
}

// The pad is tested first, and padMask is written only when the pad caused the result; callers
// must set it beforehand to tell a key press apart.
int Input_IsPausePressed(int row, uint32_t* padMask) {
  constexpr uint32_t kPauseKeyBit = 0x400;
  if (row < 0 || row > 1) return 0;
  const ControllerSlot* keyboard = Input_GetSlot(row);
  const uint32_t keys = keyboard && keyboard->type != -1 ? keyboard->newPress : 0;
  const int device = Input_GetRowDevice(row);
  const ControllerSlot* pad = device >= 2 && device < kControllerSlotCount ? Input_GetSlot(device) : nullptr;
  if (pad && pad->type == 3) {
    const uint32_t mask = Input_GetRowButtonMask(row, 9);
    if (mask && (pad->newPress & mask)) {
      if (padMask) *padMask = mask;
      return 1;
    }
  }
  // From the keyboard the pause key is also the menu's back key: it backs out of pages
  // and the menu closes through resume.
  return (keys & kPauseKeyBit) ? 1 : 0;
}

// Stores throttle in function 2 and brake in function 3, as the rebuild does. An axis outside 0 to
// 7 unbinds the pedal: with a brakeAxis of -1, Input_GetRowAxis then returns -1 for function 3.
void Input_SetRowPedalAxes(int row, int throttleAxis, int brakeAxis, int pedalMode) {
  if (row < 0 || row > 7) return;
  ControllerConfig& c = RowConfig(row);
  const int axes[2] = {throttleAxis, brakeAxis};
  for (int f = 0; f < 2; ++f) {
    const bool bound = axes[f] >= 0 && axes[f] < 8;
    c.axes[2 + f].enabled = bound ? 1 : 0;
    c.axisNumber[2 + f] = static_cast<uint16_t>(bound ? axes[f] : 0);
  }
  c.pedalMode = pedalMode;
}

int32_t Input_GetRowForceScaleA(int row) { return RowConfig(row).forceScaleA; }
int32_t Input_GetRowForceScaleB(int row) { return RowConfig(row).forceScaleB; }
void Input_SetRowForceScaleA(int row, int32_t value) { RowConfig(row).forceScaleA = value; }
void Input_SetRowForceScaleB(int row, int32_t value) { RowConfig(row).forceScaleB = value; }
int32_t Input_GetRowForceFeedbackOn(int row) { return RowConfig(row).forceFeedbackOn; }
int32_t Input_GetRowPedalMode(int row) { return RowConfig(row).pedalMode; }
int32_t Input_GetRowAnalogSteering(int row) { return RowConfig(row).analogSteering; }
int32_t Input_GetRowAnalogPedals(int row) { return RowConfig(row).analogPedals; }
int32_t Input_GetRowHasForceFeedback(int row) { return RowConfig(row).hasForceFeedback; }
int32_t Input_GetRowSteeringAssist(int row) { return RowConfig(row).steeringAssist; }

void Input_SetRowForceFeedback(int row, int value) {
  RowConfig(row).forceFeedbackOn = value;
  // The mask keeps the index inside the eight switches. Input_SetForceFeedbackDevice changes only
  // the switch and leaves the configuration's flag as it was.
  gaFfbDeviceSwitch[gaRowDevices[row] & 7] = value;
}

void Input_SetForceFeedbackDevice(int value, int device) {
  if (device >= 0 && device < 8) gaFfbDeviceSwitch[device] = value;
}

// Hands out the live array of six, so changes through the pointer take effect at once and last
// until the next rebuild or reset.
ControllerConfig* Input_GetControllerConfigs() { return gaControllerConfigs; }
int Input_CountConfigs() { return gsSlotCounts.padRows + 2; }
// The count stored by the last rebuild, 0 before the first one; Input_CountConfigs works it out
// from the current slot counts.
int Input_GetConfigCountRaw() { return gnConfigCount; }

void Input_SetSlotAxisDeadZone(int slot, int axis, int32_t value) {
  if (slot >= 0 && slot < kControllerSlotCount && axis >= 0 && axis < 8) gaControllerSlots[slot].axes[axis].deadZone = value;
}
void Input_SetSlotAxisSaturation(int slot, int axis, int32_t value) {
  if (slot >= 0 && slot < kControllerSlotCount && axis >= 0 && axis < 8)
    gaControllerSlots[slot].axes[axis].saturation = value;
}
void Input_SetSlotAxisRange(int slot, int axis, int32_t value) {
  if (slot >= 0 && slot < kControllerSlotCount && axis >= 0 && axis < 8) gaControllerSlots[slot].axes[axis].range = value;
}

// A bit of 0 marks the button as unmapped, which lets Input_AssignKeyButtons choose one if the
// button has a key.
void Input_SetConfigButtonBit(ControllerConfig* config, int button, uint16_t bit) {
  if (config && button >= 0 && button < 10) config->buttonMap[button] = bit;
}
void Input_SetConfigKey(ControllerConfig* config, int button, uint8_t key) {
  if (config && button >= 0 && button < 9) config->keyNumbers[button] = key;
}
uint8_t Input_GetConfigKey(const ControllerConfig* config, int button) {
  return config && button >= 0 && button < 9 ? config->keyNumbers[button] : 0;
}
int Input_RowButtonHasKey(int button, const ControllerConfig* config) {
  return config && button >= 0 && button < 9 && config->buttonMap[button] && config->keyNumbers[button] ? 1 : 0;
}

// Searches in table order, not from the lowest bit: a mask of 0x11 returns 0 for the bit 0x10,
// because bit 1 is found only at index 20.
int Input_FirstButtonIndex(uint32_t mask) {
  for (int i = 0; i < 24; ++i)
    if (mask & gaButtonBits[i]) return i;
  return -1;
}

void Input_SetMenuSounds(int32_t move, int32_t select, int32_t back, int32_t error, int32_t toggle) {
  gsMenuSounds.move = move;
  gsMenuSounds.select = select;
  gsMenuSounds.back = back;
  gsMenuSounds.error = error;
  gsMenuSounds.toggle = toggle;
}
void Input_SetMenuSoundVolume(int32_t volume) { gsMenuSounds.volume = volume; }
// Returns -1 for an unknown cue, the same value a cue has before Input_SetMenuSounds is called.
int32_t Input_GetMenuSound(int cue) {
  const int32_t ids[5] = {gsMenuSounds.move, gsMenuSounds.select, gsMenuSounds.back, gsMenuSounds.error,
                          gsMenuSounds.toggle};
  return cue >= 0 && cue < 5 ? ids[cue] : -1;
}
int32_t Input_GetMenuSoundVolume() { return gsMenuSounds.volume; }
void Input_SetMenuSoundsOn(int on) { gsMenuSounds.on = on != 0; }
int Input_AreMenuSoundsOn() { return gsMenuSounds.on; }

// Reads the state left by the last poll of slot 0. The lowest key number wins when several are
// down, and keys above 220 are not reported.
int Input_FirstPressedKey() {
  for (int k = 0; k <= 220; ++k)
    if (gaGameKeyState[k] & 0x80) return k;
  return -1;
}

int Input_IsShiftDown() { return (gaGameKeyState[42] & 0x80) || (gaGameKeyState[54] & 0x80) ? 1 : 0; }

// Relative mode follows the focus: on only in fullscreen.
void Input_SetMouseCapture(int focused) {
  if (!gpMouseDevice) return;
  InputDevice_SetRelativeMouse(gpMouseDevice, focused != 0 && Host_GetFullscreenFlag() != 0);
}

// Affects only the first mouse slot found and does nothing if there is none.
void Input_ResetMouseSlot() {
  for (ControllerSlot& s : gaControllerSlots) {
    if (s.type != 2) continue;
    s.axisCount = 0;
    s.axes[0].enabled = s.axes[0].range = 0;
    return;
  }
}

// Returns the layer to its state before setup, apart from menu sounds, key repeat times and the
// force feedback switches, which are kept.
void Input_ResetGameLayer() {
  Input_Shutdown();
  Ffb_CloseAll();
  Ffb_ResetPlayers();
  ClearSlots();
  std::memset(gaControllerConfigs, 0, sizeof gaControllerConfigs);
  std::memset(gaNewPressLatch, 0, sizeof gaNewPressLatch);
  std::memset(gaGameKeyState, 0, sizeof gaGameKeyState);
  const uint16_t rows[8] = {0, 1, 2, 3, 0, 0, 0, 0};
  std::memcpy(gaRowDevices, rows, sizeof rows);
  // Input_PollAll now only clears new presses until Input_CreatePadSlots runs again.
  gbInputStarted = 0;
}
