// The race machine run headless through the game frame: the paths of a session through
// the race modes, the priority rules of its events and a failed car load.
#include "race_test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "race/route.h"

#include "core/cleanup.h"
#include "car/car_records.h"
#include "render/car_draw_internal.h"
#include "ui/ui.h"
#include "input/input.h"
#include "net/net.h"

namespace {

using racetest::RaceTest;

// Stands in for the finish that the route will tell: the running race moves on.
void Finish(SequenceMachine* m) {
  for (int i = 0; i < m->slotCount; ++i) Seq_PostEvent(m, static_cast<uint8_t>(i), 0, 2);
}

TEST_F(RaceTest, OneRacerRunsEveryModeToTheResultsAndLeavesForTheFrontEnd) {
  const int depth = Cleanup_GetDepth();
  // What an earlier run sent is forgotten at the start.
  NetGame_SendSplitTime(3, 1234);
  NetGame_SendSectorTime(2, 99);
  ASSERT_EQ(NetGame_GetLastSentSplit(), 3);
  ASSERT_TRUE(RunUntilMode(8, 200));
  EXPECT_EQ(NetGame_GetLastSentSplit(), -1);
  EXPECT_EQ(NetGame_GetLastSentSector(), -1);
  EXPECT_EQ(Race_GetSceneRoot() != nullptr, true);
  EXPECT_EQ(Car_GetStateCount(), 2) << "the player and the time trial's ghost";
  Frame(40);
  EXPECT_EQ(SlotMode(0), 8) << "the race does not end on its own";
  Finish(Machine());
  GameInfo_SetAutoFinish(1);  // closes the action replay
  for (int i = 0; i < 200 && gnTopLevelMode == 3; ++i) Frame(40);
  GameInfo_SetAutoFinish(0);
  EXPECT_EQ(ModesOf(0), (std::vector<int>{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11}));
  EXPECT_EQ(ModesOf(1), std::vector<int>{});
  EXPECT_EQ(Bars(), (std::vector<int>{15, 25, 40, 60, 70, 85, 100}));
  EXPECT_EQ(gnTopLevelMode, 0);
  EXPECT_EQ(Session_GetRaceSession()->setupDone, 0);
  EXPECT_EQ(Cleanup_GetDepth(), depth) << "everything the race pushed is released";
  EXPECT_EQ(Race_GetSceneRoot(), nullptr);
  EXPECT_FALSE(Race_GetCommonArchive()->loaded);
}

// The race-wide archives in their order, then the stage's two archives.
TEST_F(RaceTest, SessionStartOpensTheRaceArchivesInOrder) {
  ASSERT_TRUE(RunUntilMode(5));
  EXPECT_EQ(Lines("open "), (std::vector<std::string>{
                                ".\\Game\\BigFiles\\Com640C.bfl",  // the null device takes compressed textures
                                ".\\CountrySpecific\\Europe\\englishspeech.bfl",
                                ".\\CountrySpecific\\Europe\\englishtext.bfl",
                                ".\\Game\\BigFiles\\Common.bfl",
                                ".\\sounds\\surface.bfl",
                                ".\\Game\\Tracks\\chall\\cha01hi.bfl",
                                ".\\Game\\Tracks\\ITALY\\ITAhit.bfl",
                            }));
  for (Archive* a : {Race_GetCommonArchive(), Race_GetResolutionArchive(), Text_GetArchive(), Stage_GetArchive()})
    EXPECT_TRUE(a->loaded);
  EXPECT_FALSE(Speech_GetArchive()->loaded) << "freed once the co-driver's samples were taken from it";
  EXPECT_FALSE(Surface_GetArchive()->loaded) << "freed once the surface sounds were taken from it";
  EXPECT_FALSE(Firework_GetArchive()->loaded) << "only the championship-end run has fireworks";
  EXPECT_STREQ(Text_Get(0), "Finland");
  for (int slot = 0; slot < 7; ++slot) EXPECT_TRUE(Font_IsLoaded(slot)) << "font slot " << slot;
}

// Split screen: both slots walk the same modes, slot 1 after slot 0 in each frame, and
// slot 1 leaves the start in the frame of slot 0's single init pass.
TEST_F(RaceTest, TwoSlotsEnterEachModeInTheSameFrame) {
  GameInfo_SetGameMode(1);
  GameInfo_SetPlayerCount(2);
  ASSERT_TRUE(RunUntilMode(7));
  ASSERT_EQ(Machine()->slotCount, 2);
  EXPECT_EQ(SlotMode(1), 7);
  Frame(40);
  const std::vector<int> expected{0, 1, 2, 3, 4, 5, 7};
  EXPECT_EQ(ModesOf(0), expected);
  EXPECT_EQ(ModesOf(1), expected);
  const auto entered = Lines("slot ");
  for (size_t i = 0; i + 1 < entered.size(); i += 2) {
    EXPECT_EQ(entered[i].substr(0, 2), "0 ") << i;
    EXPECT_EQ(entered[i + 1].substr(0, 2), "1 ") << i;
  }
  EXPECT_EQ(Car_GetStateCount(), 2);
}

struct BranchCase {
  const char* name;
  int gameMode, rally, stage, demo;
  std::vector<int> modes;  // slot 0's, up to where the branch settles
};

// From the start of the race: the knockout to its bracket, the attract demo to its
// playback, the championship-end run straight to its replay.
TEST_F(RaceTest, TheStartBranchesByGame) {
  fixtures::WriteFile(data() / "Game" / "BigFiles" / "FireWork.bfl", fixtures::BuildBfl({}));
  WriteStage("Game/Tracks/JAPAN/JAP12hi.bfl", "JAP12");
  WriteStageTextures("Game/Tracks/JAPAN/JAPhit.bfl");
  const BranchCase cases[] = {
      {"knockout", 4, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6}},  // the bracket waits for the player
      {"demo", 6, 0, 0, 1, {0, 1, 2, 3, 4, 5, 13}},
      {"championship end", 0, 8, 11, 0, {0, 1, 2, 3, 4, 5, 10}},
  };
  for (const BranchCase& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    GameInfo_SetGameMode(c.gameMode);
    GameInfo_SetAttractDemo(c.demo);
    Session_SetRally(c.rally);
    Session_SetStage(c.stage);
    Session_InvalidateRaceSetup();
    gnTopLevelMode = 3;
    RunUntilMode(c.modes.back(), 20);
    Frame(40);  // the last mode's handler runs
    EXPECT_EQ(ModesOf(0), c.modes);
    if (gnTopLevelMode == 3 && !Race_IsUnloaded()) Race_UnloadResources();
  }
}

