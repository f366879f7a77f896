// The knockout tournament inside the race session: the bracket screen of race mode 6,
// heats between two computer drivers decided at once, heats with a human raced on the
// course, every result recorded, rounds moved on and the tournament ended.
#include <cstdio>
#include <cstdlib>

#include "car/car.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/sequence.h"
#include "core/session.h"
#include "host/log.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "input/input.h"
#include "race/race.h"
#include "race/replay.h"
#include "ui/menu.h"

namespace {

// One in 16.16 fixed point: tweens run between 0 and this, so a product with a tween value is
// shifted right by 16.
constexpr int32_t kOne = 0x10000;
// The bracket's control word keeps the round code (1 to 4 while heats exist) in bits 3 to 5 and
// the heat index in bits 12 to 15, with single flag bits above them. Round 2 at heat 5 is 2 << 3 |
// 5 << 12 = 0x5010.
constexpr uint32_t kRoundCodeShift = 3;
constexpr uint32_t kHeatShift = 12;
constexpr uint32_t kNewRound = 1u << 21;
constexpr uint32_t kRoundComplete = 1u << 22;
// This flag belongs to a heat's word, not to the control word. The heat word holds entrant A in
// bits 0 to 4, B in bits 5 to 9, this bit once the heat is decided, and the winner in bits 11 and
// 12: 1 for A, 2 for B.
constexpr uint32_t kHeatRun = 1u << 10;
constexpr uint32_t kLeaveColour = 0xACB49Cu;  // red 156, green 180, blue 172
constexpr uint8_t kNoSlot = 0xFF;

// State of the bracket screen, stepped by Knockout_StepBracket. The state values are 0 set up, 1
// wait for the first continue, 2 next heat ready, 3 computer heat counting up its times, 4 waiting
// for the race to be rebuilt, 5 heat done, 6 round changing, 7 leaving the tournament.
struct KnockoutScreen {
  int32_t state;
  // A request to go on, raised by the continue item, by Knockout_RequestAdvance or by the drawing
  // when the count-up ends. A step that gets past the fade check uses it up.
  int32_t advance;
  uint8_t introTween, heatTween, roundTween[2];
  int32_t shared;     // 16.16: what the drawing reveals, grows or slides by
  int32_t heatValue;  // 16.16: the heat tween, 0 once it ended
  int32_t shown[2];   // the count-up of the current heat's times
  // Taken in LeaveRound while the old round is still current, and read later by
  // Knockout_LeaveIfOver, when the round code has already moved on.
  int32_t humanWonLastRound;
  int32_t secondTransition;
  int32_t menusBuilt;
  Menu* current;
};

KnockoutScreen gsKnockout = {0, 0, kNoSlot, kNoSlot, {kNoSlot, kNoSlot}, 0, 0, {0, 0}, 0, 0, 0, nullptr};
Menu gsKnockoutMenu;
// The heat whose result was stored last: the post-stage screens show it, once the
// bracket has moved on to the next heat.
KnockoutHeat* gpFinishedHeat = nullptr;
Menu gsKnockoutQuitMenu;

KnockoutBracket& B() { return *Bracket_GetBracket(); }
int RoundCode() { return static_cast<int>(B().control >> kRoundCodeShift & 7u); }
int HeatIndex() { return static_cast<int>(B().control >> kHeatShift & 15u); }

// Writes the count in every case. A round code outside 1 to 4 gives a count of 0 and null, so
// callers that loop over the count do nothing.
KnockoutHeat* RoundHeats(int round, int* count) {
  switch (round) {
    case 1: *count = 8; return B().round1;
    case 2: *count = 4; return B().round2;
    case 3: *count = 2; return B().round3;
    case 4: *count = 1; return &B().finalHeat;
    default: *count = 0; return nullptr;
  }
}

// Null is a normal answer here: after the last heat of a round the index stands one past the end,
// for example 8 in round 1. Callers have to check for it.
KnockoutHeat* HeatAt(int heat) {
  int count = 0;
  KnockoutHeat* heats = RoundHeats(RoundCode(), &count);
  return heats && heat >= 0 && heat < count ? &heats[heat] : nullptr;
}

// With the word 0xC47, side 0 is 0xC47 & 31 = 7 and side 1 is (0xC47 >> 5) & 31 = 2. The run bit
// is set and the winner field is 1, so entrant 7 won.
int SideEntrant(const KnockoutHeat& h, int side) { return static_cast<int>(h.word >> (side ? 5 : 0) & 31u); }
// The empty test comes first, so the empty marker is never passed on as a player slot. A driver
// number of 255 is what marks a slot as human.
bool IsHumanEntrant(int entrant) { return entrant != kBracketEmpty && PlayerSlot_GetCpuDriver(entrant) == 255; }
int Winner(const KnockoutHeat& h) { return static_cast<int>(h.word >> 11 & 3u); }

void PostToRace(int event, int priority) {
  SequenceMachine* machine = Race_GetMachine();
  if (!machine) return;
  for (int i = 0; i < machine->slotCount; ++i)
    Seq_PostEvent(machine, static_cast<uint8_t>(i), static_cast<uint8_t>(event), priority);
}

// Clears the old four bits before setting the new ones. The index may stand one past the last
// heat, and 8 still fits in the field.
void SetHeatIndex(int heat) {
  B().control = (B().control & ~(15u << kHeatShift)) | static_cast<uint32_t>(heat & 15) << kHeatShift;
}

void StartHeatTween() { Menu_StartTween(&gsKnockout.heatTween, kTweenEaseOut, 7, 0, 0, kOne, 0); }

// Out and in over the bracket (slot 1 too with two local racers) in the screen's colour.
void FadeOver(FadeCallback midpoint) {
  // Only slot 0 carries the midpoint action. Giving it to slot 1 as well would run it twice with
  // two local racers.
  Fade_StartOutIn(0, midpoint, 1, 0, kLeaveColour, 0);
  if (Session_GetLocalRacerCount() >= 2) Fade_StartOutIn(1, nullptr, 1, 0, kLeaveColour, 0);
}

void LeaveRound() {
  Menu_ClearTweens();
  gsKnockout.shared = 0;
  gsKnockout.heatValue = 0;
  gsKnockout.secondTransition = 0;
  // Must be asked before the round code is raised below, because Bracket_HasHumanWinner looks at
  // the heats of the current round.
  gsKnockout.humanWonLastRound = Bracket_HasHumanWinner();
  const int round = RoundCode() + 1;
  Log_Print("knockout: round %d left, a human won a heat: %d", round - 1, gsKnockout.humanWonLastRound);
  // Going from round 1 to round 2 changes these bits from 8 to 16. The heat index is then set back
  // to 0, since the old one points past the end of the finished round.
  B().control = (B().control & ~(7u << kRoundCodeShift)) | static_cast<uint32_t>(round & 7) << kRoundCodeShift;
  SetHeatIndex(0);
  B().control = (B().control & ~(kNewRound | kRoundComplete)) | kNewRound;
  Session_SetKnockoutCourse();
  Race_RequestContinue();
  PostToRace(1, 2);
  // Back to set-up, so the next bracket step clears the tweens and builds the menus again for the
  // new round.
  gsKnockout.state = 0;
}

// Called once per step in state 6. The first tween, started in state 5, takes the shared value
// from one down to 0 while the beaten entrants fade; the second takes it from 0 up to one while
// the winners slide to their next boxes; then the round is left.
void RoundTransition() {
  KnockoutScreen& k = gsKnockout;
  if (Menu_GetTweenState(&k.roundTween[0])) {
    k.shared = Menu_GetTweenValue(k.roundTween[0]);
  } else if (k.secondTransition) {
    const bool running = Menu_GetTweenState(&k.roundTween[1]);
    k.shared = running ? Menu_GetTweenValue(k.roundTween[1]) : 0;
    // An advance request cuts the second half short but has no effect on the first.
    if (!running || k.advance) LeaveRound();
  } else {
    Menu_StopTween(&k.roundTween[0]);
    Menu_StartTween(&k.roundTween[1], kTweenEaseOut, 13, 0, 0, kOne, 1);
    k.secondTransition = 1;
  }
}

}  // namespace

