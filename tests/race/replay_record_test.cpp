// Recording a car's controls into run-length frames, playing them back (lead-in,
// refusals), and a saved ghost replaying a scripted run with equal car states.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fixtures/car_run.h"
#include "fixtures/replay_files.h"
#include "host/gamefile_fixture.h"
#include "host/util.h"
#include "race/race.h"
#include "race/replay.h"
#include "race/route.h"
#include "render/render.h"

namespace {

// The run says for how many steps a frame's controls were held. It is packed together with them,
// so it can only be read through the unpacker. Entry 0 is the one looked at.
int RunOf(ReplayFileHeader* b, int frame) { return Replay_UnpackControls(Replay_GetFrame(b, 0, frame)).run; }
int FrameCount(const ReplayFileHeader* b, int entry) { return b->frameCounts[entry]; }

class ReplayRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    Replay_FreeAll();
    ASSERT_TRUE(Car_AllocateAll(2));
    Car_InitLists(2);
    Car_SetController(0, kCarNoController);
    Car_SetController(1, kCarNoController);
    car_ = Car_Get(0);
    // One step stays pending throughout, and the tests count each record or play call as one step.
    car_->pendingSteps = 1;
  }
  // Runs even when an ASSERT ended the test early, so a buffer still recording or playing does not
  // reach the next test.
  void TearDown() override {
    Replay_FreeAll();
    Car_ReleaseAll();
    Car_InitLists(0);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Replay_RecordControls();
  }
  CarState* car_ = nullptr;
};

TEST_F(ReplayRecord, HeldControlsMakeRunsOfAtMost63) {
  ReplayFileHeader* b = Replay_Create(1, 10, 0);
  ASSERT_NE(b, nullptr);
  car_->throttle = 40;
  car_->steerRight = 7;
  ASSERT_EQ(Replay_StartRecording(b, 0, 0), 1);
  Steps(200);
  ASSERT_EQ(Replay_StopRecording(b), 1);
  EXPECT_EQ(b->entriesRecorded, 1);
  ASSERT_EQ(FrameCount(b, 0), 4);
  // 200 steps split as 3 x 63 + 11. The last frame counts although its run never filled up.
  const int runs[] = {63, 63, 63, 11};
  for (int f = 0; f < 4; ++f) EXPECT_EQ(RunOf(b, f), runs[f]) << f;
  // The short last frame must carry the same controls as the full ones. Steering is stored as an
  // amount and a side, so 7 to the right reads as steer 7 with steerLeft 0.
  const ReplayControls c = Replay_UnpackControls(Replay_GetFrame(b, 0, 3));
  EXPECT_EQ(c.throttle, 40);
  EXPECT_EQ(c.steer, 7);
  EXPECT_EQ(c.steerLeft, 0);
  EXPECT_EQ(Replay_StopRecording(b), 0);
}

// Six different steps meet room for three frames. Steps 0 to 2 take a frame each, and step 3 needs
// a fourth, so throttles 3 to 5 are not kept.
TEST_F(ReplayRecord, AFullEntryEndsTheRecordingAndStillSavesAndLoads) {
  ReplayFileHeader* b = Replay_Create(1, 3, 0);
  ASSERT_EQ(Replay_StartRecording(b, 0, 0), 1);
  for (int step = 0; step < 6; ++step) {
    car_->throttle = static_cast<uint8_t>(step);  // every step differs
    Steps(1);
  }
  // Nobody called Replay_StopRecording: the recording ended itself and still counted its entry as
  // recorded.
  EXPECT_EQ(b->recording, 0);
  EXPECT_EQ(FrameCount(b, 0), 3);
  EXPECT_EQ(b->entriesRecorded, 1);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(Replay_UnpackControls(Replay_GetFrame(b, 0, f)).throttle, f);
  std::vector<uint8_t> image;
  ASSERT_EQ(Replay_ToImage(b, &image), 1);
  ReplayFileHeader* again = Replay_FromImage(image.data(), image.size());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->frameCounts[0], 3);
  // The buffer read from an image is freed by hand here, not left to the teardown.
  Util_Free(again);
}

