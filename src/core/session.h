// The game being played: rally, stage, challenge, racers, laps, mode flags and race
// rules; the sixteen player slots and the per-session tables saved with a rally.
#pragma once

#include <cstdint>

#include "core/fxmath.h"
#include "core/sequence.h"

struct PlayerProfile;
struct ProfileStats;
struct ProfileGameResults;
struct ProfileRecords;

// Word 0: bits 0-4 rally, 5-9 stage, 10-11 challenge group, 12-13 challenge number,
// 14-15 local racers, 16-19 laps, 20 stage loaded, 21-31 flags derived from the game
// mode (never written directly). Word 1: bits 0-2 race rule, 3-6 rule-1 target,
// 7-10 rule-2 target, 11 rules on.
struct SessionSettings {
  uint32_t word0;
  uint32_t word1;
};
static_assert(sizeof(SessionSettings) == 8);

// Word 0: bits 0-5 car, 6-12 championship points, 13 human, 14-17 computer driver,
// 18-21 profile index (15 none), 25 profile car-word bit 6, 26 temporary player.
// Word 1: rally time in hundredths.
struct PlayerSlot {
  uint32_t word0;
  uint32_t word1;
};
static_assert(sizeof(PlayerSlot) == 8);

inline constexpr int kPlayerSlotCount = 16;
inline constexpr int kNoProfile = 15;

// Shared by slots, profiles and knockout entrants: offset (16.16 after the first
// value), pitch angle and lag.
struct CameraSetup {
  int32_t first;
  int32_t offsetY;
  int32_t offsetZ;
  int16_t angle;
  int16_t reserved;
  int32_t lag;
};
static_assert(sizeof(CameraSetup) == 20);
extern const CameraSetup gsBuiltInCameraSetup;  // 0, 1.5, 6.5, 45, 14.0

inline constexpr int kPlayerRowSize = 328;
inline constexpr int kPlayerSetupSize = 7;
inline constexpr int kStageEnableCount = 11;

extern SessionSettings gsSessionSettings;
extern PlayerSlot gaPlayerSlots[kPlayerSlotCount];

// ---- Session settings ----
void Session_Reset();
int Session_GetRally();
void Session_SetRally(int n);
int Session_GetStage();
void Session_SetStage(int n);
int Session_GetChallengeGroup();
void Session_SetChallengeGroup(int n);
int Session_GetChallengeNumber();
void Session_SetChallengeNumber(int n);
// Game mode 5: the series' next challenge (number + 1, wrapping after 3); 1 when one
// follows, 0 after the last one or outside game mode 5, where nothing changes.
int Session_AdvanceArcadeChallenge();
int Session_GetLocalRacerCount();
void Session_SetLocalRacerCount(int count);
int Session_GetLapCount();
void Session_SetLapCount(int n);
void Session_SetStageLoadFlag(int b);
int Session_IsStageBasedMode();
int Session_IsHeadToHead();
int Session_HasStageRecords();
int Session_IsChallengeMode();
int Session_IsSuperSpecialStage();
int Session_IsArcadeRace();
int Session_IsSuperSpecialRace();
int Session_IsTimeTrial();
int Session_IsNonRallyMode();
int Session_IsNetworkChallenge();
void Session_UpdateModeFlags();
int Session_GetRaceRule();
void Session_SetRaceRule(int n);
int Session_GetRule1Target();
void Session_SetRule1Target(int n);
int Session_GetRule2Target();
void Session_SetRule2Target(int n);
int Session_AreRaceRulesOn();
void Session_SetRulesOn(int b);
int Session_GetOpponentCount();
void Session_SetOpponentCount(int n);  // the byte's high four bits are kept
int Session_GetPreparedRally();
void Session_SetPreparedRally(int n);  // 255 none
int Session_IsChampionshipEnd();
int Session_IsSplitScreenRace();
uint8_t* Session_GetStageEnables();  // 11 bytes
void Session_Nop(int slot);
void Session_Nop2(void* p);

// ---- Player set-ups and rows ----
void Session_ResetPlayerSetups();
uint8_t* Session_GetPlayerSetup(int player);  // null outside 0-3
const uint8_t* Session_GetRallyDefaultSetup();
const uint8_t* Session_GetChallengeDefaultSetup();
void Session_ClearPlayerSetups();
uint8_t* Session_GetPlayerRow(int player);  // null outside 0-3
uint8_t* Session_GetPlayerRows();
void Session_ClearPlayerRows();

