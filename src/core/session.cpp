// The game being played and its sixteen player slots. Per-slot queries reach the slot's
// profile, or in game mode 4 the knockout entrant of the same index.
#include "core/session.h"

#include <cstring>
#include <initializer_list>

#include "core/knockout.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "host/util.h"

// Holds the settings of the running game and the player slots as bit fields packed into 32-bit
// words, read and written through GetBits and SetBits. A slot does not own its player data: it
// stores a profile index, which PlayerSlot_GetProfile resolves, while game mode 4 sends many of
// the accessors to a knockout entrant instead. Setters that change a profile or entrant generally
// mark it as changed. The mode flags are cached in the settings word, so Session_UpdateModeFlags
// has to run after the game mode or stage changes and before the flag queries are trusted.
SessionSettings gsSessionSettings;
// Layout of word0 as used below: bits 0-5 car, 6-12 points, 13 human, 14-17 CPU driver number,
// 18-21 profile index, 26 temporary. word1 holds the time.
PlayerSlot gaPlayerSlots[kPlayerSlotCount];

// Used by PlayerSlot_ResetCamera; PlayerSlot_ResetCameraSetup takes the defaults held by GameInfo
// instead.
const CameraSetup gsBuiltInCameraSetup = {0, 0x18000, 0x68000, 45, 0, 0xE0000};