// The demo runs until a key: the press is seen at the next shared step, not before.
TEST_F(RaceTest, AKeyEndsTheDemoAtTheNextSharedStep) {
  GameInfo_SetGameMode(6);
  GameInfo_SetAttractDemo(1);
  ASSERT_TRUE(RunUntilMode(13));
  Frame(40);
  Frame(40);
  ASSERT_EQ(SlotMode(0), 13) << "no recording ends the arcade demo by itself";
  Input_PushChar('a');
  Frame(10);  // no step due: the key waits
  EXPECT_EQ(SlotMode(0), 13);
  Frame(40);
  EXPECT_EQ(SlotMode(0), 11);
  EXPECT_EQ(Race_IsContinueRequested(), 1);
  EXPECT_EQ(ModesOf(0), (std::vector<int>{0, 1, 2, 3, 4, 5, 13}));
}

// The frame that starts the demo's recording runs no step for the time before it, however
// long that was; the next frame steps again.
TEST_F(RaceTest, TheDemoRecordingsFirstFrameStepsNothing) {
  GameInfo_SetGameMode(1);
  GameInfo_SetAttractDemo(1);
  ASSERT_TRUE(RunUntilMode(13));
  ASSERT_EQ(Lines("demo run ").size(), 1u);
  const uint32_t before = Race_GetTickCount();
  Frame(200);
  EXPECT_EQ(Race_GetTickCount(), before);
  Frame(200);
  EXPECT_GT(Race_GetTickCount(), before);
}

// The arcade demo's car starting its first lap ends the demo as a key would.
TEST_F(RaceTest, TheArcadeDemoEndsWhenItsCarBeginsLapOne) {
  GameInfo_SetGameMode(6);
  GameInfo_SetAttractDemo(1);
  ASSERT_TRUE(RunUntilMode(13));
  Frame(40);
  ASSERT_EQ(SlotMode(0), 13);
  ASSERT_EQ(RaceClock_GetLap(0), -1) << "the car starts before point 0";
  RaceClock_GetTiming(0)->routeLap = 0;  // across point 0: the lap before the first
  Frame(40);
  ASSERT_EQ(SlotMode(0), 13);
  RaceClock_GetTiming(0)->routeLap = 1;
  Frame(40);
  EXPECT_EQ(SlotMode(0), 11);
  EXPECT_EQ(Race_IsContinueRequested(), 1);
}

// A menu's event 1 (priority 3) replaces the start's event 0 (priority 2) of the same
// frame; a second priority-2 event in that frame is refused.
TEST_F(RaceTest, APriorityThreeEventReplacesAPendingPriorityTwo) {
  ASSERT_TRUE(RunUntilMode(5));
  SequenceMachine* m = Machine();
  Seq_RunUpdates(m);
  ASSERT_EQ(Seq_GetPendingPriority(m->slots[0]), 2);
  EXPECT_EQ(Seq_GetPendingState(m->slots[0]), 7);
  EXPECT_EQ(Seq_PostEvent(m, 0, 1, 2), 0) << "a second priority-2 request";
  EXPECT_EQ(Seq_GetPendingState(m->slots[0]), 7);
  EXPECT_EQ(Seq_PostEvent(m, 0, 1, 3), 1);
  Seq_ApplyTransitions(m);
  EXPECT_EQ(SlotMode(0), 10) << "event 1 from the start goes to the replay";
}

