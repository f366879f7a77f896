// The rival drivers of a rally stage: their ratings, section and split times made at
// stage start from the stage's rival table, the local players' real times entered as
// they cross the lines, and the heats of the two-lane stage.
#include <cstdio>
#include <cstring>

#include "core/debug_log.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/session.h"
#include "host/host.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/route.h"

namespace {

// Builds a board of split times for the computer drivers at stage start and mixes the players'
// real times into it during the run. Rivals_LoadTable reads the rival table; Rivals_BeginStage
// rates the drivers, makes a set of times per slot, and gives the best finish to the best rating.
// Then it sets up either the heats of a super special race or the turns. Rivals_RegisterSplits
// afterwards enters real times through Rivals_EnterTime, and the queries read the same board in
// gsRivalTimes. The random draws follow one seed, so their order is part of the result.
constexpr int kDrivers = 16;
constexpr int kSplits = 10;
constexpr int kHeats = 8;
constexpr int kMaxFinish = kSplits - 1;
constexpr int32_t kOne = 65536;

// A driver and the slot holding its times are different numbers. At a split, arrival and
// slotAtPlace are read at the same place: the first names the driver there, the second the entry
// of splitTime with its time. place is the way back from a driver to its place.
struct RivalTimes {
  int32_t computerCount;
  int8_t humanDriver[kDrivers];
  int8_t arrival[kSplits][kDrivers];      // drivers in the order of their times
  int8_t place[kSplits][kDrivers];        // each driver's place
  int8_t slotAtPlace[kSplits][kDrivers];  // the slot whose time stands at each place
  int8_t arrivalCount[kSplits];
  int32_t splitTime[kSplits][kDrivers];  // per slot, 16.16 from the start
};

struct RivalState {
  RivalTable table;
  uint8_t loaded;
  int8_t heatDriver[kHeats][2];
  int8_t opponentSlot[kHeats];
  // Set when a car finishes, so that it enters no more times.
  uint8_t splitDone[8];
  int32_t seed;
  float heatPace[kHeats][2];
  int32_t referenceTime[2];
  uint8_t carsInTurn[8];
  int8_t turnDriver[16];  // two per turn; a turn of more cars runs on into the next
  int32_t knockoutHeat;
  // What the stage start worked out on the way.
  int32_t rating[kDrivers];
  int32_t sectionTime[kSplits][kDrivers];  // from the weather blend
  int32_t variedTime[kSplits][kDrivers];
  int32_t shareBefore[kSplits], shareAfter[kSplits], shareInside[kSplits];
  int32_t change[kSplits + 1];
};

// Human i has driver 15 - i, so humans take the end of the list and computers stay at 0 to
// computerCount - 1.
RivalTimes gsRivalTimes = [] {
  RivalTimes t{};
  t.computerCount = kDrivers;
  for (int i = 0; i < kDrivers; ++i) t.humanDriver[i] = static_cast<int8_t>(15 - i);
  return t;
}();
RivalState gsRivals{};

const char kSurnames[kDrivers][20] = {
    "marwick",   "tollander", "brisquet", "okonsky",  "haverlund", "delacroy", "vennholt", "ruskell",
    "ambrosetti", "kjeldgaard", "petrucel", "sandoval", "wexley",   "fennimore", "lindqvast", ""};
const char kCodes[kDrivers][4] = {"zep", "tol", "bri", "oko", "hvl", "dcy", "vnh", "rsk",
                                  "amb", "kjd", "ptr", "snd", "wxl", "fnm", "lqv", ""};

// A 16.16 product, taken through 64 bits so that it does not overflow before the shift: 98304
// (1.5) x 131072 (2.0) gives 196608 (3.0).
int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} * b) >> 16); }

// A Util_Random result as 0 to 1.0.
int32_t RandomUnit() {
  const int64_t r = Util_Random();
  // The divisor is 32767 x 65536, so 32767 gives exactly 65536 and 16384 gives 32769.
  return static_cast<int32_t>((r * kOne * kOne) / 2147418112);
}

bool ValidDriver(int d) { return d >= 0 && d < kDrivers; }
bool ValidSplit(int s) { return s >= 0 && s < kSplits; }

int FinishSplit() { return Stage_GetFinishLineIndex(); }
bool FinishInTables() { return FinishSplit() >= 0 && FinishSplit() <= kMaxFinish; }

int PlayerCount() {
  const int h = GameInfo_GetPlayerCount();
  return h < 1 ? 1 : h > 4 ? 4 : h;
}

// Entries 0..n-1 from the identity, swapped whenever a later value is strictly better.
void ExchangeOrder(int8_t* order, int n, const int32_t* value, bool highestFirst) {
  // The values stay where they are and only the indices move. Entries from n on are left alone,
  // which keeps the humans' slots in place.
  for (int i = 0; i < n; ++i) order[i] = static_cast<int8_t>(i);
  for (int p = 0; p + 1 < n; ++p) {
    for (int k = p + 1; k < n; ++k) {
      const int32_t a = value[order[p]], b = value[order[k]];
      if (highestFirst ? b > a : b < a) {
        const int8_t t = order[p];
        order[p] = order[k];
        order[k] = t;
      }
    }
  }
}

