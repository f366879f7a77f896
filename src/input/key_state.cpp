// The one place the input layer reads the keyboard: SDL's state, with keys held by a
// script on top, so scripted runs go through the same paths as real key presses. A key
// pressed and released between two frames also reads as down for one pump of events,
// so a short tap during a slow frame is not lost.
#include <SDL3/SDL.h>

#include <algorithm>
#include <iterator>

#include "input/input.h"

namespace {

bool gaHeldKeys[SDL_SCANCODE_COUNT];
bool gaTappedKeys[SDL_SCANCODE_COUNT];
bool gaMergedKeys[SDL_SCANCODE_COUNT];
int gnHeldKeyCount = 0;
int gnTappedKeyCount = 0;

}  // namespace

const bool* Input_ReadKeyboard(int* count) {
  int n = 0;
  const bool* real = SDL_GetKeyboardState(&n);
  if (gnHeldKeyCount == 0 && gnTappedKeyCount == 0 && real) {
    if (count) *count = n;
    return real;
  }
  n = real ? std::min(n, static_cast<int>(SDL_SCANCODE_COUNT)) : 0;
  for (int sc = 0; sc < SDL_SCANCODE_COUNT; ++sc) gaMergedKeys[sc] = gaHeldKeys[sc] || gaTappedKeys[sc] || (sc < n && real[sc]);
  if (count) *count = SDL_SCANCODE_COUNT;
  return gaMergedKeys;
}

void Input_HoldKey(int scancode, int down) {
  if (scancode <= 0 || scancode >= SDL_SCANCODE_COUNT || gaHeldKeys[scancode] == (down != 0)) return;
  gaHeldKeys[scancode] = down != 0;
  gnHeldKeyCount += down ? 1 : -1;
}

void Input_ReleaseHeldKeys() {
  std::fill(std::begin(gaHeldKeys), std::end(gaHeldKeys), false);
  gnHeldKeyCount = 0;
}

void Input_NoteKeyPressed(int scancode) {
  if (scancode <= 0 || scancode >= SDL_SCANCODE_COUNT || gaTappedKeys[scancode]) return;
  gaTappedKeys[scancode] = true;
  ++gnTappedKeyCount;
}

void Input_ClearKeyTaps() {
  if (gnTappedKeyCount == 0) return;
  std::fill(std::begin(gaTappedKeys), std::end(gaTappedKeys), false);
  gnTappedKeyCount = 0;
}
