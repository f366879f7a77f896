// The knockout entrants' reset and the profile-name check of the name-entry screens.
#include <cstring>

#include "core/gameinfo.h"
#include "frontend/frontend.h"
#include "frontend/player_setup.h"
#include "ui/ui.h"

bool PlayerSlot_FullNameEquals(int slot, char* text) {
  if (!text) return false;
  Text_ToFontLower(text);
  const PlayerProfile* profile = PlayerSlot_GetProfile(slot);
  if (!profile) return false;
  const size_t n = std::strlen(text);
  return n < sizeof profile->fullName && std::memcmp(profile->fullName, text, n + 1) == 0;
}

// The entrants as a new knockout road starts them: automatic gearbox, the default camera
// view and set-up, the option bits of a reset; no names yet.
void KnockoutEntrants_Reset() {
  for (int i = 0; i < kKnockoutEntrantCount; ++i) {
    KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(i);
    *e = KnockoutEntrant{};
    e->flags = 1;
    e->cameraView = GameInfo_GetDefaultCameraView();
    e->optionBits = 0x3c;
  }
  for (int i = 0; i < kKnockoutEntrantCount; ++i) PlayerSlot_ResetCamera(i);
}
