// Streamed music: the ring's content against ffmpeg's decode of the track, the wrap at the
// end of the data, refills behind the play position, suspend, hold and reopen.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "audio/audio.h"
#include "audio/sound.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/gameinfo.h"
#include "fixtures/sound_files.h"
#include "host/gamefile_fixture.h"
#include "sound_oracle.h"

namespace {

using fixtures::Bytes;

constexpr uint32_t kBlockFrames = kMusicBlockBytes / 4;  // 16288 stereo frames per ring block

class MusicTest : public gamefiletest::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    Mixer_SetPaused(1);
    ASSERT_TRUE(Sound_Init(22050, 2, 16, 0));
  }
  void TearDown() override {
    Cleanup_Unwind(0);
    Mixer_SetPaused(0);
    RootsTest::TearDown();
  }
  // Writes the track under the data folder; returns its game path.
  std::string Track(const Bytes& file, const std::string& name = "track.adp") {
    fixtures::WriteFile(data() / "Sounds" / "Music" / name, file);
    GameFile_ClearDirectoryCache();
    return ".\\sounds\\music\\" + name;
  }
  // The ring's PCM as interleaved samples.
  std::vector<int16_t> Ring() {
    MixerBuffer* ring = Sound_GetMusicRing();
    std::vector<int16_t> out(Mixer_GetBufferSize(ring) / 2);
    std::memcpy(out.data(), ring->sample->data, out.size() * 2);
    return out;
  }
  std::vector<int16_t> RingBlock(int block) {
    const auto all = Ring();
    const auto at = all.begin() + static_cast<std::ptrdiff_t>(block) * kBlockFrames * 2;
    return std::vector<int16_t>(at, at + kBlockFrames * 2);
  }
  // Moves the play position to the start of a ring block and refills.
  void PlayAt(int block) {
    Mixer_SetBufferPosition(Sound_GetMusicRing(), static_cast<uint32_t>(block) * kMusicBlockBytes);
    Sound_UpdateMusic();
  }

  testsupport::ScopedEnv driver_{"SDL_AUDIO_DRIVER", "dummy"};
};

Bytes RandomAdpcm(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  // Sensible headers every 2048 bytes keep the decode away from constant clamping.
  for (size_t at = 0; at + 14 <= size; at += 2048) {
    b[at] = b[at + 1] = 1;
    b[at + 2] = b[at + 4] = 64;
    b[at + 3] = b[at + 5] = 0;
  }
  return b;
}

std::vector<int16_t> DecodeInput(const Bytes& input) {
  const Bytes format = fixtures::MsAdpcmFormat(44100, 2, 2048);
  std::vector<int16_t> out(kMusicBlockBytes / 2);
  EXPECT_EQ(Mixer_DecodeMsAdpcm(format.data(), static_cast<uint32_t>(format.size()), input.data(),
                                static_cast<uint32_t>(input.size()), out.data(), kMusicBlockBytes),
            kMusicBlockBytes);
  return out;
}

// The ring holds ffmpeg's decode of the track, one silent ADPCM block, the track again...
// With 20 ADPCM blocks the eighth padded end meets the end of ring block 20 exactly: the
// next block must start with the track, not a second silent block.
TEST_F(MusicTest, RingMatchesFfmpegAcrossTheLoopPoint) {
  const auto pcm = fixtures::SineTone(44100, 2, 2036 * 20, 523.25, 9000.0);
  const auto src = dir_ / "src.wav";
  fixtures::WriteFile(src, fixtures::BuildPcmWav(44100, 16, 2, fixtures::ToBytes(pcm)));
  const auto enc = data() / "Sounds" / "Music" / "ff.adp";
  std::filesystem::create_directories(enc.parent_path());
  soundtest::RunTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", soundtest::Host(src), "-bitexact", "-c:a",
                                "adpcm_ms", "-block_size", "2048", "-f", "wav", soundtest::Host(enc)});
  soundtest::RunTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-bitexact", "-i", soundtest::Host(enc), "-f",
                                "s16le", soundtest::Host(dir_ / "ref.raw")});
  const auto reference = soundtest::ReadS16(dir_ / "ref.raw");
  ASSERT_EQ(reference.size(), 2036u * 20 * 2);

  GameFile_ClearDirectoryCache();
  Sound_OpenMusic(".\\sounds\\music\\ff.adp");
  ASSERT_TRUE(Sound_IsMusicReady());
  ASSERT_EQ(Sound_PlayMusic(1), 0);
  // The endless stream the ring should carry: track, 2036 silent frames, track...
  std::vector<int16_t> expected;
  while (expected.size() < 3u * kMusicBlocks * kBlockFrames * 2) {
    expected.insert(expected.end(), reference.begin(), reference.end());
    expected.insert(expected.end(), 2036 * 2, 0);
  }
  std::vector<int16_t> heard = Ring();
  // Two more laps of the ring, refilled behind the play position block by block.
  for (int block = 1; block <= 2 * kMusicBlocks; ++block) {
    PlayAt((block + 1) % kMusicBlocks);
    const auto refilled = RingBlock((block - 1) % kMusicBlocks);
    heard.insert(heard.end(), refilled.begin(), refilled.end());
  }
  const std::vector<int16_t> want(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(heard.size()));
  EXPECT_EQ(soundtest::FirstDifference(heard, want), -1);
}

