// The game's key and character queues, fed by the host's events.
#include "input/input.h"

#include <SDL3/SDL.h>

#include <cstdlib>

#include "host/host.h"
#include "input/input_internal.h"

namespace {
// Holds pending key presses and typed characters in two fixed arrays where 0 marks a free entry.
// Pushes fill the first free entry and pops shift the rest down, so entries stay packed at the
// front, oldest first. Readers rely on this: a 0 in the first entry means the queue is empty.
int32_t gaKeyQueue[kInputQueueLength] = {};
int32_t gaCharQueue[kInputQueueLength] = {};

}  // namespace

// SKARVOLD_TRACE_INPUT (non-empty, not "0") logs every queued character and the menu
// presses of each poll: a window onto the game's input for tests and for chasing
// keyboard layouts.
bool TraceInput() {
  // The environment is read once, at the first call; later changes have no effect.
  static const bool on = [] {
    const char* v = std::getenv("SKARVOLD_TRACE_INPUT");
    return v && *v && *v != '0';
  }();
  return on;
}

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
  // Frees the last entry; without this a full queue would keep a duplicate of its newest
  // character.
  gaCharQueue[kInputQueueLength - 1] = 0;
  return c;
}

int Input_PopChar(int32_t* character) {
  const int32_t c = Input_TakeChar();
  if (character) *character = c;
  return c != 0;
}

int Input_PopKey(int32_t* gameKey) {
  const int32_t k = gaKeyQueue[0];
  // Written before the empty check, so the caller gets 0 from an empty queue.
  if (gameKey) *gameKey = k;
  if (k == 0) return 0;
  for (int i = 1; i < kInputQueueLength; ++i) gaKeyQueue[i - 1] = gaKeyQueue[i];
  gaKeyQueue[kInputQueueLength - 1] = 0;
  return 1;
}

void Input_ClearCharQueue() {
  for (int32_t& e : gaCharQueue) e = 0;
}

void Input_PopKeyName(char* buffer, size_t size) {
  int32_t newest = 0;
  // The last pop sets k to 0, so the newest key is kept separately. The queue is drained even when
  // there is no buffer.
  for (int32_t k = 0; Input_PopKey(&k);) newest = k;
  if (!buffer || size == 0) return;
  SDL_strlcpy(buffer, newest ? Input_GetKeyName(newest) : "", size);
}
