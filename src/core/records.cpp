// Records and best times. Results go into the player's profile first; the personal
// bests and the shared table then take them where they rank.
#include "core/records.h"

#include <cstring>
#include <initializer_list>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/progression.h"
#include "core/records.h"
#include "core/session.h"
#include "host/util.h"

namespace {

// State that the functions below share. Most Records_ functions key their entries by these noted
// copies and not by the live session, so Records_ResetStageStats has to run before them. A change
// of stage must then be noted again, or a best lands on the entry of the stage before.
struct RecordsContext {
  int gameMode;
  int difficulty;
  int rally;
  int stage;  // the challenge number in challenge modes
  int group;
  int playerCount;
  RecordFlags players[kPlayerSlotCount];
  RecordFlags shared;
  int lastSplits[10];
  int bestStageTime;
};
// The session's best starts at 360000 hundredths, one hour, so the first time below that becomes
// the best.
RecordsContext gsRecords{0, 0, 0, 0, 0, 0, {}, {}, {}, kRecordsDefaultBestStage};

// Indexed rally * 11 + stage, so the 88 rows are 8 rallies of 11 stages. The rows below are flat
// in the same way, with the difficulty or challenge number running fastest.
char gaStageCodes[88][kBestTimeCodeSize];
char gaRallyCodes[24][kBestTimeCodeSize];
char gaChampCodes[3][kBestTimeCodeSize];
char gaChallengeCodes[6][kBestTimeCodeSize];
char gaChallengeStageCodes[8][kBestTimeCodeSize];

// Bit 7 of an entry's flag word, between the car and gearbox (bits 0-6) and the tag (bits 8-12).
// Until it is set, an entry's place and time mean nothing.
constexpr uint32_t kEntryExists = 0x80;

// The width must stay below 32, since shifting a 32-bit one by 32 is undefined.
uint32_t Bits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }
void PutBits(uint32_t* word, int shift, int width, uint32_t value) {
  // Masking the value as well as the word cuts an oversized value to its field, so it can't spill
  // into the neighbouring ones.
  const uint32_t mask = ((1u << width) - 1u) << shift;
  *word = (*word & ~mask) | ((value << shift) & mask);
}

bool InModes(int mode, std::initializer_list<int> modes) {
  for (int m : modes)
    if (m == mode) return true;
  return false;
}
bool RallyResultMode(int mode) { return InModes(mode, {0, 1, 8}); }
// These modes include the three rally result modes, so a mode can keep stage times without keeping
// a rally result.
bool StageTimeMode(int mode) { return InModes(mode, {0, 1, 2, 3, 8, 9, 10}); }

// Car in bits 0-5, gearbox in bit 6. Personal bests and shared table entries both start with these
// seven bits, so the other fields begin at bit 7 or above.
uint32_t CarBits(int player) {
  return (static_cast<uint32_t>(PlayerSlot_GetCar(player)) & 0x3Fu) |
         (PlayerSlot_GetGearbox(player) ? 0x40u : 0u);
}

// Flag word of a freshly written personal best: exists, random tag, car and gearbox.
uint32_t NewBestFlags(int player) {
  // The tag (0-31) is stored with the best, so building the codes again gives the same check byte
  // until the best itself is replaced.
  return kEntryExists | (static_cast<uint32_t>(Util_Random()) & 31u) << 8 | CarBits(player);
}

// Copies three characters at most, so the fourth byte stays 0 and the name is terminated. A null
// name leaves it blank.
void CopyName(char to[4], const char* name) {
  std::memset(to, 0, 4);
  if (!name) return;
  for (int i = 0; i < 3 && name[i]; ++i) to[i] = name[i];
}

// Takes the place from the live session. Outside challenge modes the group keeps its old value,
// and the stage field changes its meaning with the mode.
void NoteStageFields() {
  gsRecords.rally = Session_GetRally();
  if (Session_IsChallengeMode()) {
    gsRecords.stage = Session_GetChallengeNumber();
    gsRecords.group = Session_GetChallengeGroup();
  } else {
    gsRecords.stage = Session_GetStage();
  }
}

bool ValidRally(int r) { return r >= 0 && r < 8; }
bool ValidDifficulty(int d) { return d >= 0 && d < 3; }

// Inserts at rank, moving the ones below down and dropping the last.
template <typename Entry>
Entry* InsertAt(Entry (&ranks)[5], int rank) {
  // Runs from the bottom up so that no entry is overwritten before it has moved. For rank 1, entry
  // 3 goes to 4, 2 to 3 and 1 to 2, then slot 1 is zeroed for the caller to fill. For rank 4
  // nothing moves.
  for (int i = 4; i > rank; --i) ranks[i] = ranks[i - 1];
  std::memset(&ranks[rank], 0, sizeof(Entry));
  return &ranks[rank];
}