TEST_F(ReplayRecord, StartRecordingAndPlaybackRefuseBusyOrMissingRuns) {
  ReplayFileHeader* b = Replay_Create(2, 4, 0);
  EXPECT_EQ(Replay_StartRecording(nullptr, 0, 0), 0);
  EXPECT_EQ(Replay_StartPlayback(b, 0, 0, 0), 0);  // nothing recorded yet
  ASSERT_EQ(Replay_StartRecording(b, 0, 0), 1);
  EXPECT_EQ(Replay_StartRecording(b, 0, 1), 0);
  EXPECT_EQ(Replay_StartPlayback(b, 0, 0, 0), 0);  // recording
  Steps(3);
  ASSERT_EQ(Replay_StopRecording(b), 1);
  // A refused start must not leave half-set playback fields behind, so the whole header is
  // compared with this copy.
  const ReplayFileHeader before = *b;
  EXPECT_EQ(Replay_StartPlayback(b, 1, 0, 0), 0);  // entry 1 was not recorded
  EXPECT_EQ(std::memcmp(&before, b, sizeof before), 0);
  ASSERT_EQ(Replay_StartPlayback(b, 0, 0, 0), 1);
  EXPECT_EQ(Replay_StartRecording(b, 0, 0), 0);  // playing
  EXPECT_EQ(Replay_StopPlayback(b), 1);
  EXPECT_EQ(Replay_StopPlayback(b), 0);
  // The ninth buffer is refused.
  for (int i = 1; i < kReplayPoolSize; ++i) EXPECT_NE(Replay_Create(1, 1, 0), nullptr);
  // The buffer b made at the top holds one place and the loop filled the others, so this request
  // is one too many.
  EXPECT_EQ(Replay_Create(1, 1, 0), nullptr);
}

// A race prepared anew starts from empty pools; what a left race still held is freed
// (the leak check of the test run would name it otherwise), not just forgotten.
TEST_F(ReplayRecord, ResettingThePoolsFreesWhatTheyHeld) {
  ReplayFileHeader* first = Replay_Create(1, 1, 0);
  ASSERT_NE(first, nullptr);
  for (int i = 1; i < kReplayPoolSize; ++i) ASSERT_NE(Replay_Create(1, 1, 0), nullptr);
  // The slot points at a pooled buffer. If the reset freed the buffer but kept the slot, the slot
  // would dangle.
  Replay_SetSlot(0, first);
  Replay_ResetPools();
  EXPECT_EQ(Replay_GetSlot(0), nullptr);
  // A full set of new buffers fits only if the reset gave back every place.
  for (int i = 0; i < kReplayPoolSize; ++i) EXPECT_NE(Replay_Create(1, 1, 0), nullptr) << i;
}

TEST_F(ReplayRecord, ALeadOfThreeHoldsTwoStepsThenPlaysFrameZero) {
  ReplayFileHeader* b = Replay_Create(1, 4, 0);
  ASSERT_EQ(Replay_StartRecording(b, 0, 0), 1);  // the snapshot holds throttle 0
  car_->throttle = 50;
  Steps(5);
  ASSERT_EQ(Replay_StopRecording(b), 1);
  Replay_SetSlot(0, b);
  // The third argument is the lead. With 3, calls one and two hold the car and call three plays
  // the first recorded step.
  ASSERT_EQ(Replay_StartPlayback(b, 0, 3, 0), 1);
  EXPECT_EQ(Replay_IsActive(0), 1);
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step);
    // Throttle 0 equals the snapshot's, so a frame played too early would show up as 50. The wheel
    // speed of 999 has to be cleared by the held step itself.
    car_->throttle = 0;
    car_->wheelSpeeds[2] = 999;
    Replay_PlayControls();
    EXPECT_EQ(car_->throttle, 0);        // held at the snapshot
    EXPECT_EQ(car_->wheelSpeeds[2], 0);  // with its wheels stopped
  }
  Replay_PlayControls();
  EXPECT_EQ(car_->throttle, 50);
  EXPECT_EQ(b->playFrame, 0);
  EXPECT_EQ(b->tickInFrame, 1);
  // One step of the run of 5 is already played. These four calls finish it, and the last of them
  // also ends the playback, with no further call needed.
  Replay_PlayControls();
  Replay_PlayControls();
  Replay_PlayControls();
  Replay_PlayControls();
  EXPECT_EQ(b->playing, 0);  // five steps of one frame played out
  EXPECT_EQ(Replay_IsActive(0), 0);
}

