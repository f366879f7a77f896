// Saved sessions: the stored record, the rules that make a file a saved session, and
// the list of them read from the gamesave folder.
#include "core/savegame.h"

#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/savegame.h"
#include "core/stored_form.h"
#include "host/gamefile.h"
#include "host/host.h"
#include "host/install.h"
#include "host/util.h"

namespace {

// Turns saved-session files into an in-memory list that callers read by index. A folder scan hands
// each file name to Save_AddScannedFile, which loads the bytes, has Save_Parse check and decode
// them, and appends the result to two parallel arrays, records and file names, that share
// gnSaveCount. One field visitor serves both writing and reading, so the two directions cannot
// drift apart. Pointers handed out by the accessors last only until the next add or clear, because
// both arrays may move or go away. The helpers at the end work without the list.
SavedSession* gpSaveRecords;
char (*gpSaveFileNames)[kSaveFileNameSize];
int gnSaveCount;
int gnSaveKind;

// The order of these calls is the file layout. Save_Validate reads raw bytes at struct offsets, so
// a field added or moved here must move in SavedSession too.
template <typename Io>
void VisitSavedSession(Io& io, SavedSession& s) {
  io.Bytes(s.reserved0, sizeof s.reserved0);
  io.Bytes(s.name, sizeof s.name);
  io.U32(s.gameWord);
  for (SavedSlotEntry& e : s.slots) {
    io.U32(e.wordA);
    io.U32(e.wordB);
  }
  for (uint32_t& v : s.optionFields) io.U32(v);
  for (ProfileListEntry& e : s.players) {
    io.Bytes(e.name, sizeof e.name);
    io.U32(e.idWord);
    io.U32(e.summary);
  }
  io.Bytes(s.rows, sizeof s.rows);
  io.Bytes(s.setups, sizeof s.setups);
  for (auto& pair : s.stageWeather) {
    io.I32(pair[0]);
    io.I32(pair[1]);
  }
  for (uint32_t& v : s.weatherKinds) io.U32(v);
  for (int8_t& v : s.weatherBytes) io.I8(v);
  for (uint32_t& v : s.rangeLow) io.U32(v);
  for (uint32_t& v : s.rangeHigh) io.U32(v);
  io.U32(s.preparedRally);
  io.U32(s.rallyStage);
  io.Bytes(s.stageWins, sizeof s.stageWins);
  io.Bytes(s.reserved2028, sizeof s.reserved2028);
}

bool HasNul(const uint8_t* p, size_t n) { return std::memchr(p, 0, n) != nullptr; }

}  // namespace

// ---- stored form ----

void Save_Serialize(const SavedSession* record, uint8_t out[kSavedSessionSize]) {
  // The visitor takes a mutable reference because the reader fills the record through it; the copy
  // lets the writer use it on a const record.
  SavedSession copy = *record;
  stored::Writer w{out};
  VisitSavedSession(w, copy);
}

bool Save_Parse(const uint8_t* data, size_t size, SavedSession* out) {
  // The reader is given no size, so the exact size check inside Save_Validate is what keeps it
  // within the data.
  if (!Save_Validate(data, size)) return false;
  stored::Reader r{data};
  VisitSavedSession(r, *out);
  return true;
}

bool Save_Validate(const void* record, size_t size) {
  if (!record || size != kSavedSessionSize) return false;
  const uint8_t* b = static_cast<const uint8_t*>(record);
  const uint32_t game = stored::LoadU32(b + offsetof(SavedSession, gameWord));
  // Worked example: gameWord 0x881 gives mode 1, difficulty 1 and 2 players, and passes all three
  // range checks.
  if (((game >> 7) & 7u) > 2) return false;
  if ((game & 0x7Fu) > 10) return false;
  const uint32_t players = (game >> 10) & 15u;
  if (players < 1 || players > 4) return false;
  // Rally must be 0 to 7 and stage 0 to 10; 0x43, for example, is rally 3, stage 2.
  const uint32_t place = stored::LoadU32(b + offsetof(SavedSession, rallyStage));
  if ((place & 31u) >= 8) return false;
  if (((place >> 5) & 31u) > 10) return false;
  if (!HasNul(b + offsetof(SavedSession, name), 32)) return false;
  // Only the entries of players taking part need a terminator. The names in the remaining entries
  // are unchecked and must not be read as strings.
  for (uint32_t i = 0; i < players; ++i) {
    if (!HasNul(b + offsetof(SavedSession, players) + 12 * i, 4)) return false;
  }
  return true;
}

// ---- the list ----

