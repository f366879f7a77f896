// The cars' volume groups heard in the running program: a scripted stage on the sample
// folder with the disk audio driver, the race's own sound page visited under the pause
// menu and a volume changed there. The engine's tones (below 500 Hz) and the wheels'
// road noise (3-10 kHz, where no engine tone lies) are measured apart after the race
// resumes, against a run that visited the page and changed nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>

#include "heard_race.h"
#include "support/game_run.h"

namespace {

using heard::kSecond;

// The script's clock runs on under a pause (each paused frame a step), so every event
// after a pause sits at a fixed step whatever the walk's length: every run drives the
// same race steps.
//  - Idle on the line, the first pause at 280 and the sound page walked by keys, each
//    key held for one paused frame. `walk` runs on the page (cursor on the music row)
//    and leaves the cursor on row `row`; the page is left by its back row, which keeps
//    the new volumes (Escape would restore the old ones). Resume at 370.
//  - Still idle: the second pause at 470, resumed at once (the root opens on resume).
//  - Full throttle from 490 and a turn, so that the car runs on the gravel (the grass
//    beside it has no sound); the third pause at 840.
// The engine is measured at idle before the first and the second pause, where it holds
// one steady tone; the wheels' road noise before the third, against a run that left the
// volumes as they were.
constexpr int kFirstResume = 370;

std::string Script(const std::string& walk, int row) {
  std::ostringstream s;
  s << "280 Escape down\n281 Escape up\n";
  int step = 292;  // the frame that opened the pause may still run a few race steps
  const auto press = [&](const char* key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      s << step << ' ' << key << " down\n" << step + 1 << ' ' << key << " up\n";
      step += 2;
    }
  };
  press("Up", 3);  // from resume over retire and retry to the sound page
  press("Return");
  std::istringstream keys(walk);
  for (std::string key; keys >> key;) press(key.c_str());
  press("Down", 3 - row);  // to the back row below music, effects and speech
  press("Return");         // the root opens again on its resume row
  EXPECT_LE(step, kFirstResume) << "the walk is longer than its time under the pause";
  s << kFirstResume << " Return down\n" << kFirstResume + 1 << " Return up\n";
  s << "470 Escape down\n471 Escape up\n482 Return down\n483 Return up\n";
  s << "490 Up down\n555 Right down\n635 Right up\n840 Escape down\n841 Escape up\n";
  return s.str();
}

constexpr int kPauses = 3;

struct Heard {
  fixtures::Bytes raw;
  size_t paused[kPauses] = {};
  size_t end = 0;
};

int Pauses(const std::string& log) {
  int n = 0;
  for (size_t at = log.find("pause opened by player 0"); at != std::string::npos;
       at = log.find("pause opened by player 0", at + 1))
    ++n;
  return n;
}

void Hear(const testsupport::TempDir& scratch, const std::string& name, const std::string& script, Heard* heard) {
  testsupport::GameRun::Options options;
  options.api = "null";
  options.inputScript = script;
  // Full music and effects; the co-driver stays quiet so that only the cars are heard.
  options.userFiles["Configuration/GameInfo.rcf"] = heard::SettingsWithVolumes(100, 100, 0);
  const auto out = scratch / ("device-" + name + ".raw");
  options.env = {{"SDL_AUDIO_DRIVER", "disk"}, {"SDL_AUDIO_DISK_OUTPUT_FILE", testsupport::PathUtf8(out)}};
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToRace());
  for (int k = 0; k < kPauses; ++k) {
    ASSERT_TRUE(testsupport::WaitFor([&] { return Pauses(run.Log()) > k; }, 180))
        << "pause " << k + 1 << " never opened: a walk did not resume the race\n"
        << run.Log();
    heard->paused[k] = heard::FileSize(out);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  heard->end = heard::FileSize(out);
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  heard->raw = fixtures::ReadFile(out);
  ASSERT_GE(heard->raw.size(), heard->end);
  ASSERT_GT(heard->paused[0], 3 * kSecond);
  ASSERT_GT(heard->paused[1], heard->paused[0] + 3 * kSecond) << "the race idled on for less than three seconds";
}

struct Band {
  const char* name;
  std::vector<std::string> effects;
};
const Band kEngine{"engine", {"remix", "1,2", "sinc", "-500"}};
const Band kWheels{"wheels", {"remix", "1,2", "sinc", "3000-10000"}};

double Before(const testsupport::TempDir& scratch, const Heard& h, int pause, const Band& band) {
  return heard::RmsDb(scratch, h.raw, h.paused[pause] - 3 * kSecond, h.paused[pause] - kSecond, band.effects);
}

// Effects 100 to 40 in the page: the engine and surface groups go from 21845 to 8737, the
// impacts' from 43690 to 17475, a factor of 0.4. The sound layer's volume law turns a
// factor r into (10 ln r) x 100 / 111 dB, so every voice is 8.25 dB lower (8.1 or 9.0
// after its rounding to whole steps of -10 ln). The music does not touch the cars.
TEST(Program, TheRaceSoundPageSetsEachCarVoiceGroupOnceTheRaceResumes) {
  SKV_SKIP_ON_WINDOWS("the disk driver's output under wine does not measure as on Linux");
  struct Row {
    const char* name;
    const char* walk;
    int row;
    double db;  // expected change of both bands after the race resumes
  };
  const Row rows[] = {
      {"unchanged", "", 0, 0.0},
      {"effects-to-40", "Down Left Left Left Left Left Left", 1, -8.25},
      {"music-to-0", "Left Left Left Left Left Left Left Left Left Left", 0, 0.0},
  };
  testsupport::TempDir scratch;
  double wheelsUnchanged = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Heard h;
    Hear(scratch, r.name, Script(r.walk, r.row), &h);
    if (::testing::Test::HasFatalFailure()) return;
    const double idleBefore = Before(scratch, h, 0, kEngine), idleAfter = Before(scratch, h, 1, kEngine);
    EXPECT_GT(idleBefore, -60.0) << "no engine heard at idle";
    EXPECT_NEAR(idleAfter - idleBefore, r.db, 1.5) << "idle " << idleBefore << " dB, then " << idleAfter << " dB";
    const double wheels = Before(scratch, h, 2, kWheels);
    if (r.db == 0.0 && r.walk[0] == '\0') {
      EXPECT_GT(wheels, -60.0) << "no road noise heard while driving";
      wheelsUnchanged = wheels;
    } else {
      EXPECT_NEAR(wheels - wheelsUnchanged, r.db, 2.0) << "unchanged " << wheelsUnchanged << " dB, now " << wheels << " dB";
    }
    for (const Band* band : {&kEngine, &kWheels}) {
      SCOPED_TRACE(band->name);
      EXPECT_LT(heard::RmsDb(scratch, h.raw, h.paused[2] + kSecond, h.end, band->effects), -80.0)
          << "heard under the pause menu";
    }
  }
}

}  // namespace
