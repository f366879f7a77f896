// Frame diagnostics. The variables are read once per run, so each case runs this test
// program again as a child that records a few headless frames with a known set of draws.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "fixtures/fixtures.h"
#include "gfx_test_support.h"
#include "host/host.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 6;
constexpr int kHashedFrames = 4;

std::vector<GfxModelVertex> ModelVertices() {
  std::vector<GfxModelVertex> v(3);
  for (int i = 0; i < 3; ++i) {
    v[i] = gfxtest::ModelVertex(static_cast<float>(i) + 0.5f);
    v[i].u1 = static_cast<float>(i);
  }
  return v;
}

std::vector<GfxScreenVertex> ScreenVertices() {
  std::vector<GfxScreenVertex> v(4);
  for (int i = 0; i < 4; ++i) {
    v[i] = gfxtest::ScreenVertex(1.0f + static_cast<float>(i), 2.0f);
    v[i].z = 0.5f;
    v[i].diffuse = 0xFF000000u + static_cast<uint32_t>(i);
    v[i].u = 0.25f;
    v[i].v = 0.75f;
  }
  return v;
}

// The frame handed to the hash hook as frame `n`: 2 x 1 opaque black first, then 5 x 3 patterns.
std::vector<uint32_t> HashedPixels(int n, int* w, int* h) {
  if (n == 0) {
    *w = 2;
    *h = 1;
    return {0xFF000000u, 0xFF000000u};
  }
  *w = 5;
  *h = 3;
  std::vector<uint32_t> px(15);
  for (uint32_t i = 0; i < 15; ++i) px[i] = 0x80000000u | (static_cast<uint32_t>(n) << 16) | (i * 0x0F0F);
  return px;
}

// What the child records: every draw kind, a fan, a draw of no vertices and a buffer draw
// past the end, with the stage textures changing from frame to frame.
TEST(GfxDiagnosticsChild, RecordsEveryDrawKind) {
  if (!std::getenv("SKARVOLD_GFX_CHILD")) GTEST_SKIP() << "run by the diagnostics tests";
  if (const char* ini = std::getenv("SKARVOLD_GFX_CHILD_INI")) Config_ParseText(ini, std::strlen(ini));
  ASSERT_TRUE(Gfx_SetMode(64, 32, false));
  gfxtest::SpyExecutor spy;
  GfxExecutor* null = Gfx_ReplaceExecutor(&spy);
  GfxTexture* t0 = Gfx_CreateTexture(16, 8, 1, 1, 0);
  GfxTexture* t1 = Gfx_CreateTexture(4, 4, 2, 1, 0);
  GfxVertexBuffer* vb = Gfx_CreateVertexBuffer(6);
  GfxModelVertex* bv = Gfx_LockVertexBuffer(vb);
  for (int i = 0; i < 6; ++i) bv[i] = gfxtest::ModelVertex(static_cast<float>(i));
  const std::vector<GfxModelVertex> model = ModelVertices();
  const std::vector<GfxScreenVertex> screen = ScreenVertices();
  const uint16_t tri[3] = {2, 1, 0};
  const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};

  for (int f = 0; f < kFrames; ++f) {
    Gfx_SetTexture(0, f % 2 ? t0 : nullptr);
    Gfx_SetTexture(1, f == 2 ? t1 : nullptr);
    Gfx_DrawPrimitive(4, model.data(), 3);
    Gfx_DrawIndexedPrimitive(4, model.data(), 3, tri, 3);
    Gfx_DrawScreenPrimitive(6, screen.data(), 4);
    Gfx_DrawIndexedScreenPrimitive(4, screen.data(), 4, quad, 6);
    Gfx_DrawVertexBuffer(5, vb, 1, 4);
    Gfx_DrawIndexedVertexBuffer(4, vb, 0, 3, tri, 3);
    Gfx_DrawScreenPrimitive(4, screen.data(), 0);
    Gfx_DrawVertexBuffer(4, vb, 5, 5);
    // A frame asked for by name (only when traced: no dump of it is wanted elsewhere).
    if (f == 2 && std::getenv("SKARVOLD_GFX_TRACE")) Gfx_RequestNamedDump("shot");
    Gfx_EndFrame(false, false);
  }
  for (int n = 0; n < kHashedFrames; ++n) {
    int w, h;
    const std::vector<uint32_t> px = HashedPixels(n, &w, &h);
    Gfx_HashFrame(px.data(), w, h);
  }

  // Six recorded draws a frame: the fan as an indexed list, the buffer drawn in place
  // from the fourth frame after its lock, copied before.
  ASSERT_EQ(spy.handovers.size(), static_cast<size_t>(kFrames));
  for (int f = 0; f < kFrames; ++f) {
    const GfxFrame& fr = spy.handovers[f].frame;
    ASSERT_EQ(fr.commands.size(), 6u) << f;
    EXPECT_EQ(fr.commands[2].primitiveType, 4u);
    EXPECT_EQ(fr.commands[2].indexCount, 6u);
    EXPECT_EQ(fr.commands[4].vertexBuffer, f >= 4 ? vb : nullptr) << f;
    EXPECT_EQ(fr.states.size(), 1u);
    EXPECT_EQ(fr.states[0].stages[0].texture, f % 2 ? t0 : nullptr);
  }
  Gfx_ReplaceExecutor(null);
  Gfx_ReleaseVertexBuffer(vb);
  Gfx_ReleaseTexture(t1);
  Gfx_ReleaseTexture(t0);
}

