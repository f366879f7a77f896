// .bfl archives. Layout: entry data, then the directory (size, offset, name length,
// name padded to 4 bytes, repeated), then the directory's offset in the last 4 bytes.
// Offsets come from the file, so every walk checks them against the block: a damaged
// archive is refused rather than read out of bounds.
#include "host/archive.h"

#include <SDL3/SDL.h>

#include <cctype>
#include <cstring>

#include "host/host.h"

namespace {

Archive gsFrontEndResArchive = {nullptr, 0, 0};

int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Walks the directory; `visit` returns false to stop. Null on success, else why the
// directory is damaged.
template <typename Visit>
const char* WalkDirectory(const uint8_t* data, uint64_t size, Visit&& visit) {
  if (!data || size < 4) return "too small to hold the directory offset";
  const uint64_t end = size - 4;
  const int32_t directory = ReadI32(data + end);
  if (directory < 0 || static_cast<uint64_t>(directory) > end) return "the directory offset lies outside the file";
  uint64_t pos = static_cast<uint64_t>(directory);
  while (pos < end) {
    if (end - pos < 12) return "a directory entry is cut off";
    const int32_t entrySize = ReadI32(data + pos);
    const int32_t entryOffset = ReadI32(data + pos + 4);
    const int32_t nameLength = ReadI32(data + pos + 8);
    if (nameLength < 0 || static_cast<uint64_t>(nameLength) > end - pos - 12)
      return "an entry name runs past the directory";
    if (entrySize < 0 || entryOffset < 0 || static_cast<uint64_t>(entryOffset) > size ||
        static_cast<uint64_t>(entrySize) > size - static_cast<uint64_t>(entryOffset))
      return "an entry's data lies outside the file";
    ArchiveEntry entry{reinterpret_cast<const char*>(data + pos + 12), static_cast<uint32_t>(nameLength),
                       const_cast<uint8_t*>(data) + entryOffset, static_cast<uint32_t>(entrySize)};
    if (!visit(entry)) return nullptr;
    pos += 12 + ((static_cast<uint64_t>(nameLength) + 3) & ~uint64_t{3});
  }
  return nullptr;
}

// The stored name as the game compares it: up to its first NUL, like a terminated copy.
bool NameEquals(const ArchiveEntry& entry, const char* name, size_t nameLength) {
  const void* nul = std::memchr(entry.name, 0, entry.nameLength);
  const size_t stored = nul ? static_cast<size_t>(static_cast<const char*>(nul) - entry.name) : entry.nameLength;
  return stored == nameLength && std::memcmp(entry.name, name, nameLength) == 0;
}

const char* BaseNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash) return slash + 1;
  const char* backslash = std::strrchr(path, '\\');
  return backslash ? backslash + 1 : path;
}

// Finds the entry named `name` (already lower-cased); every visited entry's size goes
// to *size as the game expects.
uint8_t* FindEntry(const Archive* archive, const char* name, uint32_t* size) {
  if (!archive->data || archive->size < 0) return nullptr;
  const size_t nameLength = std::strlen(name);
  uint8_t* hit = nullptr;
  WalkDirectory(archive->data, static_cast<uint64_t>(archive->size), [&](const ArchiveEntry& entry) {
    if (size) *size = entry.size;
    if (!NameEquals(entry, name, nameLength)) return true;
    hit = entry.data;
    return false;
  });
  return hit;
}

// Loads and checks one archive file; a damaged one holds the user in the load-error box
// like a missing one, since the game cannot run on it either.
void LoadChecked(const char* gamePath, uint8_t** data, int32_t* size) {
  for (;;) {
    auto* block = static_cast<uint8_t*>(GameFile_LoadWhole(gamePath, 0));
    const uint32_t length = GameFile_GetLastLoadSize();
    if (block && length <= INT32_MAX && Archive_Check(block, length, gamePath)) {
      *data = block;
      *size = static_cast<int32_t>(length);
      return;
    }
    if (block && length > INT32_MAX) Log_Print("disk: archive %s is damaged: larger than 2 GiB", gamePath);
    Util_Free(block);
    while (GameFile_ReportUnreadable(gamePath) != 1) {
    }
  }
}

}  // namespace

bool Archive_Check(const uint8_t* data, uint64_t size, const char* label) {
  const char* fault = WalkDirectory(data, size, [](const ArchiveEntry&) { return true; });
  if (!fault) return true;
  Log_Print("disk: archive %s is damaged: %s", label ? label : "", fault);
  return false;
}

bool Archive_Load(Archive* archive, const char* gamePath) {
  if (!archive) return false;
  archive->loaded = 0;
  LoadChecked(gamePath, &archive->data, &archive->size);
  archive->loaded = 1;
  return true;
}

bool Archive_LoadData(const char* gamePath, ArchiveData* out) {
  if (!out) return false;
  LoadChecked(gamePath, &out->data, &out->size);
  return true;
}

uint8_t* Archive_Find(const Archive* archive, const char* path, uint8_t* found, uint32_t* size, int skip) {
  if (found) *found = 0;
  uint8_t* hit = nullptr;
  if (archive && !skip && archive->loaded && path) {
    char base[64];
    const char* name = BaseNameOf(path);
    const size_t length = std::strlen(name);
    // No entry the game looks up has a base name this long; it cannot be matched.
    if (length < sizeof base) {
      for (size_t i = 0; i <= length; ++i) base[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
      hit = FindEntry(archive, base, size);
    }
  }
  if (!hit) {
    if (size) *size = 0;
    return nullptr;
  }
  if (found) *found = 1;
  return hit;
}

uint8_t* Archive_FindExact(const Archive* archive, char* name, uint32_t* size) {
  if (!archive || !name) return nullptr;
  for (char* p = name; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  uint8_t* hit = FindEntry(archive, name, size);
  if (!hit && size) *size = 0;
  return hit;
}

void Archive_BaseName(const char* path, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  SDL_strlcpy(out, path ? BaseNameOf(path) : "", outSize);
}

bool Archive_ForEachEntry(const Archive* archive, bool (*visit)(const ArchiveEntry& entry, void* user), void* user) {
  if (!archive || !archive->data || archive->size < 0 || !visit) return false;
  return WalkDirectory(archive->data, static_cast<uint64_t>(archive->size),
                       [&](const ArchiveEntry& entry) { return visit(entry, user); }) == nullptr;
}

Archive* Archive_GetFrontEndRes() { return &gsFrontEndResArchive; }
