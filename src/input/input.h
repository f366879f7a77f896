// What other subsystems may call of the input layer.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets the input-suspended flag to the flag's truth value; returns the old value.
// While set, every action value the input layer reports reads 0.
int Input_SetSuspended(int flag);
int Input_IsSuspended();

// ---- Key and character queues (30 entries each, 0 marks an empty entry) ----
inline constexpr int kInputQueueLength = 30;
void Input_PushKey(int32_t gameKey);     // ignores 0; dropped when the queue is full
// Dropped when the queue is full. With SKARVOLD_TRACE_INPUT set (not "0") every
// queued character is logged as "input: character %d queued" (a debugging aid: it
// shows typed text, so it stays off unless asked for).
void Input_PushChar(int32_t character);
void Input_ClearKeyQueue();
const int32_t* Input_GetKeyQueue();
const int32_t* Input_GetCharQueue();
int32_t Input_TakeChar();  // the oldest queued character, or 0 when none

// Oldest entry out of the queue (the rest move up): 1 and the value, or 0 when empty.
int Input_PopChar(int32_t* character);
int Input_PopKey(int32_t* gameKey);
void Input_ClearCharQueue();
// Empties the key queue and copies the newest key's name (or "") into the buffer,
// always terminated when size is not 0.
void Input_PopKeyName(char* buffer, size_t size);

// Game key numbers: scan code set 1 make codes, +0x80 for extended keys and Pause.
int Key_FromScancode(int scancode);  // 0 for keys outside the table
int Key_ToScancode(int gameKey);     // 0 for numbers outside the table
// The key's name in the current layout ("" for numbers outside the table); SDL's text.
const char* Key_GetName(int gameKey);
const char* Input_GetKeyName(int gameKey);
int Input_ScancodeToGameKey(int scancode);  // the host's name for Key_FromScancode
int Input_GameKeyToScancode(int gameKey);   // the host's name for Key_ToScancode
// Marks a key (scancode 1-511) as taken by the host until SDL shows it released, so a
// key that toggled fullscreen does not also confirm a menu.
void Input_LatchKey(int scancode);
void Input_IgnoreKeyUntilReleased(int scancode);
// True while the key is marked; the mark clears once SDL reports the key up.
int Input_IsKeyHeldByHost(int scancode);
// The keyboard by SDL scancode, as every part of the input layer reads it: SDL's own
// state with the keys held through Input_HoldKey added. Never null; *count gets the
// number of entries.
const bool* Input_ReadKeyboard(int* count);
// Holds a key (SDL scancode 1-511) down on top of the real keyboard until let go, for
// scripted input; the layer sees it as it would a real key at its next read.
void Input_HoldKey(int scancode, int down);
void Input_ReleaseHeldKeys();
// ---- Input script: keys held and released at race steps ----
// Lines "STEP KEY down|up" ('#' starts a comment; KEY an SDL key name such as Up, Right
// or Return; steps never go back), "STEP pad:BUTTON down|up" (BUTTON an SDL gamepad
// button name such as a, start or dpup, pressed on one virtual gamepad the script
// attaches), "STEP dump NAME": the frame presented after that step is dumped as NAME.bmp
// when frame dumps are on (SKARVOLD_FRAME_DUMP); "next race" and "wait TEXT" start the
// clock of the lines after them anew (see below). A text that is not a script is refused with the line
// and the reason in `error`, and the script loaded before stays.
inline constexpr int kInputScriptMaxEvents = 4096;
bool Input_ParseScript(const char* text, size_t size, char* error, size_t errorSize);
bool Input_LoadScript(const char* path);  // logs the reason when refused
// Holds or lets go every key due by `step`, once; the first call loads the file named by
// SKARVOLD_INPUT_SCRIPT.
void Input_RunScript(uint32_t step);
// Called as each race's countdown starts: a "next race" line waiting in the script is
// passed, and the lines after it count this race's steps.
void Input_NoteRaceStart();
// Once per input poll (one a frame): lines after a "wait TEXT" line count input polls and
// race steps from the one at which a log line holding TEXT had been written since the
// lines above the wait started their clock.
void Input_RunScriptPoll();
// Once per frame while the race stands paused: each such frame is one more step of the
// script's clock, so the race's own steps after a pause are offset by the paused frames.
void Input_RunScriptPausedFrame();
// True when the last step's script asked for a frame dump: the race draws that step's
// frame before running more, so a slow frame cannot move the picture on.
bool Input_ScriptDumpedThisStep();
int Input_GetScriptEventCount();
void Input_ClearScript();
// The scripted pilot: lines "STEP pilot on|off" (or "pilot on|off", at the step of the
// line above) hand the players' cars to the computer driver until switched off. While it
// is on, the race fills a virtual device per player each step with the driver's controls
// (bytes 0-63), and the player's control read takes them in place of its slot's.
struct PilotControls {
  uint8_t steerLeft, steerRight, throttle, brake, handbrake;
};
int Input_IsPilotOn();
// Null (or the pilot off) leaves the player's device empty.
void Input_SetPilotControls(int player, const PilotControls* controls);
// 1 with the controls while the pilot is on and the race filled the player's device.
int Input_ReadPilotControls(int player, PilotControls* out);
// Key-down events: each reads as down until the next pump of events begins.
void Input_NoteKeyPressed(int scancode);
void Input_ClearKeyTaps();
// 1 while the key is down (the latch is not consulted); 0 while input is suspended.
int Input_IsKeyDown(int gameKey);
// 256 bytes by game key number: 128 for a key down and not latched. Returns 1.
int Input_GetKeyboardState(uint8_t* out);
// Menu direction repeat from the settings, in milliseconds (750 and 100 by default).
void Input_GetKeyRepeat(int32_t* delay, int32_t* interval);

