// Frame diagnostics switched on by environment variables: a draw trace, a hash of every
// presented frame, and BMP dumps of every Nth presented frame (each works alone).
#include <SDL3/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "gfx/gfx_internal.h"
#include "host/gamefile.h"

namespace {


// Opened on the first call of Trace(). A null file means the variable is unset or the open failed,
// and the trace functions then do nothing.
struct TraceFile {
  FILE* file = nullptr;
  uint32_t frame = 0;
  uint32_t namedSeen = 0;  // the named dump request the trace last labelled
  TraceFile() {
    const char* path = std::getenv("SKARVOLD_GFX_TRACE");
    if (path) file = Host_OpenFileUtf8(path, "wb");
  }
};

TraceFile& Trace() {
  static TraceFile trace;
  return trace;
}

// Unset gives -1, which no frame number equals once widened to long long. Text without a leading
// number gives 0 and so selects the first frame.
long long VerboseTraceFrame() {
  static const long long frame = [] {
    const char* v = std::getenv("SKARVOLD_GFX_TRACE_FRAME");
    return v ? std::strtoll(v, nullptr, 10) : -1LL;
  }();
  return frame;
}

// Counts frames apart from TraceFile. An empty namedDump means no request is waiting, while
// namedRequests only grows, so the trace can tell a new request from one it has already labelled.
struct HashFile {
  FILE* file = nullptr;
  const char* dumpDir = nullptr;
  char namedDump[64] = {};
  uint32_t namedRequests = 0;
  long long dumpEvery = 600;
  uint32_t frame = 0;
  HashFile() {
    const char* path = std::getenv("SKARVOLD_FRAME_HASH");
    if (path) file = Host_OpenFileUtf8(path, "wb");
    dumpDir = std::getenv("SKARVOLD_FRAME_DUMP");
    // Zero, negative or non-numeric text turns the periodic dumps off: users of dumpEvery test
    // that it is above 0 before taking the remainder.
    if (const char* every = std::getenv("SKARVOLD_FRAME_DUMP_EVERY")) dumpEvery = std::strtoll(every, nullptr, 10);
  }
};

struct Fnv32 {
  uint32_t h = 0x811C9DC5u;
  void Add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x01000193u;
  }
  // Feeds the low byte first, so the hash does not depend on the machine's byte order.
  void AddI32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                          static_cast<uint8_t>(u >> 24)};
    Add(b, 4);
  }
  // Sizes stand in for the texture because a pointer would differ from run to run. A missing
  // texture still adds two zeros.
  void AddTextureSize(const GfxTexture* t) {
    AddI32(t ? t->width : 0);
    AddI32(t ? t->height : 0);
  }
};

}  // namespace

bool GfxTrace_Enabled() { return Trace().file != nullptr; }

// Writes one line per draw: type, screen flag, vertex and index counts, hash, caller. RecordDraw
// calls this before it checks the indices, so a draw it then drops is still listed.
void GfxTrace_Draw(uint32_t type, bool preTransformed, const void* vertices, uint32_t count, const uint16_t* indices,
                   uint32_t indexCount, const void* caller) {
  TraceFile& trace = Trace();
  if (!trace.file) return;
  const GfxTexture* tex0 = gsGfxState.stages[0].texture;
  const GfxTexture* tex1 = gsGfxState.stages[1].texture;
  Fnv32 hash;
  const size_t stride = preTransformed ? sizeof(GfxScreenVertex) : sizeof(GfxModelVertex);
  // With no vertices the pointer may be null, so it is left untouched.
  if (count > 0) hash.Add(static_cast<const uint8_t*>(vertices), static_cast<size_t>(count) * stride);
  for (uint32_t i = 0; i < indexCount; ++i) {
    const uint8_t b[2] = {static_cast<uint8_t>(indices[i]), static_cast<uint8_t>(indices[i] >> 8)};
    hash.Add(b, 2);
  }
  hash.AddTextureSize(tex0);
  hash.AddTextureSize(tex1);
  std::fprintf(trace.file, "%d %d %u %u %08x %p\n", static_cast<int>(type), preTransformed ? 1 : 0, count, indexCount,
               hash.h, caller);
  if (!preTransformed || count == 0 || static_cast<long long>(trace.frame) != VerboseTraceFrame()) return;
  const auto* v = static_cast<const GfxScreenVertex*>(vertices);
  for (uint32_t i = 0; i < count; ++i) {
    std::fprintf(trace.file, "  v %g %g %g %g c=%08x s=%08x uv=%g,%g tex=%dx%d\n", v[i].x, v[i].y, v[i].z, v[i].rhw,
                 v[i].diffuse, v[i].specular, v[i].u, v[i].v, tex0 ? tex0->width : 0, tex0 ? tex0->height : 0);
  }
}

namespace {
HashFile& Hashes();
}

