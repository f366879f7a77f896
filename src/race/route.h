// The stage route: the ordered line of points along the road (the stage's ".cat"
// entry), each car's progress along it, and where the cars start (the ".csp" entry
// and the computed grid of circuit races). The file images stay in the stage
// archive's memory and are read field by field; nothing here frees them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fxmath.h"
#include "race/race_records.h"
#include "render/stage_objects.h"

struct Archive;
struct CarState;
struct SceneNode;
struct TrackNode;
struct StageObject;
struct TextureSurface;

// ---- Route file: a plain array of 44-byte points, no header ----
inline constexpr size_t kRoutePointSize = 44;
// Point cursors are 16-bit and may stand one beyond the last point.
inline constexpr int32_t kRouteMaxPoints = 32767;
inline constexpr uint8_t kRouteFlagTimingLine = 0x01;
// The race clock keeps this many timing lines; an open route timed past them ends at
// the last one kept, so its finish and its timed points agree.
inline constexpr int kRouteMaxTimingLines = 10;
inline constexpr uint8_t kRouteFlagNoRecovery = 0x02;  // a recovered car goes before the whole run
inline constexpr uint8_t kRouteNoPaceNote = 255;
inline constexpr int kRouteCars = 8;

// One stored point, decoded.
struct RoutePoint {
  int32_t x, y, z;  // 16.16; y is not used by the route
  uint8_t flags;
  uint8_t paceNote;  // index into the stage's pace notes, 255 none
  int32_t pairB[2];  // the timing's view values, passed through untouched
  int32_t pairA[2];
};

// What an image holds as the loader counts it.
struct RouteShape {
  int32_t filePoints;      // whole points in the image (the search length)
  int32_t pointCount;      // up to the last timing line found from point 1 on, else filePoints;
                           // on an open route at most up to the tenth line
  int32_t closed;          // last counted point within 50.0 of point 0 in x and z
  uint32_t trailingBytes;  // after the last whole point; the loader ignores them
};

// Checks an image: false with a short reason (error may be null) when it holds no
// whole point or more points than a cursor can name.
bool Route_Parse(const uint8_t* data, size_t size, RouteShape* out, char* error, size_t errorSize);

// The route as an image that outlives the race; null, or one that does not check, is
// no route (the reason goes to the log, naming the entry). The progress rows and the
// search states are cleared. 1 when a route is set. The race's point total is taken
// with the session's lap count of this moment.
int Stage_SetRoute(const uint8_t* data, size_t size, const char* name);
// The archive's "<fileBase>.cat" entry (base name, any case); pushes Stage_NoCleanup.
int Stage_LoadRoute(const Archive* archive, const char* fileBase);
int Stage_NoCleanup();  // 1; marks stage data that belongs to the archive

int Race_GetRoutePointCount();     // 0 without a route
int Stage_GetRouteSearchLength();  // points in the file
int Stage_IsRouteLoop();
int32_t Race_GetRaceRoutePoints();  // points to pass in the race: count x laps when closed
// x and z of a point, y = 0; (0, 0, 0) outside the file.
void Race_GetRoutePoint(int index, FxVector* out);
// The stored 44 bytes of a point; null without a route or outside the file.
const uint8_t* Stage_GetRoutePoint(int index);
// 1 with the point decoded; 0 (out zeroed) without a route or outside the file.
int Stage_ReadRoutePoint(int index, RoutePoint* out);
// Horizontal unit direction of the route at a point (incoming plus outgoing segment;
// point 0 has no incoming and the last counted point no outgoing one). The last three
// answers are kept.
void Stage_GetRouteDirection(FxVector* out, int index);
void Stage_GetRouteDirectionAt(int index, FxVector* out);

// ---- Progress along the route, one row per car index 0-7 (RouteProgress) ----