// ---- Player slots ----
// Every slot call takes 0-15; another index reads as a slot without profile and
// writes nothing.
PlayerSlot* PlayerSlot_Get(int slot);
PlayerProfile* PlayerSlot_GetProfile(int slot);
char* PlayerSlot_GetName(int slot);
void PlayerSlot_SetName(int slot, const char* text);
char* PlayerSlot_GetFullName(int slot);
void PlayerSlot_SetFullName(int slot, const char* text);
int PlayerSlot_GetCar(int slot);
void PlayerSlot_SetCar(int slot, int car);
int PlayerSlot_GetGearbox(int slot);
// The one writer of the gearbox choice (1 automatic): the knockout entrant's flags in game
// mode 4, else bit 5 of the profile's car word, the profile then marked changed.
void PlayerSlot_SetGearbox(int slot, int gearbox);
int PlayerSlot_GetCameraView(int slot);
void PlayerSlot_SetCameraView(int slot, int view);
CameraSetup* PlayerSlot_GetCameraSettings(int slot);
void PlayerSlot_GetCameraSetup(FxVector* offset, int16_t* angle, int32_t* lag, int slot);
void PlayerSlot_SetCameraSetupFrom(const FxVector* view, int16_t angle, int32_t lag, int slot);
void PlayerSlot_SetCameraSetup(int slot, const CameraSetup* setup);
void PlayerSlot_ResetCameraSetup(int slot);  // the game-info default
void PlayerSlot_ResetCamera(int slot);       // the built-in default
int PlayerSlot_GetOptionBits(int slot);
void PlayerSlot_SetOptionBits(int slot, int bits);
ProfileStats* PlayerSlot_GetStats(int slot);
ProfileGameResults* PlayerSlot_GetGameResults(int slot);
ProfileRecords* PlayerSlot_GetProfileRecords(int slot);
void PlayerSlot_GetDate(int slot, int* day, int* month, int* year);
int PlayerSlot_IsTemporary(int slot);
void PlayerSlot_SetTemporary(int slot, int flag);
void PlayerSlot_MarkChanged(int slot);
int PlayerSlot_GetCpuDriver(int slot);  // 255 for a human
void PlayerSlot_SetCpuDriver(int slot, int number);
void PlayerSlot_DetachProfile(int slot);
void PlayerSlot_ClearProfile(int slot);
void PlayerSlot_DetachAll();
void PlayerSlot_ReleaseAll();
// The championship points and rally time shown for the slot.
void PlayerSlot_SetStandings(int slot, int points, int32_t time);
void PlayerSlot_BumpUnlockCount(int slot);
void PlayerSlot_BumpMedalCount(int slot);
void PlayerSlot_BumpAwardCount(int slot);

// ---- Rival and opponent cars ----
void Session_SetRivalValue(int index, int32_t value);
int32_t Session_GetRivalValue(int index);  // 0 outside 0-5

// ---- Fixed weather of the next stage (rolled conditions live with the weather) ----
void Session_SetFixedWeather(int flag, int kind);
int Session_IsWeatherFixed();
int Session_GetFixedWeatherKind();

// ---- Race session record ----
// The race machine's slots and what the race set-up decided. 0 one racer alone, 1 two
// players split screen, 2 knockout heat against a computer car, 3 knockout heat of two
// humans, 4 players taking turns (or time trial).
struct RaceSession {
  SequenceMachine machine;
  SequenceSlot slots[2];
  int32_t arrangement;
  uint8_t setupDone;
  uint8_t rebuildRequest;
  uint8_t turnPlayer;
  int32_t restartRequest;
  int32_t rebuilt;
};

RaceSession* Session_GetRaceSession();
void Session_InvalidateRaceSetup();  // the next race sets its machine up anew
void Session_RequestRaceRestart();
int Session_WasRaceRebuilt();
void Session_ClearRaceRebuilt();
void Session_AdvanceTurnPlayer(int rebuild);
void Session_ResetTurnPlayer();
int Session_GetTurnPlayer();
int Session_GetRaceArrangement();
int Session_TakesTurns();              // 1 in arrangement 4
int Session_GetRaceSlotState(int slot);  // state of race slot 0 or 1; -1 for another
// The pause menu over the race (the HUD opens and closes it): whether it is open, and
// whether it was opened since the race clock last asked (read once, then clear).
int Session_IsPauseOpen();
void Session_SetPauseOpen(int open);
int Session_ConsumePauseOpened();
// Every slot loses its human flag and its profile (index 15); the profiles stay in memory.
void PlayerSlot_ClearHumans();
