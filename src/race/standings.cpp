// The two standings of a game: the 16 drivers of a rally field by accumulated stage
// time and by championship points, and the arcade series' players by points. Orders
// are re-sorted in place, so equal values keep the order the last sorting left.
#include "core/gameinfo.h"
#include "core/progression.h"
#include "core/session.h"
#include "race/race.h"
#include "race/race_internal.h"

namespace {

constexpr int kDrivers = 16;
constexpr int kPlayers = 8;
constexpr int32_t kOne = 65536;

// Each order array maps a place to a driver and each place array is its inverse, both counted from
// 0. The sorts only exchange entries of an order, so it must stay a permutation of 0-15; the place
// arrays are rebuilt from it at the start of each tie pass.
struct RallyStandings {
  int8_t timeOrder[kDrivers];
  int8_t timePlace[kDrivers];
  int32_t rallyTime[kDrivers];  // 16.16 seconds
  int8_t pointsOrder[kDrivers];
  int8_t pointsPlace[kDrivers];
  int32_t points[kDrivers];  // 16.16
  // What the last scored rally added to the points, kept so that Standings_TakeBackLastPoints can
  // subtract it again.
  uint8_t lastPoints[kDrivers];
  uint8_t wins[kDrivers];
};

// The order depends on points, then wins, then player 0 first; the accumulated time has no say in
// it.
struct PlayerStandings {
  int32_t points[kPlayers];  // 16.16
  int32_t time[kPlayers];    // hundredths
  int8_t order[kPlayers];
  int8_t place[kPlayers];
  int8_t startPlace[kPlayers];
  uint8_t wins[kPlayers];
};

// The orders must start as 0, 1, 2 and so on: zero-filled ones would name driver 0 at every place,
// and sorting by exchange could never bring the others back.
RallyStandings gsRallyStandings = [] {
  RallyStandings s{};
  for (int i = 0; i < kDrivers; ++i) s.timeOrder[i] = s.timePlace[i] = s.pointsOrder[i] = s.pointsPlace[i] = static_cast<int8_t>(i);
  return s;
}();

PlayerStandings gsPlayerStandings = [] {
  PlayerStandings s{};
  for (int i = 0; i < kPlayers; ++i) s.order[i] = s.place[i] = s.startPlace[i] = static_cast<int8_t>(i);
  return s;
}();

// Indexed by place from 0, so a rally's winner takes 12 and the sixth driver 1.
constexpr int kRallyPoints[6] = {12, 8, 6, 4, 2, 1};
constexpr int kPlayerPoints[6] = {6, 4, 3, 2, 1, 0};

bool ValidDriver(int d) { return d >= 0 && d < kDrivers; }
bool ValidPlayer(int p) { return p >= 0 && p < kPlayers; }

// The players hold the highest driver numbers: with two of them, drivers 14 and 15 are human.
bool IsHuman(int driver) { return driver >= kDrivers - GameInfo_GetPlayerCount(); }

void Swap(int8_t* order, int a, int b) {
  const int8_t t = order[a];
  order[a] = order[b];
  order[b] = t;
}

// The current order re-sorted by exchange: a later entry that is strictly better swaps in.
void ExchangeSort(int8_t* order, int n, const int32_t* value, bool highestFirst) {
  // Both entries are read afresh on every step because a swap changes who stands at p. Equal
  // values never swap with each other, but a swap across them can turn them round: times 5, 5, 3
  // for drivers 0, 1, 2 end in the order 2, 1, 0.
  for (int p = 0; p + 1 < n; ++p) {
    for (int k = p + 1; k < n; ++k) {
      const int32_t a = value[order[p]], b = value[order[k]];
      if (highestFirst ? b > a : b < a) Swap(order, p, k);
    }
  }
}

// The places the records and menus read live beside the race clock's values.
void PublishDriverPlaces() {
  // Points and time places go out together, so a sorting of one table also passes on the other's
  // places as they stand.
  for (int d = 0; d < kDrivers; ++d)
    Standings_SetDriverPlaces(d, gsRallyStandings.pointsPlace[d], gsRallyStandings.timePlace[d]);
}

}  // namespace