int Knockout_GetScreenState() { return gsKnockout.state; }
void Knockout_SetScreenState(int state) { gsKnockout.state = state; }
void Knockout_RequestAdvance() { gsKnockout.advance = 1; }
int32_t Knockout_GetSharedValue() { return gsKnockout.shared; }
int32_t Knockout_GetHeatTweenValue() { return gsKnockout.heatValue; }
int Knockout_IsRoundTransitionRunning() {
  return Menu_GetTweenState(&gsKnockout.roundTween[0]) || Menu_GetTweenState(&gsKnockout.roundTween[1]);
}
int Knockout_IsSecondTransition() { return gsKnockout.secondTransition; }
int Knockout_IsIntroRunning() { return Menu_GetTweenState(&gsKnockout.introTween); }
void Knockout_ResetScreen() { gsKnockout.state = 0; }

// ---- Queries ----

int Bracket_IsHumanStillIn() {
  // A human counts while waiting in a heat that has not run, or after winning one. A human who
  // lost a decided heat does not, so the answer becomes 0 once all humans of this round are
  // beaten.
  int count = 0;
  KnockoutHeat* heats = RoundHeats(RoundCode(), &count);
  for (int i = 0; i < count; ++i) {
    const KnockoutHeat& h = heats[i];
    if (!(h.word & kHeatRun) && (IsHumanEntrant(SideEntrant(h, 0)) || IsHumanEntrant(SideEntrant(h, 1)))) return 1;
    if (Bracket_DidHumanWinHeat(i)) return 1;
  }
  return 0;
}

