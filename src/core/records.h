// Records and best times: the players' current-game results and personal bests in their
// profiles, the shared best-time table of the game-info block and the flags that tell
// the results screens what was newly set.
#pragma once

#include <cstdint>

struct RecordTable;

// Bytes 0-3 mark a new stage, rally, championship or challenge best.
struct RecordFlags {
  uint8_t newStage;
  uint8_t newRally;
  uint8_t newChamp;
  uint8_t newChallenge;
  uint16_t stageBits;
  uint16_t rallyBits;
  uint16_t awardCount;
};
static_assert(sizeof(RecordFlags) == 10);

inline constexpr int kRecordsDefaultBestStage = 360000;

// ---- Records context ----
void Records_ResetStageStats();
void Records_NoteStage();
// The best time (hundredths) of the challenge last noted: group x 3 + number in the
// challenge part of the record table; 0 for a noted challenge outside it.
uint16_t Records_GetChallengeBestTime();
void Records_ClearStageFlags();
// challengeFlags: the race's challenge-record flag per player slot (kPlayerSlotCount).
void Records_MarkStageRecords(const int* challengeFlags, int sharedChallengeFlag);
void Records_TallyAwards();
RecordFlags* Records_GetFlags(int player);  // null outside 0-15
RecordFlags* Records_GetSharedFlags();

// ---- Current-game results (player = human player slot) ----
void Results_ClearStageCounter(int player);
void Results_CountStage(int player, int skip);
uint32_t* Results_GetRallyWord(int player);
void Results_ClearChampPoints(int player);
void Results_AddChampPoints(int player, int points, int place);
void Results_SetStageTime(int player, int time);
uint32_t* Results_GetStageTime(int player);
void Results_SetRally(int player, int time, int place, int points);
void Results_SetChampionship(int player, int place, int points);
void Results_SetChallenge(int player, int place, int points, int time);
void Results_SetChallengeStageTime(int player, int time);

// ---- Personal bests; a written best sets its byte in *flags (null sets none) ----
void Records_UpdateStageBest(int player, RecordFlags* flags);
void Records_UpdateRallyBest(int player, RecordFlags* flags);
void Records_UpdateChampBest(int player, RecordFlags* flags);
void Records_UpdateChallengeBest(int player, RecordFlags* flags);
void Records_UpdateChallengeStageBest(int player);
// 1 when the player's current challenge time is its first or a lower personal best,
// which it then becomes.
int Records_UpdatePersonalBest(int player);

// ---- Lap records of the challenge games ----
// The lap (hundredths) becomes the player's current challenge time, keyed by the
// session's challenge.
void Records_SetCurrentLapTime(int player, int time);
// 1 when the current time beats the game's record of the challenge, which then takes
// it with the lap's six splits (hundredths), the player's name and car.
int Records_UpdateChallengeRecord(const int* lapSplits, int player);
// 1 when the current time is the stage's best of this session, which it then becomes.
int Records_UpdateSessionBest(int player);

// ---- Shared table (the game-info block's main table) ----
// splits: the car's 10 timing-line times; laps: its 6 lap values, finishLine the stage's
// timing-line count.
bool Records_UpdateStageTable(int player, const char* name, const int* splits);
bool Records_UpdateChallengeStageTable(int player, const int* laps, int finishLine);
// 0 not placed, 1 new first place, 2 another place.
int Records_UpdateRallyTable(int player, const char* name);
int Records_UpdateChampTable(int player, const char* name);
int Records_UpdateChallengeTable(int player, const char* name);
bool Records_IsGameBestStage(int player);
bool Records_IsGameBestChallengeStage(int player);
void Records_LoadStageBests();
int Records_GetLastSplit(int n);  // 0 outside 0-9

// ---- Best-time codes of player slot 0's personal bests ----
inline constexpr int kBestTimeCodeSize = 25;
enum BestTimeCodeKind { kCodeStage, kCodeRally, kCodeChamp, kCodeChallenge, kCodeChallengeStage };
void Records_BuildBestTimeCodes();
// "" for an entry without a record and outside the table (88 stage, 24 rally,
// 3 championship, 6 challenge, 8 challenge stage codes).
const char* Records_GetBestTimeCode(int kind, int n);

// ---- Copies of single entries ----
void Records_CopyStageWord(uint32_t* to, const uint32_t* from);
void Records_CopyChampEntry(RecordTable* to, int toDifficulty, int toRank, const RecordTable* from,
                            int fromDifficulty, int fromRank);
void Records_CopyRallyEntry(RecordTable* to, int rally, int difficulty, int toRank, const RecordTable* from,
                            int fromRank);
void Records_CopyChallengeEntry(RecordTable* to, int group, int difficulty, int toRank, const RecordTable* from,
                                int fromRank);

// The code of one packed record and its check byte: the mixed value's decimal digits,
// least significant first (none for 0), then five check digits; at most 15 digits and
// the terminator (out must hold kBestTimeCodeTextSize bytes). Returns the digit count.
inline constexpr int kBestTimeCodeTextSize = 20;
int Records_MakeBestTimeCode(uint32_t packed, uint8_t check, char* out);
// The built code strings, digits in groups of four; "" where there is no record.
const char* Records_GetStageCode(int rally, int stage);
const char* Records_GetRallyCode(int rally, int difficulty);
const char* Records_GetChampionshipCode(int difficulty);
const char* Records_GetArcadeCode(int series, int difficulty);
const char* Records_GetCourseCode(int course);
