// Network leaderboards: up to 32 named tables of up to 32 three-letter names with
// points, kept in one file in the writable game folder.
#pragma once

#include <cstddef>
#include <cstdint>

struct LeaderboardEntry {
  char name[4];  // up to three characters; empty = free entry
  int32_t points;
};
static_assert(sizeof(LeaderboardEntry) == 8);

inline constexpr int kLeaderboardTableCount = 32;
inline constexpr int kLeaderboardEntryCount = 32;

struct LeaderboardTable {
  uint8_t used[4];  // the first byte is 1 for a table in use
  LeaderboardEntry entries[kLeaderboardEntryCount];
};
static_assert(sizeof(LeaderboardTable) == 260);

inline constexpr size_t kLeaderboardFileSize = 8328;

struct LeaderboardFile {
  int32_t selected;  // -1 none
  int32_t count;     // tables in use occupy 0 to count-1
  LeaderboardTable tables[kLeaderboardTableCount];
};
static_assert(sizeof(LeaderboardFile) == kLeaderboardFileSize);

// The stored form, little-endian field by field. Parse accepts only the exact size and a
// count of 0-32; it drops a selection outside the tables in use and ends every name
// inside its field. A refused input leaves *out untouched.
void Leaderboard_Serialize(const LeaderboardFile* file, uint8_t out[kLeaderboardFileSize]);
bool Leaderboard_Parse(const uint8_t* data, size_t size, LeaderboardFile* out);

void Leaderboard_Reset();
bool Leaderboard_Load();
void Leaderboard_Save();
int Leaderboard_GetSelected();
void Leaderboard_SetSelected(int n);
int Leaderboard_GetCount();
LeaderboardTable* Leaderboard_GetTable(int n);  // null unless in use
void Leaderboard_Create();                      // nothing once 32 tables exist
void Leaderboard_Delete(int n);
void Leaderboard_AddPoints(int n, const char* name, int points);
void Leaderboard_SortAndPublish(int n);
void Leaderboard_SetPending(const LeaderboardTable* table);
void Leaderboard_ClearPending();
const LeaderboardTable* Leaderboard_GetPending();  // null while nothing is pending