// Callers return 0 themselves when no rank was taken, so a placed result must not answer 0, even
// at rank 0.
int Answer(int rank) { return rank == 0 ? 1 : 2; }

// A record packed into 32 bits, low bit first: car and gearbox 7, the place fields (rally
// 3 + stage 4 for stage codes, 3 + 2 otherwise), then the result (a stage time below 16
// minutes needs 17 bits, the others at most 19). The kind and the profile's tag make the
// check byte, so codes of different kinds or profiles never look alike.
struct PackedCode {
  uint32_t packed;
  uint8_t check;
};
// The result starts at bit 14 for stage codes and at bit 12 for the others. From bit 12 a 19-bit
// result ends within 31 bits, but from bit 14 it would need 33. The caller must therefore hold
// stage times to 17 bits, or the top minute bits are lost.
PackedCode PackCode(int kind, uint32_t flags, uint32_t where, uint32_t result) {
  const uint32_t tag = Bits(flags, 8, 5);
  const int whereBits = kind == kCodeStage ? 7 : 5;
  const uint32_t packed = Bits(flags, 0, 7) | (where & ((1u << whereBits) - 1u)) << 7 |
                          (result & 0x7FFFFu) << (7 + whereBits);
  // Kind in the low three bits, tag in the high five. The largest tag, 31, gives 248, so both fit
  // the byte.
  return {packed, static_cast<uint8_t>((kind & 7) | tag << 3)};
}

// The digits with a space after every fourth: at most 15 digits and 3 spaces.
void WriteCode(char* to, const PackedCode& code) {
  char raw[kBestTimeCodeTextSize] = {};
  const int n = Records_MakeBestTimeCode(code.packed, code.check, raw);
  int o = 0;
  for (int i = 0; i < n && o < kBestTimeCodeSize - 1; ++i) {
    // The space is written ahead of the next digit, so a code never ends in one: nine digits
    // 123456789 become "1234 5678 9". Both bounds leave room for the terminator.
    if (i > 0 && i % 4 == 0 && o < kBestTimeCodeSize - 2) to[o++] = ' ';
    to[o++] = raw[i];
  }
  to[o] = 0;
}

// Hundredths in bits 0-6, seconds in 7-12, minutes in 13-18. 12345 is 2 min 3.45 s: 45 + 3 * 128 +
// 2 * 8192 = 16813. Minutes above 63 would wrap, so Records_BuildBestTimeCodes leaves out longer
// times.
uint32_t TimeField(uint32_t hundredths) {
  const uint32_t minutes = hundredths / 6000, seconds = hundredths / 100 % 60, rest = hundredths % 100;
  return rest | seconds << 7 | (minutes & 0x3Fu) << 13;
}

}  // namespace

// ---- Records context ----

void Records_ResetStageStats() {
  // Takes the full snapshot and drops the flags and bit masks of all players and of the shared
  // table. The split times and the session's best time are left as they are.
  gsRecords.playerCount = GameInfo_GetPlayerCount();
  gsRecords.gameMode = GameInfo_GetGameMode();
  gsRecords.difficulty = GameInfo_GetDifficulty();
  NoteStageFields();
  std::memset(gsRecords.players, 0, sizeof gsRecords.players);
  std::memset(&gsRecords.shared, 0, sizeof gsRecords.shared);
}

// Refreshes only the place. Mode, difficulty and player count stay as Records_ResetStageStats took
// them.
void Records_NoteStage() { NoteStageFields(); }

uint16_t Records_GetChallengeBestTime() {
  const int k = gsRecords.group * 3 + gsRecords.stage;
  if (k < 0 || k >= 9) return 0;
  // The shift drops the car and gearbox bits, and the cast keeps the 16 time bits above them.
  return static_cast<uint16_t>(GameInfo_GetRecordTable()->challengeStageBest[k].word >> 7);
}

// Clears only the stage mark. The bit masks and the other marks stay for Records_TallyAwards, so
// Records_MarkStageRecords must have run before this, or the stage's record is not counted.
void Records_ClearStageFlags() {
  for (RecordFlags& f : gsRecords.players) f.newStage = 0;
  gsRecords.shared.newStage = 0;
}

// The pointer leads into the context itself, so what a caller writes there is what the marking and
// tally functions read.
RecordFlags* Records_GetFlags(int player) {
  return player >= 0 && player < kPlayerSlotCount ? &gsRecords.players[player] : nullptr;
}
RecordFlags* Records_GetSharedFlags() { return &gsRecords.shared; }

namespace {
// Caps the noted count at the size of the flag array that the callers loop over.
int PlayersNoted() { return gsRecords.playerCount < kPlayerSlotCount ? gsRecords.playerCount : kPlayerSlotCount; }
// Turns any nonzero flag into one bit: index 3 gives 8. An index outside 0-15 gives 0, which
// changes nothing when it is ORed in.
uint16_t Shifted(int flag, int index) {
  return index >= 0 && index < 16 ? static_cast<uint16_t>((flag ? 1u : 0u) << index) : 0;
}
}  // namespace

