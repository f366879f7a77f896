// The knockout bracket: the draw of the first round, heat results and winners moving on.
#include "core/knockout.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/imports.h"
#include "host/util.h"

namespace {
// Runs a two-to-sixteen-entrant knockout held in one static bracket, whose control word names the
// current round and heat. The size code, player count and computer level must be set before
// Bracket_Draw, which empties all heats and fills the first round. Bracket_StoreHeatResult then
// marks the winner of the current heat, and Bracket_AdvanceWinners copies marked winners into the
// following round. After the draw no function here moves the current round or heat on; the control
// word is reachable through Bracket_GetBracket.
KnockoutBracket gsKnockoutBracket{};
// Filled by the knockout set-up menus of the front end.
KnockoutEntrant gaKnockoutEntrants[kKnockoutEntrantCount];

// The width must stay below 32, as shifting a 32-bit one by 32 is undefined.
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }
// A value too wide for its field is cut to the low bits and cannot spill into its neighbours: 9
// written to a 3-bit field is stored as 1.
void PutBits(uint32_t* word, int shift, int width, uint32_t value) {
  const uint32_t mask = ((1u << width) - 1u) << shift;
  *word = (*word & ~mask) | ((value << shift) & mask);
}

int EntrantA(const KnockoutHeat& h) { return static_cast<int>(Bits(h.word, 0, 5)); }
int EntrantB(const KnockoutHeat& h) { return static_cast<int>(Bits(h.word, 5, 5)); }
void SetA(KnockoutHeat& h, int id) { PutBits(&h.word, 0, 5, static_cast<uint32_t>(id)); }
void SetB(KnockoutHeat& h, int id) { PutBits(&h.word, 5, 5, static_cast<uint32_t>(id)); }

// The entrant table covers slots 0-7 only, so a higher slot or the empty mark 31 yields null and
// counts as unnamed.
bool IsNamedEntrant(int id) {
  const KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(id);
  return e && e->name[0] != 0;
}

// Heats of a round code (1 round of 16 ... 4 final) and their count.
KnockoutHeat* RoundHeats(int round, int* count) {
  switch (round) {
    case 1: *count = 8; return gsKnockoutBracket.round1;
    case 2: *count = 4; return gsKnockoutBracket.round2;
    case 3: *count = 2; return gsKnockoutBracket.round3;
    case 4: *count = 1; return &gsKnockoutBracket.finalHeat;
    default: *count = 0; return nullptr;
  }
}

// The empty mark is ruled out by itself, so a free place never counts as human whatever the player
// count.
bool IsHuman(int id, int players) { return id != kBracketEmpty && id < players; }

// Two humans in one heat race with the lower slot as entrant A.
void OrderHumans(KnockoutHeat* heats, int count, int players) {
  // Only the two ids trade places. Times and the result bits 11 and 12 stay where they are, so a
  // swap in a heat already raced would credit the other entrant.
  for (int i = 0; i < count; ++i) {
    KnockoutHeat& h = heats[i];
    const int a = EntrantA(h), b = EntrantB(h);
    if (IsHuman(a, players) && IsHuman(b, players) && b < a) {
      SetA(h, b);
      SetB(h, a);
    }
  }
}

// Draws random places until it hits a free one, so the caller must make sure that one is left;
// with none the loop never ends.
void PlaceAtRandom(KnockoutHeat* heats, int count, int id) {
  for (;;) {
    const int r = Util_Random();
    // In a lone heat an odd number means side A, the reverse of the general case below. Folding
    // the two together would swap the sides for the same random number.
    if (count == 1) {
      KnockoutHeat& h = heats[0];
      if (r & 1) {
        if (EntrantA(h) == kBracketEmpty) return SetA(h, id);
      } else if (EntrantB(h) == kBracketEmpty) {
        return SetB(h, id);
      }
      continue;
    }
    // Places count A and B of each heat in turn: with 4 heats, 13 % 8 = 5 is heat 2, side B.
    const int place = r % (2 * count);
    KnockoutHeat& h = heats[place / 2];
    if (place % 2 == 0) {
      if (EntrantA(h) == kBracketEmpty) return SetA(h, id);
    } else if (EntrantB(h) == kBracketEmpty) {
      return SetB(h, id);
    }
  }
}

