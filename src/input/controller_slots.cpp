// Reset of the controller-slot table done with the game-info block at the first boot.
#include <cstdint>

#include "core/core.h"
#include "input/input.h"

namespace {

// Header: slot count, pad rows (the word's two bytes), then the pad count.
uint16_t gnSlotHeaderWord;
uint8_t gnSlotHeaderByte;

// No devices are opened yet, so shutting the input layer down releases nothing.
int Input_Shutdown() { return 1; }

}  // namespace

int Input_RegisterShutdown() {
  Cleanup_Push(Input_Shutdown);
  return 1;
}

int Input_InitControllerSlots() {
  if (!Input_RegisterShutdown()) return static_cast<uint8_t>(gnSlotHeaderWord);
  gnSlotHeaderWord = 512;
  gnSlotHeaderByte = 0;
  for (int i = 0; i < kControllerSlotCount; ++i) {
    ControllerSlot* slot = Input_GetSlot(i);
    slot->type = -1;
    slot->device = -1;
  }
  // Re-enumeration finds nothing while no input devices are opened.
  return static_cast<uint8_t>(gnSlotHeaderWord);
}
