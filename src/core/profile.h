// Player profiles: four in memory, each stored whole as one .pps file in the pps folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/session.h"

// Current-game results.
struct ProfileGameResults {
  uint32_t champWord;
  uint32_t champPoints;
  uint8_t rallyWins, secondPlaces, thirdPlaces, reserved;
  uint32_t rallyWord;
  uint32_t rallyTime;
  uint32_t lastStageTime;
  uint32_t challengeWord;
  uint32_t challengeTime;
  uint32_t challengeStageTime;
};
static_assert(sizeof(ProfileGameResults) == 36);

// Personal bests; each entry starts with its flag word (bit 7 = the entry exists).
struct ProfileBestEntry {
  uint32_t flags;
  uint32_t word;
  uint32_t value;
};
static_assert(sizeof(ProfileBestEntry) == 12);
struct ProfileStageBest {
  uint32_t flags;
  uint32_t time;
};
static_assert(sizeof(ProfileStageBest) == 8);
struct ProfileRecords {
  ProfileBestEntry championship[3];  // difficulty
  uint32_t reserved[3];
  ProfileBestEntry rally[8][3];      // rally, difficulty
  ProfileStageBest stage[8][12];     // rally, stage
  ProfileBestEntry challenge[3][3];  // group, difficulty
  ProfileStageBest challengeStage[3][3];  // group, number
};
static_assert(sizeof(ProfileRecords) == 1284);

// Filled by the race code; read as 32-bit values.
struct ProfileStats {
  int32_t values[40];
};
static_assert(sizeof(ProfileStats) == 160);

inline constexpr size_t kProfileFileSize = 1616;
inline constexpr int kProfileCount = 4;

struct PlayerProfile {
  uint8_t reserved0[16];
  char name[4];
  // Bits 0-7 year, 8-11 month, 12-15 first random field, 16-20 day, 21 temporary
  // (memory only), 22-27 second random field.
  uint32_t idWord;
  uint8_t unlockCount, medalCount, awardCount, summaryReserved;
  char fullName[48];
  uint32_t unlockWord;
  uint32_t reserved80;
  uint32_t carWord;  // bits 0-4 car, 5 gearbox, 6 slot bit 25, 7-14 use counter
  int32_t cameraView;
  uint32_t optionFields;  // bits 0-12
  ProfileGameResults results;
  ProfileRecords records;
  uint8_t optionByte;  // bit 4 shows the dashboard
  uint8_t reserved1417[3];
  ProfileStats stats;
  uint32_t medalWordA;
  uint32_t medalWordB;
  CameraSetup camera;
  uint8_t reserved1608[8];
};
static_assert(sizeof(PlayerProfile) == kProfileFileSize);
static_assert(offsetof(PlayerProfile, name) == 16 && offsetof(PlayerProfile, idWord) == 20);
static_assert(offsetof(PlayerProfile, unlockCount) == 24 && offsetof(PlayerProfile, fullName) == 28);
static_assert(offsetof(PlayerProfile, unlockWord) == 76 && offsetof(PlayerProfile, carWord) == 84);
static_assert(offsetof(PlayerProfile, cameraView) == 88 && offsetof(PlayerProfile, optionFields) == 92);
static_assert(offsetof(PlayerProfile, results) == 96 && offsetof(PlayerProfile, records) == 132);
static_assert(offsetof(PlayerProfile, optionByte) == 1416 && offsetof(PlayerProfile, stats) == 1420);
static_assert(offsetof(PlayerProfile, medalWordA) == 1580 && offsetof(PlayerProfile, camera) == 1588);

// One listed .pps file: the same 12 bytes as file bytes 16-27.
struct ProfileListEntry {
  char name[4];
  uint32_t idWord;
  uint32_t summary;  // bytes 24-27 as a little-endian word
};
static_assert(sizeof(ProfileListEntry) == 12);

inline constexpr uint32_t kProfileDefaultIdWord = 0x1017E;  // day 1, month 1, year 126
inline constexpr uint32_t kProfileTemporaryBit = 1u << 21;

extern PlayerProfile gaPlayerProfiles[kProfileCount];
extern uint8_t gabProfileDirty[kProfileCount];
extern uint32_t ganProfileBoundTime[kProfileCount];

// The stored form, little-endian field by field. Parse accepts only the exact size; a
// refused input leaves *out untouched. The name and full name always end inside their
// fields after a parse.
void Profile_Serialize(const PlayerProfile* profile, uint8_t out[kProfileFileSize]);
bool Profile_Parse(const uint8_t* data, size_t size, PlayerProfile* out);

void Profile_ResetAll();
void Profile_ResetForSlot(int slot);
void Profile_SetDefaults(PlayerProfile* profile);  // the fresh-profile defaults, option byte 0
int Profile_GetIndex(const PlayerProfile* profile);  // 0-3, or -1
void Profile_MarkDirty(PlayerProfile* profile);
int Profile_IsTemporary(const PlayerProfile* profile);
void PlayerSlot_AssignProfile(int slot, int index);  // -1 picks one
bool Profile_LoadIntoSlot(int slot, int listIndex);

// The file name "<hd>\pps\<name><dd><mm><yy><rr>.pps"; false when there is no HD path
// or it does not fit.
bool Profile_MakePath(const char* name, uint32_t idWord, char* out, size_t size);
bool Profile_Save(const PlayerProfile* profile);
bool Profile_SaveSlotIfChanged(int slot);
void Profile_SaveDirty();
void Profile_SaveAllDirty();

void Profile_ScanFiles();
int Profile_ClearList();  // cleanup callback
int Profile_GetListCount();
const ProfileListEntry* Profile_GetListEntry(int n);  // null outside the list
const char* Profile_BuildPath(const ProfileListEntry* entry);  // static buffer; "" on failure
void* Profile_ReadFile(const char* path);  // whole file or null; Util_Free it
bool Profile_ReadListEntry(ProfileListEntry* out, const char* path);

int Profile_CountUnassigned();
int Profile_GetUnassignedIndex(int n);
const char* Profile_GetUnassignedName(int n);
void Profile_AgeActive();

bool PlayerSlot_UnlockItem(int slot, int n);
int PlayerSlot_IsCarUnlocked(int slot, int n, int cheatsAllowed);
void PlayerSlot_AwardChampMedal(int slot, int place);
// A challenge medal of the current difficulty (groupFlag: the second group's bits).
void PlayerSlot_AwardChallengeMedal(int slot, int groupFlag, int place);
void PlayerSlot_AwardRallyMedal(int slot, int rally, int place);
int PlayerSlot_GetChampMedal(int slot, int difficulty);
int PlayerSlot_GetRallyMedal(int slot, int rally, int difficulty);
int PlayerSlot_GetChallengeMedal(int slot, int secondFlag, int kind);
int PlayerSlot_HasAllSilver(int slot);
// Opens the car (bit `car` of the unlock word) in the profile; cars outside 0-31 are ignored.
void Profile_UnlockCar(PlayerProfile* profile, int car);