// ---- Players' actions (values 0 to 65536, read 0 while suspended) ----
inline constexpr int kInputActionCount = 16;
enum InputActionId {
  kActionSteerLeft = 0, kActionSteerRight, kActionThrottle, kActionBrake, kActionHandbrake,
  kActionShiftUp, kActionShiftDown, kActionCamera, kActionLookBack, kActionPause,
  kActionMenuLeft, kActionMenuRight, kActionMenuUp, kActionMenuDown, kActionMenuConfirm, kActionMenuBack,
};
int32_t Input_GetActionValue(int player, int action);
// Gamepad rumble for the player's device, strengths 0 to 65536; renewed every 125 ms.
void Input_Rumble(int player, int32_t low, int32_t high);

// ---- Mouse ----
void Input_SetMouseCapture(int flag);
void Input_ResetMouseSlot();

// ---- Controller slots ----
// Slots 0 and 1: the keyboard slots of players 1 and 2; 2 and 3: the pad slots;
// 4 to 7 stay empty. Both slots of a player read the same player's actions.
inline constexpr int kControllerSlotCount = 8;
inline constexpr uint32_t kButtonConfirm = 0x10;
struct SlotAxis {
  int32_t enabled, range, deadZone, saturation, value;
};
struct ControllerSlot {
  int32_t type;  // -1 empty, 1 digital, 2 mouse, 3 analogue pad
  uint32_t held;
  uint32_t newPress;  // released-to-held bits of the last poll, plus direction repeats
  uint32_t repeat;
  int32_t nextRepeatTime;
  int32_t device;     // -1 empty; 0 keyboard; pad counter for pad slots
  char name[260];
  char displayName[260];
  int32_t hasForceFeedback;
  union {
    uint8_t keyNumbers[16];  // keyboard slots: game key of each button bit
    struct {
      int32_t axisCount;
      SlotAxis axes[8];  // pads: 0 steering, 2 brake, 5 throttle (65536 released)
    };
  };
};
static_assert(sizeof(ControllerSlot) == 712);

// Button words of the menu layout (the menu-input flag set).
inline constexpr uint32_t kMenuButtonLeft = 0x1, kMenuButtonRight = 0x2, kMenuButtonUp = 0x4,
                          kMenuButtonDown = 0x8, kMenuButtonConfirm = 0x10, kMenuButtonBack = 0x20,
                          kMenuButtonPause = 0x200;

