// The roster: one entry per remote player, filled from the data each machine publishes
// and from the game messages; the session's best times beside it.
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "core/gameinfo.h"
#include "core/leaderboard.h"
#include "core/session.h"
#include "host/log.h"
#include "net/link/imports.h"
#include "net/link/net_link.h"
#include "net/link/roster_internal.h"

// Keeps what this machine knows about the remote players, in a fixed array searched by player id.
// Published player data fills an entry, and messages then set flags, times and the latest car
// state on it; senders without an active entry are ignored. A car state waits here with a fresh
// mark until the car step copies it and clears the mark. The session's best splits, lines and
// finish take both remote and local times, with 0 meaning no time yet, while personal bests use -1
// for that.
RosterEntry gaRosterEntries[kRosterEntries];
RosterBests gsRosterBests = {{}, {}, 0, 0, 0, {}, -1, 0};

namespace {

bool ValidEntry(int entry) { return entry >= 0 && entry < kRosterEntries; }
bool Active(const RosterEntry& e) { return (e.flags & kRosterActive) != 0; }
// An index out of range reads as no flags, so the getters built on this answer 0 instead of
// reading past the array.
uint32_t Flags(int entry) { return ValidEntry(entry) ? gaRosterEntries[entry].flags : 0; }

// The active entry that sent a message; null for the local id and unknown senders.
RosterEntry* Sender(uint32_t id) {
  if (id == gnNetLocalPlayerId) return nullptr;
  for (RosterEntry& e : gaRosterEntries)
    if (Active(e) && e.id == id) return &e;
  return nullptr;
}

// An equal time does not replace the best, so whoever set it first keeps it.
bool Better(uint32_t time, uint32_t best) { return best == 0 || time < best; }
bool SingleLineMode() { return GameInfo_GetGameMode() == 12; }
int LastSplit() { return Session_IsSuperSpecialStage() ? 2 : 8; }

void EmptyEntry(RosterEntry& e) {
  e = RosterEntry{};
  // Zero would pass for an unbeatable time; -1 marks that none has been set.
  e.bestTime = -1;
}

uint32_t Read32(const uint8_t* p) {
  // The top byte is made unsigned before the shift, since a value of 128 or more would otherwise
  // run into the sign bit of an int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool Roster_NameOfId(uint32_t id, char out[4]) {
  // Emptied first, so the caller has a valid empty string when the lookup fails. Names are cut to
  // three characters and a terminator.
  out[0] = '\0';
  int slot = 0;
  if (!NetGame_FindPlayerSlot(id, &slot)) return false;
  const char* name = NetGame_GetPlayerShortName(slot);
  if (!name) return false;
  std::snprintf(out, 4, "%s", name);
  return true;
}

void Roster_LocalName(char out[4]) {
  const char* name = PlayerSlot_GetName(0);
  std::snprintf(out, 4, "%s", name ? name : "");
}

// ---- Entries ----

int Roster_IsActive(int entry) { return (Flags(entry) & kRosterActive) ? 1 : 0; }
uint32_t Roster_GetPlayerId(int entry) { return ValidEntry(entry) ? gaRosterEntries[entry].id : 0; }
int Roster_GetCarModel(int entry) { return static_cast<int>(Flags(entry) & kPlayerDataCarMask); }
int Roster_IsAutomatic(int entry) { return (Flags(entry) & kPlayerDataAutomatic) ? 1 : 0; }
int Roster_IsLobbyReady(int entry) { return (Flags(entry) & kPlayerDataLobbyReady) ? 1 : 0; }
int Roster_IsReady(int entry) { return (Flags(entry) & kRosterReady) ? 1 : 0; }
int Roster_HasResult(int entry) { return (Flags(entry) & kRosterResult) ? 1 : 0; }
int Roster_GetStatus(int entry) { return static_cast<int>(Flags(entry) >> kRosterStatusShift & 15); }
int Roster_HasCarInRace(int entry) { return (Flags(entry) & kRosterCarInRace) ? 1 : 0; }
int Roster_GetCarIndex(int entry) { return ValidEntry(entry) ? gaRosterEntries[entry].car : 0; }
void Roster_SetCarIndex(int entry, int car) {
  if (ValidEntry(entry)) gaRosterEntries[entry].car = car;
}

void Roster_SetEntry(int entry, int active, int car) {
  if (!ValidEntry(entry)) return;
  RosterEntry& e = gaRosterEntries[entry];
  e.flags = active ? e.flags | kRosterActive : e.flags & ~kRosterActive;
  // An entry switched on by hand without an id gets its index plus one, so entry 2 becomes id 3.
  // An existing id is kept.
  if (active && e.id == 0) e.id = static_cast<uint32_t>(entry) + 1;
  e.car = car;
}

int Roster_GetIdCount() {
  int n = 1;  // this machine's player
  for (int e = 0; e < kRosterEntries; ++e) n += Roster_IsActive(e);
  return n;
}

int Roster_FindById(uint32_t id) {
  // Inactive entries are searched too, so a player who has left can still be found until the entry
  // is reused or emptied.
  for (int e = 0; e < kRosterEntries; ++e)
    if (gaRosterEntries[e].id == id) return e;
  return -1;
}

int Roster_HasCarIndex(int car) {
  for (int e = 0; e < kRosterEntries; ++e)
    if (Roster_IsActive(e) && gaRosterEntries[e].car == car) return 1;
  return 0;
}

void Roster_ClearCarsInRace() {
  for (RosterEntry& e : gaRosterEntries) e.flags &= ~kRosterCarInRace;
}
void Roster_MarkCarInRace(int entry) {
  if (ValidEntry(entry)) gaRosterEntries[entry].flags |= kRosterCarInRace;
}

void Roster_Reset() {
  for (RosterEntry& e : gaRosterEntries) EmptyEntry(e);
  Roster_ClearBestTimes();
  Roster_BuildStandings(0, 0, 0);
  Roster_EmptyOverallRows();
  // Roster_ClearBestTimes deliberately carries the local total and best across, so a full reset
  // has to clear them here.
  gsRosterBests.localTotal = 0;
  gsRosterBests.localBest = -1;
  Leaderboard_ClearPending();
  Session_UpdateModeFlags();
}

void Roster_StorePlayerData(uint32_t id, const uint8_t* data, uint32_t size, int mayAdd) {
  if (!data || size < kNetPlayerDataSize || id == gnNetLocalPlayerId) return;
  const uint32_t flags = Read32(data + 4) & 0xFF;
  // The car model picks a car record on every machine: one outside the game's cars is refused.
  if ((flags & kPlayerDataCarMask) >= static_cast<uint32_t>(kCarIdCount)) return;
  RosterEntry* target = nullptr;
  // The player's own entry is looked for first, so repeated data updates it instead of taking a
  // second one. A free entry is taken only when mayAdd is set, from the highest index down; with
  // none free the data is dropped.
  for (int e = kRosterEntries - 1; e >= 0 && !target; --e)
    if (Active(gaRosterEntries[e]) && gaRosterEntries[e].id == id) target = &gaRosterEntries[e];
  for (int e = kRosterEntries - 1; e >= 0 && !target && mayAdd; --e)
    if (!Active(gaRosterEntries[e])) target = &gaRosterEntries[e];
  if (!target) return;
  // Read before the entry is overwritten, so that only a change is logged. A newly taken entry
  // counts as 0 and is therefore logged.
  const uint32_t before = target->id == id && Active(*target) ? target->flags & 0xFF : 0;
  target->id = id;
  // A live player's entry stays active whatever its valid bit says.
  target->flags = flags | kRosterActive;
  if ((flags | kRosterActive) != before)
    Log_Print("net: player %u car %u, %s, %s", id, flags & kPlayerDataCarMask, flags & kPlayerDataAutomatic ? "AT" : "MT",
              flags & kPlayerDataLobbyReady ? "ready" : "not ready");
}

void Roster_RemovePlayer(uint32_t id) {
  // The id and times stay behind; clearing the active flag is enough to make the message handlers
  // ignore this player.
  for (RosterEntry& e : gaRosterEntries)
    if (e.id == id) e.flags &= ~kRosterActive;
}

// ---- Messages ----

void Roster_ReceiveStatus(uint32_t sender, int status) {
  if (RosterEntry* e = Sender(sender))
    e->flags = (e->flags & ~(15u << kRosterStatusShift)) | (static_cast<uint32_t>(status) & 15) << kRosterStatusShift;
}

void Roster_ReceiveReady(uint32_t sender) {
  // Being ready also ends the hold set by Roster_HoldCarStates, so car states from this player are
  // accepted again.
  if (RosterEntry* e = Sender(sender)) e->flags = (e->flags | kRosterReady) & ~kRosterHeld;
}

void Roster_MarkResult(uint32_t sender) {
  if (RosterEntry* e = Sender(sender)) e->flags |= kRosterResult;
}

void Roster_ReceiveStageTime(uint32_t sender, int32_t time, int32_t total) {
  RosterEntry* e = Sender(sender);
  if (!e) return;
  e->flags |= kRosterResult;
  e->stageTime = time;
  e->total = total;
  if (e->bestTime == -1 || time < e->bestTime) e->bestTime = time;
}

void Roster_ReceiveSplitTime(uint32_t sender, int split, uint32_t time) {
  if (split < 1 || split > 8 || !Sender(sender)) return;
  RosterBests& b = gsRosterBests;
  if (!Better(time, b.splits[split - 1])) return;
  b.splits[split - 1] = time;
  // The leader's name follows the last split alone; a better time at an earlier split leaves it as
  // it is.
  if (split == LastSplit()) Roster_NameOfId(sender, b.leader);
}

void Roster_ReceiveSectorTime(uint32_t sender, int line, uint32_t time) {
  if (!Sender(sender)) return;
  RosterBests& b = gsRosterBests;
  if (SingleLineMode()) {
    // With a best of 5000 and a previous best of 5200, a time of 4900 becomes the best and moves
    // 5000 to previous. A time of 5100 instead replaces just the previous best.
    if (Better(time, b.lines[0])) {
      b.previousBest = b.lines[0];
      b.lines[0] = time;
      b.localNewBest = 0;
      Roster_NameOfId(sender, b.leader);
    } else if (Better(time, b.previousBest)) {
      b.previousBest = time;
    }
    return;
  }
  if (line < 1 || line > 10) return;
  if (Better(time, b.lines[line - 1])) b.lines[line - 1] = time;
}

void Roster_StoreCarState(uint32_t sender, const uint8_t* state) {
  if (!state || !NetGame_IsCarSync() || sender == gnNetLocalPlayerId) return;
  for (RosterEntry& e : gaRosterEntries) {
    // Held entries drop states, so late ones cannot overwrite an entry that has not reported ready
    // yet.
    if (!Active(e) || (e.flags & kRosterHeld) || e.id != sender) continue;
    const uint16_t kept = static_cast<uint16_t>(e.state[0] | e.state[1] << 8);
    const uint16_t sequence = static_cast<uint16_t>(state[0] | state[1] << 8);
    // Wrap-around order: a stage longer than 65535 steps keeps taking states.
    const uint16_t ahead = static_cast<uint16_t>(sequence - kept);
    // A stored sequence of 0 accepts 1 to 32767. Only the newest state is kept: one that arrives
    // before the last was read replaces it.
    if (ahead != 0 && ahead < 0x8000) {
      std::memcpy(e.state, state, kNetCarStateSize);
      e.fresh = 1;
    }
    return;
  }
}

void Roster_ReceiveLeaderboard(int hasTable, const void* table) {
  // The pending table is dropped even when the message brings none, so an old table is not taken
  // for the new answer.
  Leaderboard_ClearPending();
  if (hasTable && table) Leaderboard_SetPending(static_cast<const LeaderboardTable*>(table));
}

void Roster_ClearReadyFlags() {
  for (RosterEntry& e : gaRosterEntries) e.flags &= ~kRosterReady;
}
void Roster_HoldCarStates() {
  for (RosterEntry& e : gaRosterEntries) e.flags |= kRosterHeld;
}
void Roster_ResetStateSequences() {
  // Clearing just the sequence lets a restarted count be accepted while the rest of the last
  // state, such as the pose, remains.
  for (RosterEntry& e : gaRosterEntries) e.state[0] = e.state[1] = 0;
}
const uint8_t* Roster_GetCarState(int entry) { return ValidEntry(entry) ? gaRosterEntries[entry].state : nullptr; }
int Roster_HasFreshCarState(int entry) { return ValidEntry(entry) && gaRosterEntries[entry].fresh ? 1 : 0; }
void Roster_ClearFreshCarState(int entry) {
  if (ValidEntry(entry)) gaRosterEntries[entry].fresh = 0;
}

// ---- Per stage ----

void Roster_ResetForStage(int keepReady, int clearTotal) {
  for (RosterEntry& e : gaRosterEntries) {
    e.flags &= ~kRosterResult;
    if (!keepReady) e.flags &= ~kRosterReady;
    // This clears the sequence together with the motion, so numbering can start again from low
    // values.
    std::memset(e.state, 0, sizeof e.state);
  }
  Roster_EmptyOverallRows();
  if (clearTotal) gsRosterBests.localTotal = 0;
  const int mode = GameInfo_GetGameMode();
  // In the other modes the best times carry over into the next stage.
  if (mode == 8 || mode == 9 || mode == 11) Roster_ClearBestTimes();
  Leaderboard_ClearPending();
  Session_UpdateModeFlags();
}

void Roster_ClearBestTimes() {
  // Saved around the assignment because it resets the whole structure, including these two values.
  const int32_t localBest = gsRosterBests.localBest, localTotal = gsRosterBests.localTotal;
  gsRosterBests = RosterBests{};
  gsRosterBests.localBest = localBest;
  gsRosterBests.localTotal = localTotal;
}

void Roster_ClearResults(int clearTotal, int clearBests) {
  for (RosterEntry& e : gaRosterEntries) {
    if (!Active(e)) continue;
    e.state[24] = 0;
    // Only the route point is cleared. The upper six bits of this byte and the sequence stay, so
    // older states are still refused afterwards.
    e.state[25] &= static_cast<uint8_t>(~3u);  // the route point is bits 0-9 of offset 24
    e.flags &= ~(kRosterReady | kRosterResult);
    if (clearBests) e.bestTime = -1;
  }
  if (clearTotal) gsRosterBests.localTotal = 0;
  if (clearBests) gsRosterBests.localBest = -1;
}

// ---- Local times ----

void Roster_UpdateLocalBest(int32_t time) {
  int32_t& best = gsRosterBests.localBest;
  // The value -1 stands for no time on both sides: it is not stored as a best, and the first real
  // time replaces it.
  if (time != -1 && (best == -1 || time < best)) best = time;
}
int32_t Roster_GetLocalBest() { return gsRosterBests.localBest; }
int32_t Roster_GetLocalTotal() { return gsRosterBests.localTotal; }

void Roster_RecordLocalSplits(int count) {
  RosterBests& b = gsRosterBests;
  const int last = LastSplit();
  if (count > 8) count = 8;
  for (int split = 1; split <= count; ++split) {
    const int t = gsNetLinkImports.lineTime(0, split);
    // A line time of zero or less is not a usable time; cast to unsigned, a negative one would
    // become huge and could fill an empty split.
    if (t <= 0 || !Better(static_cast<uint32_t>(t), b.splits[split - 1])) continue;
    b.splits[split - 1] = static_cast<uint32_t>(t);
    if (split == last) Roster_LocalName(b.leader);
  }
  // The finish is recorded when the count equals the last split, 2 on a super special stage and 8
  // otherwise. With a count of 5 on a normal stage the splits are stored but the finish is left
  // alone.
  if (count == last) {
    const int t = gsNetLinkImports.lineTime(0, last);
    if (t > 0) Roster_UpdateBestFinishTime(static_cast<uint32_t>(t));
  }
}

void Roster_RecordLocalLineTime(uint32_t time, int line) {
  RosterBests& b = gsRosterBests;
  if (SingleLineMode()) {
    if (!Better(time, b.lines[0])) {
      // A slower local time ends the new-best mark and, unlike a remote one, does not change the
      // previous best.
      b.localNewBest = 0;
      return;
    }
    // The old best has to be moved before it is overwritten; on the first time it is 0, meaning
    // there was none.
    b.previousBest = b.lines[0];
    b.lines[0] = time;
    Roster_LocalName(b.leader);
    b.localNewBest = 1;
    return;
  }
  if (line < 1 || line > 10) return;
  if (Better(time, b.lines[line - 1])) b.lines[line - 1] = time;
}

void Roster_UpdateBestFinishTime(uint32_t time) {
  if (Better(time, gsRosterBests.finish)) gsRosterBests.finish = time;
}

uint32_t Roster_GetBestSplitTime(int split) { return split >= 1 && split <= 8 ? gsRosterBests.splits[split - 1] : 0; }
uint32_t Roster_GetLeadingSplitTime(int line) {
  // In this mode there is one shared slot, so the line number is ignored.
  if (SingleLineMode()) return gsRosterBests.lines[0];
  return line >= 1 && line <= 10 ? gsRosterBests.lines[line - 1] : 0;
}
uint32_t Roster_GetBestFinishTime() { return gsRosterBests.finish; }
uint32_t Roster_GetPreviousBestTime() { return gsRosterBests.previousBest; }
int Roster_LocalSetNewBest() { return gsRosterBests.localNewBest; }
const char* Roster_GetLeaderName() { return gsRosterBests.leader; }
uint32_t Roster_GetSessionBestTime() { return Roster_GetBestFinishTime(); }
uint32_t Roster_GetPreviousBest() { return Roster_GetPreviousBestTime(); }