namespace {

uint8_t gnOpponentCount;
// 255 cannot equal any value of the five-bit rally field, so no rally matches until one is set.
uint8_t gnPreparedRally = 255;
uint8_t gaPlayerRows[4][kPlayerRowSize];
uint8_t gaPlayerSetups[4][kPlayerSetupSize];
uint8_t gabStageEnables[kStageEnableCount];
int32_t ganRivalCars[6];

// One row per rally, 0 to 8. The first byte is even in every row, and Session_ResetPlayerSetups
// sets its low bit for wet weather.
const uint8_t kRallyDefaultSetups[9][kPlayerSetupSize] = {
    {4, 2, 50, 50, 50, 50, 50}, {4, 2, 50, 50, 50, 50, 50}, {0, 2, 50, 50, 50, 50, 50},
    {6, 2, 50, 50, 50, 50, 50}, {4, 2, 50, 50, 50, 50, 50}, {4, 2, 50, 50, 50, 50, 50},
    {0, 2, 50, 50, 50, 50, 50}, {2, 2, 50, 50, 50, 50, 50}, {0, 2, 50, 50, 50, 50, 50},
};

// Indexed by challenge group, then by challenge number.
const uint8_t kChallengeDefaultSetups[3][3][kPlayerSetupSize] = {
    {{0, 4, 100, 50, 50, 50, 50}, {6, 4, 50, 50, 50, 50, 50}, {4, 4, 50, 50, 50, 50, 50}},
    {{4, 4, 50, 50, 50, 50, 50}, {4, 4, 50, 50, 50, 50, 50}, {0, 4, 100, 50, 50, 50, 50}},
    {{4, 4, 0, 50, 50, 50, 50}, {2, 4, 50, 50, 50, 50, 50}, {0, 4, 100, 50, 50, 50, 50}},
};

// The width must stay below 32, as shifting a 32-bit value by 32 is undefined. Example: shift 5,
// width 5 on 0x43 gives 2.
uint32_t GetBits(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

// Bits of the value that do not fit are dropped and the neighbouring fields stay intact: 33
// written to a five-bit field is stored as 1.
void SetBits(uint32_t* word, int shift, int width, int value) {
  const uint32_t mask = ((1u << width) - 1u) << shift;
  *word = (*word & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
}

void SetBit(uint32_t* word, int bit, bool on) { SetBits(word, bit, 1, on ? 1 : 0); }

bool ValidSlot(int slot) { return slot >= 0 && slot < kPlayerSlotCount; }

bool KnockoutMode() { return GameInfo_GetGameMode() == 4; }

// The entrant that stands in for the profile while a knockout runs; null otherwise.
KnockoutEntrant* EntrantOf(int slot) { return KnockoutMode() ? FrontEnd_GetKnockoutEntrant(slot) : nullptr; }

// Copies at most size - 1 bytes and always terminates.
void CopyText(char* field, size_t size, const char* text) {
  // Zeroing the whole field first supplies the terminator and leaves no remains of a longer old
  // text. It also means the text must not point into the field itself, and a null text leaves it
  // empty.
  std::memset(field, 0, size);
  for (size_t i = 0; text && i + 1 < size && text[i]; ++i) field[i] = text[i];
}

// The single place where camera settings are written. In game mode 4 a slot without an entrant is
// ignored; the write never falls through to the profile.
void StoreCamera(int slot, const CameraSetup& setup) {
  if (KnockoutMode()) {
    if (KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot)) {
      e->camera = setup;
      e->flags |= kEntrantChanged;
    }
    return;
  }
  if (PlayerProfile* p = PlayerSlot_GetProfile(slot)) {
    p->camera = setup;
    Profile_MarkDirty(p);
  }
}

CameraSetup GameInfoCameraSetup() {
  int32_t values[3];
  uint16_t angle = 0;
  int32_t lag = 0;
  GameInfo_GetCameraDefaults(values, &angle, &lag);
  return CameraSetup{values[0], values[1], values[2], static_cast<int16_t>(angle), 0, lag};
}

}  // namespace

// ---- Session settings ----

void Session_Reset() {
  uint32_t& w = gsSessionSettings.word0;
  // Bits 14 and up survive this line: the local racer count and the cached mode flags keep their
  // values until their own setters or Session_UpdateModeFlags run.
  w &= ~0x3FFFu;  // rally, stage, challenge group and number
  SetBits(&w, 16, 4, 3);
  // Size code 4, round 1, option 3, drawn, heat 0, course 8.
  uint32_t& control = Bracket_GetBracket()->control;
  // Only the low 20 bits are replaced; the upper 12 bits of the bracket's control word are kept.
  control = (control & ~0xFFFFFu) | 0x802CCu;
  // Clears the race rule alone; both targets and the on/off bit in word1 stay as they were.
  SetBits(&gsSessionSettings.word1, 0, 3, 0);
}

// Layout of word0: bits 0-4 rally, 5-9 stage, 10-11 challenge group, 12-13 challenge number, 14-15
// local racers, 16-19 laps, 20 stage load flag, 21-31 the derived mode flags.
int Session_GetRally() { return static_cast<int>(GetBits(gsSessionSettings.word0, 0, 5)); }
void Session_SetRally(int n) { SetBits(&gsSessionSettings.word0, 0, 5, n); }
int Session_GetStage() { return static_cast<int>(GetBits(gsSessionSettings.word0, 5, 5)); }
// Stage 10 switches the super special flags, so the flags are rebuilt with every stage change.
void Session_SetStage(int n) {
  SetBits(&gsSessionSettings.word0, 5, 5, n);
  Session_UpdateModeFlags();
}
int Session_GetChallengeGroup() { return static_cast<int>(GetBits(gsSessionSettings.word0, 10, 2)); }
void Session_SetChallengeGroup(int n) { SetBits(&gsSessionSettings.word0, 10, 2, n); }
int Session_GetChallengeNumber() { return static_cast<int>(GetBits(gsSessionSettings.word0, 12, 2)); }
// No flag depends on the number itself; the rebuild picks up the current game mode.
void Session_SetChallengeNumber(int n) {
  SetBits(&gsSessionSettings.word0, 12, 2, n);
  Session_UpdateModeFlags();
}
// Steps the number through 0, 1, 2, 3 and back to 0, in game mode 5 only. From 1 it stores 2 and
// returns 1 in groups 0, 1 and 3; from 2 it stores 3 and returns 0. In group 2 the answer is 0 at
// each step, though the number still moves on.
int Session_AdvanceArcadeChallenge() {
  if (GameInfo_GetGameMode() != 5) return 0;
  const int next = (Session_GetChallengeNumber() + 1) % 4;
  Session_SetChallengeNumber(next);
  return next != 3 && Session_GetChallengeGroup() != 2 ? 1 : 0;
}
int Session_GetLocalRacerCount() { return static_cast<int>(GetBits(gsSessionSettings.word0, 14, 2)); }
// Two bits hold 0 to 3, so a count of 4 would be stored as 0.
void Session_SetLocalRacerCount(int count) { SetBits(&gsSessionSettings.word0, 14, 2, count); }
int Session_GetLapCount() { return static_cast<int>(GetBits(gsSessionSettings.word0, 16, 4)); }
void Session_SetLapCount(int n) { SetBits(&gsSessionSettings.word0, 16, 4, n); }
void Session_SetStageLoadFlag(int b) { SetBit(&gsSessionSettings.word0, 20, b != 0); }

// This and the queries below only read bits cached by Session_UpdateModeFlags; they do not look at
// the game mode themselves.
int Session_IsStageBasedMode() { return static_cast<int>(GetBits(gsSessionSettings.word0, 21, 1)); }
int Session_IsHeadToHead() { return static_cast<int>(GetBits(gsSessionSettings.word0, 22, 1)); }
int Session_HasStageRecords() { return static_cast<int>(GetBits(gsSessionSettings.word0, 23, 1)); }
int Session_IsChallengeMode() { return static_cast<int>(GetBits(gsSessionSettings.word0, 24, 1)); }
int Session_IsSuperSpecialStage() { return static_cast<int>(GetBits(gsSessionSettings.word0, 25, 1)); }
int Session_IsArcadeRace() { return static_cast<int>(GetBits(gsSessionSettings.word0, 26, 1)); }
int Session_IsSuperSpecialRace() { return static_cast<int>(GetBits(gsSessionSettings.word0, 27, 1)); }
int Session_IsTimeTrial() { return static_cast<int>(GetBits(gsSessionSettings.word0, 28, 1)); }
int Session_IsNonRallyMode() { return static_cast<int>(GetBits(gsSessionSettings.word0, 30, 1)); }
int Session_IsNetworkChallenge() { return static_cast<int>(GetBits(gsSessionSettings.word0, 31, 1)); }

// Each step reads the word as the step before left it.
void Session_UpdateModeFlags() {
  uint32_t& w = gsSessionSettings.word0;
  const int mode = GameInfo_GetGameMode();
  // Reads the live word, so the order of the steps matters: bit 27 needs 25 and 28, bit 22 needs
  // 26 and 27, bit 21 needs 29, and bit 23 needs 24, 28 and 29. Example: mode 0 at stage 10 sets
  // 25, then 27, then 22. Mode 3 at stage 10 sets 25 and 28, which keeps 27 and 22 clear.
  auto bit = [](int n) { return ((gsSessionSettings.word0 >> n) & 1u) != 0; };
  SetBit(&w, 25, GetBits(w, 5, 5) == 10);
  SetBit(&w, 28, mode == 7 || mode == 3);
  SetBit(&w, 27, bit(25) && !bit(28));
  SetBit(&w, 24, mode == 5 || mode == 6 || mode == 7 || mode == 11 || mode == 12);
  SetBit(&w, 26, mode == 5 || mode == 6);
  SetBit(&w, 31, mode == 11 || mode == 12);
  SetBit(&w, 22, bit(26) || bit(27));
  const bool rally = mode == 0 || mode == 1 || mode == 2 || mode == 8 || mode == 9 || mode == 10;
  SetBit(&w, 29, rally);
  // Exact opposite of bit 29. Game mode 4 is therefore a non-rally mode, yet the next line makes
  // it stage based, and it gets no stage records.
  SetBit(&w, 30, !rally);
  SetBit(&w, 21, bit(29) || mode == 4);
  SetBit(&w, 23, bit(24) || bit(28) || bit(29));
}

// Layout of word1: bits 0-2 race rule, 3-6 target of rule 1, 7-10 target of rule 2, 11 rules on. A
// target can be at most 15.
int Session_GetRaceRule() { return static_cast<int>(GetBits(gsSessionSettings.word1, 0, 3)); }
void Session_SetRaceRule(int n) { SetBits(&gsSessionSettings.word1, 0, 3, n); }
int Session_GetRule1Target() { return static_cast<int>(GetBits(gsSessionSettings.word1, 3, 4)); }
void Session_SetRule1Target(int n) { SetBits(&gsSessionSettings.word1, 3, 4, n); }
int Session_GetRule2Target() { return static_cast<int>(GetBits(gsSessionSettings.word1, 7, 4)); }
void Session_SetRule2Target(int n) { SetBits(&gsSessionSettings.word1, 7, 4, n); }
int Session_AreRaceRulesOn() { return static_cast<int>(GetBits(gsSessionSettings.word1, 11, 1)); }
void Session_SetRulesOn(int b) { SetBit(&gsSessionSettings.word1, 11, b != 0); }

int Session_GetOpponentCount() { return gnOpponentCount & 15; }
void Session_SetOpponentCount(int n) {
  // Only the low four bits carry the count, so 17 would be stored as 1; the upper half of the byte
  // is preserved.
  gnOpponentCount = static_cast<uint8_t>((gnOpponentCount & 0xF0) | (n & 15));
}
int Session_GetPreparedRally() { return gnPreparedRally; }
void Session_SetPreparedRally(int n) { gnPreparedRally = static_cast<uint8_t>(n); }

int Session_IsChampionshipEnd() {
  // Save_Validate refuses both rally 8 and stage 11, so a session in this state cannot be read
  // back from a saved file.
  return GameInfo_GetGameMode() == 0 && Session_GetRally() == 8 && Session_GetStage() == 11 ? 1 : 0;
}

int Session_IsSplitScreenRace() {
  // Two local racers who take turns do not share the screen. Whenever this test fails, game mode 4
  // included, the bracket decides.
  if (Session_GetLocalRacerCount() == 2 && !GameInfo_GetTakeTurns() && GameInfo_GetGameMode() != 4) return 1;
  return Bracket_IsTwoHumanHeat();
}

uint8_t* Session_GetStageEnables() { return gabStageEnables; }

// Empty on purpose: the race and front-end code still call them at these points.
void Session_Nop(int) {}
void Session_Nop2(void*) {}

// ---- Player set-ups and rows ----

const uint8_t* Session_GetRallyDefaultSetup() {
  // The rally field can hold up to 31; anything past the championship-end special reads rally 0.
  const int rally = Session_GetRally();
  return kRallyDefaultSetups[rally <= 8 ? rally : 0];
}

const uint8_t* Session_GetChallengeDefaultSetup() {
  const int group = Session_GetChallengeGroup();
  const int number = Session_GetChallengeNumber();
  // Both fields can hold 3, and Session_AdvanceArcadeChallenge does store number 3; such values
  // read entry 0 instead of running past the table.
  return kChallengeDefaultSetups[group < 3 ? group : 0][number < 3 ? number : 0];
}

// Uses the current rally and fixed weather, so both must be set before the call. Each of the four
// set-ups is overwritten.
void Session_ResetPlayerSetups() {
  const uint8_t* defaults = Session_GetRallyDefaultSetup();
  const bool wet = Session_IsWeatherFixed() && Session_GetFixedWeatherKind() >= 3;
  for (auto& setup : gaPlayerSetups) {
    std::memcpy(setup, defaults, kPlayerSetupSize);
    // Turns an even first byte into the odd one above it, 0 to 1, 2 to 3 and 4 to 5. A 6, the
    // default of rally 3, stays 6 even in the wet.
    if (wet && (setup[0] & 1) == 0 && setup[0] != 6) setup[0] |= 1;
  }
}

// Returns the live set-up, so a write through the pointer changes the session directly. Players
// outside 0 to 3 get null.
uint8_t* Session_GetPlayerSetup(int player) { return player >= 0 && player < 4 ? gaPlayerSetups[player] : nullptr; }
void Session_ClearPlayerSetups() { std::memset(gaPlayerSetups, 0, sizeof gaPlayerSetups); }
uint8_t* Session_GetPlayerRow(int player) { return player >= 0 && player < 4 ? gaPlayerRows[player] : nullptr; }
// The four rows lie one after another, so this pointer reaches the whole block of 4 *
// kPlayerRowSize bytes.
uint8_t* Session_GetPlayerRows() { return gaPlayerRows[0]; }
void Session_ClearPlayerRows() { std::memset(gaPlayerRows, 0, sizeof gaPlayerRows); }

// ---- Player slots ----

PlayerSlot* PlayerSlot_Get(int slot) { return ValidSlot(slot) ? &gaPlayerSlots[slot] : nullptr; }

// Null means the slot number is out of range or the stored index is not below kProfileCount, so
// callers have to test the result. The lookup itself ignores the game mode.
PlayerProfile* PlayerSlot_GetProfile(int slot) {
  if (!ValidSlot(slot)) return nullptr;
  const uint32_t index = GetBits(gaPlayerSlots[slot].word0, 18, 4);
  return index < kProfileCount ? &gaPlayerProfiles[index] : nullptr;
}

// The pointer leads into the live profile or entrant. Text written through it marks nothing as
// changed, which PlayerSlot_SetName does.
char* PlayerSlot_GetName(int slot) {
  if (KnockoutMode()) {
    KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot);
    return e ? e->name : nullptr;
  }
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  return p ? p->name : nullptr;
}

