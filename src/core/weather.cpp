// Rally weather: the per-rally percentile tables, the roll of every stage's conditions,
// stage temperatures, the two late-stage flags, the weather menu and stage times of day.
#include "core/weather.h"

#include "core/gameinfo.h"
#include "host/clock.h"
#include "host/util.h"

namespace {

// Row numbers in the tables below, equal to the value of Session_GetRally.
// Session_RollRallyWeatherRanges singles out these two rallies.
constexpr int kRallyUk = 7;
constexpr int kRallyIta = 6;

// Entry k of a day is the kind for a draw in percentile 10k to 10k+9.
constexpr uint8_t kWeatherTable[kWeatherRallyCount][kWeatherTableSize] = {
    {0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3},
    {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 0, 0, 0, 0, 1, 1, 1, 1, 2, 4},
    {0, 0, 1, 1, 2, 2, 6, 6, 7, 7, 0, 1, 1, 2, 2, 2, 6, 7, 7, 8, 1, 2, 2, 6, 7, 7, 7, 7, 8, 8},
    {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 1, 1, 1, 2, 3, 0, 0, 0, 0, 0, 1, 1, 1, 2, 4},
    {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 2, 4, 0, 0, 0, 0, 0, 1, 1, 2, 2, 4},
    {0, 0, 1, 1, 1, 1, 1, 2, 2, 3, 1, 0, 1, 1, 1, 2, 2, 2, 3, 4, 1, 0, 1, 1, 2, 2, 2, 3, 4, 5},
    {1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 2, 2, 2, 2, 3, 3, 4, 4, 4, 5},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

// Indexed by the previous kind as drawn, but measured on the collapsed scale of 0-5: after kind 2
// the next section may differ by up to 3, after kind 0 by up to 2.
constexpr int kLargestStep[kWeatherKindCount] = {2, 2, 3, 2, 2, 3, 2, 2, 3};
// Indexed by kind. Factor 0 adds no extra repeats to a spell; factor 1 adds either none or two,
// with the choice made in RollSections.
constexpr int kSpellFactor[kWeatherKindCount] = {0, 0, 1, 1, 1, 1, 0, 1, 1};

// Degrees, 16.16.
constexpr int32_t kMiddayBase[kWeatherRallyCount] = {5, 15, 7, -10, 15, 20, 10, 7, 7};
// The part added to the base under a clear sky, scaled down as cloud grows. Row 0 therefore has a
// midday between 5 and 20 degrees. These four tables hold whole degrees and are shifted up by 16
// bits where they are used.
constexpr int32_t kMiddayRange[kWeatherRallyCount] = {15, 20, 20, 15, 15, 20, 15, 10, 20};
constexpr int32_t kNightBase[kWeatherRallyCount] = {-5, 5, 0, -15, 5, 10, 0, -5, 5};
constexpr int32_t kNightRange[kWeatherRallyCount] = {10, 10, 10, 15, 10, 10, 10, 12, 10};

// Start and end hour of stages 0-10.
constexpr uint8_t kStageHours[kWeatherRallyCount][kWeatherTimedStages][2] = {
    {{6, 9}, {12, 12}, {14, 16}, {16, 17}, {8, 8}, {12, 13}, {15, 16}, {21, 21}, {8, 10}, {12, 13}, {15, 15}},
    {{7, 9}, {13, 15}, {15, 15}, {19, 19}, {9, 10}, {12, 13}, {14, 16}, {18, 18}, {7, 7}, {9, 11}, {17, 17}},
    {{10, 11}, {12, 13}, {15, 16}, {17, 17}, {8, 9}, {14, 15}, {15, 15}, {19, 19}, {6, 9}, {15, 15}, {18, 18}},
    {{9, 9}, {13, 13}, {14, 15}, {19, 19}, {11, 11}, {12, 14}, {15, 16}, {21, 21}, {8, 9}, {12, 13}, {18, 18}},
    {{7, 9}, {13, 15}, {15, 15}, {19, 19}, {11, 12}, {12, 13}, {14, 16}, {17, 19}, {6, 9}, {13, 13}, {9, 9}},
    {{6, 9}, {12, 12}, {14, 16}, {16, 17}, {8, 8}, {12, 13}, {15, 16}, {18, 19}, {8, 10}, {21, 21}, {10, 10}},
    {{7, 9}, {13, 15}, {15, 15}, {19, 19}, {9, 10}, {12, 13}, {14, 16}, {18, 18}, {7, 7}, {9, 11}, {16, 16}},
    {{8, 10}, {11, 13}, {16, 16}, {18, 19}, {6, 8}, {12, 12}, {13, 13}, {21, 21}, {6, 7}, {12, 13}, {18, 18}},
    {{12, 12}, {12, 12}, {12, 12}, {12, 12}, {12, 12}, {12, 12}, {12, 12}, {12, 12}, {12, 12}, {12, 12}, {12, 12}},
};

// Indexed by challenge number 0-2; StageTime supplies noon for number 3.
constexpr int kChallengeHours[3] = {10, 12, 16};
// Times of day are the hour times 100, so this is eight in the evening.
constexpr int kChampionshipEndTime = 2000;

// Start and end kind of each stage. The index is 4 x day + place in the day, so day 1 holds stages
// 4-7; the stage tables below share it.
int32_t gaStageWeather[kWeatherStageCount][2];
uint32_t gaWeatherKinds[kWeatherStageCount];
// Stage temperatures in whole degrees, written by Session_ComputeTemperatures and read through
// Session_GetWeatherFlags.
int8_t gaWeatherBytes[kWeatherStageCount];
// These two hold 0 or 1 per stage, not percentiles; the percentile window that decides them is
// thrown away after the roll.
uint32_t gaWeatherRangeLow[kWeatherStageCount];
uint32_t gaWeatherRangeHigh[kWeatherStageCount];
int gbWeatherFixed;
int gnFixedWeatherKind;
uint8_t gaWeatherMenuKinds[kWeatherMenuMaxKinds];
int gnWeatherMenuKindCount;
// Handed out by Session_GetStageWeather when there is no stage pair to give, so its callers need
// no null check.
int32_t gaNoWeather[2];

// A rally outside the tables reads the last row, whose conditions are neutral.
int RallyRow() {
  const int r = Session_GetRally();
  return r < kWeatherRallyCount ? r : kWeatherRallyCount - 1;
}

// Keeps a kind usable as an index into the tables that have kWeatherKindCount entries.
int ClampKind(int kind) { return kind < 0 ? 0 : (kind >= kWeatherKindCount ? kWeatherKindCount - 1 : kind); }

// Undoes the hour times 100. A stage without a table entry has time 0 and so hour 0, which counts
// as night in the temperatures but is not above 20.
int StartHour(int rally, int stage) { return Session_GetStageTimeOfDay(rally, stage, 0) / 100; }

// A percentile 0-100 from one draw: 100 x (rand / 32767) in 16.16, whole part.
int DrawFraction() { return static_cast<int>((static_cast<int64_t>(Util_Random()) << 16) / 32767); }
// Drops the fraction: 32768, one half, gives 50. The largest draw gives 65536 and so 100, one more
// than the last percentile, which EntryIndex has to absorb.
int PercentOf(int fraction) { return (fraction * 100) >> 16; }

struct Window {
  int lo;  // inclusive
  int hi;  // exclusive
};

// The percentiles around c; the top is capped so no percentile above 99 can vote.
Window MakeWindow(int c, int loOffset, int hiOffset) {
  Window w{c - loOffset, c + hiOffset};
  if (w.lo < 0) {
    // The two ends cannot both need trimming: the offsets are at most 20, so a window that starts
    // below 0 ends well before 99. Centre 5 with offsets 10 and 8 becomes 0 to 13.
    w.lo = 0;
  } else if (w.hi >= 99) {
    // The end is exclusive, so 100 still counts percentile 99. Centre 95 with offsets 10 and 8
    // gives 85 to 103, cut to 85 to 100.
    w.hi = 100;
  }
  return w;
}

// Ten percentiles share one table entry: 40-49 give entry 4. A percentile of 100 would give 10,
// one past the day's row, so it is held at 9.
int EntryIndex(int percent) {
  const int i = percent / 10;
  return i < 0 ? 0 : (i > 9 ? 9 : i);
}

void SetStagePair(int stage, int start, int end) {
  gaStageWeather[stage][0] = start;
  gaStageWeather[stage][1] = end;
}

// The kind one section may reach from the previous one: the collapsed change is held to
// the previous kind's largest step, and lands on the second scale when either kind is on it.
int LimitStep(int previous, int drawn) {
  const int p = Weather_Collapse(previous);
  const int w = kLargestStep[ClampKind(previous)];
  int diff = Weather_Collapse(drawn) - p;
  if (diff < -w) diff = -w;
  if (diff > w) diff = w;
  int kind = p + diff;
  // Kinds 0-2 belong to both scales and stay as they are; from 3 up the second scale lies three
  // higher. From 2 to a drawn 8 the change is 3, which is allowed, so 5 becomes 8. From 0 to a
  // drawn 7 the change is cut to 2 and the result is plain 2.
  if ((previous >= 6 || drawn >= 6) && kind >= 3) kind += 3;
  return kind;
}

// Finds where in the day's row a limited kind belongs, comparing collapsed kinds so that both
// scales match. In 0, 0, 1, 1, 2, 2, 6, 6, 7, 7 kind 2 gives entry 4. If no entry reaches the
// kind, the last one is used.
int FirstEntryAtOrAbove(const uint8_t* dayTable, int kind) {
  const int c = Weather_Collapse(kind);
  for (int i = 0; i < 10; ++i) {
    if (Weather_Collapse(dayTable[i]) >= c) return i;
  }
  return 9;
}

// Rolls a day as a chain in which each new section depends on the one before it. A rolled section
// may start a spell, during which the following sections repeat both its kind and its percentile
// without a new draw.
void RollSections(const uint8_t* dayTable, WeatherSection* sections) {
  int spell = 0;
  for (int j = 0; j < kWeatherSectionsPerDay; ++j) {
    if (spell > 0) {
      sections[j] = sections[j - 1];
      --spell;
      continue;
    }
    const int f = DrawFraction();
    int percent = PercentOf(f);
    const int drawn = dayTable[EntryIndex(percent)];  // floor(10 f), at most 9
    int kind = drawn;
    if (j > 0) {
      kind = LimitStep(sections[j - 1].kind, drawn);
      // A limited kind no longer fits the percentile that was drawn. A new one is taken from the
      // matching table entry, 40-49 for entry 4, because Session_RollDominantKinds later centres
      // its vote on this number.
      if (kind != drawn) percent = 10 * FirstEntryAtOrAbove(dayTable, kind) + Util_Random() % 10;
    }
    sections[j] = WeatherSection{kind, percent};
    // The first section is repeated 0 or 2 times, a later one 1 or 3 times; the larger number
    // needs a spell factor of 1. A spell still running when the day ends is dropped, since the
    // count is local to the call.
    spell = (j > 0 ? 1 : 0) + 2 * (Util_Random() % (kSpellFactor[ClampKind(kind)] + 1));
  }
}

void FillFixed(int kind) {
  for (int n = 0; n < kWeatherStageCount; ++n) {
    SetStagePair(n, kind, kind);
    gaWeatherKinds[n] = static_cast<uint32_t>(kind);
    gaWeatherRangeLow[n] = 0;
    gaWeatherRangeHigh[n] = 0;
  }
  // Temperatures are derived from the stage pairs, so they are computed only after the pairs have
  // been written.
  for (int d = 0; d < 3; ++d) Session_ComputeTemperatures(d);
}

}  // namespace

// Maps both scales onto one strength from 0 to 5: kinds 6, 7 and 8 count as 3, 4 and 5.
int Weather_Collapse(int kind) { return kind >= 6 ? kind - 3 : kind; }

// Only stores the choice. It takes effect at the next Session_RollRallyWeather, and there only in
// game modes 2 and 9.
void Session_SetFixedWeather(int flag, int kind) {
  gbWeatherFixed = flag;
  gnFixedWeatherKind = kind;
}
int Session_IsWeatherFixed() { return gbWeatherFixed != 0; }
int Session_GetFixedWeatherKind() { return gnFixedWeatherKind; }

// Rolls a whole rally, day by day: sections first, then each stage's pair, dominant kind and
// temperature. Late stages are then overwritten with night, and the two flags come last because
// they test the finished pairs. Fixed weather bypasses all of this, including the reseeding.
void Session_RollRallyWeather() {
  const int mode = GameInfo_GetGameMode();
  if ((mode == 2 || mode == 9) && gbWeatherFixed) {
    FillFixed(gnFixedWeatherKind);
    return;
  }
  Util_SetRandomSeed(Util_ClockSeed(static_cast<uint32_t>(Host_GetTicks())));
  // Two local racers who take turns are not on the stage together, so they do not count as split
  // screen.
  const bool splitScreen = Session_GetLocalRacerCount() == 2 && !GameInfo_GetTakeTurns();
  const uint8_t* table = Session_GetRallyWeatherTable();
  for (int d = 0; d < 3; ++d) {
    const uint8_t* day = table + 10 * d;
    WeatherSection sections[kWeatherSectionsPerDay];
    // A time trial leaves the sections undrawn: the whole day gets the first entry of its row, so
    // start and end conditions are equal.
    if (Session_IsTimeTrial()) {
      for (WeatherSection& s : sections) s = WeatherSection{day[0], 0};
    } else {
      RollSections(day, sections);
    }
    // The third day has two stages, which use sections 0-3. The rest are cleared before the pairs
    // are taken from them, so stage numbers 10 and 11 get kind 0.
    if (d == 2) {
      for (int j = 4; j < kWeatherSectionsPerDay; ++j) sections[j] = WeatherSection{0, 0};
    }
    for (int k = 0; k < 4; ++k) {
      // Stage k of the day starts in section 2k and normally ends in 2k + 1, so stage 1 uses
      // sections 2 and 3. In split screen the end is the start section again, and the conditions
      // stay constant through the stage.
      const WeatherSection& end = sections[splitScreen ? 2 * k : 2 * k + 1];
      SetStagePair(4 * d + k, sections[2 * k].kind, end.kind);
    }
    Session_RollDominantKinds(d, day, sections);
    Session_ComputeTemperatures(d);
  }
  const int rally = RallyRow();
  for (int n = 0; n < kWeatherTimedStages; ++n) {
    // A start hour of 21, as on stage 7 of row 0, forces the night kind. This comes after the
    // temperatures, which therefore still reflect the cloud that was rolled.
    if (StartHour(rally, n) > 20) {
      SetStagePair(n, kWeatherNight, kWeatherNight);
      gaWeatherKinds[n] = kWeatherNight;
    }
  }
  Session_RollRallyWeatherRanges();
}

void Session_SetAllWeather(int kind) { FillFixed(kind); }

// Works out the four temperatures of a day from cloud and start hour. With kinds 2 and 3 in row 0,
// cloud is one half, night is 0 degrees and midday 12.5; the start hour then selects a point
// between the two. Needs the day's pairs in gaStageWeather.
void Session_ComputeTemperatures(int day) {
  if (day < 0 || day > 2) return;
  const int rally = RallyRow();
  for (int k = 0; k < 4; ++k) {
    const int n = 4 * day + k;
    const int sum = Weather_Collapse(gaStageWeather[n][0]) + Weather_Collapse(gaStageWeather[n][1]);
    // Two collapsed kinds add up to at most 10, so dividing by 10 gives 0 for a clear sky and 1.0
    // for the heaviest pair.
    int32_t cloud = (sum << 16) / 10;
    if (cloud < 0) cloud = 0;
    if (cloud > kFxOne) cloud = kFxOne;
    const int32_t clear = kFxOne - cloud;
    const int32_t night = Math_FxAdd(kNightBase[rally] << 16, Math_FxMul(kNightRange[rally] << 16, clear));
    const int32_t midday = Math_FxAdd(kMiddayBase[rally] << 16, Math_FxMul(kMiddayRange[rally] << 16, clear));
    // Stages beyond the table (the third day has only two) count as night.
    const int h = StartHour(rally, n);
    int32_t t = night;
    if (h >= 6 && h <= 11) {
      // The morning climbs in sevenths, from 1/7 of the way at hour 6 to 6/7 at hour 11, and so
      // meets the midday value at 12.
      t = Math_FxAdd(night, Math_FxMul(((h - 5) << 16) / 7, Math_FxSub(midday, night)));
    } else if (h >= 12 && h <= 16) {
      t = midday;
    } else if (h >= 17 && h <= 20) {
      // The evening falls back in fifths: hour 17 is 1/5 of the way to night, hour 20 is 4/5. With
      // night 0 and midday 12.5, hour 17 gives about 10 degrees.
      t = Math_FxAdd(midday, Math_FxMul(((h - 16) << 16) / 5, Math_FxSub(night, midday)));
    }
    // The shift rounds down, so 12.5 is stored as 12 and -0.5 as -1.
    gaWeatherBytes[n] = static_cast<int8_t>(t >> 16);
  }
}

// Finds the prevailing kind of each stage by a vote among the percentiles around its second
// section. In row 0, day 0, centre 75 with both offsets 10 covers 65-84: five votes for kind 1 and
// fifteen for kind 2, so 2 wins.
void Session_RollDominantKinds(int day, const uint8_t* dayTable, const WeatherSection* sections) {
  if (day < 0 || day > 2 || !dayTable || !sections) return;
  for (int k = 0; k < 4; ++k) {
    const int c = sections[2 * k + 1].percent;
    const int loOffset = Util_Random() % 20 + 1;
    const int hiOffset = Util_Random() % 20 + 1;
    const Window w = MakeWindow(c, loOffset, hiOffset);
    int votes[kWeatherKindCount] = {};
    for (int p = w.lo; p < w.hi; ++p) ++votes[ClampKind(dayTable[EntryIndex(p)])];
    int best = 0;
    for (int kind = 1; kind < kWeatherKindCount; ++kind) {
      // The comparison is strict, so a tie goes to the lower kind.
      if (votes[kind] > votes[best]) best = kind;
    }
    gaWeatherKinds[4 * day + k] = (day == 2 && k >= 2) ? 0u : static_cast<uint32_t>(best);
  }
}

// Sets the two flags for stages of two rallies that are night at both ends although they start no
// later than hour 20. Stages forced to night by their hour are left at 0, as is everything else.
void Session_RollRallyWeatherRanges() {
  for (int n = 0; n < kWeatherStageCount; ++n) {
    gaWeatherRangeLow[n] = 0;
    gaWeatherRangeHigh[n] = 0;
  }
  const int rally = Session_GetRally();
  for (int n = 0; n < kWeatherTimedStages; ++n) {
    const bool eligible = (rally == kRallyUk && (n <= 3 || n >= 8)) ||
                          (rally == kRallyIta && (n == 2 || n == 5 || n == 7));
    if (!eligible || gaStageWeather[n][0] != kWeatherNight || gaStageWeather[n][1] != kWeatherNight ||
        StartHour(rally, n) > 20)
      continue;
    const int c = PercentOf(DrawFraction());
    gaWeatherRangeLow[n] = c > 80 ? 1u : 0u;
    const int loOffset = Util_Random() % 20 + 1;
    // The upper offset is 0-19 here, where the vote above uses 1-20.
    const int hiOffset = Util_Random() % 20;
    const Window w = MakeWindow(c, loOffset, hiOffset);
    // True when the window reaches percentile 0 or goes beyond 81. Centre 70 with offsets 5 and 15
    // covers 65-84, so this flag is 1 while the low flag, which needs a centre above 80, stays 0.
    const bool outside = w.lo < w.hi && (w.lo < 1 || w.hi - 1 > 81);
    gaWeatherRangeHigh[n] = outside ? 1u : 0u;
  }
}

// Lists the distinct kinds of the rally's three days in ascending order, up to
// kWeatherMenuMaxKinds. Row 3 gives 0, 1, 2, 6, 7, 8. The list belongs to the rally selected at
// the time of the call and has to be collected again after a change.
void Session_CollectWeatherKinds() {
  bool seen[256] = {};
  for (int i = 0; i < kWeatherTableSize; ++i) seen[Session_GetRallyWeatherTable()[i]] = true;
  gnWeatherMenuKindCount = 0;
  for (int kind = 0; kind < 256 && gnWeatherMenuKindCount < kWeatherMenuMaxKinds; ++kind) {
    if (seen[kind]) gaWeatherMenuKinds[gnWeatherMenuKindCount++] = static_cast<uint8_t>(kind);
  }
}

int Session_GetWeatherKindCount() { return gnWeatherMenuKindCount; }
const uint8_t* Session_GetWeatherKindList() { return gaWeatherMenuKinds; }
const uint8_t* Session_GetRallyWeatherTable() { return kWeatherTable[RallyRow()]; }

int32_t* Session_GetStageWeather(int n) {
  if (Session_IsChallengeMode() || n < 0 || n >= kWeatherStageCount) {
    // Cleared at each use, because the pointer returned is writable and an earlier caller may have
    // stored something in the pair.
    gaNoWeather[0] = 0;
    gaNoWeather[1] = 0;
    return gaNoWeather;
  }
  return gaStageWeather[n];
}

// The pointer leads into the live table, so a write through it changes the stage. Outside the
// table this and the three getters below return null, unlike Session_GetStageWeather.
uint32_t* Session_GetWeatherRangeLow(int n) {
  return n >= 0 && n < kWeatherStageCount ? &gaWeatherRangeLow[n] : nullptr;
}
uint32_t* Session_GetWeatherRangeHigh(int n) {
  return n >= 0 && n < kWeatherStageCount ? &gaWeatherRangeHigh[n] : nullptr;
}
int8_t* Session_GetWeatherFlags(int n) { return n >= 0 && n < kWeatherStageCount ? &gaWeatherBytes[n] : nullptr; }
uint32_t* Session_GetWeatherKinds(int n) {
  return n >= 0 && n < kWeatherStageCount ? &gaWeatherKinds[n] : nullptr;
}

namespace {
// Challenge mode is tested first, then the end of a championship, and only then the stage table.
// The first two have a single time, so start and end are equal there.
int StageTime(int which) {
  if (Session_IsChallengeMode()) {
    // Challenge number 3 fits the field but has no time of its own; it starts at noon.
    const int c = Session_GetChallengeNumber();
    return 100 * (c < 3 ? kChallengeHours[c] : 12);
  }
  if (Session_IsChampionshipEnd()) return kChampionshipEndTime;
  return Session_GetStageTimeOfDay(Session_GetRally(), Session_GetStage(), which);
}
}  // namespace

int Session_GetStageStartTime() { return StageTime(0); }
int Session_GetStageEndTime() { return StageTime(1); }

int Session_GetStageTimeOfDay(int rally, int stage, int which) {
  if (rally < 0 || rally >= kWeatherRallyCount || stage < 0 || stage >= kWeatherTimedStages) return 0;
  // Row 0, stage 0 gives 600 for the start and 900 for the end; a nonzero selector means the end.
  return 100 * kStageHours[rally][stage][which ? 1 : 0];
}

int32_t Session_MultiplyRounded(float a, float b) {
  // The casts keep the low 32 bits of the rounded product, so a wider result wraps instead of
  // stopping at the limit.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Fx_RoundToInt(Fx_MulF(a, b)))));
}

int Session_GetStageTemperature(int n) {
  const int8_t* t = Session_GetWeatherFlags(n);
  // A stage outside the table reads as 0, which looks the same as a real temperature of 0 degrees.
  return t ? *t : 0;
}
