// The game-info block: defaults, the stored form, loading and saving, and the accessors.
#include "core/gameinfo.h"
#include "core/stored_form.h"

#include <cstdio>
#include <cstring>

#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/imports.h"
#include "host/clock.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "host/util.h"

// Keeps the player's settings, progress, records and unlocks in one global block, and moves that
// block to and from a fixed-size file. Most setters change packed bit fields in memory only;
// nothing reaches the file until GameInfo_Save. Reading and writing share one field walk, so both
// follow the same byte layout. GameInfo_Load fills a local block and replaces the global one only
// after it is accepted, so GameInfo_Reset has to run first for a failed load to leave sensible
// defaults. Stage unlocks and active bonuses are derived values: they change when their Apply
// functions run, not when their inputs do.
GameInfo gsGameInfo;
GameInfo gsGameInfoSaved;

namespace {

// Beside the block, never saved.
int gnRegion;
// Stays 0 until GameInfo_SetRegionLanguageCount runs; setting the region alone does not refresh
// it.
int gnRegionLanguageCount;
int gbAttractDemo;
int gbAutoFinish;
int gnMenuInputFlag;  // the input layer's copy
// GameInfo_SetMenuInputMode writes this and the flag together, while GameInfo_SetMenuInputFlag
// changes the flag alone, so the two can differ.
int gnMenuInputMode;
uint32_t gnIdleMark;
void* gpScratch;
uint32_t gnScratchSize;
GameInfoDisplayHook gpfnDisplayHook;

// A single slot: a second GameInfo_SaveBeforeDemo overwrites the first. It starts as zeros, so a
// restore with no save before it writes zeros into the settings.
struct DemoBackup {
  int gameMode, playerCount, difficulty, rally, stage;
  int opponents, challengeGroup, challengeNumber, laps, sessionStage, sessionRally;
} gsDemoBackup;

// ---- stored form ----

// Visits every field in file order; the reader and the writer share the walk.
template <typename Io>
void VisitRecordTable(Io& io, RecordTable& t) {
  // The nesting order of these loops is part of the file layout. Swapping loops or fields would
  // still round-trip in one build but misread files already saved.
  for (auto& byDifficulty : t.championship) {
    for (RecordChampEntry& e : byDifficulty) {
      io.Bytes(e.name, 4);
      io.U32(e.word);
      io.U8(e.rallyWins);
      io.U8(e.secondPlaces);
      io.U8(e.thirdPlaces);
      // Carried although nothing here gives it a meaning: dropping it would shift every later
      // field of the file by one byte.
      io.U8(e.reserved);
    }
  }
  auto timed = [&io](RecordTimedEntry& e) {
    io.Bytes(e.name, 4);
    io.U32(e.word);
    io.U32(e.time);
  };
  // Generic because the rally and challenge tables differ in size (10 and 6 splits per stage). All
  // the best entries come first in the file, then all the splits, not one stage after the other.
  auto stageBests = [&io](auto& bests, auto& splitTable) {
    for (RecordStageEntry& e : bests) {
      io.Bytes(e.name, 4);
      io.U32(e.word);
    }
    for (auto& splits : splitTable)
      for (uint16_t& v : splits) io.U16(v);
  };
  for (auto& byRally : t.rally)
    for (auto& byDifficulty : byRally)
      for (RecordTimedEntry& e : byDifficulty) timed(e);
  stageBests(t.stageBest, t.stageSplits);
  for (auto& byGroup : t.challenge)
    for (auto& byDifficulty : byGroup)
      for (RecordTimedEntry& e : byDifficulty) timed(e);
  stageBests(t.challengeStageBest, t.challengeSplits);
}

// This order is the file format. Adding, removing or moving a field changes the offsets after it,
// so kGameInfoFileSize, kGameInfoVersion and the fixed version offset in GameInfo_Parse have to be
// kept in step.
template <typename Io>
void VisitGameInfo(Io& io, GameInfo& g) {
  io.Bytes(g.zero0, sizeof g.zero0);
  io.U32(g.version);
  io.U32(g.gameWord);
  io.U32(g.optionsWord);
  io.U32(g.raceOptionsWord);
  io.U8(g.bonusUnlocked);
  io.U8(g.bonusChosen);
  io.U8(g.bonusActive);
  io.U8(g.bonusBackup);
  io.I32(g.screenWidth);
  io.I32(g.screenHeight);
  io.I32(g.screenDepth);
  io.U32(g.displayWord);
  io.U32(g.detailWord);
  io.Bytes(g.rendererName, sizeof g.rendererName);
  io.I32(g.camera1);
  io.I32(g.camera2);
  io.I32(g.camera4);
  // In the file the angle comes after camera4, despite its number.
  io.U16(g.camera3Angle);
  io.U16(g.zero150);
  io.I32(g.defaultCameraView);
  io.U32(g.champProgress);
  io.U32(g.champMasks);
  VisitRecordTable(io, g.records);
  // Table 1 is stored before table 0; exchanging these two lines would swap the challenge records
  // of existing files.
  VisitRecordTable(io, g.challengeRecords1);
  VisitRecordTable(io, g.challengeRecords0);
  io.U32(g.cheatWord);
  io.U32(g.reserved);
  io.Bytes(g.stageUnlocks.stage, sizeof g.stageUnlocks.stage);
  io.Bytes(g.playerName1, sizeof g.playerName1);
  io.Bytes(g.playerName2, sizeof g.playerName2);
  io.Bytes(g.zero14714, sizeof g.zero14714);
  io.I32(g.netTimeLimit);
  io.U8(g.lastNetMode);
  io.Bytes(g.zero14721, sizeof g.zero14721);
  io.I32(g.netCourse);
  io.I32(g.netLaps);
  io.I32(g.netFinishWait);
  io.I32(g.netMaxPlayers);
  io.Bytes(g.zero14740, sizeof g.zero14740);
}

using stored::Reader;
using stored::Writer;

// ---- bit fields ----

uint32_t GetBits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

// Writes only the bits of the field and leaves the neighbours alone. Values are cut, not clamped:
// 35 in a 5-bit field is stored as 3, and -1 as all ones. A one-bit field takes the lowest bit, so
// pass 0 or 1: a "true" of 2 would store 0. The width must stay below 32 for the shift to be
// defined.
void SetBits(uint32_t* word, int shift, int width, int value) {
  const uint32_t mask = ((1u << width) - 1u) << shift;
  *word = (*word & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
}

// Sets bits 10, 13 and 18: difficulty 1, one player and the horizontal split, with language, game
// mode and last selection all 0.
constexpr int kGameWordDefault = 0x00042400;
// The three 7-bit volumes are 100 each, the pair at bits 24-25 is 0, and the flags at bits 26 to
// 31 are on, ghost and imperial units among them.
constexpr uint32_t kOptionsDefault = 0xFC393264u;
// Holds 3 laps (bits 3-7), 5 opponents (bits 8-10), catch-up off and 3 for both rule counts.
constexpr uint32_t kRaceOptionsDefault = 0x00033518u;
// The three 4-bit counts at bits 8, 12 and 16 are 1 each and bit 0 is clear;
// GameInfo_ApplyChampProgress reads these.
constexpr uint32_t kChampProgressDefault = 0x11154u;

// Longer names are cut at 20 characters instead of running into the next field.
void SetName(char (*field)[21], const char* text) {
  // Clearing the field first supplies the terminator and makes a null text mean an empty name. It
  // also means that text must not point into the same field, since it would be erased before the
  // copy.
  std::memset(*field, 0, sizeof *field);
  for (size_t i = 0; text && i + 1 < sizeof *field && text[i]; ++i) (*field)[i] = text[i];
}

// The remembered session password lives only while the program runs: the block's field
// for it is kept empty, so GameInfo.rcf never holds it.
char gsNetSessionPassword[21];

// Fails when there is no install path or the result does not fit; the contents of out are then not
// to be used.
bool GameInfoPath(char* out, size_t size) {
  const char* hd = Config_GetHdPath();
  if (!hd) return false;
  const int n = std::snprintf(out, size, "%s\\Configuration\\GameInfo.rcf", hd);
  // snprintf returns the length the whole path needs, so a result equal to size already means the
  // last character was cut off. With a 1100-byte buffer the longest accepted path has 1099
  // characters.
  return n > 0 && static_cast<size_t>(n) < size;
}

}  // namespace

// ---- stored form ----

void GameInfo_Serialize(const GameInfo* info, uint8_t out[kGameInfoFileSize]) {
  // The shared walk takes a non-const block because the reader fills it, so the writer works on a
  // copy and leaves info untouched.
  GameInfo copy = *info;
  Writer w{out};
  VisitGameInfo(w, copy);
}

bool GameInfo_Parse(const uint8_t* data, size_t size, GameInfo* out) {
  // The reader is given no size, so this exact match is what keeps the walk inside data.
  if (!data || size != kGameInfoFileSize) return false;
  // Reads the version ahead of the walk, so a rejected file leaves out unchanged. The bytes are
  // joined lowest first whatever the machine's byte order: 01 02 00 00 gives 0x0201.
  const uint32_t version = static_cast<uint32_t>(data[16]) | static_cast<uint32_t>(data[17]) << 8 |
                           static_cast<uint32_t>(data[18]) << 16 | static_cast<uint32_t>(data[19]) << 24;
  if (version != kGameInfoVersion) return false;
  Reader r{data};
  VisitGameInfo(r, *out);
  return true;
}

// ---- defaults ----

void RecordTable_Reset(RecordTable* t) {
  static const char kName[4] = {'z', 'e', 'p', 0};
  for (auto& byDifficulty : t->championship) {
    for (RecordChampEntry& e : byDifficulty) {
      std::memcpy(e.name, kName, 4);
      // Only the low 18 bits are replaced, with 15 << 14 = 0x3C000; the upper bits of the word
      // survive a reset of the table. The masks in the other sections work the same way with their
      // own widths.
      e.word = (e.word & ~0x3FFFFu) | 0x3C000u;  // points 0, place 15
      e.rallyWins = e.secondPlaces = e.thirdPlaces = 0;
    }
  }
  for (auto& byRally : t->rally) {
    for (auto& byDifficulty : byRally) {
      for (RecordTimedEntry& e : byDifficulty) {
        std::memcpy(e.name, kName, 4);
        // 15 << 7 = 0x780 puts the place in bits 7 and up.
        e.word = (e.word & ~0x7FFFu) | 0x780u;  // place 15, no stages driven
        e.time = 360000;
      }
    }
  }
  for (int rally = 0; rally < 8; ++rally) {
    for (int stage = 0; stage < 11; ++stage) {
      // The table is flat with 11 stages per rally, so rally 7, stage 10 is entry 87, the last of
      // 88. Stage 10 of each rally gets its own default time and split step.
      RecordStageEntry& e = t->stageBest[rally * 11 + stage];
      std::memcpy(e.name, kName, 4);
      e.word = (e.word & ~0x7FFFFFu) | (stage == 10 ? 3072000u : 6144000u);
      for (int i = 0; i < 10; ++i) {
        const uint32_t step = stage == 10 ? 12000u : 6000u;
        t->stageSplits[rally * 11 + stage][i] = static_cast<uint16_t>(step * static_cast<uint32_t>(i));
      }
    }
  }
  for (auto& byGroup : t->challenge) {
    for (auto& byDifficulty : byGroup) {
      for (RecordTimedEntry& e : byDifficulty) {
        std::memcpy(e.name, kName, 4);
        // The place sits at the same bit 7 as in the rally table: 5 << 7 = 640.
        e.word = (e.word & ~0xFFFFu) | 640u;  // place 5, no points
      }
    }
  }
  for (int i = 0; i < 9; ++i) {
    RecordStageEntry& e = t->challengeStageBest[i];
    std::memcpy(e.name, kName, 4);
    e.word = (e.word & ~0x7FFFFFu) | 3072000u;
    for (int j = 0; j < 6; ++j) t->challengeSplits[i][j] = static_cast<uint16_t>(6000 * j);
  }
}

void GameInfo_ResetCameraDefaults() {
  gsGameInfo.camera1 = 0x18000;
  gsGameInfo.camera2 = 0x68000;
  gsGameInfo.camera3Angle = 45;
  gsGameInfo.camera4 = 0xE0000;
}

// Zeroes the block before setting the non-zero defaults, so a field not named here ends up 0, the
// screen size and stage cells included. The remembered session password is dropped too, but
// region, demo flag and other values beside the block stay.
void GameInfo_Reset() {
  GameInfo& g = gsGameInfo;
  std::memset(&g, 0, sizeof g);
  std::memset(gsNetSessionPassword, 0, sizeof gsNetSessionPassword);
  g.version = kGameInfoVersion;
  // 8 is the lowest mode that GameInfo_SetGameMode records as a network mode.
  g.lastNetMode = 8;
  g.raceOptionsWord = kRaceOptionsDefault;
  g.gameWord = kGameWordDefault;
  g.optionsWord = kOptionsDefault;
  g.netTimeLimit = 10;
  g.netCourse = 6;
  g.netLaps = 3;
  g.netFinishWait = 30;
  g.netMaxPlayers = 8;
  GameInfo_ResetCameraDefaults();
  g.defaultCameraView = 4;
  g.champProgress = kChampProgressDefault;
  RecordTable_Reset(&g.records);
  RecordTable_Reset(&g.challengeRecords1);
  RecordTable_Reset(&g.challengeRecords0);
  g.gameWord &= ~0x80000000u;
}

// Sets bits 0 and 1 in each cell. GameInfo_ApplyChampProgress then clears bit 1 where progress
// allows, so this has to run first when progress may have gone backwards.
void GameInfo_ResetStageUnlocks() { std::memset(gsGameInfo.stageUnlocks.stage, 3, sizeof gsGameInfo.stageUnlocks.stage); }

// Turns the packed championship progress into per-stage cells. For stages it opens it only clears
// bit 1, so running it twice changes nothing more, but it cannot close a stage that is already
// open.
void GameInfo_ApplyChampProgress() {
  const uint32_t p = gsGameInfo.champProgress;
  const uint32_t k = gsGameInfo.champMasks;
  const uint32_t masks = (k | k >> 5 | k >> 10) & 31u;  // any of the three 5-bit masks
  for (uint32_t r = 0; r < 8; ++r) {
    uint8_t* g = gsGameInfo.stageUnlocks.stage[r];
    auto open = [g](int from, int to) {
      // A cell of 3 becomes 1; its other bits are kept.
      for (int s = from; s <= to; ++s) g[s] &= static_cast<uint8_t>(~2u);
    };
    if (r < 4) open(0, 0);
    // The three counts nest: stages 4-7 open only in rallies that already have 0-3, and 8-9 only
    // on top of both and with bit 0 set. The default 0x11154 has counts of 1 and bit 0 clear, so
    // rally 0 gets stages 0-7 while rallies 1-3 get only stage 0.
    if (r < GetBits(p, 8, 4)) {
      open(0, 3);
      if (r < GetBits(p, 12, 4)) {
        open(4, 7);
        if ((p & 1u) && r < GetBits(p, 16, 4)) open(8, 9);
      }
    }
    if (r & 1u) {
      // Odd rallies 1, 3, 5 and 7 test mask bits 0, 1, 2 and 3. With champMasks 0x440, bit 6 folds
      // to bit 1 and bit 10 to bit 0, so masks is 3 and stage 10 opens in rallies 1 and 3.
      if (masks & (1u << ((r + 1) / 2 - 1))) open(10, 10);
    } else {
      // Even rallies get a fixed 4 in cell 10, replacing whatever was there.
      g[10] = 4;
    }
  }
}

// Rebuilds bonusActive from the chosen bonuses, so it has to be called again after the mode, the
// choices or the demo flag change. With 0x0F chosen, mode 5 leaves 0x0D, mode 4 leaves 0x04 and an
// unlisted mode keeps all of it.
void GameInfo_ApplyBonusChoices() {
  uint8_t keep = 0xFF;
  switch (GameInfo_GetGameMode()) {
    case 0:
    case 4: keep = 0x04; break;
    case 5:
    case 6: keep = 0x0D; break;
    default: break;
  }
  // Placed after the switch so that a running demo overrides the mask of any mode.
  if (gbAttractDemo) keep = 0x04;
  gsGameInfo.bonusActive = gsGameInfo.bonusChosen & keep;
}

void GameInfo_SaveBeforeDemo() {
  gsDemoBackup.gameMode = GameInfo_GetGameMode();
  gsDemoBackup.playerCount = GameInfo_GetPlayerCount();
  gsDemoBackup.difficulty = GameInfo_GetDifficulty();
  GameInfo_GetLastSelection(&gsDemoBackup.rally, &gsDemoBackup.stage);
  gsDemoBackup.opponents = Session_GetOpponentCount();
  gsDemoBackup.challengeGroup = Session_GetChallengeGroup();
  gsDemoBackup.challengeNumber = Session_GetChallengeNumber();
  gsDemoBackup.laps = Session_GetLapCount();
  gsDemoBackup.sessionStage = Session_GetStage();
  gsDemoBackup.sessionRally = Session_GetRally();
}

void GameInfo_RestoreAfterDemo() {
  // Goes through the setter, so a saved mode of 8 or more also becomes the last network mode
  // again.
  GameInfo_SetGameMode(gsDemoBackup.gameMode);
  GameInfo_SetPlayerCount(gsDemoBackup.playerCount);
  GameInfo_SetDifficulty(gsDemoBackup.difficulty);
  GameInfo_SetLastSelection(gsDemoBackup.rally, gsDemoBackup.stage);
  Session_SetOpponentCount(gsDemoBackup.opponents);
  Session_SetChallengeGroup(gsDemoBackup.challengeGroup);
  Session_SetChallengeNumber(gsDemoBackup.challengeNumber);
  Session_SetLapCount(gsDemoBackup.laps);
  Session_SetRally(gsDemoBackup.sessionRally);
  Session_SetStage(gsDemoBackup.sessionStage);
}

// ---- file ----

void GameInfo_SetDisplayHook(GameInfoDisplayHook hook) { gpfnDisplayHook = hook; }

void GameInfo_GetDisplayValues(GameInfoDisplayValues* out) {
  const uint32_t d = gsGameInfo.displayWord;
  uint32_t flags = 0;
  // Indexed by a 2-bit field, so no index can fall outside the four entries; quality 2 gives 0x18.
  static const uint32_t kQuality[4] = {0x00, 0x08, 0x18, 0x88};
  flags |= kQuality[GetBits(d, 1, 2)];
  if (d & (1u << 3)) flags |= 0x20;
  if (d & (1u << 4)) flags |= 0x40;
  // Values 0 and 3 add no filter flag.
  const uint32_t filter = GetBits(d, 18, 2);
  if (filter == 1) flags |= 0x01;
  if (filter == 2) flags |= 0x02;
  if (d & (1u << 29)) flags |= 0x04;
  *out = GameInfoDisplayValues{gsGameInfo.screenWidth, gsGameInfo.screenHeight, gsGameInfo.screenDepth,
                               static_cast<int32_t>(d & 1u), flags, static_cast<int32_t>(GetBits(d, 21, 4))};
}

// Returns 1 only when the file was accepted and the block replaced; each path that returns 0
// leaves gsGameInfo as it was.
int GameInfo_Load() {
  char path[1100];
  if (!GameInfoPath(path, sizeof path)) return 0;
  uint8_t* data = static_cast<uint8_t*>(GameFile_LoadWhole(path, 1));
  if (!data) {
    // The defaults stay and the next save writes a fresh file: a refused one is kept.
    if (GameFile_WasLastLoadRefused()) GameFile_SetAside(path, "cannot be read");
    return 0;
  }
  const uint32_t size = GameFile_GetLastLoadSize();
  GameInfo loaded;
  const bool accepted = GameInfo_Parse(data, size, &loaded);
  Util_Free(data);
  if (!accepted) {
    // GameInfo_Parse can fail here only on size or version, so a correct size means the version
    // was the reason.
    GameFile_SetAside(path, size != kGameInfoFileSize ? "has the wrong size" : "is of an unknown version");
    return 0;
  }

  // Texts that readers take as C strings always end inside their fields.
  loaded.rendererName[sizeof loaded.rendererName - 1] = 0;
  loaded.playerName1[sizeof loaded.playerName1 - 1] = 0;
  loaded.playerName2[sizeof loaded.playerName2 - 1] = 0;
  // A password an older file kept in the clear is remembered for this run and dropped
  // from the block, so the next save leaves it out.
  if (loaded.playerName2[0]) {
    // Has to come before the memset below, which wipes the source. A file without a password
    // leaves the one remembered in this run alone.
    SetName(&gsNetSessionPassword, loaded.playerName2);
    std::memset(loaded.playerName2, 0, sizeof loaded.playerName2);
  }
  gsGameInfo = loaded;

  // Runs after the block is replaced because GameInfo_GetDisplayValues reads gsGameInfo. The hook
  // gets a pointer to a local, valid only during the call.
  if (gpfnDisplayHook) {
    GameInfoDisplayValues values;
    GameInfo_GetDisplayValues(&values);
    gpfnDisplayHook(&values);
  }
  // Cheat 17 and automatic finishing do not carry over a load, even if the file has the cheat bit
  // set.
  gsGameInfo.cheatWord &= ~(1u << 17);
  gbAutoFinish = 0;
  return 1;
}

// Writes the block as it stands in memory and returns what GameFile_Save reports, or 0 when no
// path can be built.
int GameInfo_Save() {
  char path[1100];
  if (!GameInfoPath(path, sizeof path)) return 0;
  uint8_t bytes[kGameInfoFileSize];
  GameInfo_Serialize(&gsGameInfo, bytes);
  return GameFile_Save(path, 0, bytes, static_cast<uint32_t>(sizeof bytes));
}

// ---- game word ----

int GameInfo_GetLanguage() { return static_cast<int>(GetBits(gsGameInfo.gameWord, 0, 3)); }
void GameInfo_SetLanguage(int n) { SetBits(&gsGameInfo.gameWord, 0, 3, n); }
int GameInfo_GetGameMode() { return static_cast<int>(GetBits(gsGameInfo.gameWord, 3, 7)); }
void GameInfo_SetGameMode(int n) {
  SetBits(&gsGameInfo.gameWord, 3, 7, n);
  // Reads the mode back so that the test sees the stored 7 bits: 130 is kept as 2 and does not
  // count as a network mode.
  const int mode = GameInfo_GetGameMode();
  if (mode >= 8) gsGameInfo.lastNetMode = static_cast<uint8_t>(mode);
}
int GameInfo_GetDifficulty() { return static_cast<int>(GetBits(gsGameInfo.gameWord, 10, 3)); }
void GameInfo_SetDifficulty(int n) { SetBits(&gsGameInfo.gameWord, 10, 3, n); }
int GameInfo_GetPlayerCount() { return static_cast<int>(GetBits(gsGameInfo.gameWord, 13, 4)); }
void GameInfo_SetPlayerCount(int n) { SetBits(&gsGameInfo.gameWord, 13, 4, n); }
int GameInfo_GetTakeTurns() { return static_cast<int>(GetBits(gsGameInfo.gameWord, 17, 1)); }
void GameInfo_SetTakeTurns(int n) { SetBits(&gsGameInfo.gameWord, 17, 1, n); }
int GameInfo_GetSplitHorizontal() { return static_cast<int>(GetBits(gsGameInfo.gameWord, 18, 1)); }
void GameInfo_SetSplitHorizontal(int n) { SetBits(&gsGameInfo.gameWord, 18, 1, n); }
int GameInfo_IsNetworkGame() { return static_cast<int>(GetBits(gsGameInfo.gameWord, 19, 1)); }
void GameInfo_SetNetworkGame(int n) { SetBits(&gsGameInfo.gameWord, 19, 1, n); }
int GameInfo_GetKnockoutCpuLevel() { return static_cast<int>(GetBits(gsGameInfo.gameWord, 20, 3)); }
void GameInfo_SetKnockoutCpuLevel(int n) { SetBits(&gsGameInfo.gameWord, 20, 3, n); }
void GameInfo_GetLastSelection(int* rally, int* stage) {
  *rally = static_cast<int>(GetBits(gsGameInfo.gameWord, 23, 4));
  *stage = static_cast<int>(GetBits(gsGameInfo.gameWord, 27, 4));
}
// Each part has four bits, so rally and stage must lie in 0..15; larger values wrap.
void GameInfo_SetLastSelection(int rally, int stage) {
  SetBits(&gsGameInfo.gameWord, 23, 4, rally);
  SetBits(&gsGameInfo.gameWord, 27, 4, stage);
}

// ---- options word ----

int GameInfo_GetMusicVolume() { return static_cast<int>(GetBits(gsGameInfo.optionsWord, 0, 7)); }
void GameInfo_SetMusicVolume(int n) {
  SetBits(&gsGameInfo.optionsWord, 0, 7, n);
  // Unlike the other two volume setters, this one passes the change on at once, with n as given
  // and not cut to 7 bits. GameInfo_Load does not make this call for a loaded volume.
  gsCoreImports.setMusicVolume(n);
}
int GameInfo_GetEffectsVolume() { return static_cast<int>(GetBits(gsGameInfo.optionsWord, 7, 7)); }
void GameInfo_SetEffectsVolume(int n) { SetBits(&gsGameInfo.optionsWord, 7, 7, n); }
int GameInfo_GetSpeechVolume() { return static_cast<int>(GetBits(gsGameInfo.optionsWord, 14, 7)); }
void GameInfo_SetSpeechVolume(int n) { SetBits(&gsGameInfo.optionsWord, 14, 7, n); }
void GameInfo_SetOptionPair(int n) { SetBits(&gsGameInfo.optionsWord, 24, 2, n); }
void GameInfo_SetOptionFlag26(int b) { SetBits(&gsGameInfo.optionsWord, 26, 1, b); }
void GameInfo_SetOptionFlag27(int b) { SetBits(&gsGameInfo.optionsWord, 27, 1, b); }
void GameInfo_SetOptionFlag28(int b) { SetBits(&gsGameInfo.optionsWord, 28, 1, b); }
void GameInfo_SetOptionFlag29(int b) { SetBits(&gsGameInfo.optionsWord, 29, 1, b); }
int GameInfo_GetGhostEnabled() { return static_cast<int>(GetBits(gsGameInfo.optionsWord, 30, 1)); }
void GameInfo_SetGhostEnabled(int b) { SetBits(&gsGameInfo.optionsWord, 30, 1, b); }
int GameInfo_GetImperialUnits() { return static_cast<int>(GetBits(gsGameInfo.optionsWord, 31, 1)); }
void GameInfo_SetImperialUnits(int b) { SetBits(&gsGameInfo.optionsWord, 31, 1, b); }

// ---- race options ----

int GameInfo_GetDashboardStyle() { return static_cast<int>(GetBits(gsGameInfo.raceOptionsWord, 1, 2)); }
void GameInfo_SetDashboardStyle(int n) { SetBits(&gsGameInfo.raceOptionsWord, 1, 2, n); }
int GameInfo_GetLastLapCount() { return static_cast<int>(GetBits(gsGameInfo.raceOptionsWord, 3, 5)); }
void GameInfo_SetLastLapCount(int n) { SetBits(&gsGameInfo.raceOptionsWord, 3, 5, n); }
int GameInfo_GetLastOpponentCount() { return static_cast<int>(GetBits(gsGameInfo.raceOptionsWord, 8, 3)); }
void GameInfo_SetLastOpponentCount(int n) { SetBits(&gsGameInfo.raceOptionsWord, 8, 3, n); }
int GameInfo_GetDuelCatchUp() { return static_cast<int>(GetBits(gsGameInfo.raceOptionsWord, 11, 1)); }
void GameInfo_SetDuelCatchUp(int b) { SetBits(&gsGameInfo.raceOptionsWord, 11, 1, b); }
int GameInfo_GetLastRule1Count() { return static_cast<int>(GetBits(gsGameInfo.raceOptionsWord, 12, 4)); }
void GameInfo_SetLastRule1Count(int n) { SetBits(&gsGameInfo.raceOptionsWord, 12, 4, n); }
int GameInfo_GetLastRule2Count() { return static_cast<int>(GetBits(gsGameInfo.raceOptionsWord, 16, 4)); }
void GameInfo_SetLastRule2Count(int n) { SetBits(&gsGameInfo.raceOptionsWord, 16, 4, n); }

// ---- bonus options ----

namespace {
// Keeps bit numbers inside the word, since a shift by a negative or too large count is undefined
// in C++.
bool ValidBit(int n, int width) { return n >= 0 && n < width; }
// Any non-zero on sets the bit, unlike the one-bit fields written through SetBits; a bit number
// outside 0..7 is ignored.
void SetByteBit(uint8_t* byte, int n, int on) {
  if (!ValidBit(n, 8)) return;
  if (on) {
    *byte = static_cast<uint8_t>(*byte | (1u << n));
  } else {
    *byte = static_cast<uint8_t>(*byte & ~(1u << n));
  }
}
}  // namespace

// Returns the bit in place, not 0 or 1: bonus 3 gives 8. Test it for non-zero; the chosen and
// active queries below do return 0 or 1.
int GameInfo_IsBonusUnlocked(int n) { return ValidBit(n, 8) ? gsGameInfo.bonusUnlocked & (1 << n) : 0; }
void GameInfo_SetBonusUnlocked(int n, int on) { SetByteBit(&gsGameInfo.bonusUnlocked, n, on); }
int GameInfo_IsBonusChosen(int n) { return ValidBit(n, 8) ? (gsGameInfo.bonusChosen >> n) & 1 : 0; }
void GameInfo_SetBonusChosen(int n, int on) { SetByteBit(&gsGameInfo.bonusChosen, n, on); }
int GameInfo_IsBonusActive(int n) { return ValidBit(n, 8) ? (gsGameInfo.bonusActive >> n) & 1 : 0; }
int GameInfo_GetActiveBonusMask() { return gsGameInfo.bonusActive; }
void GameInfo_BackupBonusChoices() { gsGameInfo.bonusBackup = gsGameInfo.bonusChosen; }
// Restores the choices only; bonusActive follows at the next GameInfo_ApplyBonusChoices.
void GameInfo_RestoreBonusChoices() { gsGameInfo.bonusChosen = gsGameInfo.bonusBackup; }

// ---- screen and display ----

int32_t GameInfo_GetScreenWidth() { return gsGameInfo.screenWidth; }
int32_t GameInfo_GetScreenHeight() { return gsGameInfo.screenHeight; }
int32_t GameInfo_GetScreenDepth() { return gsGameInfo.screenDepth; }
void GameInfo_SetScreenWidth(int32_t v) { gsGameInfo.screenWidth = v; }
void GameInfo_SetScreenHeight(int32_t v) { gsGameInfo.screenHeight = v; }
void GameInfo_SetScreenDepth(int32_t v) { gsGameInfo.screenDepth = v; }
int GameInfo_GetWindowed() { return static_cast<int>(GetBits(gsGameInfo.displayWord, 0, 1)); }
void GameInfo_SetWindowed(int b) { SetBits(&gsGameInfo.displayWord, 0, 1, b); }
int GameInfo_GetRenderQuality() { return static_cast<int>(GetBits(gsGameInfo.displayWord, 1, 2)); }
void GameInfo_SetRenderQuality(int n) { SetBits(&gsGameInfo.displayWord, 1, 2, n); }
void GameInfo_SetSimpleShadows(int b) { SetBits(&gsGameInfo.displayWord, 3, 1, b); }
int GameInfo_GetDisplayFlag4() { return static_cast<int>(GetBits(gsGameInfo.displayWord, 4, 1)); }
void GameInfo_SetDisplayFlag4(int b) { SetBits(&gsGameInfo.displayWord, 4, 1, b); }
int GameInfo_GetDisplayDevice() { return static_cast<int>(GetBits(gsGameInfo.displayWord, 5, 4)); }
void GameInfo_SetDisplayDevice(int n) { SetBits(&gsGameInfo.displayWord, 5, 4, n); }
int GameInfo_GetDisplayDriver() { return static_cast<int>(GetBits(gsGameInfo.displayWord, 9, 4)); }
int GameInfo_GetTextureFilter() { return static_cast<int>(GetBits(gsGameInfo.displayWord, 18, 2)); }
void GameInfo_SetTextureFilter(int n) { SetBits(&gsGameInfo.displayWord, 18, 2, n); }
int GameInfo_GetDrawDistance() { return static_cast<int>(GetBits(gsGameInfo.displayWord, 21, 4)); }
void GameInfo_SetDrawDistance(int n) { SetBits(&gsGameInfo.displayWord, 21, 4, n); }
int GameInfo_GetEffectsDetail() { return static_cast<int>(GetBits(gsGameInfo.displayWord, 25, 2)); }
void GameInfo_SetEffectsDetail(int n) { SetBits(&gsGameInfo.displayWord, 25, 2, n); }
int GameInfo_GetLowDetail() { return static_cast<int>(GetBits(gsGameInfo.displayWord, 27, 2)); }
void GameInfo_SetLowDetail(int n) { SetBits(&gsGameInfo.displayWord, 27, 2, n); }
int GameInfo_GetShowFps() { return static_cast<int>(GetBits(gsGameInfo.displayWord, 29, 1)); }
int GameInfo_GetTextureDetail() { return static_cast<int>(GetBits(gsGameInfo.detailWord, 0, 2)); }
void GameInfo_SetTextureDetail(int n) { SetBits(&gsGameInfo.detailWord, 0, 2, n); }

// ---- cameras ----

void GameInfo_GetCameraDefaults(int32_t values[3], uint16_t* angle, int32_t* value) {
  // The block has no field for the first value, so it reads as 0, and GameInfo_SetCameraDefaults
  // ignores record[0].
  values[0] = 0;
  values[1] = gsGameInfo.camera1;
  values[2] = gsGameInfo.camera2;
  *angle = gsGameInfo.camera3Angle;
  *value = gsGameInfo.camera4;
}
void GameInfo_SetCameraDefaults(const int32_t record[3], uint16_t angle, int32_t value) {
  gsGameInfo.camera1 = record[1];
  gsGameInfo.camera2 = record[2];
  gsGameInfo.camera3Angle = angle;
  gsGameInfo.camera4 = value;
}
int32_t GameInfo_GetDefaultCameraView() { return gsGameInfo.defaultCameraView; }
void GameInfo_SetDefaultCameraView(int32_t v) { gsGameInfo.defaultCameraView = v; }

// ---- progress, records, cheats, stages, names ----

uint32_t* GameInfo_GetChampProgress() { return &gsGameInfo.champProgress; }
// Points into the live block: writes take effect at once, and a load or reset changes the contents
// under a pointer held elsewhere.
RecordTable* GameInfo_GetRecordTable() { return &gsGameInfo.records; }
// Any n other than 0 selects table 1.
RecordTable* GameInfo_GetChallengeRecordTable(int n) {
  return n == 0 ? &gsGameInfo.challengeRecords0 : &gsGameInfo.challengeRecords1;
}
int GameInfo_IsCheatOn(int n) { return ValidBit(n, 32) ? static_cast<int>((gsGameInfo.cheatWord >> n) & 1u) : 0; }
// Returns the new state, 1 or 0; an n outside 0..31 changes nothing and returns 0.
int GameInfo_ToggleCheat(int n) {
  if (!ValidBit(n, 32)) return 0;
  gsGameInfo.cheatWord ^= 1u << n;
  return GameInfo_IsCheatOn(n);
}

namespace {
// The range check is on the flat index, not on each part, so callers must keep stage within 0..10:
// rally 0, stage 11 is index 11, which is rally 1, stage 0.
uint8_t* StageCell(int rally, int stage) {
  const long index = static_cast<long>(rally) * 11 + stage;
  if (index < 0 || index >= 88) return nullptr;
  return &gsGameInfo.stageUnlocks.stage[0][0] + index;
}
}  // namespace

int GameInfo_GetStageUnlock(int rally, int stage) {
  const uint8_t* cell = StageCell(rally, stage);
  return cell ? *cell : 0;
}
void GameInfo_SetStageUnlock(int rally, int stage, int value) {
  uint8_t* cell = StageCell(rally, stage);
  if (cell) *cell = static_cast<uint8_t>(value);
}
char* GameInfo_GetPlayerName1() { return gsGameInfo.playerName1; }
char* GameInfo_GetPlayerName2() { return gsGameInfo.playerName2; }
void GameInfo_SetPlayerName1(const char* text) { SetName(&gsGameInfo.playerName1, text); }
void GameInfo_SetPlayerName2(const char* text) { SetName(&gsGameInfo.playerName2, text); }
const char* GameInfo_GetNetSessionName() { return gsGameInfo.playerName1; }
// Shares its field with player name 1, so setting either one replaces the other, and both are
// saved.
void GameInfo_SetNetSessionName(const char* text) { SetName(&gsGameInfo.playerName1, text); }
const char* GameInfo_GetNetSessionPassword() { return gsNetSessionPassword; }
// Goes to the variable beside the block, so GameInfo_Save does not write it.
void GameInfo_SetNetSessionPassword(const char* text) { SetName(&gsNetSessionPassword, text); }

// ---- network race options ----

int32_t GameInfo_GetNetTimeLimit() { return gsGameInfo.netTimeLimit; }
void GameInfo_SetNetTimeLimit(int32_t v) { gsGameInfo.netTimeLimit = v; }
int GameInfo_GetLastNetMode() { return gsGameInfo.lastNetMode; }
int32_t GameInfo_GetNetCourse() { return gsGameInfo.netCourse; }
void GameInfo_SetNetCourse(int32_t v) { gsGameInfo.netCourse = v; }
int32_t GameInfo_GetNetLaps() { return gsGameInfo.netLaps; }
void GameInfo_SetNetLaps(int32_t v) { gsGameInfo.netLaps = v; }
int32_t GameInfo_GetNetFinishWait() { return gsGameInfo.netFinishWait; }
void GameInfo_SetNetFinishWait(int32_t v) { gsGameInfo.netFinishWait = v; }
int32_t GameInfo_GetNetMaxPlayers() { return gsGameInfo.netMaxPlayers; }
void GameInfo_SetNetMaxPlayers(int32_t v) { gsGameInfo.netMaxPlayers = v; }

// ---- values of the running program ----

int GameInfo_GetRegion() { return gnRegion; }
void GameInfo_SetRegion(int region) { gnRegion = region; }
const char* GameInfo_GetRegionFolder() {
  // Same region order as kCounts below; a new region needs an entry in both tables and a higher
  // limit in both checks.
  static const char* const kFolders[4] = {"\\Europe\\", "\\Usa\\", "\\Japan\\", "\\Poland\\"};
  return gnRegion >= 0 && gnRegion < 4 ? kFolders[gnRegion] : "";
}
// Call after GameInfo_SetRegion. A region outside 0..3 leaves the earlier count in place.
void GameInfo_SetRegionLanguageCount() {
  static const int kCounts[4] = {5, 3, 1, 1};
  if (gnRegion >= 0 && gnRegion < 4) gnRegionLanguageCount = kCounts[gnRegion];
}
int GameInfo_GetRegionLanguageCount() { return gnRegionLanguageCount; }
int GameInfo_IsAttractDemo() { return gbAttractDemo; }
void GameInfo_SetAttractDemo(int b) { gbAttractDemo = b; }
int GameInfo_GetAutoFinish() { return gbAutoFinish; }
void GameInfo_SetAutoFinish(int b) { gbAutoFinish = b; }
void GameInfo_SetMenuInputMode(int n) { gnMenuInputFlag = gnMenuInputMode = n; }
void GameInfo_SetMenuInputFlag(int n) { gnMenuInputFlag = n; }
int GameInfo_GetMenuInputMode() { return gnMenuInputMode; }
int GameInfo_GetMenuInputFlag() { return gnMenuInputFlag; }
// Keeps the low 32 bits of the tick count, so elapsed time should be taken as an unsigned 32-bit
// difference, which stays right across a wrap.
void GameInfo_MarkIdleTime() { gnIdleMark = static_cast<uint32_t>(Host_GetTicks()); }
uint32_t GameInfo_GetIdleMark() { return gnIdleMark; }

// Drops the pointer without freeing it, so it belongs at start-up, before any scratch memory is
// held. It also registers the release for clean-up.
void GameInfo_InitScratch() {
  gpScratch = nullptr;
  gnScratchSize = 0;
  Cleanup_Push(GameInfo_FreeScratch);
}
int GameInfo_FreeScratch() {
  Util_Free(gpScratch);
  // Cleared so that a second call does not hand the same block to Util_Free again.
  gpScratch = nullptr;
  gnScratchSize = 0;
  return 1;
}
// size may be null. The memory stays owned here, so callers must not free it or use it after
// GameInfo_FreeScratch.
void* GameInfo_GetScratch(uint32_t* size) {
  if (size) *size = gnScratchSize;
  return gpScratch;
}

int Util_CountSetBits(uint32_t word) { return __builtin_popcount(word); }

namespace {
// Out-of-range items give 0, which the two maps below also return for item 0, so there the result
// alone cannot tell the cases apart.
int FromTable(const int* table, int count, int i) { return i >= 0 && i < count ? table[i] : 0; }
}  // namespace

int Service_GetItemMapA(int i) {
  // Items 4 and 5 both map to 5, and 2 and 6 never come out, so the map cannot be reversed.
  static const int kMap[7] = {0, 1, 3, 4, 5, 5, 7};
  return FromTable(kMap, 7, i);
}
int Service_GetItemMapB(int i) {
  static const int kMap[7] = {0, 1, 2, 3, 4, 5, 6};
  return FromTable(kMap, 7, i);
}
int Service_GetItemTextId(int i) {
  // The ids start at 1, so here a 0 does mean an item outside 0..7.
  static const int kMap[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  return FromTable(kMap, 8, i);
}
