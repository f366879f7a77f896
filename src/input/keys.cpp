// The game's key numbers (scan code set 1, +0x80 for extended keys) against SDL scancodes.
#include <SDL3/SDL.h>

#include <cstdint>

#include "input/input.h"

namespace {
// Translates between the two numberings by walking one table from the top, in either direction.
// Zero is the answer for no match, which works because no pair in the table holds a zero. The name
// lookup goes through the same table before it asks SDL for a text, and the Input_ functions at
// the end forward to the Key_ ones.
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
// Stops the build when a row is lost or added by accident; it does not look for duplicates.
static_assert(sizeof(kKeyTable) / sizeof(kKeyTable[0]) == 105);

}  // namespace

// Scancode 94 gives 77 and scancode 79 gives 205, which is 77 + 0x80: the extended key of the same
// code.
int Key_FromScancode(int scancode) {
  for (const KeyPair& p : kKeyTable)
    if (p.scancode == scancode) return p.key;
  return 0;
}

int Key_ToScancode(int gameKey) {
  for (const KeyPair& p : kKeyTable)
    if (p.key == gameKey) return p.scancode;
  return 0;
}

const char* Key_GetName(int gameKey) {
  const int sc = Key_ToScancode(gameKey);
  if (sc == 0) return "";
  const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc), SDL_KMOD_NONE, false));
  // The name under the current keyboard layout is preferred; when that is empty, the name of the
  // physical key stands in.
  if (!name || !*name) name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
  return name ? name : "";
}

const char* Input_GetKeyName(int gameKey) { return Key_GetName(gameKey); }
int Input_ScancodeToGameKey(int scancode) { return Key_FromScancode(scancode); }
int Input_GameKeyToScancode(int gameKey) { return Key_ToScancode(gameKey); }
