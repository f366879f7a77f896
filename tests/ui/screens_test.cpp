// The screen stack: push, pop, replace and remove order with their enter and leave
// calls, which screen takes the input, which screens draw, and refusals that leave the
// stack as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/screens.h"

namespace {

// Drives the global screen stack with fake screen kinds whose callbacks append to one shared log,
// so a test can compare the exact order of calls with a list. The fixture swaps the fakes into the
// kind registry before each test and puts the former kinds back afterwards. Tests that care only
// about later calls clear the log once their stack is built.
std::vector<std::string> gCalls;
// Returned by each Fake's input step, so a test can tell that Screens_Input passes on the top
// screen's answer.
int gnInputResult = 0;

// Three test kinds on ids 4-6, free of the game's own: two overlays (a, b) and one that
// covers the frame (c). Each call is logged as "<call> <kind>".
template <char Name>
struct Fake {
  // The callbacks are plain function pointers and are not told which kind they serve, so the
  // letter is a template argument and each kind gets its own set of functions.
  static std::string Tag(const char* call) { return std::string(call) + " " + Name; }
  static void Enter(int argument) { gCalls.push_back(Tag("enter") + " " + std::to_string(argument)); }
  static int Input(SequenceMachine*) {
    gCalls.push_back(Tag("input"));
    return gnInputResult;
  }
  static void Draw(SequenceMachine*, int view) { gCalls.push_back(Tag("draw") + " " + std::to_string(view)); }
  static void Leave() { gCalls.push_back(Tag("leave")); }
};

constexpr int kA = 4, kB = 5, kC = 6, kUnregistered = 7;
const ScreenKind kKindA{"a", 0, nullptr, Fake<'a'>::Enter, Fake<'a'>::Input, Fake<'a'>::Draw, Fake<'a'>::Leave};
const ScreenKind kKindB{"b", kScreenHolds, nullptr, Fake<'b'>::Enter, Fake<'b'>::Input, Fake<'b'>::Draw,
                        Fake<'b'>::Leave};
const ScreenKind kKindC{"c", kScreenOpaque, nullptr, Fake<'c'>::Enter, Fake<'c'>::Input, Fake<'c'>::Draw,
                        Fake<'c'>::Leave};

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry outlives a test, so the kinds found here are kept and registered again in
    // TearDown.
    for (int id = 0; id < kScreenKindCount; ++id) saved_[id] = Screens_GetKind(id);
    Screens_Reset();
    Screens_Register(kA, &kKindA);
    Screens_Register(kB, &kKindB);
    Screens_Register(kC, &kKindC);
    Screens_Register(kUnregistered, nullptr);
    // Cleared last, so nothing logged during the set-up reaches the test.
    gCalls.clear();
    gnInputResult = 0;
  }
  void TearDown() override {
    // Empties the stack before the kinds change back, so no entry still carries a test id when its
    // kind is swapped.
    Screens_Reset();
    for (int id = 0; id < kScreenKindCount; ++id) Screens_Register(id, saved_[id]);
  }
  // Lists the ids from the bottom (index 0) to the top.
  static std::vector<int> Ids() {
    std::vector<int> ids;
    for (int i = 0; i < Screens_Depth(); ++i) ids.push_back(Screens_GetEntry(i)->id);
    return ids;
  }
  const ScreenKind* saved_[kScreenKindCount] = {};
};

using Calls = std::vector<std::string>;

TEST_F(ScreensTest, PushPopReplaceAndRemoveKeepTheOrderAndCallEnterAndLeave) {
  EXPECT_EQ(Screens_Top(), -1);
  ASSERT_TRUE(Screens_Push(kA, 1));
  ASSERT_TRUE(Screens_Push(kB, 2));
  ASSERT_TRUE(Screens_Push(kA, 3));
  EXPECT_EQ(Ids(), (std::vector<int>{kA, kB, kA}));
  EXPECT_EQ(Screens_GetEntry(1)->argument, 2);
  EXPECT_EQ(Screens_GetEntry(3), nullptr);

  ASSERT_TRUE(Screens_Pop());
  // The stack is a, b here. Replace takes b off and then enters c, hence "leave b" before "enter c
  // 7" in the log.
  ASSERT_TRUE(Screens_Replace(kC, 7));
  EXPECT_EQ(Ids(), (std::vector<int>{kA, kC}));
  // Removing reaches under the top; an id not on the stack is no error, only a 0.
  ASSERT_TRUE(Screens_Remove(kA));
  EXPECT_FALSE(Screens_Remove(kB));
  EXPECT_EQ(Ids(), (std::vector<int>{kC}));
  EXPECT_EQ(gCalls, (Calls{"enter a 1", "enter b 2", "enter a 3", "leave a", "leave b", "enter c 7", "leave a"}));
}

TEST_F(ScreensTest, OnlyTheTopTakesInputAndCountsItsSteps) {
  EXPECT_EQ(Screens_Input(nullptr), 0) << "an empty stack";
  Screens_Push(kA, 0);
  Screens_Push(kB, 0);
  gCalls.clear();
  gnInputResult = 1;
  EXPECT_EQ(Screens_Input(nullptr), 1) << "the top's answer";
  EXPECT_EQ(Screens_Input(nullptr), 1);
  EXPECT_EQ(gCalls, (Calls{"input b", "input b"}));
  // Steps are counted per entry: both went to b at index 1, and a below it stays at 0.
  EXPECT_EQ(Screens_GetEntry(0)->inputSteps, 0u);
  EXPECT_EQ(Screens_GetEntry(1)->inputSteps, 2u);
  EXPECT_TRUE(Screens_TopHolds());
  Screens_Pop();
  EXPECT_FALSE(Screens_TopHolds()) << "a takes the input again and holds nothing";
}

