// A game ready to boot: the sample game folder as the data folder, an empty user
// directory, the null back end, a clock the test moves, and everything the boot
// touches put back at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/sequence.h"
#include "top/game.h"
#include "core/cleanup.h"
#include "top/boot.h"
#include "core/gameinfo.h"
#include "fixtures/fixtures.h"
#include "gfx/device/device_internal.h"
#include "gfx/device/device.h"
#include "host/host.h"
#include "input/input.h"
#include "support/support.h"

namespace boottest {

inline uint32_t gnFakeMs = 0;
inline uint32_t FakeTicks() { return gnFakeMs; }
inline void FakeDelay(uint32_t ms) { gnFakeMs += ms; }
inline const TimeSource kFakeClock{FakeTicks, FakeDelay, 1700000000u, nullptr};

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::WriteSampleGameDir(data());
    std::filesystem::create_directories(user());
    Host_SetUserDir((user().string() + "/").c_str());
    Host_SetDataDir((data().string() + "/").c_str());
    GameFile_ClearDirectoryCache();
    gnFakeMs = 100000;
    Host_SetTimeSource(&kFakeClock);
    depth_ = Cleanup_GetDepth();
    Game_ResetBootState();
    GameInfo_Reset();
    gsGameInfoSaved = gsGameInfo;
    gbQuitRequested = 0;
    gnExitCode = 0;
    gnTopLevelMode = 0;
    Input_ClearKeyQueue();
    // The program's own boot machine (the front end posts its leave event there), set
    // up by its first run.
    if (Game_GetBootMachine()->slotCount != 0) PutInState(0);
  }
  void TearDown() override {
    Cleanup_Unwind(depth_);
    Device_ResetLayer();
    Host_SetTimeSource(nullptr);
    Host_SetUserDir(nullptr);
    Host_SetDataDir(nullptr);
    GameFile_ClearDirectoryCache();
    gbQuitRequested = 0;
    gnExitCode = 0;
    gnTopLevelMode = 0;
    GameInfo_SetAttractDemo(0);
    Input_ReleaseHeldKeys();
  }

  std::filesystem::path user() const { return dir_ / "user"; }
  std::filesystem::path data() const { return dir_ / "data"; }
  std::filesystem::path gameInfoFile() const { return user() / "Configuration" / "GameInfo.rcf"; }
  std::filesystem::path leaderboardFile() const { return user() / "NetworkLeaderboards" / "leaderboards.nlb"; }

  // One step of the boot machine at the given clock; the state it stands in after.
  static int StepAt(uint32_t ms) {
    gnFakeMs = ms;
    if (Game_GetBootMachine()->slotCount == 0) Game_RunBootMachine();
    Game_RunBootMachine();
    return State();
  }
  // One step with the key held down, let go after it; the state it stands in after.
  static int PressAt(int scancode, uint32_t ms) {
    Input_HoldKey(scancode, 1);
    const int state = StepAt(ms);
    Input_HoldKey(scancode, 0);
    return state;
  }
  static SequenceSlot& Slot() { return Game_GetBootMachine()->slots[0]; }
  static int State() { return Seq_GetState(Slot()); }
  static void PutInState(int state) { Seq_SetState(&Slot(), state, 255); }

  testsupport::ScopedEnv headless_{"SKARVOLD_HEADLESS", "1"};
  testsupport::TempDir dir_;
  int depth_ = 0;
};

}  // namespace boottest
