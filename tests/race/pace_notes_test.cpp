// The co-driver's pace notes: words read from the ".cod" entry, the samples each note
// speaks in order, and the speech queue that plays them through the sound layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/audio.h"
#include "audio/sound.h"
#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "fixtures/stage_extras_files.h"
#include "host/host.h"
#include "input/input.h"
#include "race/race.h"
#include "support/support.h"

namespace {

using fixtures::PaceNote;

std::vector<int> Words(uint32_t word, int mirrored = 0) {
  int out[kCoDriverMaxNoteWords];
  const int n = CoDriver_NoteWords(word, mirrored, out);
  return std::vector<int>(out, out + n);
}

// Sample offsets from ONE, read off the word table by hand.
TEST(PaceNotes, EachNoteSpeaksItsWordsInOrder) {
  const struct {
    const char* name;
    uint32_t word;
    int mirrored;
    std::vector<int> words;
  } cases[] = {
      {"150 one left", 0x216, 0, {21, 0, 8}},
      {"mirrored: right", 0x216, 1, {21, 0, 9}},
      {"a one alone", 6, 0, {}},
      {"a one with only turn", 0x00800006u, 0, {}},
      {"50 three right crest", PaceNote(4, 2, 4, 2), 0, {17, 2, 9, 24}},
      {"straight 100 caution", PaceNote(9, 0, 6, 0, 2), 0, {55, 19, 27}},
      {"distances 9-14 say 200", PaceNote(1, 0, 14), 0, {22, 5}},
      // Every field at once: warning, length, turn, kind, direction, change, over,
      // hazard, side, don't cut, closing call.
      {"everything", 0x9u << 6 | 1u << 21 | 2u << 10 | 1u << 23 | 8u | 1u << 4 | 3u << 12 | 2u << 15 | 15u << 17 |
                         2u << 28 | 1u << 24 | 7u << 25,
       0, {22, 26, 28, 29, 7, 8, 30, 31, 32, 45, 46, 53}},
      {"unused values say nothing", 15u | 3u << 10 | 3u << 15 | 3u << 21 | 3u << 28 | 3u << 30, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Words(c.word, c.mirrored), c.words);
  }
}

TEST(PaceNotes, WordsAreReadLittleEndianAndOnlyWhole) {
  fixtures::Bytes cod = fixtures::BuildCod({0x216, 0xA1B2C3D4u});
  cod.push_back(0x55);  // a stray byte is no word
  CoDriver_SetNotes(cod.data(), static_cast<uint32_t>(cod.size()));
  EXPECT_EQ(CoDriver_GetNoteCount(), 2);
  uint32_t word = 0;
  ASSERT_TRUE(CoDriver_GetNote(1, &word));
  EXPECT_EQ(word, 0xA1B2C3D4u);
  ASSERT_TRUE(CoDriver_GetNote(0, &word));
  EXPECT_EQ(word, 0x216u);
  for (int outside : {-1, 2, 254}) EXPECT_FALSE(CoDriver_GetNote(outside, &word)) << outside;
  EXPECT_EQ(CoDriver_ClearNotes(), 1);
  EXPECT_FALSE(CoDriver_GetNote(0, &word));
  EXPECT_EQ(CoDriver_GetNoteCount(), 0);
}

class SpeechTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mixer_SetPaused(1);
    ASSERT_TRUE(Sound_Init(22050, 2, 16, 0));
    bank_ = fixtures::BuildBfl(fixtures::SampleSpeechEntries());
    // The speech archive as the race opens it: its block is freed with it.
    auto* data = static_cast<uint8_t*>(Util_Alloc(bank_.size()));
    std::copy(bank_.begin(), bank_.end(), data);
    *Speech_GetArchive() = Archive{data, static_cast<int32_t>(bank_.size()), 1};
    CoDriver_ResetSpeechQueue();
  }
  void TearDown() override {
    CoDriver_ResetSpeechQueue();
    Speech_FreeArchive();
    Cleanup_Unwind(0);
    Mixer_SetPaused(0);
  }
  testsupport::ScopedEnv driver_{"SDL_AUDIO_DRIVER", "dummy"};
  fixtures::Bytes bank_;
};

