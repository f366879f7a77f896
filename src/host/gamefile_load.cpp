// Whole-file loads. Every file goes through zlib's gzip reader, which passes plain
// files through; content starting with the "CMPR" header yields exactly the payload it
// announces. A payload that is short, oversized or sits in a damaged gzip stream is
// refused: returning a part-filled block would hand the game silently wrong data.
#include <SDL3/SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/host.h"

namespace {

uint32_t gnLastLoadSize = 0;

// deflate cannot do better than about 1032:1, so a gzip file of n bytes never holds more.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kFirstChunk = 1u << 20;
constexpr uint32_t kInvalidSize = 0xffffffffu;

enum class LoadOutcome { kLoaded, kMissing, kDamaged };

gzFile OpenGzip(const char* realPath) {
#if defined(_WIN32)
  auto* widePath = reinterpret_cast<wchar_t*>(
      SDL_iconv_string("UTF-16LE", "UTF-8", realPath, std::strlen(realPath) + 1));
  gzFile file = widePath ? gzopen_w(widePath, "rb") : nullptr;
  SDL_free(widePath);
  return file;
#else
  return gzopen(realPath, "rb");
#endif
}

// The stream's error, or null when it has none. zlib puts the path in front of its
// text; the caller names the file already.
const char* GzipFault(gzFile file, const char* realPath) {
  int code = Z_OK;
  const char* text = gzerror(file, &code);
  if (code == Z_OK) return nullptr;
  if (!text || !*text) return "damaged stream";
  const size_t pathLength = std::strlen(realPath);
  if (std::strncmp(text, realPath, pathLength) == 0 && std::strncmp(text + pathLength, ": ", 2) == 0)
    text += pathLength + 2;
  return text;
}

// Reads the payload the header announced; the block grows with what actually arrives,
// so a lying header never costs a huge allocation.
LoadOutcome ReadCmprPayload(gzFile file, const char* realPath, uint32_t announced, uint64_t fileSize, bool plain,
                            void** out) {
  if (announced == kInvalidSize) {
    Log_Print("disk: %s: the CMPR header holds the invalid size 0xffffffff", realPath);
    return LoadOutcome::kDamaged;
  }
  const uint64_t limit = plain ? (fileSize >= 8 ? fileSize - 8 : 0) : fileSize * kMaxDeflateRatio;
  if (announced > limit) {
    Log_Print("disk: %s: the CMPR header announces %u bytes, more than the file can hold", realPath, announced);
    return LoadOutcome::kDamaged;
  }
  uint64_t capacity = std::min<uint64_t>(announced, kFirstChunk);
  auto* block = static_cast<uint8_t*>(Util_Alloc(capacity + 1));
  if (!block) {
    Log_Print("disk: %s: no memory for %u bytes", realPath, announced);
    return LoadOutcome::kDamaged;
  }
  uint64_t got = 0;
  while (got < announced) {
    if (got == capacity) {
      const uint64_t grown = std::min<uint64_t>(announced, capacity * 2);
      auto* larger = static_cast<uint8_t*>(Util_Realloc(block, grown + 1));
      if (!larger) {
        Util_Free(block);
        Log_Print("disk: %s: no memory for %u bytes", realPath, announced);
        return LoadOutcome::kDamaged;
      }
      block = larger;
      capacity = grown;
    }
    const int n = gzread(file, block + got, static_cast<unsigned>(std::min<uint64_t>(capacity - got, 1u << 30)));
    if (n <= 0) break;
    got += static_cast<uint64_t>(n);
  }
  // The rest of a gzip stream is read too: only its end proves the payload intact.
  if (!plain && got == announced && !GzipFault(file, realPath)) {
    uint8_t sink[16384];
    while (gzread(file, sink, sizeof sink) > 0) {
    }
  }
  const char* fault = plain ? nullptr : GzipFault(file, realPath);
  if (fault) {
    Util_Free(block);
    Log_Print("disk: %s: damaged gzip stream (%s)", realPath, fault);
    return LoadOutcome::kDamaged;
  }
  if (got < announced) {
    Util_Free(block);
    Log_Print("disk: %s: the CMPR payload holds %llu of the %u bytes announced", realPath,
              static_cast<unsigned long long>(got), announced);
    return LoadOutcome::kDamaged;
  }
  block[announced] = 0;
  gnLastLoadSize = announced;
  *out = block;
  return LoadOutcome::kLoaded;
}

LoadOutcome ReadPlain(const char* gamePath, const char* realPath, void** out) {
  GameFileHandle* handle = GameFile_Open(gamePath, 0);
  if (!handle) return LoadOutcome::kMissing;
  const uint32_t size = GameFile_GetSize(handle);
  if (size == kInvalidSize) {
    GameFile_Close(handle);
    Log_Print("disk: %s: the size cannot be read", realPath);
    return LoadOutcome::kDamaged;
  }
  auto* block = static_cast<uint8_t*>(Util_Alloc(static_cast<uint64_t>(size) + 1));
  if (!block) {
    GameFile_Close(handle);
    Log_Print("disk: %s: no memory for %u bytes", realPath, size);
    return LoadOutcome::kDamaged;
  }
  const uint32_t got = GameFile_Read(handle, block, size);
  GameFile_Close(handle);
  if (got != size) {
    Util_Free(block);
    Log_Print("disk: %s: read %u of %u bytes", realPath, got, size);
    return LoadOutcome::kDamaged;
  }
  gnLastLoadSize = size;
  *out = block;
  return LoadOutcome::kLoaded;
}

LoadOutcome TryLoad(const char* gamePath, void** out) {
  std::string realPath;
  if (!GameFile_ResolveReal(gamePath, 0, &realPath)) return LoadOutcome::kMissing;
  const char* real = realPath.c_str();
  SDL_PathInfo info;
  gzFile file = nullptr;
  if (SDL_GetPathInfo(real, &info) && info.type == SDL_PATHTYPE_FILE) file = OpenGzip(real);
  if (!file) return LoadOutcome::kMissing;
  uint8_t head[8];
  const int n = gzread(file, head, sizeof head);
  const bool plain = gzdirect(file) != 0;
  uint32_t announced = 0;
  LoadOutcome outcome;
  if (n == 8 && GameFile_ParseCmprHeader(head, sizeof head, &announced)) {
    outcome = ReadCmprPayload(file, real, announced, info.size, plain, out);
    gzclose(file);
    return outcome;
  }
  const char* fault = plain ? nullptr : GzipFault(file, real);
  if (fault) {
    Log_Print("disk: %s: damaged gzip stream (%s)", real, fault);
    gzclose(file);
    return LoadOutcome::kDamaged;
  }
  gzclose(file);
  // Anything without the header, a gzip file included, is returned as stored.
  return ReadPlain(gamePath, real, out);
}

}  // namespace

void* GameFile_LoadWhole(const char* gamePath, int optional) {
  if (!gamePath) gamePath = "";
  for (;;) {
    void* block = nullptr;
    const LoadOutcome outcome = TryLoad(gamePath, &block);
    if (outcome == LoadOutcome::kLoaded) return block;
    if (optional) return nullptr;
    // A required file keeps the user in the box until it reads or the user gives up.
    while (GameFile_ReportUnreadable(gamePath) != 1) {
    }
  }
}

uint32_t GameFile_GetLastLoadSize() { return gnLastLoadSize; }

bool GameFile_ParseCmprHeader(const uint8_t* data, size_t size, uint32_t* payloadSize) {
  if (!data || size < 8 || data[0] != 'C' || data[1] != 'M' || data[2] != 'P' || data[3] != 'R') return false;
  *payloadSize = static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
                 static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
  return true;
}
