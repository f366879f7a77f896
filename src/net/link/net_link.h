// The network game's lower layer, which the race step calls directly: the roster of the
// other machines' players, the message pump, the car sync and the car-state sends, and
// the per-car network records; also the game's player slots the roster names come from.
#pragma once

#include <cstdint>

#include "core/fxmath.h"

struct CarState;

// Roster entries 0-6: the other machines' players.
inline constexpr int kRosterEntries = 7;
int Roster_IsActive(int entry);
int Roster_GetCarIndex(int entry);
int Roster_HasCarInRace(int entry);
int Roster_GetCarModel(int entry);  // the car id the entry drives
void Roster_SetCarIndex(int entry, int car);
int Roster_GetIdCount();  // players with an id in the network game, this machine's among them
// Sets an entry's active bit and car without a session (race tests, replays); an entry
// made active without an id gets entry + 1.
void Roster_SetEntry(int entry, int active, int car);

// The race's entry to the message pump; the pump itself lives above the race.
void NetGame_PumpMessages();
// Remote states onto the listed network-driven cars (stateOverridden set on those applied).
void NetSync_UpdateRemoteCars(CarState* cars, const int16_t* list, int count);
// After the collisions: the applied cars' new course goes back into their proxies.
void NetSync_ReadBackRemoteCars(CarState* cars, const int16_t* list, int count);
void NetGame_SendCarStates(CarState* cars, const int16_t* list, int count);
// Car states are taken only while this is on.
void NetGame_SetCarSync(int on);
int NetGame_IsCarSync();

// Per car slot: the car's proxy, cleared and given the car's start pose when the car
// is placed at the start.
inline constexpr int kNetCarRecords = 8;
void NetCar_ResetState(int car);

// ---- Roster names, the stage's start and the cars' proxy flags ----
// Names are the player slots' long names, kept cut to kRosterNameLength - 1 characters.
inline constexpr int kRosterNameLength = 100;
// Names an entry's player: the player slot with the entry's id takes the name as both
// its names (a slot is taken for it when none holds the id).
void Roster_SetPlayerName(int entry, const char* name);
const char* Roster_GetPlayerName(int entry);  // null for an entry without a named player
int Roster_HasCar(int car);                   // an active entry drives the car
int Roster_FindByCarIndex(int car);           // the active entry driving the car; 0 when none
void Roster_MarkStageStart(uint32_t gameClock);
uint32_t Roster_GetStageStartTime();  // game-clock hundredths at the network stage's start

// ---- The game's player slots: the other machines' players this machine knows ----
inline constexpr int kNetPlayerSlots = 7;
inline constexpr int kNetPlayerNameBytes = 100;
struct NetPlayerSlot {
  char shortName[kNetPlayerNameBytes];
  char longName[kNetPlayerNameBytes];
  uint32_t id;
  uint32_t inUse;
};
extern NetPlayerSlot gaNetPlayerSlots[kNetPlayerSlots];
extern uint8_t gnNetPlayerCount;
extern uint32_t gbNetLocalPlayerCreated;
extern uint32_t gnNetLocalPlayerId;
// Ignored for the local id, an id already held, or with seven players held.
void NetGame_AddPlayer(const char* shortName, const char* longName, uint32_t id);
void NetGame_RemovePlayer(uint32_t id);
int NetGame_FindPlayerSlot(uint32_t id, int* slot);
const char* NetGame_GetPlayerShortName(int slot);  // null when the slot is free
const char* NetGame_GetPlayerLongName(int slot);
void NetGame_ClearPlayers(int resetCreated);
uint32_t NetGame_GetLocalPlayerId();

// ---- The roster proper ----
// The 16 bytes each machine publishes for its player.
inline constexpr uint32_t kNetPlayerDataSize = 16;
inline constexpr uint32_t kPlayerDataCarMask = 0x1F, kPlayerDataAutomatic = 1u << 5, kPlayerDataLobbyReady = 1u << 6,
                          kPlayerDataValid = 1u << 7;
inline constexpr uint32_t kRosterActive = 1u << 7, kRosterReady = 1u << 8, kRosterResult = 1u << 9,
                          kRosterStatusShift = 18, kRosterHeld = 1u << 22, kRosterCarInRace = 1u << 23;
inline constexpr int kNetCarStateSize = 30;
struct RosterEntry {
  uint32_t id;
  uint32_t flags;
  int32_t car;
  uint8_t state[kNetCarStateSize];
  uint8_t fresh;
  int32_t stageTime;
  int32_t bestTime;  // -1 none
  int32_t total;
};
extern RosterEntry gaRosterEntries[kRosterEntries];