void PlayerSlot_SetName(int slot, const char* text) {
  if (KnockoutMode()) {
    if (KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot)) {
      CopyText(e->name, sizeof e->name, text);
      e->flags |= kEntrantChanged;
    }
    return;
  }
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p) return;
  CopyText(p->name, sizeof p->name, text);
  // Fresh random fields keep two same-named profiles of one day apart on disk.
  SetBits(&p->idWord, 12, 4, Util_Random() & 15);
  // With the line before, this touches bits 12-15 and 22-27 only. The date in bits 0-11 and 16-20
  // and the temporary mark in bit 21 stay.
  SetBits(&p->idWord, 22, 6, Util_Random() & 63);
  Profile_MarkDirty(p);
}

char* PlayerSlot_GetFullName(int slot) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  return p ? p->fullName : nullptr;
}

// Goes to the slot's profile in game mode 4 as well, unlike the short name.
void PlayerSlot_SetFullName(int slot, const char* text) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p) return;
  CopyText(p->fullName, sizeof p->fullName, text);
  Profile_MarkDirty(p);
}

// Outside game mode 4 the car comes from the slot and not the profile, so a slot without a profile
// still has one.
int PlayerSlot_GetCar(int slot) {
  if (KnockoutMode()) {
    const KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot);
    return e ? e->car : 0;
  }
  return ValidSlot(slot) ? static_cast<int>(GetBits(gaPlayerSlots[slot].word0, 0, 6)) : 0;
}

