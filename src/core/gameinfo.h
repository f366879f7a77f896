// The game-info block: the persistent record of options and progress, kept whole in
// Configuration\GameInfo.rcf, with one accessor per field.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Best-time tables ----
struct RecordChampEntry {
  char name[4];
  uint32_t word;  // bits 7-13 points, 14-17 place
  uint8_t rallyWins, secondPlaces, thirdPlaces, reserved;
};
static_assert(sizeof(RecordChampEntry) == 12);

struct RecordTimedEntry {
  char name[4];
  uint32_t word;
  uint32_t time;  // hundredths
};
static_assert(sizeof(RecordTimedEntry) == 12);

struct RecordStageEntry {
  char name[4];
  uint32_t word;  // bits 7-22 time in hundredths
};
static_assert(sizeof(RecordStageEntry) == 8);

struct RecordTable {
  RecordChampEntry championship[3][5];     // difficulty, rank
  RecordTimedEntry rally[8][3][5];         // rally, difficulty, rank
  RecordStageEntry stageBest[8 * 11];      // rally * 11 + stage
  uint16_t stageSplits[8 * 11][10];
  RecordTimedEntry challenge[3][3][5];     // group, difficulty, rank
  RecordStageEntry challengeStageBest[9];  // group * 3 + number
  uint16_t challengeSplits[9][6];
};
static_assert(sizeof(RecordTable) == 4804);
static_assert(offsetof(RecordTable, rally) == 180 && offsetof(RecordTable, stageBest) == 1620);
static_assert(offsetof(RecordTable, stageSplits) == 2324 && offsetof(RecordTable, challenge) == 4084);
static_assert(offsetof(RecordTable, challengeStageBest) == 4624 && offsetof(RecordTable, challengeSplits) == 4696);

// Byte [rally][stage]: bit 1 set = closed; 4 = a stage the rally does not have.
struct StageUnlockGrid {
  uint8_t stage[8][11];
};
static_assert(sizeof(StageUnlockGrid) == 88);

// ---- The block ----
inline constexpr uint32_t kGameInfoVersion = 17;
inline constexpr size_t kGameInfoFileSize = 14748;

struct GameInfo {
  uint8_t zero0[16];
  uint32_t version;
  uint32_t gameWord;
  uint32_t optionsWord;
  uint32_t raceOptionsWord;
  uint8_t bonusUnlocked;
  uint8_t bonusChosen;
  uint8_t bonusActive;
  uint8_t bonusBackup;
  int32_t screenWidth;
  int32_t screenHeight;
  int32_t screenDepth;
  uint32_t displayWord;
  uint32_t detailWord;
  char rendererName[80];
  int32_t camera1;
  int32_t camera2;
  int32_t camera4;
  uint16_t camera3Angle;
  uint16_t zero150;
  int32_t defaultCameraView;
  uint32_t champProgress;
  uint32_t champMasks;
  RecordTable records;
  RecordTable challengeRecords1;  // argument 1 (and any but 0)
  RecordTable challengeRecords0;  // argument 0
  uint32_t cheatWord;
  uint32_t reserved;
  StageUnlockGrid stageUnlocks;
  char playerName1[21];
  char playerName2[21];
  uint8_t zero14714[2];
  int32_t netTimeLimit;
  uint8_t lastNetMode;
  uint8_t zero14721[3];
  int32_t netCourse;
  int32_t netLaps;
  int32_t netFinishWait;
  int32_t netMaxPlayers;
  uint8_t zero14740[8];
};
static_assert(sizeof(GameInfo) == kGameInfoFileSize);
static_assert(offsetof(GameInfo, version) == 16 && offsetof(GameInfo, bonusUnlocked) == 32);
static_assert(offsetof(GameInfo, screenWidth) == 36 && offsetof(GameInfo, rendererName) == 56);
static_assert(offsetof(GameInfo, camera1) == 136 && offsetof(GameInfo, camera3Angle) == 148);
static_assert(offsetof(GameInfo, defaultCameraView) == 152 && offsetof(GameInfo, records) == 164);
static_assert(offsetof(GameInfo, challengeRecords1) == 4968 && offsetof(GameInfo, challengeRecords0) == 9772);
static_assert(offsetof(GameInfo, cheatWord) == 14576 && offsetof(GameInfo, stageUnlocks) == 14584);
static_assert(offsetof(GameInfo, playerName1) == 14672 && offsetof(GameInfo, playerName2) == 14693);
static_assert(offsetof(GameInfo, netTimeLimit) == 14716 && offsetof(GameInfo, lastNetMode) == 14720);
static_assert(offsetof(GameInfo, netCourse) == 14724 && offsetof(GameInfo, netMaxPlayers) == 14736);