void ResetBoard() {
  RivalTimes& t = gsRivalTimes;
  std::memset(t.humanDriver, 0, sizeof t.humanDriver);
  t.computerCount = kDrivers;
  // No split keeps arrivals of an earlier board.
  std::memset(t.arrivalCount, 0, sizeof t.arrivalCount);
  for (int s = 0; s < kSplits; ++s) {
    for (int i = 0; i < kDrivers; ++i) {
      t.arrival[s][i] = t.place[s][i] = t.slotAtPlace[s][i] = static_cast<int8_t>(i);
      t.splitTime[s][i] = 0;
    }
  }
}

}  // namespace

// ---- The stage start's steps ----

// Each driver's rating leans to its wet rating by the wetness over the share of the route
// before, inside and after the weather change.
void Rivals_ComputeRatings(int32_t f, int32_t e, int32_t p0, int32_t p1) {
  const int64_t length = int64_t{Race_GetRoutePointCount()} * kOne;
  // With 200 route points and the change from point 50 to 150, before and after are 16384 each and
  // inside is 32768. The remainder goes to inside, so the three add up to exactly 1.0 in spite of
  // rounding.
  const int32_t before = length > 0 ? static_cast<int32_t>((int64_t{p0} * kOne) / length) : 0;
  const int32_t after = length > 0 ? static_cast<int32_t>(((length - p1) * kOne) / length) : 0;
  const int32_t inside = kOne - before - after;
  // g is the dry part inside the change, one minus the mean of the two wetness values. From f = 0
  // to e = 65536 it is 32768; in that 200-point case a driver with dry 10 and wet 20 gets base +
  // 15.
  const int32_t g = (131072 - f - e) / 2;
  for (int d = 0; d < kDrivers; ++d) {
    const RivalDriverRecord& r = gsRivals.table.drivers[d];
    const int32_t o = r.dry * kOne, w = r.wet * kOne;
    const int64_t sum = int64_t{r.base} * kOne + Mul(before, Mul(w, f)) + Mul(before, Mul(o, kOne - f)) +
                        Mul(after, Mul(w, e)) + Mul(after, Mul(o, kOne - e)) + Mul(inside, Mul(o, g)) +
                        Mul(inside, Mul(w, kOne - g));
    gsRivals.rating[d] = static_cast<int32_t>(sum);
  }
}

void Rivals_SpreadRatings() {
  for (int d = 0; d < kDrivers; ++d) {
    const RivalDriverRecord& r = gsRivals.table.drivers[d];
    const int64_t rho = RandomUnit();
    // Runs from spreadB at 0 to spreadA at 1.0: with -2 and 4, a draw of one half adds 1. The
    // humans' drivers draw too, so the number of players does not shift the later draws.
    const int64_t spread = int64_t{r.spreadB} * kOne + ((int64_t{r.spreadA - r.spreadB} * kOne * rho) >> 16);
    gsRivals.rating[d] = static_cast<int32_t>(gsRivals.rating[d] + spread);
  }
  const int f = FinishSplit();
  // Only a ranking of the computer drivers so far, parked in the finish row until
  // Rivals_AssignDrivers turns it into places with times.
  ExchangeOrder(gsRivalTimes.arrival[f], gsRivalTimes.computerCount, gsRivals.rating, true);
}

// The share of each section before, inside and after the weather change, and how far
// the change has gone at each line.
void Rivals_ComputeSectionWeather(int32_t p0, int32_t p1) {
  const int f = FinishSplit();
  RivalState& r = gsRivals;
  r.change[0] = 0;
  if (f <= 0) return;
  int32_t line[kSplits];
  for (int i = 0; i <= f; ++i) line[i] = Stage_GetTimingLinePosition(i);
  // b and a are the lines that end the sections where the change begins and ends. Each test
  // includes just one of a section's two border lines, so a position exactly on a line belongs to
  // one section.
  int b = f, a = f;
  for (int i = f; i >= 1; --i) {
    if (line[i - 1] <= p0 && p0 < line[i]) b = i;
    if (line[i - 1] < p1 && p1 <= line[i]) a = i;
  }
  int64_t insideSum = 0;
  for (int s = 0; s < f; ++s) {
    // Lines at 0, 100, 200 and 300 with the change from 50 to 150 give b = 1 and a = 2. Section 0
    // is half before and half inside, section 1 half inside and half after, section 2 all after;
    // change then reads 0, 0.5, 1.0 and 1.0 at the four lines.
    const int64_t ls = int64_t{line[s + 1]} - line[s];
    const int64_t before = s + 1 < b ? ls : s + 1 == b ? int64_t{p0} - line[s] : 0;
    const int64_t after = s + 1 < a ? 0 : s + 1 == a ? int64_t{line[a]} - p1 : ls;
    // Two lines on one point make an empty section: it lies inside the change.
    r.shareBefore[s] = ls > 0 ? static_cast<int32_t>(before * kOne / ls) : 0;
    r.shareAfter[s] = ls > 0 ? static_cast<int32_t>(after * kOne / ls) : 0;
    r.shareInside[s] = static_cast<int32_t>(int64_t{kOne} - r.shareBefore[s] - r.shareAfter[s]);
    insideSum += ls - before - after;
    r.change[s + 1] = p1 > p0 ? static_cast<int32_t>(insideSum * kOne / (int64_t{p1} - p0)) : 0;
  }
}

