// The pause menu in the running program at 1280 by 960, walked by the input script: by
// keys on OpenGL, by the script's virtual gamepad on SDL_GPU and on the null back end.
// Each page is dumped at a fixed step and compared with its reviewed golden (pictures
// where frames are drawn, the draw trace where nothing is).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/profile.h"
#include "fixtures/fixtures.h"
#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

using testsupport::WaitFor;

const std::filesystem::path kGoldenDir = testsupport::SourceDir() / "tests" / "host" / "golden";
const char* const kPages[] = {"root", "camera", "display", "sound"};

struct Controls {
  const char *pause, *up, *down, *confirm, *back;
  bool pad;
};
constexpr Controls kKeys{"Escape", "Up", "Down", "Return", "Escape", false};
constexpr Controls kPad{"pad:start", "pad:dpup", "pad:dpdown", "pad:a", "pad:b", true};

// Pause at race step 150, then one press every other paused frame (held for one: a
// drawn paused frame at this size is slow on a software renderer) and a dump of each
// page once it shows: root (opened on resume), options, camera, back, display, back
// twice, sound, back. Keys leave through resume, the pad by its pause button; a last
// dump shows the race again.
std::string PauseWalk(const Controls& c) {
  std::ostringstream s;
  int step = 150;
  const auto press = [&](const char* key) {
    s << step << ' ' << key << " down\n" << step + 1 << ' ' << key << " up\n";
    step += 2;
  };
  const auto dump = [&](const std::string& name) {
    s << step << " dump " << name << "\n";
    step += 1;
  };
  press(c.pause);
  step += 10;  // the frame that opened the pause may still run a few race steps
  dump("pause-root");
  for (int i = 0; i < 4; ++i) press(c.up);  // over the hidden entry to the options
  press(c.confirm);
  press(c.down);
  press(c.confirm);
  dump("pause-camera");
  press(c.back);
  press(c.up);
  press(c.confirm);
  dump("pause-display");
  press(c.back);
  press(c.back);
  press(c.down);
  press(c.confirm);
  dump("pause-sound");
  press(c.back);
  if (c.pad) {
    press(c.pause);
  } else {
    for (int i = 0; i < 3; ++i) press(c.down);
    press(c.confirm);
  }
  step += 10;
  dump("resumed");
  return s.str();
}

// A backdrop of (114, 128, 174) at the given opacity leaves every channel of whatever
// lies under it between opacity x backdrop and that plus (1 - opacity) x 255, whatever
// the sky and stage show: the share of pixels inside that band.
double TintedShare(const testsupport::Picture& p, double opacity) {
  const double backdrop[3] = {114, 128, 174};
  size_t tinted = 0;
  for (uint32_t px : p.pixels) {
    bool inside = true;
    for (int c = 0; c < 3; ++c) {
      const double v = px >> (16 - 8 * c) & 0xFF, low = opacity * backdrop[c];
      inside = inside && v >= low - 1 && v <= low + (1 - opacity) * 255 + 1;
    }
    tinted += inside ? 1 : 0;
  }
  return p.pixels.empty() ? 0 : static_cast<double>(tinted) / static_cast<double>(p.pixels.size());
}

// Text pixels (every channel at 195 or more: the titles and items are white or pale grey,
// while anything under the backdrop, sky and clouds included, keeps a channel lower) that
// are text in one picture and not the other, as a share of the golden's text pixels.
double TextMismatch(const testsupport::Picture& shot, const testsupport::Picture& golden) {
  const auto text = [](uint32_t px) { return (px >> 16 & 0xFF) >= 195 && (px >> 8 & 0xFF) >= 195 && (px & 0xFF) >= 195; };
  size_t goldenText = 0, differing = 0;
  for (size_t i = 0; i < golden.pixels.size() && i < shot.pixels.size(); ++i) {
    goldenText += text(golden.pixels[i]) ? 1 : 0;
    differing += text(golden.pixels[i]) != text(shot.pixels[i]) ? 1 : 0;
  }
  return goldenText == 0 || shot.pixels.size() != golden.pixels.size() ? 1.0 : static_cast<double>(differing) / static_cast<double>(goldenText);
}

// Drives the walk to its last dump and checks what every run shares.
void RunWalk(testsupport::GameRun& run, const Controls& c, const std::function<bool()>& walked) {
  ASSERT_TRUE(run.ToRace());
  if (c.pad) {
    EXPECT_TRUE(run.WaitSeen("input: the input script attached a virtual gamepad", 30)) << run.Log();
    EXPECT_TRUE(run.WaitSeen("controller: Scripted Pad", 30)) << run.Log();
  }
  ASSERT_TRUE(run.WaitSeen("race: pause opened by player 0", 120)) << run.Log();
  ASSERT_TRUE(WaitFor(walked, 300)) << "the walk never reached its last dump\n" << run.Log();
}

