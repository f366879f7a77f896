// The host's network game set-up (one screen per network game type) and the set-up
// message through which every machine learns it; the front end's handling of network
// messages while a network screen is shown; the local player's published data.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/imports.h"
#include "frontend/setup_internal.h"
#include "host/log.h"
#include "net/link/net_link.h"
#include "ui/ui.h"

namespace {

constexpr int kWraps = 1;
constexpr int kVertical = 1;
constexpr int kCheatAllStages = 13;

// Lowest byte first and read singly, so neither alignment nor the machine's byte order matters: 01
// 02 00 00 gives 513. The top byte is made unsigned before its shift, because 0x80 and above would
// overflow an int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool ValidKind(int32_t kind) { return kind >= 0 && kind < kWeatherKindCount; }

// ---- Screen state ----

int32_t gaNetCourseList[8];
int gnNetCourseCount = 0;
char gsNetStageLabels[11][3];
// The rally the mode 9 screen last worked with. When the row differs from it, the weather choice
// belongs to another rally.
int32_t gnNetSetupRally = 0;
// Runs in step with gaNetWeatherText: the same slot holds a weather kind and its text. Slot 0 is
// the choice of none, marked by -1.
int32_t gaNetWeatherChoice[4] = {-1, 0, 0, 0};
int32_t gaNetWeatherText[4] = {342, 0, 0, 0};
int gnNetRegularStages = 0;  // the stage option's values before the super-special one
// Shared by the five set-up screens. Each writes its own rows on entry and on each update, so the
// contents belong to the screen in use.
char gaRowLabels[4][128];

// The order in which courses are offered. A place in it is the challenge group times 3 plus the
// number.
constexpr int kCourseOrder[8] = {6, 3, 1, 4, 0, 2, 5, 7};

// The reverse lookup: course 4 is at place 3. A course that is not listed, such as the -1 of
// ChosenCourse, gives -1.
int CoursePosition(int course) {
  for (int p = 0; p < 8; ++p)
    if (kCourseOrder[p] == course) return p;
  return -1;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
bool Cheat() { return GameInfo_IsCheatOn(kCheatAllStages) != 0; }
// A packed word: bit 0, three two-bit fields from bit 2, three four-bit counts from bit 8, and
// single bits 20 and 21. The availability functions below take it apart.
uint32_t Progress() { return GameInfo_GetChampProgress()[0]; }
uint32_t Masks() { return GameInfo_GetChampProgress()[1]; }

void SetSelectable(MenuItem* item, bool on) {
  if (item)
    item->flags = static_cast<uint8_t>(on ? item->flags | kMenuItemSelectable : item->flags & ~kMenuItemSelectable);
}
// Keeps the option inside the new count: cutting ten options to four with option 7 chosen selects
// option 3. The count itself is held to 255 because the field is a byte.
void SetCount(MenuItem* item, int count) {
  if (!item) return;
  item->optionCount = static_cast<uint8_t>(Clamp(count, 0, 255));
  if (item->optionCount == 0) item->optionIndex = 0;
  else if (item->optionIndex >= item->optionCount) item->optionIndex = static_cast<uint8_t>(item->optionCount - 1);
}
int Index(Menu* menu, int16_t id) {
  const MenuItem* item = Menu_FindItem(menu, id);
  return item ? item->optionIndex : 0;
}
// Clamps to the count the row has now, so SetCount must come first. A row without options gets 0.
void SetIndex(Menu* menu, int16_t id, int index) {
  if (MenuItem* item = Menu_FindItem(menu, id))
    item->optionIndex = static_cast<uint8_t>(Clamp(index, 0, item->optionCount > 0 ? item->optionCount - 1 : 0));
}

void StageLabels(int regular, int withSuper) {
  // All eleven are emptied first, so a rally with fewer stages leaves no old labels behind. Four
  // regular stages and the super-special one give 1, 2, 3, 4, SS.
  for (int i = 0; i < 11; ++i) gsNetStageLabels[i][0] = 0;
  for (int i = 0; i < regular && i < 11; ++i) std::snprintf(gsNetStageLabels[i], sizeof gsNetStageLabels[i], "%d", i + 1);
  if (withSuper && regular < 11) std::snprintf(gsNetStageLabels[regular], sizeof gsNetStageLabels[regular], "SS");
}

// The lobby shows the host's set-up screen on the way back.
void ShowLobbyFrom(Menu* setup) {
  Menu* lobby = FrontEnd_GetNetLobbyMenu();
  // Set on each way in, because each game type has its own set-up screen to return to.
  Menu_SetParent(lobby, setup);
  Menu_GoTo(lobby);
}

}  // namespace

// ---- The set-up message ----

void NetSetup_Write(const NetSetupMessage& m, uint8_t out[kNetSetupMessageBytes]) {
  // Bytes between the fields stay zero, so equal set-ups give equal messages.
  // NetSetup_LogAgreement depends on this, as it hashes all the bytes.
  std::memset(out, 0, kNetSetupMessageBytes);
  out[0] = m.type;
  Put32(out + 4, m.gameWord);
  std::memcpy(out + 8, m.stageEnables, kStageEnableCount);
  Put32(out + 20, static_cast<uint32_t>(m.timeLimit));
  // The offsets leave room for exactly 20 stages: 24 + 20 * 8 is 184, three tables of 80 bytes
  // reach 424, and the temperatures end at 444. A larger kNetSetupStages would make the tables
  // overlap.
  for (int i = 0; i < kNetSetupStages; ++i) {
    Put32(out + 24 + 8 * i, static_cast<uint32_t>(m.stageWeather[i][0]));
    Put32(out + 28 + 8 * i, static_cast<uint32_t>(m.stageWeather[i][1]));
    Put32(out + 184 + 4 * i, m.weatherKinds[i]);
    Put32(out + 264 + 4 * i, m.rangeLow[i]);
    Put32(out + 344 + 4 * i, m.rangeHigh[i]);
    out[424 + i] = static_cast<uint8_t>(m.temperatures[i]);
  }
  Put32(out + 444, static_cast<uint32_t>(m.fixedKind));
  Put32(out + 448, static_cast<uint32_t>(m.fixedFlag));
}

// Unpacks into a local message and hands it over once all the checks have passed, so a refused
// message leaves *out untouched. Bytes beyond the expected size are ignored.
int NetSetup_Read(const uint8_t* bytes, uint32_t size, NetSetupMessage* out) {
  if (!bytes || !out || size < kNetSetupMessageBytes) return 0;
  NetSetupMessage m{};
  m.type = bytes[0];
  m.gameWord = Get32(bytes + 4);
  std::memcpy(m.stageEnables, bytes + 8, kStageEnableCount);
  m.timeLimit = static_cast<int32_t>(Get32(bytes + 20));
  for (int i = 0; i < kNetSetupStages; ++i) {
    m.stageWeather[i][0] = static_cast<int32_t>(Get32(bytes + 24 + 8 * i));
    m.stageWeather[i][1] = static_cast<int32_t>(Get32(bytes + 28 + 8 * i));
    m.weatherKinds[i] = Get32(bytes + 184 + 4 * i);
    m.rangeLow[i] = Get32(bytes + 264 + 4 * i);
    m.rangeHigh[i] = Get32(bytes + 344 + 4 * i);
    // Passing through int8_t brings the sign back: 0xFB is -5.
    m.temperatures[i] = static_cast<int8_t>(bytes[424 + i]);
  }
  m.fixedKind = static_cast<int32_t>(Get32(bytes + 444));
  m.fixedFlag = static_cast<int32_t>(Get32(bytes + 448));
  // What the receiver would index tables with must lie inside them.
  if (m.type != kNetSetupStart && m.type != kNetSetupUpdate) return 0;
  const int mode = static_cast<int>(m.gameWord & 0xFF);
  if (mode < 8 || mode > 12) return 0;
  // The four bits could hold 15, but rallies run from 0 to 7.
  if (mode <= 10 && ((m.gameWord >> 8) & 15) > 7) return 0;
  // Mode 8 is left out because NetSetup_Apply does not use its stage field and picks a stage from
  // the flags.
  if ((mode == 9 || mode == 10) && ((m.gameWord >> 12) & 15) > 10) return 0;
  if (mode >= 11) {
    // The eight courses fill places 0 to 7, so group 2 with number 2, place 8, is refused. A lap
    // count of 0 is refused as well.
    const uint32_t group = (m.gameWord >> 16) & 3, number = (m.gameWord >> 18) & 3;
    if (number > 2 || group * 3 + number > 7 || ((m.gameWord >> 20) & 15) == 0) return 0;
  }
  // 64 is the longest limit a set-up screen offers, option 60 of mode 12.
  if (m.timeLimit < 0 || m.timeLimit > 64) return 0;
  for (int i = 0; i < kNetSetupStages; ++i)
    if (!ValidKind(m.stageWeather[i][0]) || !ValidKind(m.stageWeather[i][1]) ||
        !ValidKind(static_cast<int32_t>(m.weatherKinds[i])))
      return 0;
  if (!ValidKind(m.fixedKind) || (m.fixedFlag != 0 && m.fixedFlag != 1)) return 0;
  *out = m;
  return 1;
}

// Mode 9 on rally 3, stage 10 gives 0xA309; mode 11 with group 1, number 2 and 3 laps gives
// 0x39000B. Each value is masked to its field, so it cannot spill into the next one.
uint32_t NetSetup_GameWord() {
  const int mode = GameInfo_GetGameMode();
  uint32_t word = static_cast<uint32_t>(mode) & 0xFF;
  if (mode >= 8 && mode <= 10) {
    word |= (static_cast<uint32_t>(Session_GetRally()) & 15) << 8;
    word |= (static_cast<uint32_t>(Session_GetStage()) & 15) << 12;
  } else if (mode == 11 || mode == 12) {
    word |= (static_cast<uint32_t>(Session_GetChallengeGroup()) & 3) << 16;
    word |= (static_cast<uint32_t>(Session_GetChallengeNumber()) & 3) << 18;
    word |= (static_cast<uint32_t>(Session_GetLapCount()) & 15) << 20;
  }
  return word;
}

// Takes everything from the session and the game info, so callers must have stored their choices
// there first.
void NetSetup_Capture(NetSetupMessage* m, uint8_t type) {
  *m = NetSetupMessage{};
  m->type = type;
  m->gameWord = NetSetup_GameWord();
  std::memcpy(m->stageEnables, Session_GetStageEnables(), kStageEnableCount);
  m->timeLimit = GameInfo_GetNetTimeLimit();
  for (int i = 0; i < kNetSetupStages; ++i) {
    const int32_t* pair = Session_GetStageWeather(i);
    m->stageWeather[i][0] = pair[0];
    m->stageWeather[i][1] = pair[1];
    m->weatherKinds[i] = *Session_GetWeatherKinds(i);
    m->rangeLow[i] = *Session_GetWeatherRangeLow(i);
    m->rangeHigh[i] = *Session_GetWeatherRangeHigh(i);
    // What the message calls temperatures is kept behind Session_GetWeatherFlags; NetSetup_Apply
    // writes it back to the same place.
    m->temperatures[i] = *Session_GetWeatherFlags(i);
  }
  m->fixedKind = Session_GetFixedWeatherKind();
  m->fixedFlag = Session_IsWeatherFixed() ? 1 : 0;
}

// The first stage 0-10 that is included, not cheat-locked and not excluded; -1 none.
int NetSetup_FirstEnabledStage(const uint8_t* enables) {
  // Bit 1 is included, 2 cheat-locked, 4 excluded. Flags 2, 5, 1 without the cheat give stage 2:
  // the first is not included and the second is excluded.
  for (int s = 0; s < kStageEnableCount; ++s) {
    const uint8_t b = enables[s];
    if ((b & 1) && (!(b & 2) || Cheat()) && !(b & 4)) return s;
  }
  return -1;
}

// Expects a message that has passed NetSetup_Read and does not check the ranges again. It is the
// receiving side of NetSetup_Capture, so a field added to one belongs in the other.
void NetSetup_Apply(const NetSetupMessage& m) {
  std::memcpy(Session_GetStageEnables(), m.stageEnables, kStageEnableCount);
  const int mode = static_cast<int>(m.gameWord & 0xFF);
  GameInfo_SetGameMode(mode);
  if (mode == 9 || mode == 10) {
    Session_SetRally(static_cast<int>((m.gameWord >> 8) & 15));
    Session_SetStage(static_cast<int>((m.gameWord >> 12) & 15));
  } else if (mode == 11 || mode == 12) {
    // The word carries no rally here; the road's shelter still reads one, so every
    // machine takes the same.
    Session_SetRally(0);
    Session_SetStage(0);
    Session_SetChallengeGroup(static_cast<int>((m.gameWord >> 16) & 3));
    Session_SetChallengeNumber(static_cast<int>((m.gameWord >> 18) & 3));
    Session_SetLapCount(static_cast<int>((m.gameWord >> 20) & 15));
  } else {
    Session_SetRally(static_cast<int>((m.gameWord >> 8) & 15));
    const int stage = NetSetup_FirstEnabledStage(m.stageEnables);
    // With no stage enabled the session keeps the one it has.
    if (stage >= 0) Session_SetStage(stage);
  }
  GameInfo_SetNetTimeLimit(m.timeLimit);
  NetLobby_ApplyCarChoice();
  for (int i = 0; i < kNetSetupStages; ++i) {
    int32_t* pair = Session_GetStageWeather(i);
    pair[0] = m.stageWeather[i][0];
    pair[1] = m.stageWeather[i][1];
    *Session_GetWeatherKinds(i) = m.weatherKinds[i];
    *Session_GetWeatherRangeLow(i) = m.rangeLow[i];
    *Session_GetWeatherRangeHigh(i) = m.rangeHigh[i];
    *Session_GetWeatherFlags(i) = m.temperatures[i];
  }
  Session_SetFixedWeather(m.fixedFlag, m.fixedKind);
  Roster_ResetForStage(0, 1);
}

void NetSetup_RollAndSend(uint8_t type) {
  // Rolled before the capture, so the result itself travels in the message and the receivers copy
  // it instead of rolling their own.
  Session_RollRallyWeather();
  NetSetupMessage m;
  NetSetup_Capture(&m, type);
  uint8_t bytes[kNetSetupMessageBytes];
  NetSetup_Write(m, bytes);
  gsFrontEndImports.netSend(0, 1, bytes, kNetSetupMessageBytes);
}

// What every machine of a network game must agree on when the race starts: the session
// words and the set-up as this machine now holds it, the weather tables in it.
void NetSetup_LogAgreement() {
  NetSetupMessage m;
  // The type is the same on each machine whatever message came last, so it cannot make the hashes
  // differ.
  NetSetup_Capture(&m, kNetSetupStart);
  uint8_t bytes[kNetSetupMessageBytes];
  NetSetup_Write(m, bytes);
  uint32_t hash = 2166136261u;  // FNV-1a
  for (uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
  Log_Print("front end: network set-up %08x %08x, tables %08x", gsSessionSettings.word0, gsSessionSettings.word1, hash);
}

// Only the host decides the set-up: a joiner that sent one would roll weather the others
// never see.
void FrontEnd_SendGameSetup() {
  if (!gsFrontEndImports.netIsHost()) return;
  // Rolls the weather again on each call, so a later set-up replaces the one sent before.
  NetSetup_RollAndSend(kNetSetupUpdate);
}

// ---- The local player's data ----

void NetPlayerData_Fill(uint8_t out[kNetPlayerDataSize]) {
  std::memset(out, 0, kNetPlayerDataSize);
  Put32(out, NetGame_GetLocalPlayerId());
  // The mask keeps the car id out of the flag bits that share this word.
  uint32_t flags = static_cast<uint32_t>(PlayerSlot_GetCar(0)) & kPlayerDataCarMask;
  if (PlayerSlot_GetGearbox(0)) flags |= kPlayerDataAutomatic;
  if (gbNetLocalReady) flags |= kPlayerDataLobbyReady;
  flags |= kPlayerDataValid;
  Put32(out + 4, flags);
}

// Reads the player slot and the ready flag at the moment of the call, so callers change those
// first.
void FrontEnd_PublishPlayerData() {
  uint8_t data[kNetPlayerDataSize];
  NetPlayerData_Fill(data);
  gsFrontEndImports.netPublishPlayerData(data);
}

// ---- Messages while a network screen is shown ----

void FrontEnd_HandleNetMessage(uint32_t sender, const uint8_t* message, uint32_t size) {
  // The layout check, the host's orders from the host only and the leaderboard table.
  const int type = gsFrontEndImports.netDispatchMessage(sender, message, size);
  if (type == kNetSetupStart || type == kNetSetupUpdate) {
    NetSetupMessage m;
    // A refused set-up is dropped before anything in the session changes.
    if (!NetSetup_Read(message, size, &m)) {
      Log_Print("front end: network set-up refused");
      return;
    }
    NetSetup_Apply(m);
    // Both types are applied; a start also clears the old results and goes on to the race.
    if (type == kNetSetupStart) {
      Log_Print("front end: network start, game mode %d", GameInfo_GetGameMode());
      Menu_GoTo(FrontEnd_GetStartRaceMenu());
      Roster_ClearResults(1, 1);
      Roster_ClearBestTimes();
      Roster_BuildSortedIds();
    }
  } else if (type == 0) {
    NetLobby_ReceiveChat(sender, message, size);
  }
}

namespace {

// A system message's player data: the pointer at `field` with its size after it must lie
// inside the message.
const uint8_t* PlayerData(const uint8_t* m, uint32_t size, uint32_t field, uint32_t* dataSize) {
  // The eight bytes of the pointer and the four of the size must be present before either is read.
  if (size < field + 12) return nullptr;
  uint64_t p = 0;
  for (int i = 7; i >= 0; --i) p = p << 8 | m[field + i];
  const uint32_t n = Get32(m + field + 8);
  const uint64_t start = reinterpret_cast<uintptr_t>(m);
  // The length is compared with what remains after p instead of being added to it, so a huge value
  // cannot wrap. In a message of 100 bytes with data at offset 60, a length of 40 passes and 41 is
  // refused.
  if (p < start || p > start + size || n > start + size - p) return nullptr;
  *dataSize = n;
  return m + (p - start);
}

void StoreData(const uint8_t* m, uint32_t size) {
  uint32_t n = 0;
  const uint8_t* data = PlayerData(m, size, 16, &n);
  // Data shorter than one full record is ignored. The id at offset 8 lies inside the message,
  // because PlayerData has already required 28 bytes.
  if (data && n >= kNetPlayerDataSize) Roster_StorePlayerData(Get32(m + 8), data, n, 1);
}

}  // namespace

void FrontEnd_HandleNetSystemMessage(const uint8_t* message, uint32_t size) {
  const uint32_t code = gsFrontEndImports.netTakeSystemMessage(message, size);
  switch (code) {
    case 3:  // a player was created: it learns this machine's data and the set-up
      StoreData(message, size);
      FrontEnd_PublishPlayerData();
      // Does nothing on a joiner, so the newcomer gets the set-up from the host alone.
      FrontEnd_SendGameSetup();
      return;
    case 257: {  // this machine became host
      gsFrontEndImports.netSetIsHost(1);
      // The session's own name and password become the host screen's, cut to their fields.
      if (const char* name = gsFrontEndImports.netGetSessionName(); name && name[0])
        std::snprintf(gsNetHostName, sizeof gsNetHostName, "%s", name);
      if (const char* password = gsFrontEndImports.netGetSessionPassword(); password && password[0])
        std::snprintf(gsNetHostPassword, sizeof gsNetHostPassword, "%s", password);
      // The host's ready row is the start item and offers no choice, so the flag is set on its
      // behalf before the data is published.
      gbNetLocalReady = 1;
      FrontEnd_PublishPlayerData();
      const int mode = GameInfo_GetGameMode();
      // Backing out of the lobby now leads to the set-up screen of the current mode. Outside modes
      // 8 to 12 there is none, and the parent stays.
      if (Menu* setup = FrontEnd_GetNetSetupMenu(mode)) Menu_SetParent(FrontEnd_GetNetLobbyMenu(), setup);
      if (FrontEnd_GetCurrentMenu() != FrontEnd_FindMenu("NetHostMenu")) gsFrontEndImports.netSetJoinable(1);
      Log_Print("front end: this machine hosts the network game now");
      return;
    }
    case 258:
      StoreData(message, size);
      return;
    case 260: {
      // Covers the words read at offsets 80 and 88 below.
      if (size < 96) return;
      gsFrontEndImports.netApplyDescMessage(message, size);
      const int mode = static_cast<int>(Get32(message + 80));
      if (mode >= 8 && mode <= 12) GameInfo_SetGameMode(mode);
      GameInfo_SetNetFinishWait(static_cast<int32_t>(Get32(message + 88)));
      return;
    }
    default:
      return;  // 5 took its player away already
  }
}

// The handlers may switch menus, which is why the lobby and the set-up screens call this at the
// end of their updates.
void FrontEnd_PumpNetMessages() {
  gsFrontEndImports.netDrainMessages(FrontEnd_HandleNetMessage, FrontEnd_HandleNetSystemMessage);
}

// ---- Rally, stage and weather availability ----

int NetSetup_RallyCount() {
  if (Cheat()) return 8;
  // The largest of three counts, but at least 4 and at most 8; the third counts only while bit 0
  // is set. 0x76501 gives 7, and 0x76500 gives 6.
  const uint32_t p = Progress();
  int n = 4;
  const int e = (p >> 8) & 15, m = (p >> 12) & 15, h = (p >> 16) & 15;
  if (e > n) n = e;
  if (m > n) n = m;
  if ((p & 1) && h > n) n = h;
  return n > 8 ? 8 : n;
}

// The highest count that reaches past this rally decides. With 0x76501 rally 6 has 10 stages; with
// bit 0 clear it has 1, and rally 5 has 8.
int NetSetup_RegularStageCount(int rally) {
  if (Cheat()) return 10;
  const uint32_t p = Progress();
  const int e = (p >> 8) & 15, m = (p >> 12) & 15, h = (p >> 16) & 15;
  if ((p & 1) && h > rally) return 10;
  if (m > rally) return 8;
  if (e > rally) return 4;
  return 1;
}

int NetSetup_HasSuperSpecial(int rally) {
  if (rally % 2 == 0) return 0;
  if (Cheat()) return 1;
  // Rallies 1, 3, 5 and 7 use bits 0 to 3 of each five-bit group. Rally 5 tests bits 2, 7 and 12,
  // and one set bit is enough.
  const int bit = (rally + 1) / 2 - 1;
  const uint32_t masks = Masks();
  for (int k = 0; k < 3; ++k)
    if ((masks >> (5 * k + bit)) & 1) return 1;
  return 0;
}

// The super-special stage is number 10 whatever its option value: after four regular stages, value
// 4 means stage 10. The stage row must have been offered for the rally first, since that sets
// gnNetRegularStages.
int NetSetup_StageOfValue(int value) { return value >= gnNetRegularStages ? 10 : value; }

int NetSetup_Mode8StageCount(int rally, int* regular) {
  int count = 0;
  if (Cheat()) {
    count = rally % 2 == 0 ? 10 : 11;
    *regular = 10;
    return count;
  }
  // Lowered to the first stage with the lock bit, so a locked stage hides the ones after it.
  count = 11;
  for (int s = 0; s < 11; ++s)
    if (GameInfo_GetStageUnlock(rally, s) & 2) {
      count = s;
      break;
    }
  *regular = count;
  // The super-special stage is added when the open run ends exactly at 4 or 8. On rally 3 with
  // stages 0 to 3 and stage 10 open, `regular` is 4 and the count 5.
  if (rally % 2 == 1 && (count == 4 || count == 8) && !(GameInfo_GetStageUnlock(rally, 10) & 2)) ++count;
  return count;
}

namespace {

// Rules 2-5 onto the stage option of a rally.
void OfferStages(Menu* menu, int16_t stageId, int rally) {
  const int regular = NetSetup_RegularStageCount(rally);
  const int withSuper = NetSetup_HasSuperSpecial(rally);
  gnNetRegularStages = regular;
  SetCount(Menu_FindItem(menu, stageId), regular + withSuper);
  StageLabels(regular, withSuper);
}

const char* StageLabel(int value) { return value >= 0 && value < 11 ? gsNetStageLabels[value] : ""; }

// The weather values of the current rally: none (342), then up to three kinds.
int OfferWeather() {
  // Collects for the session's rally, so the caller must store the rally before calling.
  Session_CollectWeatherKinds();
  const int count = Session_GetWeatherKindCount();
  const uint8_t* kinds = Session_GetWeatherKindList();
  gaNetWeatherChoice[0] = -1;
  gaNetWeatherText[0] = 342;
  int n = 1;
  auto add = [&n, kinds](int i) {
    gaNetWeatherChoice[n] = kinds[i];
    gaNetWeatherText[n] = 343 + kinds[i];
    ++n;
  };
  if (count <= 3) {
    for (int i = 0; i < count; ++i) add(i);
  } else {
    // With more than three kinds the first, middle and last are taken: of five, numbers 0, 2 and
    // 4. That keeps the total at four, the size of both tables.
    add(0);
    add(count / 2);
    add(count - 1);
  }
  return n;
}

// The session's stage and rally from the rally and stage options.
void StoreRallyStage(Menu* menu, int16_t rallyId, int16_t stageId) {
  Session_SetRally(Index(menu, rallyId));
  Session_SetStage(NetSetup_StageOfValue(Index(menu, stageId)));
  // Remembers the option values and not the stage number, so RememberedRallyStage can put them
  // straight back into the rows.
  GameInfo_SetLastSelection(Index(menu, rallyId), Index(menu, stageId));
}

void RememberedRallyStage(Menu* menu, int16_t rallyId, int16_t stageId) {
  int rally = 0, stage = 0;
  GameInfo_GetLastSelection(&rally, &stage);
  // The rally goes in first because the number of stages depends on it. A remembered stage that is
  // no longer offered is then clamped to the last one.
  SetIndex(menu, rallyId, rally);
  OfferStages(menu, stageId, Index(menu, rallyId));
  SetIndex(menu, stageId, stage);
}

void TimeLimitIndex(Menu* menu, int16_t id) {
  const int limit = GameInfo_GetNetTimeLimit();
  // Limit 5 is option 1 and limit 60 is option 56. Limits 1 to 4 have no option of their own and
  // clamp to 0, no limit.
  SetIndex(menu, id, limit == 0 ? 0 : limit - 4);
}
int TimeLimitOf(int index) { return index == 0 ? 0 : index + 4; }

void TitleAndCrumbs(int mode) {
  static const int16_t kTypeTexts[5] = {473, 475, 477, 215, 216};
  FrontEnd_DrawTitleBar();
  const char* crumbs[3] = {Text_Get(18), Text_Get(mode == 8 ? 473 : kTypeTexts[Clamp(mode - 8, 0, 4)]),
                           mode == 8 ? Text_Get(474) : nullptr};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, mode == 8 ? 3 : 2);
}

void DrawRows(Menu* menu) {
  Menu_DrawList(menu, nullptr, FrontEnd_ScaleY(215), -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

void TimeLimitLabel(char* out, size_t size, int index) {
  char minutes[64];
  // Text 480 serves as a format and must take one integer; option 1 prints 5.
  if (index == 0) std::snprintf(minutes, sizeof minutes, "%s", Text_Get(481));
  else std::snprintf(minutes, sizeof minutes, Text_Get(480), index + 4);
  std::snprintf(out, size, "%s: %s", Text_Get(478), minutes);
}

// ---- Mode 8: a network rally over the chosen stages of one rally ----

enum : int16_t { k8Stage = 0, k8Rally = 1, k8Start = 2, k8Back = 3 };

void Mode8Stages(Menu* menu) {
  const int rally = Index(menu, k8Rally);
  int regular = 0;
  const int count = NetSetup_Mode8StageCount(rally, &regular);
  gnNetRegularStages = regular;
  SetCount(Menu_FindItem(menu, k8Stage), count);
  StageLabels(regular, count > regular);
}

void Mode8Labels(Menu* menu) {
  const int rally = Index(menu, k8Rally);
  std::snprintf(gaRowLabels[0], sizeof gaRowLabels[0], "%s", Text_Get(503));
  std::snprintf(gaRowLabels[1], sizeof gaRowLabels[1], "%s: %s", Text_Get(48), Text_Get(39 + rally));
}

// The offered stages' labels side by side after the stage row's text, in the row layout
// of the list: included ones normal, excluded dimmed, the current one a step brighter
// while the cursor is on the row.
void Mode8StageLabels(Menu* menu, int centreY) {
  const int index = Menu_FindItemIndex(menu, k8Stage);
  if (index < 0) return;
  const MenuItem& stage = menu->items[index];
  const int y = NetMenu_RowTextY(menu, index, centreY);
  // Begins behind the label's current text, so Mode8Labels must have written it before.
  int x = FrontEnd_ScaleX(122) + Font_MeasureLine(1, gaRowLabels[0]) + Font_MeasureLine(1, " ");
  const int rally = Index(menu, k8Rally);
  for (int v = 0; v < stage.optionCount; ++v) {
    const bool included = GameInfo_GetStageUnlock(rally, NetSetup_StageOfValue(v)) & 1;
    const bool current = menu->cursor == index && v == stage.optionIndex;
    const int colour = current ? (included ? 0 : 1) : (included ? 1 : 2);
    char label[8];
    std::snprintf(label, sizeof label, "%s ", StageLabel(v));
    FrontEnd_DrawText(1, label, x, y, gaMenuColours[colour], 0x10);
    x += Font_MeasureLine(1, label);
  }
}

}  // namespace

void NetMode8SetupMenu_Enter(Menu* menu, int) {
  // The count in bits 8 to 11 alone opens rallies here; the minimum of four from
  // NetSetup_RallyCount does not apply.
  SetCount(Menu_FindItem(menu, k8Rally), Cheat() ? 8 : static_cast<int>((Progress() >> 8) & 15));
  int rally = 0, stage = 0;
  GameInfo_GetLastSelection(&rally, &stage);
  const MenuItem* item = Menu_FindItem(menu, k8Rally);
  // A remembered rally that is no longer offered becomes the first one, where SetIndex alone would
  // pick the last.
  SetIndex(menu, k8Rally, item && rally < item->optionCount ? rally : 0);
  Mode8Stages(menu);
  Mode8Labels(menu);
}

void NetMode8SetupMenu_Update(Menu* menu) {
  Mode8Stages(menu);
  Mode8Labels(menu);
  FrontEnd_PumpNetMessages();
}

void NetMode8SetupMenu_OnStage(Menu* menu, MenuItem* item) {
  if (!item) return;
  const int rally = Index(menu, k8Rally);
  const int stage = NetSetup_StageOfValue(item->optionIndex);
  // Flips the inclusion bit and keeps the others, so 3 becomes 2. The choice lives in the game
  // info until NetLobbyMenu_OnStart copies it to the session.
  GameInfo_SetStageUnlock(rally, stage, GameInfo_GetStageUnlock(rally, stage) ^ 1);
  Mode8Labels(menu);
}

void NetMode8SetupMenu_OnStart(Menu* menu, MenuItem*) {
  const int rally = Index(menu, k8Rally);
  const MenuItem* stage = Menu_FindItem(menu, k8Stage);
  bool any = false;
  for (int v = 0; stage && v < stage->optionCount; ++v)
    any = any || (GameInfo_GetStageUnlock(rally, NetSetup_StageOfValue(v)) & 1);
  // A rally without an included stage does not lead to the lobby.
  if (any) {
    // Provisional: the start in the lobby replaces it with the first enabled stage.
    Session_SetStage(0);
    Session_SetRally(rally);
    GameInfo_SetLastSelection(rally, 0);
    ShowLobbyFrom(menu);
  }
  FrontEnd_SendGameSetup();
}

void NetMode8SetupMenu_Display(Menu* menu) {
  TitleAndCrumbs(8);
  DrawRows(menu);
  Mode8StageLabels(menu, FrontEnd_ScaleY(215));
}

// ---- Mode 9: one stage with the chosen weather ----

namespace {
enum : int16_t { k9Rally = 0, k9Stage = 1, k9Weather = 2, k9Start = 3 };
}

void NetMode9SetupMenu_Update(Menu* menu) {
  const int rally = Index(menu, k9Rally);
  // The offered kinds depend on the rally, so an option picked for the last one would now mean
  // something else.
  if (rally != gnNetSetupRally) SetIndex(menu, k9Weather, 0);
  gnNetSetupRally = rally;
  OfferStages(menu, k9Stage, rally);
  // Relies on OfferStages just above, which sets the value at which the super-special stage
  // begins.
  const bool superSpecial = NetSetup_StageOfValue(Index(menu, k9Stage)) == 10;
  SetSelectable(Menu_FindItem(menu, k9Weather), !superSpecial);
  // Stored before OfferWeather, which works from the session's rally.
  Session_SetRally(rally);
  SetCount(Menu_FindItem(menu, k9Weather), OfferWeather());
  // The label shows none for the super-special stage, while the row keeps its option for a return
  // to a regular stage.
  const int weather = superSpecial ? 0 : Index(menu, k9Weather);
  std::snprintf(gaRowLabels[0], sizeof gaRowLabels[0], "%s: %s", Text_Get(48), Text_Get(39 + rally));
  std::snprintf(gaRowLabels[1], sizeof gaRowLabels[1], "%s: %s", Text_Get(49), StageLabel(Index(menu, k9Stage)));
  std::snprintf(gaRowLabels[2], sizeof gaRowLabels[2], "%s: %s", Text_Get(476),
                Text_Get(gaNetWeatherText[Clamp(weather, 0, 3)]));
  FrontEnd_PumpNetMessages();
}

void NetMode9SetupMenu_Enter(Menu* menu, int returning) {
  SetCount(Menu_FindItem(menu, k9Rally), NetSetup_RallyCount());
  if (returning) {
    // Keeps the update below from seeing a change of rally, which would throw away the weather
    // chosen before.
    gnNetSetupRally = Session_GetRally();
  } else {
    RememberedRallyStage(menu, k9Rally, k9Stage);
    gnNetSetupRally = Index(menu, k9Rally);
    SetIndex(menu, k9Weather, 0);
  }
  NetMode9SetupMenu_Update(menu);
}

void NetMode9SetupMenu_OnStart(Menu* menu, MenuItem*) {
  StoreRallyStage(menu, k9Rally, k9Stage);
  const int weather = Index(menu, k9Weather);
  const bool superSpecial = Session_GetStage() == 10;
  // The -1 of slot 0 must not get into the message, where NetSetup_Read refuses negative kinds. No
  // choice and the super-special stage both go out as kind 0.
  const int kind = superSpecial || weather == 0 ? 0 : gaNetWeatherChoice[Clamp(weather, 0, 3)];
  Session_SetFixedWeather(1, kind);
  ShowLobbyFrom(menu);
  FrontEnd_SendGameSetup();
}

void NetMode9SetupMenu_Display(Menu* menu) {
  TitleAndCrumbs(9);
  DrawRows(menu);
}

// ---- Mode 10: one stage against a time limit ----

namespace {
enum : int16_t { k10Rally = 0, k10Stage = 1, k10Limit = 2, k10Start = 3 };
}

void NetMode10SetupMenu_Update(Menu* menu) {
  const int rally = Index(menu, k10Rally);
  OfferStages(menu, k10Stage, rally);
  std::snprintf(gaRowLabels[0], sizeof gaRowLabels[0], "%s: %s", Text_Get(48), Text_Get(39 + rally));
  std::snprintf(gaRowLabels[1], sizeof gaRowLabels[1], "%s: %s", Text_Get(49), StageLabel(Index(menu, k10Stage)));
  TimeLimitLabel(gaRowLabels[2], sizeof gaRowLabels[2], Index(menu, k10Limit));
  FrontEnd_PumpNetMessages();
}

void NetMode10SetupMenu_Enter(Menu* menu, int returning) {
  SetCount(Menu_FindItem(menu, k10Rally), NetSetup_RallyCount());
  RememberedRallyStage(menu, k10Rally, k10Stage);
  // On the way back the row still holds the player's choice and is left alone.
  if (!returning) TimeLimitIndex(menu, k10Limit);
  NetMode10SetupMenu_Update(menu);
}

void NetMode10SetupMenu_OnStart(Menu* menu, MenuItem*) {
  StoreRallyStage(menu, k10Rally, k10Stage);
  GameInfo_SetNetTimeLimit(TimeLimitOf(Index(menu, k10Limit)));
  // This mode has no weather row, so the kind is fixed at 0.
  Session_SetFixedWeather(1, 0);
  ShowLobbyFrom(menu);
  FrontEnd_SendGameSetup();
}

void NetMode10SetupMenu_Display(Menu* menu) {
  TitleAndCrumbs(10);
  DrawRows(menu);
}

// ---- Modes 11 and 12: the arcade courses ----

int NetSetup_BuildCourseList(int32_t out[8]) {
  int n = 0;
  const uint32_t p = Progress();
  int regular = 6;
  if (!Cheat()) {
    int s = 0;
    // Using s as the lower bound keeps the largest field so far. 0x24 holds 1, 2 and 0, so s is 2
    // and six courses open; 0x04 opens three, namely 6, 3 and 1.
    for (int shift = 2; shift <= 6; shift += 2) s = Clamp(static_cast<int>((p >> shift) & 3), s, 3);
    regular = Clamp(3 * s, 0, 6);
  }
  for (int i = 0; i < regular; ++i) out[n++] = kCourseOrder[i];
  // Courses 5 and 7 each have a bit of their own, so the list can hold 7 without 5.
  if (Cheat() || (p >> 20) & 1) out[n++] = 5;
  if (Cheat() || (p >> 21) & 1) out[n++] = 7;
  return n;
}

namespace {
enum : int16_t { kCourse = 0, kSecond = 1, kArcadeStart = 2 };

void EnterCourses(Menu* menu) {
  gnNetCourseCount = NetSetup_BuildCourseList(gaNetCourseList);
  MenuItem* course = Menu_FindItem(menu, kCourse);
  SetCount(course, gnNetCourseCount);
  SetSelectable(course, gnNetCourseCount > 0);
  // The course used last is chosen again if it is still offered, otherwise the first.
  int index = 0;
  for (int i = 0; i < gnNetCourseCount; ++i)
    if (gaNetCourseList[i] == GameInfo_GetNetCourse()) index = i;
  SetIndex(menu, kCourse, index);
}

int ChosenCourse(Menu* menu) {
  const int i = Index(menu, kCourse);
  // On an empty list the option reads 0, which this test turns into -1.
  return i < gnNetCourseCount ? gaNetCourseList[i] : -1;
}

void CourseLabel(Menu* menu) {
  const int course = ChosenCourse(menu);
  std::snprintf(gaRowLabels[0], sizeof gaRowLabels[0], "%s: %s", Text_Get(48), course >= 0 ? Text_Get(39 + course) : "");
}

// The course's place in the offer order gives its challenge group and number.
bool StoreCourse(Menu* menu) {
  const int course = ChosenCourse(menu);
  // The place comes from kCourseOrder and not from the list, which may lack course 5. Course 7 is
  // place 7 either way: group 2, number 1.
  const int p = CoursePosition(course);
  if (p < 0) return false;
  Session_SetChallengeGroup(p / 3);
  Session_SetChallengeNumber(p % 3);
  // The same rally and stage that NetSetup_Apply sets on the joiners in these modes.
  Session_SetRally(0);
  Session_SetStage(0);
  GameInfo_SetNetCourse(course);
  return true;
}
}  // namespace

void NetMode11SetupMenu_Update(Menu* menu) {
  CourseLabel(menu);
  // Mode 12 uses this update too; its second row is a time limit where mode 11 has laps.
  if (GameInfo_GetGameMode() == 12 || menu == FrontEnd_GetNetSetupMenu(12))
    TimeLimitLabel(gaRowLabels[1], sizeof gaRowLabels[1], Index(menu, kSecond));
  else
    std::snprintf(gaRowLabels[1], sizeof gaRowLabels[1], "%s: %d", Text_Get(405), Index(menu, kSecond) + 1);
  FrontEnd_PumpNetMessages();
}

void NetMode11SetupMenu_Enter(Menu* menu, int) {
  EnterCourses(menu);
  // Options count from 0 and laps from 1.
  SetIndex(menu, kSecond, GameInfo_GetNetLaps() - 1);
  NetMode11SetupMenu_Update(menu);
}

void NetMode11SetupMenu_OnStart(Menu* menu, MenuItem*) {
  // Without a course nothing is stored or sent, and the screen stays.
  if (!StoreCourse(menu)) return;
  const int laps = Index(menu, kSecond) + 1;
  Session_SetLapCount(laps);
  GameInfo_SetNetLaps(laps);
  ShowLobbyFrom(menu);
  FrontEnd_SendGameSetup();
}

void NetMode11SetupMenu_Display(Menu* menu) {
  TitleAndCrumbs(11);
  DrawRows(menu);
}

void NetMode12SetupMenu_Enter(Menu* menu, int returning) {
  EnterCourses(menu);
  if (!returning) TimeLimitIndex(menu, kSecond);
  NetMode11SetupMenu_Update(menu);
}

void NetMode12SetupMenu_OnStart(Menu* menu, MenuItem*) {
  if (!StoreCourse(menu)) return;
  GameInfo_SetNetTimeLimit(TimeLimitOf(Index(menu, kSecond)));
  ShowLobbyFrom(menu);
  FrontEnd_SendGameSetup();
}

void NetMode12SetupMenu_Display(Menu* menu) {
  TitleAndCrumbs(12);
  DrawRows(menu);
}

// ---- Building the five screens ----

Menu* FrontEnd_GetNetSetupMenu(int mode) {
  if (mode < 8 || mode > 12) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "NetMode%dSetupMenu", mode);
  return FrontEnd_FindMenu(name);
}

namespace {

Menu* Begin(int mode) {
  Menu* menu = FrontEnd_GetNetSetupMenu(mode);
  Menu_Init(menu, nullptr, 19, 0, FrontEnd_FindMenu("NetHostMenu"), nullptr, kWraps, 0, kVertical);
  return menu;
}
void Option(Menu* menu, int label, int count, MenuItemCallback confirm, int16_t id) {
  Menu_AddOptionItem(menu, gaRowLabels[label], -1, count, 0, kWraps, 0, confirm, id);
}
void End(Menu* menu, int16_t startId, MenuItemCallback start, void (*enter)(Menu*, int), void (*update)(Menu*),
         void (*display)(Menu*)) {
  Menu_AddActionItem(menu, nullptr, 103, start, startId);
  // The back row takes the next id: in mode 8 start is 2 and back is 3, which is k8Back.
  Menu_AddBackItem(menu, nullptr, 27, nullptr, static_cast<int16_t>(startId + 1));
  Menu_SetCallbacks(menu, enter, update, display, nullptr);
  Menu_ResetCursor(menu);
}

}  // namespace

// The text line of a list row, the list centred on `centreY` with its reachable rows 36
// apart: where a network screen draws a row's own choices after its label.
int NetMenu_RowTextY(const Menu* menu, int index, int centreY) {
  int rows = 0, row = 0;
  for (int i = 0; i < menu->itemCount; ++i) {
    // Unreachable rows take no place in the list, so they count neither for its height nor for the
    // row's position.
    if (!(menu->items[i].flags & kMenuItemReachable)) continue;
    if (i == index) row = rows;
    ++rows;
  }
  const int p = FrontEnd_ScaleY(36);
  // With five reachable rows centred on 305, row 3 lies at 305 - 90 + 108 + 24 = 347 before
  // scaling.
  return centreY - p * rows / 2 + p * row + FrontEnd_ScaleY(24);
}

void NetSetupMenus_Build() {
  Menu* m8 = Begin(8);
  Option(m8, 0, 11, NetMode8SetupMenu_OnStage, k8Stage);
  Option(m8, 1, 8, nullptr, k8Rally);
  End(m8, k8Start, NetMode8SetupMenu_OnStart, NetMode8SetupMenu_Enter, NetMode8SetupMenu_Update,
      NetMode8SetupMenu_Display);

  Menu* m9 = Begin(9);
  Option(m9, 0, 8, nullptr, k9Rally);
  Option(m9, 1, 11, nullptr, k9Stage);
  Option(m9, 2, 4, nullptr, k9Weather);
  End(m9, k9Start, NetMode9SetupMenu_OnStart, NetMode9SetupMenu_Enter, NetMode9SetupMenu_Update,
      NetMode9SetupMenu_Display);

  Menu* m10 = Begin(10);
  Option(m10, 0, 8, nullptr, k10Rally);
  Option(m10, 1, 11, nullptr, k10Stage);
  // Option 0 is no limit and options 1 to 56 are 5 to 60.
  Option(m10, 2, 57, nullptr, k10Limit);
  End(m10, k10Start, NetMode10SetupMenu_OnStart, NetMode10SetupMenu_Enter, NetMode10SetupMenu_Update,
      NetMode10SetupMenu_Display);

  Menu* m11 = Begin(11);
  Option(m11, 0, 8, nullptr, kCourse);
  Option(m11, 1, 10, nullptr, kSecond);
  End(m11, kArcadeStart, NetMode11SetupMenu_OnStart, NetMode11SetupMenu_Enter, NetMode11SetupMenu_Update,
      NetMode11SetupMenu_Display);

  Menu* m12 = Begin(12);
  Option(m12, 0, 8, nullptr, kCourse);
  // Four options more than mode 10, up to 64, the highest limit NetSetup_Read accepts.
  Option(m12, 1, 61, nullptr, kSecond);
  End(m12, kArcadeStart, NetMode12SetupMenu_OnStart, NetMode12SetupMenu_Enter, NetMode11SetupMenu_Update,
      NetMode12SetupMenu_Display);
  for (auto& label : gaRowLabels) label[0] = 0;
}

const char* NetSetup_GetStageLabel(int value) { return StageLabel(value); }
// The pointer leads to the live table, which the next entry to a mode 11 or 12 screen rewrites. A
// null `list` asks for the count alone.
int NetSetup_GetCourseList(const int32_t** list) {
  if (list) *list = gaNetCourseList;
  return gnNetCourseCount;
}