void Rivals_ComputeSectionTimes(int32_t f, int32_t e) {
  RivalState& r = gsRivals;
  for (int s = 0; s < FinishSplit(); ++s) {
    // The mean wetness inside the section is f plus e - f times the average of change at its two
    // ends. From dry to fully wet, with change going from 0.5 to 1.0, it is 0.75; a section half
    // inside and half after, dry 100 s and wet 120 s, then takes 117.5 s.
    const int32_t mean = static_cast<int32_t>(
        (int64_t{Mul(r.change[s], e - f)} + 2 * int64_t{f} + Mul(r.change[s + 1], e - f)) / 2);
    for (int d = 0; d < kDrivers; ++d) {
      const int32_t dry = r.table.dry[s][d], wet = r.table.wet[s][d];
      const int64_t t = int64_t{Mul(Mul(kOne - f, r.shareBefore[s]), dry)} + Mul(Mul(f, r.shareBefore[s]), wet) +
                        Mul(Mul(kOne - e, r.shareAfter[s]), dry) + Mul(Mul(e, r.shareAfter[s]), wet) +
                        Mul(Mul(wet, r.shareInside[s]), mean) + Mul(Mul(dry, r.shareInside[s]), kOne - mean);
      r.sectionTime[s][d] = static_cast<int32_t>(t);
    }
  }
}

namespace {
int32_t DifficultyFactor() {
  // In 16.16 these are about 0.66, 1.0 and 1.6, and Rivals_VarySectionTimes uses them as
  // percentages: a higher difficulty setting leaves less to chance in the times.
  switch (GameInfo_GetDifficulty()) {
    case 2: return 43253;
    case 1: return 65536;
    default: return 104857;
  }
}
}  // namespace

void Rivals_VarySectionTimes() {
  RivalState& r = gsRivals;
  const int f = FinishSplit();
  const int32_t k = DifficultyFactor();
  const bool twoLane = Session_IsSuperSpecialStage() != 0;
  const int32_t amplitude = twoLane ? k / 2 : 3 * k;
  int32_t bound[kSplits + 1] = {};
  if (f >= 1) {
    bound[f] = k;
    bound[1] = 3 * k;
    // The allowed drift falls evenly from 3k percent at the first line to k percent at the finish.
    // With f = 5 and k = 1.0 the lines get 3, 2.5, 2, 1.5 and 1. The division is reached only with
    // f of 3 or more, so f - 1 is never zero there.
    for (int i = 2; i <= f - 1; ++i) {
      const int32_t step = static_cast<int32_t>((int64_t{2 * k} * kOne) / (int64_t{f - 1} * kOne));
      bound[i] = 3 * k - step * (i - 1);
    }
  }
  for (int d = 0; d < kDrivers; ++d) {
    int64_t tableSum = 0, variedSum = 0;
    for (int s = 0; s < f; ++s) {
      const int32_t t = r.sectionTime[s][d];
      tableSum += t;
      const int64_t running = variedSum + t;
      const int64_t rho = RandomUnit();
      const int64_t a = (int64_t{t / 100} * amplitude) >> 16;
      // A swing between -a and +a. For 60 s and 3 percent a is about 1.8 s, and a draw of 0.25
      // gives -0.9 s.
      int64_t delta = ((2 * a * rho) >> 16) - a;
      if (!twoLane) {
        // The limit holds for the running total, not for the section: after 300 s at a bound of 1
        // percent, the varied total stays within about 3 s of the table. What goes beyond is taken
        // off this section.
        const int64_t lim = (int64_t{bound[s + 1] / 100} * tableSum) >> 16;
        const int64_t excess = running + delta - tableSum - lim;
        if (excess > 0) delta -= excess;
        const int64_t shortfall = running + delta - tableSum + lim;
        if (shortfall < 0) delta -= shortfall;
      }
      r.variedTime[s][d] = static_cast<int32_t>(t + delta);
      variedSum += r.variedTime[s][d];
    }
  }
}

void Rivals_AccumulateSplits() {
  RivalTimes& t = gsRivalTimes;
  const int f = FinishSplit();
  for (int s = 0; s < kSplits; ++s) {
    for (int d = 0; d < kDrivers; ++d) {
      t.splitTime[s][d] = s == 0 || s > f ? 0 : t.splitTime[s - 1][d] + gsRivals.variedTime[s - 1][d];
    }
  }
}

// The computer drivers' slots at every split up to the finish, fastest first.
void Rivals_BuildSplitTimes(int32_t f, int32_t e, int32_t p0, int32_t p1) {
  Rivals_ComputeSectionWeather(p0, p1);
  Rivals_ComputeSectionTimes(f, e);
  Rivals_VarySectionTimes();
  Rivals_AccumulateSplits();
  RivalTimes& t = gsRivalTimes;
  for (int s = 0; s <= FinishSplit(); ++s) ExchangeOrder(t.slotAtPlace[s], t.computerCount, t.splitTime[s], false);
}