// The nearest-point search of a local racer slot (0 or 1), spread over the steps.
struct RouteSearch {
  uint32_t bestDistance;
  uint16_t cursor;
  uint16_t bestIndex;
  int32_t callsSinceAdoption;
};
static_assert(sizeof(RouteSearch) == 12);

RouteProgress* Stage_GetRouteProgress(int car);  // null outside 0-7
RouteSearch* Stage_GetRouteSearch(int slot);     // null outside 0-1
// The car's row by its slot index; each answers 0 without a route or row.
int Stage_GetCarNearestRoutePoint(const CarState* car);
int Stage_GetCarRouteCursor(const CarState* car);
int32_t Stage_GetCarSegmentFraction(const CarState* car);
int32_t Stage_GetCarRaceProgress(const CarState* car);  // 16.16 share of the race, 0 to 1.0
// Point index and cursor to a point of the file; restarts a local racer's search count.
void Stage_SetCarRoutePoint(const CarState* car, int index);
// Back to the start point with nothing passed; a local racer's search is zeroed.
// Returns the car index. (The race's import shim forwards its reset to this.)
int Route_ResetCarProgress(int car);
void Stage_ResetRouteProgress();  // every row and both searches
// Once per simulation step: every active car, last to first.
void Stage_UpdateAllRouteProgress();
void Stage_UpdateCarRouteProgress(const CarState* car);
void Stage_UpdateCarSegmentFraction(const CarState* car);
// Closed routes only: the nearest counted point within 100.0 becomes the car's point
// and start point.
void Stage_SnapCarToRoute(const CarState* car);

// ---- Knockable objects (render/stage_objects.h keeps them) ----
void Stage_StandAllObjects();  // every knockable entry for every active car

// ---- Start positions file: two start places and the start angles (30 bytes read) ----
inline constexpr size_t kStartPositionsSize = 30;
struct StartPositions {
  int32_t place[2][3];  // x, y, z 16.16; place 1 is the second lane of the two-lane stage
  int16_t angles[3];    // 4096 per turn, in the scene node's angle order
};

// False with a reason when the image is shorter than 30 bytes.
bool StartPositions_Parse(const uint8_t* data, size_t size, StartPositions* out, char* error, size_t errorSize);
// As the stage's start data; null or a short image leaves the stage without start
// data (logged): every car then starts at the origin with zero angles. 1 when set.
int Stage_SetStartPositions(const uint8_t* data, size_t size, const char* name);
int Stage_LoadStartPositions(const Archive* archive, const char* fileBase);  // "<fileBase>.csp"
int Stage_HasStartPositions();
const StartPositions* Stage_GetStartPositions();  // the decoded data; zeros when none
const int16_t* Grid_GetStartAngles();             // three angles (the race's shim forwards to this)

// ---- Start places and the grid ----
// The start place buffer filled for the car (x and z; y stays 0).
const FxVector* Race_GetCarStartPosition(int car);
// x and z of the car's start: the computed grid place in arcade races and network
// challenges, else place 0, or on the two-lane stage the lane's place.
void Race_SelectStartPosition(int car, const StartPositions* start, FxVector* out);
// Grid place k of n behind route point 0, two files 4.0 either side, 5.0 apart; the
// heading in 4096ths of a turn goes to heading (may be null). (0, 0, 0) without a route.
void Race_GetGridPlace(int k, int n, FxVector* out, int* heading);
// Computes the start places and start route positions of a local race of carCount
// cars (the race clock's car count); keep reuses the two-lane stage's drawn lanes.
void Race_PlaceGrid(int keepLaneChoice, int carCount);
int32_t Race_GetStartRoutePosition(int car);  // route position, point in the high 16 bits
int Race_GetLaneZeroCar();
void Race_SetLaneZeroCar(int car);  // the two-lane draw, kept as if drawn (0 or 1)
int Race_GetCarLane(int car);
void Race_SetCarLane(int car, int lane);  // network two-lane races
// The network standings on the two-lane loop: a car that started on the far lane, half a
// lap on, and has not finished counts half a lap more, so that it ranks with a car of
// the near lane. entry is a roster entry, -2 for this machine's car (car 0).
void Race_ShiftHalfLap(int entry, int32_t* lap, int32_t* progress);
// Turns and moves the car's two scene nodes to the start, then creates the car there.
void Race_PlaceCarAtStart(SceneNode* first, SceneNode* second, int car, int modelByte, const int16_t angles[3],
                          const FxVector* position, int flag);
