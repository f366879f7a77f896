// skarvold-view on the three back ends: the sample stage drawn from the fixed poses and
// through every camera mode, its frames against reviewed goldens and against each
// other, and the draw order of a frame against a reviewed trace.
// What was compared goes to the build's golden-actual/ folder; scripts/update-goldens.sh
// copies it over the goldens (then look at the pictures before keeping them).
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(SKARVOLD_SOURCE_DIR) / "tests" / "render" / "golden";
constexpr int kFixedPoses = 8;
constexpr int kGoldenScale = 4;  // goldens are kept at a quarter of the window's size


// ---- Pictures ----

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture LoadBmp(const fs::path& path) {
  Picture p;
  SDL_Surface* loaded = SDL_LoadBMP(path.string().c_str());
  if (!loaded) return p;
  SDL_Surface* s = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_XRGB8888);
  SDL_DestroySurface(loaded);
  if (!s) return p;
  p.width = s->w;
  p.height = s->h;
  p.pixels.resize(static_cast<size_t>(s->w) * s->h);
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) p.pixels[static_cast<size_t>(y) * s->w + x] = row[x] & 0xFFFFFF;
  }
  SDL_DestroySurface(s);
  return p;
}

// Box average over scale x scale blocks.
Picture Shrink(const Picture& in, int scale) {
  Picture out;
  out.width = in.width / scale;
  out.height = in.height / scale;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      uint32_t sum[3] = {};
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx) {
          const uint32_t c = in.At(x * scale + dx, y * scale + dy);
          for (int k = 0; k < 3; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
        }
      uint32_t c = 0;
      for (int k = 0; k < 3; ++k) c |= ((sum[k] + scale * scale / 2) / (scale * scale)) << (8 * k);
      out.pixels.push_back(c);
    }
  }
  return out;
}

// The share of pixels where any channel differs by more than `tolerance`; 1 for pictures
// of different sizes.
double DifferingShare(const Picture& a, const Picture& b, int tolerance) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1.0;
  size_t differing = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const int ca = static_cast<int>((a.pixels[i] >> (8 * k)) & 0xFF), cb = static_cast<int>((b.pixels[i] >> (8 * k)) & 0xFF);
      if (std::abs(ca - cb) > tolerance) {
        ++differing;
        break;
      }
    }
  }
  return static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

// The share of the picture the tool's clear colour does not show through.
double CoveredShare(const Picture& p) {
  if (p.pixels.empty()) return 0.0;
  size_t covered = 0;
  for (uint32_t c : p.pixels) covered += c != 0x6080B0u ? 1 : 0;
  return static_cast<double>(covered) / static_cast<double>(p.pixels.size());
}

// Goldens are 8-bit RGB PNG files with unfiltered rows: small, and any viewer shows them.
void PutBe32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBe32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

void SavePng(const fs::path& path, const Picture& p) {
  std::string raw;
  for (int y = 0; y < p.height; ++y) {
    raw += '\0';
    for (int x = 0; x < p.width; ++x)
      for (int s = 16; s >= 0; s -= 8) raw += static_cast<char>((p.At(x, y) >> s) & 0xFF);
  }
  std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf packedSize = static_cast<uLongf>(packed.size());
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                      static_cast<uLong>(raw.size()), 9),
            Z_OK);
  packed.resize(packedSize);
  std::string header;
  PutBe32(header, static_cast<uint32_t>(p.width));
  PutBe32(header, static_cast<uint32_t>(p.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string file = "\x89PNG\r\n\x1a\n";
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", packed);
  PutChunk(file, "IEND", "");
  std::ofstream(path, std::ios::binary) << file;
}

uint32_t Be32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Reads only what SavePng writes; an empty picture for anything else.
Picture LoadPng(const fs::path& path) {
  const std::string file = testsupport::ReadText(path);
  Picture p;
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return p;
  std::string packed;
  int width = 0, height = 0;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Be32(file, at);
    if (length > file.size() - at - 12) return p;
    const std::string type = file.substr(at + 4, 4);
    if (type == "IHDR" && length == 13) {
      if (file.compare(at + 16, 5, std::string("\x08\x02\x00\x00\x00", 5)) != 0) return p;
      width = static_cast<int>(Be32(file, at + 8));
      height = static_cast<int>(Be32(file, at + 12));
    } else if (type == "IDAT") {
      packed += file.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return p;
  std::string raw(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)), '\0');
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size())
    return p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * (1 + 3 * static_cast<size_t>(width));
    if (raw[row] != 0) return Picture{};
    for (int x = 0; x < width; ++x) {
      const auto* c = reinterpret_cast<const uint8_t*>(raw.data() + row + 1 + 3 * static_cast<size_t>(x));
      p.pixels.push_back(static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2]);
    }
  }
  return p;
}

