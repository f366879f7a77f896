// The movie player over written movies: geometry, timing, the soundtrack's way to its
// sink, step mode, skipping and the failures that end a movie.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "audio/movie_player.h"
#include "bink_test_support.h"
#include "gfx/frontend/gfx_api.h"
#include "host/clock.h"
#include "host/main_loop.h"
#include "host/messagebox.h"
#include "host/startup.h"
#include "input/input.h"
#include "support/support.h"

namespace {

using fixtures::Bytes;

TEST(MovieGeometry, LetterboxAndStretch) {
  struct Case {
    uint32_t w, h;
    MovieRect area;
    bool stretch;
    MovieRect want;
  } cases[] = {
      {640, 480, {0, 0, 1920, 1080}, false, {240, 0, 1440, 1080}},
      {640, 240, {0, 0, 640, 480}, false, {0, 120, 640, 240}},
      {640, 480, {0, 0, 1920, 1080}, true, {0, 0, 1920, 1080}},
      {640, 480, {10, 20, 640, 480}, false, {10, 20, 640, 480}},
      {333, 100, {0, 0, 100, 101}, false, {0, 35, 100, 30}},  // halves rounded toward zero
      {0, 480, {0, 0, 800, 600}, false, {0, 0, 800, 600}},
      {640, 480, {0, 0, 0, 600}, false, {0, 0, 0, 600}},
  };
  for (const Case& c : cases) {
    const MovieRect r = Movie_FitRect(c.w, c.h, c.area, c.stretch);
    EXPECT_EQ((std::vector<int32_t>{r.x, r.y, r.width, r.height}),
              (std::vector<int32_t>{c.want.x, c.want.y, c.want.width, c.want.height}))
        << c.w << "x" << c.h << " in " << c.area.width << "x" << c.area.height;
  }
}

TEST(MovieGeometry, FrameDueTimes) {
  EXPECT_EQ(Movie_FrameDueMs(3, 15, 1), 200u);
  EXPECT_EQ(Movie_FrameDueMs(1, 2997, 100), 33u);
  EXPECT_EQ(Movie_FrameDueMs(0, 25, 1), 0u);
  // Products beyond 32 bits stay exact.
  EXPECT_EQ(Movie_FrameDueMs(100000, 2997, 100), 3336670u);
}

// Records what reaches it; Queue fails once `failAfter` calls have succeeded.
class SpySink : public MovieAudioSink {
 public:
  bool Open(uint32_t rate, uint32_t channels) override {
    opened = true;
    this->rate = rate;
    this->channels = channels;
    return openSucceeds;
  }
  bool Queue(const float* samples, uint32_t count) override {
    if (queueCalls++ >= failAfter) return false;
    queued.insert(queued.end(), samples, samples + count);
    if (!started) queuedBeforeStart = queued.size();
    return true;
  }
  void Start() override { ++starts; started = true; }
  void Close() override { ++closes; }

  bool openSucceeds = true;
  uint32_t failAfter = 1u << 30;
  bool opened = false, started = false;
  uint32_t rate = 0, channels = 0, queueCalls = 0, starts = 0, closes = 0;
  size_t queuedBeforeStart = 0;
  std::vector<float> queued;
};

constexpr uint32_t kStereoDct = 22050 | (1u << 28) | (1u << 29);

fixtures::BinkMovie SoundMovie(uint32_t frames, uint32_t fps) {
  fixtures::BinkMovie m = fixtures::MakeBinkTestMovie(32, 16, frames, false, 3);
  m.rateNumerator = fps;
  fixtures::AddBinkSoundtrack(m, kStereoDct, 0, 11);
  return m;
}

class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) << SDL_GetError();
    ASSERT_TRUE(Gfx_SetMode(640, 480, false));
    Host_SetUserDir((dir_.path().string() + "/").c_str());
    gbQuitRequested = 0;
    previous_ = Movie_SetAudioSink(&sink_);
  }
  void TearDown() override {
    Movie_Stop();
    Movie_SetAudioSink(previous_);
    Host_SetUserDir(nullptr);
    SDL_Quit();
  }
  void Write(const char* name, const Bytes& bytes) { fixtures::WriteFile(dir_ / name, bytes); }
  // Every sample the decoder gives for the movie, frame after frame.
  static std::vector<float> AllSamples(const Bytes& movie) {
    binktest::Player p(movie);
    std::vector<float> all;
    if (!p.Open(0)) return all;
    while (p.Next()) all.insert(all.end(), p.output.samples.begin(), p.output.samples.end());
    return all;
  }

  testsupport::ScopedEnv headless_{"SKARVOLD_HEADLESS", "1"};
  testsupport::TempDir dir_;
  SpySink sink_;
  MovieAudioSink* previous_ = nullptr;
};

