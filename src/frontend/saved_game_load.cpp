// Resuming a saved championship: the whole game state comes back from one saved
// session record, then the standings are rebuilt from the player slots.
#include <cstring>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/savegame.h"
#include "core/session.h"
#include "core/weather.h"
#include "frontend/frontend.h"
#include "frontend/setup_internal.h"
#include "host/log.h"
#include "host/util.h"
#include "host/gamefile.h"
#include "race/race.h"

namespace {

// Reads an unsigned field counted from the lowest bit. The width must stay below 32, because the
// mask shifts 1u by it.
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

// Bits of value too wide for the field are cut off, so they can't spill into the neighbouring
// field.
void PutBits(uint32_t* word, int shift, int width, uint32_t value) {
  const uint32_t mask = ((1u << width) - 1u) << shift;
  *word = (*word & ~mask) | ((value << shift) & mask);
}

// The summary holds one count per byte, lowest first: 0x00030201 gives 1 unlock, 2 medals and 3
// awards. The last name byte is forced to zero, so a name that fills the field still ends.
void PutIdentity(PlayerProfile* p, const ProfileListEntry& saved) {
  std::memcpy(p->name, saved.name, sizeof p->name);
  p->name[sizeof p->name - 1] = 0;
  p->idWord = saved.idWord;
  p->unlockCount = static_cast<uint8_t>(saved.summary);
  p->medalCount = static_cast<uint8_t>(saved.summary >> 8);
  p->awardCount = static_cast<uint8_t>(saved.summary >> 16);
  p->summaryReserved = static_cast<uint8_t>(saved.summary >> 24);
}

// The player's own file replaces the defaults only when it is a whole, readable profile.
void ReadProfileFile(int player, PlayerProfile* p, const ProfileListEntry& saved) {
  const char* path = Profile_BuildPath(&saved);
  uint8_t* data = *path ? static_cast<uint8_t*>(Profile_ReadFile(path)) : nullptr;
  PlayerProfile loaded;
  // Parsing goes into a local copy, so a failed parse leaves *p as it was. The size is that of the
  // latest load, so no other file may be loaded between the read and this call.
  const bool ok = data && Profile_Parse(data, GameFile_GetLastLoadSize(), &loaded);
  Util_Free(data);
  if (!ok) {
    Log_Print("save: profile %s of player %d not read, its defaults stay", *path ? path : saved.name, player + 1);
    PlayerSlot_SetTemporary(player, 0);
    return;
  }
  *p = loaded;
  // The assignment replaced the whole profile, so the session's own name, id word and counts are
  // put back over it.
  PutIdentity(p, saved);
}

// Moves a 4-bit counter up to rally + 1 but not down: for rally 3, a counter of 2 becomes 4 and
// one of 6 stays.
void RaiseCounter(uint32_t* word, int shift, int rally) {
  if (static_cast<int>(Bits(*word, shift, 4)) <= rally) PutBits(word, shift, 4, static_cast<uint32_t>(rally + 1));
}

}  // namespace

void Standings_RestoreFromSlots() {
  const int count = GameInfo_GetPlayerCount();
  auto restore = [](int driver, int slot) {
    const PlayerSlot* s = PlayerSlot_Get(slot);
    if (!s) return;
    Standings_SetDriverPoints(driver, static_cast<int>(Bits(s->word0, 6, 7)));
    Standings_SetDriverTime(driver, static_cast<int>(s->word1));
  };
  // With two humans, slots 0 and 1 fill drivers 15 and 14, and slot 2 onwards fills drivers 0, 1
  // and so on.
  for (int n = 0; n < count && n < 4; ++n) restore(15 - n, n);
  for (int d = 0; d < kPlayerSlotCount - count && d < 16; ++d) restore(d, count + d);
  Standings_ResortDrivers();
}

