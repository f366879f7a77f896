// Saved sessions: a rally or championship frozen between two stages, one fixed record
// per file in the gamesave folder, and the list of them that the menus show.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/profile.h"
#include "core/session.h"

inline constexpr size_t kSavedSessionSize = 2036;
inline constexpr size_t kSaveFileNameSize = 256;

struct SavedSlotEntry {
  uint32_t wordA;  // bits 0-5 car, 6 gearbox (humans), 7-13 championship points
  uint32_t wordB;  // rally time in hundredths
};

struct SavedSession {
  uint8_t reserved0[16];
  char name[32];
  uint32_t gameWord;  // bits 0-6 mode, 7-9 difficulty, 10-13 players, 14 take-turns
  SavedSlotEntry slots[kPlayerSlotCount];
  uint32_t optionFields[4];
  ProfileListEntry players[4];
  uint8_t rows[4][kPlayerRowSize];
  uint8_t setups[4][kPlayerSetupSize];
  int32_t stageWeather[20][2];
  uint32_t weatherKinds[20];
  int8_t weatherBytes[20];
  uint32_t rangeLow[20];
  uint32_t rangeHigh[20];
  uint32_t preparedRally;
  uint32_t rallyStage;  // bits 0-4 rally, 5-9 stage
  uint8_t stageWins[16];
  uint8_t reserved2028[8];
};
static_assert(sizeof(SavedSession) == kSavedSessionSize);
static_assert(offsetof(SavedSession, name) == 16 && offsetof(SavedSession, gameWord) == 48);
static_assert(offsetof(SavedSession, slots) == 52 && offsetof(SavedSession, optionFields) == 180);
static_assert(offsetof(SavedSession, players) == 196 && offsetof(SavedSession, rows) == 244);
static_assert(offsetof(SavedSession, setups) == 1556 && offsetof(SavedSession, stageWeather) == 1584);
static_assert(offsetof(SavedSession, weatherKinds) == 1744 && offsetof(SavedSession, weatherBytes) == 1824);
static_assert(offsetof(SavedSession, rangeLow) == 1844 && offsetof(SavedSession, rangeHigh) == 1924);
static_assert(offsetof(SavedSession, preparedRally) == 2004 && offsetof(SavedSession, rallyStage) == 2008);
static_assert(offsetof(SavedSession, stageWins) == 2012 && offsetof(SavedSession, reserved2028) == 2028);

// The stored form, little-endian field by field. Parse takes exactly what Save_Validate
// accepts; a refused input leaves *out untouched.
void Save_Serialize(const SavedSession* record, uint8_t out[kSavedSessionSize]);
bool Save_Parse(const uint8_t* data, size_t size, SavedSession* out);
// Checks the stored bytes of a record.
bool Save_Validate(const void* record, size_t size);

// Directory-scan callback: folder is the game path of the folder (a const char*),
// ending in its separator. Always 1, so the scan goes on.
int Save_AddScannedFile(const char* fileName, void* folder);
void Save_ClearList();
int Save_GetCount();
const SavedSession* Save_GetRecord(int n);  // null outside the list
// The accessors below answer "" or 0 outside the list.
const char* Save_GetName(int n);
const char* Save_GetFileName(int n);
int Save_GetPlayerCount(int n);
int Save_GetRally(int n);
int Save_GetStage(int n);

// "<hd>\gamesave\gameNNNNN.rcs" with the first free number; false when there is no HD
// path, the buffer is too small or every number is taken.
bool Save_FindFreeFileName(char* out, size_t size);
// Puts a blank after every fourth character, in place; false (text unchanged) when the
// result would not fit the buffer.
bool Save_SpaceName(char* text, size_t size);
int Save_GetSaveKind(int menuType);
int Save_GetCurrentKind();
