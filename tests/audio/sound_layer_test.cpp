// The game's sound layer: samples from archives, voice handles, duplicates, loop parts
// and the volume law, on a paused device so the test drives the mixer itself.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/audio.h"
#include "audio/sound.h"
#include "core/cleanup.h"
#include "fixtures/sound_files.h"
#include "host/host.h"
#include "support/support.h"

namespace {

using fixtures::Bytes;

// Frame i holds the value i, so a mixed sample read back as k / 32768 names the source frame it
// came from; LoopPartAfterTheFirstPass relies on this. Keep frames at 32768 or below, or the cast
// to int16_t wraps and the values stop being unique.
Bytes Ramp16(int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(i);
  return fixtures::ToBytes(s);
}

// Each test starts with an initialised, empty layer and ends with it shut down, so sample ids
// begin at 0 every time.
class SoundLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pausing comes before the device is opened, so that it takes no blocks of its own and only
    // Mixer_MixBlock moves the voices on.
    Mixer_SetPaused(1);
    ASSERT_TRUE(Sound_Init(22050, 2, 16, 0));
  }
  void TearDown() override {
    // Sound_Init leaves its shutdown on the cleanup stack, so unwinding to 0 closes the layer. The
    // pause is lifted afterwards because it would otherwise carry over into later tests in the
    // same process.
    Cleanup_Unwind(0);
    Mixer_SetPaused(0);
  }
  // Loads the entries of a fresh archive in order; returns the first id.
  int LoadBank(const std::vector<fixtures::BflEntry>& entries, const std::vector<std::string>& names) {
    // The bytes live in a member because archive_ holds a bare pointer into them. A second call
    // replaces both, so the earlier archive must not be read after that.
    bank_ = fixtures::BuildBfl(entries);
    archive_ = Archive{bank_.data(), static_cast<int32_t>(bank_.size()), 1};
    // Ids are handed out in load order, so the count before loading is the id of the first sample
    // that takes one.
    const int first = Sound_GetSampleCount();
    // Entries are stored under bare names but asked for with a folder in front, so the lookup has
    // to go by the last part of the path. Results pile up over several calls; use back() for the
    // latest.
    for (const auto& name : names) loaded_.push_back(Sound_LoadSample(("sounds\\bank\\" + name).c_str(), 0, &archive_));
    return first;
  }
  // The request differs in case from the stored name on purpose: each test using this helper also
  // depends on the lookup ignoring case.
  int LoadOne(const Bytes& wav) { return LoadBank({{"one.wav", wav}}, {"ONE.WAV"}); }

  // Being a member, this is set before SetUp opens the device and stays set until after TearDown
  // has closed it.
  testsupport::ScopedEnv driver_{"SDL_AUDIO_DRIVER", "dummy"};
  Bytes bank_;
  Archive archive_{};
  std::vector<int> loaded_;
};

TEST_F(SoundLayerTest, LoadsCanonicalWaves) {
  const struct {
    uint32_t rate;
    uint16_t bits, channels;
  } cases[] = {{22050, 8, 1}, {22050, 16, 1}, {44100, 8, 2}, {44100, 16, 2}, {22050, 16, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels, " +
                 std::to_string(c.rate));
    // 48 bytes is a whole number of frames for every case, whose frames are 1, 2 or 4 bytes long.
    // The largest value is 47 * 5 = 235, so no byte wraps and all of them differ, which makes a
    // shifted or swapped copy show up.
    Bytes data(48);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 5);
    const int id = LoadOne(fixtures::BuildPcmWav(c.rate, c.bits, c.channels, data));
    ASSERT_EQ(loaded_.back(), 1);
    MixerBuffer* b = Sound_GetSampleBuffer(id);
    ASSERT_NE(b, nullptr);
    int rate = 0, bits = 0, channels = 0;
    Mixer_GetBufferFormat(b, &rate, &bits, &channels);
    EXPECT_EQ(rate, static_cast<int>(c.rate));
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(channels, c.channels);
    // This has to stop the test on a mismatch, since the memcmp below reads data.size() bytes from
    // the sample.
    ASSERT_EQ(Mixer_GetBufferSize(b), data.size());
    EXPECT_EQ(std::memcmp(b->sample->data, data.data(), data.size()), 0);
  }
}