void Input_PollAll();
void Input_PostPoll();
ControllerSlot* Input_GetSlot(int index);   // null outside 0-7
ControllerSlot* Input_PollSlot(int index);  // refreshes one slot; null when empty or outside 0-7
// Presses of the last Input_PollAll for a menu: the player's keyboard slot with its pad
// slot merged (kMenuButton* bits while the menu-input flag is set). Player 0 or 1.
// With SKARVOLD_TRACE_INPUT set, each poll's non-zero presses of player 0 are logged
// as "input: menu presses 0x%x".
uint32_t Input_GetMenuPresses(int player);
// Once per simulation step: slots in the mask get the presses since the last step.
void Input_LatchNewPresses(uint32_t slotMask);
void Input_MergeRowIntoSlot(int row, ControllerSlot* slot);
uint32_t Input_AnyButtonHeld();
uint32_t Input_ReadButtons(int player);
int Input_GetRowDevice(int row);
void Input_SetRowDevice(int row, int index);
int Input_GetRowAxis(int row, int function);
uint32_t Input_GetRowButtonMask(int row, int button);
// The newly pressed pause button of control row 0 or 1: 1 from its keyboard slot or its
// pad; a pad's press puts its button mask in padMask (left alone otherwise).
int Input_IsPausePressed(int row, uint32_t* padMask);
int32_t Input_GetRowForceScaleA(int row);
int32_t Input_GetRowForceScaleB(int row);
void Input_SetRowForceScaleA(int row, int32_t value);
void Input_SetRowForceScaleB(int row, int32_t value);
int32_t Input_GetRowForceFeedbackOn(int row);
int32_t Input_GetRowPedalMode(int row);
// Force feedback on or off for a row's device, and for a device index alone (0-7).
void Input_SetRowForceFeedback(int row, int value);
void Input_SetForceFeedbackDevice(int value, int device);
int32_t Input_GetRowAnalogSteering(int row);
int32_t Input_GetRowAnalogPedals(int row);
int32_t Input_GetRowHasForceFeedback(int row);
int32_t Input_GetRowSteeringAssist(int row);
int Input_FirstPressedKey();  // lowest game key down, or -1
int Input_IsShiftDown();
int Input_FirstButtonIndex(uint32_t mask);  // index 0-23 in the game's button-bit list, or -1

// The game's own controls screens: slot axis settings and per-configuration buttons.
struct ControllerConfig;
inline constexpr int kControllerConfigBytes = 536;  // one of the six records, for whole-record copies
ControllerConfig* Input_GetControllerConfigs();  // six
// The six configuration records made afresh from the devices now attached.
void Input_RebuildControllerConfigs();
int Input_CountConfigs();
int Input_GetConfigCountRaw();
void Input_SetSlotAxisDeadZone(int slot, int axis, int32_t value);
void Input_SetSlotAxisSaturation(int slot, int axis, int32_t value);
void Input_SetSlotAxisRange(int slot, int axis, int32_t value);
void Input_SetConfigButtonBit(ControllerConfig* config, int button, uint16_t bit);
void Input_SetConfigKey(ControllerConfig* config, int button, uint8_t key);
uint8_t Input_GetConfigKey(const ControllerConfig* config, int button);  // 0 none or out of range
int Input_RowButtonHasKey(int button, const ControllerConfig* config);
void Input_ApplyRowKeys(int row);

// Sample numbers of the menu sounds (-1 none) for the menu navigator.
void Input_SetMenuSounds(int32_t move, int32_t select, int32_t back, int32_t error, int32_t toggle);
void Input_SetMenuSoundVolume(int32_t volume);
int32_t Input_GetMenuSound(int cue);  // 0 move, 1 select, 2 back, 3 error, 4 toggle; -1 none
int32_t Input_GetMenuSoundVolume();
// Whether the menu navigator plays its cues (Menu_EnableSounds).
void Input_SetMenuSoundsOn(int on);
int Input_AreMenuSoundsOn();

