// What the screens show of the roster: the live standings, the stage and overall results
// with their shared places and points, the lobby list, the sorted ids and marker colours.
#include <algorithm>
#include <cstring>

#include "core/session.h"
#include "net/link/imports.h"
#include "net/link/net_link.h"
#include "net/link/roster_internal.h"

namespace {

// Turns the roster entries and this machine's own player into sorted tables, which the screens
// then read by row or by id. Each build function refills its table from the current entries, adds
// the own player as one more row and sorts. The getters answer from that snapshot, so a change in
// the roster shows only after the next build. Player colours come from an id's position among the
// sorted ids, so Roster_BuildSortedIds must run before they are asked for.
constexpr int kRows = 8;
// Both are negative so that they can share the slot field with roster entry numbers, which start
// at 0.
constexpr int kLocal = -2, kEmpty = -1;

struct StandingsRow {
  // A roster entry number, kLocal or kEmpty; after the sort it is the only link back to the entry.
  int32_t slot;
  int32_t routePoint;
  int32_t percent;
  int32_t lap;
  uint32_t id;
  uint8_t finished;
  uint32_t finishTime;
};

struct ResultRow {
  int32_t slot;
  uint32_t time;  // 0xFFFFFFFF none
  uint32_t id;
  char name[4];
  int32_t car;
  int32_t points;
};

struct ResultTable {
  ResultRow rows[kRows];
  // Runs parallel to the sorted rows: places[i] belongs to rows[i], and 0 marks a row without a
  // time.
  int32_t places[kRows];
};

struct LobbyRow {
  char name[4];
  int32_t status;
  int32_t time;
  uint32_t id;
};

StandingsRow gaStandings[kRows];
ResultTable gsStageResults;
ResultTable gsOverallResults;
int gnResultCount = 0;
LobbyRow gaLobby[kRows];
int gnLobbyCount = 0;
// Room for the own id and one for each roster entry; only the first gnSortedIdCount are valid.
uint32_t gaSortedIds[kRows];
int gnSortedIdCount = 0;

constexpr uint8_t kColours[kRows][4] = {
    {0x1A, 0x3B, 0xA4, 0xFF}, {0xB2, 0x0F, 0x0F, 0xFF}, {0x2C, 0x6F, 0x15, 0xFF}, {0x6C, 0x23, 0x86, 0xFF},
    {0xB4, 0x04, 0x79, 0xFF}, {0xBD, 0x57, 0x03, 0xFF}, {0xFF, 0xEA, 0x00, 0xFF}, {0xFF, 0x8D, 0x00, 0xFF},
};
// A generator of its own: what is drawn never moves the game's shared one, on which
// replays and the computer drivers depend.
uint32_t gnColourSeed = 0x2545F491u;

// The low byte comes first: bytes 0x34, 0x12 read as 0x1234.
uint16_t Word(const uint8_t* state, int at) { return static_cast<uint16_t>(state[at] | state[at + 1] << 8); }

// Lap from bits 11-14, negative when bit 15 is set.
int32_t Lap(uint16_t word) {
  // The shift binds before the mask: 0x1800 gives lap 3, and 0x9800 gives -3.
  const int32_t lap = word >> 11 & 15;
  return (word & 0x8000) ? -lap : lap;
}

// Filled rows come first, then finished players by time, then the others by how far they have got.
// The final test on the id, larger first, keeps tied players from swapping rows between builds.
bool StandingBefore(const StandingsRow& a, const StandingsRow& b) {
  const bool aFilled = a.slot != kEmpty, bFilled = b.slot != kEmpty;
  if (aFilled != bFilled) return aFilled;
  if (!aFilled) return false;
  if (a.finished != b.finished) return a.finished > b.finished;
  if (a.finished) {
    if (a.finishTime != b.finishTime) return a.finishTime < b.finishTime;
  } else {
    // Lap outweighs route point, and route point outweighs percent: lap 2 at point 5 is ahead of
    // lap 1 at point 900.
    if (a.lap != b.lap) return a.lap > b.lap;
    if (a.routePoint != b.routePoint) return a.routePoint > b.routePoint;
    if (a.percent != b.percent) return a.percent > b.percent;
  }
  return a.id > b.id;
}

// Both tests are needed, since a player who has not reported has a slot but no time.
bool ResultFilled(const ResultRow& r) { return r.slot != kEmpty && r.time != 0xFFFFFFFFu; }

bool ResultBefore(const ResultRow& a, const ResultRow& b) {
  if (ResultFilled(a) != ResultFilled(b)) return ResultFilled(a);
  // A counted player without a time still comes before the empty rows.
  if (!ResultFilled(a)) return a.slot != kEmpty && b.slot == kEmpty;
  if (a.time != b.time) return a.time < b.time;
  // Equal times go by the smaller id first, the reverse of the tie rule in the standings.
  return a.id < b.id;
}

ResultRow EmptyResult() { return ResultRow{kEmpty, 0xFFFFFFFFu, 0, {}, 0, 0}; }

// Rows 0-6 from the active entries whose players have names, row 7 this machine's.
int FillResults(ResultTable& t, bool totals, uint32_t localTime) {
  // Starts at 1 for this machine's player, and also counts named players who have no time yet.
  int named = 1;
  for (int e = 0; e < kRosterEntries; ++e) {
    ResultRow& r = t.rows[e];
    r = EmptyResult();
    if (!Roster_IsActive(e)) continue;
    const RosterEntry& entry = gaRosterEntries[e];
    // A nameless entry keeps the kEmpty slot from above, so it sorts last and is not counted.
    if (!Roster_NameOfId(entry.id, r.name)) continue;
    r.slot = e;
    // A player who has not reported this stage has no time (nor total) yet, not one of 0.
    const bool reported = (entry.flags & kRosterResult) != 0;
    r.time = !reported ? 0xFFFFFFFFu : static_cast<uint32_t>(totals ? entry.total : entry.stageTime);
    r.id = entry.id;
    r.car = Roster_GetCarModel(e);
    ++named;
  }
  ResultRow& own = t.rows[kRows - 1];
  own = EmptyResult();
  own.slot = kLocal;
  own.time = localTime;
  own.id = gnNetLocalPlayerId;
  Roster_LocalName(own.name);
  own.car = PlayerSlot_GetCar(0);
  // The sort must come before the places, which compare each row with the one above it.
  std::stable_sort(t.rows, t.rows + kRows, ResultBefore);
  // Equal times share a place; the next different time takes the next number.
  for (int i = 0; i < kRows; ++i) {
    if (!ResultFilled(t.rows[i])) {
      t.places[i] = 0;
      continue;
    }
    // Times 100, 100, 120 give places 1, 1, 2. The row above is filled whenever this one is,
    // because the sort puts rows with times first.
    t.places[i] = i == 0 ? 1 : t.places[i - 1] + (t.rows[i].time != t.rows[i - 1].time ? 1 : 0);
  }
  return named;
}

const ResultTable& Table(int overall) { return overall ? gsOverallResults : gsStageResults; }
bool ValidRow(int row) { return row >= 0 && row < kRows; }

}  // namespace