TEST_F(MoviePlayerTest, PlaysToTheEndOnTheClockWithItsSound) {
  const Bytes movie = fixtures::WriteBinkMovie(SoundMovie(4, 50));
  Write("intro.bik", movie);
  testsupport::LogCapture log;
  const uint64_t start = Host_GetTicks();
  EXPECT_EQ(Movie_Play("intro.bik", nullptr, nullptr, 2, 0), 1);
  // Four frames of 20 ms; the last one stays up for its whole time.
  EXPECT_GE(Host_GetTicks() - start, 80u);
  EXPECT_NE(log.Text().find("movie intro.bik: 32x16, 4 frames at 50/1 fps, 22050 Hz/2 channels"), std::string::npos)
      << log.Text();
  EXPECT_EQ(sink_.rate, 22050u);
  EXPECT_EQ(sink_.channels, 2u);
  EXPECT_EQ(sink_.queued, AllSamples(movie));
  // The first frame's sound is queued before the clock starts it.
  EXPECT_EQ(sink_.starts, 1u);
  EXPECT_GT(sink_.queuedBeforeStart, 0u);
  EXPECT_EQ(sink_.closes, 1u);
  EXPECT_EQ(Movie_GetPlayer(), nullptr);
}

// A machine too slow for the movie: every reading of the clock finds 45 ms gone. Late
// pictures are left out (never the first or the last, never more than seven in a row),
// yet every frame is decoded, so the whole soundtrack is queued.
uint32_t gnSlowNow = 0;
int gnBoxes = 0;
uint32_t SlowTicks() { return gnSlowNow += 45; }
void SlowDelay(uint32_t ms) { gnSlowNow += ms; }

TEST_F(MoviePlayerTest, LatePicturesAreDroppedButNotTheSound) {
  const Bytes movie = fixtures::WriteBinkMovie(SoundMovie(20, 50));
  Write("slow.bik", movie);
  const TimeSource slow{SlowTicks, SlowDelay, 0, nullptr};
  testsupport::LogCapture log;
  Host_SetTimeSource(&slow);
  const int result = Movie_Play("slow.bik", nullptr, nullptr, 2, 0);
  Host_SetTimeSource(nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sink_.queued, AllSamples(movie)) << "no sound is starved";
  // Frame 1 is drawn and starts the clock; frame 2, 90 ms in and so not yet 100 ms
  // behind its time, is drawn; 3-9 are dropped, 10 drawn, 11-17 dropped, 18 drawn, 19
  // dropped and 20, the last, drawn.
  EXPECT_NE(log.Text().find("movie: 15 of 20 pictures left out to keep time with the sound"), std::string::npos)
      << log.Text();
}

// A loaded machine with time to spare on the whole: every reading of the clock finds
// 1 ms gone, every seventh a stall of 60 ms, three frames of 20 ms. A picture that late
// is still shown, and the clock waits for the others: none is left out.
uint32_t gnBusyNow = 0, gnBusyReads = 0;
uint32_t BusyTicks() { return gnBusyNow += (++gnBusyReads % 7 == 0) ? 60 : 1; }
void BusyDelay(uint32_t ms) { gnBusyNow += ms; }

TEST_F(MoviePlayerTest, PicturesAFewFramesLateAreStillShown) {
  Write("busy.bik", fixtures::WriteBinkMovie(SoundMovie(30, 50)));
  const TimeSource busy{BusyTicks, BusyDelay, 0, nullptr};
  testsupport::LogCapture log;
  Host_SetTimeSource(&busy);
  const int result = Movie_Play("busy.bik", nullptr, nullptr, 2, 0);
  Host_SetTimeSource(nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(log.Text().find("left out"), std::string::npos) << log.Text();
}

TEST_F(MoviePlayerTest, StepModeShowsOneFrameACall) {
  const Bytes movie = fixtures::WriteBinkMovie(SoundMovie(3, 100));
  Write("logo.bik", movie);
  binktest::Player reference(movie);
  ASSERT_TRUE(reference.Open(0));
  ASSERT_TRUE(reference.Next());
  std::vector<int> results;
  for (int call = 0; call < 3; ++call) {
    results.push_back(Movie_Play("logo.bik", nullptr, nullptr, 4, 0));
    if (call == 0) {
      // The texture holds the first picture, row after row.
      MoviePlayer* player = Movie_GetPlayer();
      ASSERT_NE(player, nullptr);
      GfxSurfaceDesc d{};
      ASSERT_TRUE(Gfx_LockTexture(player->Texture(), 0, 0, &d));
      for (uint32_t y = 0; y < 16; ++y)
        ASSERT_EQ(0, std::memcmp(d.data + size_t(y) * d.pitch, &reference.output.pixels[y * 32 * 4], 32 * 4)) << y;
      Gfx_UnlockTexture(player->Texture());
    }
  }
  EXPECT_EQ(results, (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(Movie_GetPlayer(), nullptr);
}

TEST_F(MoviePlayerTest, EnterSkipsButItsRepeatDoesNot) {
  Write("long.bik", fixtures::WriteBinkMovie(SoundMovie(50, 10)));  // five seconds
  auto key = [](SDL_Scancode sc, bool repeat) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = sc;
    e.key.repeat = repeat;
    e.key.down = true;
    return e;
  };
  SDL_Event repeat = key(SDL_SCANCODE_RETURN, true);
  ASSERT_TRUE(SDL_PushEvent(&repeat));
  EXPECT_EQ(Movie_Play("long.bik", nullptr, nullptr, 4, 0), 2);
  EXPECT_EQ(Movie_Play("long.bik", nullptr, nullptr, 4, 0), 2);
  for (SDL_Scancode sc : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}) {
    SDL_Event fresh = key(sc, false);
    ASSERT_TRUE(SDL_PushEvent(&fresh));
    const uint64_t start = Host_GetTicks();
    EXPECT_EQ(Movie_Play("long.bik", nullptr, nullptr, 2, 0), 1) << sc;
    EXPECT_LT(Host_GetTicks() - start, 1000u) << sc;
  }
}

// With flag 1 a held Space stops the picture: nothing is decoded while it is down, and
// without the flag it has no effect.
TEST_F(MoviePlayerTest, HeldSpaceHoldsThePictureOnlyWithItsFlag) {
  Write("hold.bik", fixtures::WriteBinkMovie(SoundMovie(3, 100)));
  EXPECT_EQ(Movie_Play("hold.bik", nullptr, nullptr, 4 | 1, 0), 2);
  MoviePlayer* player = Movie_GetPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->FrameNumber(), 2u);
  Input_HoldKey(SDL_SCANCODE_SPACE, 1);
  for (int call = 0; call < 3; ++call) EXPECT_EQ(Movie_Play("hold.bik", nullptr, nullptr, 4 | 1, 0), 2);
  EXPECT_EQ(player->FrameNumber(), 2u) << "held on the first picture";
  Input_SetSuspended(1);  // suspended input reads no key
  EXPECT_EQ(Movie_Play("hold.bik", nullptr, nullptr, 4 | 1, 0), 2);
  Input_SetSuspended(0);
  EXPECT_EQ(player->FrameNumber(), 3u);
  Input_HoldKey(SDL_SCANCODE_SPACE, 0);
  EXPECT_EQ(Movie_Play("hold.bik", nullptr, nullptr, 4 | 1, 0), 1);

  Input_HoldKey(SDL_SCANCODE_SPACE, 1);
  EXPECT_EQ(Movie_Play("hold.bik", nullptr, nullptr, 2, 0), 1) << "plays through without the flag";
  Input_ReleaseHeldKeys();
}