extern GameInfo gsGameInfo;
// The bytes last loaded or written: the file is rewritten only when the block differs.
extern GameInfo gsGameInfoSaved;

// The stored form, little-endian field by field. Parse accepts only the exact size and
// version; a refused input leaves *out untouched.
void GameInfo_Serialize(const GameInfo* info, uint8_t out[kGameInfoFileSize]);
bool GameInfo_Parse(const uint8_t* data, size_t size, GameInfo* out);

void GameInfo_Reset();
void GameInfo_ResetCameraDefaults();
void GameInfo_ResetStageUnlocks();
void GameInfo_ApplyChampProgress();
void GameInfo_ApplyBonusChoices();
void GameInfo_SaveBeforeDemo();
void GameInfo_RestoreAfterDemo();
void RecordTable_Reset(RecordTable* table);

// 1 when GameInfo.rcf was accepted; otherwise the block keeps what it held.
int GameInfo_Load();
// Writes the whole block to GameInfo.rcf atomically: 1 saved, 2 not saved but the old
// file is still there, 0 not saved and no file.
int GameInfo_Save();

// What a loaded block carries into the display record, which the device layer owns.
struct GameInfoDisplayValues {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t windowed;
  uint32_t flagBits;  // replaces display flag bits 0x01-0x80
  int32_t drawDistanceLevel;
};
using GameInfoDisplayHook = void (*)(const GameInfoDisplayValues* values);
void GameInfo_SetDisplayHook(GameInfoDisplayHook hook);  // called by each accepted load
void GameInfo_GetDisplayValues(GameInfoDisplayValues* out);

// ---- Game word ----
int GameInfo_GetLanguage();
void GameInfo_SetLanguage(int n);
int GameInfo_GetGameMode();
void GameInfo_SetGameMode(int n);  // modes 8 and above also become the last network mode
int GameInfo_GetDifficulty();
void GameInfo_SetDifficulty(int n);
int GameInfo_GetPlayerCount();
void GameInfo_SetPlayerCount(int n);
int GameInfo_GetTakeTurns();
void GameInfo_SetTakeTurns(int n);
int GameInfo_GetSplitHorizontal();
void GameInfo_SetSplitHorizontal(int n);
int GameInfo_IsNetworkGame();
void GameInfo_SetNetworkGame(int n);
int GameInfo_GetKnockoutCpuLevel();
void GameInfo_SetKnockoutCpuLevel(int n);
void GameInfo_GetLastSelection(int* rally, int* stage);
void GameInfo_SetLastSelection(int rally, int stage);

// ---- Options word ----
int GameInfo_GetMusicVolume();
void GameInfo_SetMusicVolume(int n);
int GameInfo_GetEffectsVolume();
void GameInfo_SetEffectsVolume(int n);
int GameInfo_GetSpeechVolume();
void GameInfo_SetSpeechVolume(int n);
void GameInfo_SetOptionPair(int n);
void GameInfo_SetOptionFlag26(int b);
void GameInfo_SetOptionFlag27(int b);
void GameInfo_SetOptionFlag28(int b);
void GameInfo_SetOptionFlag29(int b);
int GameInfo_GetGhostEnabled();
void GameInfo_SetGhostEnabled(int b);
int GameInfo_GetImperialUnits();
void GameInfo_SetImperialUnits(int b);

// ---- Remembered race options ----
int GameInfo_GetDashboardStyle();
void GameInfo_SetDashboardStyle(int n);
int GameInfo_GetLastLapCount();
void GameInfo_SetLastLapCount(int n);
int GameInfo_GetLastOpponentCount();
void GameInfo_SetLastOpponentCount(int n);
int GameInfo_GetDuelCatchUp();
void GameInfo_SetDuelCatchUp(int b);
int GameInfo_GetLastRule1Count();
void GameInfo_SetLastRule1Count(int n);
int GameInfo_GetLastRule2Count();
void GameInfo_SetLastRule2Count(int n);

// ---- Bonus options (bit n, 0-7) ----
int GameInfo_IsBonusUnlocked(int n);  // the masked bit itself
void GameInfo_SetBonusUnlocked(int n, int on);
int GameInfo_IsBonusChosen(int n);    // 0 or 1
void GameInfo_SetBonusChosen(int n, int on);
int GameInfo_IsBonusActive(int n);    // 0 or 1
int GameInfo_GetActiveBonusMask();
void GameInfo_BackupBonusChoices();
void GameInfo_RestoreBonusChoices();

