// The game's key and character queues, the key table, held-key marks and the least
// controller slots the boot screens read.
#include "input/input.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdlib>

#include "host/host.h"

namespace {
std::atomic<int> gnInputSuspended{0};

int32_t gaKeyQueue[kInputQueueLength] = {};
int32_t gaCharQueue[kInputQueueLength] = {};
uint8_t gaHostHeldKeys[512] = {};
ControllerSlot gaControllerSlots[kControllerSlotCount] = {
    {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0},
    {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0},
};

struct KeyPair {
  int16_t scancode;
  uint8_t key;
};

// Ascending key number; every scancode and every key number occurs once.
constexpr KeyPair kKeyTable[] = {
    {41, 1},    {30, 2},    {31, 3},    {32, 4},    {33, 5},    {34, 6},    {35, 7},    {36, 8},
    {37, 9},    {38, 10},   {39, 11},   {45, 12},   {46, 13},   {42, 14},   {43, 15},   {20, 16},
    {26, 17},   {8, 18},    {21, 19},   {23, 20},   {28, 21},   {24, 22},   {12, 23},   {18, 24},
    {19, 25},   {47, 26},   {48, 27},   {40, 28},   {224, 29},  {4, 30},    {22, 31},   {7, 32},
    {9, 33},    {10, 34},   {11, 35},   {13, 36},   {14, 37},   {15, 38},   {51, 39},   {52, 40},
    {53, 41},   {225, 42},  {49, 43},   {29, 44},   {27, 45},   {6, 46},    {25, 47},   {5, 48},
    {17, 49},   {16, 50},   {54, 51},   {55, 52},   {56, 53},   {229, 54},  {85, 55},   {226, 56},
    {44, 57},   {57, 58},   {58, 59},   {59, 60},   {60, 61},   {61, 62},   {62, 63},   {63, 64},
    {64, 65},   {65, 66},   {66, 67},   {67, 68},   {83, 69},   {71, 70},   {95, 71},   {96, 72},
    {97, 73},   {86, 74},   {92, 75},   {93, 76},   {94, 77},   {87, 78},   {89, 79},   {90, 80},
    {91, 81},   {98, 82},   {99, 83},   {100, 86},  {68, 87},   {69, 88},   {88, 156},  {228, 157},
    {84, 181},  {70, 183},  {230, 184}, {72, 197},  {74, 199},  {82, 200},  {75, 201},  {80, 203},
    {79, 205},  {77, 207},  {81, 208},  {78, 209},  {73, 210},  {76, 211},  {227, 219}, {231, 220},
    {101, 221},
};
static_assert(sizeof(kKeyTable) / sizeof(kKeyTable[0]) == 105);

// SKARVOLD_TRACE_INPUT (non-empty, not "0") logs every queued character: a window
// onto the game's character queue for tests and for chasing keyboard layouts.
bool TraceInput() {
  static const bool on = [] {
    const char* v = std::getenv("SKARVOLD_TRACE_INPUT");
    return v && *v && *v != '0';
  }();
  return on;
}
}  // namespace

int Input_SetSuspended(int flag) { return gnInputSuspended.exchange(flag != 0 ? 1 : 0); }
int Input_IsSuspended() { return gnInputSuspended.load(); }

void Input_PushKey(int32_t gameKey) {
  if (gameKey == 0) return;
  for (int32_t& e : gaKeyQueue) {
    if (e == 0) {
      e = gameKey;
      return;
    }
  }
}

void Input_PushChar(int32_t character) {
  for (int32_t& e : gaCharQueue) {
    if (e == 0) {
      e = character;
      if (TraceInput()) Log_Print("input: character %d queued", static_cast<int>(character));
      return;
    }
  }
  if (TraceInput()) Log_Print("input: character %d dropped, queue full", static_cast<int>(character));
}

void Input_ClearKeyQueue() {
  for (int32_t& e : gaKeyQueue) e = 0;
}

const int32_t* Input_GetKeyQueue() { return gaKeyQueue; }
const int32_t* Input_GetCharQueue() { return gaCharQueue; }

int32_t Input_TakeChar() {
  const int32_t c = gaCharQueue[0];
  if (c == 0) return 0;
  for (int i = 1; i < kInputQueueLength; ++i) gaCharQueue[i - 1] = gaCharQueue[i];
  gaCharQueue[kInputQueueLength - 1] = 0;
  return c;
}

int Input_ScancodeToGameKey(int scancode) {
  for (const KeyPair& p : kKeyTable)
    if (p.scancode == scancode) return p.key;
  return 0;
}

int Input_GameKeyToScancode(int gameKey) {
  for (const KeyPair& p : kKeyTable)
    if (p.key == gameKey) return p.scancode;
  return 0;
}

void Input_IgnoreKeyUntilReleased(int scancode) {
  if (scancode >= 1 && scancode <= 511) gaHostHeldKeys[scancode] = 1;
}

int Input_IsKeyHeldByHost(int scancode) {
  if (scancode < 1 || scancode > 511 || !gaHostHeldKeys[scancode]) return 0;
  int count = 0;
  const bool* state = SDL_GetKeyboardState(&count);
  if (!state || scancode >= count || !state[scancode]) {
    gaHostHeldKeys[scancode] = 0;
    return 0;
  }
  return 1;
}

// No mouse device is opened yet, so there is no relative mode to switch.
void Input_SetMouseCapture(int) {}
void Input_ResetMouseSlot() {}

// No input devices are opened yet: the slots stay unused and their masks empty.
void Input_PollAll() {
  for (ControllerSlot& s : gaControllerSlots) s.newPress = 0;
}
void Input_PostPoll() {}

ControllerSlot* Input_GetSlot(int index) {
  if (index < 0 || index >= kControllerSlotCount) return nullptr;
  return &gaControllerSlots[index];
}

// Nothing of the controls has changed while no controls file is kept.
void Input_SaveControls() {}
// No controls file is read yet: every player keeps the keyboard row.
void Input_LoadControllerFile() {}

// Until devices and control rows exist, row 0 is the keyboard's menu keys: the keys
// queued since the last merge become the slot's new presses (bit 0 left, 1 right, 2 up,
// 3 down, 4 confirm, 5 back). The queue is emptied: nothing else reads it yet.
void Input_MergeRowIntoSlot(int row, ControllerSlot* slot) {
  if (row != 0 || !slot) return;
  struct KeyButton {
    int32_t key;
    uint32_t button;
  };
  static constexpr KeyButton kMenuKeys[] = {
      {0xCB, 0x01}, {0xCD, 0x02}, {0xC8, 0x04}, {0xD0, 0x08}, {0x1C, 0x10},
      {0x9C, 0x10}, {0x39, 0x10}, {0x01, 0x20}, {0x0E, 0x20},
  };
  for (int32_t key : gaKeyQueue) {
    for (const KeyButton& k : kMenuKeys)
      if (k.key == key) slot->newPress |= k.button;
  }
  Input_ClearKeyQueue();
}

// No control rows are bound yet: both rows point at device 0.
int Input_GetRowDevice(int) { return 0; }
// No force-feedback device is driven yet.
void Ffb_Step(int) {}