void RunDrawnWalk(const char* api, const Controls& c) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.width = 1280;
  options.height = 960;
  options.windowWidth = 1280;
  options.windowHeight = 960;
  options.inputScript = PauseWalk(c);
  options.namedDumps = true;
  testsupport::GameRun run(options);
  RunWalk(run, c, [&] { return std::filesystem::exists(run.dumps() / "resumed.bmp"); });
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  for (const char* page : kPages) {
    SCOPED_TRACE(page);
    const testsupport::Picture shot = testsupport::LoadBmp(run.dumps() / ("pause-" + std::string(page) + ".bmp"));
    ASSERT_EQ(shot.width, 1280) << run.Log();
    ASSERT_EQ(shot.height, 960);
    // The camera page's backdrop is lighter, so that the view being set shows; the display
    // page's lies under the HUD and leaves the race as it is, so it has no band to check.
    const std::string name = page;
    if (name != "display") {
      EXPECT_GT(TintedShare(shot, name == "camera" ? 115.0 / 255 : 191.0 / 255), 0.9) << "the backdrop covers the race";
    }
    const auto golden = kGoldenDir / ("pause_" + std::string(page) + "_" + api + ".png");
    const testsupport::Picture small = testsupport::Shrink(shot, 4);
    testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
    const testsupport::Picture expected = testsupport::LoadPng(golden);
    if (expected.pixels.empty()) {
      ADD_FAILURE() << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
      continue;
    }
    // The race shows through the backdrop as far as it has got, which differs run to run:
    // the chase camera may stand a few steps apart, shifting the road, the horizon, the car
    // and the gantry (the display page's backdrop lies under the HUD, so far more of it
    // shows). The whole picture is held loosely; the texts of the title and the item
    // column, brighter than anything under the backdrop, tightly. The page texts are
    // checked exactly on the null back end.
    const double allowed = std::string(page) == "display" ? 0.15 : 0.08;
    EXPECT_LT(testsupport::DifferingShare(small, expected, 24), allowed) << "compare with " << golden;
    const int menuW = small.width * 38 / 100, menuH = small.height * 70 / 100;
    EXPECT_LT(TextMismatch(testsupport::Crop(small, 0, 0, menuW, menuH), testsupport::Crop(expected, 0, 0, menuW, menuH)), 0.1)
        << "the title and items, compare with " << golden;
  }
  const testsupport::Picture resumed = testsupport::LoadBmp(run.dumps() / "resumed.bmp");
  EXPECT_LT(TintedShare(resumed, 191.0 / 255), 0.3) << "the pause closed";
}

TEST(Program, PauseMenuPagesByKeysOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunDrawnWalk("opengl", kKeys);
}

TEST(Program, PauseMenuPagesByVirtualGamepadOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunDrawnWalk("sdl_gpu", kPad);
}

// Nothing is drawn on the null back end: each dumped page's screen-space draws (type,
// counts and vertex hash, without the caller's address) are compared instead.
std::map<std::string, std::vector<std::string>> NamedFrameDraws(const std::string& trace) {
  std::map<std::string, std::vector<std::string>> frames;
  std::vector<std::string> draws;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("F ", 0) == 0) {
      std::istringstream words(line.substr(2));
      std::string number, name;
      words >> number >> name;
      if (!name.empty()) frames[name] = draws;
      draws.clear();
    } else if (line.rfind("  ", 0) != 0) {
      std::istringstream fields(line);
      std::string type, pre, count, indices, hash;
      fields >> type >> pre >> count >> indices >> hash;
      if (pre == "1") draws.push_back(type + " " + count + " " + indices + " " + hash);
    }
  }
  return frames;
}

TEST(Program, PauseMenuPagesByVirtualGamepadOnTheNullBackEnd) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  testsupport::TempDir traceDir;
  const auto tracePath = traceDir / "trace.txt";
  testsupport::GameRun::Options options;
  options.api = "null";
  options.width = 1280;
  options.height = 960;
  options.windowWidth = 1280;
  options.windowHeight = 960;
  options.inputScript = PauseWalk(kPad);
  options.env["SKARVOLD_GFX_TRACE"] = testsupport::PathUtf8(tracePath);
  // A saved driver with the HUD off: the live HUD beneath the display page shows the
  // race clock at the drawn frame's share of a step, which differs from run to run.
  options.prepareUser = [](const std::filesystem::path& user) {
    PlayerProfile profile;
    Profile_SetDefaults(&profile);
    std::memcpy(profile.name, "ABC", 4);
    fixtures::Bytes pps(kProfileFileSize);
    Profile_Serialize(&profile, pps.data());
    fixtures::WriteFile(user / "pps" / "ABC010112600.pps", pps);
  };
  testsupport::GameRun run(options);
  RunWalk(run, kPad, [&] { return testsupport::ReadText(tracePath).find(" resumed\n") != std::string::npos; });
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  const auto frames = NamedFrameDraws(testsupport::ReadText(tracePath));
  std::ostringstream actual;
  for (const char* page : kPages) {
    const auto it = frames.find("pause-" + std::string(page));
    ASSERT_NE(it, frames.end()) << page;
    actual << "page " << page << "\n";
    for (const std::string& d : it->second) actual << d << "\n";
  }
  const auto golden = kGoldenDir / "pause_pages_null.txt";
  const auto actualPath = testsupport::GoldenActualPath(golden);
  std::filesystem::create_directories(actualPath.parent_path());
  std::ofstream(actualPath, std::ios::binary) << actual.str();
  const std::string expected = testsupport::ReadText(golden);
  ASSERT_FALSE(expected.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  EXPECT_EQ(actual.str(), expected) << "compare with " << golden;
}

}  // namespace
