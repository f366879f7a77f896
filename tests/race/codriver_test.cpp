// The co-driver in the race: the spoken countdown, notes going into the display slots,
// and the arrow each note draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "audio/sound.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fixtures/stage_extras_files.h"
#include "host/host.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/route.h"
#include "support/support.h"

namespace {

using fixtures::PaceNote;

class CoDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mixer_SetPaused(1);  // voices never end: what is queued stays to be read
    // A rally stage: an arcade race left set by an earlier test would show the start board.
    GameInfo_SetNetworkGame(0);
    GameInfo_SetGameMode(0);
    Session_UpdateModeFlags();
    ASSERT_TRUE(Sound_Init(22050, 2, 16, 0));
    bank_ = fixtures::BuildBfl(fixtures::SampleSpeechEntries());
    auto* data = static_cast<uint8_t*>(Util_Alloc(bank_.size()));
    std::copy(bank_.begin(), bank_.end(), data);
    *Speech_GetArchive() = Archive{data, static_cast<int32_t>(bank_.size()), 1};
    CoDriver_LoadSpeech();
    s_ = CoDriver_GetFirstSample();
    CoDriver_Reset();
  }
  void TearDown() override {
    Sound_StopAll();
    CoDriver_Reset();
    CoDriver_ClearNotes();
    Cleanup_Unwind(0);
    Mixer_SetPaused(0);
  }
  std::vector<int> Queued() const {
    std::vector<int> out;
    for (int i = 0; i < 20 && CoDriver_GetQueuedSample(i) >= 0; ++i) out.push_back(CoDriver_GetQueuedSample(i) - s_);
    return out;
  }
  testsupport::ScopedEnv driver_{"SDL_AUDIO_DRIVER", "dummy"};
  fixtures::Bytes bank_;
  int s_ = -1;
};

