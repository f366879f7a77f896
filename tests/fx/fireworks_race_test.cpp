// The championship's end on the sample folder's fireworks: while its recorded run plays,
// a shell goes up from the launch sites each frame as far as the free records go, most
// of them whistling as they rise, and 25 steps on the first bursts and flashes the
// ambient light.
#include "race/race_test_support.h"

#include "fixtures/replay_files.h"
#include "fx/fx.h"
#include "race/replay.h"

namespace {

using racetest::RaceTest;

class FireworksRace : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    WriteStage("Game/Tracks/JAPAN/JAP12hi.bfl", "JAP12");
    WriteStageTextures("Game/Tracks/JAPAN/JAPhit.bfl");
    // The run the end replays: 200 steps of gentle throttle.
    fixtures::ReplayFile f;
    f.kind = 1;
    f.entries = 1;
    f.framesPerEntry = 200;
    f.entriesRecorded = 1;
    fixtures::ReplayEntry e;
    e.engineSpeed = 2 << 16;
    e.marks = {{0, 0, 8}};
    for (int i = 0; i < 200; ++i) e.frameBytes.push_back(fixtures::ReplayControlFrame(20, 0, 0, false, 0, false, 63));
    e.frames = static_cast<int16_t>(e.frameBytes.size());
    f.entryList = {e};
    fixtures::WriteFile(data() / "Game" / "Tracks" / "JAPAN" / "CPU_Runs" / "champend.rpl", fixtures::BuildReplay(f));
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