// A missing entry takes no id; one that is not a WAVE file keeps its id empty so the rest
// of the bank stays numbered; damaged ones are refused with a line naming them.
TEST_F(SoundLayerTest, BankNumberingAndRefusals) {
  const Bytes good = fixtures::BuildPcmWav(22050, 16, 1, Ramp16(8));
  Bytes pastEnd = good;
  pastEnd[40] = 200;  // states 200 data bytes, holds 16
  Bytes notWave = good;
  // Bytes 8 to 11 of a RIFF file name its form, so this is still a well-formed RIFF file, just not
  // a WAVE one.
  std::memcpy(notWave.data() + 8, "AVI ", 4);
  testsupport::LogCapture log;
  // short.wav is cut at 30 bytes, inside the 44-byte header, so it has no data chunk at all.
  const int first = LoadBank({{"a.wav", good}, {"b.wav", good}, {"c.wav", notWave}, {"d.wav", good},
                              {"long.wav", pastEnd}, {"short.wav", Bytes(good.begin(), good.begin() + 30)},
                              {"e.wav", good}},
                             {"a.wav", "b.wav", "missing.wav", "c.wav", "d.wav", "long.wav", "short.wav", "e.wav"});
  // A result of 1 means that an id was taken, not that there is sound: c.wav answers 1 but has no
  // buffer. The ids run a 0, b 1, c 2, d 3, e 4 from first, and the three zeros use none, hence
  // first + 5 below.
  EXPECT_EQ(loaded_, (std::vector<int>{1, 1, 0, 1, 1, 0, 0, 1}));
  EXPECT_EQ(Sound_GetSampleCount(), first + 5);
  EXPECT_NE(Sound_GetSampleBuffer(first + 1), nullptr);
  EXPECT_EQ(Sound_GetSampleBuffer(first + 2), nullptr) << "the non-WAVE entry's id";
  EXPECT_NE(Sound_GetSampleBuffer(first + 3), nullptr) << "d.wav keeps its place";
  EXPECT_EQ(Sound_Play(first + 2, 65536, 22050, 0, 0, 0), -1);
  const std::string text = log.Text();
  // c.wav must be logged too, although its load answered 1.
  for (const char* name : {"missing.wav", "c.wav", "long.wav", "short.wav"}) {
    EXPECT_NE(text.find(std::string("audio: sample \"sounds\\bank\\") + name), std::string::npos) << name << "\n" << text;
  }
}