// Expects timeOrder already sorted, since a tie is found as a run of equal neighbours. Within a
// run a human moves ahead of a computer driver by changing places with it: if driver 15 is the
// only human and ties at places 3 to 5 from place 5, it takes place 3 and the driver there drops
// to 5.
void Standings_SortDriverTimeTies() {
  RallyStandings& s = gsRallyStandings;
  for (int i = 0; i < kDrivers; ++i) s.timePlace[s.timeOrder[i]] = static_cast<int8_t>(i);
  for (int i = 0; i + 1 < kDrivers; ++i) {
    for (int k = i + 1; k < kDrivers && s.rallyTime[s.timeOrder[k]] == s.rallyTime[s.timeOrder[i]]; ++k) {
      // Once a human stands at i nothing more swaps into that place, so tied humans are not
      // exchanged with each other.
      if (!IsHuman(s.timeOrder[k]) || IsHuman(s.timeOrder[i])) continue;
      Swap(s.timeOrder, i, k);
      s.timePlace[s.timeOrder[i]] = static_cast<int8_t>(i);
      s.timePlace[s.timeOrder[k]] = static_cast<int8_t>(k);
    }
  }
  PublishDriverPlaces();
}

// Works on runs of equal points like the time pass, so pointsOrder must be sorted first. More
// rally wins go ahead; with equal wins a human goes ahead of a computer driver.
void Standings_SortDriverPointTies() {
  RallyStandings& s = gsRallyStandings;
  for (int i = 0; i < kDrivers; ++i) s.pointsPlace[s.pointsOrder[i]] = static_cast<int8_t>(i);
  for (int i = 0; i + 1 < kDrivers; ++i) {
    for (int k = i + 1; k < kDrivers && s.points[s.pointsOrder[k]] == s.points[s.pointsOrder[i]]; ++k) {
      const int a = s.pointsOrder[i], c = s.pointsOrder[k];
      const bool better = s.wins[c] > s.wins[a] || (s.wins[c] == s.wins[a] && IsHuman(c) && !IsHuman(a));
      if (!better) continue;
      Swap(s.pointsOrder, i, k);
      s.pointsPlace[s.pointsOrder[i]] = static_cast<int8_t>(i);
      s.pointsPlace[s.pointsOrder[k]] = static_cast<int8_t>(k);
    }
  }
  PublishDriverPlaces();
}

namespace {
int WholePoints(int32_t points) { return static_cast<int16_t>(static_cast<uint32_t>(points) >> 16); }

}  // namespace

// ---- Set-up ----

void Standings_PrepareRace() {
  // Standings carry over from one stage to the next, so each mode clears them only where its own
  // count begins. Modes not listed leave both tables alone.
  switch (GameInfo_GetGameMode()) {
    case 0:
      if (Session_GetStage() != 0) break;
      // Points last through all the rallies of this mode, while the times start again with each
      // rally.
      if (Session_GetRally() == 0) Standings_ResetDriverPoints();
      Standings_ResetDriverTimes();
      break;
    case 1:
      if (Session_GetStage() == 0) Standings_ResetDriverTimes();
      break;
    case 8:
      if (Session_IsFirstEnabledStage()) Standings_ResetDriverTimes();
      break;
    case 5:
      if (Session_GetChallengeNumber() == 0) Standings_ResetPlayers();
      // Must follow the reset, so that the first challenge's start places come from the fresh
      // order.
      Standings_MarkPlayerStartPlaces();
      break;
    default: break;
  }
}

void Standings_ResetDriverPoints() {
  RallyStandings& s = gsRallyStandings;
  for (int i = 0; i < kDrivers; ++i) {
    s.pointsOrder[i] = s.pointsPlace[i] = static_cast<int8_t>(i);
    s.points[i] = 0;
    s.lastPoints[i] = s.wins[i] = 0;
  }
  PublishDriverPlaces();
}