// A frame asked for by name is labelled with it too: the null back end dumps no pixels,
// so its trace is the only record of that frame.
void GfxTrace_EndFrame() {
  TraceFile& trace = Trace();
  if (!trace.file) return;
  const HashFile& hashes = Hashes();
  // The name can outlive the frame when no pixels are captured, since Gfx_HashFrame is what clears
  // it. Comparing the counters keeps the label to one frame per request.
  if (hashes.namedRequests != trace.namedSeen && hashes.namedDump[0]) {
    trace.namedSeen = hashes.namedRequests;
    std::fprintf(trace.file, "F %u %s\n", trace.frame, hashes.namedDump);
  } else {
    std::fprintf(trace.file, "F %u\n", trace.frame);
  }
  ++trace.frame;
}

uint64_t Gfx_Fnv1a64(const uint8_t* bytes, size_t size) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

namespace {

// The surface borrows the caller's pixels, so they must stay valid until it is destroyed. Rows are
// taken as tightly packed, four bytes a pixel.
void SaveBmp(const char* path, const uint32_t* pixels, int width, int height) {
  SDL_Surface* surface =
      SDL_CreateSurfaceFrom(width, height, SDL_PIXELFORMAT_ARGB8888, const_cast<uint32_t*>(pixels), width * 4);
  if (!surface) return;
  // Written whole under another name first: a reader watching the folder never sees half a frame.
  const std::string part = std::string(path) + ".part";
  const bool saved = SDL_SaveBMP(surface, part.c_str());
  SDL_DestroySurface(surface);
  std::error_code ignored;
  if (saved) std::filesystem::rename(part, path, ignored);
  // Removes the partial file when either the save or the rename failed.
  if (!saved || ignored) std::filesystem::remove(part, ignored);
}

HashFile& Hashes() {
  static HashFile hashFile;
  return hashFile;
}

}  // namespace

// Accepts 1 to 63 letters, digits, dashes or underscores, as the name becomes a file name in the
// dump folder. A second request before the next capture replaces the first.
bool Gfx_RequestNamedDump(const char* name) {
  HashFile& h = Hashes();
  const size_t len = name ? std::strlen(name) : 0;
  if (len == 0 || len >= sizeof h.namedDump) return false;
  for (size_t i = 0; i < len; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '-' && name[i] != '_') return false;
  std::memcpy(h.namedDump, name, len + 1);
  ++h.namedRequests;
  return true;
}

// Reads the environment directly, so asking does not open the hash file.
bool Gfx_FrameHashEnabled() {
  return std::getenv("SKARVOLD_FRAME_HASH") != nullptr || std::getenv("SKARVOLD_FRAME_DUMP") != nullptr;
}

// Must agree with the conditions in Gfx_HashFrame. A hash file needs every frame; with dumps alone
// and the default of 600, frames 0, 600 and 1200 qualify, plus any with a name waiting.
bool Gfx_FrameCaptureWanted() {
  HashFile& h = Hashes();
  if (h.file) return true;
  if (!h.dumpDir) return false;
  return h.namedDump[0] != '\0' || (h.dumpEvery > 0 && h.frame % h.dumpEvery == 0);
}

// Keeps the numbering in step when a frame's pixels are not fetched. A waiting name is kept for a
// later capture.
void Gfx_SkipFrameCapture() {
  HashFile& h = Hashes();
  if (h.file || h.dumpDir) ++h.frame;
}

void Gfx_HashFrame(const uint32_t* pixels, int width, int height) {
  HashFile& hashFile = Hashes();
  if ((!hashFile.file && !hashFile.dumpDir) || !pixels || width <= 0 || height <= 0) return;
  if (hashFile.file) {
    // Widened before multiplying, so a large frame does not overflow int.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    const uint64_t hash = Gfx_Fnv1a64(reinterpret_cast<const uint8_t*>(pixels), bytes);
    std::fprintf(hashFile.file, "%u %dx%d %016llx\n", hashFile.frame, width, height,
                 static_cast<unsigned long long>(hash));
  }
  char path[1024];
  // A cut-off path would name some other file.
  const auto fits = [&](int n) { return n > 0 && static_cast<size_t>(n) < sizeof path && width < (1 << 28); };
  // snprintf returns the length it wanted, so 1024 or more means the path was cut. The width limit
  // in fits keeps SaveBmp's width * 4 within an int. Frame 600 becomes frame-000600.bmp.
  if (hashFile.dumpDir && hashFile.dumpEvery > 0 && hashFile.frame % hashFile.dumpEvery == 0 &&
      fits(std::snprintf(path, sizeof path, "%s/frame-%06u.bmp", hashFile.dumpDir, hashFile.frame)))
    SaveBmp(path, pixels, width, height);
  if (hashFile.dumpDir && hashFile.namedDump[0] &&
      fits(std::snprintf(path, sizeof path, "%s/%s.bmp", hashFile.dumpDir, hashFile.namedDump)))
    SaveBmp(path, pixels, width, height);
  // One request serves one captured frame, even if its file could not be written.
  hashFile.namedDump[0] = '\0';
  ++hashFile.frame;
}