// ---- Screen and display ----
int32_t GameInfo_GetScreenWidth();
int32_t GameInfo_GetScreenHeight();
int32_t GameInfo_GetScreenDepth();
void GameInfo_SetScreenWidth(int32_t v);
void GameInfo_SetScreenHeight(int32_t v);
void GameInfo_SetScreenDepth(int32_t v);
int GameInfo_GetWindowed();
void GameInfo_SetWindowed(int b);
int GameInfo_GetRenderQuality();
void GameInfo_SetRenderQuality(int n);
void GameInfo_SetSimpleShadows(int b);
int GameInfo_GetDisplayFlag4();
void GameInfo_SetDisplayFlag4(int b);
int GameInfo_GetDisplayDevice();
void GameInfo_SetDisplayDevice(int n);
int GameInfo_GetDisplayDriver();
int GameInfo_GetTextureFilter();
void GameInfo_SetTextureFilter(int n);
int GameInfo_GetDrawDistance();
void GameInfo_SetDrawDistance(int n);
int GameInfo_GetEffectsDetail();
void GameInfo_SetEffectsDetail(int n);
int GameInfo_GetLowDetail();
void GameInfo_SetLowDetail(int n);
int GameInfo_GetShowFps();
int GameInfo_GetTextureDetail();
void GameInfo_SetTextureDetail(int n);

// ---- Cameras ----
// values gets 0, default 1, default 2; the setter takes defaults 1 and 2 from record[1], record[2].
void GameInfo_GetCameraDefaults(int32_t values[3], uint16_t* angle, int32_t* value);
void GameInfo_SetCameraDefaults(const int32_t record[3], uint16_t angle, int32_t value);
int32_t GameInfo_GetDefaultCameraView();
void GameInfo_SetDefaultCameraView(int32_t v);

// ---- Progress, records, cheats, stages, names ----
uint32_t* GameInfo_GetChampProgress();  // the progress word, then the masks word
RecordTable* GameInfo_GetRecordTable();
RecordTable* GameInfo_GetChallengeRecordTable(int n);
int GameInfo_IsCheatOn(int n);    // 0 or 1; bits 0-31
int GameInfo_ToggleCheat(int n);  // 1 when the cheat is now on
// rally * 11 + stage must lie within the 88-byte grid: reads outside give 0, writes are ignored.
int GameInfo_GetStageUnlock(int rally, int stage);
void GameInfo_SetStageUnlock(int rally, int stage, int value);
char* GameInfo_GetPlayerName1();
char* GameInfo_GetPlayerName2();
void GameInfo_SetPlayerName1(const char* text);  // at most 20 characters are kept
void GameInfo_SetPlayerName2(const char* text);

// ---- Network race options ----
int32_t GameInfo_GetNetTimeLimit();
void GameInfo_SetNetTimeLimit(int32_t v);
int GameInfo_GetLastNetMode();
int32_t GameInfo_GetNetCourse();
void GameInfo_SetNetCourse(int32_t v);
int32_t GameInfo_GetNetLaps();
void GameInfo_SetNetLaps(int32_t v);
int32_t GameInfo_GetNetFinishWait();
void GameInfo_SetNetFinishWait(int32_t v);
int32_t GameInfo_GetNetMaxPlayers();
void GameInfo_SetNetMaxPlayers(int32_t v);
// The name and password of the last hosted session, at most 20 characters each. The name
// is stored in the block (the first remembered name); the password is kept for this run
// only and never written to the file.
const char* GameInfo_GetNetSessionName();
void GameInfo_SetNetSessionName(const char* text);
const char* GameInfo_GetNetSessionPassword();
void GameInfo_SetNetSessionPassword(const char* text);

// ---- Values of the running program, never saved ----
int GameInfo_GetRegion();  // 0 Europe, 1 USA, 2 Japan, 3 Poland
void GameInfo_SetRegion(int region);
const char* GameInfo_GetRegionFolder();  // "\Europe\" ...; "" for an unknown region
void GameInfo_SetRegionLanguageCount();
int GameInfo_GetRegionLanguageCount();
int GameInfo_IsAttractDemo();
void GameInfo_SetAttractDemo(int b);
int GameInfo_GetAutoFinish();
void GameInfo_SetAutoFinish(int b);
void GameInfo_SetMenuInputMode(int n);  // both copies
void GameInfo_SetMenuInputFlag(int n);  // the input layer's copy only
int GameInfo_GetMenuInputMode();
int GameInfo_GetMenuInputFlag();
void GameInfo_MarkIdleTime();
uint32_t GameInfo_GetIdleMark();
void GameInfo_InitScratch();
int GameInfo_FreeScratch();  // cleanup callback
void* GameInfo_GetScratch(uint32_t* size);

int Util_CountSetBits(uint32_t word);

// Index maps of the service area's item lists; 0 outside the tables.
int Service_GetItemMapA(int i);
int Service_GetItemMapB(int i);
int Service_GetItemTextId(int i);