// Degrees 16.16 of the vector (x, y), slightly beyond +-180.0 at the ends.
int32_t Race_Atan2Degrees(int32_t y, int32_t x);
// The knockout course's car set-up for the session's rally (7 bytes).
const uint8_t* Session_GetKnockoutCourseSetup();

// ---- The race scene's light and its release ----
// A white spot light at (50.0, 75.0, 75.0) under the race scene root, full ambient and
// light colours (the darker variants except on rally 3). Called when the sky loads.
SceneNode* Race_CreateSceneLight();
SceneNode* Race_GetSceneLight();  // null before the light is made and after the release
// The light went with the scene tree (Race_FreeScene).
void Race_ForgetSceneLight();

// ---- Timing records: each timed car follows its route point and counts lines ----
// The race clock's lines are route points (flagged ones; in challenge games four
// evenly spaced, on the two-lane stage the first two); a walk steps point by point so
// that no line is missed, and counts laps on the closed routes of challenge games and
// of the two-lane stage.
struct CarTiming {
  int16_t routePoint;
  int16_t routeLap;  // -1 before point 0 is first crossed
  int16_t lineLap;   // lap of the last line passed
  int16_t line;      // last line passed
  int16_t nextLap;
  int16_t nextLine;
  int16_t targetLap;  // finished on (targetLap, targetLine)
  int16_t targetLine;
  uint16_t bestProgress;
  int16_t progress;  // points stepped, +1 forward, -1 back
  int16_t linesPassed;
  uint8_t moved, lineCrossed, routeLapDone, lineZeroCrossed, finished;
};

// The lines from the loaded route, the lap target (the session's laps, or twice the
// second rule's target) and the lap-mode flag (game modes 7 and 12).
void RaceClock_InitStage();
void RaceClock_BuildTimingLines();
int Stage_GetFinishLineIndex();  // -1 on a route without lines
int RaceClock_IsClosedRoute();   // laps are counted by the timing walk
int RaceClock_PrevRoutePoint(int p);
int RaceClock_NextRoutePoint(int p);
// From the car's route point (the row's point index) or, without, the saved point.
void RaceClock_InitCar(int car, int useNearestPoint);
// The walk to the target point; lines crossed go to the observer as they are met.
void RaceClock_MoveCar(int car, int target);
void RaceClock_CheckLine(int car, int p);
void RaceClock_CheckLapLine(int car, int p);
// One simulation step of one car: clears its per-step flags and, unless finished,
// walks to the point before its route cursor.
void RaceClock_BeginCarTick(int car);
void RaceClock_BeginTick();  // every active car, after the step's route progress
void RaceClock_SavePositions(int carCount);
CarTiming* RaceClock_GetTiming(int car);  // null outside 0-7
// A car's record read field by field (0 outside 0-7): route lap, lap of the last line,
// line 0 crossed in this step, finished.
int RaceClock_GetLap(int car);
int RaceClock_GetRoutePoint(int car);  // the route point the car is at
// The view distances a local racer's view takes from a route point stepped onto in the
// direction (+1 forward, -1 back), and the setting's limit on them.
void RaceClock_ApplyViewDistance(int car, int p, int direction);
int32_t View_GetScaledDrawDistance();
int RaceClock_GetLapsDone(int car);
int RaceClock_StartLineCrossedNow(int car);
int RaceClock_HasFinished(int car);
int RaceClock_GetProgress(int car);       // points stepped; 0 outside 0-7
void RaceClock_SetLineObserver(void (*observer)(int car, int line, int lineLap));

