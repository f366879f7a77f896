// The menu navigator (cursor moves, options, confirm, back, switches and their
// callbacks) and the menu tweens stepped by the frame clock.
#include <gtest/gtest.h>

#include <vector>

#include "host/clock.h"
#include "input/input.h"
#include "ui/menu.h"

namespace {

struct HookCall {
  int hook;
  int item;
  int result;
};
std::vector<HookCall> gaHookCalls;
std::vector<int> gaEnters;  // the returning flag of each Enter
int gnConfirms;
bool gbCancelLeave;

template <int Hook>
void RecordHook(Menu* menu, MenuItem* item, int result) {
  gaHookCalls.push_back({Hook, static_cast<int>(item - menu->items), result});
}
const MenuNotifications kHooks = {{RecordHook<0>, RecordHook<1>, RecordHook<2>, RecordHook<3>}};

void CountConfirm(Menu*, MenuItem*) { ++gnConfirms; }
void RecordEnter(Menu*, int returning) { gaEnters.push_back(returning); }
void MaybeCancel(Menu*, int) {
  if (gbCancelLeave) Menu_GoTo(nullptr);
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gaHookCalls.clear();
    gaEnters.clear();
    gnConfirms = 0;
    gbCancelLeave = false;
    Menu_EnableSounds(1);
    Menu_ResetNavigator();
    root_ = Menu{};
    sub_ = Menu{};
  }
  void TearDown() override { Menu_ResetNavigator(); }

  // A vertical menu of `count` action items; Enter has run and nothing is pending.
  void Build(Menu* menu, int count, int wraps, Menu* parent = nullptr, int vertical = 1) {
    Menu_Init(menu, nullptr, 0, 0, parent, &kHooks, wraps, 0, vertical);
    for (int i = 0; i < count; ++i) Menu_AddActionItem(menu, "item", -1, CountConfirm, static_cast<int16_t>(i));
    Menu_SetCallbacks(menu, RecordEnter, nullptr, nullptr, MaybeCancel);
  }
  Menu* Step(Menu* menu, uint32_t mask) {
    gaHookCalls.clear();
    return Menu_Navigate(menu, mask);
  }
  static uint32_t Moves() { return Menu_GetCueCount(kMenuCueMove); }

  Menu root_{};
  Menu sub_{};
};