void Roster_EmptyOverallRows() {
  // Zeroed rows would not do: slot 0 with time 0 counts as a filled result.
  for (ResultRow& r : gsOverallResults.rows) r = EmptyResult();
}

// ---- Live standings ----

void Roster_BuildStandings(int routePoint, int percent, int lap) {
  // In this mode each row's lap and route point are shifted before the sort, because the order is
  // decided on the shifted values.
  const bool twoLane = Session_IsSuperSpecialStage() != 0;
  for (int e = 0; e < kRosterEntries; ++e) {
    StandingsRow& row = gaStandings[e];
    row = StandingsRow{kEmpty, 0, 0, 0, 0, 0, 0};
    if (!Roster_IsActive(e)) continue;
    const RosterEntry& entry = gaRosterEntries[e];
    row.slot = e;
    row.routePoint = Word(entry.state, 24) & 0x3FF;
    // The low ten bits, so 0 to 1023.
    row.percent = static_cast<int32_t>((Word(entry.state, 22) >> 10) * 104005 / 65536);
    row.lap = Lap(Word(entry.state, 26));
    row.id = entry.id;
    row.finished = (entry.flags & kRosterResult) ? 1 : 0;
    row.finishTime = static_cast<uint32_t>(entry.stageTime);
    if (twoLane) gsNetLinkImports.shiftHalfLap(e, &row.lap, &row.routePoint);
  }
  StandingsRow& own = gaStandings[kRows - 1];
  // The own row comes from the arguments and the imports, not from a roster entry, so the caller
  // must pass its current position.
  own = StandingsRow{kLocal, routePoint, percent, lap, gnNetLocalPlayerId,
                     static_cast<uint8_t>(gsNetLinkImports.finishedMode() ? 1 : 0), gsNetLinkImports.localFinishTime()};
  if (twoLane) gsNetLinkImports.shiftHalfLap(kLocal, &own.lap, &own.routePoint);
  std::stable_sort(gaStandings, gaStandings + kRows, StandingBefore);
}