// ---- Knocked objects and the start gantry ----
// Objects in flight: a fixed pool, each drawn through a render node made at set-up.
inline constexpr int kKnockedObjectCount = 40;
struct KnockedObject {
  StageObjectEntry* entry;
  SceneNode* node;
  FxMatrix pose, previousPose, drawnPose;
  FxMatrix* posePointer;
  int32_t state;  // 1 toppling, 2 thrown
  int32_t slender;
  FxVector groundNormal;
  int16_t groundTriangle;
  FxVector spin, velocity, contactOffset, halfExtents;
  int32_t shadeLevel;  // -1.0 before the first pre-shade
  int32_t impact;
  int32_t restCounter;
  int16_t restShort;
  int32_t moved;
};
// Nodes, per-model meshes and slender flags for the knockable entries; pushes the release.
void Trackside_SetUp();
int Trackside_Release();  // cleanup callback; 1
// Every record free, every node 10000.0 below the stage.
void Stage_ClearKnockedObjects();
int Trackside_GetKnockedCount();
KnockedObject* Trackside_GetKnockedObject(int index);  // null outside the pool
// The next free record with its entry and impact filled, or null when all are flying.
KnockedObject* Trackside_TakeRecord(StageObjectEntry* entry, int32_t impact);
// Starts the record's flight from the car's contact.
void Trackside_KnockOver(KnockedObject* record, int car);
StageObjectEntry* Trackside_GetObjectList(int* count);
int Trackside_GetModelCount();
int Trackside_GetModelIndex(int entry);  // 0 outside the entries
// 1 when largest |x| <= 0.3 |y| and largest |z| > 0.3 |x| (posts topple, not fly).
int Trackside_IsSlender(int32_t maxX, int32_t maxY, int32_t maxZ);
void Trackside_Interpolate(int32_t fraction);
void Trackside_UpdateNodes();

// The stage's "TEMP.OBJ" and "TEMP.SHT" model containers into the race scene; the
// objects of the first are the ones that may carry collision shapes. A missing entry
// is skipped. The range's end below 0 runs to the object table's count.
void Stage_LoadTrackside(const uint8_t* objects, size_t objectsSize, const uint8_t* sheets, size_t sheetsSize);
// Cleanup callback, pushed by the stage loader before the static model so that it runs
// after the static model's release; 1.
int Stage_FreeTrackside();
void Stage_SetTracksideObjectRange(int first, int end);
void Stage_GetTracksideObjectRange(int* first, int* end);

// The start gantry's lights: a row of red lights filled one a second, then green.
inline constexpr int kStartLightMax = 8;
struct StartLightsState {
  int32_t hasPlacement;
  FxMatrix placement;
  int32_t enabled;
  int32_t layout;  // 0-3
  int32_t count;   // 7 or 8
  int32_t state;   // 0 go .. 6 off
  FxVector position[kStartLightMax];
  FxVector pairPosition[kStartLightMax];
  int32_t hasPair;
  FxVector facing;
  int32_t halfSize[kStartLightMax];
  int32_t texture[kStartLightMax];  // 0 red, 1 green, 2 the third slot
  int32_t intensity[kStartLightMax];
  TextureSurface* textures[3];  // red, green, the third slot (red again); null when missing
  uint32_t generation;          // counts set-ups, so that their glows are made once each
};
// The three textures from the common race archive's textures folder.
void Race_LoadStartLightTextures();
// The ".bsp" entry's first 48 bytes: rows 0-2 and the translation; null: no gantry.
void StartLights_SetPlacement(const uint8_t* entry, size_t size);
void StartLights_SetUp();
void StartLights_SetState(int state);
void StartLights_Tick();
void StartLights_Reset();
const StartLightsState* StartLights_Get();
int StartLights_IsLit(int layout, int state, int light);