int Save_Load(const SavedSession* record) {
  if (!record) return 0;
  uint8_t stored[kSavedSessionSize];
  // Validation works on the serialized bytes and comes before the first setter, so a rejected
  // record changes no game state.
  Save_Serialize(record, stored);
  if (!Save_Validate(stored, kSavedSessionSize)) return 0;

  const uint32_t game = record->gameWord;
  // A game word of 0x4881 reads as mode 1, difficulty 1, two players, taking turns.
  const int mode = static_cast<int>(Bits(game, 0, 7));
  const int difficulty = static_cast<int>(Bits(game, 7, 3));
  const int players = static_cast<int>(Bits(game, 10, 4));
  GameInfo_SetGameMode(mode);
  GameInfo_SetDifficulty(difficulty);
  GameInfo_SetPlayerCount(players);
  GameInfo_SetTakeTurns(static_cast<int>(Bits(game, 14, 1)));

  Profile_ResetAll();
  for (int n = 0; n < players; ++n) {
    PlayerSlot_AssignProfile(n, -1);
    PlayerProfile* p = PlayerSlot_GetProfile(n);
    if (!p) continue;
    Profile_ResetForSlot(n);
    PlayerSlot_SetTemporary(n, 0);
    p->optionFields = record->optionFields[n] & 0x1FFFu;
    // The identity goes in before the file is tried, so a player whose file can't be read still
    // keeps the saved name.
    PutIdentity(p, record->players[n]);
    if (uint8_t* row = Session_GetPlayerRow(n)) std::memcpy(row, record->rows[n], kPlayerRowSize);
    if (uint8_t* setup = Session_GetPlayerSetup(n)) std::memcpy(setup, record->setups[n], kPlayerSetupSize);
    if (!(record->players[n].idWord & kProfileTemporaryBit)) ReadProfileFile(n, p, record->players[n]);
  }

  for (int s = 0; s < kPlayerSlotCount; ++s) {
    PlayerSlot* slot = PlayerSlot_Get(s);
    const SavedSlotEntry& e = record->slots[s];
    PutBits(&slot->word0, 0, 6, Bits(e.wordA, 0, 6));
    // Bit 6 of wordA is left out here and read in the next loop, so the points move from bits 7-13
    // down to 6-12, where Standings_RestoreFromSlots reads them.
    PutBits(&slot->word0, 6, 7, Bits(e.wordA, 7, 7));
    slot->word1 = e.wordB;
    Standings_SetDriverWins(s, record->stageWins[s]);
  }

  for (int n = 0; n < players; ++n) {
    const uint32_t entry = record->slots[n].wordA;
    if (mode == 4) {
      if (KnockoutEntrant* k = FrontEnd_GetKnockoutEntrant(n)) {
        // Bit 1 is set whatever was saved, so only bit 6 of the entry makes a difference: the low
        // two bits become 2 or 3.
        k->flags = static_cast<uint8_t>((k->flags & ~3u) | Bits(entry, 6, 2) | 2u);
      }
    } else {
      PlayerSlot_SetGearbox(n, static_cast<int>(Bits(entry, 6, 1)));
    }
    if (PlayerProfile* p = PlayerSlot_GetProfile(n)) Profile_UnlockCar(p, PlayerSlot_GetCar(n));
  }

  if (!Session_IsChallengeMode()) {
    for (int i = 0; i < kWeatherStageCount; ++i) {
      if (int32_t* pair = Session_GetStageWeather(i)) {
        pair[0] = record->stageWeather[i][0];
        pair[1] = record->stageWeather[i][1];
      }
      if (uint32_t* kind = Session_GetWeatherKinds(i)) *kind = record->weatherKinds[i];
      if (int8_t* temperature = Session_GetWeatherFlags(i)) *temperature = record->weatherBytes[i];
      if (uint32_t* low = Session_GetWeatherRangeLow(i)) *low = record->rangeLow[i];
      if (uint32_t* high = Session_GetWeatherRangeHigh(i)) *high = record->rangeHigh[i];
    }
  }

  const int rally = static_cast<int>(Bits(record->rallyStage, 0, 5));
  Session_SetRally(rally);
  Session_SetStage(static_cast<int>(Bits(record->rallyStage, 5, 5)));
  Session_SetPreparedRally(static_cast<int>(record->preparedRally & 0xFFu));

  // Needs the player count and the slot words, both restored above.
  Standings_RestoreFromSlots();

  uint32_t* progress = GameInfo_GetChampProgress();
  // A harder championship also counts for the easier ones: difficulty 2 raises all three counters.
  RaiseCounter(progress, 8, rally);
  if (difficulty >= 1) RaiseCounter(progress, 12, rally);
  if (difficulty == 2) RaiseCounter(progress, 16, rally);

  Session_SetRulesOn(0);
  return 1;
}
