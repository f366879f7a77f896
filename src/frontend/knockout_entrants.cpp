// The knockout entrants the knockout set-up menus fill, and the profile-name check of
// the name-entry screens.
#include <cstring>

#include "frontend/frontend.h"
#include "ui/ui.h"

namespace {
KnockoutEntrant gaKnockoutEntrants[kKnockoutEntrantCount];
}  // namespace

KnockoutEntrant* FrontEnd_GetKnockoutEntrant(int index) {
  return index >= 0 && index < kKnockoutEntrantCount ? &gaKnockoutEntrants[index] : nullptr;
}

bool PlayerSlot_NameEquals(int slot, char* text) {
  if (!text) return false;
  Text_ToFontLower(text);
  const PlayerProfile* profile = PlayerSlot_GetProfile(slot);
  if (!profile) return false;
  const size_t n = std::strlen(text);
  return n < sizeof profile->fullName && std::memcmp(profile->fullName, text, n + 1) == 0;
}