// Moves the marks of the stage just finished into masks that outlive Records_ClearStageFlags.
// Because the bits are ORed in, marking the same stage twice still counts as one award.
void Records_MarkStageRecords(const int* challengeFlags, int sharedChallengeFlag) {
  const int players = PlayersNoted();
  const int stage = gsRecords.stage;
  if (Session_IsNonRallyMode()) {
    for (int p = 0; p < players; ++p) gsRecords.players[p].stageBits |= Shifted(gsRecords.players[p].newStage, stage);
    gsRecords.shared.stageBits |= Shifted(gsRecords.shared.newStage, stage);
  }
  if (Session_IsChallengeMode()) {
    // A null array counts as no challenge record for any player.
    for (int p = 0; p < players; ++p) gsRecords.players[p].stageBits |= Shifted(challengeFlags ? challengeFlags[p] : 0, stage);
    gsRecords.shared.stageBits |= Shifted(sharedChallengeFlag, stage);
  }
  // A rally result stands only once its last stage is over, so the rally marks are taken over only
  // there.
  if (stage == Session_GetLastStageIndex(gsRecords.rally, gsRecords.difficulty)) {
    // Kept by rally: the tally counts rally bits 0-7, so the stage index would lose it.
    const int rally = gsRecords.rally;
    for (int p = 0; p < players; ++p) gsRecords.players[p].rallyBits |= Shifted(gsRecords.players[p].newRally, rally);
    gsRecords.shared.rallyBits |= Shifted(gsRecords.shared.newRally, rally);
  }
}

namespace {
// One award per marked stage (bits 0-10) and per marked rally (bits 0-7), plus one each for a
// championship and a challenge best. Stage bits 0 and 2, rally bit 1 and newChamp make 2 + 1 + 1 =
// 4.
int CountAwards(const RecordFlags& f) {
  int n = Util_CountSetBits(f.stageBits & 0x7FFu) + Util_CountSetBits(f.rallyBits & 0xFFu);
  if (f.newChamp) ++n;
  if (f.newChallenge) ++n;
  return n;
}
}  // namespace

// Adds the whole count on each call and leaves the masks set, so it should run once per
// Records_ResetStageStats. A second call would add the same awards again.
void Records_TallyAwards() {
  const int players = PlayersNoted();
  for (int p = 0; p < players; ++p) {
    const int n = CountAwards(gsRecords.players[p]);
    // The profile's counter is raised by a call that takes no amount, hence the loop of single
    // steps.
    for (int i = 0; i < n; ++i) {
      ++gsRecords.players[p].awardCount;
      PlayerSlot_BumpAwardCount(p);
    }
  }
  // The game-info block is rewritten whenever it differs from the saved copy, so the
  // shared count needs no separate changed mark.
  gsRecords.shared.awardCount = static_cast<uint16_t>(gsRecords.shared.awardCount + CountAwards(gsRecords.shared));
}

// ---- Current-game results ----

void Results_ClearStageCounter(int player) {
  ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (r && RallyResultMode(GameInfo_GetGameMode())) PutBits(&r->rallyWord, 10, 4, 0);
}

// The count of stages sits in bits 10-13 of the rally word, above the fields Results_SetRally
// writes, so the two can run in either order. It holds 0-15, and a sixteenth stage would wrap it
// to 0 without touching its neighbours.
void Results_CountStage(int player, int skip) {
  ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r || skip || !RallyResultMode(GameInfo_GetGameMode())) return;
  PutBits(&r->rallyWord, 10, 4, Bits(r->rallyWord, 10, 4) + 1);
}

// Null in a mode that keeps no rally result, so callers must test the pointer as well as the
// player.
uint32_t* Results_GetRallyWord(int player) {
  ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  return r && RallyResultMode(GameInfo_GetGameMode()) ? &r->rallyWord : nullptr;
}

void Results_ClearChampPoints(int player) {
  if (ProfileGameResults* r = PlayerSlot_GetGameResults(player)) {
    r->champPoints = 0;
    r->rallyWins = r->secondPlaces = r->thirdPlaces = 0;
  }
}

// Places count from 0. Points are added for any place, but only the first three have a counter,
// which the championship table later copies.
void Results_AddChampPoints(int player, int points, int place) {
  ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r) return;
  r->champPoints += static_cast<uint32_t>(points);
  if (place == 0) ++r->rallyWins;
  if (place == 1) ++r->secondPlaces;
  if (place == 2) ++r->thirdPlaces;
}

void Results_SetStageTime(int player, int time) {
  ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r) return;
  // The place is noted before the mode is tested, so it follows the session even in a mode that
  // stores no time. The updates that come after then look at the stage this time belongs to.
  NoteStageFields();
  if (StageTimeMode(GameInfo_GetGameMode())) r->lastStageTime = static_cast<uint32_t>(time);
}