// The time places stay until the next sorting.
void Standings_ResetDriverTimes() {
  // Nothing is published here, and timePlace is not the inverse of timeOrder until
  // Standings_SortDriverTimeTies has run.
  for (int i = 0; i < kDrivers; ++i) {
    gsRallyStandings.timeOrder[i] = static_cast<int8_t>(i);
    gsRallyStandings.rallyTime[i] = 0;
  }
}

void Standings_ResetPlayers() {
  PlayerStandings& s = gsPlayerStandings;
  for (int i = 0; i < kPlayers; ++i) {
    s.points[i] = s.time[i] = 0;
    s.wins[i] = 0;
    s.order[i] = s.place[i] = s.startPlace[i] = static_cast<int8_t>(i);
  }
}

void Standings_MarkPlayerStartPlaces() {
  // Turns the current order round into a place per player, a snapshot that later scoring leaves
  // unchanged.
  for (int i = 0; i < kPlayers; ++i) gsPlayerStandings.startPlace[gsPlayerStandings.order[i]] = static_cast<int8_t>(i);
}

// ---- Rally standings ----

void Standings_AddTimes(const int8_t arrivalOrder[16], const int8_t slotAtPlace[16], const int32_t splitTimes[16]) {
  RallyStandings& s = gsRallyStandings;
  for (int k = 0; k < kDrivers; ++k) {
    // The two arrays are paired by place: the driver at arrivalOrder[k] is charged the time in
    // splitTimes[slotAtPlace[k]]. If either entry is out of range, that driver's total stays as it
    // was.
    const int d = arrivalOrder[k], slot = slotAtPlace[k];
    if (!ValidDriver(d) || !ValidDriver(slot)) continue;
    s.rallyTime[d] = static_cast<int32_t>(int64_t{s.rallyTime[d]} + splitTimes[slot]);
  }
  // The tie pass relies on equal times being neighbours, so the sort comes first.
  ExchangeSort(s.timeOrder, kDrivers, s.rallyTime, false);
  Standings_SortDriverTimeTies();
}

// Reads timeOrder as the last time sorting left it and does not sort times itself. Drivers level
// on time share the tier of the first of them: times 100, 100, 105 give tiers 0, 0, 2, so points
// 12, 12, 6 and a win for both leaders.
void Standings_ScoreRally() {
  RallyStandings& s = gsRallyStandings;
  // The loop below can stop early, so the drivers it doesn't reach need their old points cleared
  // here.
  for (uint8_t& p : s.lastPoints) p = 0;
  int tier = 0;
  for (int i = 0; i < kDrivers; ++i) {
    const int d = s.timeOrder[i];
    if (i > 0 && s.rallyTime[d] > s.rallyTime[s.timeOrder[i - 1]]) tier = i;
    // A tie can carry the tier past the table: four drivers level from index 3 put the next one at
    // tier 7, which scores 0.
    const int points = tier < 6 ? kRallyPoints[tier] : 0;
    if (tier == 0) ++s.wins[d];
    s.lastPoints[d] = static_cast<uint8_t>(points);
    s.points[d] += points * kOne;
    if (tier >= 5) break;
  }
  ExchangeSort(s.pointsOrder, kDrivers, s.points, true);
  Standings_SortDriverPointTies();
}

// Only the points change. The order, places and wins stay until a re-sort, and lastPoints is kept,
// so a second call would subtract the same points again.
void Standings_TakeBackLastPoints() {
  for (int d = 0; d < kDrivers; ++d) gsRallyStandings.points[d] -= gsRallyStandings.lastPoints[d] * kOne;
}

// Rebuilds both orders from 0-15, so the result depends on the stored values and not on earlier
// sortings. The setters below don't sort; points, times and wins must all be in place before this
// call, as wins decide ties on points.
void Standings_ResortDrivers() {
  RallyStandings& s = gsRallyStandings;
  for (int i = 0; i < kDrivers; ++i) s.pointsOrder[i] = s.timeOrder[i] = static_cast<int8_t>(i);
  ExchangeSort(s.pointsOrder, kDrivers, s.points, true);
  Standings_SortDriverPointTies();
  ExchangeSort(s.timeOrder, kDrivers, s.rallyTime, false);
  Standings_SortDriverTimeTies();
}