TEST_F(ReplayRecord, ARecordingStoppedAtOnceHoldsOneEmptyFramePlayedInOneStep) {
  ReplayFileHeader* b = Replay_Create(1, 4, 0);
  ASSERT_EQ(Replay_StartRecording(b, 0, 0), 1);
  ASSERT_EQ(Replay_StopRecording(b), 1);
  EXPECT_EQ(FrameCount(b, 0), 1);
  EXPECT_EQ(RunOf(b, 0), 0);
  ASSERT_EQ(Replay_StartPlayback(b, 0, 0, 0), 1);
  // A run of 0 must not stall the playback or count down past zero: it uses up one call and the
  // entry is over.
  Replay_PlayControls();
  EXPECT_EQ(b->playing, 0);
}

// ---- A scripted run, saved as a ghost and played back after a restart ----
class GhostRun : public gamefiletest::RootsTest {
 protected:
  // The replay pool outlives a single test, so it is emptied before the base fixture tears down.
  void TearDown() override {
    Replay_FreeAll();
    RootsTest::TearDown();
  }
};

TEST_F(GhostRun, RunsFromTheGameStartIdleWhateverTheirFileSays) {
  fixtures::ReplayFile f;
  f.entries = 1;
  f.framesPerEntry = 2;
  f.playing = 1;
  f.recording = 1;
  const fixtures::Bytes image = fixtures::BuildReplay(f);
  fixtures::WriteFile(data() / "Game" / "DemoRuns" / "FIN01H.rpl", image);
  // The reader itself keeps the stored flags, so a file writes back unchanged.
  ReplayFileHeader* raw = Replay_FromImage(image.data(), image.size());
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->playing, 1);
  EXPECT_EQ(raw->recordEntryStarted, 1);
  Util_Free(raw);
  ReplayFileHeader* loaded = Replay_LoadFile(".\\Game\\DemoRuns\\FIN01H.rpl");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->playing, 0);
  EXPECT_EQ(loaded->playEntryStarted, 0);
  EXPECT_EQ(loaded->recording, 0);
  EXPECT_EQ(loaded->recordEntryStarted, 0);
  // A missing run gives null here, whereas Ghost_Load answers a missing file with an empty buffer
  // ready to record.
  EXPECT_EQ(Replay_LoadFile("Game\\DemoRuns\\missing.rpl"), nullptr);
}

// The ghost flag marks the replaying car only; the rest of the state must match.
uint64_t CarHash() {
  // The flag is cleared on a copy, so hashing does not disturb the live car between steps.
  CarState copy = *Car_Get(0);
  copy.isGhost = 0;
  uint8_t image[kCarStateImageSize];
  Car_StoreImage(image, &copy);
  // FNV-1a over the stored image. The multiplier is odd, so two images that differ in a single
  // byte cannot hash alike.
  uint64_t h = 14695981039346656037ull;
  for (uint8_t byte : image) h = (h ^ byte) * 1099511628211ull;
  return h;
}

