// Whole-file loads. A file starting with the gzip magic is inflated in one call by
// libdeflate when it is a single well-formed member; anything else in gzip form goes
// through zlib's gzip reader, which decides exactly as before. Content starting with the
// "CMPR" header yields exactly the payload it announces. A payload that is short,
// oversized or sits in a damaged gzip stream is refused: returning a part-filled block
// would hand the game silently wrong data.
#include <SDL3/SDL.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/host.h"

namespace {

uint32_t gnLastLoadSize = 0;
uint8_t gbLastLoadRefused = 0;

// deflate cannot do better than about 1032:1, so a gzip file of n bytes never holds more.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kFirstChunk = 1u << 20;
constexpr uint32_t kInvalidSize = 0xffffffffu;

// kUnreadable: the file is there but cannot be opened (permission, a fault of the disk):
// it is neither used nor written over.
enum class LoadOutcome { kLoaded, kMissing, kDamaged, kUnreadable };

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

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool IsGzip(const uint8_t* data, uint64_t size) { return size >= 2 && data[0] == 0x1f && data[1] == 0x8b; }

// The single-member gzip file in raw, inflated in one call. kMissing means "not decided
// here": zlib's reader takes the file (several members, data after the member, a header
// checksum zlib would verify, or any fault, so damage is reported in zlib's words).
LoadOutcome InflateWhole(const char* realPath, uint8_t* raw, uint64_t rawSize, void** out) {
  constexpr uint8_t kHeaderCrcFlag = 0x02;
  if (rawSize < 18 || (raw[3] & kHeaderCrcFlag)) return LoadOutcome::kMissing;
  const uint32_t inflatedSize = ReadLe32(raw + rawSize - 4);
  if (inflatedSize < 8 || inflatedSize > rawSize * kMaxDeflateRatio) return LoadOutcome::kMissing;
  auto* block = static_cast<uint8_t*>(Util_Alloc(static_cast<uint64_t>(inflatedSize) + 1));
  libdeflate_decompressor* inflater = block ? libdeflate_alloc_decompressor() : nullptr;
  if (!inflater) {
    Util_Free(block);
    return LoadOutcome::kMissing;
  }
  size_t used = 0;
  size_t got = 0;
  const libdeflate_result result =
      libdeflate_gzip_decompress_ex(inflater, raw, rawSize, block, inflatedSize, &used, &got);
  libdeflate_free_decompressor(inflater);
  uint32_t announced = 0;
  if (result != LIBDEFLATE_SUCCESS || used != rawSize || got != inflatedSize) {
    Util_Free(block);
    return LoadOutcome::kMissing;
  }
  if (!GameFile_ParseCmprHeader(block, got, &announced)) {
    // Anything without the header, a gzip file included, is returned as stored.
    Util_Free(block);
    raw[rawSize] = 0;
    gnLastLoadSize = static_cast<uint32_t>(rawSize);
    *out = raw;
    return LoadOutcome::kLoaded;
  }
  const char* fault = nullptr;
  if (announced == kInvalidSize) {
    Log_Print("disk: %s: the CMPR header holds the invalid size 0xffffffff", realPath);
    fault = "size";
  } else if (announced > rawSize * kMaxDeflateRatio) {
    Log_Print("disk: %s: the CMPR header announces %u bytes, more than the file can hold", realPath, announced);
    fault = "size";
  } else if (announced > got - 8) {
    Log_Print("disk: %s: the CMPR payload holds %llu of the %u bytes announced", realPath,
              static_cast<unsigned long long>(got - 8), announced);
    fault = "short";
  }
  Util_Free(raw);
  if (fault) {
    Util_Free(block);
    return LoadOutcome::kDamaged;
  }
  // Bytes past the announced payload are dropped, as the stream reader drops them.
  std::memmove(block, block + 8, announced);
  block[announced] = 0;
  gnLastLoadSize = announced;
  *out = block;
  return LoadOutcome::kLoaded;
}

// One read of the file: a plain file (or its CMPR payload) lands straight in the block it
// is returned in; a gzip file is read whole and, when inflate is set, inflated. kMissing
// from a gzip file that was found means zlib's reader has to decide (*gzip is set).
LoadOutcome ReadDirect(const char* gamePath, const char* realPath, bool inflate, void** out, bool* gzip) {
  *gzip = false;
  GameFileHandle* handle = GameFile_Open(gamePath, 0);
  if (!handle) return LoadOutcome::kUnreadable;
  const uint32_t size = GameFile_GetSize(handle);
  if (size == kInvalidSize) {
    GameFile_Close(handle);
    Log_Print("disk: %s: the size cannot be read", realPath);
    return LoadOutcome::kDamaged;
  }
  uint8_t head[8] = {};
  const uint32_t headSize = std::min<uint32_t>(size, sizeof head);
  uint32_t announced = 0;
  uint64_t keep = size;
  uint32_t skip = 0;
  if (GameFile_Read(handle, head, headSize) != headSize) {
    GameFile_Close(handle);
    Log_Print("disk: %s: read %u of %u bytes", realPath, 0u, size);
    return LoadOutcome::kDamaged;
  }
  if (!IsGzip(head, headSize) && GameFile_ParseCmprHeader(head, headSize, &announced)) {
    const char* fault = nullptr;
    if (announced == kInvalidSize) {
      Log_Print("disk: %s: the CMPR header holds the invalid size 0xffffffff", realPath);
      fault = "size";
    } else if (announced > size - 8) {
      Log_Print("disk: %s: the CMPR header announces %u bytes, more than the file can hold", realPath, announced);
      fault = "size";
    }
    if (fault) {
      GameFile_Close(handle);
      return LoadOutcome::kDamaged;
    }
    keep = announced;
    skip = 8;
  }
  auto* block = static_cast<uint8_t*>(Util_Alloc(keep + 1));
  if (!block) {
    GameFile_Close(handle);
    Log_Print("disk: %s: no memory for %llu bytes", realPath, static_cast<unsigned long long>(keep));
    return LoadOutcome::kDamaged;
  }
  const uint32_t fromHead = headSize - skip;
  std::memcpy(block, head + skip, std::min<uint64_t>(fromHead, keep));
  const uint32_t rest = static_cast<uint32_t>(keep > fromHead ? keep - fromHead : 0);
  const uint32_t got = rest ? GameFile_Read(handle, block + fromHead, rest) : 0;
  GameFile_Close(handle);
  if (got != rest) {
    Util_Free(block);
    Log_Print("disk: %s: read %llu of %llu bytes", realPath, static_cast<unsigned long long>(got + fromHead + skip),
              static_cast<unsigned long long>(keep + skip));
    return LoadOutcome::kDamaged;
  }
  if (inflate && IsGzip(head, headSize)) {
    *gzip = true;
    const LoadOutcome outcome = InflateWhole(realPath, block, size, out);
    if (outcome == LoadOutcome::kMissing) Util_Free(block);
    return outcome;
  }
  block[keep] = 0;
  gnLastLoadSize = static_cast<uint32_t>(keep);
  *out = block;
  return LoadOutcome::kLoaded;
}

// The gzip files the one-call inflate left: zlib's stream reader decides.
LoadOutcome ReadThroughZlib(const char* gamePath, const char* real, uint64_t fileSize, void** out) {
  gzFile file = OpenGzip(real);
  if (!file) return LoadOutcome::kMissing;
  uint8_t head[8];
  const int n = gzread(file, head, sizeof head);
  const bool plain = gzdirect(file) != 0;
  uint32_t announced = 0;
  LoadOutcome outcome;
  if (n == 8 && GameFile_ParseCmprHeader(head, sizeof head, &announced)) {
    outcome = ReadCmprPayload(file, real, announced, fileSize, plain, out);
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
  bool gzip = false;
  return ReadDirect(gamePath, real, false, out, &gzip);
}

LoadOutcome TryLoad(const char* gamePath, void** out) {
  std::string realPath;
  if (!GameFile_ResolveReal(gamePath, 0, &realPath)) return LoadOutcome::kMissing;
  const char* real = realPath.c_str();
  SDL_PathInfo info;
  if (!SDL_GetPathInfo(real, &info) || info.type != SDL_PATHTYPE_FILE) return LoadOutcome::kMissing;
  bool gzip = false;
  const LoadOutcome outcome = ReadDirect(gamePath, real, true, out, &gzip);
  if (outcome == LoadOutcome::kUnreadable) {
    GameFile_HoldUnreadable(real);
    return outcome;
  }
  GameFile_ReleaseHeld(real);
  if (outcome != LoadOutcome::kMissing || !gzip) return outcome;
  return ReadThroughZlib(gamePath, real, info.size, out);
}

}  // namespace

void* GameFile_LoadWhole(const char* gamePath, int optional) {
  if (!gamePath) gamePath = "";
  for (;;) {
    void* block = nullptr;
    const LoadOutcome outcome = TryLoad(gamePath, &block);
    gbLastLoadRefused = outcome == LoadOutcome::kDamaged ? 1 : 0;
    if (outcome == LoadOutcome::kLoaded) return block;
    if (optional) return nullptr;
    // A required file keeps the user in the box until it reads or the user gives up.
    while (GameFile_ReportUnreadable(gamePath) != 1) {
    }
  }
}

uint32_t GameFile_GetLastLoadSize() { return gnLastLoadSize; }
bool GameFile_WasLastLoadRefused() { return gbLastLoadRefused != 0; }

bool GameFile_ParseCmprHeader(const uint8_t* data, size_t size, uint32_t* payloadSize) {
  if (!data || size < 8 || data[0] != 'C' || data[1] != 'M' || data[2] != 'P' || data[3] != 'R') return false;
  *payloadSize = static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
                 static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
  return true;
}