namespace {
void FillHumanPlaces(int s) {
  RivalTimes& t = gsRivalTimes;
  // Humans have no time yet. They wait at the places of their own numbers behind the computers,
  // outside arrivalCount, until Rivals_EnterTime puts them in.
  for (int k = t.computerCount; k < kDrivers; ++k) t.arrival[s][k] = t.place[s][k] = static_cast<int8_t>(k);
}

}  // namespace

// Each computer driver keeps the slot whose finish time ranks as its rating does.
void Rivals_AssignDrivers() {
  RivalTimes& t = gsRivalTimes;
  const int f = FinishSplit();
  int8_t driverOfSlot[kDrivers];
  for (int i = 0; i < kDrivers; ++i) driverOfSlot[i] = static_cast<int8_t>(i);
  for (int k = 0; k < t.computerCount; ++k) {
    const int8_t driver = t.arrival[f][k];
    // If driver 7 has the best rating and slot 3 the fastest finish, driver 7 owns slot 3. The
    // earlier splits are then named through driverOfSlot, so a driver's times come from one slot
    // all along the stage.
    driverOfSlot[t.slotAtPlace[f][k]] = driver;
    t.place[f][driver] = static_cast<int8_t>(k);
  }
  FillHumanPlaces(f);
  for (int s = 1; s < f; ++s) {
    for (int k = 0; k < t.computerCount; ++k) {
      const int8_t driver = driverOfSlot[t.slotAtPlace[s][k]];
      t.arrival[s][k] = driver;
      t.place[s][driver] = static_cast<int8_t>(k);
    }
    FillHumanPlaces(s);
  }
}

namespace {
// The hundredths of a driver's finish time in the tables.
int32_t DriverFinishTime(int driver) {
  const RivalTimes& t = gsRivalTimes;
  const int f = FinishSplit();
  if (!ValidDriver(driver) || !FinishInTables()) return 0;
  // Entered times move places on; a place pushed past the board reads nothing.
  const int place = t.place[f][driver];
  if (!ValidDriver(place)) return 0;
  return Time_FixedToHundredths(t.splitTime[f][t.slotAtPlace[f][place]]);
}

}  // namespace

// The pace at which the lanes' recorded runs finish in the driver's table time.
void Rivals_SetHeatPace(int heat, int driver) {
  if (heat < 0 || heat >= kHeats) return;
  const int32_t t = DriverFinishTime(driver);
  for (int lane = 0; lane < 2; ++lane) {
    const int32_t reference = gsRivals.referenceTime[lane];
    // Without both times the recorded run plays at its own pace.
    if (t <= 0 || reference <= 0) {
      gsRivals.heatPace[heat][lane] = 25.0f;
      continue;
    }
    const float share = static_cast<float>(t) / static_cast<float>(reference);
    // A table time equal to the reference gives 4 steps and a pace of 25. With 6600 against 6000
    // the share is 1.1, the steps 4.4 and the pace about 22.7, so a slower driver gets a lower
    // pace.
    const float steps = 4.0f * share;
    gsRivals.heatPace[heat][lane] = 100.0f / steps;
  }
}

