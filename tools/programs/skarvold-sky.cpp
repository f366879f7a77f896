// Prints the environment palette the stage builds from its horizon files for a time of
// day, before the weather's cloud and fog adjustments:
//   skarvold-sky FILE_OR_DIR... --time HHMM (--look L | --look A,B --blend B | --kind K)
//                [--level N]
// A folder stands for every ".hor" in it; each file is known by its archive name
// ("0500.hor" .. "2400BLI.hor", any case); others in a folder are passed over.
// Lines: "colour[i] R G B A" for the eleven four-byte groups from offset 28 (zenith,
// horizon, sun and its weight, ground and its weight, clouds, ambient, sun disc, sun
// light, glow, second disc, fog), each the stored byte; then "fog START END BYTE" with the
// stored 16.16 distances and the fog byte at the view distance of draw-distance level N
// (9 unless given). When no palette can be built, the one line "null REASON".
// Exit code 1 when a file is unreadable or shorter than a palette (the reason names it),
// 2 for wrong arguments.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fx/fx.h"
#include "host/gamefile.h"

namespace {

constexpr const char kUsage[] =
    "usage: skarvold-sky FILE_OR_DIR... --time HHMM (--look L | --look A,B --blend B | --kind K) [--level N]\n";

int Usage(const char* why, FILE* out = stderr) {
  if (why) std::fprintf(stderr, "skarvold-sky: %s\n", why);
  std::fputs(kUsage, out);
  return out == stdout ? 0 : 2;
}

bool ParseInt(const char* text, int low, int high, int* out) {
  if (!*text) return false;
  for (const char* c = text; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  errno = 0;
  const long v = std::strtol(text, nullptr, 10);
  if (errno != 0 || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

// A fraction from 0.0 to 1.0 as 16.16, rounded to the nearest step.
bool ParseFraction(const char* text, int32_t* out) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0.0 || v > 1.0) return false;
  *out = static_cast<int32_t>(std::lround(v * 65536.0));
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The image index of an archive name, -1 for none.
int ImageOf(const std::string& fileName) {
  const std::string wanted = Upper(fileName);
  for (int i = 0; i < kHorizonImages; ++i) {
    char name[16];
    if (Upper(Sky_HorizonName(i, name, sizeof name)) == wanted) return i;
  }
  return -1;
}

struct Horizons {
  std::vector<uint8_t> bytes[kHorizonImages];
  bool present[kHorizonImages]{};
};

// Reads one file into its image; false (after saying why) when it cannot be used.
bool ReadOne(const std::filesystem::path& path, bool fromFolder, Horizons* h) {
  const int image = ImageOf(path.filename().string());
  if (image < 0) {
    if (fromFolder) return true;
    std::fprintf(stderr, "skarvold-sky: %s is not named as a horizon file (\"0500.hor\" .. \"2400BLI.hor\")\n",
                 path.string().c_str());
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  if (!Host_ReadRegularFileBytes(path.string().c_str(), &bytes, &why)) {
    std::fprintf(stderr, "skarvold-sky: %s: %s\n", path.string().c_str(), why.c_str());
    return false;
  }
  if (bytes.size() < sizeof(EnvironmentPalette)) {
    std::fprintf(stderr, "skarvold-sky: %s is cut short (%zu of %zu bytes)\n", path.string().c_str(), bytes.size(),
                 sizeof(EnvironmentPalette));
    return false;
  }
  h->bytes[image] = std::move(bytes);
  h->present[image] = true;
  return true;
}

bool ReadArgument(const std::string& arg, Horizons* h) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(arg, ec)) return ReadOne(arg, false, h);
  std::vector<fs::path> files;
  for (fs::directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string ext = Upper(it->path().extension().string());
    if (ext == ".HOR") files.push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "skarvold-sky: %s: %s\n", arg.c_str(), ec.message().c_str());
    return false;
  }
  for (const fs::path& f : files)
    if (!ReadOne(f, true, h)) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(nullptr, stdout);
  std::vector<std::string> inputs;
  int hhmm = -1, kind = -1, level = 9, lookA = -1, lookB = -1;
  bool blendGiven = false;
  int32_t blend = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--time") {
      if (!hasValue || !ParseInt(argv[++i], 0, 9999, &hhmm)) return Usage("--time takes HHMM, digits only");
    } else if (a == "--look") {
      if (!hasValue) return Usage("--look takes L or A,B");
      const std::string v = argv[++i];
      const size_t comma = v.find(',');
      if (comma == std::string::npos) {
        if (!ParseInt(v.c_str(), 0, 3, &lookA)) return Usage("a look is 0 to 3");
        lookB = -2;  // a single look
      } else if (!ParseInt(v.substr(0, comma).c_str(), 0, 3, &lookA) ||
                 !ParseInt(v.substr(comma + 1).c_str(), 0, 3, &lookB)) {
        return Usage("a look is 0 to 3");
      }
    } else if (a == "--blend") {
      if (!hasValue || !ParseFraction(argv[++i], &blend)) return Usage("--blend takes a fraction from 0.0 to 1.0");
      blendGiven = true;
    } else if (a == "--kind") {
      if (!hasValue || !ParseInt(argv[++i], 0, 8, &kind)) return Usage("a weather kind is 0 to 8");
    } else if (a == "--level") {
      if (!hasValue || !ParseInt(argv[++i], 0, 9, &level)) return Usage("a draw-distance level is 0 to 9");
    } else if (a.rfind("--", 0) == 0) {
      return Usage(("unknown option " + a).c_str());
    } else {
      inputs.push_back(a);
    }
  }
  if (inputs.empty()) return Usage("no horizon file or folder given");
  if (hhmm < 0) return Usage("--time is required");
  const bool lookGiven = lookA >= 0;
  if (lookGiven == (kind >= 0)) return Usage("give either --look or --kind");
  if (lookGiven && (lookB == -2) == blendGiven) return Usage("--blend goes with --look A,B and only with it");
  if (kind >= 0) {
    Sky_GetWeatherLooks(kind, &lookA, &lookB, &blend);
  } else if (lookB == -2) {
    lookB = lookA;
    blend = 0;
  }

  Horizons h;
  for (const std::string& in : inputs)
    if (!ReadArgument(in, &h)) return 1;
  const uint8_t* images[kHorizonImages]{};
  uint32_t sizes[kHorizonImages]{};
  for (int i = 0; i < kHorizonImages; ++i) {
    if (!h.present[i]) continue;
    images[i] = h.bytes[i].data();
    sizes[i] = static_cast<uint32_t>(h.bytes[i].size());
  }

  EnvironmentPalette p{};
  int missing = -1;
  switch (Sky_BlendHorizons(hhmm, lookA, lookB, blend, images, sizes, &p, &missing)) {
    case HorizonBuild::kLateTime:
      std::printf("null time after 2400\n");
      return 0;
    case HorizonBuild::kBadMinutes:
      std::printf("null minutes 60 or more\n");
      return 0;
    case HorizonBuild::kMissingImage: {
      char name[16];
      std::printf("null missing %s\n", Sky_HorizonName(missing, name, sizeof name));
      return 0;
    }
    case HorizonBuild::kBuilt:
      break;
  }
  for (int i = 0; i < 11; ++i) {
    const uint8_t* c = p.bytes + 28 + 4 * i;
    std::printf("colour[%d] %u %u %u %u\n", i, c[0], c[1], c[2], c[3]);
  }
  auto at32 = [&p](size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(p.bytes[at]) | static_cast<uint32_t>(p.bytes[at + 1]) << 8 |
                                static_cast<uint32_t>(p.bytes[at + 2]) << 16 |
                                static_cast<uint32_t>(p.bytes[at + 3]) << 24);
  };
  const int32_t fogStart = at32(20), fogEnd = at32(24);
  std::printf("fog %d %d %u\n", fogStart, fogEnd, Sky_FogByte(fogStart, fogEnd, level));
  return 0;
}