// One fixed step: the script (or anything) sets the controls, then the car steps.
void Step(fixtures::CarRun& run, int throttle, int steer) {
  // Exactly one step must fall due. A failure here returns from this helper only, not from the
  // test that called it.
  ASSERT_EQ(run.Count(40), 1);
  CarState* car = Car_Get(0);
  car->throttle = static_cast<uint8_t>(throttle);
  // One signed value feeds two unsigned controls: 40 gives left 40 and right 0, -12 gives left 0
  // and right 12.
  car->steerLeft = static_cast<uint8_t>(steer > 0 ? steer : 0);
  car->steerRight = static_cast<uint8_t>(steer < 0 ? -steer : 0);
  // The controls must be set before this point. The test makes no record or play call of its own,
  // so recording and the ghost's override happen in the stepping below.
  Race_StepCars();
  SimClock_ConsumeStep(Car_GetActiveList(), Car_GetActiveCount());
}

TEST_F(GhostRun, ASavedRunReplaysWithEqualCarStatesEveryStep) {
  constexpr int kSteps = 90;
  std::vector<uint64_t> recorded;
  {
    // The block destroys this run before the restart is built, so only the file and the hashes
    // carry over.
    fixtures::CarRun run(1);
    Car_SetController(0, kCarNoController);
    ReplayFileHeader* ghost = Ghost_Load("replays\\FIN01H.grp");  // no file yet: empty
    ASSERT_NE(ghost, nullptr);
    ASSERT_EQ(Replay_StartRecording(ghost, 0, 0), 1);
    for (int s = 0; s < kSteps; ++s) {
      // The script changes often to produce many frames: throttle drops from 63 to 20 at step 30,
      // steps 10 to 19 steer 40 left, and step 21 steers 12 right for that step alone.
      Step(run, s < 30 ? 63 : 20, (s / 10) % 3 == 1 ? 40 : (s % 7 == 0 ? -12 : 0));
      recorded.push_back(CarHash());
    }
    ASSERT_EQ(Replay_StopRecording(ghost), 1);
    EXPECT_GT(ghost->frameCounts[0], 5);
    EXPECT_EQ(Replay_SaveFile(ghost, "replays\\FIN01H.grp"), 1);
    // With the recorded buffer gone, the playback below can only draw on the saved file.
    Replay_FreeAll();
  }
  ASSERT_TRUE(std::filesystem::exists(user() / "replays" / "FIN01H.grp"));

  fixtures::CarRun restart(1);
  Car_SetController(0, kCarNoController);
  restart.Stir();  // the restarted car is elsewhere until the ghost takes it over
  ReplayFileHeader* ghost = Ghost_Load("replays\\FIN01H.grp");
  ASSERT_NE(ghost, nullptr);
  ASSERT_EQ(ghost->entriesRecorded, 1);
  Ghost_AttachCar(0);
  ASSERT_EQ(Ghost_StartPlayback(0, 0), 1);
  EXPECT_EQ(Ghost_IsPlaying(), 1);
  EXPECT_EQ(Car_Get(0)->isGhost, 1);
  for (int s = 0; s < kSteps; ++s) {
    Step(restart, 5, -30);  // overridden by the ghost's controls
    // Comparing from step 0 also proves that the playback restored the recorded starting state,
    // since the car was stirred beforehand. Stopping at the first mismatch names the step where
    // the runs part.
    ASSERT_EQ(CarHash(), recorded[static_cast<size_t>(s)]) << "step " << s;
  }
}

}  // namespace