TEST_F(MenuTest, CursorMovesStopAtTheEndsUnlessTheMenuWraps) {
  struct Case {
    int wraps, from;
    uint32_t mask;
    int to;
    bool cue;
  };
  const Case cases[] = {
      {0, 0, kMenuUp, 0, false},  {0, 2, kMenuDown, 2, false}, {1, 0, kMenuUp, 2, true},
      {1, 2, kMenuDown, 0, true}, {0, 1, kMenuDown, 2, true},  {0, 1, kMenuUp, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wraps " << c.wraps << " from " << c.from << " mask " << c.mask);
    Build(&root_, 3, c.wraps);
    Menu_ResetNavigator();
    Step(&root_, 0);
    Menu_SetCursor(&root_, c.from);
    const uint32_t before = Moves();
    EXPECT_EQ(Step(&root_, c.mask), nullptr);
    EXPECT_EQ(root_.cursor, c.to);
    EXPECT_EQ(Moves() - before, c.cue ? 1u : 0u);
    // A move that is not allowed is not an attempt: no hook call.
    EXPECT_EQ(gaHookCalls.size(), c.cue ? 1u : 0u);
    EXPECT_EQ(root_.lastAction & 1, c.mask == kMenuUp && c.cue ? 1 : 0);
  }
}

TEST_F(MenuTest, MovesSkipItemsThatCannotBeReachedAndComeBackWithoutACue) {
  Build(&root_, 3, 0);
  root_.items[1].flags &= static_cast<uint8_t>(~kMenuItemReachable);
  Step(&root_, 0);
  Step(&root_, kMenuDown);
  EXPECT_EQ(root_.cursor, 2);
  Step(&root_, kMenuUp);
  EXPECT_EQ(root_.cursor, 0);

  // One reachable item in a wrapping menu: the search comes back to it, silently.
  Build(&sub_, 1, 1);
  Menu_ResetNavigator();
  Step(&sub_, 0);
  const uint32_t before = Moves();
  Step(&sub_, kMenuDown);
  EXPECT_EQ(sub_.cursor, 0);
  EXPECT_EQ(Moves(), before);
  ASSERT_EQ(gaHookCalls.size(), 1u);
  EXPECT_EQ(gaHookCalls[0].result, 0);
}

TEST_F(MenuTest, OptionsChangeWithinTheirRangeAndConfirmStepsWhenAsked) {
  Menu_Init(&root_, nullptr, 0, 0, nullptr, &kHooks, 0, 0, 1);
  Menu_AddOptionItem(&root_, "plain", -1, 3, 2, 0, 0, nullptr, 0);
  Menu_AddOptionItem(&root_, "wraps", -1, 3, 0, 1, 0, nullptr, 1);
  Menu_AddOptionItem(&root_, "confirm steps", -1, 3, 2, 0, 0, nullptr, 2);
  root_.items[2].flags |= kMenuItemConfirmSteps;
  Menu_AddOptionItem(&root_, "callback steps", -1, 3, 1, 0, 0, CountConfirm, 3);
  root_.items[3].flags |= kMenuItemConfirmSteps;
  Step(&root_, 0);
  const uint32_t toggles = Menu_GetCueCount(kMenuCueToggle);

  Step(&root_, kMenuRight);  // at its last value, no wrap: nothing
  EXPECT_EQ(root_.items[0].optionIndex, 2);
  EXPECT_EQ(Menu_GetCueCount(kMenuCueToggle), toggles);
  ASSERT_EQ(gaHookCalls.size(), 1u);
  EXPECT_EQ(gaHookCalls[0].hook, 1);
  EXPECT_EQ(gaHookCalls[0].result, 0);
  Step(&root_, kMenuLeft);
  EXPECT_EQ(root_.items[0].optionIndex, 1);
  EXPECT_EQ(root_.lastAction & 2, 0);
  EXPECT_EQ(root_.columnIndex, 1);

  Menu_SetCursor(&root_, 1);
  Step(&root_, kMenuLeft);  // wraps from 0 to the last value
  EXPECT_EQ(root_.items[1].optionIndex, 2);
  Step(&root_, kMenuRight);
  EXPECT_EQ(root_.items[1].optionIndex, 0);
  EXPECT_EQ(root_.lastAction & 2, 2);

  Menu_SetCursor(&root_, 2);
  Step(&root_, kMenuConfirm);  // confirm steps past the end to 0
  EXPECT_EQ(root_.items[2].optionIndex, 0);
  EXPECT_EQ(Menu_GetCueCount(kMenuCueToggle), toggles + 4);

  Menu_SetCursor(&root_, 3);
  Step(&root_, kMenuConfirm);  // with a callback the index is the callback's to change
  EXPECT_EQ(root_.items[3].optionIndex, 1);
  EXPECT_EQ(gnConfirms, 1);
  EXPECT_EQ(Menu_GetCueCount(kMenuCueToggle), toggles + 5);
}

TEST_F(MenuTest, HorizontalMenusMoveSidewaysAndChangeOptionsUpAndDown) {
  Menu_Init(&root_, nullptr, 0, 0, nullptr, nullptr, 0, 0, 0);
  Menu_AddOptionItem(&root_, "a", -1, 4, 1, 0, 0, nullptr, 0);
  Menu_AddActionItem(&root_, "b", -1, nullptr, 1);
  Step(&root_, 0);
  Step(&root_, kMenuDown);
  EXPECT_EQ(root_.items[0].optionIndex, 2);
  EXPECT_EQ(root_.cursor, 0);
  Step(&root_, kMenuRight);
  EXPECT_EQ(root_.cursor, 1);
}

TEST_F(MenuTest, DiagonalInputIsDroppedWholeUnlessAllowed) {
  Build(&root_, 3, 1);
  Step(&root_, 0);
  Step(&root_, kMenuLeft | kMenuUp | kMenuConfirm);
  EXPECT_EQ(root_.cursor, 0);
  EXPECT_EQ(gnConfirms, 0);
  Menu_AllowDiagonalInput(1);
  // Left is an option input in a vertical menu, so the cursor holds; confirm acts.
  Step(&root_, kMenuLeft | kMenuUp | kMenuConfirm);
  EXPECT_EQ(root_.cursor, 0);
  EXPECT_EQ(gnConfirms, 1);
}

TEST_F(MenuTest, SubmenusAndBackSwitchMenusWithTheirCallbacksAndCues) {
  Build(&root_, 1, 0);
  Menu_AddSubmenuItem(&root_, "more", -1, &sub_, nullptr, 7);
  Build(&sub_, 1, 0, &root_);
  Menu_AddBackItem(&sub_, "back", -1, nullptr, 9);
  Menu_ResetNavigator();
  EXPECT_EQ(Step(&root_, 0), nullptr);
  EXPECT_EQ(gaEnters, std::vector<int>({0}));

  EXPECT_EQ(Menu_SelectItemById(&root_, 7), 1);
  const uint32_t selects = Menu_GetSelectCueCount();
  EXPECT_EQ(Step(&root_, kMenuConfirm), &sub_);
  EXPECT_EQ(Menu_GetSelectCueCount(), selects + 1);
  EXPECT_EQ(Step(&sub_, 0), nullptr);
  EXPECT_EQ(gaEnters.back(), 0);

  // Confirm on the back item: back to the parent, which enters as a return.
  const uint32_t backs = Menu_GetCueCount(kMenuCueBack);
  Menu_SetCursor(&sub_, 1);
  EXPECT_EQ(Step(&sub_, kMenuConfirm), &root_);
  EXPECT_EQ(Menu_GetCueCount(kMenuCueBack), backs + 1);
  Step(&root_, 0);
  EXPECT_EQ(gaEnters.back(), 1);

  // Back on a root menu has nowhere to go: the cue plays and the menu stays.
  EXPECT_EQ(Step(&root_, kMenuBackButton), nullptr);
  EXPECT_EQ(Menu_GetCueCount(kMenuCueBack), backs + 2);
  EXPECT_EQ(Menu_GetPending(), nullptr);

  // Without sounds the navigator asks for no cue.
  Menu_EnableSounds(0);
  EXPECT_EQ(Step(&root_, kMenuConfirm), &sub_);
  EXPECT_EQ(Menu_GetSelectCueCount(), selects + 1);
}

TEST_F(MenuTest, ALeaveCallbackCanCancelTheSwitch) {
  Build(&root_, 1, 0);
  Menu_AddSubmenuItem(&root_, "more", -1, &sub_, nullptr, 7);
  Build(&sub_, 1, 0, &root_);
  Menu_ResetNavigator();
  Step(&root_, 0);
  const size_t enters = gaEnters.size();
  gbCancelLeave = true;
  Menu_SetCursor(&root_, 1);
  EXPECT_EQ(Step(&root_, kMenuConfirm), nullptr);
  EXPECT_EQ(Step(&root_, 0), nullptr);
  EXPECT_EQ(gaEnters.size(), enters);  // no Enter ran again
}

TEST_F(MenuTest, MovingOntoAColumnOptionClampsTheSharedColumn) {
  Menu_Init(&root_, nullptr, 0, 0, nullptr, nullptr, 0, 0, 1);
  Menu_AddColumnOptionItem(&root_, "wide", -1, 6, 5, 0, 0, nullptr, 0);
  Menu_AddColumnOptionItem(&root_, "narrow", -1, 3, 0, 0, 0, nullptr, 1);
  root_.columnIndex = 0x80 | 5;
  Step(&root_, 0);
  Step(&root_, kMenuDown);
  EXPECT_EQ(root_.cursor, 1);
  EXPECT_EQ(root_.items[1].optionIndex, 2);
  EXPECT_EQ(root_.columnIndex, 0x80 | 2);
}

TEST_F(MenuTest, BuildingAndLookups) {
  root_.inputFlags = 0x80;
  Menu_Init(&root_, nullptr, 12, 0, nullptr, nullptr, 1, 0, 1);
  EXPECT_EQ(root_.inputFlags, 0x80 | 0x7F);
  Menu_Init(&sub_, nullptr, 12, 0, &root_, nullptr, 0, 0, 1);
  EXPECT_EQ(sub_.inputFlags, 0x2F);
  Menu_SetInputs(&sub_, 0, 1, 0, 1);
  EXPECT_EQ(sub_.inputFlags, 0x2A);
  for (int i = 0; i < kMenuMaxItems + 3; ++i) Menu_AddActionItem(&root_, nullptr, 40, nullptr, static_cast<int16_t>(i));
  EXPECT_EQ(root_.itemCount, kMenuMaxItems);  // a 23rd item is refused, not written past the record
  EXPECT_EQ(Menu_FindItemIndex(&root_, 5), 5);
  EXPECT_EQ(Menu_FindItem(&root_, 99), nullptr);
  EXPECT_EQ(Menu_SelectItemById(&root_, 99), 255);
  root_.defaultCursor = 3;
  root_.items[3].flags &= static_cast<uint8_t>(~kMenuItemReachable);
  Menu_ResetCursor(&root_);
  EXPECT_EQ(root_.cursor, 4);
  EXPECT_EQ(Menu_Navigate(nullptr, kMenuConfirm), nullptr);
}

// ---- Tweens ----

uint32_t gnTweenMs;
uint32_t TweenTicks() { return gnTweenMs; }
void TweenDelay(uint32_t ms) { gnTweenMs += ms; }
const TimeSource kTweenClock{TweenTicks, TweenDelay, 0, nullptr};

class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gnTweenMs = 100000;
    Host_SetTimeSource(&kTweenClock);
    Host_UpdateFrameTime();
    Menu_ClearTweens();
  }
  void TearDown() override { Host_SetTimeSource(nullptr); }
  // One query per frame, frames 17 ms apart.
  int32_t Next(uint8_t handle) {
    gnTweenMs += 17;
    Host_UpdateFrameTime();
    return Menu_GetTweenValue(handle);
  }
};

