// What other subsystems may call of the front end.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "frontend/race_menus.h"

// One knockout entrant; a non-empty name (index 0-7) makes it a human entrant.
struct KnockoutEntrant {
  char name[24];
  int32_t cameraView;
  int32_t car;
  uint8_t flags;       // bit 0 gearbox choice, bit 1 changed
  uint8_t optionBits;  // bit 4 shows the dashboard
  uint8_t reserved[2];
  ProfileStats stats;
  CameraSetup camera;
};
inline constexpr int kKnockoutEntrantCount = 8;
inline constexpr uint8_t kEntrantChanged = 0x02;

KnockoutEntrant* FrontEnd_GetKnockoutEntrant(int index);  // null outside 0-7

// True when the text, first lowered in place for the game fonts, equals the full name
// of the profile bound to the slot byte for byte.
bool PlayerSlot_NameEquals(int slot, char* text);

// Turns the packed five bytes of a personal best into its code text (at most 19
// characters and the terminator; out must hold 20 bytes).
inline constexpr int kBestTimeCodeTextSize = 20;
void Records_WriteCode(int kind, const uint8_t block[5], char* out);