TEST_F(ScreensTest, ScreensDrawFromTheTopmostOpaqueOneUpBottomFirst) {
  const struct {
    const char* name;
    std::vector<int> stack;
    Calls drawn;
  } cases[] = {
      {"empty", {}, {}},
      {"overlays alone", {kA, kB}, {"draw a 3", "draw b 3"}},
      {"overlay over a full frame", {kC, kA}, {"draw c 3", "draw a 3"}},
      {"a full frame covers what is under it", {kA, kC, kB}, {"draw c 3", "draw b 3"}},
      {"the topmost full frame wins", {kC, kA, kC}, {"draw c 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screens_Reset();
    for (int id : c.stack) Screens_Push(id, 0);
    gCalls.clear();
    // View 3 is handed through to each draw call, which is why the expected entries end in 3.
    Screens_Draw(nullptr, 3);
    EXPECT_EQ(gCalls, c.drawn);
  }
}

TEST_F(ScreensTest, RefusalsLeaveTheStackAsItWas) {
  EXPECT_FALSE(Screens_Pop());
  EXPECT_FALSE(Screens_Replace(kA, 0)) << "nothing to replace";
  // One id below the range, one just past its end, and one inside it whose kind is null.
  for (int id : {-1, static_cast<int>(kScreenKindCount), kUnregistered}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(Screens_Push(id, 0));
    EXPECT_FALSE(Screens_Show(id, 1, 0));
  }
  EXPECT_EQ(Screens_Depth(), 0);

  // Even positions get b and odd ones a. The check for kA on top further down therefore relies on
  // kScreenStackDepth being even.
  for (int i = 0; i < kScreenStackDepth; ++i) ASSERT_TRUE(Screens_Push(i % 2 ? kA : kB, i));
  gCalls.clear();
  EXPECT_FALSE(Screens_Push(kC, 99)) << "a full stack";
  EXPECT_FALSE(Screens_Push(kB, 0));
  EXPECT_TRUE(gCalls.empty()) << "nothing entered";
  ASSERT_EQ(Screens_Depth(), kScreenStackDepth);
  EXPECT_EQ(Screens_GetEntry(kScreenStackDepth - 1)->argument, kScreenStackDepth - 1);

  // The new id has to be checked before the old top is taken off, or a refusal would lose a
  // screen.
  EXPECT_FALSE(Screens_Replace(kUnregistered, 0));
  EXPECT_EQ(Screens_Top(), kA) << "a refused replace takes nothing off";
  EXPECT_FALSE(Screens_Register(kScreenKindCount, &kKindA));
}

// A screen bound to a machine's state: one entry while shown, however often asked.
TEST_F(ScreensTest, ShowKeepsOneEntryExactlyWhileShown) {
  Screens_Push(kA, 0);
  EXPECT_TRUE(Screens_Show(kC, 1, 5));
  // Already shown, so this succeeds without a second entry or enter call: the log has "enter c 5"
  // but no "enter c 6".
  EXPECT_TRUE(Screens_Show(kC, 1, 6));
  EXPECT_EQ(Ids(), (std::vector<int>{kA, kC}));
  EXPECT_TRUE(Screens_Show(kC, 0, 0));
  // Hiding a screen that is not on the stack still succeeds, unlike Screens_Remove, which returns
  // 0 for it.
  EXPECT_TRUE(Screens_Show(kC, 0, 0));
  EXPECT_EQ(Ids(), (std::vector<int>{kA}));
  EXPECT_EQ(gCalls, (Calls{"enter a 0", "enter c 5", "leave c"}));
}

// A screen may close itself (or open another) in its own input step or leave call.
void NoDraw(SequenceMachine*, int) {}
// Takes its own entry off and puts another in its place while Screens_Input is still running. The
// 4 must reach the caller all the same.
int InputThatPops(SequenceMachine*) {
  gCalls.push_back("input pops");
  Screens_Pop();
  Screens_Push(kA, 8);
  return 4;
}
// Stays -1 if the leave call never runs.
int gnDepthSeenByLeave = -1;
void LeaveThatLooks() { gnDepthSeenByLeave = Screens_Depth(); }

TEST_F(ScreensTest, AScreenMayChangeTheStackFromItsOwnCalls) {
  // The enter callback is null, which a push must accept: the log goes straight from "enter b 0"
  // to "input pops".
  const ScreenKind selfPopping{"self", 0, nullptr, nullptr, InputThatPops, NoDraw, LeaveThatLooks};
  Screens_Register(kUnregistered, &selfPopping);
  Screens_Push(kB, 0);
  Screens_Push(kUnregistered, 0);
  EXPECT_EQ(Screens_Input(nullptr), 4);
  EXPECT_EQ(gnDepthSeenByLeave, 1) << "off the stack before its leave runs";
  EXPECT_EQ(Ids(), (std::vector<int>{kB, kA}));
  EXPECT_EQ(gCalls, (Calls{"enter b 0", "input pops", "enter a 8"}));
}

}  // namespace
