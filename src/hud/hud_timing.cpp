// The HUD's view of the race timing, once per step and local player: where the splits
// lie on the route, each player's split times against the reference, the up/down cue
// of a split, the flags that flash board rows and show messages, the places the boards
// show and the race rules' cues.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/records.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/imports.h"
#include "net/link/net_link.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/route.h"
#include "ui/ui.h"

// Turns the race clock, the results and the network roster into the times, cues, messages and
// board rows of one local player. Hud_ResetForStage prepares a stage, then Hud_UpdatePlayer runs
// each step: it sets up the reference, takes the displayed time, updates messages and records,
// hands the step to one of four split updaters, and last picks the board rows. The order matters,
// because the split updaters copy the displayed time taken earlier in the same step. The steps
// share gsSplitTiming and gaHudPlayerTiming. Sample numbers stay -1 until Hud_LoadSounds has run.
HudSplitState gsSplitTiming = [] {
  HudSplitState s{};
  s.upSample = s.downSample = s.blipSample = -1;
  return s;
}();
HudPlayerTiming gaHudPlayerTiming[kHudPlayers]{};
HudNetProgress gaNetProgress[kHudNetCars]{};
int32_t gaReferenceSplits[kHudSplitSlots]{};
// Three consecutive places for a player's board; -1 marks a row with nothing chosen yet.
int32_t gaBoardRows[kHudPlayers][3] = {{-1, -1, -1}, {-1, -1, -1}};
// The route point of a split and the distance from the start up to it, as summed by
// Hud_ComputeSplitPositions.
SplitPoint gaSplitPoints[kHudSplitSlots]{};
int32_t gnSplitCount = 0;

