// The race's text at 1920 by 1080, with the outline fonts on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/profile.h"
#include "fixtures/fixtures.h"
#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

using testsupport::WaitFor;

// The frame statistics' red lines over the sky at the top left: pure red ink, and the
// pixels beside the ink (within two) that are neither ink nor the sky next to them. The
// sky shades from the horizon up and holds clouds, so each pixel is compared with the
// nearest sky on its row that lies clear of the ink.
struct Edges {
  int ink = 0, between = 0;
};
Edges RedTextEdges(const testsupport::Picture& p) {
  constexpr int kW = 1900, kH = 300;
  auto isInk = [&](int x, int y) {
    const uint32_t px = p.At(x, y);
    return (px >> 16 & 0xFF) >= 0xF0 && (px >> 8 & 0xFF) < 0x10;
  };
  std::vector<uint8_t> ink(kW * kH), near(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ink[y * kW + x] = isInk(x, y) ? 1 : 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!ink[y * kW + x]) continue;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && nx < kW && ny >= 0 && ny < kH) near[ny * kW + nx] = 1;
        }
    }
  Edges e;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (ink[y * kW + x]) {
        ++e.ink;
        continue;
      }
      if (!near[y * kW + x]) continue;
      int sky = -1;
      for (int d = 3; d <= 12 && sky < 0; ++d)
        for (int sx : {x + d, x - d})
          if (sky < 0 && sx >= 0 && sx < kW && !near[y * kW + sx]) sky = sx;
      if (sky < 0) continue;
      const uint32_t px = p.At(x, y), s = p.At(sky, y);
      const int dr = static_cast<int>(px >> 16 & 0xFF) - static_cast<int>(s >> 16 & 0xFF);
      const int dg = static_cast<int>(px >> 8 & 0xFF) - static_cast<int>(s >> 8 & 0xFF);
      if (std::abs(dr) > 8 || std::abs(dg) > 8) ++e.between;
    }
  return e;
}

// A run on OpenGL at 1920 by 1080 with the frame-rate bit set, so that the race writes
// its statistics in its own fonts, and a frame dumped by race step: the log lines of
// the race's pages, the red text's edges and the text's band against its golden.
Edges RaceTextRun(bool outline) {
  SCOPED_TRACE(outline ? "outline fonts" : "bitmap fonts");
  const std::filesystem::path goldenDir = testsupport::SourceDir() / "tests" / "host" / "golden";
  testsupport::GameRun::Options options;
  options.width = 1920, options.height = 1080;
  options.namedDumps = true;
  if (!outline) options.ini = "outline_fonts = 0\n";
  options.inputScript = "200 dump race\n";
  options.prepareUser = [](const std::filesystem::path& user) {
    fixtures::Bytes info = fixtures::BuildGameInfoRcf();
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(36, 1920);
    put32(40, 1080);
    put32(44, 32);
    put32(48, 0x6A200001u);  // windowed, default details, bit 29: frame rate shown
    const char renderer[] = "Skarvold SDL_GPU";  // the program's own: no reset to defaults
    std::copy(std::begin(renderer), std::end(renderer), info.begin() + 56);
    fixtures::WriteFile(user / "Configuration" / "GameInfo.rcf", info);
    // A saved driver with the HUD off, so that only the statistics lie over the sky.
    PlayerProfile profile;
    Profile_SetDefaults(&profile);
    std::memcpy(profile.name, "ABC", 4);
    fixtures::Bytes pps(kProfileFileSize);
    Profile_Serialize(&profile, pps.data());
    fixtures::WriteFile(user / "pps" / "ABC010112600.pps", pps);
  };
  testsupport::GameRun run(options);
  if (!run.ToRace()) return {};
  const auto dump = run.dumps() / "race.bmp";
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(dump); }, 120)) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  const std::string log = run.Log();
  if (outline) {
    EXPECT_NE(log.find("fonts: hel_13pt.tga: "), std::string::npos) << log;
    EXPECT_NE(log.find("fonts: ocr_60pt.tga: "), std::string::npos) << log;
  } else {
    EXPECT_EQ(log.find("fonts: "), std::string::npos) << log;
  }
  const testsupport::Picture frame = testsupport::LoadBmp(dump);
  EXPECT_EQ(frame.width, 1920) << dump;
  EXPECT_EQ(frame.height, 1080);
  if (frame.width != 1920 || frame.height != 1080) return {};
  const auto golden = goldenDir / (std::string("race_text_") + (outline ? "outline" : "bitmap") + ".png");
  // Only the band of text over the sky: the car and the camera below it, and the clouds
  // beneath the text, drift a little with the frame timing from run to run.
  testsupport::Picture band;
  band.width = 1920, band.height = 160;
  band.pixels.assign(frame.pixels.begin(), frame.pixels.begin() + 1920 * 160);
  const testsupport::Picture small = testsupport::Shrink(band, 4);
  testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
  const testsupport::Picture expected = testsupport::LoadPng(golden);
  EXPECT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  EXPECT_LT(testsupport::DifferingShare(small, expected, 8), 0.02) << "compare with " << golden;
  const Edges e = RedTextEdges(frame);
  std::printf("race text: %d ink, %d between\n", e.ink, e.between);
  EXPECT_GT(e.ink, 2000) << "no frame statistics";
  return e;
}

// The distance-field pages give the text edges smoothed over about a pixel; the bitmap
// pages, sampled texel by texel, give blocks of whole pixels with nothing between ink
// and sky but where the sky itself shades or a cloud's edge passes beside the ink.
TEST(Program, RaceTextAt1920x1080IsDrawnFromTheUpgradedFontPages) {
  SKV_SKIP_ON_WINDOWS("the session screen there is smaller than 1920 by 1080");
  const Edges e = RaceTextRun(true);
  EXPECT_GT(e.between * 10, e.ink) << e.between << " edge pixels for " << e.ink << " of ink";
}

TEST(Program, RaceTextAt1920x1080FromTheBitmapsWithOutlineFontsOff) {
  SKV_SKIP_ON_WINDOWS("the session screen there is smaller than 1920 by 1080");
  const Edges e = RaceTextRun(false);
  EXPECT_LT(e.between * 30, e.ink) << e.between << " edge pixels for " << e.ink << " of ink";
}

}  // namespace
