// A stage driven by the input script with the sound going to SDL's disk driver: the
// countdown and the pace notes are spoken, the split cues sound at their own rates, and
// frame dumps at set race steps show the HUD.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fixtures.h"
#include "fixtures/session_files.h"
#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

constexpr int kDeviceRate = 44100;
constexpr size_t kWindow = 2048, kHop = 1024;
constexpr double kPi = 3.14159265358979323846;

// The device's output as mono: float32 stereo frames.
std::vector<float> ReadMono(const std::filesystem::path& file) {
  const fixtures::Bytes raw = fixtures::ReadFile(file);
  std::vector<float> out(raw.size() / 8);
  for (size_t i = 0; i < out.size(); ++i) {
    float l, r;
    std::memcpy(&l, raw.data() + 8 * i, 4);
    std::memcpy(&r, raw.data() + 8 * i + 4, 4);
    out[i] = (l + r) / 2;
  }
  return out;
}

// The share of a window's energy at one frequency (1 for a pure tone on it), by Goertzel.
double ToneShare(const std::vector<float>& s, size_t at, double hz) {
  const double k = 2 * std::cos(2 * kPi * hz / kDeviceRate);
  double a = 0, b = 0, energy = 0;
  for (size_t i = 0; i < kWindow; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / kWindow);  // Hann
    const double x = s[at + i] * w;
    const double c = x + k * a - b;
    b = a;
    a = c;
    energy += x * x;
  }
  if (energy < 1e-6) return 0;
  const double power = a * a + b * b - k * a * b;
  return power / (energy * kWindow * 0.375);  // the Hann window's energy share
}

// Start of each stretch of windows where the tone holds a tenth of the sound or more, in
// seconds: a cue under a spoken word still counts, and other tones of the run lie too far
// off to leak that much into the window.
std::vector<double> ToneStarts(const std::vector<float>& s, double hz) {
  std::vector<double> starts;
  bool on = false;
  for (size_t at = 0; at + kWindow <= s.size(); at += kHop) {
    const bool now = ToneShare(s, at, hz) > 0.1;
    if (now && !on) starts.push_back(static_cast<double>(at) / kDeviceRate);
    on = now;
  }
  return starts;
}

std::string Describe(const std::vector<double>& v) {
  std::string out;
  for (double t : v) out += std::to_string(t) + " ";
  return out.empty() ? "none" : out;
}

// The first start after `after`, or -1.
double FirstAfter(const std::vector<double>& v, double after) {
  for (double t : v)
    if (t > after) return t;
  return -1;
}

// Pixels of a picture's region within `tolerance` of a colour.
int CountNear(const testsupport::Picture& p, int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x) {
      const uint32_t c = p.At(x, y);
      bool near = true;
      for (int shift : {16, 8, 0}) near = near && std::abs(static_cast<int>(c >> shift & 255) - static_cast<int>(rgb >> shift & 255)) <= tolerance;
      n += near ? 1 : 0;
    }
  }
  return n;
}

// The player's saved profile, which the front end takes for the stage, with its HUD
// switches for the boards, the stage panel and the split difference; the dashboard off.
constexpr const char* kProfilePath = "pps/ABC010112600.pps";
constexpr size_t kOptionByteAt = 1416;
constexpr uint8_t kBoardsPanelAndMap = 0x04 | 0x08 | 0x20;

// The race step at which car 0 crossed timing line `line`, from the race trace; -1.
int LineStep(const std::string& log, int line) {
  const std::string key = "race: car 0 line " + std::to_string(line) + " lap 0 step ";
  const size_t at = log.find(key);
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + key.size());
}

// How much a pixel's red and blue rise over the sky at the same height (the reference
// column, clear of the HUD): the translucent boards and panel lie over a sky that shades
// from the horizon up.
struct Rise {
  int red, blue, light;
};
Rise RiseOver(const testsupport::Picture& p, int x, int y, int referenceX) {
  const uint32_t c = p.At(x, y), s = p.At(referenceX, y);
  auto ch = [](uint32_t v, int shift) { return static_cast<int>(v >> shift & 255); };
  const int dr = ch(c, 16) - ch(s, 16), dg = ch(c, 8) - ch(s, 8), db = ch(c, 0) - ch(s, 0);
  return {dr, db, (dr + dg + db) / 3};
}

// Pixels of the rival board's area that the player's own row (a light blue) turns bluer
// than the sky beside the board; the other rows, lighter grey, raise red as much.
int OwnRowPixels(const testsupport::Picture& p) {
  int n = 0;
  for (int y = 30; y < 150 && y < p.height; ++y) {
    for (int x = 30; x < 270 && x < p.width; ++x) {
      const Rise r = RiseOver(p, x, y, 290);
      n += r.blue > 30 && r.blue > r.red + 20 ? 1 : 0;
    }
  }
  return n;
}

