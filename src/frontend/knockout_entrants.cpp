// The profile-name check of the name-entry screens.
#include <cstring>

#include "frontend/frontend.h"
#include "ui/ui.h"

bool PlayerSlot_NameEquals(int slot, char* text) {
  if (!text) return false;
  Text_ToFontLower(text);
  const PlayerProfile* profile = PlayerSlot_GetProfile(slot);
  if (!profile) return false;
  const size_t n = std::strlen(text);
  return n < sizeof profile->fullName && std::memcmp(profile->fullName, text, n + 1) == 0;
}