// The cars cannot be made: back to the front end with the race released.
TEST_F(RaceTest, ACarLoadFailureReturnsToTheFrontEnd) {
  const int depth = Cleanup_GetDepth();
  gpfnRaceLoadCars = [] { return 0; };
  ASSERT_TRUE(RunUntilMode(4));
  Frame(40);
  EXPECT_EQ(gnTopLevelMode, 0);
  EXPECT_EQ(Session_GetRaceSession()->setupDone, 0);
  EXPECT_EQ(Cleanup_GetDepth(), depth);
  EXPECT_TRUE(Race_IsUnloaded());
  EXPECT_FALSE(Stage_GetArchive()->loaded);
  EXPECT_EQ(Lines("cars ").size(), 1u);
  EXPECT_EQ(Bars(), (std::vector<int>{15, 25, 40, 60, 70, 85})) << "no 100 without cars";
  EXPECT_EQ(SlotMode(0), 11) << "event 1 at priority 3";
}

// A car's information file that is a folder or a named pipe: the race goes back to the
// front end, and the log names the file and what it is rather than only the car.
TEST_F(RaceTest, ACarInformationFileThatIsNoFileIsNamed) {
  struct Case {
    const char* kind;
    const char* why;
  };
  const Case cases[] = {{"folder", "is a folder"}, {"pipe", "is not a regular file"}};
  std::vector<std::filesystem::path> infos;
  for (const auto& e : std::filesystem::directory_iterator(data() / "Game" / "Cars"))
    if (e.path().extension() == ".cin") infos.push_back(e.path());
  ASSERT_FALSE(infos.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    for (const std::filesystem::path& info : infos) {
      std::filesystem::remove_all(info);
      if (std::string(c.kind) == "folder") {
        std::filesystem::create_directory(info);
      } else {
#if defined(_WIN32)
        GTEST_SKIP() << "not on Windows: no named pipes in folders there";
#else
        ASSERT_EQ(mkfifo(info.c_str(), 0600), 0);
#endif
      }
    }
    GameFile_ClearDirectoryCache();
    lines_.clear();
    Session_InvalidateRaceSetup();
    gnTopLevelMode = 3;
    testsupport::LogCapture log;
    ASSERT_TRUE(RunUntilMode(4));
    Frame(40);
    EXPECT_EQ(gnTopLevelMode, 0) << "back to the front end";
    const std::string text = log.Text();
    const size_t at = text.find(".cin " + std::string(c.why));
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.substr(at, text.find('\n', at) - at).find("; the car has no information"), std::string::npos);
    const size_t start = text.rfind("cars: ", at);
    ASSERT_NE(start, std::string::npos);
    const std::filesystem::path named = text.substr(start + 6, at + 4 - start - 6);
    EXPECT_TRUE(std::any_of(infos.begin(), infos.end(), [&](const auto& i) { return i.filename() == named.filename(); }))
        << named;
  }
}

// The racer's car comes from its model files: it stands in the scene at its blended
// pose, with its wheels linked, a shadow record and the outline of its information file,
// and all of it goes with the race.
TEST_F(RaceTest, TheRacersCarIsDrawnFromItsModelFiles) {
  const int depth = Cleanup_GetDepth();
  ASSERT_TRUE(RunUntilMode(8));
  Frame(40);
  const CarState* car = Car_Get(0);
  ASSERT_NE(car->primaryNode, nullptr) << "the sample folder has the racer's car";
  ASSERT_NE(car->secondaryNode, nullptr);
  EXPECT_EQ(car->secondaryNode->parent, Race_GetSceneRoot());
  for (SceneNode* w : car->wheelNodes) EXPECT_NE(w, nullptr);
  ASSERT_NE(Car_GetModelSlot(0), nullptr);
  EXPECT_NE(Car_GetModelSlot(0)->detailLetter, 0);
  EXPECT_NE(Car_GetInfoImage(0), nullptr);
  ASSERT_EQ(gnCarShadowCount, Car_GetStateCount()) << "one per car, the ghost too";
  EXPECT_GT(gpCarShadows[0].pointCount, 4) << "the full form, from the outline";
  EXPECT_NEAR(gaCarPoseDrawn[0].bodyMatrix.m[12], car->frameMatrix[12], 65536);
  EXPECT_NEAR(gaCarPoseDrawn[0].bodyMatrix.m[14], car->frameMatrix[14], 65536);
  Finish(Machine());
  GameInfo_SetAutoFinish(1);  // closes the action replay
  for (int i = 0; i < 200 && gnTopLevelMode == 3; ++i) Frame(40);
  GameInfo_SetAutoFinish(0);
  EXPECT_EQ(Cleanup_GetDepth(), depth);
  EXPECT_EQ(gpCarShadows, nullptr);
  EXPECT_EQ(Car_GetInfoImage(0), nullptr);
}

}  // namespace