namespace {
// The opponent leaves splits 1 to the line count; the slot it held is kept for its own
// times.
void TakeOutOfSplits(int heat, int driver) {
  RivalTimes& t = gsRivalTimes;
  if (!ValidDriver(driver)) return;
  int lines = Stage_GetTimingLineCount();
  if (lines > kMaxFinish) lines = kMaxFinish;
  for (int s = 1; s <= lines; ++s) {
    const int p = t.place[s][driver];
    if (!ValidDriver(p)) continue;
    // Rivals_AssignDrivers gave the driver one slot along the stage, so each pass up to the finish
    // stores the same number; Rivals_EnterTime later writes the opponent's real times there.
    gsRivals.opponentSlot[heat] = t.slotAtPlace[s][p];
    for (int j = p; j + 1 < kDrivers; ++j) {
      t.slotAtPlace[s][j] = t.slotAtPlace[s][j + 1];
      t.arrival[s][j] = t.arrival[s][j + 1];
      t.place[s][t.arrival[s][j]] = static_cast<int8_t>(j);
    }
    if (t.arrivalCount[s] > 0) --t.arrivalCount[s];
  }
}

void OpponentStep(int humans) {
  for (int k = 0; k < humans; ++k) {
    const int opponent = gsRivals.heatDriver[k][1];
    // The pace comes first: once the driver is taken out, its old place belongs to the next one
    // and would give that driver's time.
    Rivals_SetHeatPace(k, opponent);
    TakeOutOfSplits(k, opponent);
  }
}

// Each human gets the computer driver nearest below it in the rally times, the lowest
// humans first.
void PairByStandings(int humans) {
  const int computers = gsRivalTimes.computerCount;
  int list[4];
  int listed = 0;
  for (int place = 0; place < kDrivers; ++place) {
    const int d = Standings_GetDriverByTime(place);
    if (d < computers || d >= kDrivers) continue;
    const int k = 15 - d;
    gsRivals.heatDriver[k][0] = static_cast<int8_t>(d);
    // 16 stands for no opponent yet. If it stays, ValidDriver refuses it, the pace is the plain 25
    // and no one is taken out of the splits.
    gsRivals.heatDriver[k][1] = kDrivers;
    if (listed < 4) list[listed++] = k;
  }
  bool used[kDrivers] = {};
  int unpaired = humans, remaining = computers;
  for (int place = 15; place >= 0 && unpaired > 0; --place) {
    const int d = Standings_GetDriverByTime(place);
    if (!ValidDriver(d)) continue;
    if (d < computers) {
      // When as many computers are left as humans without an opponent, none may be passed over.
      // With two humans at places 0 and 1, the one at place 1 gets the computer from place 3 and
      // the one at place 0 the computer from place 2.
      if (remaining == unpaired) {
        for (int i = listed - 1; i >= 0; --i) {
          if (gsRivals.heatDriver[list[i]][1] != kDrivers) continue;
          gsRivals.heatDriver[list[i]][1] = static_cast<int8_t>(d);
          used[d] = true;
          --unpaired;
          break;
        }
      }
      --remaining;
      continue;
    }
    const int k = 15 - d;
    if (gsRivals.heatDriver[k][1] != kDrivers) continue;
    for (int up = place - 1; up >= 0; --up) {
      const int c = Standings_GetDriverByTime(up);
      if (c < 0 || c >= computers || used[c]) continue;
      gsRivals.heatDriver[k][1] = static_cast<int8_t>(c);
      used[c] = true;
      --unpaired;
      break;
    }
  }
}

void SetUpKnockoutHeats(int humans) {
  const KnockoutBracket* bracket = Bracket_GetBracket();
  // The round sits in bits 3 to 5 of control. Each heat's word holds two entrants of five bits:
  // 547 is 3 + 17 x 32, entrants 3 and 17.
  const int round = static_cast<int>((bracket->control >> 3) & 7u);
  const KnockoutHeat* heats = nullptr;
  int count = 0;
  switch (round) {
    case 1: heats = bracket->round1, count = 8; break;
    case 2: heats = bracket->round2, count = 4; break;
    case 3: heats = bracket->round3, count = 2; break;
    case 4: heats = &bracket->finalHeat, count = 1; break;
    default: return;
  }
  auto driverOf = [humans](int entrant, bool* computer) {
    *computer = PlayerSlot_GetCpuDriver(entrant) != 255;
    // Computer entrants are numbered after the humans: with two humans, entrant 5 is driver 3 and
    // entrant 0 is driver 15.
    if (*computer) return entrant - humans;
    return entrant >= 0 && entrant < kDrivers ? int{gsRivalTimes.humanDriver[entrant]} : -1;
  };
  for (int i = 0; i < count; ++i) {
    bool computerA = false, computerB = false;
    const int a = driverOf(static_cast<int>(heats[i].word & 31u), &computerA);
    const int b = driverOf(static_cast<int>((heats[i].word >> 5) & 31u), &computerB);
    if (computerA && computerB) continue;
    // An empty or unknown entrant makes no heat.
    if (!ValidDriver(a) || !ValidDriver(b)) continue;
    gsRivals.heatDriver[i][0] = static_cast<int8_t>(a);
    gsRivals.heatDriver[i][1] = static_cast<int8_t>(b);
    // The heat list goes to the debug log: standard output belongs to the tools.
    char line[48];
    std::snprintf(line, sizeof line, "Race %d has player", i);
    FilePrint_Line(line);
    if (computerA || computerB) {
      const int computer = computerA ? a : b;
      std::snprintf(line, sizeof line, "Race %d has ai driver %d", i, computer);
      FilePrint_Line(line);
      Rivals_SetHeatPace(i, computer);
    }
  }
}

}  // namespace

// Who races whom on the two-lane stage, by game mode.
void Rivals_SetUpHeats(int humans) {
  RivalTimes& t = gsRivalTimes;
  const int mode = GameInfo_GetGameMode();
  const int arrangement = Session_GetRaceArrangement();
  if ((mode == 0 || mode == 1 || mode == 2) && arrangement == 1) {
    gsRivals.heatDriver[0][0] = t.humanDriver[0];
    gsRivals.heatDriver[0][1] = t.humanDriver[1];
  } else if (mode == 2) {
    // The heats are filled before OpponentStep starts, because taking out the first opponent moves
    // arrival up, and entry 1 would then be the third best driver.
    for (int i = 0; i < humans; ++i) {
      gsRivals.heatDriver[i][0] = t.humanDriver[i];
      gsRivals.heatDriver[i][1] = t.arrival[FinishSplit()][i];
    }
    OpponentStep(humans);
  } else if (mode == 0 || mode == 1) {
    PairByStandings(humans);
    OpponentStep(humans);
  } else if (mode == 4) {
    SetUpKnockoutHeats(humans);
  }
}

