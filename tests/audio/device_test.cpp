// The whole path to the device: voices played through the real SDL device stream on the
// disk driver, whose raw output sox measures.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <functional>
#include <sstream>
#include <thread>

#include "audio/audio.h"
#include "audio/sound.h"
#include "core/cleanup.h"
#include "fixtures/sound_files.h"
#include "host/host.h"
#include "sound_oracle.h"

namespace {

using fixtures::Bytes;

struct Levels {
  double rmsLeft = 0, rmsRight = 0, peak = 0, frequency = 0;
};

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { QuitAudio(); }
  void TearDown() override { QuitAudio(); }
  static void QuitAudio() {
    while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Plays what `start` starts for `ms` on the disk driver, updating the voices as the main
  // loop does, and returns the non-silent stretch of the output (float stereo at rate_, the
  // device's own rate, which SDL may choose above the mixer's).
  std::vector<float> Capture(const std::function<void(int firstId)>& start, int ms = 600, int mixerRate = 22050) {
    const auto file = dir_ / ("out" + std::to_string(run_++) + ".raw");
    testsupport::ScopedEnv driver("SDL_AUDIO_DRIVER", "disk");
    testsupport::ScopedEnv out("SDL_AUDIO_DISK_OUTPUT_FILE", file.string().c_str());
    Mixer_SetPaused(1);
    EXPECT_TRUE(Sound_Init(mixerRate, 2, 16, 0));
    SDL_AudioSpec device{};
    EXPECT_TRUE(SDL_GetAudioDeviceFormat(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &device, nullptr));
    EXPECT_EQ(device.format, SDL_AUDIO_F32);
    EXPECT_EQ(device.channels, 2);
    rate_ = device.freq;
    bank_ = fixtures::BuildBfl({{"tone.wav", Tone(441.0, 16000.0)}, {"full.wav", Tone(441.0, 32767.0)}});
    archive_ = Archive{bank_.data(), static_cast<int32_t>(bank_.size()), 1};
    const int first = Sound_GetSampleCount();
    EXPECT_TRUE(Sound_LoadSample("tone.wav", 0, &archive_));
    EXPECT_TRUE(Sound_LoadSample("full.wav", 0, &archive_));
    start(first);
    Mixer_SetPaused(0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Sound_UpdateVoices();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Cleanup_Unwind(0);
    const Bytes raw = fixtures::ReadFile(file);
    std::vector<float> samples(raw.size() / 4);
    std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    size_t a = 0, b = samples.size();
    while (a < b && samples[a] == 0.0f) ++a;
    while (b > a && samples[b - 1] == 0.0f) --b;
    return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(a & ~size_t{1}),
                              samples.begin() + static_cast<std::ptrdiff_t>((b + 1) & ~size_t{1}));
  }

  // A one-second 16-bit mono tone at 22050 Hz (a whole number of periods, so it loops cleanly).
  static Bytes Tone(double hz, double amplitude) {
    return fixtures::BuildPcmWav(22050, 16, 1, fixtures::ToBytes(fixtures::SineTone(22050, 1, 22050, hz, amplitude)));
  }

  // sox's measurements of the middle of a capture (the edges cut mid-period).
  Levels Measure(const std::vector<float>& samples) {
    const size_t margin = 2 * static_cast<size_t>(rate_) / 10;
    EXPECT_GT(samples.size(), 3 * margin);
    if (samples.size() <= 3 * margin) return {};
    const auto file = dir_ / "window.raw";
    Bytes raw((samples.size() - 2 * margin) * 4);
    std::memcpy(raw.data(), samples.data() + margin, raw.size());
    fixtures::WriteFile(file, raw);
    const std::vector<std::string> in = {"-t", "raw", "-r", std::to_string(rate_), "-e", "floating-point", "-b", "32", "-c", "2",
                                         "-L", soundtest::Host(file), "-n"};
    auto args = in;
    args.push_back("stats");
    const std::string stats = soundtest::RunTool("sox", args).out;
    args = in;
    for (const char* a : {"remix", "1", "stat"}) args.push_back(a);
    const std::string stat = soundtest::RunTool("sox", args).out;
    Levels l;
    std::istringstream lines(stats);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string a, b, c;
      words >> a >> b >> c;
      double overall = 0, left = 0, right = 0;
      if (a == "RMS" && b == "lev" && (words >> overall >> left >> right)) l.rmsLeft = left, l.rmsRight = right;
      if (a == "Pk" && b == "lev" && (words >> overall)) l.peak = overall;
    }
    const size_t f = stat.find("Rough   frequency:");
    if (f != std::string::npos) l.frequency = std::atof(stat.c_str() + f + 18);
    return l;
  }

  testsupport::TempDir dir_;
  int run_ = 0;
  int rate_ = 0;
  Bytes bank_;
  Archive archive_{};
};