int Bracket_HasHumanWinner() {
  int count = 0;
  RoundHeats(RoundCode(), &count);
  for (int i = 0; i < count; ++i)
    if (Bracket_DidHumanWinHeat(i)) return 1;
  return 0;
}

int Bracket_DidHumanWinHeat(int heat) { return Bracket_DidHumanWin(HeatAt(heat)); }

int Bracket_GetHeatEntrant(const KnockoutHeat* heat, int side) {
  return heat ? SideEntrant(*heat, side ? 1 : 0) : kBracketEmpty;
}

// A winner field of 0 (undecided) or 3 gives the empty marker, as does a null heat. Field 2 means
// side 1, hence the subtraction.
int Bracket_GetHeatWinner(const KnockoutHeat* heat) {
  const int winner = heat ? Winner(*heat) : 0;
  return winner == 1 || winner == 2 ? SideEntrant(*heat, winner - 1) : kBracketEmpty;
}

int Bracket_DidHumanWin(const KnockoutHeat* heat) { return IsHumanEntrant(Bracket_GetHeatWinner(heat)); }

int Bracket_IsHumanSide(const KnockoutHeat* heat, int side) {
  return IsHumanEntrant(Bracket_GetHeatEntrant(heat, side));
}

// The human of a one-human heat drives car 0, whichever side it holds.
int Bracket_SideForView(const KnockoutHeat* heat, int car) {
  const int c = car == 1 ? 1 : 0;
  // With a computer as A and a human as B, car 0 maps to side 1 and car 1 to side 0. In other
  // pairings the car number is the side number.
  return !Bracket_IsHumanSide(heat, 0) && Bracket_IsHumanSide(heat, 1) ? 1 - c : c;
}

int Bracket_IsHeatBye(int heat) {
  const KnockoutHeat* h = HeatAt(heat);
  return h && (SideEntrant(*h, 0) == kBracketEmpty || SideEntrant(*h, 1) == kBracketEmpty);
}

