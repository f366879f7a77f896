// The stage's computer-driver file, read field by field into fixed records; every count
// and reference is checked so that the driver never indexes past a table.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/session.h"
#include "host/host.h"
#include "race/ai.h"
#include "race/ai_internal.h"
#include "race/race_internal.h"
#include "race/route.h"

// Turns the stage's driver data into gsAiFile, which the drivers read through Ai_GetFile.
// Stage_LoadAiFile picks the entry for the current difficulty and hands it to Ai_SetFile, which
// has AiFile_Parse fill the records and then shifts the paths to world positions. gbAiLoaded ties
// the steps together: it is cleared before parsing and set last, because a refused file leaves
// gsAiFile partly overwritten.
AiFile gsAiFile;
int gbAiLoaded = 0;

namespace {

// Builds a little-endian value byte by byte, so p needs no alignment. Widening to unsigned first
// keeps a top byte of 0x80 or more from overflowing int: FE FF FF FF gives -2.
int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// A forward cursor over bytes it does not own; pointers from Take point into the caller's buffer.
// at_ never passes size_.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size, char* error, size_t errorSize)
      : data_(data), size_(size), error_(error), errorSize_(errorSize) {}
  // The next n bytes, or null (with the reason) when the file ends before them.
  const uint8_t* Take(size_t n, const char* what) {
    // Subtracting keeps the test from wrapping, as at_ + n could with a huge n.
    if (size_ - at_ < n) {
      Fail("cut short in the %s (%llu bytes left, %llu needed)", what, static_cast<unsigned long long>(size_ - at_),
           static_cast<unsigned long long>(n));
      return nullptr;
    }
    const uint8_t* p = data_ + at_;
    at_ += n;
    return p;
  }
  // A signed-byte count and its three padding bytes; none below 1. -1 when cut short.
  int Count(const char* what) {
    const uint8_t* p = Take(4, what);
    if (!p) return -1;
    const int n = static_cast<int8_t>(p[0]);
    return n > 0 ? n : 0;
  }
  // Returns false in all cases, so callers can report and leave in one statement. The text is cut
  // to fit the buffer, and a null buffer just drops it.
  bool Fail(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
  {
    if (error_ && errorSize_) {
      va_list args;
      va_start(args, format);
      std::vsnprintf(error_, errorSize_, format, args);
      va_end(args);
    }
    return false;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  char* error_;
  size_t errorSize_;
};

bool IsSensorCode(int code) {
  switch (code) {
    case 0: case 1: case 3: case 4: case 6: case 8: case 9: case 10: case 11: case 12: case 14: case 18: case 20:
      return true;
    default:
      return false;
  }
}

// Each neuron past the first layer has one weight per neuron of the layer before, plus a bias.
// Sizes 3, 4, 2 give (3 + 1) * 4 + (4 + 1) * 2 = 26. A network with layers set to 0 gives none.
int WeightCount(const AiNetwork& n) {
  int total = 0;
  for (int e = 0; e + 1 < n.layers; ++e) total += (n.size[e] + 1) * n.size[e + 1];
  return total;
}

bool ReadNetwork(Reader& r, const uint8_t* p, int index, AiNetwork* n) {
  std::memcpy(n->inputs, p + 1, kAiMaxInputs);
  n->layers = ReadI32(p + 8);
  for (int e = 0; e < kAiMaxLayers; ++e) n->size[e] = static_cast<int8_t>(p[12 + e]);
  // Too few layers marks an unused slot, not an error. Setting 0 makes WeightCount take no weights
  // for it, and a channel that names it is refused later.
  if (n->layers < 2) {
    n->layers = 0;
    return true;
  }
  if (n->layers > kAiMaxLayers) return r.Fail("network %d has %d layers", index, static_cast<int>(n->layers));
  for (int e = 0; e < n->layers; ++e) {
    const int limit = e == 0 ? kAiMaxInputs : kAiMaxNeurons;
    // A hidden layer may be empty: the next layer then sums its bias alone.
    const int least = e > 0 && e + 1 < n->layers ? 0 : 1;
    if (n->size[e] < least || n->size[e] > limit)
      return r.Fail("network %d layer %d has %d neurons", index, e, n->size[e]);
  }
  // Input slots past the first layer's size are not checked and may hold any byte.
  for (int i = 0; i < n->size[0]; ++i)
    if (!IsSensorCode(n->inputs[i])) return r.Fail("network %d reads unknown sensor %d", index, n->inputs[i]);
  return true;
}

}  // namespace

// Reads the sections strictly in file order, since each Take starts where the last one ended. On
// false, out may be half filled; bytes after the last path are ignored.
bool AiFile_Parse(const uint8_t* data, size_t size, AiFile* out, char* error, size_t errorSize) {
  // Null data becomes size 0, so the first Take fails before anything is dereferenced.
  Reader r(data, data ? size : 0, error, errorSize);
  AiFile& f = *out;
  const uint8_t* p = r.Take(4 * kAiCars, "car routes");
  if (!p) return false;
  for (int c = 0; c < kAiCars; ++c) f.carRoutes[c] = ReadI32(p + 4 * c);

  if ((f.routeCount = r.Count("route count")) < 0) return false;
  for (int i = 0; i < f.routeCount; ++i) {
    if (!(p = r.Take(kAiRouteSize, "routes"))) return false;
    AiRoute& route = f.routes[i];
    route.sensorMask = ReadI32(p);
    route.entryCount = ReadI32(p + 132);
    if (route.entryCount < 0 || route.entryCount > kAiRouteEntries)
      return r.Fail("route %d has %d sections", i + 1, static_cast<int>(route.entryCount));
    // Entry k uses bytes 4, 6 and 7 of its 8-byte step: entry 2 reads bytes 20, 22 and 23. All
    // slots are copied, whatever entryCount says.
    for (int k = 0; k < kAiRouteEntries; ++k)
      route.entries[k] = AiRouteEntry{static_cast<int8_t>(p[8 * k + 4]), static_cast<int8_t>(p[8 * k + 6]),
                                      static_cast<int8_t>(p[8 * k + 7])};
  }
  // This has to wait until routeCount is known. Routes are numbered from 1, and 0 is accepted too.
  for (int c = 0; c < kAiCars; ++c)
    if (f.carRoutes[c] < 0 || f.carRoutes[c] > f.routeCount)
      return r.Fail("car %d takes route %d of %d", c, static_cast<int>(f.carRoutes[c]), static_cast<int>(f.routeCount));

  if ((f.setCount = r.Count("control set count")) < 0) return false;
  for (int i = 0; i < f.setCount; ++i) {
    if (!(p = r.Take(kAiControlSetSize, "control sets"))) return false;
    for (int ch = 0; ch < kAiChannels; ++ch)
      f.sets[i].channels[ch] = AiChannel{static_cast<int8_t>(p[4 * ch]), p[4 * ch + 1]};
  }

  if ((f.pathCount = r.Count("path count")) < 0) return false;
  // The headers are skipped, not stored; the paths themselves come at the end of the file. With no
  // paths, Take(0) still returns a non-null pointer.
  if (!r.Take(kAiPathHeaderSize * static_cast<size_t>(f.pathCount), "path headers")) return false;

  if ((f.networkCount = r.Count("network count")) < 0) return false;
  for (int i = 0; i < f.networkCount; ++i) {
    if (!(p = r.Take(kAiNetworkSize, "networks"))) return false;
    if (!ReadNetwork(r, p, i + 1, &f.networks[i])) return false;
  }
  // The weights follow the last network record, so they need a second pass, sized from the layers
  // checked in the first.
  for (int i = 0; i < f.networkCount; ++i) {
    const int n = WeightCount(f.networks[i]);
    if (!(p = r.Take(4 * static_cast<size_t>(n), "weights"))) return false;
    for (int w = 0; w < n; ++w) f.networks[i].weights[w] = ReadI32(p + 4 * w);
  }

  // Sections and channels may only name what the file holds.
  for (int i = 0; i < f.routeCount; ++i) {
    const AiRoute& route = f.routes[i];
    // Entries from entryCount on go unchecked, so readers must stop there.
    for (int k = 0; k < route.entryCount; ++k) {
      const AiRouteEntry& e = route.entries[k];
      if (e.controlSet < 0 || e.controlSet > f.setCount || e.path < 0 || e.path > f.pathCount)
        return r.Fail("route %d section %d names set %d and path %d", i + 1, k, e.controlSet, e.path);
    }
  }
  for (int i = 0; i < f.setCount; ++i) {
    for (const AiChannel& ch : f.sets[i].channels) {
      // Network 0 means the channel has none; others count from 1, hence the - 1 below.
      if (ch.network == 0) continue;
      if (ch.network > f.networkCount) return r.Fail("control set %d names network %d", i + 1, ch.network);
      const AiNetwork& n = f.networks[ch.network - 1];
      // The channel reads the output layer's row of the shared work array; an entry past
      // the layer's own neurons holds what an earlier network left there.
      if (n.layers < 2 || ch.neuron < 1 || ch.neuron > kAiMaxNeurons)
        return r.Fail("control set %d reads neuron %d of network %d", i + 1, ch.neuron, ch.network);
    }
  }

  if (!(p = r.Take(64 * 4, "activation table"))) return false;
  for (int q = 0; q < 64; ++q) f.activation[q] = ReadI32(p + 4 * q);

  if (!(p = r.Take(kAiPointRecordSize * kAiPoints, "point records"))) return false;
  for (int i = 0; i < kAiPoints; ++i) {
    const uint8_t* rec = p + kAiPointRecordSize * i;
    AiPointRecord& pr = f.points[i];
    pr.tag = rec[0];
    pr.key = ReadI32(rec + 4);
    for (int k = 0; k < 3; ++k) {
      pr.positive[k] = static_cast<int8_t>(rec[8 + k]);
      pr.negative[k] = static_cast<int8_t>(rec[12 + k]);
    }
  }

  // A path is four whole arrays in a row, not interleaved points: x starts 2 * kAiPoints values
  // in.
  for (int i = 0; i < f.pathCount; ++i) {
    if (!(p = r.Take(kAiPathSize, "paths"))) return false;
    AiPath& path = f.paths[i];
    for (int k = 0; k < kAiPoints; ++k) {
      path.heading[k] = ReadI32(p + 4 * k);
      path.speed[k] = ReadI32(p + 4 * (kAiPoints + k));
      path.x[k] = ReadI32(p + 4 * (2 * kAiPoints + k));
      path.z[k] = ReadI32(p + 4 * (3 * kAiPoints + k));
    }
  }
  return true;
}

int Ai_SetFile(const uint8_t* data, size_t size, const char* name) {
  gbAiLoaded = 0;
  if (!data) return 0;
  const int points = Stage_GetRouteSearchLength();
  // The loop below indexes the path tables up to points, so the route must already be loaded and
  // fit them.
  if (points < 1 || points > kAiPoints) {
    Log_Print("race: computer drivers %s left out: the route has %d points", name ? name : "", points);
    return 0;
  }
  char why[112];
  if (!AiFile_Parse(data, size, &gsAiFile, why, sizeof why)) {
    Log_Print("race: computer drivers %s refused: %s", name ? name : "", why);
    return 0;
  }
  // Paths are stored relative to route point 0.
  FxVector origin;
  Race_GetRoutePoint(0, &origin);
  // This must run once per parse, as a second pass would add the origin again. Points past the
  // route's length stay relative.
  for (int n = 0; n < gsAiFile.pathCount; ++n) {
    AiPath& path = gsAiFile.paths[n];
    for (int k = 0; k < points; ++k) {
      path.x[k] = Math_FxAdd(path.x[k], origin.x);
      path.z[k] = Math_FxAdd(path.z[k], origin.z);
    }
  }
  gbAiLoaded = 1;
  return 1;
}

const AiFile* Ai_GetFile() { return gbAiLoaded ? &gsAiFile : nullptr; }

void Stage_LoadAiFile() {
  // Cleared before any early return, so an earlier stage's drivers do not carry over into a race
  // without them.
  gbAiLoaded = 0;
  uint32_t sizes[3] = {};
  const uint8_t* entries[3] = {Stage_FindEntry("%s.ai0", &sizes[0]), Stage_FindEntry("%s.ai1", &sizes[1]),
                               Stage_FindEntry("%s.ai2", &sizes[2])};
  if (!Session_IsChallengeMode()) return;
  const int difficulty = GameInfo_GetDifficulty();
  // Without the difficulty's own file the computer cars stay undriven.
  if (difficulty < 0 || difficulty > 2 || !entries[difficulty]) {
    Log_Print("race: no computer drivers for difficulty %d", difficulty);
    return;
  }
  char name[8];
  std::snprintf(name, sizeof name, ".ai%d", difficulty);
  Ai_SetFile(entries[difficulty], sizes[difficulty], name);
}