// 5000 data bytes: each block is the data, zeros to the next 2048, the data again...
TEST_F(MusicTest, ShortDataWrapsInsideTheBlock) {
  const Bytes data = RandomAdpcm(5000, 1);
  Sound_OpenMusic(Track(fixtures::BuildWav(fixtures::MsAdpcmFormat(44100, 2, 2048), data)).c_str());
  ASSERT_TRUE(Sound_IsMusicReady());
  Sound_PlayMusic(1);
  auto z = [](size_t n) { return Bytes(n, 0); };
  auto part = [&](size_t from, size_t to) { return Bytes(data.begin() + from, data.begin() + to); };
  std::vector<Bytes> first{data, z(1144), data, z(1144), part(0, 4096)};
  std::vector<Bytes> second{part(4096, 5000), z(1144), data, z(1144), data, z(1144), part(0, 2048)};
  for (auto [block, pieces] : {std::pair{0, first}, std::pair{1, second}}) {
    SCOPED_TRACE("block " + std::to_string(block));
    Bytes input;
    for (const auto& p : pieces) input.insert(input.end(), p.begin(), p.end());
    ASSERT_EQ(input.size(), kMusicReadBytes);
    EXPECT_EQ(RingBlock(block), DecodeInput(input));
  }
}

// Data ending on a block boundary: the next block starts with one silent ADPCM block.
TEST_F(MusicTest, WholeBlocksThenSilenceThenTheStart) {
  const Bytes data = RandomAdpcm(kMusicReadBytes, 2);
  Sound_OpenMusic(Track(fixtures::BuildWav(fixtures::MsAdpcmFormat(44100, 2, 2048), data)).c_str());
  Sound_PlayMusic(1);
  Bytes input(2048, 0);
  input.insert(input.end(), data.begin(), data.begin() + 14336);
  const auto block1 = RingBlock(1);
  EXPECT_EQ(block1, DecodeInput(input));
  EXPECT_TRUE(std::all_of(block1.begin(), block1.begin() + 2036 * 2, [](int16_t s) { return s == 0; }));
  EXPECT_EQ(RingBlock(0), DecodeInput(data));
}