// In the round of 16 two humans drawn together meet computers instead when a later heat
// of two computers can take one of them.
void SeparateHumans(int players) {
  KnockoutHeat* heats = gsKnockoutBracket.round1;
  auto human = [players](int id) { return IsHuman(id, players); };
  for (int h = 0; h < 7; ++h) {
    if (!human(EntrantA(heats[h])) || !human(EntrantB(heats[h]))) continue;
    for (int k = h + 1; k < 8; ++k) {
      // Empty places pass this test as well, since only human slots are turned away.
      if (human(EntrantA(heats[k])) || human(EntrantB(heats[k]))) continue;
      // The search goes on after an exchange. Entrant B of heat h is no longer human by then, so
      // further exchanges in this loop move no human.
      const int passed = EntrantB(heats[h]);
      SetB(heats[h], EntrantA(heats[k]));
      SetA(heats[k], passed);
    }
  }
}
}  // namespace

KnockoutBracket* Bracket_GetBracket() { return &gsKnockoutBracket; }

int Bracket_GetSizeCode() { return static_cast<int>(Bits(gsKnockoutBracket.control, 0, 3)); }
void Bracket_SetSizeCode(int n) { PutBits(&gsKnockoutBracket.control, 0, 3, static_cast<uint32_t>(n)); }
void Bracket_SetOption6(int n) { PutBits(&gsKnockoutBracket.control, 6, 3, static_cast<uint32_t>(n)); }
int Bracket_GetCourse() { return static_cast<int>(Bits(gsKnockoutBracket.control, 16, 4)); }
void Bracket_SetCourse(int n) { PutBits(&gsKnockoutBracket.control, 16, 4, static_cast<uint32_t>(n)); }

// The stage is fixed at 10, the highest index in an eleven-stage rally row; only the rally comes
// from the bracket.
void Session_SetKnockoutCourse() {
  Session_SetRally(Bracket_GetCourse());
  Session_SetStage(10);
  Session_UpdateModeFlags();
}

void Bracket_Draw() {
  KnockoutBracket& k = gsKnockoutBracket;
  const int size = Bracket_GetSizeCode();
  k.control |= 1u << 9;
  // Clears bits 10-15, which puts the current heat in bits 12-15 back to 0.
  PutBits(&k.control, 10, 6, 0);
  const bool validSize = size >= 1 && size <= 4;
  // An unknown size has no first round: the bracket stays empty with no current heat.
  PutBits(&k.control, 3, 3, validSize ? static_cast<uint32_t>(5 - size) : 0u);
  auto empty = [](KnockoutHeat& h) {
    // Writing the whole word, 31 + 31 * 32 = 1023, also drops the result bits of an earlier
    // tournament, which would otherwise send old winners on.
    h.word = static_cast<uint32_t>(kBracketEmpty) | static_cast<uint32_t>(kBracketEmpty) << 5;
    h.timeA = h.timeB = 0;
  };
  empty(k.finalHeat);
  for (KnockoutHeat& h : k.round3) empty(h);
  for (KnockoutHeat& h : k.round2) empty(h);
  for (KnockoutHeat& h : k.round1) empty(h);
  if (!validSize) return;

  int heatCount = 0;
  // Size code 3 means 8 entrants, so play starts in round 5 - 3 = 2 with its 4 heats.
  KnockoutHeat* first = RoundHeats(5 - size, &heatCount);
  const int players = GameInfo_GetPlayerCount();
  // With the computer level at 0 only the players are drawn and the remaining places stay empty.
  int entrants = GameInfo_GetKnockoutCpuLevel() != 0 ? 1 << size : players;
  // More players than places would leave the draw looking for a free place forever.
  if (entrants > 2 * heatCount) entrants = 2 * heatCount;
  int nextCpu = 0;
  for (int i = 0; i < entrants; ++i) {
    // Computer drivers are numbered from 0 in the slots after the players: with 2 players and 8
    // entrants, slots 2-7 get drivers 0-5.
    if (i >= players) PlayerSlot_SetCpuDriver(i, nextCpu++);
    PlaceAtRandom(first, heatCount, i);
  }
  // Only size 4 puts entrants into round1, the one array SeparateHumans works on. It must run
  // before the ordering below, because it can change who meets whom.
  if (size == 4) SeparateHumans(players);
  for (int round = 1; round <= 4; ++round) {
    int count = 0;
    KnockoutHeat* heats = RoundHeats(round, &count);
    OrderHumans(heats, count, players);
  }
}