namespace {

int PlaySample(int sample, int32_t volume, int frequency) { return Sound_Play(sample, volume, frequency, 0, 0, 0); }

int Mode() { return GameInfo_GetGameMode(); }
bool ValidPlayer(int p) { return p >= 0 && p < kHudPlayers; }

// A car without timing gets a shared all-zero record, so callers test its flags without a null
// check and simply see no line crossed.
const CarTiming* Timing(int car) {
  static const CarTiming kNone{};
  const CarTiming* t = RaceClock_GetTiming(car);
  return t ? t : &kNone;
}

int32_t SpeechVolume() { return CoDriver_GetSpeechVolume(); }

bool SplitCuesMuted(int player) { return GameInfo_IsAttractDemo() || Replay_IsActive(player); }

void PlayUpDown(int player, bool ahead) {
  if (SplitCuesMuted(player)) return;
  const HudSplitState& s = gsSplitTiming;
  if (ahead) {
    gpfnHudPlaySound(s.upSample, SpeechVolume() / 2, 22050);
  } else {
    gpfnHudPlaySound(s.downSample, SpeechVolume() / 2, 11025);
  }
}

void ShowSplit(int player) {
  gsSplitTiming.player[player].flashAlpha = 255;
  gsSplitTiming.player[player].splitShow = kHudSplitShowTicks;
}

void ClearMessages(HudPlayerSplitState& p) {
  for (int32_t& m : p.message) m = 0;
}

const char* PlayerName(int player) {
  const char* name = PlayerSlot_GetName(Hud_SlotOfPlayer(player));
  return name ? name : "";
}

void SetSessionBest(int player, int32_t time) {
  gsSplitTiming.sessionBest = time;
  std::snprintf(gsSplitTiming.sessionBestName, sizeof gsSplitTiming.sessionBestName, "%s", PlayerName(player));
}

// The timing lines counted as splits: every line of a one-lap run (the finish added on
// the super-special stage), else at most twelve; never beyond the split tables.
int SplitCount() {
  const int n = Stage_GetTimingLineCount();
  // Before the cap below, 14 timing lines count as 14 over one lap, or 15 on the super-special
  // stage, but as 12 over several laps.
  int count = Session_GetLapCount() == 1 ? n + (Session_IsSuperSpecialStage() ? 1 : 0) : (n < 12 ? n : 12);
  // Stopping one short of the table leaves Hud_ComputeSplitPositions at least one slot to fill
  // with the route's end.
  if (count > kHudSplitSlots - 1) count = kHudSplitSlots - 1;
  return count < 0 ? 0 : count;
}

// Leaves the session best, messages, flash and pending network split alone, so SetUpReference can
// call it between laps without losing them. Hud_ResetForStage resets those itself.
void ClearTiming() {
  std::memset(gaReferenceSplits, 0, sizeof gaReferenceSplits);
  HudSplitState& s = gsSplitTiming;
  for (HudPlayerSplitState& p : s.player) {
    p.duelGap = p.duelWaiting = p.duelLeads = p.duelShown = 0;
    p.splitShow = 0;
  }
  s.setUpDone = 0;
  s.ruleDecidedPlayed = 0;
  s.referenceTotal = 0;
  s.ownBest = 0;
  for (HudNetProgress& n : gaNetProgress) n = HudNetProgress{};
  for (int p = 0; p < kHudPlayers; ++p) {
    for (int32_t& r : gaBoardRows[p]) r = -1;
    HudPlayerTiming& t = gaHudPlayerTiming[p];
    t.placeAtSplit = 0;
    t.splitIndex = 0;
    t.timeAtSplit = -1;
    t.displayedTime = 0;
    std::memset(t.splitTimes, 0, sizeof t.splitTimes);
  }
}

// The time sits in bits 7 to 22 of a record word: 64000 gives 500, and the largest result is
// 65535.
int32_t StoredTime(uint32_t word) { return static_cast<int32_t>((word >> 7) & 0xFFFFu); }

// Returns 0 for a player without profile records or a group or number outside 0-2;
// UpdateLapRecords takes 0 as no best yet.
int32_t ProfileChallengeBest(int player) {
  const ProfileRecords* r = PlayerSlot_GetProfileRecords(Hud_SlotOfPlayer(player));
  const int g = Session_GetChallengeGroup(), n = Session_GetChallengeNumber();
  if (!r || g < 0 || g > 2 || n < 0 || n > 2) return 0;
  return StoredTime(r->challengeStage[g][n].time);
}

// Called each step, but setUpDone makes it return early until UpdateSplitsSolo clears that flag at
// the end of a lap. Mode 7 also waits for splitShow to run out, since ClearTiming would wipe the
// split still on show.
void SetUpReference(int player) {
  HudSplitState& s = gsSplitTiming;
  const int mode = Mode();
  if (s.setUpDone || (mode == 7 && s.player[player].splitShow)) return;
  if (mode == 3 || mode == 7) {
    // Has to come first: it zeroes setUpDone, both best times and the reference splits that the
    // lines below fill in.
    ClearTiming();
    Hud_ComputeSplitPositions();
    Hud_LayoutSplitBar();
    s.setUpDone = 1;
    if (mode == 7) {
      s.referenceTotal = Records_GetChallengeBestTime();
      s.ownBest = ProfileChallengeBest(player);
    } else {
      const int rally = Session_GetRally(), stage = Session_GetStage();
      const RecordTable* table = GameInfo_GetRecordTable();
      s.referenceTotal = 0;
      // The table is flat, eleven stages to a rally, so rally 2, stage 3 is entry 25. Outside its
      // range the total stays 0, which Hud_HasReference reports as no reference.
      if (table && rally >= 0 && rally < 8 && stage >= 0 && stage < 11)
        s.referenceTotal = StoredTime(table->stageBest[rally * 11 + stage].word);
      // Profiles are indexed up to stage 11, one further than the record table, so a stage can
      // have an own best while the reference total is 0.
      const ProfileRecords* r = PlayerSlot_GetProfileRecords(Hud_SlotOfPlayer(player));
      s.ownBest = r && rally >= 0 && rally < 8 && stage >= 0 && stage < 12 ? StoredTime(r->stage[rally][stage].time) : 0;
    }
    for (int k = 0; k < 12; ++k) gaReferenceSplits[k] = Records_GetLastSplit(k);
    return;
  }
  if (Results_HasStageTimeTable()) {
    s.setUpDone = 1;
    for (int k = 0; k < 12; ++k) gaReferenceSplits[k] = Results_GetSplitTimeByPlace(0, k);
  }
  // Without a stage time table nothing has set setUpDone on this path, so modes 5 and 6 read both
  // bests again each step.
  if (mode == 5 || mode == 6) {
    s.referenceTotal = Records_GetChallengeBestTime();
    s.ownBest = ProfileChallengeBest(player);
  }
}

// Lap-based modes show the current lap and the others the race clock until the finish time
// replaces it. In mode 3 on the super-special stage the lap time also gives way to the finish
// time.
void UpdateDisplayedTime(int player, int frozen) {
  HudPlayerTiming& t = gaHudPlayerTiming[player];
  if (frozen) {
    t.displayedTime = 0;
    return;
  }
  const int mode = Mode();
  const bool finished = RaceClock_HasResult(player) != 0;
  if (mode == 7 || mode == 12 || (mode == 3 && Session_IsSuperSpecialStage())) {
    t.displayedTime = Results_GetCurrentLapTime(player);
    if (mode == 3 && finished) t.displayedTime = RaceClock_GetFinishTime(player);
  } else {
    t.displayedTime = finished ? RaceClock_GetFinishTime(player) : RaceClock_GetTime();
  }
}

// Acts on the step that crosses line zero and judges the lap just closed. Old messages go first,
// so the flags set below belong to this lap alone. A best of 0 means none is set, so the first lap
// beats it.
void UpdateLapRecords(int player) {
  const CarTiming* timing = Timing(player);
  if (!timing->lineZeroCrossed) return;
  HudSplitState& s = gsSplitTiming;
  HudPlayerSplitState& p = s.player[player];
  const int32_t t = Results_GetLapTime(player, timing->lineLap);
  ClearMessages(p);
  if (!GameInfo_IsNetworkGame()) {
    // A challenge with duel catch-up skips the record and own-best messages, while the session
    // best below still counts.
    if (!(GameInfo_GetDuelCatchUp() && Session_IsChallengeMode())) {
      if (Results_GetLapRecordFlag(player)) {
        p.message[kMsgNewRecord] = 1;
        p.flash = kHudFlashTicks;
      }
      const int slot = Hud_SlotOfPlayer(player);
      // A slot without a profile counts; one with a profile does not in mode 4 or when the slot is
      // temporary.
      const bool counted = !PlayerSlot_GetProfile(slot) || (Mode() != 4 && !PlayerSlot_IsTemporary(slot));
      if ((s.ownBest == 0 || t < s.ownBest) && counted) {
        p.message[kMsgOwnBest] = 1;
        p.flash = kHudFlashTicks;
      }
    }
    if (s.sessionBest == 0 || t < s.sessionBest) {
      SetSessionBest(player, t);
      p.message[kMsgSessionBest] = 1;
    }
  } else if (Mode() == 12) {
    // The lap is this machine's entry in the session's single running best.
    Roster_RecordLocalLineTime(static_cast<uint32_t>(t), 0);
    if (Roster_LocalSetNewBest()) {
      SetSessionBest(player, static_cast<int32_t>(Roster_GetLeadingSplitTime(0)));
      p.message[kMsgSessionBest] = 1;
    }
  }
  p.message[kMsgLastLap] = 1;
  p.flash = kHudFlashTicks;
}

void UpdateFlashAndRecords(int player) {
  HudPlayerSplitState& p = gsSplitTiming.player[player];
  // Counted down before new messages are raised, so those get their full kHudFlashTicks. The test
  // for 0 comes first and keeps the counter from going below zero.
  if (p.flash == 0 || --p.flash == 0) ClearMessages(p);
  if (Session_IsChallengeMode() || (Session_IsSuperSpecialStage() && Mode() == 3 && !GameInfo_IsNetworkGame())) {
    UpdateLapRecords(player);
    return;
  }
  if (!RaceClock_HasResult(player)) return;
  const int32_t shown = gaHudPlayerTiming[player].displayedTime;
  // Runs on each step after the finish; once stored, the same time is no longer lower than the
  // best and changes nothing.
  if (gsSplitTiming.sessionBest == 0 || gsSplitTiming.sessionBest > shown) SetSessionBest(player, shown);
}

void UpdateSplitsSolo(int player) {
  HudSplitState& s = gsSplitTiming;
  HudPlayerTiming& t = gaHudPlayerTiming[player];
  s.player[player].duelWaiting = 0;
  const CarTiming* timing = Timing(player);
  if (!timing->lineCrossed) return;
  // The super-special stage numbers its splits by lines passed, other stages by the line itself;
  // the clamp below keeps either inside the split tables.
  int n = Session_IsSuperSpecialStage() ? timing->linesPassed : timing->line;
  if (n >= kHudSplitSlots) n = kHudSplitSlots - 1;
  // A closed lap goes into slot 1 and is measured against the whole reference total. Clearing
  // setUpDone lets SetUpReference prepare the next lap.
  if (timing->lineZeroCrossed) {
    t.splitTimes[1] = t.timeAtSplit = Results_GetLapTime(player, timing->lineLap);
    t.referenceAtSplit = s.referenceTotal;
    s.setUpDone = 0;
    n = 1;
  } else if (n > 0) {
    t.splitTimes[n] = t.timeAtSplit = t.displayedTime;
    t.referenceAtSplit = n < 12 ? gaReferenceSplits[n] : s.referenceTotal;
  }
  if (timing->routeLapDone) s.setUpDone = 0;
  // A total equal to the timer limit counts as no reference, as in Hud_HasReference, so the split
  // gets neither colour nor cue.
  if (s.referenceTotal != s.timerLimit && n > 0) {
    const int32_t reference = n < 12 ? gaReferenceSplits[n] - gaReferenceSplits[n - 1] : 0;
    // The bar judges the sector, the cue the total so far. With references 3000 and 4600 and own
    // times 3150 and 4700, the sector took 1550 against 1600 and is coloured faster, yet the cue
    // is the down one because 4700 is behind 4600.
    const bool faster = reference > t.splitTimes[n] - t.splitTimes[n - 1];
    gaSplitBars[player].sectorColours[n] = faster ? kSectorFaster : kSectorSlower;
    PlayUpDown(player, t.splitTimes[n] < t.referenceAtSplit);
  }
  t.splitIndex = n;
  const int mode = Mode();
  if (mode != 5 && mode != 6 && n > 0) ShowSplit(player);
  // Place 15 stands in when there is no stage time table; modes 4 to 7 keep the place they have.
  if (mode < 4 || mode > 7) t.placeAtSplit = Results_HasStageTimeTable() ? Results_GetDriverPlaceAtSplit(Hud_SlotOfPlayer(player), n) : 15;
}

// The car behind gets its gap at once: a clock of 5230 against the leader's 5100 gives 130. The
// leader has no gap until the next car reaches the line, so duelWaiting and duelLeads hold the
// split open until then.
void UpdateSplitsDuel(int player) {
  HudPlayerSplitState& p = gsSplitTiming.player[player];
  HudPlayerTiming& t = gaHudPlayerTiming[player];
  if (Timing(player)->lineCrossed) {
    p.duelShown = 1;
    p.duelGap = RaceClock_GetTime() - Results_GetLeaderLineTime(player);
    if (Results_GetCheckpointPlace(player) > 0) {
      PlayUpDown(player, false);
      ShowSplit(player);
      p.duelWaiting = p.duelLeads = 0;
    } else {
      PlayUpDown(player, true);
      p.duelWaiting = p.duelLeads = 1;
    }
    t.splitIndex = 1;
  }
  // A separate test, not an else: if both cars cross in one step, the block above sets duelLeads
  // and this one settles the gap straight away. Clearing duelLeads makes it happen once per
  // crossing.
  if (Results_CarBehindCrossedNow(player) && p.duelLeads) {
    p.duelShown = 1;
    p.duelWaiting = 0;
    p.duelGap = RaceClock_GetLineTimeOfCar(Results_GetCarBehind(player), player) - RaceClock_GetTime();
    ShowSplit(player);
    t.splitIndex = 1;
    p.duelLeads = 0;
  } else if (p.duelLeads && p.duelShown) {
    // Renewing the show time each step keeps the leader's split on screen while the other car is
    // still on its way.
    ShowSplit(player);
  }
}

// A pending network split's cue against the best time b: none while no machine has a
// best there yet (the event stays pending until one arrives).
void NetSplitCue(int player, int32_t best, bool crossed) {
  HudSplitState& s = gsSplitTiming;
  const HudPlayerTiming& t = gaHudPlayerTiming[player];
  gaHudPlayerTiming[player].referenceAtSplit = best;
  if (best <= 0) {
    s.netNoBest = 1;
    // Traced on the crossing step alone, since this branch repeats on each step the split stays
    // pending.
    if (crossed) RaceTrace_Line("network split %d time %d, no best yet", s.netPendingSplit, t.timeAtSplit);
    return;
  }
  // An equal time counts as behind. Clearing netPending afterwards makes the cue play once.
  PlayUpDown(player, t.timeAtSplit < best);
  s.netPending = 0;
  RaceTrace_Line("network split %d time %d best %d, %s", s.netPendingSplit, t.timeAtSplit, best,
                 t.timeAtSplit < best ? "ahead" : "behind");
}

// Rally-type network games (modes 8-10): each timing line is a split, measured against
// the best any other machine reported there.
void UpdateSplitsNet(int player) {
  HudSplitState& s = gsSplitTiming;
  HudPlayerTiming& t = gaHudPlayerTiming[player];
  s.netNoBest = 0;
  const CarTiming* timing = Timing(player);
  if (timing->lineCrossed) {
    const int n = timing->linesPassed;
    // The session keeps bests for splits 1-8 only: a line beyond them would wait for a
    // best that never comes, its split difference held up to the finish.
    if (n < 1 || n > 8) {
      s.netPending = 0;
      return;
    }
    s.netPendingSplit = n;
    t.splitTimes[n] = t.timeAtSplit = t.displayedTime;
    t.splitIndex = n;
    gsHudImports.netSendSplitTime(n, t.timeAtSplit);
    s.netPending = 1;
  } else if (!s.netPending) {
    return;
  }
  const int n = s.netPendingSplit;
  NetSplitCue(player, static_cast<int32_t>(Roster_GetBestSplitTime(n)), timing->lineCrossed != 0);
  // Also reached on later steps while the split is pending, so its show time starts to run down
  // only once a best has arrived.
  if (n > 0) ShowSplit(player);
}

// Network arcade games (modes 11 and 12): laps (mode 12, one running best) or sectors
// (mode 11) at each start-line crossing.
void UpdateSplitsNetChallenge(int player) {
  HudSplitState& s = gsSplitTiming;
  HudPlayerTiming& t = gaHudPlayerTiming[player];
  const int mode = Mode();
  s.netNoBest = 0;
  const CarTiming* timing = Timing(player);
  if (timing->lineZeroCrossed) {
    const int n = RaceClock_GetLapsDone(player);
    s.netPendingSplit = n;
    // A lap number past the split table is still shown and sent in mode 12; just the table write
    // is skipped.
    const bool stored = n >= 0 && n < kHudSplitSlots;
    if (mode == 12) {
      // The results keep each lap's time under the lap's number.
      const int32_t lap = Results_GetLapTime(player, n);
      t.displayedTime = t.timeAtSplit = lap;
      if (stored) t.splitTimes[n] = lap;
      t.splitIndex = n;
      gsHudImports.netSendSectorTime(n, lap);
    } else if (n >= 1 && n <= 9) {
      t.splitTimes[n] = t.timeAtSplit = t.displayedTime;
      t.splitIndex = n;
      gsHudImports.netSendSectorTime(n, t.timeAtSplit);
    }
    s.netPending = 1;
  } else if (!s.netPending) {
    return;
  }
  const int n = s.netPendingSplit;
  uint32_t best = Roster_GetLeadingSplitTime(n);
  // UpdateLapRecords may already have entered this lap as the best. With an old best of 6100 and a
  // lap of 6000, comparing 6000 with itself would sound as behind; the previous best gives ahead.
  if (mode == 12 && Roster_LocalSetNewBest()) best = Roster_GetPreviousBest();
  NetSplitCue(player, static_cast<int32_t>(best), timing->lineZeroCrossed != 0);
  // In mode 11 the crossing with no lap done closes no sector, so there is nothing to show.
  if (!(n == 0 && mode != 12)) ShowSplit(player);
}

// cross.wav and timeout.wav follow blip.wav.
void PlayRuleSound(int offset, int frequency) {
  // The offset is added to a sample number, so without the guard an unloaded -1 would turn into
  // the number of some other sample.
  if (gsSplitTiming.blipSample >= 0) gpfnHudPlaySound(gsSplitTiming.blipSample + offset, SpeechVolume(), frequency);
}

void UpdateRuleEvents(int player) {
  HudSplitState& s = gsSplitTiming;
  HudPlayerSplitState& p = s.player[player];
  const int rule = Session_GetRaceRule();
  if (RaceClock_IsRaceDecided()) {
    // The flag is shared by the players and cleared by ClearTiming, so one sound marks the
    // decision.
    if (!s.ruleDecidedPlayed) {
      s.ruleDecidedPlayed = 1;
      PlayRuleSound(rule == 1 ? 2 : 1, 44100);
    }
  }
  const bool startLine = Timing(player)->lineZeroCrossed != 0;
  if (rule == 2 && startLine) {
    const int laps = RaceClock_GetLapCount(player);
    // Comparing with the last count seen raises the message when the lap count changes, not at
    // each crossing.
    if (laps != p.rule2Laps) {
      p.rule2Laps = static_cast<uint8_t>(laps);
      p.message[kMsgRule2Lap] = 1;
      p.flash = kHudFlashTicks;
      PlayRuleSound(1, 44100);
    }
  }
  if (rule != 1) return;
  const int target = Session_GetRule1Target();
  if (startLine) {
    if (Results_GetRunningPlace(player) == 0) {
      PlayRuleSound(1, 44100);
    } else if (!SplitCuesMuted(player)) {
      gpfnHudPlaySound(s.upSample, SpeechVolume() / 2, 22050);
    }
    // Whole seconds left to the chaser: a target of 30 with the lead timer at 1250 gives 30 - 12 =
    // 18.
    s.rule1Remaining = target - RaceClock_GetLeadTimer() / 100;
  }
  if (player == RaceClock_GetLeaderCar() || !RaceClock_IsLeadTimerRunning()) return;
  const int left = target - RaceClock_GetLeadTimer() / 100;
  // Beeps once for each lower second, as the value is stored right after. At 0 there is no beep;
  // the end has its own sound above.
  if (left >= s.rule1Remaining) return;
  s.rule1Remaining = left;
  if (left == 0) return;
  // The pitch climbs over the last five seconds: 5 left gives 45018 Hz and 1 left gives 48693 Hz.
  const int hz = left <= 5 ? (6 - left) * 44100 / 48 + 44100 : 44100;
  if (s.blipSample < 0) return;
  const int handle = gpfnHudPlaySound(s.blipSample, SpeechVolume(), hz);
  Sound_SetFrequency(handle, hz);
}

// Keeps the player's place, counted from 0, among three neighbouring rows. With ten drivers, place
// 0 shows 0-2, place 4 shows 3-5 and the last, 9, shows 7-9. Until a first split the rows stay as
// they were.
void UpdateRivalRows(int player) {
  const HudPlayerTiming& t = gaHudPlayerTiming[player];
  if (t.splitIndex == 0) return;
  const int d = Results_HasStageTimeTable() ? Results_GetDriverPlaceAtSplit(Hud_SlotOfPlayer(player), t.splitIndex) : 15;
  int first = d - 2;
  if (d < 1) {
    first = d;
  } else if (d < Results_GetDriverCountAtSplit(t.splitIndex) - 1) {
    first = d - 1;
  }
  for (int i = 0; i < 3; ++i) gaBoardRows[player][i] = first + i;
}

void UpdateChallengeRows(int player) {
  if (Session_IsChallengeMode() || Session_IsSuperSpecialStage()) {
    for (int i = 0; i < 3; ++i) gaBoardRows[player][i] = i;
    gaHudPlayerTiming[player].placeAtSplit = Results_GetRunningPlace(player);
  }
  const int mode = Mode();
  if (mode != 5 && mode != 6 && Timing(player)->lineCrossed) gsSplitTiming.player[player].splitShow = kHudSplitShowTicks;
}

}  // namespace