void PlayerSlot_SetCar(int slot, int car) {
  if (KnockoutMode()) {
    if (KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot)) {
      e->car = car;
      e->flags |= kEntrantChanged;
    }
    return;
  }
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p) return;
  SetBits(&gaPlayerSlots[slot].word0, 0, 6, car);
  // The profile keeps five bits, because bit 5 of carWord is the gearbox, while the slot keeps
  // six. The two copies agree only for car numbers below 32.
  SetBits(&p->carWord, 0, 5, car);
  Profile_MarkDirty(p);
}

int PlayerSlot_GetGearbox(int slot) {
  if (KnockoutMode()) {
    const KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot);
    return e ? (e->flags & 1) : 1;
  }
  const PlayerProfile* p = PlayerSlot_GetProfile(slot);
  // The gearbox lives only in the profile, and a slot without one answers 1.
  return p ? static_cast<int>(GetBits(p->carWord, 5, 1)) : 1;
}

void PlayerSlot_SetGearbox(int slot, int gearbox) {
  if (KnockoutMode()) {
    if (KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot))
      e->flags = static_cast<uint8_t>((e->flags & ~3u) | (gearbox & 1) | kEntrantChanged);
    return;
  }
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p) return;
  SetBits(&p->carWord, 5, 1, gearbox & 1);
  Profile_MarkDirty(p);
}

