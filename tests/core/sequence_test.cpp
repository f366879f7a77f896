// Sequence machines: posting with priorities, row matching, the three-phase step,
// and the boot and race tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sequence.h"
#include "top/game.h"
#include "top/boot.h"
#include "hud/hud.h"
#include "race/race.h"

namespace {

// Each row reads state, sub-state, event and next state, and the first row that fits decides, with
// 255 in the first two columns fitting everything. Order therefore matters: the row for sub-state
// 7 must stand before the one for any sub-state, or event 2 would lead to 4 even from sub-state 7.
const SequenceTransition kRows[] = {
    {0, 255, 1, 2},   // any sub-state
    {0, 7, 2, 3},     // only sub-state 7
    {0, 255, 2, 4},   // reached when the row above does not match
    {255, 255, 9, 5}, // any state
    {1, 255, 9, 6},   // never matched: the any-state row comes first
    {255, 255, 255, 0},  // an ordinary row: only all four 255 end the list
    {255, 255, 255, 255},
};

// A machine over its own two slots, both in state 0. By default it is told of one slot, which
// leaves the second as a real slot outside the machine.
struct Fixture {
  SequenceSlot slots[2]{};
  SequenceMachine m{};
  explicit Fixture(int subState = 255, uint8_t count = 1, const SequenceState* states = nullptr) {
    for (auto& s : slots) Seq_SetState(&s, 0, subState);
    Seq_Init(&m, count, slots, states, kRows);
  }
};

TEST(Sequence, PostPriorities) {
  // A request needs a matching row and is then taken if nothing is pending, if its priority is
  // higher than the pending one, or if the pending one is 3. Event 1 leads from state 0 to 2 and
  // event 9 to 5, so the pending state tells which request won.
  struct Case {
    std::vector<std::pair<int, int>> posts;  // (event, priority) in order
    std::vector<int> results;
    int pendingState, pendingPriority;
  };
  const Case cases[] = {
      {{{1, 1}}, {1}, 2, 1},
      {{{1, 2}, {9, 2}}, {1, 0}, 2, 2},          // a second ordinary request is refused
      {{{1, 2}, {9, 1}}, {1, 0}, 2, 2},
      {{{1, 1}, {9, 2}}, {1, 1}, 5, 2},          // only a higher one replaces
      {{{1, 2}, {9, 3}}, {1, 1}, 5, 3},
      {{{1, 3}, {9, 1}}, {1, 1}, 5, 1},          // a pending 3 never blocks
      {{{1, 3}, {9, 3}}, {1, 1}, 5, 3},
      {{{1, 2}, {42, 3}}, {1, 0}, 2, 2},         // no row: the earlier request stays
      {{{42, 2}}, {0}, 0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Fixture f;
    for (size_t k = 0; k < cases[i].posts.size(); ++k)
      EXPECT_EQ(Seq_PostEvent(&f.m, 0, static_cast<uint8_t>(cases[i].posts[k].first), cases[i].posts[k].second),
                cases[i].results[k])
          << "case " << i << " post " << k;
    EXPECT_EQ(Seq_GetPendingState(f.slots[0]), cases[i].pendingState) << "case " << i;
    EXPECT_EQ(Seq_GetPendingPriority(f.slots[0]), cases[i].pendingPriority) << "case " << i;
    EXPECT_EQ(Seq_GetState(f.slots[0]), 0) << "state changes only in the transition phase";
  }
}

TEST(Sequence, RowMatching) {
  // Sub-states 7 and 6 with event 2 show the order of rows, giving 3 and 4. Event 255 is an
  // ordinary event here: from state 4 it finds the last row before the end mark and leads to state
  // 0.
  struct Case {
    int state, subState, event, next;  // next -1: no match
  } cases[] = {
      {0, 3, 1, 2},    {0, 7, 2, 3},  {0, 6, 2, 4},  {1, 0, 9, 5},  {2, 255, 9, 5},
      {4, 0, 255, 0},  {1, 0, 1, -1}, {3, 0, 2, -1},
  };
  for (const Case& c : cases) {
    Fixture f;
    Seq_SetState(&f.slots[0], c.state, c.subState);
    const int r = Seq_PostEvent(&f.m, 0, static_cast<uint8_t>(c.event), 2);
    EXPECT_EQ(r, c.next >= 0 ? 1 : 0) << c.state << "/" << c.subState << " event " << c.event;
    // Without a match there is no pending state worth checking, so the refused result has to be
    // enough.
    if (c.next >= 0) {
      EXPECT_EQ(Seq_GetPendingState(f.slots[0]), c.next);
    }
  }
}

TEST(Sequence, SetStateAndTransitionsKeepHighBits) {
  Fixture f;
  // The state is in the low byte and the sub-state in the next one. The top byte belongs to
  // neither and has to survive both ways of changing state.
  f.slots[0].word |= 0xA8000000u;
  f.slots[0].framesInState = 9;
  EXPECT_EQ(Seq_SetState(&f.slots[0], 3, 0), 3);
  EXPECT_EQ(f.slots[0].word, 0xA8000003u);
  EXPECT_EQ(f.slots[0].framesInState, 0u);
  Seq_SetState(&f.slots[0], 0, 255);
  ASSERT_EQ(Seq_PostEvent(&f.m, 0, 1, 3), 1);
  Seq_ApplyTransitions(&f.m);
  // State 2 and sub-state 255 with the top byte kept; nothing of the request is left in the word.
  EXPECT_EQ(f.slots[0].word, 0xA800FF02u);
}

TEST(Sequence, PostToSlotOutsideTheMachineIsRefused) {
  Fixture f(255, 1);
  EXPECT_EQ(Seq_PostEvent(&f.m, 1, 1, 2), 0);
  // State 0 with sub-state 255, exactly as the fixture set it, so the refused post wrote nothing.
  EXPECT_EQ(f.slots[1].word, 0xFF00u);
}

// A recorder of handler calls: which state's handler ran, for which slot, and the
// frame count it saw.
std::vector<std::string> gsCalls;
// Writes entries such as U0/1@2: update of state 0 for slot 1 in its frame 2.
void Record(const char* what, SequenceMachine* m, int i) {
  gsCalls.push_back(std::string(what) + std::to_string(Seq_GetState(m->slots[i])) + "/" + std::to_string(i) + "@" +
                    std::to_string(m->slots[i].framesInState));
}
void Update0(SequenceMachine* m, int i) {
  Record("U", m, i);
  // Frame counts start at 0, so the slot asks for state 2 during its second frame.
  if (m->slots[i].framesInState == 1) Seq_PostEvent(m, static_cast<uint8_t>(i), 1, 2);
}
void Render0(SequenceMachine* m, int i) { Record("R", m, i); }
void Update2(SequenceMachine* m, int i) { Record("U", m, i); }

// Indexed by state, up to the 5 that kRows can lead to. State 2 has no render handler and some
// states have no handlers at all, which the step must pass over.
const SequenceState kStates[6] = {{Update0, Render0}, {}, {Update2, nullptr}, {}, {}, {}};

TEST(Sequence, StepOrderAndFrameCounts) {
  Fixture f(255, 2, kStates);
  gsCalls.clear();
  // All slots are updated before the first is drawn. Both slots post in the second frame and are
  // still drawn in state 0; in the third they update in state 2 and draw nothing.
  for (int frame = 0; frame < 3; ++frame) Seq_Step(&f.m);
  // The posting slot still draws its old state; the new state's update sees frame count 0.
  const std::vector<std::string> expected = {"U0/0@0", "U0/1@0", "R0/0@0", "R0/1@0",  //
                                             "U0/0@1", "U0/1@1", "R0/0@1", "R0/1@1",  //
                                             "U2/0@0", "U2/1@0"};
  EXPECT_EQ(gsCalls, expected);
}

TEST(Sequence, SkipRenderDropsOneRenderPhase) {
  Fixture f(255, 1, kStates);
  gsCalls.clear();
  Seq_SkipNextRender();
  Seq_Step(&f.m);
  Seq_Step(&f.m);
  // The first step misses its drawing, but its frame still counts: the second update sees 1.
  const std::vector<std::string> expected = {"U0/0@0", "U0/0@1", "R0/0@1"};
  EXPECT_EQ(gsCalls, expected);
  EXPECT_EQ(gbSkipRender, 0);

  // The machine has no slots, so the flag must be cleared by the step itself and not by drawing a
  // slot.
  SequenceMachine empty{};
  Seq_Init(&empty, 0, f.slots, kStates, kRows);
  Seq_SkipNextRender();
  Seq_Step(&empty);
  EXPECT_EQ(gbSkipRender, 0) << "cleared even with no slot";
}

// Drives a table by events and checks where each path lands.
int Walk(const SequenceTransition* rows, int state, int subState, uint8_t event) {
  // A new slot for every call, so no earlier request can block this one. The states may be null
  // because the transition is applied directly and no handler runs.
  SequenceSlot slot{};
  Seq_SetState(&slot, state, subState);
  SequenceMachine m{};
  Seq_Init(&m, 1, &slot, nullptr, rows);
  if (!Seq_PostEvent(&m, 0, event, 2)) return -1;
  Seq_ApplyTransitions(&m);
  return Seq_GetState(slot);
}

TEST(Sequence, BootTable) {
  // Event 1 leads from state 0 through 1 to 5 and on to 6, while event 0 goes to 6 at once. From
  // there event 0 leads over 7 and 9 back to 0.
  struct Case {
    int state, event, next;
  } cases[] = {
      {0, 1, 1}, {0, 0, 6}, {0, 6, 7}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {4, 0, 5}, {5, 0, 6},
      {6, 0, 7}, {6, 2, 9}, {6, 7, 7}, {8, 0, 9}, {7, 0, 9}, {9, 0, 0},
      {1, 1, -1}, {7, 7, -1}, {9, 4, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Walk(gaBootTransitions, c.state, 255, static_cast<uint8_t>(c.event)), c.next)
        << "state " << c.state << " event " << c.event;
  // Nothing leads into state 8.
  for (int s = 0; s < kBootStateCount; ++s)
    for (int e = 0; e < 255; ++e) EXPECT_NE(Walk(gaBootTransitions, s, 255, static_cast<uint8_t>(e)), 8);
  EXPECT_EQ(gaBootStates[0].update, &Game_InitState);
  EXPECT_EQ(gaBootStates[1].update, gaBootStates[2].update);
  EXPECT_EQ(gaBootStates[9].update, &Game_LeaveBoot);
  EXPECT_EQ(gaBootStates[9].render, &Seq_NoOp);
}

TEST(Sequence, RaceTable) {
  // Rows for a single state come before the general ones: event 1 leads from state 1 to 12 and
  // from 5 to 10, but from 3, 7 and 8 to 11. State 10 is left by event 0 from sub-states 0 to 4,
  // not from 5.
  struct Case {
    int state, sub, event, next;
  } cases[] = {
      {0, 0, 0, 1},   {1, 0, 0, 2},   {1, 0, 1, 12},  {2, 0, 0, 3},   {3, 0, 0, 4},   {4, 0, 0, 5},
      {5, 0, 0, 7},   {5, 2, 5, 6},   {5, 0, 6, 13},  {5, 0, 1, 10},  {6, 2, 0, 7},   {7, 0, 0, 8},
      {8, 0, 0, 9},   {9, 0, 0, 10},  {10, 0, 0, 11}, {10, 1, 0, 11}, {10, 2, 0, 11}, {10, 3, 0, 11},
      {10, 4, 0, 11}, {10, 5, 0, -1}, {11, 0, 0, 0},  {11, 0, 7, 4},  {11, 0, 3, 4},  {12, 0, 0, 0},
      // Events 4 and 1 from states without their own row.
      {8, 1, 4, 5},   {13, 0, 4, 5},  {8, 0, 1, 11},  {3, 0, 1, 11},  {7, 4, 1, 11},  {13, 0, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Walk(gaRaceTransitions, c.state, c.sub, static_cast<uint8_t>(c.event)), c.next)
        << "state " << c.state << " sub " << c.sub << " event " << c.event;
  // State 0 has no render handler at all, whereas state 11 has one that does nothing; the table
  // keeps the two apart.
  EXPECT_EQ(gaRaceStates[0].render, nullptr);
  EXPECT_EQ(gaRaceStates[6].render, &Race_ModeKnockoutBracketDraw);
  EXPECT_EQ(gaRaceStates[11].render, &Seq_NoOp);
  EXPECT_EQ(gaRaceStates[13].render, &RaceRender_Demo);
}

}  // namespace