uint32_t* Results_GetStageTime(int player) {
  ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  return r && StageTimeMode(GameInfo_GetGameMode()) ? &r->lastStageTime : nullptr;
}

// Rally word: place in bits 0-3, points in 4-7, the place's low two bits in 8-9. The stage count
// above them is kept.
void Results_SetRally(int player, int time, int place, int points) {
  ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r || !RallyResultMode(GameInfo_GetGameMode())) return;
  const uint32_t p = static_cast<uint32_t>(place);
  PutBits(&r->rallyWord, 0, 4, p);
  PutBits(&r->rallyWord, 4, 4, static_cast<uint32_t>(points));
  // Only two bits wide, so place 5 is stored whole in bits 0-3 but as 1 here. Comparisons read the
  // wide field.
  PutBits(&r->rallyWord, 8, 2, p);
  r->rallyTime = static_cast<uint32_t>(time);
}

// Championship word: place in bits 0-3, its low two bits in 4-5, points in 6-13. The win and place
// counters are left standing because Records_UpdateChampTable still reads them.
void Results_SetChampionship(int player, int place, int points) {
  ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r) return;
  const uint32_t p = static_cast<uint32_t>(place);
  PutBits(&r->champWord, 0, 4, p);
  PutBits(&r->champWord, 4, 2, p);
  PutBits(&r->champWord, 6, 8, static_cast<uint32_t>(points));
  r->champPoints = 0;
}

// Challenge word: place in bits 0-2, its low two bits in 3-4, points in 5-10. That makes the 11
// bits which Records_UpdateChallengeBest copies.
void Results_SetChallenge(int player, int place, int points, int time) {
  ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r) return;
  const uint32_t p = static_cast<uint32_t>(place);
  PutBits(&r->challengeWord, 0, 3, p);
  PutBits(&r->challengeWord, 3, 2, p);
  PutBits(&r->challengeWord, 5, 6, static_cast<uint32_t>(points));
  r->challengeTime = static_cast<uint32_t>(time);
}

// Has no mode test, unlike Results_SetStageTime. It also notes the challenge, which the record
// updates use as their key.
void Results_SetChallengeStageTime(int player, int time) {
  ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r) return;
  NoteStageFields();
  r->challengeStageTime = static_cast<uint32_t>(time);
}

// ---- Personal bests ----

namespace {
// The member pointer lets one helper set whichever mark the caller names, and it takes over the
// null test for all of them.
void SetFlag(RecordFlags* flags, uint8_t RecordFlags::*byte) {
  if (flags) flags->*byte = 1;
}
}  // namespace

// Compares the time left by Results_SetStageTime, so that call has to come first. Mode and place
// come from the noted context.
void Records_UpdateStageBest(int player, RecordFlags* flags) {
  PlayerProfile* profile = PlayerSlot_GetProfile(player);
  if (!profile || !StageTimeMode(gsRecords.gameMode)) return;
  const int rally = gsRecords.rally, stage = gsRecords.stage;
  if (!ValidRally(rally) || stage < 0 || stage >= 12) return;
  ProfileStageBest& e = profile->records.stage[rally][stage];
  const uint32_t time = profile->results.lastStageTime;
  // The exists bit is tested first because an unused entry's time is no record to beat. An equal
  // time keeps the older best.
  if ((e.flags & kEntryExists) && time >= e.time) return;
  e.flags = NewBestFlags(player);
  e.time = time;
  Profile_MarkDirty(profile);
  SetFlag(flags, &RecordFlags::newStage);
}

// A better place wins whatever the time, and the time decides only between equal places. Against
// an old place 1 in 51000, place 1 in 50000 is better, while place 2 in 40000 is not.
void Records_UpdateRallyBest(int player, RecordFlags* flags) {
  PlayerProfile* profile = PlayerSlot_GetProfile(player);
  if (!profile || !RallyResultMode(gsRecords.gameMode)) return;
  if (!ValidRally(gsRecords.rally) || !ValidDifficulty(gsRecords.difficulty)) return;
  ProfileBestEntry& e = profile->records.rally[gsRecords.rally][gsRecords.difficulty];
  const ProfileGameResults& r = profile->results;
  const uint32_t place = Bits(r.rallyWord, 0, 4), oldPlace = Bits(e.word, 0, 4);
  const bool better = place < oldPlace || (place == oldPlace && r.rallyTime < e.value);
  if ((e.flags & kEntryExists) && !better) return;
  e.flags = NewBestFlags(player);
  // The 14 bits take in place, points and the stage count, so Results_SetRally and the stage
  // counting must both be done by now.
  e.word = Bits(r.rallyWord, 0, 14);
  e.value = r.rallyTime;
  Profile_MarkDirty(profile);
  SetFlag(flags, &RecordFlags::newRally);
}