TEST_F(MusicTest, RefillsOnlyBlocksThePlayPositionLeft) {
  Sound_OpenMusic(Track(fixtures::BuildWav(fixtures::MsAdpcmFormat(44100, 2, 2048), RandomAdpcm(300000, 3))).c_str());
  Sound_PlayMusic(1);
  MixerBuffer* ring = Sound_GetMusicRing();
  // Which blocks a refill rewrote, seen through a marker written over the whole ring.
  auto refilledBy = [&](int play) {
    std::memset(ring->sample->data, 0x5A, Mixer_GetBufferSize(ring));
    PlayAt(play);
    std::vector<int> blocks;
    for (int b = 0; b < kMusicBlocks; ++b) {
      if (ring->sample->data[static_cast<size_t>(b) * kMusicBlockBytes] != 0x5A) blocks.push_back(b);
    }
    return blocks;
  };
  const struct {
    int play;
    int nextBefore;
    std::vector<int> refilled;
  } steps[] = {
      {0, 0, {}},            // right after the prefill every block is unheard
      {1, 0, {}},            {2, 0, {0}},       {3, 1, {1}},
      {7, 2, {2, 3, 4, 5}},  {0, 6, {6}},       {4, 7, {7, 0, 1, 2}},
      {4, 3, {}},            {4, 3, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE("play " + std::to_string(s.play) + " next " + std::to_string(s.nextBefore));
    ASSERT_EQ(Sound_GetMusicNextBlock(), s.nextBefore);
    auto got = refilledBy(s.play);
    auto want = s.refilled;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

TEST_F(MusicTest, VolumeLevels) {
  Sound_OpenMusic(Track(fixtures::BuildSampleMusic()).c_str());
  const struct {
    int level, hundredths;
  } cases[] = {{100, 0}, {50, -1250}, {10, -2250}, {1, -2475}, {0, -10000}};
  for (const auto& c : cases) {
    Sound_SetMusicVolume(c.level);
    EXPECT_EQ(Sound_GetMusicRing()->volume, c.hundredths) << c.level;
  }
}

TEST_F(MusicTest, SuspendResumesAtTheSameSample) {
  Sound_OpenMusic(Track(fixtures::BuildSampleMusic()).c_str());
  Sound_PlayMusic(1);
  MixerBuffer* ring = Sound_GetMusicRing();
  Mixer_MixBlock(3000);
  const uint32_t at = Mixer_GetBufferPosition(ring);
  ASSERT_GT(at, 0u);
  Sound_SuspendMusic();
  EXPECT_FALSE(Mixer_IsBufferPlaying(ring));
  Mixer_MixBlock(3000);
  EXPECT_EQ(Mixer_GetBufferPosition(ring), at);
  Sound_UpdateMusic();
  EXPECT_TRUE(Mixer_IsBufferPlaying(ring));
  EXPECT_EQ(Mixer_GetBufferPosition(ring), at);

  // A hold with the music stopped resumes nothing when released.
  Sound_StopMusic();
  Sound_HoldMusic();
  Sound_ReleaseMusicHold();
  Sound_UpdateMusic();
  EXPECT_FALSE(Mixer_IsBufferPlaying(ring));
  // A hold while playing stops it until the hold ends.
  Sound_RestartMusic();
  Sound_HoldMusic();
  Sound_UpdateMusic();
  EXPECT_FALSE(Mixer_IsBufferPlaying(ring));
  Sound_ReleaseMusicHold();
  Sound_UpdateMusic();
  EXPECT_TRUE(Mixer_IsBufferPlaying(ring));
}

TEST_F(MusicTest, RefusedTracksStayClosed) {
  Bytes noData = fixtures::BuildWav(fixtures::MsAdpcmFormat(44100, 2, 2048), {});
  noData.resize(noData.size() - 8);
  const struct {
    const char* name;
    Bytes file;
    const char* logged;
  } cases[] = {
      {"pcm.wav", fixtures::BuildPcmWav(44100, 16, 2, Bytes(4000, 1)), "is not MS-ADPCM"},
      {"mono.adp", fixtures::BuildWav(fixtures::MsAdpcmFormat(44100, 1, 2048), Bytes(4096, 0)), "not stereo"},
      {"small.adp", fixtures::BuildWav(fixtures::MsAdpcmFormat(44100, 2, 1024), Bytes(4096, 0)), "not stereo"},
      {"riff.adp", fixtures::FromString("RIFX\x10\0\0\0WAVEfmt "), "no readable WAVE header"},
      {"nodata.adp", noData, "no data chunk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    Sound_OpenMusic(Track(c.file, c.name).c_str());
    EXPECT_FALSE(Sound_IsMusicReady());
    EXPECT_EQ(Sound_GetMusicRing(), nullptr);
    EXPECT_EQ(Sound_PlayMusic(1), 0);
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    Sound_ReopenMusic();  // nothing was remembered
    EXPECT_EQ(Sound_GetMusicRing(), nullptr);
  }
}

TEST_F(MusicTest, ReopenAfterAModeChangeStartsOver) {
  const std::string path = Track(fixtures::BuildSampleMusic());
  GameInfo_SetMusicVolume(50);
  Sound_OpenMusic(path.c_str());
  Sound_SetMusicVolume(100);
  Sound_PlayMusic(1);
  PlayAt(5);
  Sound_CloseMusic(1);
  EXPECT_EQ(Sound_GetMusicRing(), nullptr);
  Sound_ReopenMusic();
  MixerBuffer* ring = Sound_GetMusicRing();
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(Mixer_IsBufferPlaying(ring));
  EXPECT_EQ(Mixer_GetBufferPosition(ring), 0u);
  EXPECT_EQ(ring->volume, -1250);
  EXPECT_EQ(Sound_GetMusicNextBlock(), 0);
  Sound_CloseMusic(0);
  Sound_ReopenMusic();
  EXPECT_EQ(Sound_GetMusicRing(), nullptr) << "the name was forgotten";
}

// A missing track shows the load-error box; Retry opens it once it is there.
TEST_F(MusicTest, MissingTrackAsksAgain) {
  const std::string path = ".\\sounds\\music\\late.adp";
  gamefiletest::BoxAnswer box([&](const std::string&, const std::string& text) {
    EXPECT_NE(text.find("late.adp"), std::string::npos) << text;
    fixtures::WriteFile(data() / "Sounds" / "Music" / "late.adp", fixtures::BuildSampleMusic());
    GameFile_ClearDirectoryCache();
    return static_cast<int>(kHostButtonRetry);
  });
  Sound_OpenMusic(path.c_str());
  EXPECT_EQ(box.calls, 1);
  EXPECT_TRUE(Sound_IsMusicReady());
}

}  // namespace