// Pixels of a region clearly lighter than the sky left of it: the stage panel's body.
int LighterThanSky(const testsupport::Picture& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1 && y < p.height; ++y)
    for (int x = x0; x < x1 && x < p.width; ++x) n += RiseOver(p, x, y, x0 - 12).light > 30 ? 1 : 0;
  return n;
}

// The car waits on the line for 41 s (until step 1150) so that the leading rival (about
// 41 s to the first split, 87 s to the finish on this stage) is past the first split
// before it: it arrives there behind and at the finish ahead. Dumps: the countdown, the
// first note's arrow (a red warning sign: straight, 100, caution), the corner's arrow
// just after the first line, the same stretch once the split difference has gone, and
// just after the finish.
TEST(Program, HudSplitCuesSpeechAndPanelsInAScriptedStage) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  testsupport::TempDir sound;
  const auto device = sound / "device.raw";
  testsupport::GameRun::Options options;
  options.namedDumps = true;
  options.inputScript =
      "60 dump countdown\n"
      "1150 Up down\n"
      "1250 dump arrow\n"
      "1345 Right down\n"
      "1370 dump split\n"
      "1425 Right up\n"
      "1440 dump later\n"
      "2200 dump finish\n";
  fixtures::Bytes profile = fixtures::BuildPps("ABC");
  profile[kOptionByteAt] = kBoardsPanelAndMap;
  options.userFiles[kProfilePath] = profile;
  // The effects volume at 0: the cars' engines and wheels would sound at the pitches
  // listened for; speech and the split cues keep the speech volume.
  fixtures::Bytes info = fixtures::BuildGameInfoRcf();
  uint32_t optionsWord = 0;
  for (int i = 0; i < 4; ++i) optionsWord |= static_cast<uint32_t>(info[24 + i]) << (8 * i);
  optionsWord &= ~(0x7Fu << 7);
  for (int i = 0; i < 4; ++i) info[24 + i] = static_cast<uint8_t>(optionsWord >> (8 * i));
  options.userFiles["Configuration/GameInfo.rcf"] = info;
  options.env = {{"SDL_AUDIO_DRIVER", "disk"}, {"SDL_AUDIO_DISK_OUTPUT_FILE", testsupport::PathUtf8(device)}};
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("race: countdown go", 180)) << run.Log();
  // A loaded machine draws few frames, and the race then runs behind the wall clock.
  ASSERT_TRUE(run.WaitSeen("race: slot 0 finished at ", 600)) << run.Log();
  // The last dump comes a few steps after the finish.
  const auto last = run.dumps() / "finish.bmp";
  EXPECT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(last); }, 60)) << run.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  const std::string log = run.Log();
  EXPECT_NE(log.find("race: player 0 note 0 at point 18"), std::string::npos) << log;

  const std::vector<float> s = ReadMono(device);
  ASSERT_GT(s.size(), static_cast<size_t>(kDeviceRate * 10)) << "no sound reached the device";
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  EXPECT_GT(std::sqrt(sum / static_cast<double>(s.size())), 0.001) << "silent";
  // Hand-worked from the fixtures: word i of the speech table is a 250 + 60 i Hz tone at
  // 11025 Hz, played at its own rate; "up" is 7000 Hz at 22050 Hz, heard unchanged at
  // 22050 Hz; "down" is 240 Hz at 22050 Hz, heard at 120 Hz when played at 11025 Hz.
  auto word = [](int i) { return 250.0 + 60.0 * i; };
  const auto three = ToneStarts(s, word(56)), two = ToneStarts(s, word(57)), one = ToneStarts(s, word(58));
  const auto go = ToneStarts(s, word(13)), w50 = ToneStarts(s, word(17)), wThree = ToneStarts(s, word(2));
  const auto right = ToneStarts(s, word(9)), up = ToneStarts(s, 7000.0), down = ToneStarts(s, 120.0);
  const std::string heard = "three " + Describe(three) + "\ntwo " + Describe(two) + "\none " + Describe(one) +
                            "\ngo " + Describe(go) + "\n50 " + Describe(w50) + "\nTHREE " + Describe(wThree) +
                            "\nRIGHT " + Describe(right) + "\nup " + Describe(up) + "\ndown " + Describe(down);
  // The countdown, then go; then the first note, 50 three right, as 50, THREE, RIGHT, one sample after another. The
  // disk driver keeps the wall clock, not the race's, so only the order is certain.
  ASSERT_EQ(three.size(), 1u) << heard;
  ASSERT_EQ(two.size(), 1u) << heard;
  ASSERT_EQ(one.size(), 1u) << heard;
  EXPECT_LT(three[0], two[0]) << heard;
  EXPECT_LT(two[0], one[0]) << heard;
  const double goAt = FirstAfter(go, one[0]);
  ASSERT_GT(goAt, 0) << heard;
  const double at50 = FirstAfter(w50, goAt), atThree = FirstAfter(wThree, at50), atRight = FirstAfter(right, atThree);
  ASSERT_GT(at50, 0) << heard;
  EXPECT_GT(atThree, at50) << heard;
  EXPECT_LT(atRight - at50, 2.0) << heard;
  EXPECT_GT(atRight, atThree) << heard;
  // Behind at the first split, ahead at the finish; nothing else sounds at those pitches.
  ASSERT_EQ(down.size(), 1u) << heard;
  ASSERT_EQ(up.size(), 1u) << heard;
  EXPECT_GT(down[0], atRight) << heard;
  EXPECT_GT(up[0], down[0]) << heard;

  // The split and later dumps lie within and past the 75 steps the split difference
  // shows after the first line; the finish dump within them after the finish line.
  const int line1 = LineStep(log, 1), line2 = LineStep(log, 2);
  ASSERT_GT(line1, 0) << log;
  ASSERT_GT(line2, 0) << log;
  EXPECT_LE(line1, 1370);
  EXPECT_GT(line1 + 75, 1370);
  EXPECT_LE(line1 + 75, 1440);
  EXPECT_LE(line2, 2200);
  EXPECT_GT(line2 + 75, 2200);

  // The frames: the warning sign at the top centre in red, then the white corner arrow.
  // Goldens are a quarter of the size, compared with a tolerance for the scene's small
  // changes from run to run.
  const std::filesystem::path goldenDir = testsupport::SourceDir() / "tests" / "host" / "golden";
  std::map<std::string, testsupport::Picture> frames;
  for (const char* name : {"countdown", "arrow", "split", "later", "finish"}) {
    frames[name] = testsupport::LoadBmp(run.dumps() / (std::string(name) + ".bmp"));
    ASSERT_EQ(frames[name].width, 800) << name;
  }
  EXPECT_GT(CountNear(frames["arrow"], 360, 30, 440, 110, 0xFF0000u, 40), 300) << "the red warning sign";
  EXPECT_LT(CountNear(frames["countdown"], 360, 30, 440, 110, 0xFF0000u, 40), 10) << "no arrow before a note";
  EXPECT_GT(CountNear(frames["split"], 360, 30, 440, 110, 0xFFFFFFu, 40), 100) << "the corner's arrow";
  // The HUD at 800 x 600 is the 640 x 480 layout scaled by 1.25. The stage panel's bar
  // (top right) turns the first sector red once the car is behind there and the last
  // green at a finish ahead; the split difference (bottom left) shows in the sector's
  // colour and then goes; the rival board (top left) has rows once there is a split,
  // the player's own in blue.
  constexpr uint32_t kSlower = 0x8A0000u, kFaster = 0x2EFAA4u;
  const auto& countdown = frames["countdown"];
  const auto& split = frames["split"];
  const auto& later = frames["later"];
  const auto& finish = frames["finish"];
  EXPECT_GT(LighterThanSky(countdown, 537, 66, 762, 110), 3000) << "the stage panel";
  EXPECT_LT(CountNear(countdown, 537, 38, 762, 62, kSlower, 30), 10) << "no sector coloured before a split";
  EXPECT_EQ(OwnRowPixels(countdown), 0) << "no board rows before a split";
  for (const auto* f : {&split, &later, &finish}) EXPECT_GT(CountNear(*f, 537, 38, 650, 62, kSlower, 30), 1500);
  EXPECT_GT(CountNear(split, 30, 520, 190, 560, kSlower, 30), 2000) << "the split difference, behind";
  EXPECT_LT(CountNear(later, 30, 520, 190, 560, kSlower, 30), 10) << "gone after 75 steps";
  EXPECT_GT(CountNear(finish, 650, 38, 762, 62, kFaster, 30), 1000) << "the last sector ahead";
  EXPECT_GT(CountNear(finish, 30, 520, 190, 560, kFaster, 30), 2000) << "the split difference, ahead";
  EXPECT_GT(OwnRowPixels(split), 3000) << "the player's row on the rival board";
  // The split and later frames catch the car in the turn, where the drawn pose between
  // two steps moves by more than a golden's tolerance with the frame timing: their
  // checks above are the whole of them.
  std::map<std::string, testsupport::Picture> small;
  for (const auto& [name, picture] : frames) {
    if (name == "split" || name == "later") continue;
    small[name] = testsupport::Shrink(picture, 4);
    testsupport::SavePng(testsupport::GoldenActualPath(goldenDir / ("hud_" + name + ".png")), small[name]);
  }
  for (const auto& [name, picture] : small) {
    const auto golden = goldenDir / ("hud_" + name + ".png");
    const testsupport::Picture expected = testsupport::LoadPng(golden);
    ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
    // The clouds turn with the frame timing too, so their edges stand a little apart.
    EXPECT_LT(testsupport::DifferingShare(picture, expected, 24), 0.05) << "compare with " << golden;
  }
}

}  // namespace