int PlayerSlot_GetCameraView(int slot) {
  if (const KnockoutEntrant* e = EntrantOf(slot)) return e->cameraView;
  // Stops a knockout slot without an entrant from falling through to the profile below.
  if (KnockoutMode()) return 0;
  const PlayerProfile* p = PlayerSlot_GetProfile(slot);
  return p ? p->cameraView : 0;
}

void PlayerSlot_SetCameraView(int slot, int view) {
  if (KnockoutMode()) {
    if (KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot)) {
      e->cameraView = view;
      e->flags |= kEntrantChanged;
      GameInfo_SetDefaultCameraView(view);
    }
    return;
  }
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p) return;
  p->cameraView = view;
  Profile_MarkDirty(p);
  // A temporary profile passes its view on as the default, which PlayerSlot_SetTemporary hands to
  // the next temporary one. A permanent profile keeps the choice to itself.
  if (Profile_IsTemporary(p)) GameInfo_SetDefaultCameraView(view);
}

// Gives the live settings of the entrant or profile. A caller that edits them in place has to call
// PlayerSlot_MarkChanged afterwards.
CameraSetup* PlayerSlot_GetCameraSettings(int slot) {
  if (KnockoutMode()) {
    KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot);
    return e ? &e->camera : nullptr;
  }
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  return p ? &p->camera : nullptr;
}

void PlayerSlot_GetCameraSetup(FxVector* offset, int16_t* angle, int32_t* lag, int slot) {
  const CameraSetup* c = PlayerSlot_GetCameraSettings(slot);
  // The outputs stay untouched when the slot has no settings, so callers need to set them
  // beforehand.
  if (!c) return;
  if (offset) *offset = FxVector{c->first, c->offsetY, c->offsetZ};
  if (angle) *angle = c->angle;
  if (lag) *lag = c->lag;
}

