// The service panels' timed text slots: their schedule, their curves, the chain that waits
// for slot 0, and the network turn's clock.
#include <gtest/gtest.h>

#include <string>

#include "core/fxmath.h"
#include "host/clock.h"
#include "service/service_internal.h"
#include "service/service_panels.h"

namespace {

class TextSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    savedState_ = gsServiceState;
    gsServiceState.slotCount = kServiceTextSlots;
    ServiceText_ResetAll();
    Host_UpdateFrameTime();
    t0_ = static_cast<int32_t>(Host_GetGameClock());
  }
  void TearDown() override {
    ServiceText_ResetAll();
    gsServiceState = savedState_;
  }
  // Every slot's clock moved back by `hundredths`, as if that much time had passed.
  static void Pass(int32_t hundredths) {
    for (ServiceTextSlot& s : gaServiceTextSlots)
      if (s.mode != 0) s.start -= hundredths;
  }
  static void Frame() {
    ServiceText_StartSlots();
    ServiceText_UpdateSlots();
  }
  static std::string Modes() {
    std::string out;
    for (const ServiceTextSlot& s : gaServiceTextSlots) out += static_cast<char>('0' + s.mode);
    return out;
  }
  ServiceState savedState_{};
  int32_t t0_ = 0;
};

TEST_F(TextSlots, SlotsOneAndThreeWaitForSlotZero) {
  Frame();
  EXPECT_EQ(Modes(), "10101111");
  Pass(19);
  Frame();
  EXPECT_EQ(Modes(), "10101122") << "slots 6 and 7 (15 hundredths) are done";
  // Slot 0 (20) is done in the frame its time runs out, with the whole fraction.
  Pass(1);
  Frame();
  EXPECT_EQ(Modes(), "20101122");
  EXPECT_EQ(gaServiceTextSlots[0].fraction, 0x10000);
  // Slots 1 and 3 start on the next frame's schedule.
  Frame();
  EXPECT_EQ(Modes(), "21111122");
  Pass(20);
  Frame();
  EXPECT_EQ(Modes(), "22222222");
  // Done stays done until reset; a reset of slot 0 alone restarts the chain from it.
  ServiceText_ResetSlot(0);
  Frame();
  EXPECT_EQ(Modes(), "12222222");
  EXPECT_EQ(gaServiceTextSlots[0].duration, 20);
}

// Halfway through: linear b = 0.5; square 0.25; square root 0.707 (the table's value).
TEST_F(TextSlots, CurvesShapeTheFraction) {
  const struct {
    int curve;
    int32_t fraction, tolerance;
  } cases[] = {{0, 32768, 0}, {1, 16384, 0}, {2, 46341, 64}, {7, 32768, 0}};
  for (const auto& c : cases) {
    gaServiceTextSlots[3] = ServiceTextSlot{0, 30, t0_ - 15, 1, c.curve};
    ServiceText_UpdateSlots();
    EXPECT_NEAR(gaServiceTextSlots[3].fraction, c.fraction, c.tolerance) << "curve " << c.curve;
    EXPECT_EQ(gaServiceTextSlots[3].mode, 1);
  }
  gaServiceTextSlots[3] = ServiceTextSlot{0, 30, t0_, 1, 2};
  ServiceText_UpdateSlots();
  EXPECT_EQ(gaServiceTextSlots[3].fraction, 0) << "the square root of 0 is 0";
  // Completing shows every text whole at once.
  ServiceText_CompleteAll();
  for (const ServiceTextSlot& s : gaServiceTextSlots) {
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.fraction, 0x10000);
  }
}

TEST_F(TextSlots, TheNetworkTurnClockRunsFrom6101ToZero) {
  const struct {
    int32_t elapsed, left;
  } cases[] = {{0, 6101}, {100, 6001}, {6100, 1}, {6101, 0}, {9000, 0}};
  for (const auto& c : cases) {
    gsServiceState.turnStart = t0_ - c.elapsed;
    EXPECT_EQ(Service_GetNetTurnTimeLeft(), c.left) << c.elapsed;
  }
}

// Whatever length a text file gives, the revealed part is copied into a 256-byte buffer.
TEST_F(TextSlots, ARevealedTextLongerThanTheBufferIsCut) {
  const std::string text(1000, 'A');
  gaServiceTextSlots[4] = ServiceTextSlot{0xFFFF, 30, t0_, 1, 0};
  for (int flags : {0, 17}) Service_DrawAnimatedText(4, 0, 1, text.c_str(), 10, 10, 0xFFFFFFFFu, 0xFFFFFFFFu, flags);
  gaServiceTextSlots[4].mode = 0;
  EXPECT_EQ(Service_DrawAnimatedText(4, 0, 1, text.c_str(), 10, 10, 0xFFFFFFFFu, 0xFFFFFFFFu, 0), Service_X(10));
}

}  // namespace
