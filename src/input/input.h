// What other subsystems may call of the input layer.
#pragma once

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

// Game key numbers: scan code set 1 make codes, +0x80 for extended keys and Pause.
int Input_ScancodeToGameKey(int scancode);  // 0 for keys outside the table
int Input_GameKeyToScancode(int gameKey);   // 0 for numbers outside the table
// Marks a key (scancode 1-511) as taken by the host until SDL shows it released.
void Input_IgnoreKeyUntilReleased(int scancode);
// True while the key is marked; the mark clears once SDL reports the key up.
int Input_IsKeyHeldByHost(int scancode);

// ---- Mouse ----
void Input_SetMouseCapture(int flag);
void Input_ResetMouseSlot();

// ---- Controller slots ----
inline constexpr int kControllerSlotCount = 8;
inline constexpr uint32_t kButtonConfirm = 0x10;
struct ControllerSlot {
  int32_t type;  // -1 unused
  int32_t device;
  uint32_t held;
  uint32_t newPress;
  uint32_t repeat;
};
void Input_PollAll();
void Input_PostPoll();
ControllerSlot* Input_GetSlot(int index);  // null outside 0-7

// ---- Controls file ----
void Input_SaveControls();  // writes controls.ini when the controls changed
void Input_LoadControllerFile();
// Merges the control row's device state into the slot (row 0 is the menu player's).
void Input_MergeRowIntoSlot(int row, ControllerSlot* slot);
inline constexpr uint32_t kButtonBack = 0x20;

// ---- Controller-slot table reset ----
// Pushes the input layer's shutdown on the cleanup stack (never twice); returns 1.
int Input_RegisterShutdown();
// When the input layer is up: header word 512 and byte 0, every slot unused (type and
// device -1). Returns the header's first byte (the slot count).
int Input_InitControllerSlots();

// Device row of a control row (0 and 1 drive cars 0 and 1).
int Input_GetRowDevice(int row);
// One force-feedback step for the player (once per fixed step, player 0).
void Ffb_Step(int player);