namespace {

TEST(ReplaySetUp, ComputerRunNamesCarryRallyStageLaneAndLevel) {
  struct Row {
    // The name is built from rally code, stage + 1, lane and level letter: rally 0, stage 2, slot
    // 0 on lane 0 at difficulty 0 gives FIN30n. Difficulties 0, 1, 2 give n, i, e. In game mode 4
    // the knockout level decides instead, so difficulty 0 with level 3 gives e, and difficulty 2
    // with level 1 gives n.
    int laneZeroCar, rally, stage, gameMode, difficulty, knockoutLevel, slot;
    const char* name;
  };
  // Slot 0 takes lane 0 exactly when car 0 drew lane 0.
  const Row rows[] = {
      {0, 0, 2, 0, 0, 0, 0, "\\CPU_Runs\\FIN30n.rpl"}, {0, 1, 0, 0, 1, 0, 1, "\\CPU_Runs\\GRE11i.rpl"},
      {0, 7, 5, 0, 2, 0, 0, "\\CPU_Runs\\UK60e.rpl"},  {0, 8, 1, 4, 0, 3, 1, "\\CPU_Runs\\JAP21e.rpl"},
      {0, 4, 0, 4, 2, 1, 0, "\\CPU_Runs\\AUS10n.rpl"}, {1, 0, 2, 0, 0, 0, 0, "\\CPU_Runs\\FIN31n.rpl"},
      {1, 1, 0, 0, 1, 0, 1, "\\CPU_Runs\\GRE10i.rpl"},
  };
  // These settings are global, so they are put back after the loop for later tests.
  const int savedMode = GameInfo_GetGameMode(), savedDifficulty = GameInfo_GetDifficulty();
  const int savedLevel = GameInfo_GetKnockoutCpuLevel(), savedLane = Race_GetLaneZeroCar();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Race_SetLaneZeroCar(r.laneZeroCar);
    Session_SetRally(r.rally);
    Session_SetStage(r.stage);
    GameInfo_SetGameMode(r.gameMode);
    GameInfo_SetDifficulty(r.difficulty);
    GameInfo_SetKnockoutCpuLevel(r.knockoutLevel);
    char path[512];
    ASSERT_EQ(Replay_CpuRunPath(r.slot, path, sizeof path), 1);
    const std::string got = path, want = r.name;
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(got.substr(got.size() - want.size()), want);
    EXPECT_EQ(got.substr(0, got.size() - want.size()), Stage_GetRallyFolder());
  }
  GameInfo_SetGameMode(savedMode);
  GameInfo_SetDifficulty(savedDifficulty);
  GameInfo_SetKnockoutCpuLevel(savedLevel);
  Race_SetLaneZeroCar(savedLane);
  Session_SetRally(0);
  Session_SetStage(0);
  char small[8];
  // Eight bytes cannot hold even the file name, and the call reports failure instead of a
  // shortened path.
  EXPECT_EQ(Replay_CpuRunPath(0, small, sizeof small), 0);
}

}  // namespace

namespace {

// The ghost's two car trees turn see-through grey; the next car's tree beside them stays.
TEST(GhostTint, BothCarTreesTurnGreyAndSeeThroughButNotTheirNeighbours) {
  ASSERT_TRUE(Car_AllocateAll(1));
  Car_InitLists(1);
  MeshFace faces[4]{};
  for (MeshFace& f : faces)
    for (auto& corner : f.cornerColours) corner[0] = corner[1] = corner[2] = corner[3] = 255;
  Mesh meshes[4]{};
  SceneNode body{}, bodyPart{}, far{}, neighbour{};
  // Indexes 0 to 2 belong to the ghost and 3 to the neighbour; the checks below rely on this
  // order.
  SceneNode* nodes[4] = {&body, &bodyPart, &far, &neighbour};
  for (int i = 0; i < 4; ++i) {
    meshes[i].faces = &faces[i];
    meshes[i].faceCount = 1;
    nodes[i]->type = kSceneNodeMesh;
    nodes[i]->payload = &meshes[i];
  }
  body.firstChild = &bodyPart;
  // The neighbour is a sibling of the tree's root. Tinting must go down to the root's children but
  // not along its siblings.
  body.nextSibling = &neighbour;
  CarState* car = Car_Get(0);
  car->primaryNode = &body;
  car->secondaryNode = &far;
  Ghost_AttachCar(0);
  EXPECT_EQ(car->isGhost, 1);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(faces[i].cornerColours[0][3], 100);
    EXPECT_EQ(faces[i].cornerColours[0][0], 128);
  }
  EXPECT_EQ(faces[3].cornerColours[0][3], 255);
  // The nodes are locals of this test, so the car lets go of them before it is released.
  car->primaryNode = car->secondaryNode = nullptr;
  Car_ReleaseAll();
  Car_InitLists(0);
}

}  // namespace
