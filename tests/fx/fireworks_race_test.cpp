// The championship's end of the sample folder: while its recorded run plays,
// a shell goes up from the launch sites each frame as far as the free records go, most
// of them whistling as they rise, and 25 steps on the first bursts and flashes the
// ambient light.
#include "race/race_test_support.h"

#include "fx/fx.h"
#include "race/replay.h"

namespace {

using racetest::RaceTest;

class FireworksRace : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    GameInfo_SetGameMode(0);
    Session_SetRally(8);
    Session_SetStage(11);
    Session_UpdateModeFlags();
    Session_InvalidateRaceSetup();
  }
  static int InState(int state) {
    int n = 0;
    for (int i = 0; i < gnFireworkCount; ++i) n += gpFireworks[i].state == state;
    return n;
  }
};

TEST_F(FireworksRace, TheEndsReplayLaunchesWhistlingShellsThatBurstAndFlash) {
  ASSERT_TRUE(RunUntilMode(10, 200)) << "the championship end goes straight to its replay";
  ASSERT_TRUE(gbFireworksRun);
  ASSERT_EQ(gnFireworkCount, 20);
  ASSERT_NE(Replay_GetSlot(0), nullptr) << "the end's recorded run";
  ASSERT_TRUE(Firework_GetArchive()->loaded);
  EXPECT_GE(Fx_GetFireworkSoundBase(), 0);
  Frame(40);
  const int rising = InState(1);
  EXPECT_GE(rising, 1) << "a shell a frame";
  const Firework* first = nullptr;
  for (int i = 0; i < gnFireworkCount && !first; ++i)
    if (gpFireworks[i].state == 1) first = &gpFireworks[i];
  ASSERT_NE(first, nullptr);
  int32_t flash = 0;
  for (int i = 0; i < 30 && first->state == 1; ++i) {
    Frame(40);
    flash = Fx_GetBurstFlashLevel();
  }
  EXPECT_EQ(first->state, 2) << "burst within 25 steps";
  EXPECT_GT(flash, 0) << "the burst flashes the ambient light";
  EXPECT_GE(InState(1) + InState(2), 10) << "the sky keeps filling while the run plays";
  int whistled = 0;
  for (int i = 0; i < gnFireworkCount; ++i) whistled += gpFireworks[i].state != 0 && gpFireworks[i].whistle >= 0;
  EXPECT_GE(whistled, 1) << "nine shells in ten whistle";
}

}  // namespace
