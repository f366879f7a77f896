// Computer drivers of the arcade circuit races: the stage's driver file (".ai0"-".ai2",
// one per difficulty) gives each computer car a route of sections, each naming a set of
// small fixed-point networks and a racing line; every step a driver reads sensors off
// its car, picks a fixed manoeuvre or network control, avoids other cars and writes
// on/off controls. Also the finished racer's autopilot and the computer cars' start.
#pragma once

#include <cstddef>
#include <cstdint>

struct CarState;
struct PilotControls;

inline constexpr int kAiCars = 6;
inline constexpr int kAiPoints = 370;  // route points the point records and paths cover
inline constexpr int kAiMaxRecords = 127;  // counts are signed bytes
inline constexpr int kAiRouteEntries = 16;
inline constexpr int kAiMaxInputs = 7;
inline constexpr int kAiMaxNeurons = 11;
inline constexpr int kAiMaxLayers = 4;
inline constexpr int kAiSensorCount = 21;
inline constexpr int kAiChannels = 5;  // steer left, steer right, throttle, brake, handbrake
// Weights of the largest network: three layer pairs of (11 + 1) x 11.
inline constexpr int kAiMaxNetworkWeights = (kAiMaxLayers - 1) * (kAiMaxNeurons + 1) * kAiMaxNeurons;

// Stored sizes of the file's records.
inline constexpr size_t kAiRouteSize = 136;
inline constexpr size_t kAiControlSetSize = 20;
inline constexpr size_t kAiPathHeaderSize = 16;
inline constexpr size_t kAiNetworkSize = 32;
inline constexpr size_t kAiPointRecordSize = 16;
inline constexpr size_t kAiPathSize = 4 * kAiPoints * 4;

struct AiRouteEntry {
  int8_t key;
  int8_t controlSet;  // 1-based
  int8_t path;        // 1-based
};
struct AiRoute {
  int32_t sensorMask;  // bits 0 and 1 count; the driver adds all others
  int32_t entryCount;
  AiRouteEntry entries[kAiRouteEntries];
};
struct AiChannel {
  int8_t neuron;    // 1-based output neuron
  uint8_t network;  // 1-based; 0 off
};
struct AiControlSet {
  AiChannel channels[kAiChannels];
};
struct AiNetwork {
  uint8_t inputs[kAiMaxInputs];  // sensor codes of the input neurons
  int32_t layers;                // 0 or 2-4; below 2 the network has no weights
  int8_t size[kAiMaxLayers];     // neurons without the bias
  int32_t weights[kAiMaxNetworkWeights];  // 16.16, neuron by neuron, bias first
};
struct AiPointRecord {
  uint8_t tag;  // kept per car, not used
  int32_t key;
  int8_t positive[3];  // inner, outer, edge limits, whole units
  int8_t negative[3];
};
struct AiPath {
  int32_t heading[kAiPoints];  // degrees 16.16
  int32_t speed[kAiPoints];    // target in the speed sensor's units, 16.16
  int32_t x[kAiPoints];        // 16.16, absolute once placed
  int32_t z[kAiPoints];
};
static_assert(sizeof(AiPath) == kAiPathSize);

struct AiFile {
  int32_t carRoutes[kAiCars];  // 1-based route of car index 0-5; 0 no driver
  int32_t routeCount, setCount, pathCount, networkCount;
  AiRoute routes[kAiMaxRecords];
  AiControlSet sets[kAiMaxRecords];
  AiNetwork networks[kAiMaxRecords];
  int32_t activation[64];  // 16.16
  AiPointRecord points[kAiPoints];
  AiPath paths[kAiMaxRecords];
};

// Checks and decodes a driver file; false with a short reason when it is cut short,
// a count or reference points outside its tables, or a network uses an unknown sensor.
// Paths stay relative to route point 0.
bool AiFile_Parse(const uint8_t* data, size_t size, AiFile* out, char* error, size_t errorSize);

// The stage's driver file: looks up all three entries; in challenge games decodes the
// one of the current difficulty and places its paths on the loaded route. A missing or
// refused entry, or a route longer than the point records, leaves every car undriven.
void Stage_LoadAiFile();
// As above from an image (null clears); 1 when set. The route must be loaded first.
int Ai_SetFile(const uint8_t* data, size_t size, const char* name);
const AiFile* Ai_GetFile();  // null when no drivers are loaded

// ---- Driving ----
struct AiSensors {
  int32_t value[kAiSensorCount];  // by sensor code; angles degrees 16.16
  int32_t heading;
  int32_t routeDirection;
  int32_t bearing;   // from the car to its route point
  int32_t distance;  // 16.16
  int32_t turnAhead;
  int32_t point;
};
inline constexpr int kAiSensorSpeed = 6;
inline constexpr int kAiSensorLateral = 8;
inline constexpr int kAiSensorHeadingError = 9;

// Race start of an arcade race: controllers, car count and the first seeding.
void Ai_InitRace();
// Engine speeds (and with reuse and no new seed, the launch) of the computer cars from
// the game generator seeded with the frame time, or the kept seed when reusing it.
void Ai_SeedStart(int reuse, int newSeed);
void Ai_ReseedStart(int newSeed);
// One step of car index c's driver; a car without a route is not touched.
void Ai_DriveCar(CarState* car, int c);
// Autopilot of a finished racer: 0 near the route's end, else 1 (controls written unless probe).
int Ai_FollowRoute(int c, int probe);
// The scripted pilot's controls for car index c (any stage or loop with a route): aims
// along the route, slows for bends, drives on past a stage's last point. 0 (controls
// cleared) without the car or a route.
int Ai_PilotControls(int c, PilotControls* out);
// Sensors of the mask (bit n = code n) and the always-computed values; path 1-based, 0 none.
void Ai_ReadSensors(const CarState* car, int32_t mask, AiSensors* out, int path);
// 0 network control, 1-6 a fixed manoeuvre, from the sensors and the point's limits.
int Ai_ChooseManoeuvre(const AiSensors& s, const AiPointRecord& limits);
// A slow car ahead of car c to steer around (index, with code 1-4), or -1.
int Ai_FindCarAhead(int c, int* code, int point, const AiSensors& s);
int Ai_FindCarAlongside(int c, uint8_t* side);
void Ai_CheckPlayerAhead(int c, int point);
// The network's output layer from the sensors, in the shared work array; returns its row.
const int32_t* AiNet_Run(const AiNetwork& net, const AiSensors& s, const int32_t activation[64]);
int32_t AiNet_Activate(int32_t sum, const int32_t activation[64]);

// Per-car state the race and the collisions read.
int32_t Ai_GetEdgeMargin(int c);
int Ai_GetPlayerAheadFlag(int c);
int Ai_GetAlongsideSide(int c);
int32_t Ai_GetStartSeed();