void Standings_SetDriverPoints(int d, int points) {
  if (ValidDriver(d)) gsRallyStandings.points[d] = static_cast<int32_t>(static_cast<uint32_t>(points) << 16);
}
// h x 655.36, truncated: 1 gives 655 and 100 gives 65535.
void Standings_SetDriverTime(int d, int hundredths) {
  // The product needs 64 bits: from 51 hundredths on it no longer fits in a signed 32-bit value.
  if (ValidDriver(d)) gsRallyStandings.rallyTime[d] = static_cast<int32_t>((int64_t{hundredths} * 42949672) >> 16);
}
void Standings_SetDriverWins(int d, int wins) {
  if (ValidDriver(d)) gsRallyStandings.wins[d] = static_cast<uint8_t>(wins);
}

// A place outside the table is refused with -1, which every per-driver query answers with 0.
int Standings_GetDriverByTime(int place) { return ValidDriver(place) ? gsRallyStandings.timeOrder[place] : -1; }
int Standings_GetDriverTime(int d) {
  return ValidDriver(d) ? Time_FixedToHundredths(gsRallyStandings.rallyTime[d]) : 0;
}
// A place outside the table gives -1, unlike the per-driver queries, so it can be told from a time
// of 0.
int Standings_GetTimeOfDriverAtPlace(int place) {
  return ValidDriver(place) ? Standings_GetDriverTime(Standings_GetDriverByTime(place)) : -1;
}
int Standings_GetDriverByPoints(int place) { return ValidDriver(place) ? gsRallyStandings.pointsOrder[place] : -1; }
int Standings_GetDriverPoints(int d) { return ValidDriver(d) ? WholePoints(gsRallyStandings.points[d]) : 0; }
int Standings_GetDriverLastPoints(int d) { return ValidDriver(d) ? gsRallyStandings.lastPoints[d] : 0; }
int Standings_GetDriverTimeAtPlace(int place) { return Standings_GetTimeOfDriverAtPlace(place); }
int Standings_GetDriverRallyPoints(int d) { return Standings_GetDriverLastPoints(d); }
int Standings_GetDriverWins(int d) { return ValidDriver(d) ? gsRallyStandings.wins[d] : 0; }

// ---- Player standings ----

int Standings_GetPlayerPointsForPlace(int place) {
  // The unsigned cast turns a negative place into a huge one, so a single comparison refuses both
  // ends.
  return static_cast<unsigned>(place) < 6 ? kPlayerPoints[place] : 0;
}

int Standings_GetPlacePoints(int place) { return Standings_GetPlayerPointsForPlace(place); }

// finishingOrder is indexed by place and holds players, while finishTimes is indexed by player.
// Wins are counted before the tie pass below, so the race just run already counts in it.
void Standings_ScorePlayers(const int8_t finishingOrder[8], const int32_t finishTimes[8]) {
  PlayerStandings& s = gsPlayerStandings;
  for (int i = 0; i < kPlayers; ++i) {
    const int p = finishingOrder[i];
    if (!ValidPlayer(p)) continue;
    if (i == 0) ++s.wins[p];
    s.points[p] += Standings_GetPlayerPointsForPlace(i) * kOne;
  }
  ExchangeSort(s.order, kPlayers, s.points, true);
  for (int i = 0; i < kPlayers; ++i) s.place[s.order[i]] = static_cast<int8_t>(i);
  for (int p = 0; p < kPlayers; ++p) s.time[p] += finishTimes[p];
  for (int i = 0; i + 1 < kPlayers; ++i) {
    for (int k = i + 1; k < kPlayers && s.points[s.order[k]] == s.points[s.order[i]]; ++k) {
      const int a = s.order[i], c = s.order[k];
      // On equal points more wins go ahead, and on equal wins player 0 does: level with player 3
      // in both, player 0 takes the better place.
      if (!(s.wins[c] > s.wins[a] || (s.wins[c] == s.wins[a] && c == 0))) continue;
      Swap(s.order, i, k);
      s.place[s.order[i]] = static_cast<int8_t>(i);
      s.place[s.order[k]] = static_cast<int8_t>(k);
    }
  }
}