testsupport::RunResult RunChild(std::map<std::string, std::string> env) {
  env["SKARVOLD_GFX_CHILD"] = "1";
  env.emplace("SKARVOLD_HEADLESS", "1");
  return testsupport::RunProgram(testsupport::BinPath("test_gfx"),
                                 {"--gtest_filter=GfxDiagnosticsChild.RecordsEveryDrawKind"}, env, 120);
}

std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

uint32_t Fnv32(const std::vector<uint8_t>& bytes) {
  uint32_t h = 0x811C9DC5u;
  for (uint8_t b : bytes) h = (h ^ b) * 0x01000193u;
  return h;
}

uint64_t Fnv64(const uint8_t* bytes, size_t n) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

void AddSize(std::vector<uint8_t>& out, int w, int h) {
  fixtures::Bytes b;
  fixtures::PutI32(b, w);
  fixtures::PutI32(b, h);
  out.insert(out.end(), b.begin(), b.end());
}

std::string Hex8(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%08x", v);
  return s;
}

TEST(GfxDiagnostics, TraceHasALinePerDrawAndFrameAndScreenVerticesOfTheChosenFrame) {
  testsupport::TempDir dir;
  const fs::path trace = dir / "trace.txt";
  const auto run = RunChild({{"SKARVOLD_GFX_TRACE", trace.string()}, {"SKARVOLD_GFX_TRACE_FRAME", "1"}});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("gfx: headless: null back end"), std::string::npos) << run.out;

  const std::vector<std::string> lines = Lines(trace);
  // Per frame: 7 draw lines (the buffer draw past the end writes none) and "F n"; frame 1
  // also has 4 vertex lines after each of its two screen draws.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kFrames * 8 + 8)) << run.out;
  const char* kinds[7] = {"4 0 3 0 ", "4 0 3 3 ", "6 1 4 0 ", "4 1 4 6 ", "5 0 4 0 ", "4 0 3 3 ", "4 1 0 0 "};
  std::set<std::string> callers[7];
  size_t at = 0;
  for (int f = 0; f < kFrames; ++f) {
    for (int d = 0; d < 7; ++d) {
      ASSERT_LT(at, lines.size());
      const std::string& line = lines[at++];
      ASSERT_EQ(line.rfind(kinds[d], 0), 0u) << "frame " << f << ": " << line;
      callers[d].insert(line.substr(line.rfind(' ') + 1));
      if (f == 1 && (d == 2 || d == 3)) {
        for (int v = 0; v < 4; ++v) {
          const std::string expected = "  v " + std::to_string(1 + v) + " 2 0.5 1 c=ff00000" + std::to_string(v) +
                                       " s=00000000 uv=0.25,0.75 tex=16x8";
          EXPECT_EQ(lines[at++], expected);
        }
      }
      // The draw hash: vertices, indices, then both stage textures' sizes.
      std::vector<uint8_t> hashed;
      const int w0 = f % 2 ? 16 : 0, h0 = f % 2 ? 8 : 0, w1 = f == 2 ? 4 : 0, h1 = f == 2 ? 4 : 0;
      if (d == 0 || d == 6) {
        if (d == 0) {
          const auto model = ModelVertices();
          hashed.assign(reinterpret_cast<const uint8_t*>(model.data()),
                        reinterpret_cast<const uint8_t*>(model.data() + 3));
        }
        AddSize(hashed, w0, h0);
        AddSize(hashed, w1, h1);
        EXPECT_EQ(line.substr(std::strlen(kinds[d]), 8), Hex8(Fnv32(hashed))) << "frame " << f << " draw " << d;
      }
    }
    // The named frame is labelled once, the frames after it are not.
    EXPECT_EQ(lines[at++], "F " + std::to_string(f) + (f == 2 ? " shot" : ""));
  }
  for (const auto& c : callers) EXPECT_EQ(c.size(), 1u);  // one tag per call site
  EXPECT_NE(*callers[0].begin(), *callers[1].begin());
}

TEST(GfxDiagnostics, TheSettingAloneAlsoChoosesTheNullBackEnd) {
  const auto run = RunChild({{"SKARVOLD_HEADLESS", "0"}, {"SKARVOLD_GFX_CHILD_INI", "[video]\nheadless = 1\n"}});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("gfx: headless: null back end"), std::string::npos) << run.out;
}

struct Bmp {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // ARGB, rows from the top
};