// An empty side also counts as not human, so a bye can pass this test. Knockout_StepBracket asks
// for a bye first.
int Bracket_IsComputerHeat() {
  const KnockoutHeat* h = HeatAt(HeatIndex());
  return h && !IsHumanEntrant(SideEntrant(*h, 0)) && !IsHumanEntrant(SideEntrant(*h, 1));
}

int Bracket_IsSideHuman(int heat, int side) { return Bracket_IsHumanSide(HeatAt(heat), side); }

// Returns the flag when side A is human and its logical opposite otherwise: flag 1 with a computer
// as A gives 0.
int Bracket_TestFirstHuman(int heat, int flag) { return Bracket_IsSideHuman(heat, 0) ? flag : !flag; }

int Bracket_GetCurrentHeatIndex() { return HeatIndex(); }

int Bracket_GetCurrentEntrant(int side) {
  const KnockoutHeat* h = HeatAt(HeatIndex());
  return h ? SideEntrant(*h, side ? 1 : 0) : kBracketEmpty;
}

// ---- Texts ----

namespace {
// One buffer shared by the three text functions below. A returned pointer holds its text only
// until the next of these calls, so use or copy it at once.
char gszBracketText[64];
}  // namespace

const char* Bracket_GetPairName(int heat, int side) {
  const KnockoutHeat* h = HeatAt(heat);
  const int e = h ? SideEntrant(*h, side ? 1 : 0) : kBracketEmpty;
  if (e == kBracketEmpty) return "";
  const char* name = IsHumanEntrant(e) ? PlayerSlot_GetName(e) : Results_GetDriverSurname(PlayerSlot_GetCpuDriver(e));
  std::snprintf(gszBracketText, sizeof gszBracketText, "%s", name ? name : "");
  return gszBracketText;
}

const char* Bracket_GetPairCode(int heat, int side) {
  const KnockoutHeat* h = HeatAt(heat);
  const int e = h ? SideEntrant(*h, side ? 1 : 0) : kBracketEmpty;
  if (e == kBracketEmpty) return "";
  const char* code = IsHumanEntrant(e) ? PlayerSlot_GetName(e) : Rivals_GetDriverCode(PlayerSlot_GetCpuDriver(e));
  std::snprintf(gszBracketText, sizeof gszBracketText, "%s", code ? code : "");
  return gszBracketText;
}

// Times are in hundredths of a second: 7512 becomes 01:15.12. An empty side gives an empty string.
// With countUp the call also moves the shared count and may raise the advance request, so it is
// not a pure query.
const char* Bracket_FormatPairTime(int heat, int side, int countUp) {
  const KnockoutHeat* h = HeatAt(heat);
  const int s = side ? 1 : 0;
  if (!h || SideEntrant(*h, s) == kBracketEmpty) return "";
  int32_t t = s ? h->timeB : h->timeA;
  if (countUp) {
    const int32_t target[2] = {h->timeA, h->timeB};
    // Both sides are drawn each frame; the count steps once per frame, with side A.
    for (int i = 0; i < 2 && s == 0; ++i) {
      int32_t& shown = gsKnockout.shown[i];
      // Within one step of the true time (either way) it is shown as it is.
      if (std::llabs(static_cast<int64_t>(target[i]) - shown) <= 39) shown = target[i];
      else shown += 39;
    }
    // Both counts have arrived, which moves state 3 on at the next step without a button press.
    if (gsKnockout.shown[0] == target[0] && gsKnockout.shown[1] == target[1]) gsKnockout.advance = 1;
    t = gsKnockout.shown[s];
  }
  if (t < 0) t = 0;
  std::snprintf(gszBracketText, sizeof gszBracketText, "%02d:%02d.%02d", t / 6000, t % 6000 / 100, t % 100);
  return gszBracketText;
}

// ---- Heats ----