TEST_F(TweenTest, EaseOutTruncatesItsStepFractionAndFreesItsSlotAtTheEnd) {
  uint8_t handle = 255;
  Menu_StartTween(&handle, kTweenEaseOut, 7, 0, 0, 65536, 0);
  std::vector<int32_t> values;
  for (int i = 0; i < 8; ++i) values.push_back(Next(handle));
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 16385);
  EXPECT_EQ(values[6], 65536);  // the query that takes the last step answers the end
  EXPECT_EQ(values[7], 65536);
  EXPECT_FALSE(Menu_GetTweenState(&handle));
  // By hand: fraction trunc(-65536 * 4096 / 28) = -9586980; value 65536 + trunc(T(7 - k) *
  // fraction / 4096) for k = 0..5 with T = 28, 21, 15, 10, 6, 3.
  EXPECT_EQ(values, (std::vector<int32_t>{1, 16385, 30428, 42131, 51493, 58515, 65536, 65536}));
}

TEST_F(TweenTest, LinearSettleBouncesOnTheStartSideAndRestsAtTheEnd) {
  uint8_t handle = 255;
  Menu_StartTween(&handle, kTweenLinearSettle, 10, 0, 100, 0, 0);
  std::vector<int32_t> values;
  for (int i = 0; i < 11; ++i) values.push_back(Next(handle));
  EXPECT_EQ(values, std::vector<int32_t>({100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0}));
  values.clear();
  for (int i = 0; i < 17; ++i) values.push_back(Next(handle));
  EXPECT_EQ(values, std::vector<int32_t>({3, 6, 6, 3, 0, 2, 4, 4, 2, 0, 1, 2, 2, 1, 0, 1, 0}));
  EXPECT_FALSE(Menu_GetTweenState(&handle));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Next(handle), 0);
  // It never frees itself: a new tween takes another slot.
  uint8_t other = 255;
  Menu_StartTween(&other, kTweenLinear, 4, 0, 0, 8, 0);
  EXPECT_NE(other, handle);
}