// Ranks by the lower place and then by the higher points, both read from the word
// Results_SetChampionship packed. There is no mode test, so the caller decides when a championship
// has ended.
void Records_UpdateChampBest(int player, RecordFlags* flags) {
  PlayerProfile* profile = PlayerSlot_GetProfile(player);
  if (!profile || !ValidDifficulty(gsRecords.difficulty)) return;
  ProfileBestEntry& e = profile->records.championship[gsRecords.difficulty];
  const ProfileGameResults& r = profile->results;
  const uint32_t place = Bits(r.champWord, 0, 4), oldPlace = Bits(e.word, 0, 4);
  const bool better = place < oldPlace || (place == oldPlace && Bits(r.champWord, 6, 8) > Bits(e.word, 6, 8));
  if ((e.flags & kEntryExists) && !better) return;
  e.flags = NewBestFlags(player);
  e.word = Bits(r.champWord, 0, 14);
  e.value = r.champPoints;
  Profile_MarkDirty(profile);
  SetFlag(flags, &RecordFlags::newChamp);
}

// Ranks like the championship best, but with a place of three bits and points of six. The time is
// stored and takes no part in the comparison.
void Records_UpdateChallengeBest(int player, RecordFlags* flags) {
  PlayerProfile* profile = PlayerSlot_GetProfile(player);
  const int group = gsRecords.group;
  if (!profile || group < 0 || group >= 3 || !ValidDifficulty(gsRecords.difficulty)) return;
  ProfileBestEntry& e = profile->records.challenge[group][gsRecords.difficulty];
  const ProfileGameResults& r = profile->results;
  const uint32_t place = Bits(r.challengeWord, 0, 3), oldPlace = Bits(e.word, 0, 3);
  const bool better =
      place < oldPlace || (place == oldPlace && Bits(r.challengeWord, 5, 6) > Bits(e.word, 5, 6));
  if ((e.flags & kEntryExists) && !better) return;
  e.flags = NewBestFlags(player);
  e.word = Bits(r.challengeWord, 0, 11);
  e.value = r.challengeTime;
  Profile_MarkDirty(profile);
  SetFlag(flags, &RecordFlags::newChallenge);
}

// The same update for callers that don't need to know whether a best was set.
void Records_UpdateChallengeStageBest(int player) { Records_UpdatePersonalBest(player); }

// Compares the time last stored by Results_SetChallengeStageTime. An equal time is not a new best
// and answers 0, as does a challenge outside the 3 by 3 table.
int Records_UpdatePersonalBest(int player) {
  PlayerProfile* profile = PlayerSlot_GetProfile(player);
  const int group = gsRecords.group, number = gsRecords.stage;
  if (!profile || group < 0 || group >= 3 || number < 0 || number >= 3) return 0;
  ProfileStageBest& e = profile->records.challengeStage[group][number];
  const uint32_t time = profile->results.challengeStageTime;
  if ((e.flags & kEntryExists) && time >= e.time) return 0;
  e.flags = NewBestFlags(player);
  e.time = time;
  Profile_MarkDirty(profile);
  return 1;
}

// ---- Lap records of the challenge games: each lap is the player's current time ----

void Records_SetCurrentLapTime(int player, int time) { Results_SetChallengeStageTime(player, time); }

// The -1 stands for no finish line, so the last splits keep the six laps as they were given.
int Records_UpdateChallengeRecord(const int* lapSplits, int player) {
  return Records_UpdateChallengeStageTable(player, lapSplits, -1) ? 1 : 0;
}

int Records_UpdateSessionBest(int player) { return Records_IsGameBestChallengeStage(player) ? 1 : 0; }

// ---- Shared table ----

bool Records_UpdateStageTable(int player, const char* name, const int* splits) {
  const ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r || !StageTimeMode(gsRecords.gameMode) || Session_IsChallengeMode()) return false;
  const int rally = gsRecords.rally, stage = gsRecords.stage;
  if (!ValidRally(rally) || stage < 0 || stage >= 11) return false;
  // Rally 2, stage 3 gives entry 25. The same index picks the row of split times, so time and
  // splits stay paired.
  const int index = rally * 11 + stage;
  RecordTable* t = GameInfo_GetRecordTable();
  RecordStageEntry& e = t->stageBest[index];
  // The stored time has 16 bits, so a time that passes here is at most 65534 (10 min 55.34 s) and
  // the mask below loses nothing. An entry holding 0 can't be beaten.
  if (r->lastStageTime >= Bits(e.word, 7, 16)) return false;
  CopyName(e.name, name);
  // Replaces the low 23 bits, 7 for car and gearbox and 16 for the time, and keeps whatever stands
  // above them.
  e.word = (e.word & ~0x7FFFFFu) | CarBits(player) | (r->lastStageTime & 0xFFFFu) << 7;
  for (int i = 0; i < 10; ++i) {
    // Without splits the row is zeroed, so the old record's splits don't stay under the new time.
    // The context gets a copy for Records_GetLastSplit.
    const int split = splits ? splits[i] : 0;
    t->stageSplits[index][i] = static_cast<uint16_t>(split);
    gsRecords.lastSplits[i] = split;
  }
  gsRecords.shared.newStage = 1;
  return true;
}

