// The run of a stage through the game frame on the sample stage: the countdown and its
// lights, a scripted drive to the finish, the wait, the action replay, where the results
// lead and the restart with the kept seed.
#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "race_test_support.h"

#include "car/car_records.h"
#include "core/profile.h"
#include "host/util.h"
#include "hud/hud.h"
#include "hud/stage_menu_internal.h"
#include "input/input.h"
#include "race/race_internal.h"
#include "race/replay.h"
#include "render/render.h"
#include "race/route.h"

namespace {

using racetest::RaceTest;

// Full throttle from the green light, a right turn at the corner, on to the finish; the
// throttle lets go after it (held, it would repeat as a menu move).
constexpr char kDrive[] = "# step key state\n125 Up down\n320 Right down\n400 Right up\n1100 Up up\n";

class RaceFlowTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    Game_InitControllers();
    Input_LoadControllerFile();
    Input_ClearScript();
    GameInfo_SetGameMode(2);
    Session_SetStage(0);
    // The automatic gearbox, as for a player without a profile.
    if (const PlayerProfile* p = PlayerSlot_GetProfile(0)) const_cast<PlayerProfile*>(p)->carWord |= 1u << 5;
  }
  void TearDown() override {
    Input_ClearScript();
    Input_ReleaseHeldKeys();
    GameInfo_SetAutoFinish(0);
    RaceTest::TearDown();
  }
  // Frames until slot 0 enters the mode or the race is left; false when neither came.
  bool RunUntil(int mode, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (gnTopLevelMode != 3) return false;
      if (Session_GetRaceSession()->setupDone && SlotMode(0) == mode) return true;
      Frame(40);
    }
    return false;
  }
  std::vector<std::pair<std::string, int>> Results() const {
    std::vector<std::pair<std::string, int>> out;
    for (const std::string& l : Lines("result ")) {
      const size_t a = l.find(' '), b = l.rfind(' ');
      out.emplace_back(l.substr(a + 1, b - a - 1), std::stoi(l.substr(b + 1)));
    }
    return out;
  }
};

// The gantry counts 5 down to 1, one light a second of race time, and turns green when
// 500 hundredths have passed: 125 ticks of 4.
TEST_F(RaceFlowTest, TheCountdownLightsTheGantryAndEndsAfter125Ticks) {
  ASSERT_TRUE(RunUntil(7, 100));
  std::vector<std::pair<int, int>> seen;  // light state, countdown elapsed when it came
  int last = -1;
  for (int i = 0; i < 200 && SlotMode(0) == 7; ++i) {
    Frame(40);
    const int state = StartLights_Get()->state;
    if (state != last) seen.emplace_back(state, gsRaceFlow.countdownElapsed);
    last = state;
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{5, 1}, {4, 104}, {3, 204}, {2, 304}, {1, 404}, {0, 500}}));
  ASSERT_EQ(SlotMode(0), 8);
  EXPECT_EQ(Race_GetTickCount(), 125u);
  EXPECT_EQ(RaceClock_GetTime(), 0) << "the race clock starts at the green light";
  const CarState* car = Car_Get(0);
  EXPECT_EQ(car->position[0], -4 * 65536) << "the handbrake held the car on the line";
}