// A new session's roster: every entry empty, no best times, no pending leaderboard.
void Roster_Reset();
// Player data of at least 16 bytes for a created player or changed data; refused for the
// local id and for a car model outside the game's cars.
void Roster_StorePlayerData(uint32_t id, const uint8_t* data, uint32_t size, int mayAdd);
void Roster_RemovePlayer(uint32_t id);
uint32_t Roster_GetPlayerId(int entry);
int Roster_IsAutomatic(int entry);
int Roster_IsLobbyReady(int entry);
int Roster_IsReady(int entry);
int Roster_HasResult(int entry);
int Roster_GetStatus(int entry);
int Roster_FindById(uint32_t id);  // any entry, active or not; -1 none
int Roster_HasCarIndex(int car);
void Roster_ClearCarsInRace();
void Roster_MarkCarInRace(int entry);

// What the game messages tell; unknown senders and the local id change nothing.
void Roster_ReceiveStatus(uint32_t sender, int status);
void Roster_ReceiveReady(uint32_t sender);
void Roster_MarkResult(uint32_t sender);
void Roster_ReceiveStageTime(uint32_t sender, int32_t time, int32_t total);
void Roster_ReceiveSplitTime(uint32_t sender, int split, uint32_t time);
void Roster_ReceiveSectorTime(uint32_t sender, int line, uint32_t time);
void Roster_StoreCarState(uint32_t sender, const uint8_t* state);
void Roster_ReceiveLeaderboard(int hasTable, const void* table);
void Roster_ClearReadyFlags();
void Roster_HoldCarStates();
void Roster_ResetStateSequences();
const uint8_t* Roster_GetCarState(int entry);  // 30 bytes; null outside 0-6
int Roster_HasFreshCarState(int entry);
void Roster_ClearFreshCarState(int entry);

// Per stage and session.
void Roster_ResetForStage(int keepReady, int clearTotal);
void Roster_ClearBestTimes();
void Roster_ClearResults(int clearTotal, int clearBests);

// This machine's own times and the session's bests.
void Roster_UpdateLocalBest(int32_t time);
int32_t Roster_GetLocalBest();
int32_t Roster_GetLocalTotal();
void Roster_RecordLocalSplits(int count);
void Roster_RecordLocalLineTime(uint32_t time, int line);
void Roster_UpdateBestFinishTime(uint32_t time);
uint32_t Roster_GetBestSplitTime(int split);
uint32_t Roster_GetLeadingSplitTime(int line);
uint32_t Roster_GetBestFinishTime();
uint32_t Roster_GetPreviousBestTime();
int Roster_LocalSetNewBest();
const char* Roster_GetLeaderName();
// The HUD's names for the same bests: the best finish over the session's stages (the
// entry after the eight splits) and the single best before the local player beat it.
uint32_t Roster_GetSessionBestTime();
uint32_t Roster_GetPreviousBest();

// Tables the screens show.
void Roster_BuildStandings(int routePoint, int percent, int lap);
int Roster_GetStandingSlot(int place);
int Roster_GetProgressById(uint32_t id);
int Roster_GetSegmentPercentById(uint32_t id);
void Roster_BuildStageResults(uint32_t localTime);
void Roster_BuildOverallResults(int32_t localStageTime);
int Roster_GetResultCount();
int Roster_GetResultPlace(int row, int overall);
int Roster_GetResultSlot(int row, int overall);
uint32_t Roster_GetResultTime(int row, int overall);
uint32_t Roster_GetResultId(int row, int overall);
const char* Roster_GetResultName(int row, int overall);
int Roster_GetResultCar(int row, int overall);
int Roster_GetResultPoints(int row);
int Roster_GetOverallPoints(int row);  // the same: 3 for the rows sharing the first place
void Roster_BuildLobbyList();
int Roster_GetLobbyCount();
const char* Roster_GetLobbyName(int row);
int Roster_GetLobbyStatus(int row);
int32_t Roster_GetLobbyTime(int row);
uint32_t Roster_GetLobbyId(int row);
int Roster_GetLocalLobbyRow();
void Roster_BuildSortedIds();
uint32_t Roster_GetSortedId(int i);
// Red, green, blue, alpha bytes.
uint32_t Roster_GetPlayerColour(uint32_t id);
// The player's marker record: its first four bytes (the low byte first) are the colour's
// red, green, blue and alpha.
uint32_t Roster_GetPlayerSeed(uint32_t id);