// Takes the name from the player's slot and reports a new record only through its answer. The
// caller has to hand that on to Records_MarkStageRecords as the shared challenge flag.
bool Records_UpdateChallengeStageTable(int player, const int* laps, int finishLine) {
  const ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  const int group = gsRecords.group, number = gsRecords.stage;
  if (!r || group < 0 || group >= 3 || number < 0 || number >= 3) return false;
  const int index = group * 3 + number;
  RecordTable* t = GameInfo_GetRecordTable();
  RecordStageEntry& e = t->challengeStageBest[index];
  if (r->challengeStageTime >= Bits(e.word, 7, 16)) return false;
  e.word = (e.word & ~0x7FFFFFu) | CarBits(player) | (r->challengeStageTime & 0xFFFFu) << 7;
  for (int i = 0; i < 6; ++i) {
    const int lap = laps ? laps[i] : 0;
    t->challengeSplits[index][i] = static_cast<uint16_t>(lap);
    gsRecords.lastSplits[i] = lap;
  }
  const int line = finishLine;
  // Puts the full time at the finish line's place among the last splits. The table row keeps the
  // laps alone.
  if (line >= 0 && line < 10) gsRecords.lastSplits[line] = static_cast<int>(Bits(e.word, 7, 16));
  CopyName(e.name, PlayerSlot_GetName(player));
  return true;
}

int Records_UpdateRallyTable(int player, const char* name) {
  const ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r || !RallyResultMode(gsRecords.gameMode)) return 0;
  if (!ValidRally(gsRecords.rally) || !ValidDifficulty(gsRecords.difficulty)) return 0;
  RecordTimedEntry(&ranks)[5] = GameInfo_GetRecordTable()->rally[gsRecords.rally][gsRecords.difficulty];
  const uint32_t place = Bits(r->rallyWord, 0, 4);
  for (int i = 0; i < 5; ++i) {
    const uint32_t oldPlace = Bits(ranks[i].word, 7, 4);
    // The first rank from the top that the result beats is taken. Equal place and time go on down,
    // so the older entry stays ahead.
    if (place < oldPlace || (place == oldPlace && r->rallyTime < ranks[i].time)) {
      RecordTimedEntry* e = InsertAt(ranks, i);
      CopyName(e->name, name);
      // Table layout, which differs from the profile's: place in bits 7-10, stage count in 11-14.
      e->word = CarBits(player) | (place & 15u) << 7 | Bits(r->rallyWord, 10, 4) << 11;
      e->time = r->rallyTime;
      return Answer(i);
    }
  }
  return 0;
}

int Records_UpdateChampTable(int player, const char* name) {
  const ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r || !ValidDifficulty(gsRecords.difficulty)) return 0;
  RecordChampEntry(&ranks)[5] = GameInfo_GetRecordTable()->championship[gsRecords.difficulty];
  const uint32_t place = Bits(r->champWord, 0, 4), points = Bits(r->champWord, 6, 8);
  for (int i = 0; i < 5; ++i) {
    const uint32_t oldPlace = Bits(ranks[i].word, 14, 4), oldPoints = Bits(ranks[i].word, 7, 7);
    if (place < oldPlace || (place == oldPlace && points < oldPoints)) {
      RecordChampEntry* e = InsertAt(ranks, i);
      CopyName(e->name, name);
      // Points in bits 7-13, place from bit 14. The profile keeps points in eight bits, so the
      // mask holds them clear of the place.
      e->word = CarBits(player) | (points & 0x7Fu) << 7 | place << 14;
      e->rallyWins = r->rallyWins;
      e->secondPlaces = r->secondPlaces;
      e->thirdPlaces = r->thirdPlaces;
      gsRecords.shared.newChamp = 1;
      return Answer(i);
    }
  }
  return 0;
}