// The whole run: the script drives to the finish, the car is held, the recordings stop
// 400 hundredths later, the board holds the player's time among the rivals', the replay
// waits for the confirm button and a single stage ends at the front end.
TEST_F(RaceFlowTest, AScriptedDriveFinishesAndTheResultsLeaveForTheFrontEnd) {
  char why[96] = {};
  ASSERT_TRUE(Input_ParseScript(kDrive, sizeof kDrive - 1, why, sizeof why)) << why;
  ASSERT_TRUE(RunUntil(9, 2000)) << "the drive never finished";
  const uint32_t finishTick = Race_GetTickCount();
  const int32_t finishTime = RaceClock_GetFinishTime(0);
  EXPECT_GT(finishTime, 1000);
  const int32_t speedAtFinish = std::abs(Car_Get(0)->speed);
  // The replay drives the car from its first frame on: the hold is seen just before.
  int32_t heldSpeed = speedAtFinish;
  for (int i = 0; i < 200 && gnTopLevelMode == 3 && SlotMode(0) != 10; ++i) {
    heldSpeed = std::abs(Car_Get(0)->speed);
    Frame(40);
  }
  ASSERT_EQ(SlotMode(0), 10);
  EXPECT_EQ(Race_GetTickCount() - finishTick, 100u) << "400 hundredths after the finish";
  EXPECT_LT(heldSpeed, speedAtFinish / 10 + 1) << "the finished car is held";
  for (int i = 0; i < 5 && !Replay_IsActive(0); ++i) Frame(40);
  ASSERT_TRUE(Replay_IsActive(0)) << "the run recorded from the green light plays back";
  EXPECT_TRUE(Fade_IsActive(0)) << "the replay fades in";

  // The viewer's camera key switches the replay's camera between trackside and chase.
  EXPECT_EQ(Cam_GetMode(0), 7) << "the finish put the camera trackside";
  for (int expected : {4, 7}) {
    Input_HoldKey(SDL_SCANCODE_F1, 1);
    Frame(40);
    Frame(40);
    Input_HoldKey(SDL_SCANCODE_F1, 0);
    Frame(40);
    EXPECT_EQ(Cam_GetMode(0), expected) << "after the press to " << expected;
  }

  const auto board = Results();
  ASSERT_EQ(board.size(), 16u);
  int players = 0;
  for (size_t i = 0; i < board.size(); ++i) {
    if (board[i].first == "player") {
      ++players;
      EXPECT_EQ(board[i].second, finishTime);
    }
    if (i > 0) {
      EXPECT_LE(board[i - 1].second, board[i].second) << "places by time";
    }
  }
  EXPECT_EQ(players, 1);

  for (int i = 0; i < 20; ++i) Frame(40);
  EXPECT_EQ(SlotMode(0), 10) << "the replay runs until it is closed";
  // Return pages the screens over the replay; the stage-end choices' third entry,
  // continue, ends it for the front end once the screen has faded out.
  auto press = [&](SDL_Scancode key) {
    Input_HoldKey(key, 1);
    Frame(40);
    Frame(40);
    Input_HoldKey(key, 0);
    Frame(40);
    Frame(40);
  };
  for (int i = 0; i < 10 && gsStageMenu.current != &gsStageMenus.end; ++i) press(SDL_SCANCODE_RETURN);
  ASSERT_EQ(gsStageMenu.current, &gsStageMenus.end);
  EXPECT_EQ(gsStageMenus.end.cursor, 0);
  press(SDL_SCANCODE_DOWN);
  press(SDL_SCANCODE_DOWN);
  ASSERT_EQ(gsStageMenus.end.cursor, 2);
  press(SDL_SCANCODE_RETURN);
  EXPECT_EQ(SlotMode(0), 10) << "the replay runs on under the fade";
  for (int i = 0; i < 40 && gnTopLevelMode == 3; ++i) Frame(40);
  EXPECT_EQ(gnTopLevelMode, 0);
  EXPECT_EQ(ModesOf(0), (std::vector<int>{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(Race_IsUnloaded());
}

// Car 0 at each race step a frame ended on, from the countdown to the finish, and the
// finish the race traced ("T step S").
struct Drive {
  std::map<uint32_t, std::array<int32_t, 3>> positions;
  int finishTime = 0, finishStep = 0;
};

// The same script drives the same car to the same finish whatever the frames' lengths:
// one step a frame, frames of several steps (one ending a mode between its steps), and
// frames longer than five steps, which drop time but no step.
TEST_F(RaceFlowTest, AScriptedDriveRepeatsExactlyWhateverTheFrameLengths) {
  const std::vector<uint32_t> patterns[] = {{40}, {97, 13, 160, 55}, {250, 31}};
  std::vector<Drive> drives;
  for (const auto& frames : patterns) {
    SCOPED_TRACE(frames.front());
    lines_.clear();
    Session_InvalidateRaceSetup();
    gnTopLevelMode = 3;
    Input_ReleaseHeldKeys();
    char why[96] = {};
    ASSERT_TRUE(Input_ParseScript(kDrive, sizeof kDrive - 1, why, sizeof why)) << why;
    ASSERT_TRUE(RunUntil(7, 100));
    Drive d;
    for (size_t i = 0; i < 6000 && SlotMode(0) <= 8; ++i) {
      Frame(frames[i % frames.size()]);
      const std::array<int32_t, 3> at{Car_Get(0)->position[0], Car_Get(0)->position[1], Car_Get(0)->position[2]};
      if (SlotMode(0) <= 8) d.positions[Race_GetTickCount()] = at;
    }
    ASSERT_EQ(SlotMode(0), 9) << "the drive never finished";
    const std::vector<std::string> finish = Lines("slot 0 finished at ");
    ASSERT_EQ(finish.size(), 1u);
    ASSERT_EQ(std::sscanf(finish[0].c_str(), "%d step %d", &d.finishTime, &d.finishStep), 2) << finish[0];
    drives.push_back(d);
    Race_UnloadResources();
    Input_ReleaseHeldKeys();
  }
  for (size_t k = 1; k < drives.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(drives[k].finishStep, drives[0].finishStep);
    // The shown time jitters by -1 to +2 hundredths around the steps' 4 each since the
    // green light at step 125: its numbers come from the generator the drawing shares.
    const int raw = (drives[k].finishStep - 125) * 4;
    EXPECT_GE(drives[k].finishTime, raw - 1);
    EXPECT_LE(drives[k].finishTime, raw + 2);
    int compared = 0;
    for (const auto& [step, at] : drives[k].positions) {
      const auto same = drives[0].positions.find(step);
      if (same == drives[0].positions.end()) continue;
      ++compared;
      ASSERT_EQ(at, same->second) << "car 0 at step " << step;
    }
    EXPECT_GT(compared, 100);
  }
}

struct EndCase {
  const char* name;
  int gameMode, stage;
  int topLevel, nextStage;
  int nextChallenge = 0;
};

// Where a run ends with neither request, run through with the auto-finish option: the
// next stage of a rally loads at once, the service area comes before an even stage, a
// single stage and a challenge go back to the front end, and an arcade series goes on
// with its next challenge.
TEST_F(RaceFlowTest, TheNormalEndFollowsTheGameMode) {
  WriteStage("Game/Tracks/FINLAND/FIN02hi.bfl", "FIN02");
  const EndCase cases[] = {
      {"single stage", 2, 0, 0, 0},
      {"rally, first stage", 1, 0, 3, 1},
      {"rally, second stage", 1, 1, 2, 2},
      {"challenge time trial", 7, 0, 0, 0},
      {"arcade series, first challenge", 5, 0, 3, 0, 1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    GameInfo_SetGameMode(c.gameMode);
    Session_SetRally(0);
    Session_SetStage(c.stage);
    Session_SetChallengeNumber(0);
    Session_InvalidateRaceSetup();
    GameInfo_SetAutoFinish(1);
    gnTopLevelMode = 3;
    ASSERT_TRUE(RunUntil(11, 100)) << "never reached the results";
    for (int i = 0; i < 3 && SlotMode(0) == 11 && gnTopLevelMode == 3 && !Race_IsUnloaded(); ++i) Frame(40);
    EXPECT_EQ(gnTopLevelMode, c.topLevel);
    EXPECT_EQ(Session_GetStage(), c.nextStage);
    EXPECT_EQ(Session_GetChallengeNumber(), c.nextChallenge);
    // The series' one car, classified at the end, scored the winner's 6 points.
    if (c.gameMode == 5) {
      EXPECT_EQ(Standings_GetPlayerPoints(0), 6);
    }
    EXPECT_TRUE(Race_IsUnloaded());
    const std::vector<int> modes = ModesOf(0);
    EXPECT_EQ(std::vector<int>(modes.end() - 5, modes.end()), (std::vector<int>{7, 8, 9, 10, 11}));
  }
}

// Leaving a single stage from its pause menu runs it again: the cars back on the line,
// the countdown from the start and the rivals' times drawn again from the kept seed.
TEST_F(RaceFlowTest, ALeaveRestartsTheStageWithTheKeptSeed) {
  ASSERT_TRUE(RunUntil(8, 300));
  auto board = [] {
    std::vector<int> b;
    for (int place = 0; place < 16; ++place) {
      b.push_back(Rivals_GetFinishDriver(place));
      b.push_back(Rivals_GetFinishTimeByPlace(place));
    }
    return b;
  };
  const std::vector<int> before = board();
  const int32_t seed = Rivals_GetSeed();
  Input_HoldKey(SDL_SCANCODE_UP, 1);
  for (int i = 0; i < 30; ++i) Frame(40);
  Input_HoldKey(SDL_SCANCODE_UP, 0);
  ASSERT_GT(Car_Get(0)->position[0], 0) << "the car left the line";

  Race_RequestLeave();
  for (int i = 0; i < Machine()->slotCount; ++i) Seq_PostEvent(Machine(), static_cast<uint8_t>(i), 1, 3);
  ASSERT_TRUE(RunUntil(7, 20));
  EXPECT_EQ(gnTopLevelMode, 3);
  EXPECT_EQ(Car_Get(0)->position[0], -4 * 65536);
  EXPECT_EQ(Rivals_GetSeed(), seed);
  EXPECT_EQ(board(), before);
  ASSERT_TRUE(RunUntil(8, 200));
  EXPECT_EQ(Race_GetTickCount(), 125u) << "a whole countdown again";
  const std::vector<int> modes = ModesOf(0);
  EXPECT_EQ(std::vector<int>(modes.end() - 4, modes.end()), (std::vector<int>{8, 11, 5, 7}));
}

// A time trial keeps a run no slower than the stage's record: the record of the detail
// level takes its time and car, the run is written as the stage's ghost file in the
// user folder, and the next time trial of the stage races it: the ghost car drives the
// first run's controls from the green light while the player's car waits on the line.
TEST_F(RaceFlowTest, ATimeTrialSavesItsRunAndTheNextOneRacesItAsTheGhost) {
  GameInfo_SetGameMode(3);
  GameInfo_SetGhostEnabled(1);
  Session_SetStage(0);  // the session's mode flags follow the game mode
  Session_InvalidateRaceSetup();
  const std::filesystem::path ghostFile = user() / "replays" / "FIN01H.grp";
  ASSERT_FALSE(std::filesystem::exists(ghostFile));
  char why[96] = {};
  ASSERT_TRUE(Input_ParseScript(kDrive, sizeof kDrive - 1, why, sizeof why)) << why;
  ASSERT_TRUE(RunUntil(8, 300));
  const int ghostCar = Race_CountCars() - 1;
  ASSERT_EQ(ghostCar, 1) << "the player's car and the ghost's";
  EXPECT_NE(Car_Get(ghostCar)->isGhost, 0);
  EXPECT_FALSE(Ghost_IsPlaying()) << "no run to race yet";
  std::map<uint32_t, std::array<int32_t, 3>> firstRun;
  for (int i = 0; i < 3000 && SlotMode(0) == 8; ++i) {
    Frame(40);
    const CarState* car = Car_Get(0);
    firstRun[Race_GetTickCount()] = {car->position[0], car->position[1], car->position[2]};
  }
  ASSERT_TRUE(RunUntil(10, 300)) << "the first run never reached its replay";
  const int32_t finish = RaceClock_GetFinishTime(0);
  ASSERT_GT(finish, 1000);
  const uint32_t word = GameInfo_GetChallengeRecordTable(1)->stageBest[0].word;
  EXPECT_EQ(static_cast<int32_t>(word >> 7 & 0xFFFFu), finish);
  EXPECT_EQ(static_cast<int>(word & 0x3Fu), PlayerSlot_GetCar(0));
  EXPECT_EQ(GameInfo_GetChallengeRecordTable(0)->stageBest[0].word >> 7 & 0xFFFFu, 48000u)
      << "the low-detail record stays";
  ASSERT_TRUE(std::filesystem::exists(ghostFile));
  const fixtures::Bytes image = fixtures::ReadFile(ghostFile);
  ReplayFileHeader* saved = Replay_FromImage(image.data(), image.size());
  ASSERT_NE(saved, nullptr) << SDL_GetError();
  EXPECT_EQ(saved->entriesRecorded, 1);
  EXPECT_EQ(saved->recording, 0);
  Util_Free(saved);

  // The stage run again from the results: the run just driven is swapped in as the
  // ghost, player 0's, and raced from the green light.
  auto ghostFollowsTheFirstRun = [&] {
    ASSERT_TRUE(RunUntil(8, 300));
    ASSERT_EQ(Race_CountCars() - 1, ghostCar);
    EXPECT_NE(Car_Get(ghostCar)->isGhost, 0);
    ASSERT_TRUE(Ghost_IsPlaying()) << "the run races the first one";
    ASSERT_NE(Ghost_GetBuffer(), nullptr);
    EXPECT_EQ(Ghost_GetBuffer()->entriesRecorded, 1);
    int compared = 0;
    for (int i = 0; i < 200 && SlotMode(0) == 8; ++i) {
      Frame(40);
      const CarState* ghost = Car_Get(ghostCar);
      const auto first = firstRun.find(Race_GetTickCount());
      if (first == firstRun.end()) continue;
      ++compared;
      ASSERT_EQ((std::array<int32_t, 3>{ghost->position[0], ghost->position[1], ghost->position[2]}), first->second)
          << "the ghost at step " << Race_GetTickCount();
    }
    EXPECT_GT(compared, 100);
    EXPECT_EQ(Car_Get(0)->position[0], -4 * 65536) << "the player's car waits on the line";
  };
  Input_ClearScript();
  Input_ReleaseHeldKeys();
  Race_RequestLeave();
  for (int i = 0; i < Machine()->slotCount; ++i) Seq_PostEvent(Machine(), static_cast<uint8_t>(i), 1, 3);
  ghostFollowsTheFirstRun();
  EXPECT_EQ(Ghost_GetOwner(), 0);
  if (HasFatalFailure()) return;

  // Continue: the front end, then a new time trial of the stage loads the ghost file.
  Race_RequestContinue();
  for (int i = 0; i < Machine()->slotCount; ++i) Seq_PostEvent(Machine(), static_cast<uint8_t>(i), 1, 3);
  for (int i = 0; i < 20 && gnTopLevelMode == 3; ++i) Frame(40);
  ASSERT_EQ(gnTopLevelMode, 0);
  lines_.clear();
  Session_InvalidateRaceSetup();
  gnTopLevelMode = 3;
  ghostFollowsTheFirstRun();
}

}  // namespace