TEST_F(DeviceTest, VolumeLevelsAndPitch) {
  const Levels full = Measure(Capture([](int id) { Sound_Play(id, 65536, 22050, 0, 1, 0); }));
  EXPECT_NEAR(full.rmsLeft, 20 * std::log10(16000.0 / 32768 / std::sqrt(2.0)), 0.05);
  EXPECT_NEAR(full.rmsRight, full.rmsLeft, 0.01);
  EXPECT_NEAR(full.frequency, 441.0, 441.0 * 0.02);

  const Levels half = Measure(Capture([](int id) { Sound_Play(id, 32768, 22050, 0, 1, 0); }));
  EXPECT_NEAR(half.rmsLeft - full.rmsLeft, -6.31, 0.02) << "16.16 volume 32768";

  const Levels quiet = Measure(Capture([](int id) {
    const int h = Sound_Play(id, 65536, 22050, 0, 1, 0);
    Mixer_SetBufferVolume(Sound_GetVoice(Sound_GetVoiceSlot(h))->mainBuffer, -2000);
  }));
  EXPECT_NEAR(quiet.rmsLeft - full.rmsLeft, -20.0, 0.02);
  EXPECT_NEAR(quiet.rmsRight - full.rmsRight, -20.0, 0.02);

  for (int pan : {2000, -2000}) {
    SCOPED_TRACE("pan " + std::to_string(pan));
    const Levels panned = Measure(Capture([pan](int id) {
      const int h = Sound_Play(id, 65536, 22050, 0, 1, 0);
      Mixer_SetBufferPan(Sound_GetVoice(Sound_GetVoiceSlot(h))->mainBuffer, pan);
    }));
    const double quietSide = pan > 0 ? panned.rmsLeft : panned.rmsRight;
    const double loudSide = pan > 0 ? panned.rmsRight : panned.rmsLeft;
    EXPECT_NEAR(quietSide - full.rmsLeft, -20.0, 0.02);
    EXPECT_NEAR(loudSide - full.rmsLeft, 0.0, 0.02);
  }

  const Levels octave = Measure(Capture([](int id) { Sound_Play(id, 65536, 44100, 0, 1, 0); }));
  EXPECT_NEAR(octave.frequency / full.frequency, 2.0, 0.03);
}

TEST_F(DeviceTest, SilenceAndClamping) {
  const auto silent = Capture([](int id) {
    const int h = Sound_Play(id, 65536, 22050, 0, 1, 0);
    Mixer_SetBufferVolume(Sound_GetVoice(Sound_GetVoiceSlot(h))->mainBuffer, -10000);
  });
  EXPECT_TRUE(silent.empty()) << "digital silence: every output sample is 0";
  EXPECT_TRUE(Capture([](int id) { Sound_Play(id, 1, 22050, 0, 1, 0); }).empty());

  // At the device's rate, so no resampling after the mixer smooths the clamped tops.
  const auto loud = Capture(
      [](int id) {
        Sound_Play(id + 1, 65536, 22050, 0, 1, 0);
        Sound_Play(id + 1, 65536, 22050, 0, 1, 0);
      },
      600, 44100);
  ASSERT_EQ(rate_, 44100);
  const Levels l = Measure(loud);
  EXPECT_NEAR(l.peak, 0.0, 0.001);
  float most = 0.0f;
  size_t atLimit = 0;
  for (float v : loud) {
    most = std::max(most, std::fabs(v));
    atLimit += std::fabs(v) == 1.0f;
  }
  EXPECT_EQ(most, 1.0f);
  EXPECT_GT(atLimit, loud.size() / 4) << "two in-phase full-scale tones are held at the limit";
}

// A one-shot start then a looping part: once the loop part runs, the tone never breaks.
TEST_F(DeviceTest, LoopPartRepeatsWithoutGaps) {
  const auto out = Capture([](int id) { Sound_Play(id, 65536, 22050, 22000, 1, 0); }, 2600);
  // 1 s of tone, then its second half (from frame 11000, a whole period) loops until the end.
  const size_t second = 2u * static_cast<size_t>(rate_);
  ASSERT_GT(out.size(), second * 22 / 10) << "two passes of the loop part";
  const size_t loopStart = second * 11 / 10;  // past the hand-over to the loop part
  size_t longestQuiet = 0, run = 0;
  for (size_t i = loopStart; i < out.size(); i += 2) {
    run = std::fabs(out[i]) < 1e-4f ? run + 1 : 0;
    longestQuiet = std::max(longestQuiet, run);
  }
  EXPECT_LE(longestQuiet, 2u) << "only the zero crossings of the sine";
  // No jump at the seam: neighbouring frames differ by no more than the sine's steepest step.
  const float steepest = static_cast<float>(2 * M_PI * 441.0 / rate_ * 16000.0 / 32768.0) * 1.05f;
  float biggest = 0.0f;
  for (size_t i = loopStart; i + 2 < out.size(); i += 2) biggest = std::max(biggest, std::fabs(out[i + 2] - out[i]));
  EXPECT_LE(biggest, steepest);
  const Levels l = Measure(std::vector<float>(out.begin() + static_cast<std::ptrdiff_t>(loopStart), out.end()));
  EXPECT_NEAR(l.frequency, 441.0, 441.0 * 0.02);
}

}  // namespace