int Records_UpdateChallengeTable(int player, const char* name) {
  const ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  const int group = gsRecords.group;
  if (!r || group < 0 || group >= 3 || !ValidDifficulty(gsRecords.difficulty)) return 0;
  RecordTimedEntry(&ranks)[5] = GameInfo_GetRecordTable()->challenge[group][gsRecords.difficulty];
  const uint32_t place = Bits(r->challengeWord, 0, 3), points = Bits(r->challengeWord, 5, 6);
  for (int i = 0; i < 5; ++i) {
    const uint32_t oldPlace = Bits(ranks[i].word, 7, 3), oldPoints = Bits(ranks[i].word, 10, 6);
    if (place < oldPlace || (place == oldPlace && points < oldPoints)) {
      RecordTimedEntry* e = InsertAt(ranks, i);
      CopyName(e->name, name);
      // Place in bits 7-9, points in 10-15. Both were read at exactly these widths, so they need
      // no mask.
      e->word = CarBits(player) | place << 7 | points << 10;
      e->time = r->challengeTime;
      gsRecords.shared.newChallenge = 1;
      return Answer(i);
    }
  }
  return 0;
}

// Not a plain query: a better time becomes the new best, so asking twice about the same time
// answers true and then false. The comparison is done in 64 bits so that a large unsigned time
// isn't taken for a negative one.
bool Records_IsGameBestStage(int player) {
  const ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r || static_cast<int64_t>(r->lastStageTime) >= gsRecords.bestStageTime) return false;
  gsRecords.bestStageTime = static_cast<int>(r->lastStageTime);
  return true;
}

// Shares its best time with Records_IsGameBestStage, so the two kinds of time compete until
// Records_LoadStageBests resets it.
bool Records_IsGameBestChallengeStage(int player) {
  const ProfileGameResults* r = PlayerSlot_GetGameResults(player);
  if (!r || static_cast<int64_t>(r->challengeStageTime) >= gsRecords.bestStageTime) return false;
  gsRecords.bestStageTime = static_cast<int>(r->challengeStageTime);
  return true;
}

// Loads the shared record's splits as the ones to compare with, reading the live session and not
// the noted place. A challenge fills only the first six of the ten.
void Records_LoadStageBests() {
  if (Session_HasStageRecords()) {
    const RecordTable* t = GameInfo_GetRecordTable();
    if (Session_IsChallengeMode()) {
      const int group = Session_GetChallengeGroup(), number = Session_GetChallengeNumber();
      if (group < 3 && number < 3)
        for (int i = 0; i < 6; ++i) gsRecords.lastSplits[i] = t->challengeSplits[group * 3 + number][i];
    } else {
      const int rally = Session_GetRally(), stage = Session_GetStage();
      if (ValidRally(rally) && stage < 11)
        for (int i = 0; i < 10; ++i) gsRecords.lastSplits[i] = t->stageSplits[rally * 11 + stage][i];
    }
  }
  // Runs even when there are no stage records, so the session's best starts over with each call.
  gsRecords.bestStageTime = kRecordsDefaultBestStage;
}

int Records_GetLastSplit(int n) { return n >= 0 && n < 10 ? gsRecords.lastSplits[n] : 0; }

// ---- Best-time codes ----

void Records_BuildBestTimeCodes() {
  // Cleared first, so an entry without a record reads as "" and no code from an earlier build is
  // left behind.
  std::memset(gaStageCodes, 0, sizeof gaStageCodes);
  std::memset(gaRallyCodes, 0, sizeof gaRallyCodes);
  std::memset(gaChampCodes, 0, sizeof gaChampCodes);
  std::memset(gaChallengeCodes, 0, sizeof gaChallengeCodes);
  std::memset(gaChallengeStageCodes, 0, sizeof gaChallengeStageCodes);
  const PlayerProfile* profile = PlayerSlot_GetProfile(0);
  if (!profile) return;
  const ProfileRecords& rec = profile->records;
  for (int r = 0; r < 8; ++r)
    for (int s = 0; s < 11; ++s) {
      const ProfileStageBest& e = rec.stage[r][s];
      // 96000 hundredths are 16 minutes. The longest time let through, 15 min 59.99 s, needs four
      // minute bits and so fits the 17 bits a stage code has.
      if (!(e.flags & kEntryExists) || e.time >= 96000) continue;
      WriteCode(gaStageCodes[r * 11 + s], PackCode(kCodeStage, e.flags, static_cast<uint32_t>(r | s << 3), TimeField(e.time)));
    }
  for (int r = 0; r < 8; ++r)
    for (int d = 0; d < 3; ++d) {
      const ProfileBestEntry& e = rec.rally[r][d];
      // 383999 hundredths are 63 min 59.99 s, the most that the six minute bits of TimeField hold.
      if (!(e.flags & kEntryExists) || e.value > 383999) continue;
      WriteCode(gaRallyCodes[r * 3 + d], PackCode(kCodeRally, e.flags, static_cast<uint32_t>(r | d << 3), TimeField(e.value)));
    }
  for (int d = 0; d < 3; ++d) {
    const ProfileBestEntry& e = rec.championship[d];
    if (!(e.flags & kEntryExists)) continue;
    // Place and whole points stand where the others keep a time.
    WriteCode(gaChampCodes[d], PackCode(kCodeChamp, e.flags, static_cast<uint32_t>(d), Bits(e.word, 0, 4) | Bits(e.word, 6, 8) << 4));
  }
  int n = 0;
  for (int g = 0; g < 3; ++g)
    for (int d = 0; d < 3; ++d, ++n) {
      const ProfileBestEntry& e = rec.challenge[g][d];
      // Of the nine group and difficulty pairs only the first six have a row, which are groups 0
      // and 1. There n equals g * 3 + d, the index Records_GetArcadeCode uses.
      if (n >= 6 || !(e.flags & kEntryExists) || e.value > 383999) continue;
      WriteCode(gaChallengeCodes[n], PackCode(kCodeChallenge, e.flags, static_cast<uint32_t>(g | d << 3), TimeField(e.value)));
    }
  n = 0;
  for (int g = 0; g < 3; ++g)
    for (int k = 0; k < 3; ++k, ++n) {
      const ProfileStageBest& e = rec.challengeStage[g][k];
      // Eight rows for nine challenges, so the last one of group 2 gets no code.
      if (n >= 8 || !(e.flags & kEntryExists) || e.time > 383999) continue;
      WriteCode(gaChallengeStageCodes[n], PackCode(kCodeChallengeStage, e.flags, static_cast<uint32_t>(g | k << 3), TimeField(e.time)));
    }
}

