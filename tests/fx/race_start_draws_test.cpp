// The effects' set-up at race start draws on the one game generator in a fixed order:
// 30 glass shapes of nine draws, then the weather's 400 precipitation particles of eight
// (one view), then 10 paint-chip shapes of nine; the projectiles, the lights, the
// particle types and the fireworks draw nothing. From seed 12345 the 3560 draws leave the
// generator at 0x614f4201, and the first paint-chip shape comes from draws 3471 to 3479
// (worked out with a separate script from the generator's formula).
#include "race/race_test_support.h"

#include "core/gameinfo.h"
#include "fx/fx.h"
#include "host/util.h"
#include "race/imports.h"

namespace {

using racetest::RaceTest;

struct Seen {
  bool called = false;
  uint32_t after = 0;
  FxVector chip[3] = {};
};
Seen gsSeen;
void (*gpfnRealInit)() = nullptr;

void TracedInit() {
  Util_SetRandomSeed(12345);
  gpfnRealInit();
  gsSeen.called = true;
  gsSeen.after = Util_GetRandomSeed();
  if (const FxVector* chip = Fx_GetChipShape(0)) {
    for (int k = 0; k < 3; ++k) gsSeen.chip[k] = chip[k];
  }
}

class RaceStartDraws : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    gpfnRealInit = gsRaceImports.initRaceEffects;
    gsRaceImports.initRaceEffects = TracedInit;
  }
  void TearDown() override {
    gsRaceImports.initRaceEffects = gpfnRealInit;
    gsGameInfo.bonusActive = 0;
    RaceTest::TearDown();
  }
};

TEST_F(RaceStartDraws, LeaveTheGeneratorWhereTheTablesCountedInOrderPutIt) {
  const struct {
    const char* name;
    int gameMode, rally, stage, bonus;
    int fireworks, projectiles;
  } rows[] = {
      {"challenge time trial", 7, 0, 0, 0, 0, 0},
      {"with the projectiles", 7, 0, 0, 1, 0, 1},
      {"championship end", 0, 8, 11, 0, 1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    gsSeen = {};
    GameInfo_SetGameMode(r.gameMode);
    Session_SetRally(r.rally);
    Session_SetStage(r.stage);
    Session_UpdateModeFlags();
    gsGameInfo.bonusActive = r.bonus;
    Session_InvalidateRaceSetup();
    gnTopLevelMode = 3;
    for (int i = 0; i < 200 && !gsSeen.called; ++i) Frame(40);
    ASSERT_TRUE(gsSeen.called);
    EXPECT_EQ(gbFireworksRun, r.fireworks);
    EXPECT_EQ(Fx_IsProjectileRace(), r.projectiles);
    EXPECT_EQ(gsSeen.after, 0x614f4201u);
    const FxVector chip[3] = {{4213, -5056, 1611}, {4785, 138, -817}, {-4500, 2458, -397}};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(gsSeen.chip[k].x, chip[k].x) << k;
      EXPECT_EQ(gsSeen.chip[k].y, chip[k].y) << k;
      EXPECT_EQ(gsSeen.chip[k].z, chip[k].z) << k;
    }
    if (gnTopLevelMode == 3 && !Race_IsUnloaded()) Race_UnloadResources();
  }
}

}  // namespace