// The finishing order holds stale entries past the race's cars (it is never cleared), so
// only the places of cars that raced score.
void Standings_ScoreRaceResults() {
  const int cars = RaceClock_GetCarCount();
  int8_t order[kPlayers];
  int32_t times[kPlayers];
  for (int i = 0; i < kPlayers; ++i) {
    // The -1 makes Standings_ScorePlayers skip the place; with 4 cars, places 4 to 7 score nothing
    // and players 4 to 7 gain no time.
    order[i] = static_cast<int8_t>(i < cars ? RaceClock_GetCarAtFinishPlace(i) : -1);
    times[i] = i < cars ? RaceClock_GetFinishTime(i) : 0;
  }
  Standings_ScorePlayers(order, times);
}

int Standings_GetPlayerAtPlace(int place) { return ValidPlayer(place) ? gsPlayerStandings.order[place] : -1; }
// An unknown player is reported at the last place, 7.
int Standings_GetPlayerPlace(int player) { return ValidPlayer(player) ? gsPlayerStandings.place[player] : 7; }
// Writes one pair in both directions and doesn't move the player who held the place. To keep the
// order a permutation, a caller has to set all eight players to different places.
void Standings_SetPlayerPlace(int player, int place) {
  if (!ValidPlayer(player) || !ValidPlayer(place)) return;
  gsPlayerStandings.place[player] = static_cast<int8_t>(place);
  gsPlayerStandings.order[place] = static_cast<int8_t>(player);
}
int Standings_GetPlayerByPoints(int place) { return Standings_GetPlayerAtPlace(place); }
int Standings_GetPlayerStartPlace(int player) { return ValidPlayer(player) ? gsPlayerStandings.startPlace[player] : 7; }
int Standings_GetPlayerPoints(int player) {
  return ValidPlayer(player) ? WholePoints(gsPlayerStandings.points[player]) : 0;
}
int Standings_GetPlayerTime(int player) { return ValidPlayer(player) ? gsPlayerStandings.time[player] : 0; }
int Standings_GetPlayerWins(int player) { return ValidPlayer(player) ? gsPlayerStandings.wins[player] : 0; }

// ---- Awards and the challenge roster ----

// No challenge roster is loaded yet.
int Race_GetChallengeOpponentCar(int) { return 0; }

namespace {
PlayerAwards gaPlayerAwards[4];
}  // namespace

// Hands out the live entry, so writes through the pointer show in the queries below; a player
// outside 0-3 gets null.
PlayerAwards* Results_GetPlayerAwards(int player) {
  return player >= 0 && player < 4 ? &gaPlayerAwards[player] : nullptr;
}
// The award word of the screens: the first flag byte in bits 0-7, the second in 8-15.
uint32_t Race_GetPlayerAwards(int player) {
  const PlayerAwards* a = Results_GetPlayerAwards(player);
  // The shift binds before the OR: flag bytes 0x01 and 0x02 give 0x0201.
  return a ? a->flags[0] | static_cast<uint32_t>(a->flags[1]) << 8 : 0;
}
int Race_GetPlayerAwardId(int player) {
  const PlayerAwards* a = Results_GetPlayerAwards(player);
  return a ? a->unlockedItem : 0;
}
int Race_GetPlayerUnlock(int player) {
  const PlayerAwards* a = Results_GetPlayerAwards(player);
  return a ? a->notedBonus : 0;
}
int Race_GetAwardCar(int player) { return Race_GetPlayerAwardId(player); }
int Race_GetAwardItem(int player) { return Race_GetPlayerUnlock(player); }
void Results_ClearAwards() {
  for (PlayerAwards& a : gaPlayerAwards) a = PlayerAwards{};
}