// 0x216 plays 150, then ONE, then LEFT, each at 11025 Hz once the one before ended.
// The race's menu cues are the bank's first five ids, whatever was loaded before; a
// bank whose samples are missing reports it.
TEST_F(SpeechTest, MenuCuesTakeTheFirstFiveIds) {
  CoDriver_LoadSpeech();
  ASSERT_GT(Sound_GetSampleCount(), 0);
  EXPECT_FALSE(Race_LoadMenuSounds()) << "no common archive: none of the five loads";
  for (int cue = 0; cue < 5; ++cue) EXPECT_EQ(Input_GetMenuSound(cue), cue) << cue;
}

TEST_F(SpeechTest, ANoteIsSpokenOneSampleAfterAnother) {
  const int before = Sound_GetSampleCount();
  CoDriver_LoadSpeech();
  const int s = CoDriver_GetFirstSample();
  EXPECT_EQ(s, before);
  EXPECT_EQ(Sound_GetSampleCount(), s + kCoDriverSpeechSamples);
  EXPECT_FALSE(Speech_GetArchive()->loaded) << "the archive goes once its samples are in";

  CoDriver_SpeakNote(0x216);
  EXPECT_EQ(CoDriver_GetQueuedSample(0), s + 21);
  EXPECT_EQ(CoDriver_GetQueuedSample(1), s + 0);
  EXPECT_EQ(CoDriver_GetQueuedSample(2), s + 8);
  EXPECT_EQ(CoDriver_GetQueuedSample(3), -1);
  for (int expected : {s + 21, s + 0, s + 8}) {
    SCOPED_TRACE(expected);
    CoDriver_UpdateSpeech();  // starts the head
    int handle = -1;
    for (int slot = 0; slot < 32 && handle < 0; ++slot) {
      const SoundVoice* v = Sound_GetVoice(slot);
      if (v && v->sampleId == expected) handle = slot;
    }
    ASSERT_GE(handle, 0) << "the head plays";
    EXPECT_EQ(Sound_GetVoice(handle)->frequency, 11025);
    CoDriver_UpdateSpeech();  // still playing: nothing moves
    EXPECT_EQ(CoDriver_GetQueuedSample(0), expected);
    Sound_StopAll();
    CoDriver_UpdateSpeech();  // ended: the queue moves up
  }
  EXPECT_EQ(CoDriver_GetQueuedSample(0), -1);
}

// While car 0 lies on its roof the co-driver keeps quiet; upright again, he goes on.
TEST_F(SpeechTest, AnUpsideDownCarHoldsTheSpeech) {
  CoDriver_LoadSpeech();
  ASSERT_TRUE(Car_AllocateAll(1));
  Car_Get(0)->upsideDown = 1;
  CoDriver_QueueSpeech(CoDriver_GetFirstSample());
  CoDriver_UpdateSpeech();
  EXPECT_EQ(Sound_GetVoice(0), nullptr);
  Car_Get(0)->upsideDown = 0;
  CoDriver_UpdateSpeech();
  ASSERT_NE(Sound_GetVoice(0), nullptr);
  EXPECT_EQ(Sound_GetVoice(0)->sampleId, CoDriver_GetFirstSample());
  Sound_StopAll();
}

TEST_F(SpeechTest, AFullQueueDropsNewSamplesAndAResetEmptiesIt) {
  for (int i = 0; i < 25; ++i) CoDriver_QueueSpeech(100 + i);
  EXPECT_EQ(CoDriver_GetQueuedSample(19), 119);
  CoDriver_Reset();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(CoDriver_GetQueuedSample(i), -1) << i;
  CoDriver_QueueSpeech(7);
  EXPECT_EQ(CoDriver_GetQueuedSample(0), 7);
}

}  // namespace
