// Force feedback through a race: switched on with the start, off once the racer has
// stopped after the finish, on again when the stage restarts; never in the attract demo.
#include "race_test_support.h"

#include "input/input.h"

namespace {

using racetest::RaceTest;

TEST_F(RaceTest, TheWheelFeelsTheCarFromTheStartToTheStop) {
  ASSERT_TRUE(RunUntilMode(4));
  EXPECT_EQ(Ffb_IsActive(0), 0);
  ASSERT_TRUE(RunUntilMode(7));
  EXPECT_EQ(Ffb_IsActive(0), 1) << "active through the countdown";
  ASSERT_TRUE(RunUntilMode(8));
  EXPECT_EQ(Ffb_IsActive(0), 1);
  for (int i = 0; i < Machine()->slotCount; ++i) Seq_PostEvent(Machine(), static_cast<uint8_t>(i), 0, 2);
  ASSERT_TRUE(RunUntilMode(9, 5));
  EXPECT_EQ(Ffb_IsActive(0), 1) << "still driving out the finish wait";
  // The wait after the finish is 400 hundredths: 100 steps.
  ASSERT_TRUE(RunUntilMode(10, 200));
  EXPECT_EQ(Ffb_IsActive(0), 0);
  Race_RestartStage(Machine(), 0, 1);
  EXPECT_EQ(Ffb_IsActive(0), 1);
}

TEST_F(RaceTest, TheAttractDemoLeavesTheWheelAlone) {
  GameInfo_SetGameMode(6);
  GameInfo_SetAttractDemo(1);
  ASSERT_TRUE(RunUntilMode(4));
  for (int i = 0; i < 8; ++i) {
    Frame(40);
    EXPECT_EQ(Ffb_IsActive(0), 0) << "mode " << SlotMode(0);
  }
  EXPECT_EQ(SlotMode(0), 13);
}

}  // namespace