// The HUD's cues go through this pointer, so another player can be put in place of PlaySample.
int (*gpfnHudPlaySound)(int sample, int32_t volume, int frequency) = PlaySample;

// Local players follow on from the session's turn player: with turn player 2, player 0 is slot 2.
int Hud_SlotOfPlayer(int player) { return Session_GetTurnPlayer() + player; }

int Hud_HasReference() {
  return gsSplitTiming.referenceTotal != 0 && gsSplitTiming.referenceTotal != gsSplitTiming.timerLimit;
}

// Walks the route once, adding up the flat x-z distance between points, and notes the running
// total at each point that carries a timing line. Returns the whole length.
int32_t Hud_ComputeSplitPositions() {
  const int count = SplitCount();
  gnSplitCount = count;
  const int points = Race_GetRoutePointCount();
  uint32_t total = 0;
  FxVector previous{}, here{};
  for (int i = 0; i < points; ++i) {
    Race_GetRoutePoint(i, &here);
    if (i > 0) {
      // Widened before the difference, squared unsigned: points a world apart still fit.
      const int64_t dx = static_cast<int64_t>(here.x) - previous.x, dz = static_cast<int64_t>(here.z) - previous.z;
      const uint64_t ax = static_cast<uint64_t>(dx < 0 ? -dx : dx), az = static_cast<uint64_t>(dz < 0 ? -dz : dz);
      const uint64_t sum = ax * ax / 65536 + az * az / 65536;
      // Saturates rather than wraps, so a huge step between two points cannot come out as a short
      // one.
      const uint32_t clamped = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
      total += Math_TableSqrt(clamped) / 100;
    }
    previous = here;
    for (int k = 0; k < count; ++k) {
      // The upper 16 bits of a line's position are its route point: 0x00058000 matches point 5.
      if (Stage_GetTimingLinePosition(k) >> 16 == i) gaSplitPoints[k] = {i, static_cast<int32_t>(total)};
    }
  }
  const int last = points > 0 ? points - 1 : 0;
  // In a one-lap super-special run the last split is the finish that SplitCount added. It has no
  // timing line of its own, so the fill with the route's end starts at it.
  int from = Session_IsSuperSpecialStage() ? count - 1 : count;
  if (from < 0) from = 0;
  for (int k = from; k < kHudSplitSlots; ++k) gaSplitPoints[k] = {last, static_cast<int32_t>(total)};
  return static_cast<int32_t>(total);
}