TEST_F(MoviePlayerTest, FailuresEndTheMovieOrItsSound) {
  struct Case {
    const char* name;
    int32_t track;
    bool sinkOpens;
    uint32_t failAfter;
    bool breakFrame2;
    const char* logged;  // "" for none of the player's complaints
    bool soundOpen;      // a sink was opened and must be closed once
  } cases[] = {
      {"no such track", -1, true, 1u << 30, false, "", false},
      {"no audio output", 0, false, 1u << 30, false, "movie m.bik: audio output unavailable", false},
      {"queueing fails", 0, true, 0, false, "movie: cannot queue audio", true},
      {"frame 2 fails", 0, true, 1u << 30, true, "movie frame 2: invalid Bink audio output size", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::BinkMovie m = SoundMovie(3, 100);
    if (c.breakFrame2) m.frames[1].audio[0] = {3, 0, 0, 0};
    Write("m.bik", fixtures::WriteBinkMovie(m));
    sink_ = SpySink{};
    sink_.openSucceeds = c.sinkOpens;
    sink_.failAfter = c.failAfter;
    testsupport::LogCapture log;
    EXPECT_EQ(Movie_Play("m.bik", nullptr, nullptr, 2, c.track), 1);
    const std::string text = log.Text();
    if (*c.logged) {
      EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("audio output unavailable"), std::string::npos) << text;
      EXPECT_EQ(text.find("movie: "), std::string::npos) << text;
      EXPECT_EQ(text.find("movie frame"), std::string::npos) << text;
    }
    EXPECT_EQ(sink_.opened, c.track >= 0);
    EXPECT_EQ(sink_.closes, c.soundOpen ? 1u : 0u);
    if (c.failAfter == 0) {
      EXPECT_EQ(sink_.queueCalls, 1u);  // dropped after the failure
    }
  }
}

// A movie the boot can go on without: missing or unplayable, it is named in the log and
// skipped; no retry box is shown, so nothing ends the program.
bool CountBox(const SDL_MessageBoxData*, int* button) {
  ++gnBoxes;
  *button = 1;
  return true;
}

TEST_F(MoviePlayerTest, SkippableMoviesThatCannotPlayAreSkipped) {
  const HostDialogHook hook{nullptr, CountBox};
  Host_SetMessageBoxHook(&hook);
  gnBoxes = 0;
  Write("damaged.bik", Bytes{'B', 'I', 'K', 'i', 1, 2, 3});
  const struct {
    const char* name;
    const char* logged;
  } cases[] = {{"damaged.bik", "movie damaged.bik: cannot be played; skipped"},
               {"absent.bik", "movie absent.bik: missing; skipped"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    EXPECT_EQ(Movie_PlaySkippable(c.name, 2, 0), 1);
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    EXPECT_EQ(Movie_GetPlayer(), nullptr);
  }
  Host_SetMessageBoxHook(nullptr);
  EXPECT_EQ(gnBoxes, 0);
}

}  // namespace
