// Repairs, set-up changes and the service time: what each costs, what undo gives back,
// what the time cannot pay, and the damage percentages the panels show.
#include <gtest/gtest.h>

#include <cstring>

#include "core/session.h"
#include "host/clock.h"
#include "service/service_internal.h"
#include "service/service_panels.h"

namespace {

constexpr int kPanel = kRowPanels;

class ServiceTime : public ::testing::Test {
 protected:
  void SetUp() override {
    savedState_ = gsServiceState;
    savedSetups_ = gaServiceSetups;
    std::memcpy(savedRow_, Session_GetPlayerRow(0), sizeof savedRow_);
    uint8_t* row = Session_GetPlayerRow(0);
    std::memset(row, 0, kPlayerRowSize);
    for (int d = 0; d < kServiceDents; ++d) row[d * kServiceDentBytes + 12] = kServiceDentEnd;
    row[kPanel + 14] = 180;  // gearbox
    row[kPanel + 6] = 40;    // one corner of the suspension
    row[kPanel + 8] = 90;
    row[kPanel + 4] = 2;     // steering
    StartService(360000);
  }
  void TearDown() override {
    std::memcpy(Session_GetPlayerRow(0), savedRow_, sizeof savedRow_);
    gaServiceSetups = savedSetups_;
    gsServiceState = savedState_;
  }
  // Entering the service: the working row from the player's row, the set-ups copied in.
  static void StartService(int32_t timeLeft) {
    std::memcpy(gaServicePlayerRows[0], Session_GetPlayerRow(0), kPlayerRowSize);
    std::memset(gaServiceRepairMarks[0], 0, sizeof gaServiceRepairMarks[0]);
    const uint8_t setup[kServiceSetupBytes] = {1, 2, 50, 50, 50, 50, 50};
    std::memcpy(gaServiceSetups.working[0], setup, sizeof setup);
    std::memcpy(gaServiceSetups.start[0], setup, sizeof setup);
    std::memset(gaServiceSetups.paid[0], 0, sizeof gaServiceSetups.paid[0]);
    gsServiceState.serviceTimeLeft[0] = timeLeft;
    Service_StopFlash();
  }
  static int32_t Left() { return gsServiceState.serviceTimeLeft[0]; }
  ServiceState savedState_{};
  ServiceSetups savedSetups_{};
  uint8_t savedRow_[kPlayerRowSize]{};
};

// 0 is intact, 1 and 2 show as 1 %, the rest byte x 3289700 / 2^23 rounded down.
TEST_F(ServiceTime, DamagePercentagesFromTheShownByte) {
  const struct {
    uint8_t byte;
    int percent;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {5, 1}, {6, 2}, {128, 50}, {254, 99}, {255, 100}};
  for (const auto& c : cases) {
    gaServicePlayerRows[0][kPanel + 14] = c.byte;
    EXPECT_EQ(ServiceRepair_GetDamagePercent(0, 1, 0), c.percent) << int(c.byte);
  }
  // Runs show their largest byte; the start flag reads the player's own row.
  EXPECT_EQ(ServiceRepair_GetDamagePercent(0, 3, 0), 35);  // 90
  EXPECT_EQ(ServiceRepair_GetDamagePercent(0, 7, 0), 1);   // 2
  EXPECT_EQ(ServiceRepair_GetDamagePercent(0, 1, 1), 70);  // 180
  EXPECT_EQ(ServiceRepair_GetDamagePercent(0, 0, 0), 0) << "tyres are never damaged";
}

TEST_F(ServiceTime, AGearboxRepairCostsSixteenMinutesAndUndoGivesThemBackExactly) {
  EXPECT_TRUE(ServiceRepair_TryRepair(0, 1));
  EXPECT_EQ(Left(), 360000 - 96000);
  EXPECT_EQ(gaServicePlayerRows[0][kPanel + 14], 0);
  EXPECT_TRUE(ServiceRepair_IsRepaired(0, 1));
  EXPECT_FALSE(ServiceRepair_TryRepair(0, 1)) << "a repaired component is not charged twice";
  EXPECT_EQ(Left(), 360000 - 96000);
  ServiceRepair_Undo(0, 1);
  EXPECT_EQ(Left(), 360000);
  EXPECT_EQ(gaServicePlayerRows[0][kPanel + 14], 180);
  EXPECT_FALSE(ServiceRepair_IsRepaired(0, 1));
  ServiceRepair_Undo(0, 1);
  EXPECT_EQ(Left(), 360000) << "undoing twice refunds once";
}

TEST_F(ServiceTime, TheSuspensionRepairClearsAllFourCornersAndUndoBringsBackTheSag) {
  ASSERT_TRUE(ServiceRepair_TryRepair(0, 3));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(gaServicePlayerRows[0][kPanel + 6 + k], 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(gaServiceCarParts[0].suspension[k], 0);
  ServiceRepair_Undo(0, 3);
  // v = byte x 65536 / 255, then v x (-13107, -13107, 6553, -6554) >> 16.
  EXPECT_EQ(gaServiceCarParts[0].suspension[0], -2056);  // 40: v 10280
  EXPECT_EQ(gaServiceCarParts[0].suspension[1], 0);
  EXPECT_EQ(gaServiceCarParts[0].suspension[2], 2312);  // 90: v 23130
  EXPECT_EQ(gaServiceCarParts[0].suspension[3], 0);
  EXPECT_EQ(Left(), 360000);
}

TEST_F(ServiceTime, AnUndamagedComponentIsNeitherChargedNorMarked) {
  EXPECT_TRUE(ServiceRepair_TryRepair(0, 8));
  EXPECT_EQ(Left(), 360000);
  EXPECT_FALSE(ServiceRepair_IsRepaired(0, 8));
}

TEST_F(ServiceTime, ABodyWithOnlyADentCountIsRepairedToTheEmptyDentList) {
  uint8_t* row = Session_GetPlayerRow(0);
  row[kRowDentCount] = 1;
  row[0] = 99;  // a stray dent byte
  row[12] = 7;
  StartService(360000);
  ASSERT_TRUE(ServiceRepair_TryRepair(0, kServiceComponentBody));
  EXPECT_EQ(Left(), 300000);
  for (int d = 0; d < kServiceDents; ++d) {
    for (int b = 0; b < 12; ++b) EXPECT_EQ(gaServicePlayerRows[0][d * 13 + b], 0) << d;
    EXPECT_EQ(gaServicePlayerRows[0][d * 13 + 12], 255) << d;
  }
  EXPECT_EQ(gaServicePlayerRows[0][kRowDentCount], 0);
  ServiceRepair_Undo(0, kServiceComponentBody);
  EXPECT_EQ(std::memcmp(gaServicePlayerRows[0], row, kPlayerRowSize), 0);
}

// A wreck: the eleven repairs add up to 624000, so the hour pays for some only; the time
// never goes below zero and every refused damaged one flashes.
TEST_F(ServiceTime, AWreckCannotBeRepairedWhole) {
  int32_t sum = 0;
  for (int c = 1; c < kServiceComponents; ++c) sum += gaServiceRepairTimes[c];
  EXPECT_EQ(sum, 624000);
  uint8_t* row = Session_GetPlayerRow(0);
  std::memset(row + kPanel, 255, 34);
  StartService(360000);
  int refused = 0;
  for (int c = 1; c < kServiceComponents; ++c) {
    Service_StopFlash();
    if (!ServiceRepair_TryRepair(0, c)) {
      ++refused;
      EXPECT_EQ(gsServiceState.flash, 1) << c;
    }
    EXPECT_GE(Left(), 0);
  }
  // In list order: 96000 + 48000 + 48000 + 72000 + 60000 = 324000 leaves 36000, which
  // refuses the body (60000) and steering (84000), pays for the electrics (36000) and
  // refuses the last three.
  EXPECT_EQ(Left(), 0);
  EXPECT_EQ(refused, 5);
}

TEST_F(ServiceTime, SetupChangesAreChargedOnceAndRefundedOnTheWayBack) {
  // Suspension (byte 2, value x 10): 50 -> 70 -> 30 charges 48000 once; back to 50 refunds.
  EXPECT_TRUE(ServiceSetup_Change(0, 2, 7));
  EXPECT_EQ(Left(), 312000);
  EXPECT_TRUE(ServiceSetup_Change(0, 2, 3));
  EXPECT_EQ(Left(), 312000);
  EXPECT_EQ(gaServiceSetups.working[0][2], 30);
  EXPECT_TRUE(ServiceSetup_Change(0, 2, 5));
  EXPECT_EQ(Left(), 360000);
  EXPECT_EQ(gaServiceSetups.paid[0][2], 0);
  EXPECT_EQ(gaServiceSetups.working[0][2], 50);
  // The same value as at the start costs nothing.
  EXPECT_TRUE(ServiceSetup_Change(0, 1, 2));
  EXPECT_EQ(Left(), 360000);
  // Gear ratios are stored as chosen, 30000; a revert gives them back.
  EXPECT_TRUE(ServiceSetup_Change(0, 1, 4));
  EXPECT_EQ(gaServiceSetups.working[0][1], 4);
  EXPECT_EQ(Left(), 330000);
  ServiceSetup_Revert(0, 1);
  EXPECT_EQ(Left(), 360000);
  ServiceSetup_Revert(0, 1);
  EXPECT_EQ(Left(), 360000) << "an unchanged entry gives nothing back";
}

TEST_F(ServiceTime, ElevenThousandLeftCannotPayForTyresButUndoesEarlierChanges) {
  StartService(48000 + 11000);
  ASSERT_TRUE(ServiceSetup_Change(0, 2, 7));
  EXPECT_EQ(Left(), 11000);
  EXPECT_FALSE(ServiceSetup_CanAdjust(0, 0));
  EXPECT_FALSE(ServiceSetup_Change(0, 0, 3)) << "the adjuster stays open";
  EXPECT_EQ(gaServiceSetups.working[0][0], 1);
  EXPECT_TRUE(ServiceSetup_CanAdjust(0, 2)) << "a paid entry can always be adjusted";
  ServiceSetup_Revert(0, 2);
  EXPECT_EQ(Left(), 59000);
  EXPECT_TRUE(ServiceSetup_CanAdjust(0, 0));
}

// On at its start, off from 10 to 19 hundredths, on from 20 to 29, over at 30.
TEST_F(ServiceTime, TheRefusalFlashBlinksForThreeTenths) {
  Host_UpdateFrameTime();
  const uint32_t t0 = Host_GetGameClock();
  gsServiceState.flash = 1;
  gsServiceState.flashStart = static_cast<int32_t>(t0);
  const struct {
    int32_t at;
    int phase;
  } cases[] = {{0, 1}, {9, 1}, {10, 0}, {19, 0}, {20, 1}, {29, 1}};
  for (const auto& c : cases) {
    gsServiceState.flashStart = static_cast<int32_t>(t0) - c.at;
    EXPECT_EQ(Service_GetFlashPhase(), c.phase) << c.at;
    Service_UpdateFlash();
    EXPECT_EQ(gsServiceState.flash, 1) << c.at;
  }
  gsServiceState.flashStart = static_cast<int32_t>(t0) - 30;
  Service_UpdateFlash();
  EXPECT_EQ(gsServiceState.flash, 0);
  EXPECT_EQ(Service_GetFlashPhase(), 0);
}

}  // namespace