// The text lies in a static buffer that the next Records_BuildBestTimeCodes rewrites, so a caller
// that needs it longer must copy it.
const char* Records_GetStageCode(int rally, int stage) {
  return rally >= 0 && rally < 8 && stage >= 0 && stage < 11 ? gaStageCodes[rally * 11 + stage] : "";
}
const char* Records_GetRallyCode(int rally, int difficulty) {
  return rally >= 0 && rally < 8 && difficulty >= 0 && difficulty < 3 ? gaRallyCodes[rally * 3 + difficulty] : "";
}
const char* Records_GetChampionshipCode(int difficulty) { return Records_GetBestTimeCode(kCodeChamp, difficulty); }
const char* Records_GetArcadeCode(int series, int difficulty) {
  return series >= 0 && series < 2 && difficulty >= 0 && difficulty < 3 ? gaChallengeCodes[series * 3 + difficulty] : "";
}
const char* Records_GetCourseCode(int course) { return Records_GetBestTimeCode(kCodeChallengeStage, course); }

// Here n is the flat row: the code for rally 2, stage 3 is n = 25. An unknown kind gives "" just
// like a row outside the table.
const char* Records_GetBestTimeCode(int kind, int n) {
  auto pick = [n](char (*table)[kBestTimeCodeSize], int count) -> const char* {
    return n >= 0 && n < count ? table[n] : "";
  };
  switch (kind) {
    case kCodeStage: return pick(gaStageCodes, 88);
    case kCodeRally: return pick(gaRallyCodes, 24);
    case kCodeChamp: return pick(gaChampCodes, 3);
    case kCodeChallenge: return pick(gaChallengeCodes, 6);
    case kCodeChallengeStage: return pick(gaChallengeStageCodes, 8);
    default: return "";
  }
}

// ---- Copies of single entries ----

void Records_CopyStageWord(uint32_t* to, const uint32_t* from) {
  if (to && from) *to = *from;
}

// Checks both ends before writing, so a null table or a bad rank or difficulty copies nothing. It
// overwrites the target rank and moves no other entry.
void Records_CopyChampEntry(RecordTable* to, int toDifficulty, int toRank, const RecordTable* from,
                            int fromDifficulty, int fromRank) {
  auto ok = [](int d, int r) { return ValidDifficulty(d) && r >= 0 && r < 5; };
  if (to && from && ok(toDifficulty, toRank) && ok(fromDifficulty, fromRank))
    to->championship[toDifficulty][toRank] = from->championship[fromDifficulty][fromRank];
}

// Rally and difficulty are the same on both sides, so an entry can change its rank or table but
// not the list it belongs to.
void Records_CopyRallyEntry(RecordTable* to, int rally, int difficulty, int toRank, const RecordTable* from,
                            int fromRank) {
  if (to && from && ValidRally(rally) && ValidDifficulty(difficulty) && toRank >= 0 && toRank < 5 &&
      fromRank >= 0 && fromRank < 5)
    to->rally[rally][difficulty][toRank] = from->rally[rally][difficulty][fromRank];
}

// Works like the rally copy, with the challenge group in place of the rally and held to 0-2.
void Records_CopyChallengeEntry(RecordTable* to, int group, int difficulty, int toRank, const RecordTable* from,
                                int fromRank) {
  if (to && from && group >= 0 && group < 3 && ValidDifficulty(difficulty) && toRank >= 0 && toRank < 5 &&
      fromRank >= 0 && fromRank < 5)
    to->challenge[group][difficulty][toRank] = from->challenge[group][difficulty][fromRank];
}