void PlayerSlot_SetCameraSetupFrom(const FxVector* view, int16_t angle, int32_t lag, int slot) {
  if (!view) return;
  // The x part of the view is not kept; the first value is stored as 0.
  StoreCamera(slot, CameraSetup{0, view->y, view->z, angle, 0, lag});
}

void PlayerSlot_SetCameraSetup(int slot, const CameraSetup* setup) {
  if (setup) StoreCamera(slot, *setup);
}

void PlayerSlot_ResetCameraSetup(int slot) { StoreCamera(slot, GameInfoCameraSetup()); }
void PlayerSlot_ResetCamera(int slot) { StoreCamera(slot, gsBuiltInCameraSetup); }

int PlayerSlot_GetOptionBits(int slot) {
  if (KnockoutMode()) {
    const KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot);
    return e ? e->optionBits : 0;
  }
  const PlayerProfile* p = PlayerSlot_GetProfile(slot);
  return p ? p->optionByte : 0;
}

void PlayerSlot_SetOptionBits(int slot, int bits) {
  if (KnockoutMode()) {
    if (KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot)) {
      e->optionBits = static_cast<uint8_t>(bits);
      e->flags |= kEntrantChanged;
    }
    return;
  }
  if (PlayerProfile* p = PlayerSlot_GetProfile(slot)) {
    p->optionByte = static_cast<uint8_t>(bits);
    Profile_MarkDirty(p);
  }
}

ProfileStats* PlayerSlot_GetStats(int slot) {
  const int mode = GameInfo_GetGameMode();
  // Slots from the player count up get no stats in network games, modes 5 to 7 and on the super
  // special stage. This comes before the mode 4 branch, so it can refuse an entrant too. In other
  // cases such a slot still reaches its profile's stats.
  if (slot >= GameInfo_GetPlayerCount() &&
      (GameInfo_IsNetworkGame() || (mode >= 5 && mode <= 7) || Session_IsSuperSpecialStage()))
    return nullptr;
  if (mode == 4) {
    KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot);
    return e ? &e->stats : nullptr;
  }
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  return p ? &p->stats : nullptr;
}

ProfileGameResults* PlayerSlot_GetGameResults(int slot) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  return p ? &p->results : nullptr;
}

ProfileRecords* PlayerSlot_GetProfileRecords(int slot) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  return p ? &p->records : nullptr;
}

void PlayerSlot_GetDate(int slot, int* day, int* month, int* year) {
  const PlayerProfile* p = PlayerSlot_GetProfile(slot);
  // 69 stands for no profile. Day has five bits and month four, so neither can really be 69, but
  // the eight-bit year can: test day or month.
  const int d = p ? static_cast<int>(GetBits(p->idWord, 16, 5)) : 69;
  const int m = p ? static_cast<int>(GetBits(p->idWord, 8, 4)) : 69;
  const int y = p ? static_cast<int>(GetBits(p->idWord, 0, 8)) : 69;
  if (day) *day = d;
  if (month) *month = m;
  if (year) *year = y;
}

int PlayerSlot_IsTemporary(int slot) {
  // A slot without a profile is never temporary, not even in game mode 4, where any other slot
  // counts as temporary.
  if (!PlayerSlot_GetProfile(slot)) return 0;
  if (KnockoutMode()) return 1;
  return static_cast<int>(GetBits(gaPlayerSlots[slot].word0, 26, 1));
}

void PlayerSlot_SetTemporary(int slot, int flag) {
  PlayerProfile* p = PlayerSlot_GetProfile(slot);
  if (!p) return;
  uint32_t& w = gaPlayerSlots[slot].word0;
  SetBit(&p->idWord, 21, flag != 0);
  SetBit(&w, 26, flag != 0);
  // The slot becomes human whether the flag is set or cleared.
  SetBit(&w, 13, true);
  Profile_MarkDirty(p);
  if (!flag) return;
  // Wipes car and points in bits 0-12 but leaves the human bit 13 set just above. A permanent
  // profile has returned already and keeps these values.
  w &= ~0x1FFFu;
  gaPlayerSlots[slot].word1 = 0;
  // Goes through StoreCamera, so in game mode 4 this resets the entrant's camera, while the view
  // below is written to the profile.
  PlayerSlot_ResetCameraSetup(slot);
  p->cameraView = GameInfo_GetDefaultCameraView();
}

