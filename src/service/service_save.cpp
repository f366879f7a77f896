// Saving a championship in the service park: the whole game state in one saved-session
// record, written whole or not at all, as a new gameNNNNN.rcs or over a listed save.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/savegame.h"
#include "core/session.h"
#include "core/weather.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "host/log.h"
#include "race/race.h"
#include "service/service_internal.h"

namespace {

SavedSession gsSaveRecord;

// Replaces width bits from shift upwards and keeps the rest of the word; a value too wide for the
// field loses its upper bits.
void PutBits(uint32_t* word, int shift, int width, uint32_t value) {
  const uint32_t mask = ((1u << width) - 1u) << shift;
  *word = (*word & ~mask) | ((value << shift) & mask);
}

}  // namespace

void Standings_CopyToSlots() {
  int humans = GameInfo_GetPlayerCount();
  humans = humans < 0 ? 0 : humans > kPlayerSlotCount ? kPlayerSlotCount : humans;
  auto copy = [](int driver, int slot) {
    PlayerSlot* s = PlayerSlot_Get(slot);
    if (!s) return;
    PutBits(&s->word0, 6, 7, static_cast<uint32_t>(Standings_GetDriverPoints(driver)));
    s->word1 = static_cast<uint32_t>(Standings_GetDriverTime(driver));
  };
  // The humans are drivers counted down from 15: with two of them, drivers 15 and 14 go to slots 0
  // and 1, and drivers 0 upwards fill the slots from 2.
  for (int i = 0; i < humans; ++i) copy(15 - i, i);
  for (int d = 0; humans + d < kPlayerSlotCount; ++d) copy(d, humans + d);
}

namespace {

bool Fill(SavedSession* r, int players) {
  Standings_CopyToSlots();
  // Mode in bits 0 to 6, difficulty in 7 to 9, players in 10 to 13, turn taking in 14; two players
  // add 2048.
  r->gameWord = static_cast<uint32_t>(GameInfo_GetGameMode() & 0x7F) |
                static_cast<uint32_t>(GameInfo_GetDifficulty() & 7) << 7 | static_cast<uint32_t>(players & 15) << 10 |
                static_cast<uint32_t>(GameInfo_GetTakeTurns() & 1) << 14;
  for (int s = 0; s < kPlayerSlotCount; ++s) {
    const PlayerSlot* slot = PlayerSlot_Get(s);
    const uint32_t w0 = slot ? slot->word0 : 0;
    // The points move up one bit, from 6 to 7, to make room for the gearbox bit set in the
    // players' loop: 10 points are 640 in word0 and 1280 here.
    r->slots[s].wordA = (w0 & 0x3Fu) | ((w0 >> 6) & 0x7Fu) << 7;
    r->slots[s].wordB = slot ? slot->word1 : 0;
    r->stageWins[s] = static_cast<uint8_t>(Standings_GetDriverWins(s));
  }
  for (int i = 0; i < players; ++i) {
    const PlayerProfile* p = PlayerSlot_GetProfile(i);
    // Gives up the whole save: Save_Write then returns before a file is touched.
    if (!p) {
      Log_Print("save: player %d has no profile", i + 1);
      return false;
    }
    r->slots[i].wordA |= static_cast<uint32_t>(PlayerSlot_GetGearbox(i) & 1) << 6;
    r->optionFields[i] = p->optionFields & 0x1FFFu;
    std::memcpy(r->players[i].name, p->name, sizeof r->players[i].name);
    r->players[i].idWord = p->idWord;
    r->players[i].summary = static_cast<uint32_t>(p->unlockCount) | static_cast<uint32_t>(p->medalCount) << 8 |
                            static_cast<uint32_t>(p->awardCount) << 16 |
                            static_cast<uint32_t>(p->summaryReserved) << 24;
    // A null row or set-up leaves the zeros that Save_Write cleared the record to; the weather
    // entries below work the same way.
    if (const uint8_t* row = Session_GetPlayerRow(i)) std::memcpy(r->rows[i], row, kPlayerRowSize);
    if (const uint8_t* setup = Session_GetPlayerSetup(i)) std::memcpy(r->setups[i], setup, kPlayerSetupSize);
  }
  for (int i = 0; i < 20; ++i) {
    if (const int32_t* pair = Session_GetStageWeather(i)) {
      r->stageWeather[i][0] = pair[0];
      r->stageWeather[i][1] = pair[1];
    }
    if (const uint32_t* kind = Session_GetWeatherKinds(i)) r->weatherKinds[i] = *kind;
    if (const int8_t* t = Session_GetWeatherFlags(i)) r->weatherBytes[i] = *t;
    if (const uint32_t* low = Session_GetWeatherRangeLow(i)) r->rangeLow[i] = *low;
    if (const uint32_t* high = Session_GetWeatherRangeHigh(i)) r->rangeHigh[i] = *high;
  }
  r->preparedRally = static_cast<uint32_t>(Session_GetPreparedRally() & 0xFF);
  // Rally in bits 0 to 4, stage in 5 to 9: rally 3, stage 2 is stored as 67.
  r->rallyStage = static_cast<uint32_t>(Session_GetRally() & 31) | static_cast<uint32_t>(Session_GetStage() & 31) << 5;
  return true;
}

}  // namespace

// A name makes a new file; a null name writes over the save at index and keeps its listed name.
// Returns 1 once written, otherwise 0.
int Save_Write(int index, const char* name) {
  SavedSession& r = gsSaveRecord;
  std::memset(&r, 0, sizeof r);
  const int players = GameInfo_GetPlayerCount();
  // Has to come before Fill, which indexes the record's player arrays up to this count.
  if (players < 1 || players > 4) return 0;
  if (!Fill(&r, players)) return 0;
  char path[300];
  if (name) {
    std::snprintf(r.name, sizeof r.name, "%s", name);
    if (!Save_FindFreeFileName(path, sizeof path)) return 0;
  } else {
    if (index < 0 || index >= Save_GetCount()) return 0;
    std::snprintf(r.name, sizeof r.name, "%s", Save_GetName(index));
    const char* hd = Config_GetHdPath();
    if (!hd) return 0;
    const int n = std::snprintf(path, sizeof path, "%s\\gamesave\\%s", hd, Save_GetFileName(index));
    // A path cut short would name a different file, so it is refused.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;
  }
  uint8_t stored[kSavedSessionSize];
  Save_Serialize(&r, stored);
  // The check runs on the serialized bytes before the file is written, so a bad record leaves an
  // existing save as it was.
  if (!Save_Validate(stored, sizeof stored)) {
    Log_Print("save: the record for %s is not valid; nothing written", path);
    return 0;
  }
  if (GameFile_Save(path, 0, stored, kSavedSessionSize) != 1) {
    Log_Print("save: %s could not be written", path);
    return 0;
  }
  Log_Print("save: wrote %s", path);
  return 1;
}