KnockoutHeat* Bracket_GetCurrentHeatRecord() {
  int count = 0;
  KnockoutHeat* heats = RoundHeats(static_cast<int>(Bits(gsKnockoutBracket.control, 3, 3)), &count);
  const int heat = static_cast<int>(Bits(gsKnockoutBracket.control, 12, 4));
  // The heat field can hold up to 15, so it is checked against the round's heat count too.
  return heats && heat < count ? &heats[heat] : nullptr;
}

void Bracket_GetCurrentHeat(int* a, int* b) {
  const KnockoutHeat* h = Bracket_GetCurrentHeatRecord();
  if (!h) return;
  if (a) *a = EntrantA(*h);
  if (b) *b = EntrantB(*h);
}

void Bracket_StoreHeatResult(int32_t timeA, int32_t timeB) {
  KnockoutHeat* h = Bracket_GetCurrentHeatRecord();
  if (!h) return;
  h->timeA = timeA;
  h->timeB = timeB;
  // Both bits are cleared first so that a heat run again keeps one winner; Bracket_AdvanceWinners
  // looks at bit 11 first, and a stale one would win.
  h->word &= ~(3u << 11);
  h->word |= timeA < timeB ? 1u << 11 : 1u << 12;
}

// Safe to repeat: it goes through all rounds each time, and the same results give the same places.
// Heats without a result bit are skipped, which covers rounds before the first one drawn.
void Bracket_AdvanceWinners() {
  const int players = GameInfo_GetPlayerCount();
  for (int round = 1; round < 4; ++round) {
    int count = 0, nextCount = 0;
    KnockoutHeat* heats = RoundHeats(round, &count);
    KnockoutHeat* next = RoundHeats(round + 1, &nextCount);
    for (int i = 0; i < count; ++i) {
      const KnockoutHeat& h = heats[i];
      int winner = -1;
      if (h.word & (1u << 11)) winner = EntrantA(h);
      else if (h.word & (1u << 12)) winner = EntrantB(h);
      if (winner < 0) continue;
      // Heats 2i and 2i + 1 feed heat i of the next round, so the winner of heat 5 becomes entrant
      // B of heat 2.
      if (i % 2 == 0) SetA(next[i / 2], winner);
      else SetB(next[i / 2], winner);
    }
    OrderHumans(next, nextCount, players);
  }
}

// Goes by entrant names, not by the player count that IsHuman uses.
int Bracket_IsTwoHumanHeat() {
  if (GameInfo_GetGameMode() != 4) return 0;
  const KnockoutHeat* heat = Bracket_GetCurrentHeatRecord();
  if (!heat) return 0;
  const int a = EntrantA(*heat);
  const int b = EntrantB(*heat);
  return a != b && IsNamedEntrant(a) && IsNamedEntrant(b) ? 1 : 0;
}

KnockoutEntrant* FrontEnd_GetKnockoutEntrant(int index) {
  return index >= 0 && index < kKnockoutEntrantCount ? &gaKnockoutEntrants[index] : nullptr;
}