// ---- Running the tool ----

struct ViewRun {
  testsupport::RunResult result;
  fs::path dir;
  std::string Hashes() const { return testsupport::ReadText(dir / "hash.txt"); }
  std::string Trace() const { return testsupport::ReadText(dir / "trace.txt"); }
  Picture Frame(int index) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.bmp", index);
    return LoadBmp(dir / "dump" / name);
  }
};

class ViewTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gameDir_ = new testsupport::TempDir();
    fixtures::WriteSampleGameDir(gameDir_->path() / "game");
  }
  static void TearDownTestSuite() {
    delete gameDir_;
    gameDir_ = nullptr;
  }
  // Runs the tool on its own output folder (`name` under the suite's folder).
  static ViewRun Run(const std::string& name, std::vector<std::string> args, bool hardware) {
    ViewRun run;
    run.dir = gameDir_->path() / name;
    fs::create_directories(run.dir / "dump");
    args.insert(args.begin(), {"--data", (gameDir_->path() / "game").string()});
    std::map<std::string, std::string> env = {{"SKARVOLD_FRAME_HASH", (run.dir / "hash.txt").string()},
                                              {"SKARVOLD_FRAME_DUMP", (run.dir / "dump").string()},
                                              {"SKARVOLD_GFX_TRACE", (run.dir / "trace.txt").string()}};
    // The drivers keep memory the leak check cannot attribute.
    if (hardware) env["ASAN_OPTIONS"] = "detect_leaks=0";
    run.result = testsupport::RunProgram(testsupport::BinPath("skarvold-view"), args, env, 300);
    return run;
  }
  static testsupport::TempDir* gameDir_;
};
testsupport::TempDir* ViewTool::gameDir_ = nullptr;

size_t CountLines(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// The fixed poses on OpenGL and SDL_GPU: every frame hashed and dumped, each back end's
// frames near its reviewed goldens, and the two back ends near each other.
TEST_F(ViewTool, HardwareBackEndsDrawTheGoldenFrames) {
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  const ViewRun gl = Run("gl", {"--api", "opengl"}, true);
  const ViewRun gpu = Run("gpu", {"--api", "sdl_gpu"}, true);
  for (const ViewRun* run : {&gl, &gpu}) {
    ASSERT_EQ(run->result.exitCode, 0) << run->result.out;
    EXPECT_EQ(CountLines(run->Hashes(), ""), static_cast<size_t>(kFixedPoses)) << run->Hashes();
    EXPECT_EQ(CountLines(run->Trace(), "F "), static_cast<size_t>(kFixedPoses));
  }
  for (int f = 0; f < kFixedPoses; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const Picture a = gl.Frame(f), b = gpu.Frame(f);
    ASSERT_EQ(a.width, 640);
    ASSERT_EQ(a.height, 480);
    EXPECT_GT(CoveredShare(a), 0.05) << "a frame of little more than the clear colour";
    EXPECT_LT(DifferingShare(a, b, 2), 0.001) << "OpenGL and SDL_GPU disagree";
    const fs::path golden = kGoldenDir / ("view_pose" + std::to_string(f) + ".png");
    const Picture small = Shrink(a, kGoldenScale);
    SavePng(testsupport::GoldenActualPath(golden), small);
    const Picture expected = LoadPng(golden);
    ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
    EXPECT_LT(DifferingShare(small, expected, 2), 0.001) << "compare with " << golden;
    EXPECT_LT(DifferingShare(Shrink(b, kGoldenScale), expected, 2), 0.001) << "compare with " << golden;
  }
}

// Mean channel distance to the clear colour over rows [top, bottom) of the pixels that
// `ground` covers.
double DistanceToSky(const Picture& p, const Picture& ground, int top, int bottom) {
  double sum = 0.0;
  size_t n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (ground.At(x, y) == 0x6080B0u) continue;
      for (int k = 0; k < 3; ++k)
        sum += std::abs(static_cast<int>((p.At(x, y) >> (8 * k)) & 0xFF) - static_cast<int>((0x6080B0u >> (8 * k)) & 0xFF));
      ++n;
    }
  }
  return n ? sum / static_cast<double>(n) : 0.0;
}

