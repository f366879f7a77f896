// The knockout bracket: entrants, heats, results and winners moving on.
#pragma once

#include <cstdint>

#include "core/profile.h"

// Knockout bracket. Control word: bits 0-2 size code 1-4 (2, 4, 8 or 16 entrants),
// 3-5 current round (1 round of 16 ... 4 final), 6-8 set-up option, 9 drawn, 12-15
// current heat, 16-19 course. Heat word: entrant A in bits 0-4, B in bits 5-9 (31 =
// empty), bit 11 A won, bit 12 B won. Entrants are player slots; those below the player
// count are human.
inline constexpr int kBracketEmpty = 31;
inline constexpr uint32_t kBracketTournamentOver = 1u << 23;  // control: the tournament ends
struct KnockoutHeat {
  uint32_t word;
  int32_t timeA;
  int32_t timeB;
};
static_assert(sizeof(KnockoutHeat) == 12);
struct KnockoutBracket {
  uint32_t control;
  KnockoutHeat finalHeat;   // round 4
  KnockoutHeat round3[2];
  KnockoutHeat round2[4];
  KnockoutHeat round1[8];
};
static_assert(sizeof(KnockoutBracket) == 184);
KnockoutBracket* Bracket_GetBracket();
void Bracket_Draw();
int Bracket_GetSizeCode();
void Bracket_SetSizeCode(int n);
void Bracket_SetOption6(int n);
int Bracket_GetCourse();
void Bracket_SetCourse(int n);
void Session_SetKnockoutCourse();
// The current heat of the bracket's current round, or null when the round code is not 1-4.
KnockoutHeat* Bracket_GetCurrentHeatRecord();
// The current heat's two entrants; nothing is written when there is no current heat.
void Bracket_GetCurrentHeat(int* a, int* b);
void Bracket_StoreHeatResult(int32_t timeA, int32_t timeB);  // a tie goes to B
void Bracket_AdvanceWinners();
// In game mode 4: 1 when the current heat's two entrants differ and both are named
// knockout entrants; 0 otherwise.
int Bracket_IsTwoHumanHeat();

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