namespace {
void SetUpTurns(int humans) {
  const int arrangement = Session_GetRaceArrangement();
  if (arrangement == 0 || arrangement == 1) {
    gsRivals.carsInTurn[0] = static_cast<uint8_t>(humans);
    // Three humans fill entries 0 to 2, past the two of turn 0; Rivals_RegisterSplits reads them
    // with the same 2 * turn + i.
    for (int i = 0; i < humans; ++i) gsRivals.turnDriver[i] = gsRivalTimes.humanDriver[i];
  } else if (arrangement == 4) {
    for (int i = 0; i < humans; ++i) {
      gsRivals.carsInTurn[i] = 1;
      gsRivals.turnDriver[2 * i] = gsRivalTimes.humanDriver[i];
    }
  }
}

void RegisterCar(int car, int driver) {
  if (car < 0 || car >= 8 || gsRivals.splitDone[car]) return;
  const CarTiming* timing = RaceClock_GetTiming(car);
  if (!timing) return;
  if (timing->lineCrossed && GameInfo_GetGameMode() != 4) Rivals_EnterTime(driver, RaceClock_GetTime(), timing->linesPassed);
  if (timing->finished) gsRivals.splitDone[car] = 1;
}

int TurnPlayer() {
  const int turn = Session_GetTurnPlayer();
  return turn >= 0 && turn < kHeats ? turn : 0;
}

void Copy(char* error, size_t errorSize, const char* text) {
  if (error && errorSize) std::snprintf(error, errorSize, "%s", text);
}

int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

}  // namespace

// ---- The table ----

bool Rivals_ParseTable(const uint8_t* data, size_t size, int finishIndex, RivalTable* out, char* error,
                       size_t errorSize) {
  // The size is tested before any read; the furthest one, the last wet time, ends at byte 1424.
  if (!data || size < kRivalTableSize) {
    if (error && errorSize)
      std::snprintf(error, errorSize, "%zu bytes where the table needs %zu", data ? size : 0, kRivalTableSize);
    return false;
  }
  if (finishIndex < 0 || finishIndex > kMaxFinish) {
    Copy(error, errorSize, "the route's finish lies outside the table's sections");
    return false;
  }
  RivalTable t{};
  for (int d = 0; d < kDrivers; ++d) {
    const uint8_t* r = data + 5 * d;
    t.drivers[d] = RivalDriverRecord{static_cast<int8_t>(r[0]), static_cast<int8_t>(r[1]), static_cast<int8_t>(r[2]),
                                     static_cast<int8_t>(r[3]), static_cast<int8_t>(r[4])};
  }
  for (int s = 0; s < kSplits; ++s) {
    for (int d = 0; d < kDrivers; ++d) {
      t.dry[s][d] = ReadI32(data + 144 + 64 * s + 4 * d);
      t.wet[s][d] = ReadI32(data + 784 + 64 * s + 4 * d);
      if (s >= finishIndex) continue;
      for (int32_t v : {t.dry[s][d], t.wet[s][d]}) {
        if (v < 0 || v > kRivalMaxSectionTime) {
          if (error && errorSize)
            std::snprintf(error, errorSize, "section %d slot %d time %d is out of range", s, d, static_cast<int>(v));
          return false;
        }
      }
    }
  }
  t.reference[0] = ReadI32(data + 720);
  t.reference[1] = ReadI32(data + 784);
  if (out) *out = t;
  return true;
}

int Rivals_SetTable(const uint8_t* data, size_t size, const char* name) {
  // Cleared first, so that after a refusal Rivals_BeginStage does nothing instead of using the
  // previous table.
  gsRivals.loaded = 0;
  if (!data) return 0;
  char why[96];
  RivalTable table;
  if (!Rivals_ParseTable(data, size, FinishSplit(), &table, why, sizeof why)) {
    Log_Print("race: the rival table %s was refused: %s", name ? name : "", why);
    return 0;
  }
  gsRivals.table = table;
  gsRivals.loaded = 1;
  return 1;
}

void Rivals_LoadTable() {
  gsRivals.loaded = 0;
  uint32_t sizes[3] = {};
  const uint8_t* entries[3] = {Stage_FindEntry("%s.tm0", &sizes[0]), Stage_FindEntry("%s.tm1", &sizes[1]),
                               Stage_FindEntry("%s.tm2", &sizes[2])};
  if (!Session_IsStageBasedMode()) return;
  int choice = GameInfo_GetDifficulty();
  if (GameInfo_GetGameMode() == 4) {
    const int level = GameInfo_GetKnockoutCpuLevel();
    choice = level == 0 ? 0 : level - 1;
  }
  // A missing table falls back to the first one. In mode 4 levels 0 and 1 both choose 0, level 2
  // chooses 1 and level 3 chooses 2.
  if (choice < 0 || choice > 2 || !entries[choice]) choice = 0;
  if (!entries[choice]) return;
  // The sky's spare buffer would be taken when it held a table; it never does, and the
  // stage's own entry is read into the rivals' copy.
  if (gsRaceImports.skyTimeTableBuffer()) Log_Print("race: a spare rival table was offered and not taken");
  char name[16];
  std::snprintf(name, sizeof name, ".tm%d", choice);
  Rivals_SetTable(entries[choice], sizes[choice], name);
}

// ---- Stage start ----