// ---- Life cycle and the controls file ----
// First boot, in this order: slot table reset, keyboard slots, mouse, pad slots (opens
// the SDL devices); after the game-info block, Input_LoadControllerFile.
int Input_CreateKeyboardSlots();
void Input_CreateMouseDevice();
int Input_CreatePadSlots();
// Imports the key numbers of a 4516-byte Configuration\Controller.rcf when no
// controls.ini was read, rebuilds the configurations and saves controls.ini.
void Input_LoadControllerFile();
void Input_SaveControls();  // writes controls.ini when the controls changed
inline constexpr uint32_t kButtonBack = 0x20;
// Pushes the input layer's shutdown on the cleanup stack (never twice); returns 1.
int Input_RegisterShutdown();
// Resets the slot table (slot count 0, 2 pad rows, 0 pads; every slot empty); once the
// game layer runs, the next Input_PollAll enumerates the devices and creates the slots
// again. Returns the slot count (0).
int Input_InitControllerSlots();
int Input_CountSlots();

// ---- Control screens (profiles by index into the screens' list) ----
int Controls_CountMenuProfiles();
int Controls_GetMenuProfileKind(int index);  // 0 keyboard, 1 keyboard2, 2 gamepad, 3 device
const char* Controls_GetMenuProfileName(int index);
int Controls_FindActiveMenuProfile();
void Controls_SelectMenuProfile(int index);
// Settings: 0 deadzone, 1 steering curve, 2 rumble, 3 player, 4 enabled, 5 force.
int Controls_GetProfileSetting(int index, int setting);
void Controls_SetProfileSetting(int index, int setting, int value);
int Controls_HasForceFeedback(int index);
void Controls_PlayForceTest(int index);
void Controls_ResetProfile(int index);
void Controls_Reload();
void Controls_GetBindingText(int index, int action, char* buffer, size_t size);
int32_t Controls_GetActionLevel(int index, int action);
void Controls_ClearBinding(int index, int action);
int Controls_IsClearPressed();
const char* Controls_GetClearButtonName();  // null without a gamepad
const char* Controls_GetGamepadButtonName(int button, int style);
// Writes controls.ini from the profiles in memory when they changed or it is missing.
void Controls_Save();
void Controls_BeginCapture(int index, int action);
// 0 running, 1 stored or erased, -1 cancelled, timed out or none running (the input
// layer's own rule; a caller that waits for 255 would wait forever, so callers end on any
// non-zero answer).
inline constexpr int kCaptureCancelled = -1;
int Controls_PollCapture();
// ---- Force feedback during a race (players 0 and 1) ----
// What the step reads of the player's car, gathered by the car layer. 16.16 values;
// index k is front wheel k (contact point k).
struct FfbCarInputs {
  int32_t wheelDown[2];        // on gentle ground with the wheel touching
  int32_t slideGrip[2];        // surface parameters of the contact point
  int32_t slideGripFactor[2];
  int32_t rollingDrag[2];
  int32_t bumpHeight[2];
  int32_t tyreOffset[2];       // wheel surface
  int32_t tyreSpare[2];
  int32_t normalSide[2];       // contact normal along the car's side row
  int32_t velocitySide;        // velocity along the side row
  int32_t speed;
};
// Binds each local racer with force feedback to its slot's effects (three endless
// effects at zero strength); `controllers` holds each racer car's controller row.
void Ffb_StartRace(int racerCount, const int* controllers);
void Ffb_Activate();
int Ffb_Deactivate();  // cleanup callback too; returns 1
void Ffb_Mute();       // zero forces while paused; the next step sends them again
// One step of the player's forces from the car (null: no car, nothing computed).
void Ffb_Step(int player, const FfbCarInputs* car);
// An impulse already turned into the car's frame (x forward, y up, z side) for the
// car's slot; slots other than 0 and 1 change nothing.
void Ffb_RecordImpact(int slot, const int32_t impulse[3], int directional);
// The player's last targets (spring, damper, force), for the race HUD's debug view and tests.
void Ffb_GetTargets(int player, int32_t out[3]);
int Ffb_IsActive(int player);  // forces computed and sent each step