void Knockout_SetUpHeat() {
  int a = kBracketEmpty, b = kBracketEmpty;
  Bracket_GetCurrentHeat(&a, &b);
  const int round = RoundCode();
  // Two local racers when both entrants are human, and also for a round code outside 1 to 4. A
  // computer heat gets 1, like a heat with one human.
  const int local = (IsHumanEntrant(a) && IsHumanEntrant(b)) || round < 1 || round > 4 ? 2 : 1;
  Session_SetLocalRacerCount(local);
  const int row0 = Input_GetRowDevice(0), row1 = Input_GetRowDevice(1);
  Car_SetController(0, local >= 1 ? row0 : kCarNoController);
  // With a single human, car 1 is left without a controller because the computer entrant drives
  // it.
  Car_SetController(1, local >= 2 ? row1 : kCarNoController);
}

KnockoutHeat* Knockout_GetFinishedHeat() { return gpFinishedHeat; }

// Works on the current heat and then moves the index on, so it must run once per heat. Byes and
// computer heats reach it straight from Knockout_StepBracket. Afterwards HeatIndex() names the
// next heat, and the decided one is found through gpFinishedHeat.
void Knockout_RecordHeatResult() {
  KnockoutHeat* h = HeatAt(HeatIndex());
  gpFinishedHeat = h;
  if (!h) return;
  const int a = SideEntrant(*h, 0), b = SideEntrant(*h, 1);
  const bool humanA = IsHumanEntrant(a), humanB = IsHumanEntrant(b);
  int32_t timeA = 0, timeB = 0;
  if (humanA || humanB) {
    // The human drives car 0; with two humans A does.
    const int32_t human = RaceClock_GetFinishTime(0), other = RaceClock_GetFinishTime(1);
    // If only B is human, car 0's time belongs to B: car 0 at 7512 and car 1 at 7600 store 7600
    // for A and 7512 for B.
    timeA = humanA ? human : other;
    timeB = humanA ? other : human;
  } else if (a != kBracketEmpty && b != kBracketEmpty) {
    int ta = 0, tb = 0;
    Rivals_GetCpuFinishTimes(a, b, &ta, &tb);
    timeA = ta;
    timeB = tb;
  }
  if (a != kBracketEmpty && b != kBracketEmpty) {
    Bracket_StoreHeatResult(timeA, timeB);
    const int caught = Race_GetCaughtCar();
    // 255 means no car was caught. Otherwise the catch decides the heat whatever the times say, so
    // the winner bits are written after the times have been stored.
    if (caught != 255) {
      int winner;
      // With two local racers car 0 is A, so catching car 0 makes B the winner.
      if (Session_GetLocalRacerCount() >= 2) winner = caught == 0 ? 2 : 1;
      else winner = humanA ? 2 : 1;  // the computer entrant wins, whichever car was caught
      h->word = (h->word & ~(3u << 11)) | static_cast<uint32_t>(winner) << 11;
    }
  } else {
    h->timeA = h->timeB = 0;
    // A bye goes to the side that is filled. If both are empty the field becomes 2, but the
    // entrant found there is the empty marker, so Bracket_GetHeatWinner still reports nobody.
    h->word = (h->word & ~(3u << 11)) | (a == kBracketEmpty ? 2u : 1u) << 11;
  }
  h->word |= kHeatRun;
  const int next = HeatIndex() + 1;
  SetHeatIndex(next);
  int count = 0;
  RoundHeats(RoundCode(), &count);
  // In round 1 the flag comes when the index reaches 8. From then on state 5 waits for a continue
  // instead of offering another heat.
  if (next >= count || RoundCode() == 4) B().control |= kRoundComplete;
  // The next count-up has to start from zero, not from the times of the previous heat.
  gsKnockout.shown[0] = gsKnockout.shown[1] = 0;
  Log_Print("knockout: round %d heat %d: %d against %d, times %d and %d, %s won", RoundCode(), next - 1, a, b,
            static_cast<int>(h->timeA), static_cast<int>(h->timeB), h->word & 1u << 11 ? "A" : "B");
  Bracket_AdvanceWinners();
}