TEST_F(SoundLayerTest, HandlesSlotsAndDuplicates) {
  const Bytes wav = fixtures::BuildPcmWav(22050, 16, 1, Ramp16(64));
  std::vector<fixtures::BflEntry> entries;
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    entries.push_back({"s" + std::to_string(i) + ".wav", wav});
    names.push_back("s" + std::to_string(i) + ".wav");
  }
  const int first = LoadBank(entries, names);
  // The handle values below are written out for sample ids that start at 0.
  ASSERT_EQ(first, 0);

  std::vector<int> handles;
  // A handle is the sample id times 256 plus the voice slot. The sixth call plays sample 3 in slot
  // 5, giving 0x305, while sample 1 in slot 0 gives 0x100. All 32 slots are now taken.
  for (int i = 0; i < 32; ++i) handles.push_back(Sound_Play(i == 5 ? 3 : 1, 65536, 22050, 0, 1, 0));
  EXPECT_EQ(handles[5], 0x305);
  EXPECT_EQ(handles[0], 0x100);
  EXPECT_EQ(Sound_Play(2, 65536, 22050, 0, 0, 0), -1) << "the 33rd voice";
  // The first voice of sample 1 plays the sample's own buffer, the next ones duplicates.
  EXPECT_EQ(Sound_GetVoice(0)->mainBuffer, Sound_GetSampleBuffer(1));
  EXPECT_FALSE(Sound_GetVoice(0)->ownsDuplicate);
  EXPECT_NE(Sound_GetVoice(1)->mainBuffer, Sound_GetSampleBuffer(1));
  EXPECT_TRUE(Sound_GetVoice(1)->ownsDuplicate);
  Sound_Stop(handles[0]);
  EXPECT_FALSE(Sound_IsPlaying(handles[0]));
  EXPECT_TRUE(Sound_IsPlaying(handles[1])) << "stopping the first leaves the duplicate playing";

  Sound_Stop(handles[5]);
  // Slots 0 and 5 are both free here and the lowest is taken first, so slot 5 goes to the next
  // call.
  const int again = Sound_Play(3, 65536, 22050, 0, 0, 0);
  EXPECT_EQ(again, 0x300) << "slot 0 is the first free";
  const int slot5 = Sound_Play(3, 65536, 22050, 0, 0, 0);
  EXPECT_EQ(slot5, 0x305) << "the same handle as the ended voice";
  EXPECT_EQ(Sound_GetVoiceSlot(handles[5]), 5) << "the old handle addresses the new voice";

  // Invalid handles are ignored, getters answer 0 or -1.
  for (int h : {-1, 0x1F20, 0x205, 0x7FFFFFFF}) {
    Sound_Stop(h);
    Sound_SetVolume(h, 1);
    EXPECT_EQ(Sound_GetVolume(h), 0) << h;
    EXPECT_EQ(Sound_GetVoiceSlot(h), -1) << h;
    EXPECT_FALSE(Sound_IsPlaying(h)) << h;
  }
  EXPECT_EQ(Sound_Play(200, 65536, 22050, 0, 0, 0), -1);
  EXPECT_EQ(Sound_Play(first + 9, 65536, 22050, 0, 0, 0), -1);

  // Unloading from the current count stops the voices and frees nothing.
  Sound_UnloadSamplesFrom(Sound_GetSampleCount());
  EXPECT_FALSE(Sound_IsPlaying(handles[1]));
  EXPECT_EQ(Sound_GetSampleCount(), 4);
  // Ids 2 and 3 go and ids 0 and 1 stay, so the count falls back to 2.
  Sound_UnloadSamplesFrom(2);
  EXPECT_EQ(Sound_GetSampleCount(), 2);
  EXPECT_EQ(Sound_GetSampleBuffer(3), nullptr);
}

TEST_F(SoundLayerTest, OneShotsHandTheirSlotBack) {
  const int id = LoadOne(fixtures::BuildPcmWav(22050, 16, 1, Ramp16(10)));
  const int h = Sound_Play(id, 65536, 22050, 0, 0, 0);
  ASSERT_GE(h, 0);
  // An update before anything has been mixed must not take the new voice for a finished one.
  Sound_UpdateVoices();
  EXPECT_TRUE(Sound_IsPlaying(h));
  // 20 frames reach past the sample's 10, so the voice ends within this block.
  Mixer_MixBlock(20);
  EXPECT_FALSE(Sound_IsPlaying(h));
  EXPECT_NE(Sound_GetVoice(0), nullptr) << "freed at the next update";
  Sound_UpdateVoices();
  EXPECT_EQ(Sound_GetVoice(0), nullptr);
}