// The stage's linear fog in the sky's colour on the overview pose: both back ends agree
// with each other and the golden, and against the unfogged golden the far ground has
// faded further into the sky than the near ground.
TEST_F(ViewTool, FogFadesTheFarGroundIntoTheSky) {
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  const ViewRun gl = Run("fog-gl", {"--api", "opengl", "--frames", "1", "--fog"}, true);
  const ViewRun gpu = Run("fog-gpu", {"--api", "sdl_gpu", "--frames", "1", "--fog"}, true);
  ASSERT_EQ(gl.result.exitCode, 0) << gl.result.out;
  ASSERT_EQ(gpu.result.exitCode, 0) << gpu.result.out;
  const Picture a = gl.Frame(0), b = gpu.Frame(0);
  ASSERT_EQ(a.width, 640);
  EXPECT_LT(DifferingShare(a, b, 2), 0.001) << "OpenGL and SDL_GPU disagree";
  const fs::path golden = kGoldenDir / "view_fog.png";
  const Picture small = Shrink(a, kGoldenScale);
  SavePng(testsupport::GoldenActualPath(golden), small);
  const Picture expected = LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  EXPECT_LT(DifferingShare(small, expected, 2), 0.001) << "compare with " << golden;
  EXPECT_LT(DifferingShare(Shrink(b, kGoldenScale), expected, 2), 0.001) << "compare with " << golden;

  const Picture clear = LoadPng(kGoldenDir / "view_pose0.png");
  ASSERT_EQ(clear.width, small.width);
  // The horizon of the overview lies near the middle: far rows just below it, near rows
  // at the bottom.
  const int h = small.height;
  const double far = DistanceToSky(small, clear, h / 2, h * 5 / 8) / DistanceToSky(clear, clear, h / 2, h * 5 / 8);
  const double near = DistanceToSky(small, clear, h * 7 / 8, h) / DistanceToSky(clear, clear, h * 7 / 8, h);
  EXPECT_LT(far, 0.6) << far;
  EXPECT_LT(far, near - 0.15) << far << " " << near;
}

// The null back end draws nothing and dumps nothing, but records the same draws: its
// trace of the overview frame, callers aside, is the reviewed draw order.
TEST_F(ViewTool, NullBackEndRecordsTheGoldenDrawOrder) {
  const ViewRun run = Run("null", {"--api", "null", "--frames", "2"}, false);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.out;
  EXPECT_EQ(run.Hashes(), "");
  std::string first;
  std::istringstream in(run.Trace());
  for (std::string line; std::getline(in, line) && line.rfind("F ", 0) != 0;) {
    // The caller's address changes from run to run.
    first += line.substr(0, line.rfind(' ')) + "\n";
  }
  ASSERT_FALSE(first.empty()) << run.Trace();
  const fs::path golden = kGoldenDir / "view_trace.txt";
  fixtures::WriteFile(testsupport::GoldenActualPath(golden).string(), fixtures::FromString(first));
  EXPECT_EQ(first, testsupport::ReadText(golden)) << "compare with " << golden;
}

// Every camera mode the stage allows, one per frame, on OpenGL: each frame a picture of
// its own.
TEST_F(ViewTool, DrawsThroughEachCameraMode) {
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  const ViewRun run = Run("modes", {"--api", "opengl", "--camera", "all"}, true);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.out;
  const int modes[] = {1, 2, 4, 5, 6, 7, 10};
  std::map<std::string, int> hashes;
  std::istringstream in(run.Hashes());
  for (std::string line; std::getline(in, line);) hashes[line.substr(line.rfind(' ') + 1)] += 1;
  EXPECT_EQ(hashes.size(), std::size(modes)) << run.Hashes();
  for (size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i]);
    EXPECT_NE(run.result.out.find("frame " + std::to_string(i) + " mode " + std::to_string(modes[i]) + "\n"),
              std::string::npos)
        << run.result.out;
    EXPECT_GT(CoveredShare(run.Frame(static_cast<int>(i))), 0.05);
  }
}

TEST_F(ViewTool, RefusesBadArgumentsAndMissingStages) {
  testsupport::TempDir empty;
  fixtures::WriteFile(empty.path() / "Game" / "Tracks" / "Stage01.bfl", fixtures::FromString("not an archive"));
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{}, 2, "usage:"},
      {{"--data"}, 2, "usage:"},
      {{"--data", empty.path().string(), "--api", "vulkan"}, 2, "usage:"},
      {{"--data", empty.path().string(), "--frames", "0"}, 2, "usage:"},
      {{"--data", empty.path().string(), "--camera", "3"}, 2, "usage:"},
      {{"--data", empty.path().string(), "--camera", "8"}, 2, "usage:"},
      {{"--data", empty.path().string(), "--api", "null"}, 1, "no readable stage archive"},
      {{"--data", (empty.path() / "none").string(), "--api", "null"}, 1, "no readable stage archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const testsupport::RunResult r = testsupport::RunProgram(testsupport::BinPath("skarvold-view"), c.args, {}, 120);
    EXPECT_EQ(r.exitCode, c.code) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

}  // namespace