// ---- Car-state synchronisation ----
// Each machine steps only its own cars and sends each one's state every step as a
// 30-byte record; the other machines' cars are driven by a dead-reckoned proxy per car
// slot, corrected toward each state that arrives and read back after the collisions.

struct NetProxy {
  FxMatrix output;  // what is written into the car
  FxMatrix3 orientation;
  FxVector position;
  FxVector velocity;         // per step
  FxVector angularVelocity;  // radians per step
  FxVector dragAcceleration;
  FxVector planeNormal;
  FxVector planePoint;
  int32_t drag;         // k, 16.16
  int32_t inverseDrag;  // 1/k, 16.16; 0 when k is 0
  int32_t smoothedHeight;
  int32_t throttle;
  int32_t height;
  int32_t heightRate;  // per step
  int16_t steerAngle;
  int16_t eventCountdown;
  uint16_t frameReached;
  uint16_t lastSequence;
  int32_t firstNetworkFlag;
  int32_t secondNetworkFlag;
  int32_t airborne;
  int32_t snap;
  int32_t planeValid;
  int32_t fresh;  // a state was applied this step
  int32_t remotePaused;
  int32_t frameJumped;
};
static_assert(sizeof(NetProxy) == 236);

extern NetProxy gaNetProxies[kNetCarRecords];
extern int32_t gnNetworkFrame[kRosterEntries];  // each remote machine's estimated step count
extern uint8_t gsNetCarStateBuffer[kNetCarStateSize];
inline constexpr int kNetStepSums = 100;
extern int32_t gaNetStepSums[kNetStepSums];  // n(n+1)/2

// What the sender packs, taken from its car before any rounding (16.16 unless said).
struct NetCarStateSource {
  uint16_t sequence;
  int32_t moveX, moveZ;      // position after the step minus before it
  int32_t dragP, dragQ;      // the wheels' summed pairs / 4; k = p x q
  int32_t cellX, cellZ;      // position minus the stage cell's centre
  uint16_t cell;
  int32_t height, heightBefore;  // height above the ground now and one step earlier
  FxVector row0, row2;           // orientation rows
  FxVector angular;              // radians per step
  int firstNetworkFlag, secondNetworkFlag;
  int32_t segmentFraction;
  int32_t routePoint;
  int16_t steerAngle;
  uint16_t steerLock;
  int throttleOn, airborne, placed, paused;
  int32_t lap;
};
void NetSync_EncodeState(const NetCarStateSource& in, uint8_t out[kNetCarStateSize]);

// What a receiver takes from a state: every value it stores, in 16.16 where the proxy
// keeps 16.16 (position relative to the stated cell's centre).
struct NetCarStateDecoded {
  uint16_t sequence;
  int32_t velocityX, velocityZ;
  uint16_t dragRaw;
  int32_t drag, inverseDrag;
  int32_t cellX, cellZ;
  uint16_t cell;
  int32_t height, heightRate;
  uint8_t heading0, tilt0, heading2, tilt2;
  FxVector rows[3];
  int32_t angular[3];
  uint8_t flagsAndSegment;
  int firstNetworkFlag, secondNetworkFlag, segment;
  uint16_t routePoint;
  uint16_t controls;
  int32_t steering;  // 16.16, -1.0 to 1.0
  int throttle, airborne, placedPulse, remotePaused, lap;
  uint16_t reserved;
};
// Needs the sine table (Math_BuildTables).
void NetSync_DecodeState(const uint8_t state[kNetCarStateSize], NetCarStateDecoded* out);

// Packs a car into gsNetCarStateBuffer.
void NetGame_PackCarState(CarState* car);
// Applies gsNetCarStateBuffer to the proxy: 1 when applied, with the steering (16.16).
int NetSync_CorrectProxy(NetProxy* proxy, int32_t* steering);
void NetSync_StepProxy(NetProxy* proxy, int frame);
void NetSync_ApplyProxyToCar(CarState* car, NetProxy* proxy);
void NetSync_ReadRemoteFrames(CarState* cars);
void NetSync_LimitByPlane(NetProxy* proxy, int32_t dt);
void NetSync_UpdateDrag(NetProxy* proxy);
// Bit 10 of the car's last received state flags: its player is away in the pause menu.
int NetSync_GetProxyFlag(int car);
// A proxy cleared and given the car's pose (the car's placement at the start).
void NetSync_ResetProxy(int car);
// Per stage: the frame estimates, the step sums and the send rate.
void NetGame_ResetForStage();
void NetGame_SetSendRate(uint32_t bandwidth, uint32_t limit, uint32_t players);
uint32_t NetGame_GetSendInterval();  // milliseconds
