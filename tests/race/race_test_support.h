// A race on the sample game folder: the install folders set, the race machine run
// through the game frame under a clock the test moves, and every line the race traces
// (opened files, entry lookups, loader steps, loading-bar values, mode entries) kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "car/car.h"
#include "core/boot_fixture.h"
#include "core/session.h"
#include "top/game.h"
#include "fixtures/model_containers.h"
#include "fixtures/race_files.h"
#include "gfx/frontend/gfx_api.h"
#include "render/render.h"
#include "host/host.h"
#include "race/race.h"

namespace racetest {

class RaceTest : public boottest::BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    // A display on the null back end: the race loads its fonts' pages and draws.
    Math_BuildTables();
    Render_InstallDeviceServices();
    ASSERT_TRUE(Gfx_SetMode(640, 480, false));
    Device_ResetLayer();
    ASSERT_TRUE(Device_SetMode(640, 480, 32));
    Device_ResetRenderState();
    ASSERT_TRUE(Config_LoadInstallPaths());
    // A second stage for the game modes outside the challenges: Finland's first.
    WriteStage("Game/Tracks/FINLAND/FIN01hi.bfl", "FIN01");
    WriteStageTextures("Game/Tracks/FINLAND/FINhit.bfl");
    Stage_SetLoadObserver(Keep, this);
    GameInfo_SetPlayerCount(1);
    GameInfo_SetGameMode(7);
    Session_SetRally(0);
    Session_SetStage(0);
    Session_SetChallengeGroup(0);
    Session_SetChallengeNumber(0);
    Session_InvalidateRaceSetup();
    gnTopLevelMode = 3;
  }
  void TearDown() override {
    // A race left half-way is unloaded as the pause menu's quit would.
    if (gnTopLevelMode == 3 && !Race_IsUnloaded()) Race_UnloadResources();
    Session_InvalidateRaceSetup();
    Stage_SetLoadObserver(nullptr, nullptr);
    gpfnRaceLoadCars = kLoader;
    GameInfo_SetAttractDemo(0);
    Input_ClearCharQueue();
    BootTest::TearDown();
    Gfx_EndFrame(false, false);
  }

  void WriteStage(const std::string& path, const std::string& fileBase) {
    fixtures::WriteFile(data() / path, fixtures::BuildBfl(fixtures::SampleStageArchiveEntries(fileBase)));
  }

  // The static model's textures: without them the model asks for loose files, which
  // the sample folder does not have.
  void WriteStageTextures(const std::string& path) {
    fixtures::WriteFile(data() / path, fixtures::BuildBfl(fixtures::SampleStageTextureEntries()));
  }

  // One game frame `ms` after the last.
  void Frame(uint32_t ms) {
    boottest::gnFakeMs += ms;
    Host_UpdateFrameTime();
    Game_RunFrame();
  }
  // Frames of 40 ms until slot 0 stands in the mode (at most `limit` frames; the start
  // countdown alone takes 125).
  bool RunUntilMode(int mode, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (gnTopLevelMode == 3 && Session_GetRaceSession()->setupDone && SlotMode(0) == mode) return true;
      Frame(40);
    }
    return false;
  }
  static int SlotMode(int slot) { return Seq_GetState(Session_GetRaceSession()->slots[slot]); }
  static SequenceMachine* Machine() { return &Session_GetRaceSession()->machine; }

  // The modes a slot entered, in order.
  std::vector<int> ModesOf(int slot) const {
    std::vector<int> modes;
    const std::string prefix = "slot " + std::to_string(slot) + " mode ";
    for (const std::string& l : lines_)
      if (l.rfind(prefix, 0) == 0) modes.push_back(std::stoi(l.substr(prefix.size())));
    return modes;
  }
  // The lines that start with the prefix, without it.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : lines_)
      if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    return out;
  }
  std::vector<int> Bars() const {
    std::vector<int> out;
    for (const std::string& v : Lines("bar ")) out.push_back(std::stoi(v));
    return out;
  }

  std::vector<std::string> lines_;

 private:
  static void Keep(const char* line, void* user) { static_cast<RaceTest*>(user)->lines_.push_back(line); }
  int (*const kLoader)() = gpfnRaceLoadCars;
};

}  // namespace racetest
