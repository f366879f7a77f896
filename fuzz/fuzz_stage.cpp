// Whole stage archives through the race's stage loader, as a damaged or hostile copy
// of a stage would reach it: the race machine runs from its set-up through Stage_Load
// and the steps after it on the null back end, then the race is unloaded again. Each
// reader is fuzzed alone elsewhere; here their combinations and the loader's own
// handling of missing and refused entries are.
#include <SDL3/SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "top/boot.h"
#include "top/game.h"
#include "fixtures/fixtures.h"
#include "fixtures/race_files.h"
#include "gfx/device/device.h"
#include "gfx/device/device_internal.h"
#include "gfx/frontend/gfx_api.h"
#include "host/host.h"
#include "input/input.h"
#include "race/race.h"
#include "render/render.h"

namespace {

uint32_t gnFakeMs = 0;
uint32_t FakeTicks() { return gnFakeMs; }
void FakeDelay(uint32_t ms) { gnFakeMs += ms; }
const TimeSource kFakeClock{FakeTicks, FakeDelay, 1700000000u, nullptr};

std::filesystem::path gsData;
fixtures::Bytes gsGoodStage;

std::filesystem::path StageFile() { return gsData / "Game" / "Tracks" / "chall" / "cha01hi.bfl"; }

// A required archive that cannot be read holds the game in the load-error box until
// Retry finds it readable: the user puts the good copy back and retries.
bool AnswerBox(const SDL_MessageBoxData*, int* buttonId) {
  fixtures::WriteFile(StageFile(), gsGoodStage);
  GameFile_ClearDirectoryCache();
  *buttonId = kHostButtonRetry;
  return true;
}
const HostDialogHook kHook{nullptr, AnswerBox};

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  char pattern[] = "/tmp/fuzz_stage.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) std::abort();
  const std::filesystem::path root = made;
  gsData = root / "data";
  fixtures::WriteSampleGameDir(gsData);
  std::filesystem::create_directories(root / "user");
  gsGoodStage = fixtures::BuildBfl(fixtures::SampleStageArchiveEntries("ITA-ch"));
  SDL_setenv_unsafe("SKARVOLD_HEADLESS", "1", 1);
  SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 1);
  Host_SetUserDir((root / "user").string().append("/").c_str());
  Host_SetDataDir(gsData.string().append("/").c_str());
  Host_SetMessageBoxHook(&kHook);
  Host_SetTimeSource(&kFakeClock);
  Math_BuildTables();
  Render_InstallDeviceServices();
  static std::string folder = root.string();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
}

int SlotMode(int slot) { return Seq_GetState(Session_GetRaceSession()->slots[slot]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  fixtures::WriteFile(StageFile(), fixtures::Bytes(data, data + size));
  GameFile_ClearDirectoryCache();

  // As a race test sets up: the boot reset, a display on the null back end, the install
  // paths, one player in the first challenge.
  gnFakeMs = 100000;
  const int depth = Cleanup_GetDepth();
  Game_ResetBootState();
  GameInfo_Reset();
  gsGameInfoSaved = gsGameInfo;
  gbQuitRequested = 0;
  gnExitCode = 0;
  gnTopLevelMode = 0;
  Input_ClearKeyQueue();
  if (Game_GetBootMachine()->slotCount != 0) Seq_SetState(&Game_GetBootMachine()->slots[0], 0, 255);
  if (!Gfx_SetMode(640, 480, false)) std::abort();
  Device_ResetLayer();
  if (!Device_SetMode(640, 480, 32)) std::abort();
  Device_ResetRenderState();
  if (!Config_LoadInstallPaths()) std::abort();
  // The bitmap fonts: tracing outlines takes seconds under the fuzzer's instrumentation,
  // and the stage's readers are what this target is for.
  Config_SetInt("video.outline_fonts", 0);
  GameInfo_SetPlayerCount(1);
  GameInfo_SetGameMode(7);
  Session_SetRally(0);
  Session_SetStage(0);
  Session_SetChallengeGroup(0);
  Session_SetChallengeNumber(0);
  Session_InvalidateRaceSetup();
  gnTopLevelMode = 3;

  // Through the stage's load and the steps after it, to the countdown.
  for (int i = 0; i < 60; ++i) {
    if (gnTopLevelMode == 3 && Session_GetRaceSession()->setupDone && SlotMode(0) >= 5) break;
    gnFakeMs += 40;
    Host_UpdateFrameTime();
    Game_RunFrame();
  }

  if (gnTopLevelMode == 3 && !Race_IsUnloaded()) Race_UnloadResources();
  Session_InvalidateRaceSetup();
  Cleanup_Unwind(depth);
  Device_ResetLayer();
  gbQuitRequested = 0;
  gnExitCode = 0;
  gnTopLevelMode = 0;
  GameInfo_SetAttractDemo(0);
  Input_ReleaseHeldKeys();
  Gfx_EndFrame(false, false);
  return 0;
}
