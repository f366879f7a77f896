// The knockout bracket record and the questions the race set-up asks of it.
#include "core/core.h"
#include "frontend/frontend.h"

namespace {
KnockoutBracket gsKnockoutBracket{};

bool IsNamedEntrant(int id) {
  const KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(id);
  return e && e->name[0] != 0;
}
}  // namespace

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

int Bracket_IsTwoHumanHeat() {
  if (GameInfo_GetGameMode() != 4) return 0;
  const KnockoutHeat* heat = Bracket_GetCurrentHeat();
  if (!heat) return 0;
  const int a = static_cast<int>(heat->word & 0x1Fu);
  const int b = static_cast<int>((heat->word >> 5) & 0x1Fu);
  return a != b && IsNamedEntrant(a) && IsNamedEntrant(b) ? 1 : 0;
}