// The answer can be -2 for this machine's player as well as -1 for an empty row or a place out of
// range, so test before using it as an entry number.
int Roster_GetStandingSlot(int place) { return ValidRow(place) ? gaStandings[place].slot : kEmpty; }

// An empty row has id 0, so the slot is tested too; an id not found answers 0, the same as a
// player at point 0.
int Roster_GetProgressById(uint32_t id) {
  for (const StandingsRow& r : gaStandings)
    if (r.slot != kEmpty && r.id == id) return r.routePoint;
  return 0;
}

int Roster_GetSegmentPercentById(uint32_t id) {
  for (const StandingsRow& r : gaStandings)
    if (r.slot != kEmpty && r.id == id) return r.percent;
  return 0;
}

// ---- Results ----

void Roster_BuildStageResults(uint32_t localTime) { gnResultCount = FillResults(gsStageResults, false, localTime); }

void Roster_BuildOverallResults(int32_t localStageTime) {
  // Every call adds to the running total, so calling this again for the same stage would count its
  // time twice.
  gsRosterBests.localTotal += localStageTime;
  FillResults(gsOverallResults, true, static_cast<uint32_t>(gsRosterBests.localTotal));
  for (int i = 0; i < kRows; ++i) {
    ResultRow& r = gsOverallResults.rows[i];
    // All who share first place get 3 points: two equal best totals give 3 and 3, and the next row
    // 0.
    r.points = ResultFilled(r) && (i == 0 || gsOverallResults.places[i] == 1) ? 3 : 0;
  }
}

int Roster_GetResultCount() { return gnResultCount; }
int Roster_GetResultPlace(int row, int overall) { return ValidRow(row) ? Table(overall).places[row] : 0; }
int Roster_GetResultSlot(int row, int overall) { return ValidRow(row) ? Table(overall).rows[row].slot : kEmpty; }
uint32_t Roster_GetResultTime(int row, int overall) {
  return ValidRow(row) ? Table(overall).rows[row].time : 0xFFFFFFFFu;
}
uint32_t Roster_GetResultId(int row, int overall) { return ValidRow(row) ? Table(overall).rows[row].id : 0; }
// The pointer leads into the table itself, so the next build can change the text under it.
const char* Roster_GetResultName(int row, int overall) { return ValidRow(row) ? Table(overall).rows[row].name : ""; }
int Roster_GetResultCar(int row, int overall) { return ValidRow(row) ? Table(overall).rows[row].car : 0; }
int Roster_GetResultPoints(int row) { return ValidRow(row) ? gsOverallResults.rows[row].points : 0; }
int Roster_GetOverallPoints(int row) { return Roster_GetResultPoints(row); }

// ---- Lobby ----

