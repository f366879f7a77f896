// A running arcade race with the projectile option: the player holds the handbrake, which
// fires a glowing projectile every 16 steps once the car is under way; the opponent,
// placed 8.0 ahead on the same heading, is struck and pushed, and the projectile is spent.
#include <cmath>
#include <string>
#include <vector>

#include "race/race_test_support.h"

#include "car/car_records.h"
#include "car/imports.h"
#include "core/gameinfo.h"
#include "fx/fx.h"
#include "input/input.h"
#include "top/boot.h"

namespace {

using racetest::RaceTest;

// What a car's box met in one pass: the projectile as it was, the car's accumulators
// before and after, and its body rows.
struct Strike {
  int car;
  GlowProjectile shot;
  CarBoxExtent box;
  int32_t force[3], twist[3];
  double rows[3][3];
  int32_t loose;     // the car's free-motion flag right after
  int32_t lifeLeft;  // the record's life right after
};
std::vector<Strike> gaStrikes;
void (*gpfnRealHits)(CarState*, const CarBoxExtent*) = nullptr;

void RecordingHits(CarState* car, const CarBoxExtent* box) {
  GlowProjectile before[kGlowProjectileCount];
  for (int i = 0; i < kGlowProjectileCount; ++i) before[i] = gaGlowProjectiles[i];
  const CarState was = *car;
  gpfnRealHits(car, box);
  for (int i = 0; i < kGlowProjectileCount; ++i) {
    if (!before[i].active || gaGlowProjectiles[i].active) continue;
    Strike s{car->slot, before[i], *box, {}, {}, {}, car->tumbling, gaGlowProjectiles[i].life};
    for (int k = 0; k < 3; ++k) {
      s.force[k] = car->impactSpeed[k] - was.impactSpeed[k];
      s.twist[k] = car->spinImpulse[k] - was.spinImpulse[k];
    }
    const int32_t* m = car->bodyMatrix ? car->bodyMatrix : car->frameMatrix;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) s.rows[r][c] = m[r * 4 + c] / 65536.0;
    gaStrikes.push_back(s);
  }
}

class GlowProjectileRace : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    // The straight sample road, not the arcade loop: the car set ahead stays in line of fire.
    for (const char* detail : {"hi", "lo"})
      WriteStage(std::string("Game/Tracks/chall/cha01") + detail + ".bfl", "ITA-ch");
    Game_InitControllers();
    Input_LoadControllerFile();
    Input_ClearScript();
    GameInfo_SetGameMode(5);
    Session_SetLocalRacerCount(1);
    Session_SetOpponentCount(1);
    Session_SetLapCount(3);
    Session_UpdateModeFlags();
    Session_InvalidateRaceSetup();
    gsGameInfo.bonusActive = 1;
    gaStrikes.clear();
    gpfnRealHits = gsCarImports.hitCarWithProjectiles;
    gsCarImports.hitCarWithProjectiles = RecordingHits;
  }
  void TearDown() override {
    gsCarImports.hitCarWithProjectiles = gpfnRealHits;
    Input_ClearScript();
    Input_ReleaseHeldKeys();
    gsGameInfo.bonusActive = 0;
    RaceTest::TearDown();
  }
};

TEST_F(GlowProjectileRace, TheHandbrakeFiresEverySixteenStepsAndAShotKnocksTheCarAhead) {
  // The handbrake held from before the green light to the end.
  constexpr char kScript[] = "100 Space down\n";
  char why[96] = {};
  ASSERT_TRUE(Input_ParseScript(kScript, sizeof kScript - 1, why, sizeof why)) << why;
  ASSERT_TRUE(RunUntilMode(7, 200)) << "the countdown";
  ASSERT_TRUE(Fx_IsProjectileRace());
  ASSERT_GE(Race_GetCarCount(), 2);
  // The opponent re-created 8.0 ahead of the player on the same heading.
  const CarState* player = Car_Get(0);
  const double fx = player->orientation[0][0] / 65536.0, fz = player->orientation[0][2] / 65536.0;
  const double flat = std::hypot(fx, fz);
  ASSERT_GT(flat, 0.9);
  const FxVector ahead{player->position[0] + static_cast<int32_t>(8.0 * 65536 * fx / flat), 0,
                       player->position[2] + static_cast<int32_t>(8.0 * 65536 * fz / flat)};
  ASSERT_EQ(Car_ResetRange(1, 1, 0, &ahead, Stage_GetStartAngles()), 1);

  std::vector<uint32_t> shots;  // the steps on which the player fired
  for (int i = 0; i < 260 && SlotMode(0) != 9; ++i) {
    const int32_t cooldown = gaGlowProjectileCooldown[0];
    Frame(40);
    if (gaGlowProjectileCooldown[0] > cooldown) shots.push_back(Race_GetTickCount());
  }
  ASSERT_GE(shots.size(), 4u);
  EXPECT_GE(shots[0], 125u) << "nothing before the car is under way";
  for (size_t i = 1; i < shots.size(); ++i) EXPECT_EQ(shots[i] - shots[i - 1], 16u) << i;

  ASSERT_FALSE(gaStrikes.empty()) << "no projectile reached the car ahead";
  for (const Strike& s : gaStrikes) EXPECT_EQ(s.car, 1) << "only the other car is struck";
  const Strike& s = gaStrikes.front();
  EXPECT_EQ(s.shot.firingCar, 0);
  // The Part's push from the projectile's path u: J = 6 (u.x, u.y + 0.4, u.z), in
  // doubles, with the lever d - (0, 3.5, 0) turned into the car with J for the twist.
  const double v[3] = {s.shot.velocity.x / 65536.0, s.shot.velocity.y / 65536.0, s.shot.velocity.z / 65536.0};
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  ASSERT_GT(len, 0.5) << "at least the muzzle speed";
  const double J[3] = {6 * v[0] / len, 6 * (v[1] / len + 0.4), 6 * v[2] / len};
  const double r[3] = {(s.shot.position.x - s.box.centre.x) / 65536.0,
                       (s.shot.position.y - s.box.centre.y) / 65536.0 - 3.5,
                       (s.shot.position.z - s.box.centre.z) / 65536.0};
  double Jc[3], rc[3];
  for (int k = 0; k < 3; ++k) {
    Jc[k] = J[0] * s.rows[k][0] + J[1] * s.rows[k][1] + J[2] * s.rows[k][2];
    rc[k] = r[0] * s.rows[k][0] + r[1] * s.rows[k][1] + r[2] * s.rows[k][2];
  }
  const double T[3] = {Jc[1] * rc[2] - Jc[2] * rc[1], Jc[2] * rc[0] - Jc[0] * rc[2], Jc[0] * rc[1] - Jc[1] * rc[0]};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(s.force[k] / 65536.0, J[k], 0.002) << k;
    EXPECT_NEAR(s.twist[k] / 65536.0, T[k], 0.01) << k;
  }
  // Along the player's heading, 6 of it, and 2.4 up on level ground.
  EXPECT_NEAR(std::hypot(s.force[0], s.force[2]) / 65536.0, 6.0, 0.01);
  EXPECT_NEAR(s.force[1] / 65536.0, 2.4, 0.05);
  EXPECT_EQ(s.loose, 1) << "struck loose as by a heavy impact";
  EXPECT_EQ(s.lifeLeft, 0) << "spent at once, without fading";
}

}  // namespace