void Rivals_BeginStage(int newSeed) {
  if (!gsRivals.loaded) return;
  RivalTimes& t = gsRivalTimes;
  ResetBoard();
  // A route that changed since the table was read may end outside its sections.
  if (!FinishInTables()) {
    Log_Print("race: the stage's finish lies outside the rival table");
    gsRivals.loaded = 0;
    return;
  }
  int32_t f = 0, e = 0, p0 = 0, p1 = 0;
  Weather_GetStageParams(&f, &e, &p0, &p1);
  if (Session_GetRally() == 3) f = e = 0;
  if (newSeed) gsRivals.seed = static_cast<int32_t>(Util_ClockSeed(Host_GetFrameTime()));
  // Race_RestartStage passes newSeed 0, so the kept seed is set again and a restarted stage
  // repeats the same draws. Seeding has to come before Rivals_SpreadRatings, the first step to
  // draw.
  Util_SetRandomSeed(static_cast<uint32_t>(gsRivals.seed));
  const int humans = PlayerCount();
  t.computerCount = kDrivers - humans;
  for (int i = 0; i < humans; ++i) t.humanDriver[i] = static_cast<int8_t>(15 - i);
  int lines = Stage_GetTimingLineCount();
  if (lines > kMaxFinish) lines = kMaxFinish;
  for (int s = 1; s <= lines; ++s) t.arrivalCount[s] = static_cast<int8_t>(t.computerCount);
  Rivals_ComputeRatings(f, e, p0, p1);
  Rivals_SpreadRatings();
  Rivals_BuildSplitTimes(f, e, p0, p1);
  Rivals_AssignDrivers();
  if (Session_IsSuperSpecialRace()) {
    gsRivals.referenceTime[0] = Time_FixedToHundredths(gsRivals.table.reference[0]);
    gsRivals.referenceTime[1] = Time_FixedToHundredths(gsRivals.table.reference[1]);
    Rivals_SetUpHeats(humans);
  } else {
    SetUpTurns(humans);
  }
  gsRivals.splitDone[0] = gsRivals.splitDone[1] = 0;
}

void Rivals_SetSeed(int32_t seed) { gsRivals.seed = seed; }
int32_t Rivals_GetSeed() { return gsRivals.seed; }

// ---- Real times ----

void Rivals_EnterTime(int driver, int clock, int split) {
  RivalTimes& t = gsRivalTimes;
  if (!ValidDriver(driver) || !ValidSplit(split)) return;
  const int32_t time = Time_HundredthsToFixed(clock);
  int slot = driver;
  // A human's time goes into the slot of its own number, which no computer uses. A computer driver
  // racing for real writes into the slot kept for this turn's heat.
  if (driver < t.computerCount) slot = gsRivals.opponentSlot[TurnPlayer()];
  if (!ValidDriver(slot)) return;
  t.splitTime[split][slot] = time;
  // The search stops at the first time that is not faster, so an equal time goes in ahead: with
  // 60, 62 and 65 s on the board, a new 62 takes place 1. Placeholders beyond arrivalCount are not
  // compared.
  int at = 0;
  while (at < kDrivers && at != t.arrivalCount[split] && time > t.splitTime[split][t.slotAtPlace[split][at]]) ++at;
  if (at == kDrivers) return;
  // Works from the end, so that no entry is overwritten before it is copied down; the last entry
  // drops out, and each moved driver's place goes along.
  for (int j = kDrivers - 1; j > at; --j) {
    t.slotAtPlace[split][j] = t.slotAtPlace[split][j - 1];
    t.arrival[split][j] = t.arrival[split][j - 1];
    int8_t& moved = t.place[split][t.arrival[split][j]];
    if (moved < kDrivers) ++moved;
  }
  t.slotAtPlace[split][at] = static_cast<int8_t>(slot);
  t.arrival[split][at] = static_cast<int8_t>(driver);
  t.place[split][driver] = static_cast<int8_t>(at);
  if (t.arrivalCount[split] < kDrivers) ++t.arrivalCount[split];
}

void Rivals_RegisterSplits(int turn) {
  if (turn < 0 || turn >= 8) return;
  if (Session_IsSuperSpecialRace()) {
    // Car 1 goes in first. If both cross on the same clock, car 0 is entered after it and, as
    // equal times go in ahead, stands in front.
    RegisterCar(1, gsRivals.heatDriver[turn][1]);
    RegisterCar(0, gsRivals.heatDriver[turn][0]);
    return;
  }
  for (int i = 0; i < gsRivals.carsInTurn[turn] && 2 * turn + i < 16; ++i) RegisterCar(i, gsRivals.turnDriver[2 * turn + i]);
}

void Race_SetKnockoutHeat(int heat) { gsRivals.knockoutHeat = heat; }

float Rivals_GetOpponentPace() {
  const int heat = GameInfo_GetGameMode() == 4 ? gsRivals.knockoutHeat : Session_GetTurnPlayer();
  const int laneZero = Race_GetLaneZeroCar();
  if (heat < 0 || heat >= kHeats || laneZero < 0 || laneZero > 1) return 25.0f;
  return gsRivals.heatPace[heat][1 - laneZero];
}

// ---- Queries ----