void Roster_BuildLobbyList() {
  // Rows are packed: count moves on only after a name is found, so a nameless entry's row is used
  // again by the next one.
  int count = 0;
  for (int e = 0; e < kRosterEntries; ++e) {
    if (!Roster_IsActive(e)) continue;
    LobbyRow& row = gaLobby[count];
    if (!Roster_NameOfId(gaRosterEntries[e].id, row.name)) continue;
    row.status = Roster_GetStatus(e);
    row.time = gaRosterEntries[e].bestTime;
    row.id = gaRosterEntries[e].id;
    ++count;
  }
  LobbyRow& own = gaLobby[count];
  Roster_LocalName(own.name);
  own.status = 3;  // this machine's own row always reads as finished
  own.time = gsRosterBests.localBest;
  own.id = gnNetLocalPlayerId;
  ++count;
  // Clears what a longer list left behind, so the getters, which accept any of the eight rows,
  // give blanks past the count.
  for (int i = count; i < kRows; ++i) gaLobby[i] = LobbyRow{{}, 0, -1, 0};
  gnLobbyCount = count;
  // Unsigned, so that no time (-1) comes last.
  std::stable_sort(gaLobby, gaLobby + count, [](const LobbyRow& a, const LobbyRow& b) {
    if (a.time != b.time) return static_cast<uint32_t>(a.time) < static_cast<uint32_t>(b.time);
    return a.id < b.id;
  });
}

int Roster_GetLobbyCount() { return gnLobbyCount; }
const char* Roster_GetLobbyName(int row) { return ValidRow(row) ? gaLobby[row].name : ""; }
int Roster_GetLobbyStatus(int row) { return ValidRow(row) ? gaLobby[row].status : 0; }
int32_t Roster_GetLobbyTime(int row) { return ValidRow(row) ? gaLobby[row].time : -1; }
uint32_t Roster_GetLobbyId(int row) { return ValidRow(row) ? gaLobby[row].id : 0; }
// Searches by id because the sort can put the own player in any row.
int Roster_GetLocalLobbyRow() {
  for (int i = 0; i < gnLobbyCount; ++i)
    if (gaLobby[i].id == gnNetLocalPlayerId) return i;
  return 0;
}

// ---- Ids and colours ----

void Roster_BuildSortedIds() {
  int n = 0;
  // The own id goes in first only for convenience of filling; the sort then places it by value.
  gaSortedIds[n++] = gnNetLocalPlayerId;
  for (int e = 0; e < kRosterEntries; ++e)
    if (Roster_IsActive(e)) gaSortedIds[n++] = gaRosterEntries[e].id;
  // At most eight: an insertion sort, which the compiler can also see stays inside them.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && gaSortedIds[j - 1] > gaSortedIds[j]; --j) std::swap(gaSortedIds[j - 1], gaSortedIds[j]);
  gnSortedIdCount = n;
}

uint32_t Roster_GetSortedId(int i) { return i >= 0 && i < gnSortedIdCount ? gaSortedIds[i] : 0; }

// An id's position in the sorted list picks its colour, so machines that hold the same ids agree
// on the colours without sending them.
uint32_t Roster_GetPlayerColour(uint32_t id) {
  const uint8_t* c = nullptr;
  for (int i = 0; i < gnSortedIdCount && !c; ++i)
    if (gaSortedIds[i] == id) c = kColours[i];
  uint8_t scratch[4] = {0, 0, 0, 0xFF};
  if (!c) {
    // An id not in the list gets a drawn colour, and a different draw on each call, so a caller
    // that wants it steady must keep the answer. The seed must never be 0, since these shifts
    // would then give 0 for ever.
    for (int i = 0; i < 3; ++i) {
      gnColourSeed ^= gnColourSeed << 13;
      gnColourSeed ^= gnColourSeed >> 17;
      gnColourSeed ^= gnColourSeed << 5;
      scratch[i] = static_cast<uint8_t>(gnColourSeed >> 8);
    }
    c = scratch;
  }
  // The first byte ends up lowest and the fourth on top; the cast keeps that last shift out of the
  // sign bit of an int.
  return c[0] | c[1] << 8 | c[2] << 16 | static_cast<uint32_t>(c[3]) << 24;
}

// For an id outside the sorted list this also moves the colour generator on and differs from call
// to call.
uint32_t Roster_GetPlayerSeed(uint32_t id) { return Roster_GetPlayerColour(id); }
