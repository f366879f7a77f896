// Least forms of the session records the race set-up reads: the local racer count,
// the championship-end run, player slots and the knockout bracket.
#include "core/core.h"

namespace {
int gnLocalRacerCount = 1;
KnockoutBracket gsKnockoutBracket{};
}  // namespace

void Session_SetLocalRacerCount(int count) { gnLocalRacerCount = count & 3; }
int Session_GetLocalRacerCount() { return gnLocalRacerCount; }

// No rally progression is kept yet, so the championship-end run never comes.
int Session_IsChampionshipEnd() { return 0; }

// No computer drivers are assigned yet: every slot is a human's.
int PlayerSlot_GetCpuDriver(int) { return 255; }

KnockoutBracket* Bracket_GetBracket() { return &gsKnockoutBracket; }

const KnockoutHeat* Bracket_GetCurrentHeat() {
  const uint32_t control = gsKnockoutBracket.control;
  const unsigned round = (control >> 3) & 7u;
  const unsigned heat = (control >> 12) & 15u;
  switch (round) {
    case 1: return heat < 8 ? &gsKnockoutBracket.round1[heat] : nullptr;
    case 2: return heat < 4 ? &gsKnockoutBracket.round2[heat] : nullptr;
    case 3: return heat < 2 ? &gsKnockoutBracket.round3[heat] : nullptr;
    case 4: return heat < 1 ? &gsKnockoutBracket.finalHeat : nullptr;
    default: return nullptr;
  }
}