// Returns 1 when the tournament has been ended, either by the over flag or because no human won a
// heat in the round just left. The human flag starts at 0, so the answer is meaningful only after
// a round has been left or the tournament was ended.
int Knockout_LeaveIfOver() {
  if (!(B().control & kBracketTournamentOver) && gsKnockout.humanWonLastRound) return 0;
  B().control &= ~kBracketTournamentOver;
  gsKnockout.state = 0;
  Log_Print("knockout: the tournament is over");
  Game_SetTopLevelMode(0);
  return 1;
}

// ---- Fade actions ----

void Knockout_StartHeatAfterFade(int) {
  PostToRace(0, 2);
  GameInfo_SetMenuInputMode(0);
  // State 4 waits on this mark. If it stayed set, the next heat would fade in at once without
  // asking for its own restart.
  Session_ClearRaceRebuilt();
  gsKnockout.state = 5;
  StartHeatTween();
}

void Knockout_EndTournamentAfterFade(int) {
  B().control |= kBracketTournamentOver;
  // Stops KnockoutMenu_RunInput from touching the menus until they are built again in state 0.
  gsKnockout.menusBuilt = 0;
  Race_RequestContinue();
  PostToRace(1, 2);
}

// ---- Menus ----

void KnockoutMenu_OnContinue(Menu*, MenuItem*) { gsKnockout.advance = 1; }
void KnockoutQuitMenu_OnQuit(Menu*, MenuItem*) { gsKnockout.state = 7; }

// Builds two menus that lead to each other: continue or quit, and a confirmation whose first item
// leaves the tournament and whose second goes back. Each stores the other's address, so both must
// live at file scope.
void KnockoutMenu_Build() {
  Menu_Init(&gsKnockoutMenu, nullptr, -1, 0, nullptr, nullptr, 1, 0, 1);
  Menu_AddActionItem(&gsKnockoutMenu, nullptr, 19, KnockoutMenu_OnContinue, 0);
  Menu_AddSubmenuItem(&gsKnockoutMenu, nullptr, 99, &gsKnockoutQuitMenu, nullptr, 1);
  Menu_SetCallbacks(&gsKnockoutMenu, nullptr, nullptr, KnockoutMenu_Display, nullptr);
  Menu_Init(&gsKnockoutQuitMenu, nullptr, -1, 0, nullptr, nullptr, 1, 0, 1);
  Menu_AddActionItem(&gsKnockoutQuitMenu, nullptr, 114, KnockoutQuitMenu_OnQuit, 0);
  Menu_AddSubmenuItem(&gsKnockoutQuitMenu, nullptr, 115, &gsKnockoutMenu, nullptr, 1);
  Menu_SetCallbacks(&gsKnockoutQuitMenu, nullptr, nullptr, KnockoutQuitMenu_Display, nullptr);
  Menu_ResetCursor(&gsKnockoutMenu);
  Menu_ResetCursor(&gsKnockoutQuitMenu);
  gsKnockout.current = &gsKnockoutMenu;
  gsKnockout.menusBuilt = 1;
}

Menu* KnockoutMenu_GetCurrent() { return gsKnockout.current; }
Menu* KnockoutMenu_GetContinueMenu() { return &gsKnockoutMenu; }
Menu* KnockoutMenu_GetQuitMenu() { return &gsKnockoutQuitMenu; }

void KnockoutMenu_RunInput() {
  if (!gsKnockout.menusBuilt || !gsKnockout.current) return;
  Input_PollAll();
  uint32_t mask = 0;
  // No button counts while the round changes.
  if (!Knockout_IsRoundTransitionRunning()) {
    ControllerSlot* slot = Input_GetSlot(0);
    if (slot) {
      Input_MergeRowIntoSlot(0, slot);
      // A slot of type -1 gives no presses; the menu is still navigated, with an empty mask.
      mask = slot->type != -1 ? slot->newPress : 0;
    }
  }
  Menu_SetInputs(gsKnockout.current, 1, 1, 1, 1);
  if (Menu* next = Menu_Navigate(gsKnockout.current, mask)) {
    Menu_SetCursor(&gsKnockoutMenu, 0);
    Menu_SetCursor(&gsKnockoutQuitMenu, 1);  // the confirmation opens on its way back
    gsKnockout.current = next;
  }
}

