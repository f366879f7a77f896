// .bfl archives: a whole file in memory with its directory at the end; entries are
// found by name and used in place.
#pragma once

#include <cstddef>
#include <cstdint>

struct Archive {
  uint8_t* data;   // the loaded file (Util_Free by the archive's user)
  int32_t size;    // file size in bytes
  int32_t loaded;  // 1 after a successful load
};
static_assert(sizeof(Archive) == 16, "Archive is a pointer and two 32-bit fields");

struct ArchiveData {
  uint8_t* data;
  int32_t size;
};

// One directory entry as it lies in the block; the name is not terminated.
struct ArchiveEntry {
  const char* name;
  uint32_t nameLength;
  uint8_t* data;
  uint32_t size;
};

// Loads a required archive through the whole-file loader; a damaged one is refused
// (logged, then the load-error box). A block already held is not released.
bool Archive_Load(Archive* archive, const char* gamePath);
bool Archive_LoadData(const char* gamePath, ArchiveData* out);
// True when every directory entry, name and data range lies inside the block; otherwise
// logs why, naming the archive by `label`.
bool Archive_Check(const uint8_t* data, uint64_t size, const char* label);
// The entry for the path's lower-cased base name; null (found 0, size 0) on a miss, for
// an unloaded or null archive and when `skip` is set.
uint8_t* Archive_Find(const Archive* archive, const char* path, uint8_t* found, uint32_t* size, int skip);
// Lower-cases `name` in place and returns the entry stored under exactly that name.
uint8_t* Archive_FindExact(const Archive* archive, char* name, uint32_t* size);
// The path's base name (after the last "/", else the last "\"), cut to fit the buffer.
void Archive_BaseName(const char* path, char* out, size_t outSize);
// Visits the entries in directory order until the visitor returns false; false when
// the directory is damaged.
bool Archive_ForEachEntry(const Archive* archive, bool (*visit)(const ArchiveEntry& entry, void* user), void* user);
Archive* Archive_GetFrontEndRes();