// A nonzero keep carries the session best and its holder over into the new stage; everything else
// here starts afresh.
void Hud_ResetForStage(int keep) {
  HudSplitState& s = gsSplitTiming;
  s.timerLimit = Session_IsChallengeMode() || Session_IsSuperSpecialStage() ? 24000 : 48000;
  Hud_ComputeSplitPositions();
  ClearTiming();
  s.netPending = s.netPendingSplit = s.netNoBest = 0;
  // The chaser's first whole second beeps even before a start-line crossing.
  s.rule1Remaining = INT32_MAX;
  Hud_LayoutSplitBar();
  for (HudPlayerSplitState& p : s.player) {
    p.flash = 0;
    p.rule2Laps = 0;
    ClearMessages(p);
  }
  if (!keep) {
    s.sessionBest = 0;
    s.sessionBestName[0] = '\0';
  }
  const int mode = Mode();
  if ((mode >= 4 && mode <= 7) || mode == 11 || mode == 12 || Session_IsSuperSpecialStage()) StageMap_Init();
}

void Hud_UpdatePlayer(int player, int frozen) {
  if (!ValidPlayer(player)) return;
  HudSplitState& s = gsSplitTiming;
  int w = 0, h = 0;
  UiScale_GetRealScreenSize(&w, &h);
  const int horizontal = GameInfo_GetSplitHorizontal();
  // The split bar is laid out again when the real screen size or the split direction differs from
  // the last layout.
  if (w != s.layoutWidth || h != s.layoutHeight || horizontal != s.layoutHorizontal) {
    Hud_LayoutSplitBar();
    s.layoutWidth = w;
    s.layoutHeight = h;
    s.layoutHorizontal = horizontal;
  }
  SetUpReference(player);
  const int mode = Mode();
  // Once per step: the network race has one local player.
  if (player == 0 && GameInfo_IsNetworkGame() && (mode == 8 || mode == 9 || mode == 11)) Hud_UpdateNetProgress();
  // Must precede the records and split updates, which read this step's displayedTime.
  UpdateDisplayedTime(player, frozen);
  UpdateFlashAndRecords(player);
  SplitBar_UpdateFill(player);
  if (GameInfo_IsNetworkGame() && mode >= 8 && mode <= 10) {
    UpdateSplitsNet(player);
  } else if (GameInfo_IsNetworkGame() && (mode == 11 || mode == 12)) {
    // Offline modes 5 and 6 and super-special races go to the duel below; whatever no test takes,
    // such as mode 7, is handled as solo.
    UpdateSplitsNetChallenge(player);
  } else if (!GameInfo_IsNetworkGame() && (mode == 5 || mode == 6 || Session_IsSuperSpecialRace())) {
    UpdateSplitsDuel(player);
  } else {
    UpdateSplitsSolo(player);
  }
  if (Session_IsArcadeRace() && Session_AreRaceRulesOn()) UpdateRuleEvents(player);
  if ((mode >= 5 && mode <= 7) || Session_IsSuperSpecialStage()) {
    UpdateChallengeRows(player);
  } else {
    UpdateRivalRows(player);
  }
  // Counted down last, so a split raised in this step has already used one tick when the step
  // ends.
  if (s.player[player].splitShow) --s.player[player].splitShow;
}

void Hud_LoadSounds() {
  HudSplitState& s = gsSplitTiming;
  const Archive* archive = Race_GetCommonArchive();
  auto load = [archive](const char* name) {
    // The count before loading serves as the new sample's number, so nothing else may load samples
    // in between.
    const int id = Sound_GetSampleCount();
    Sound_LoadSample(name, 0, archive);
    return id;
  };
  s.upSample = load("up.wav");
  s.downSample = load("down.wav");
  s.blipSample = load("blip.wav");
  // These two must directly follow blip.wav in this order, because PlayRuleSound reaches them as
  // blipSample plus 1 and plus 2.
  load("cross.wav");
  load("timeout.wav");
}