void PlayerSlot_MarkChanged(int slot) {
  if (KnockoutMode()) {
    if (KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot)) e->flags |= kEntrantChanged;
    return;
  }
  if (PlayerProfile* p = PlayerSlot_GetProfile(slot)) Profile_MarkDirty(p);
}

// Returns 255 for a human, otherwise the CPU driver number 0 to 15. In game mode 4 an entrant with
// a non-empty name counts as human and bit 13 is ignored.
int PlayerSlot_GetCpuDriver(int slot) {
  // An id outside the slots (31 marks an empty heat place) is nobody's: not a human.
  if (!ValidSlot(slot)) return 0;
  const uint32_t w = gaPlayerSlots[slot].word0;
  if (KnockoutMode()) {
    const KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(slot);
    if (e && e->name[0] != 0) return 255;
  } else if (GetBits(w, 13, 1)) {
    return 255;
  }
  return static_cast<int>(GetBits(w, 14, 4));
}

void PlayerSlot_SetCpuDriver(int slot, int number) {
  if (!ValidSlot(slot)) return;
  uint32_t& w = gaPlayerSlots[slot].word0;
  // Clears car, points, human bit and driver number together. The profile index in bits 18-21 is
  // left alone; PlayerSlot_DetachProfile is what removes it.
  w &= ~0x3FFFFu;
  SetBits(&w, 14, 4, number);
  gaPlayerSlots[slot].word1 = 0;
}

// Drops the profile link and the human bit only. Car, points, driver number and time stay in the
// slot, and the profile itself is not changed.
void PlayerSlot_DetachProfile(int slot) {
  if (!ValidSlot(slot)) return;
  SetBits(&gaPlayerSlots[slot].word0, 18, 4, kNoProfile);
  SetBit(&gaPlayerSlots[slot].word0, 13, false);
}

// Skips a slot whose index is already kNoProfile, so its human bit survives here, whereas
// PlayerSlot_DetachProfile clears that bit regardless.
void PlayerSlot_ClearProfile(int slot) {
  if (ValidSlot(slot) && GetBits(gaPlayerSlots[slot].word0, 18, 4) != kNoProfile) PlayerSlot_DetachProfile(slot);
}

void PlayerSlot_DetachAll() {
  for (int i = 0; i < kPlayerSlotCount; ++i) PlayerSlot_DetachProfile(i);
}

void PlayerSlot_ReleaseAll() {
  for (int i = 0; i < kPlayerSlotCount; ++i) PlayerSlot_ClearProfile(i);
}

void PlayerSlot_SetStandings(int slot, int points, int32_t time) {
  if (!ValidSlot(slot)) return;
  // Seven bits hold 0 to 127 points; 128 would be stored as 0.
  SetBits(&gaPlayerSlots[slot].word0, 6, 7, points);
  gaPlayerSlots[slot].word1 = static_cast<uint32_t>(time);
}

void PlayerSlot_BumpUnlockCount(int slot) {
  if (PlayerProfile* p = PlayerSlot_GetProfile(slot)) ++p->unlockCount;
}
void PlayerSlot_BumpMedalCount(int slot) {
  if (PlayerProfile* p = PlayerSlot_GetProfile(slot)) ++p->medalCount;
}
void PlayerSlot_BumpAwardCount(int slot) {
  if (PlayerProfile* p = PlayerSlot_GetProfile(slot)) ++p->awardCount;
}

// ---- Rival and opponent cars ----

void Session_SetRivalValue(int index, int32_t value) {
  if (index >= 0 && index < 6) ganRivalCars[index] = value;
}
// An index outside 0 to 5 reads as 0, the same as an entry that was never set.
int32_t Session_GetRivalValue(int index) { return index >= 0 && index < 6 ? ganRivalCars[index] : 0; }

// Leaves the slots as PlayerSlot_DetachAll does. Outside game mode 4, PlayerSlot_GetCpuDriver then
// reports the kept driver number for each slot in place of 255.
void PlayerSlot_ClearHumans() {
  for (PlayerSlot& slot : gaPlayerSlots) {
    SetBit(&slot.word0, 13, false);
    SetBits(&slot.word0, 18, 4, kNoProfile);
  }
}