int32_t Rivals_GetRating(int driver) { return ValidDriver(driver) ? gsRivals.rating[driver] : 0; }
int32_t Rivals_GetSectionTime(int section, int slot) {
  return ValidSplit(section) && ValidDriver(slot) ? gsRivals.variedTime[section][slot] : 0;
}
int Rivals_GetArrivalEntry(int place, int split) {
  return ValidDriver(place) && ValidSplit(split) ? gsRivalTimes.arrival[split][place] : 0;
}
int32_t Rivals_GetDriverFinishTime(int driver) { return DriverFinishTime(driver); }
int32_t Rivals_GetReferenceTime(int lane) { return lane == 0 || lane == 1 ? gsRivals.referenceTime[lane] : 0; }
float Rivals_GetHeatPace(int heat, int lane) {
  return heat >= 0 && heat < kHeats && (lane == 0 || lane == 1) ? gsRivals.heatPace[heat][lane] : 0.0f;
}
int Results_HasStageTimeTable() { return gsRivals.loaded; }
int Results_GetPlayerDriver(int player) { return ValidDriver(player) ? gsRivalTimes.humanDriver[player] : 0; }
int Results_GetHeatDriver(int heat, int side) {
  return heat >= 0 && heat < kHeats && (side == 0 || side == 1) ? gsRivals.heatDriver[heat][side] : 0;
}
int Rivals_GetHeatOpponent(int heat) { return Results_GetHeatDriver(heat, 1); }
int Rivals_GetOpponentSlot(int heat) { return heat >= 0 && heat < kHeats ? gsRivals.opponentSlot[heat] : 0; }
int Results_GetSplitArrival(int n, int split) {
  // Beyond the arrivals the row still holds placeholders, so the count is the limit here, unlike
  // in Rivals_GetArrivalEntry.
  if (!ValidSplit(split) || n < 0 || n >= gsRivalTimes.arrivalCount[split]) return -1;
  return gsRivalTimes.arrival[split][n];
}
int Results_GetDriverCountAtSplit(int split) { return ValidSplit(split) ? gsRivalTimes.arrivalCount[split] : 0; }
int Results_GetDriverPlaceAtSplit(int player, int split) {
  const int d = Results_GetPlayerDriver(player);
  return ValidSplit(split) && ValidDriver(d) ? gsRivalTimes.place[split][d] : 0;
}
int Results_GetDriverPlaceAtFinish(int player) { return Results_GetDriverPlaceAtSplit(player, FinishSplit()); }
int Results_GetSplitTimeByPlace(int place, int split) {
  if (!ValidSplit(split) || !ValidDriver(place)) return 0;
  return Time_FixedToHundredths(gsRivalTimes.splitTime[split][gsRivalTimes.slotAtPlace[split][place]]);
}
int Rivals_GetFinishDriver(int place) {
  if (!ValidDriver(place)) return -1;
  return FinishInTables() ? gsRivalTimes.arrival[FinishSplit()][place] : 0;
}
int Rivals_GetFinishTimeByPlace(int place) {
  if (!ValidDriver(place)) return -1;
  return FinishInTables() ? Results_GetSplitTimeByPlace(place, FinishSplit()) : 0;
}
int Results_GetDriverAtLinePlace(int place) { return Rivals_GetFinishDriver(place); }
int Results_GetTimeAtLinePlace(int place) { return Rivals_GetFinishTimeByPlace(place); }
void Rivals_GetCpuFinishTimes(int entrantA, int entrantB, int* outA, int* outB) {
  const int h = PlayerCount();
  const bool within = FinishInTables();
  // Entrants below the player count become negative drivers, and DriverFinishTime gives 0 for
  // them.
  if (outA) *outA = within ? DriverFinishTime(entrantA - h) : 0;
  if (outB) *outB = within ? DriverFinishTime(entrantB - h) : 0;
}

int Results_GetRivalIndex(int opponent) {
  const int n = opponent >= 0 && opponent < 6 ? opponent : 0;
  // Each setting uses its own run of six indices, meeting at the ends: 0 to 5, 5 to 10 and 10 to
  // 15. Opponent 2 on setting 1 is index 7.
  switch (GameInfo_GetDifficulty()) {
    case 2: return n;
    case 1: return n + 5;
    default: return n + 10;
  }
}

const char* Results_GetDriverSurname(int driver) {
  const int mode = GameInfo_GetGameMode();
  if (mode == 5 || mode == 6 || mode == 7) {
    // In these modes the number counts cars, local racers first. A local racer's would go negative
    // and, unsigned, lands far above 6, so it takes opponent 0.
    const unsigned n = static_cast<unsigned>(driver - Session_GetLocalRacerCount());
    return kSurnames[Results_GetRivalIndex(n < 6 ? static_cast<int>(n) : 0)];
  }
  return kSurnames[ValidDriver(driver) ? driver : 0];
}

const char* Rivals_GetDriverCode(int index) { return ValidDriver(index) ? kCodes[index] : ""; }

void Standings_AddStageTimes() {
  const int mode = GameInfo_GetGameMode();
  if ((mode != 0 && mode != 1 && mode != 8) || !FinishInTables()) return;
  const int f = FinishSplit();
  // The three rows belong together: the time of the driver at place k is the splitTime entry at
  // slotAtPlace[k].
  Standings_AddTimes(gsRivalTimes.arrival[f], gsRivalTimes.slotAtPlace[f], gsRivalTimes.splitTime[f]);
}