// ---- Race mode 6: the bracket screen's step ----

void Knockout_StepBracket() {
  KnockoutScreen& k = gsKnockout;
  for (int s = 0; s < 2; ++s) {
    Fade_Advance(s, 0);
    Race_NotePlacedCars();
    Fade_Interpolate(s, kOne, 0);
  }
  if (Fade_IsActive(0)) return;  // the advance request waits
  KnockoutMenu_RunInput();
  if (Menu_GetTweenState(&k.introTween)) k.shared = Menu_GetTweenValue(k.introTween);
  k.heatValue = Menu_GetTweenState(&k.heatTween) ? Menu_GetTweenValue(k.heatTween) : 0;
  switch (k.state) {
    case 0:
      Menu_ClearTweens();
      k.shared = 0;
      k.secondTransition = 0;
      // The opening animation belongs to the first round. Later rounds pass through this state
      // too, but start with their boxes at full size.
      if (RoundCode() == 1) {
        Menu_StartTween(&k.introTween, kTweenEaseOut, 13, 0, 0, kOne, 0);
        StartHeatTween();
      }
      B().control &= ~(kNewRound | kRoundComplete | kBracketTournamentOver);
      KnockoutMenu_Build();
      if (Session_GetLocalRacerCount() < 1) Car_SetController(0, kCarNoController);
      if (Session_GetLocalRacerCount() < 2) Car_SetController(1, kCarNoController);
      k.state = 1;
      break;
    case 1:
      if (k.advance) {
        Rivals_BeginStage(1);
        k.state = 2;
      }
      break;
    case 2:
      // A bye takes no button press: it is recorded here, and the next step in state 5 returns to
      // state 2 for the following heat, unless the round is complete.
      if (Bracket_IsHeatBye(HeatIndex())) {
        k.state = 5;
        Knockout_RecordHeatResult();
      } else if (k.advance) {
        Knockout_SetUpHeat();
        Replay_FreeAll();
        Replay_SetUpRace();
        // Has to be asked before the result is recorded, since recording moves the index to the
        // next heat.
        if (!Bracket_IsComputerHeat()) {
          k.state = 4;
          break;
        }
        // The result is already final in state 3; the state only gives the drawing time to count
        // the times up. A continue skips the rest of the count.
        k.state = 3;
        Knockout_RecordHeatResult();
      }
      break;
    case 3:
      if (k.advance) {
        k.state = 5;
        StartHeatTween();
      }
      break;
    case 4:
      // Asks for a restart on each step until the race has been rebuilt, then fades. The midpoint
      // action leaves this state.
      if (Session_WasRaceRebuilt()) FadeOver(Knockout_StartHeatAfterFade);
      else Session_RequestRaceRestart();
      break;
    case 5:
      if (!(B().control & kRoundComplete)) {
        k.state = 2;
      } else if (k.advance) {
        if (RoundCode() == 4) {
          k.state = 7;
        } else {
          // Set by hand because the tween is first read in the next step. Without it the beaten
          // entrants could be drawn for one frame with whatever value was left over.
          k.shared = kOne;
          Menu_StartTween(&k.roundTween[0], kTweenEaseOut, 13, 0, kOne, 0, 0);
          k.secondTransition = 0;
          k.state = 6;
        }
      }
      break;
    case 6:
      RoundTransition();
      break;
    case 7:
      FadeOver(Knockout_EndTournamentAfterFade);
      break;
    default:
      k.state = 0;
      break;
  }
  // Cleared once per step, so the press that leaves state 1 does not also start the first heat.
  k.advance = 0;
}