// Steps of 4 hundredths from the first tick (elapsed 1): the lights count 5 down to 1 and
// the voice says three, two, one on the first step with 2.99, 1.99 and 0.99 s left.
TEST_F(CoDriverTest, TheCountdownIsSpokenOncePerSecond) {
  std::vector<std::pair<int, int>> spoken;  // (elapsed, sample offset)
  std::vector<int> lights;
  for (int32_t e = 1; e < 500; e += 4) {
    gsRaceFlow.countdownElapsed = e;
    const size_t before = Queued().size();
    CoDriver_CountdownTick(0);
    CoDriver_CountdownTick(1);  // the second player repeats nothing
    const std::vector<int> now = Queued();
    for (size_t i = before; i < now.size(); ++i) spoken.emplace_back(e, now[i]);
    const int state = StartLights_Get()->state;
    if (lights.empty() || lights.back() != state) lights.push_back(state);
  }
  const std::vector<std::pair<int, int>> expected = {{201, 56}, {301, 57}, {401, 58}};
  EXPECT_EQ(spoken, expected);
  EXPECT_EQ(lights, (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(CoDriver_GetBoardFrame(), -1) << "no start board outside arcade races";
  gsRaceFlow.countdownElapsed = 1;
}

// The go call comes once, with the first step of the race, after the countdown's words.
TEST_F(CoDriverTest, GoIsCalledOnceWhenTheRaceStarts) {
  const fixtures::Bytes route = fixtures::BuildCat(fixtures::SampleStageRoute());
  ASSERT_TRUE(Stage_SetRoute(route.data(), route.size(), "codriver"));
  CoDriver_QueueSpeech(s_ + 58);
  CoDriver_UpdatePaceNotes(0);
  CoDriver_UpdatePaceNotes(0);
  EXPECT_EQ(Queued(), (std::vector<int>{58, 13}));
  EXPECT_EQ(StartLights_Get()->state, 0);
  CoDriver_Reset();
  CoDriver_UpdatePaceNotes(0);
  EXPECT_EQ(Queued(), (std::vector<int>{13})) << "a restart calls go again";
  Stage_SetRoute(nullptr, 0, "");
}

// Slots take notes in turn; a plain "one" and a sixth note are dropped; a corner with a
// crest or a warning and nothing after it shows the sign as the pair's second arrow.
TEST_F(CoDriverTest, ShownNotesFillTheSlotsAndSplitOffTheirSigns) {
  const uint32_t crest = PaceNote(4, 2, 4, 2);           // 50 three right crest
  const uint32_t care = 0x216u | 1u << 21;               // 150 one left, care
  const uint32_t rocks = PaceNote(3, 1, 0, 4);           // four left rocks: no split
  const fixtures::Bytes cod = fixtures::BuildCod({crest, care, rocks, 6u, 0x216u});
  CoDriver_SetNotes(cod.data(), static_cast<uint32_t>(cod.size()));
  CoDriver_ShowNote(0, 3, -1);  // kind 6 alone: nothing
  CoDriver_ShowNote(0, 0, -1);
  CoDriver_ShowNote(0, 1, -1);
  CoDriver_ShowNote(0, 2, -1);
  CoDriver_ShowNote(0, 4, 0);  // a linked pair keeps both words whole
  const struct {
    uint32_t word, second;
  } expected[] = {{crest & ~(0xFu << 17), 2u << 17}, {0x216u, 1u << 21}, {rocks, 0}, {0x216u, crest}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CoDriverSlot* slot = CoDriver_GetSlot(0, i);
    EXPECT_EQ(slot->word, expected[i].word);
    EXPECT_EQ(slot->second, expected[i].second);
    EXPECT_EQ(slot->flags & 0x3FF, 0x100u | 50u);
  }
  EXPECT_EQ(CoDriver_GetSlot(0, 4)->flags & 0x100, 0u);
  CoDriver_ShowNote(0, 0, -1);
  CoDriver_ShowNote(0, 2, -1);  // all five in use: dropped
  EXPECT_EQ(CoDriver_GetSlot(0, 4)->word, crest & ~(0xFu << 17));
  EXPECT_EQ(CoDriver_GetSlot(1, 0)->flags & 0x100, 0u) << "the other player's slots stay empty";
  CoDriver_Reset();
  EXPECT_EQ(CoDriver_GetSlot(0, 0)->flags & 0x3FF, 0u);
}

// Only a local racer's recovery empties the speech queue: a computer car put back on the
// road leaves the player's queued words alone.
TEST_F(CoDriverTest, OnlyALocalRacersRecoveryResetsTheSpeech) {
  const int racers = Session_GetLocalRacerCount();
  Session_SetLocalRacerCount(1);
  CoDriver_QueueSpeech(s_ + 21);
  Race_NoteCarPlaced(1);
  EXPECT_EQ(Queued(), (std::vector<int>{21}));
  EXPECT_EQ(CoDriver_GetCursor(1), -1);
  Race_NoteCarPlaced(0);
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(CoDriver_GetCursor(0), 0) << "no car: the start of the route";
  Session_SetLocalRacerCount(racers);
}

// Cells by the table of the arrow picture; colours RGBA.
TEST(CoDriverArrows, EachNoteDrawsItsCellMirrorAndColour) {
  const uint32_t white = 0xFFFFFFFFu, red = 0xFF0000FFu, yellow = 0xFFFF0DFFu;
  const struct {
    const char* name;
    uint32_t word;
    int draws, cell, mirror;
    uint32_t colour;
  } cases[] = {
      {"hairpin left", PaceNote(8, 1, 0), 1, 0, 1, white},
      {"open hairpin right", PaceNote(7, 2, 0), 1, 1, 0, white},
      {"one right", PaceNote(6, 2, 0), 1, 2, 0, white},
      {"two right", PaceNote(5, 2, 0), 1, 2, 0, white},
      {"six left", PaceNote(1, 1, 0), 1, 6, 1, white},
      {"a jump alone", 1u << 17, 1, 7, 0, red},
      {"a crest alone", 2u << 17, 1, 7, 0, yellow},
      {"jump maybe alone", 14u << 17, 1, 7, 0, yellow},
      {"rocks alone: no arrow", 4u << 17, 0, 7, 0, white},
      {"care over a left", PaceNote(3, 1, 0) | 1u << 21, 1, 7, 0, yellow},
      {"caution alone", 2u << 21, 1, 7, 0, red},
      {"straight", PaceNote(9, 0, 6), 0, 6, 0, white},
      {"nothing", 0, 0, 6, 0, white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int cell = -1, mirror = -1;
    uint32_t colour = 0;
    EXPECT_EQ(CoDriver_GetArrowCell(c.word, &cell, &mirror, &colour), c.draws);
    EXPECT_EQ(cell, c.cell);
    EXPECT_EQ(mirror, c.mirror);
    EXPECT_EQ(colour, c.colour);
  }
}

}  // namespace