// The dumped file read independently of SDL: 32-bit, bit-field masks when present.
bool ReadBmp(const fs::path& path, Bmp* out) {
  const fixtures::Bytes b = fixtures::ReadFile(path);
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)); };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t offset = u32(10), header = u32(14);
  const int32_t w = static_cast<int32_t>(u32(18)), h = static_cast<int32_t>(u32(22));
  const uint16_t bpp = static_cast<uint16_t>(b[28] | (b[29] << 8));
  if (bpp != 32 || w <= 0 || h == 0) return false;
  uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  if (u32(30) == 3 && header >= 56) {
    for (int i = 0; i < 4; ++i) masks[i] = u32(54 + 4 * i);
  }
  const int rows = h < 0 ? -h : h;
  if (b.size() < offset + static_cast<size_t>(w) * rows * 4) return false;
  auto extract = [](uint32_t px, uint32_t mask) -> uint32_t {
    if (!mask) return 0xFF;
    return (px & mask) >> __builtin_ctz(mask);
  };
  out->width = w;
  out->height = rows;
  out->pixels.resize(static_cast<size_t>(w) * rows);
  for (int y = 0; y < rows; ++y) {
    const int fileRow = h > 0 ? rows - 1 - y : y;
    for (int x = 0; x < w; ++x) {
      const uint32_t px = u32(offset + (static_cast<size_t>(fileRow) * w + x) * 4);
      out->pixels[static_cast<size_t>(y) * w + x] = (extract(px, masks[3]) << 24) | (extract(px, masks[0]) << 16) |
                                                    (extract(px, masks[1]) << 8) | extract(px, masks[2]);
    }
  }
  return true;
}

TEST(GfxDiagnostics, EveryHashedFrameGetsALineAndEveryNthADumpThatHashesTheSame) {
  // ImageMagick is the machine's own, under wine too (scripts/deps.sh installs it).
  const std::string identifyTool = testsupport::HostToolPath("identify");
  ASSERT_FALSE(identifyTool.empty()) << "ImageMagick is not installed";
  testsupport::TempDir dir;
  const fs::path hashes = dir / "hashes.txt";
  const auto run = RunChild({{"SKARVOLD_FRAME_HASH", hashes.string()},
                             {"SKARVOLD_FRAME_DUMP", dir.path().string()},
                             {"SKARVOLD_FRAME_DUMP_EVERY", "2"}});
  ASSERT_EQ(run.exitCode, 0) << run.out;

  // Only the hook's frames are hashed: the null back end presents none of its own.
  const std::vector<std::string> lines = Lines(hashes);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kHashedFrames));
  const uint8_t black[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  char expected[64];
  std::snprintf(expected, sizeof expected, "0 2x1 %016llx", static_cast<unsigned long long>(Fnv64(black, 8)));
  EXPECT_EQ(lines[0], expected);

  for (int n = 0; n < kHashedFrames; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.bmp", n);
    const fs::path bmp = dir / name;
    ASSERT_EQ(fs::exists(bmp), n % 2 == 0) << name;
    if (n % 2) continue;
    int w, h;
    const std::vector<uint32_t> px = HashedPixels(n, &w, &h);
    const auto identify = testsupport::RunHostTool(identifyTool, {"-format", "%w %h", testsupport::HostPathOf(bmp)});
    EXPECT_EQ(identify.out, std::to_string(w) + " " + std::to_string(h)) << name;

    Bmp image;
    ASSERT_TRUE(ReadBmp(bmp, &image)) << name;
    EXPECT_EQ(image.pixels, px);
    std::snprintf(expected, sizeof expected, "%d %dx%d %016llx", n, w, h,
                  static_cast<unsigned long long>(
                      Fnv64(reinterpret_cast<const uint8_t*>(image.pixels.data()), image.pixels.size() * 4)));
    EXPECT_EQ(lines[n], expected);
  }
}

TEST(GfxDiagnostics, DumpIntervalDefaultsTo600AndStandsAlone) {
  struct Case {
    const char* every;  // null: unset
    bool hash;
    std::set<std::string> dumps;
  };
  const Case cases[] = {
      {nullptr, true, {"frame-000000.bmp"}},
      {"1", true, {"frame-000000.bmp", "frame-000001.bmp", "frame-000002.bmp", "frame-000003.bmp"}},
      {"0", true, {}},
      {"-2", true, {}},
      {"1", false, {"frame-000000.bmp", "frame-000001.bmp", "frame-000002.bmp", "frame-000003.bmp"}},
      {nullptr, false, {"frame-000000.bmp"}},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    const fs::path dumps = dir / "dumps";
    fs::create_directories(dumps);
    std::map<std::string, std::string> env{{"SKARVOLD_FRAME_DUMP", dumps.string()}};
    if (c.every) env["SKARVOLD_FRAME_DUMP_EVERY"] = c.every;
    if (c.hash) env["SKARVOLD_FRAME_HASH"] = (dir / "hashes.txt").string();
    const auto run = RunChild(env);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(dumps)) found.insert(e.path().filename().string());
    EXPECT_EQ(found, c.dumps) << (c.every ? c.every : "unset") << (c.hash ? " with hash" : " without hash");
    EXPECT_EQ(fs::exists(dir / "hashes.txt"), c.hash);
  }
}

}  // namespace