int Save_AddScannedFile(const char* fileName, void* folder) {
  if (!fileName || !folder) return 1;
  const size_t nameLength = std::strlen(fileName);
  char path[kSaveFileNameSize * 2 + 64];
  // snprintf returns the length it wanted to write, so a result of sizeof path or more means the
  // path was cut.
  const int n = std::snprintf(path, sizeof path, "%s%s", static_cast<const char*>(folder), fileName);
  if (nameLength >= kSaveFileNameSize || n < 0 || static_cast<size_t>(n) >= sizeof path) {
    // A cut name would point at some other file.
    Log_Print("save: ignoring invalid session %s", fileName);
    return 1;
  }
  uint8_t* data = static_cast<uint8_t*>(GameFile_LoadWhole(path, 1));
  if (!data) {
    // A session saved later under the same name would write over a refused one: it is kept.
    if (GameFile_WasLastLoadRefused()) GameFile_SetAside(path, "cannot be read");
    return 1;
  }
  SavedSession record;
  // The size belongs to the latest load, so no other file may be loaded between GameFile_LoadWhole
  // and this call.
  const bool valid = Save_Parse(data, GameFile_GetLastLoadSize(), &record);
  Util_Free(data);
  if (!valid) {
    Log_Print("save: ignoring invalid session %s", fileName);
    GameFile_SetAside(path, "is no valid saved session");
    return 1;
  }
  const uint64_t count = static_cast<uint64_t>(gnSaveCount) + 1;
  void* records = Util_Realloc(gpSaveRecords, sizeof(SavedSession) * count);
  if (!records) return 1;
  // Stored at once, since the old block may be gone. If growing the names then fails, the count is
  // unchanged and the list merely has one spare record.
  gpSaveRecords = static_cast<SavedSession*>(records);
  void* names = Util_Realloc(gpSaveFileNames, kSaveFileNameSize * count);
  if (!names) return 1;
  gpSaveFileNames = static_cast<char (*)[kSaveFileNameSize]>(names);
  gpSaveRecords[gnSaveCount] = record;
  std::memcpy(gpSaveFileNames[gnSaveCount], fileName, nameLength + 1);
  ++gnSaveCount;
  return 1;
}

void Save_ClearList() {
  Util_Free(gpSaveRecords);
  Util_Free(gpSaveFileNames);
  gpSaveRecords = nullptr;
  gpSaveFileNames = nullptr;
  gnSaveCount = 0;
}

int Save_GetCount() { return gnSaveCount; }

// The one bounds check of the list: the other accessors go through it, which also covers the name
// array of equal length.
const SavedSession* Save_GetRecord(int n) { return n >= 0 && n < gnSaveCount ? &gpSaveRecords[n] : nullptr; }

const char* Save_GetName(int n) {
  const SavedSession* s = Save_GetRecord(n);
  return s ? s->name : "";
}

const char* Save_GetFileName(int n) { return Save_GetRecord(n) ? gpSaveFileNames[n] : ""; }

int Save_GetPlayerCount(int n) {
  const SavedSession* s = Save_GetRecord(n);
  return s ? static_cast<int>((s->gameWord >> 10) & 15u) : 0;
}

// Rally 0 is a real rally, so a 0 here does not tell a bad index from a valid entry; the player
// count does, being at least 1 in any listed record.
int Save_GetRally(int n) {
  const SavedSession* s = Save_GetRecord(n);
  return s ? static_cast<int>(s->rallyStage & 31u) : 0;
}

int Save_GetStage(int n) {
  const SavedSession* s = Save_GetRecord(n);
  return s ? static_cast<int>((s->rallyStage >> 5) & 31u) : 0;
}

// ---- names and kinds ----

bool Save_FindFreeFileName(char* out, size_t size) {
  const char* hd = Config_GetHdPath();
  if (!out || size == 0) return false;
  out[0] = 0;
  if (!hd) return false;
  for (int number = 0; number <= 99999; ++number) {
    // Each candidate is built in the caller's buffer, so on success the path is already in place.
    // Number 42 gives game00042.rcs.
    const int n = std::snprintf(out, size, "%s\\gamesave\\game%.5d.rcs", hd, number);
    if (n < 0 || static_cast<size_t>(n) >= size) {
      out[0] = 0;
      return false;
    }
    if (!GameFile_Exists(out)) return true;
  }
  out[0] = 0;
  return false;
}

bool Save_SpaceName(char* text, size_t size) {
  if (!text) return false;
  const size_t length = std::strlen(text);
  // A full last group gets its blank too: "ABCDEFGH" has length 8, grows to 10 and becomes "ABCD
  // EFGH " with a trailing blank.
  const size_t spaced = length + length / 4;
  if (spaced >= size) return false;
  // Back to front, so every character moves only into room already read.
  text[spaced] = 0;
  size_t to = spaced;
  for (size_t from = length; from > 0; --from) {
    if (from % 4 == 0) text[--to] = ' ';
    text[--to] = text[from - 1];
  }
  return true;
}

// Not a plain query: it also stores the kind that Save_GetCurrentKind returns later. Menu types
// outside 1 to 3 give 0, and take-turns play or game mode 4 forces 0 whatever the menu.
int Save_GetSaveKind(int menuType) {
  int kind = menuType >= 1 && menuType <= 3 ? menuType : 0;
  if (GameInfo_GetTakeTurns() || GameInfo_GetGameMode() == 4) kind = 0;
  gnSaveKind = kind;
  return kind;
}

int Save_GetCurrentKind() { return gnSaveKind; }