TEST_F(SoundLayerTest, VolumeLaw) {
  // 65536 is full volume for both the voice and the master. Each halving costs about 631
  // hundredths, whichever of the two is halved. A volume of 1 is 16 halvings down, about -10096,
  // and is held at the floor of -10000, where 0 and negative volumes also land. 98304 works out at
  // +360, but the buffer gets 0, as nothing is played above full volume.
  const struct {
    int32_t volume, master, hundredths, applied;
  } cases[] = {
      {65536, 65536, 0, 0},        {32768, 65536, -631, -631},     {16384, 65536, -1262, -1262},
      {8192, 65536, -1892, -1892}, {1, 65536, -10000, -10000},     {0, 65536, -10000, -10000},
      {98304, 65536, 360, 0},      {65536, 32768, -631, -631},     {-5, 65536, -10000, -10000},
  };
  const int id = LoadOne(fixtures::BuildPcmWav(22050, 16, 1, Ramp16(10)));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.volume) + " under " + std::to_string(c.master));
    EXPECT_EQ(Sound_VolumeToHundredths(c.volume, c.master), c.hundredths);
    Sound_SetMasterVolume(c.master);
    const int h = Sound_Play(id, c.volume, 22050, 0, 0, 0);
    EXPECT_EQ(Sound_GetVoice(Sound_GetVoiceSlot(h))->mainBuffer->volume, c.applied);
    Sound_Stop(h);
  }
  // An out-of-range master is ignored, yet every voice is applied again.
  Sound_SetMasterVolume(65536);
  const int h = Sound_Play(id, 65536, 22050, 0, 0, 0);
  MixerBuffer* b = Sound_GetVoice(Sound_GetVoiceSlot(h))->mainBuffer;
  // The buffer is changed behind the layer's back, so the volume returning to 0 proves that the
  // refused call still went over the voices.
  Mixer_SetBufferVolume(b, -5000);
  Sound_SetMasterVolume(70000);
  EXPECT_EQ(Sound_GetMasterVolume(), 65536);
  EXPECT_EQ(b->volume, 0);
  // The getter returns the volume as it was set, while the buffer holds the converted hundredths.
  Sound_SetVolume(h, 32768);
  EXPECT_EQ(Sound_GetVolume(h), 32768);
  EXPECT_EQ(b->volume, -631);
}

TEST_F(SoundLayerTest, FrequencyFloor) {
  const int id = LoadOne(fixtures::BuildPcmWav(22050, 16, 1, Ramp16(10)));
  // A frequency of 0 is raised to the floor of 100, as 50 is below; it does not stand for the
  // sample's own rate.
  const int h = Sound_Play(id, 65536, 0, 0, 0, 0);
  MixerBuffer* b = Sound_GetVoice(Sound_GetVoiceSlot(h))->mainBuffer;
  EXPECT_EQ(b->frequency, 100u);
  Sound_SetFrequency(h, 50);
  EXPECT_EQ(b->frequency, 100u);
  Sound_SetFrequency(h, 44100);
  EXPECT_EQ(b->frequency, 44100u);
  // 65536 + 22050 is 87586, whose low 16 bits are 22050.
  Sound_SetFrequency(h, 65536 + 22050);
  EXPECT_EQ(b->frequency, 22050u) << "the voice keeps 16 bits";
}