TEST_F(TweenTest, DelayAndTheFrameClockPaceTheSteps) {
  uint8_t handle = 255;
  Menu_StartTween(&handle, kTweenLinear, 4, 3, 0, 400, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Next(handle), 0);  // the delay answers the start without stepping
  EXPECT_EQ(Next(handle), 0);
  gnTweenMs += 16;  // within 16 ms: the same step
  Host_UpdateFrameTime();
  EXPECT_EQ(Menu_GetTweenValue(handle), 100);
  EXPECT_EQ(Menu_GetTweenValue(handle), 100);
  gnTweenMs += 5000;  // however long the gap, one step
  Host_UpdateFrameTime();
  EXPECT_EQ(Menu_GetTweenValue(handle), 100);
  EXPECT_EQ(Next(handle), 200);
  EXPECT_EQ(Next(handle), 400);  // k reached N: the end, and the slot is free
  // The hold flag keeps the state running for three steps past the end.
  uint8_t held = 255;
  Menu_StartTween(&held, kTweenEaseIn, 2, 0, 0, 30, 1);
  int running = 0;
  while (Menu_GetTweenState(&held) && running < 20) {
    ++running;
    gnTweenMs += 17;
    Host_UpdateFrameTime();
    Menu_GetTweenValue(held);
  }
  EXPECT_EQ(running, 5);  // two steps to the end, then three held
  EXPECT_EQ(Menu_GetTweenValue(held), 30);
}

TEST_F(TweenTest, AFullTableHandsOutSlotZeroAndItsOwnerLosesIt) {
  uint8_t handles[33];
  for (uint8_t& h : handles) {
    h = 255;
    Menu_StartTween(&h, kTweenLinearSettle, 5, 0, 0, 10, 0);
  }
  EXPECT_EQ(handles[31], 31);
  EXPECT_EQ(handles[32], 0);
  EXPECT_FALSE(Menu_GetTweenState(&handles[0]));
  EXPECT_TRUE(Menu_GetTweenState(&handles[32]));
  // Restarting with the same handle frees its previous slot first.
  Menu_StartTween(&handles[5], kTweenLinear, 3, 0, 0, 3, 0);
  EXPECT_EQ(handles[5], 5);
  Menu_StopTween(&handles[5]);
  uint8_t next = 255;
  Menu_StartTween(&next, kTweenLinear, 3, 0, 0, 3, 0);
  EXPECT_EQ(next, 5);
}

}  // namespace
