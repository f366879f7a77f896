// Network leaderboards and the outgoing buffer the network layer sends from.
#include "core/leaderboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/leaderboard.h"
#include "core/session.h"
#include "core/stored_form.h"
#include "host/gamefile.h"
#include "host/host.h"
#include "host/install.h"
#include "host/util.h"

namespace {

// Keeps a packed set of leaderboard tables in memory, loads and saves them as one file, and
// prepares a table for sending. Points added to a table lead to a sort, and the sorted table is
// copied into a single outgoing buffer with a pending flag. Changes reach the disk only through
// Leaderboard_Save. A table is live when its first used byte is non-zero, and the count doubles as
// the index of the next table to create.
LeaderboardFile gsLeaderboards;
LeaderboardTable gsLeaderboardOutgoing;
int gbLeaderboardPending;

// One field walk serves both reading and writing, so the two cannot drift apart. Changing the
// order or a size here changes the file format.
template <typename Io>
void VisitLeaderboards(Io& io, LeaderboardFile& f) {
  io.I32(f.selected);
  io.I32(f.count);
  for (LeaderboardTable& t : f.tables) {
    io.Bytes(t.used, sizeof t.used);
    for (LeaderboardEntry& e : t.entries) {
      io.Bytes(e.name, sizeof e.name);
      io.I32(e.points);
    }
  }
}

bool MakePath(char* out, size_t size) {
  const char* hd = Config_GetHdPath();
  if (!hd) return false;
  const int n = std::snprintf(out, size, "%s\\NetworkLeaderboards\\leaderboards.nlb", hd);
  // snprintf returns the length it needed, so a result of size or more means the path was cut off
  // and must not be used.
  return n > 0 && static_cast<size_t>(n) < size;
}

bool InUse(int n) { return n >= 0 && n < kLeaderboardTableCount && gsLeaderboards.tables[n].used[0] != 0; }

// Keeps at most three characters and zero-fills the rest, so "ABCDE" becomes "ABC". A null name
// gives an empty key.
void CopyName(char to[4], const char* name) {
  std::memset(to, 0, 4);
  for (int i = 0; name && i < 3 && name[i]; ++i) to[i] = name[i];
}

// Byte by byte as unsigned, up to the terminator.
int CompareNames(const char* a, const char* b) {
  for (int i = 0; i < 4; ++i) {
    const unsigned ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace

void Leaderboard_Serialize(const LeaderboardFile* file, uint8_t out[kLeaderboardFileSize]) {
  // The shared walk takes a non-const reference, hence the copy.
  LeaderboardFile copy = *file;
  stored::Writer w{out};
  VisitLeaderboards(w, copy);
}

bool Leaderboard_Parse(const uint8_t* data, size_t size, LeaderboardFile* out) {
  if (!data || size != kLeaderboardFileSize) return false;
  // Everything is read into a local first, so a refused image leaves *out as it was;
  // Leaderboard_Load passes the live tables here.
  LeaderboardFile f;
  stored::Reader r{data};
  VisitLeaderboards(r, f);
  // Later calls index the tables by these two values.
  if (f.count < 0 || f.count > kLeaderboardTableCount) return false;
  if (f.selected < -1 || f.selected >= f.count) f.selected = -1;  // a lost selection only
  for (LeaderboardTable& t : f.tables)
    for (LeaderboardEntry& e : t.entries) e.name[3] = 0;
  *out = f;
  return true;
}

void Leaderboard_Reset() {
  gsLeaderboards.selected = -1;
  gsLeaderboards.count = 0;
  // Old entries stay behind the cleared flag; Leaderboard_Create wipes a table before it is used
  // again.
  for (LeaderboardTable& t : gsLeaderboards.tables) t.used[0] = 0;
}

bool Leaderboard_Load() {
  char path[1024];
  if (!MakePath(path, sizeof path)) return false;
  uint8_t* data = static_cast<uint8_t*>(GameFile_LoadWhole(path, 1));
  if (!data) {
    // The next save writes a fresh file: a refused one is kept.
    if (GameFile_WasLastLoadRefused()) GameFile_SetAside(path, "cannot be read");
    return false;
  }
  const bool ok = Leaderboard_Parse(data, GameFile_GetLastLoadSize(), &gsLeaderboards);
  Util_Free(data);
  if (!ok) {
    Log_Print("save: ignoring invalid leaderboards %s", path);
    GameFile_SetAside(path, "holds no valid leaderboards");
  }
  return ok;
}

// The image buffer is static, so two saves must not run at the same time.
void Leaderboard_Save() {
  char path[1024];
  if (!MakePath(path, sizeof path)) return;
  static uint8_t image[kLeaderboardFileSize];
  Leaderboard_Serialize(&gsLeaderboards, image);
  GameFile_Save(path, 0, image, static_cast<uint32_t>(kLeaderboardFileSize));
}

int Leaderboard_GetSelected() { return gsLeaderboards.selected; }
void Leaderboard_SetSelected(int n) { gsLeaderboards.selected = n; }
int Leaderboard_GetCount() { return gsLeaderboards.count; }

LeaderboardTable* Leaderboard_GetTable(int n) { return InUse(n) ? &gsLeaderboards.tables[n] : nullptr; }

// Does nothing once all tables are taken. The new table starts with one entry, the name of player
// slot 0 with 0 points, and is not selected.
void Leaderboard_Create() {
  const int n = gsLeaderboards.count;
  if (n < 0 || n >= kLeaderboardTableCount) return;
  LeaderboardTable& t = gsLeaderboards.tables[n];
  std::memset(&t, 0, sizeof t);
  t.used[0] = 1;
  CopyName(t.entries[0].name, PlayerSlot_GetName(0));
  gsLeaderboards.count = n + 1;
}

void Leaderboard_Delete(int n) {
  if (n < 0 || n >= kLeaderboardTableCount) return;
  // Keeps the selection on the same table when an earlier one goes: deleting 1 turns selection 3
  // into 2. Deleting the selected table selects the one before it, or -1 for table 0.
  if (gsLeaderboards.selected >= n) --gsLeaderboards.selected;
  for (int i = n; i + 1 < kLeaderboardTableCount; ++i) gsLeaderboards.tables[i] = gsLeaderboards.tables[i + 1];
  // After the shift the last table is still a duplicate of its neighbour, so its flag must be
  // cleared.
  gsLeaderboards.tables[kLeaderboardTableCount - 1].used[0] = 0;
  if (gsLeaderboards.count > 0) --gsLeaderboards.count;
}

// An unknown name takes the first nameless entry. With an empty name or a full table the points
// are dropped, but the table is still sorted and published.
void Leaderboard_AddPoints(int n, const char* name, int points) {
  if (!InUse(n)) return;
  char key[4];
  CopyName(key, name);
  LeaderboardTable& t = gsLeaderboards.tables[n];
  LeaderboardEntry* hit = nullptr;
  for (LeaderboardEntry& e : t.entries)
    if (e.name[0] && CompareNames(e.name, key) == 0) {
      hit = &e;
      break;
    }
  if (!hit && key[0]) {
    for (LeaderboardEntry& e : t.entries)
      if (!e.name[0]) {
        hit = &e;
        std::memcpy(e.name, key, 4);
        e.points = 0;
        break;
      }
  }
  // Wraps like the 32-bit sum it always was, without the undefined overflow.
  if (hit) hit->points = static_cast<int32_t>(static_cast<uint32_t>(hit->points) + static_cast<uint32_t>(points));
  Leaderboard_SortAndPublish(n);
}

void Leaderboard_SortAndPublish(int n) {
  if (!InUse(n)) return;
  LeaderboardTable& t = gsLeaderboards.tables[n];
  std::stable_sort(std::begin(t.entries), std::end(t.entries), [](const LeaderboardEntry& a, const LeaderboardEntry& b) {
    // Highest points come first, and equal points are ordered by name in descending order, so
    // "BOB" stands above "ANN". Nameless entries take part too: at 0 points they rank above a name
    // with -5.
    if (a.points != b.points) return a.points > b.points;
    return CompareNames(a.name, b.name) > 0;
  });
  Leaderboard_SetPending(&t);
}

// Takes a snapshot, so later changes to the table are not seen until it is published again. A
// newer table replaces one still pending, while null leaves the buffer and flag alone.
void Leaderboard_SetPending(const LeaderboardTable* table) {
  if (!table) return;
  gsLeaderboardOutgoing = *table;
  for (LeaderboardEntry& e : gsLeaderboardOutgoing.entries) e.name[3] = 0;
  gbLeaderboardPending = 1;
}
void Leaderboard_ClearPending() { gbLeaderboardPending = 0; }
// The pointer leads to the shared buffer, whose contents change with the next
// Leaderboard_SetPending.
const LeaderboardTable* Leaderboard_GetPending() { return gbLeaderboardPending ? &gsLeaderboardOutgoing : nullptr; }