// 20000 bytes played once, then bytes 8000 to 19999 loop until stopped.
TEST_F(SoundLayerTest, LoopPartAfterTheFirstPass) {
  const int id = LoadOne(fixtures::BuildPcmWav(22050, 16, 1, Ramp16(10000)));
  // The loop start counts in bytes: 8000 bytes of 16-bit mono is frame 4000, which leaves 12000
  // bytes, or 6000 frames, to loop.
  const int h = Sound_Play(id, 65536, 22050, 8000, 1, 0);
  SoundVoice* v = Sound_GetVoice(Sound_GetVoiceSlot(h));
  ASSERT_NE(v->loopBuffer, nullptr);
  EXPECT_EQ(Mixer_GetBufferSize(v->loopBuffer), 12000u);
  EXPECT_FALSE(v->mainBuffer->looping);
  // The first pass ends when a block reaches past its last frame.
  const float* out = Mixer_MixBlock(10001);
  EXPECT_FLOAT_EQ(out[2 * 9999], 9999.0f / 32768.0f);
  EXPECT_EQ(out[2 * 10000], 0.0f);
  EXPECT_TRUE(Sound_IsPlaying(h));
  Sound_UpdateVoices();
  for (int pass = 0; pass < 3; ++pass) {
    // A block of 6000 frames is exactly one turn of the loop, so each starts on source frame 4000
    // and ends on 9999.
    out = Mixer_MixBlock(6000);
    EXPECT_FLOAT_EQ(out[0], 4000.0f / 32768.0f) << pass;
    EXPECT_FLOAT_EQ(out[2 * 5999], 9999.0f / 32768.0f) << pass;
    Sound_UpdateVoices();
    EXPECT_TRUE(Sound_IsPlaying(h));
  }
  Sound_Stop(h);
  EXPECT_FALSE(Sound_IsPlaying(h));
  // Sound_Stop frees the slot at once, unlike a voice that runs out, which keeps it until the next
  // update.
  EXPECT_EQ(Sound_GetVoice(0), nullptr);

  // Loop start 0 loops the whole sample on its own buffer; one past the end plays once.
  const int whole = Sound_Play(id, 65536, 22050, 0, 1, 0);
  EXPECT_TRUE(Sound_GetVoice(Sound_GetVoiceSlot(whole))->mainBuffer->looping);
  Sound_Stop(whole);
  // 20000 is the sample's full length in bytes, so nothing is left to loop.
  const int past = Sound_Play(id, 65536, 22050, 20000, 1, 0);
  EXPECT_EQ(Sound_GetVoice(Sound_GetVoiceSlot(past))->loopBuffer, nullptr);
  Mixer_MixBlock(10001);
  Sound_UpdateVoices();
  EXPECT_TRUE(Sound_IsPlaying(past)) << "counts as playing, silently, until stopped";
}

// Sound_Init is not called here, so the test needs the layer to be down; in a shared run that
// holds because the fixture unwinds the cleanup stack after each of its tests.
TEST(SoundLayerOff, EveryCallIsHarmless) {
  testsupport::ScopedEnv driver("SDL_AUDIO_DRIVER", "dummy");
  Archive none{};
  EXPECT_FALSE(Sound_LoadSample("a.wav", 0, &none));
  EXPECT_EQ(Sound_Play(0, 65536, 22050, 0, 0, 0), -1);
  Sound_UpdateVoices();
  Sound_UnloadSamplesFrom(0);
  Sound_OpenMusic("music\\select1.adp");
  EXPECT_EQ(Sound_PlayMusic(1), 0);
  Sound_UpdateMusic();
  Sound_SuspendMusic();
  Sound_ReopenMusic();
  EXPECT_EQ(Sound_GetMusicRing(), nullptr);
}

TEST(SoundLayerStart, SecondInitIsRefusedAndShutdownRunsFromTheStack) {
  testsupport::ScopedEnv driver("SDL_AUDIO_DRIVER", "dummy");
  // The depth is taken first so that the test unwinds only what it pushed.
  const int depth = Cleanup_GetDepth();
  ASSERT_TRUE(Sound_Init(22050, 2, 16, 0));
  EXPECT_FALSE(Sound_Init(22050, 2, 16, 0));
  EXPECT_EQ(Mixer_GetDeviceRate(), 22050);
  // One entry after two calls: the refused start must not push a second shutdown.
  EXPECT_EQ(Cleanup_GetDepth(), depth + 1);
  Cleanup_Unwind(depth);
  EXPECT_FALSE(Sound_IsInitialised());
  EXPECT_EQ(Sound_GetSampleCount(), 0);
  ASSERT_TRUE(Sound_Init(44100, 2, 16, 0)) << "a new device after the shutdown";
  EXPECT_EQ(Mixer_GetDeviceRate(), 44100);
  Cleanup_Unwind(depth);
}

}  // namespace
