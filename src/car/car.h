// What other subsystems may call of the car simulation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "car/car_records.h"

struct Archive;
struct CarDamage;
struct CarState;
struct FxMatrix;
struct DentVertex;
struct Mesh;
struct RouteProgress;
struct FxVector;
struct SceneNode;
struct TrackNode;

inline constexpr int kCarListMax = 8;     // entries of every car list
inline constexpr int kCarIdCount = 22;
inline constexpr uint8_t kCarNoController = 255;

// ---- Records ----
// The car's record; no range check: the caller keeps the index below the race's count.
CarState* Car_Get(int car);
// One zero-filled block of n records (n at most kCarTableSize; more are refused with a
// log line) and pushes Car_ReleaseAll on the cleanup stack. False when no memory.
bool Car_AllocateAll(int count);
int Car_ReleaseAll();  // cleanup callback: frees the block; returns 1
int Car_GetStateCount();
void Car_ClearRange(int first, int count);  // zero-fills records, clipped to the block
// Re-creates cars first..first+count-1 at the start places the race gives (one per car,
// x and z; y is not used) turned by its start angles (three, 4096 per turn), keeping
// their model nodes, class (0 in knockout), ghost flag and lights word. 1 when the range
// was reset; 0, nothing done, for a range outside the cars.
int Car_ResetRange(int first, int count, int damageMode, const FxVector* starts, const int16_t angles[3]);
int Car_IsUpsideDown(int car);
// A wheel's speed for display: unit 0 miles per hour, 1 kilometres per hour, else raw
// (16.16). 0 for a null car or a wheel outside 0-3.
int32_t Car_GetWheelSpeed(const CarState* car, int wheel, int unit);
// Once per drawn frame: the car's wheel contact points (contact points 0-3, 16.16
// world) where the drawn car has them, blended between the last two steps by its render
// fraction; the simulation's points are not written. Nothing for a car outside the race.
void Car_UpdateWheelPoints(int car);
// The four points of the car's last update (zero before its first); null outside the
// car table.
const FxVector* Car_GetWheelPoints(int car);

// Sets a car of the slot up at the position with its model's primary node (kept
// when keepNodes is set), then lets it settle on the ground.
void Car_Setup(CarState* car, SceneNode* primary, int carClass, const FxVector* position, int slot, int keepNodes);
void Car_PlaceOnGround(CarState* car);
// The car's live damage record; null outside the race's car slots.
CarDamage* Damage_GetCar(int slot);

// ---- Lists (signed 16-bit car indices, at most kCarListMax) ----
void Car_InitLists(int carCount);
int Car_GetListCount();  // the active count
const int16_t* Car_GetActiveList();
int Car_GetActiveCount();
// The active list in place of the one set up with the lists (a network game's, each step).
void Car_SetActiveList(const int16_t* list, int count);
// Hands the renderer the number of cars, the drawn list and a copy of each car's drawing
// facts (render.h's RenderCar). The renderer keeps the copies, so this runs whenever the
// cars may have changed before it looks at them: after each step, a placement, the
// race's set-up and the detail pass, before the cameras follow and every drawn frame.
void Car_HandToRenderer();
// After a step or a placement: the listed cars' frames take their ride clearance, the
// renderer is handed the cars and captures the listed cars' poses.
void Car_CaptureRenderPoses(const int16_t* list, int count);
int32_t Car_GetRevFraction(int car);  // shown engine speed over its limit, 0 to 1.0
// Rebuilt at the start of every fixed step; valid only within it.
void Car_BuildStepLists();
void Car_MarkOutOfSight(CarState* car);
// Device row byte per car, 255 for none; cars outside 0-7 read 255 and ignore writes.
void Car_SetController(int car, int device);
int Car_GetController(int car);

// ---- Car ids and classes ----
const char* Car_GetShortCode(int car);  // three letters; "" outside 0-21
int Car_GetClass(int car);              // 0-13; -1 outside 0-21
int Car_ClassHasDifferential(int carClass);
int Car_ClassHasTurbo(int carClass);
int Car_GetClassValue(int n);  // entry n (0-5) of the random-pick list; -1 outside
int Car_HasNarrowTyres(const CarState* car, int force);
int Car_UsesLargeTyreModel(const CarState* car);

// ---- Stored image: the record with its 15 pointers cut to 4-byte slots ----
inline constexpr size_t kCarStateImageSize = 3108;
// Pointer slots are written as 0.
void Car_StoreImage(uint8_t image[kCarStateImageSize], const CarState* car);
// False (SDL error set, record untouched) when fewer than kCarStateImageSize bytes are given.
bool Car_LoadImage(CarState* car, const void* image, size_t size);
// Puts a stored image back on a live car: it keeps its pointers, slot and wheel mounting
// points and takes the step rate given. False, car untouched, as Car_LoadImage.
bool Car_RestoreImage(CarState* car, const void* image, size_t size, float stepRate);

// ---- Simulation clock ----
struct SimConstants {
  float floatScale;        // 65536.0
  int32_t stepDt;          // 16.16 length of one step
  double wheelSpinScale;   // wheel spin speed to drawn angle units
  int32_t rateFactor;      // 16.16 step rate / 25, at least 0.6
  int32_t unitFactor;      // 1.0
  float msToSeconds;       // 0.001
};
extern SimConstants gsSimConstants;
// Frame-rate factor (16.16, fps x 0.04, at least 0.6) and its inverse for the code that
// scales by the drawn frame rate.
extern int32_t gnFrameFactor;
extern int32_t gnFrameFactorInverse;

// Once per frame before any step: sets each active car's pendingSteps (at most 5) and
// renderFraction; writes car 0's fraction; returns the largest count (0 with no cars).
// With resync (after a pause or a demo's start) the time since the last count is dropped.
int32_t SimClock_CountSteps(int32_t* fraction, int resync);
// After every step: each listed car with steps left loses one.
void SimClock_ConsumeStep(const int16_t* list, int count);
// The listed cars' steps left this frame move to the next count (at most 5 owed).
void SimClock_OweRest(const int16_t* list, int count);
void SimClock_ForgetOwed();  // a paused or restarted race owes nothing
void SimClock_SetRate(int32_t rate);  // 16.16 steps per second
void SimClock_TrackFrameRate();       // reads the measured frame rate once per frame
void SimClock_SetFrameFactor(int32_t fps);

// ---- Per-step pipeline ----
// The car's stages of one fixed step, in the order the race runs them between its own
// services (network, recordings): each over the step lists of the cars with a step
// pending. Car_BeginStep starts a new buffer of what the cars did (car/car_events.h),
// builds the lists and returns 0 when there are no car records.
int Car_BeginStep();
void Car_StepForces();    // the full model up to each car's new cell
void Car_StepContacts();  // collisions, debris, the full model's post-step
void Car_StepPoses();     // the driven cars' post-step, wheel spin, the drawn poses
void Car_EndStep();       // body parts, scrape sparks, force feedback
// The screen fades hand down which slots' views they cover: the rollover holds a covered
// car still.
void Car_SetViewCovered(int slot, int covered);
int Car_IsViewCovered(int slot);
// The midpoint of a recovery's fade (the view dark): the car of the slot is put back on
// the road.
void Recovery_OnFade(int slot);

// ---- Stage ground ----
// Ground height under the position (the reference when no ground is found), with its
// normal, cached triangle (in and out), surface class and material.
int32_t Collide_GetGroundSurface(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* surface,
                                 int16_t* material, int32_t reference);
// The same without the surface class; normal and material stay when nothing is found.
int32_t Collide_GetGroundHeight(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* material,
                                int32_t reference);

// Makes the next lights pass send every car's light levels again.
void Car_ResetLightCache();

// ---- Lights (cars 0-7) ----
// Light numbers 0 headlight, 1 brake, 2 hazard, 3 reverse, 4 night light; bit n of a
// mask is light n. Each car has two light groups (its two sides).
void CarLights_Bind(int car, int nightBoost);  // race start: body textures and levels
void CarLights_UnbindAll();  // the models that held the body textures are gone
void CarLights_ResetLevels(int car);
void CarLights_SetBit(int car, int group0, int group1, uint8_t mask);
// Once per frame after the steps: levels of every listed car but the ghost, then the
// lamps each car wants for the next frame.
void CarLights_UpdateAll(const int16_t* list, int count);
void CarLights_StepLevels(int car);
void CarLights_UpdateCar(int car);
// Race start: for car 0, the two road lights under the race's scene root; every car
// makes the next automatic update set their attenuation afresh.
void CarLights_Setup(int car, SceneNode* sceneRoot);
void CarLights_ForgetRoadLights();  // the scene tree that held them is gone
SceneNode* CarLights_GetRoadLight(int index);  // 0 or 1; null before the set-up
int32_t CarLights_GetRoadLightAttenuation();   // -1.0 until an update set one
// For the followed car of a drawn view: headlights on in the dark, the road lights'
// reach by the scene's darkness, and the road lights moved ahead of the car.
void CarLights_UpdateAuto(int car);
int CarLights_GetLevel(int car, int group, int light);  // the level used this frame, 0-255
void Car_GetLightBreakFlags(int* group0, int* group1, int car);

// ---- Force feedback ----
// One force-feedback step of the player from the player's car (the pipeline's stage).
void Car_StepForceFeedback(int player);
// A collision impulse (world frame) for the car's player: jolt and impact strength.
void Car_RecordFfbImpact(CarState* car, const FxVector* impulse, int directional);
// 1 while the car is driven by a recorded run (a replay or ghost) instead of its controls.
int Car_IsDrivenByRecording(int car);

// ---- Controls (list position: index into the active list) ----
// Each clears the car's control bytes, then fills them for the car's race state.
// Racing: Car_ReadController fills the controls from a human's slot and returns 1 when
// no human drives the car (the race's computer driver may then fill them); then
// Car_FinishControls engages first gear once. Car_DriveByController does both.
int Car_ReadController(int listPosition);
void Car_FinishControls(int listPosition);
void Car_DriveByController(int listPosition);
void Car_RevAtStart(int listPosition);         // start line: engine revs, handbrake on
void Car_BrakeAfterFinish(int listPosition);   // after the finish: steers, brakes to a stop
void Car_HoldAndStop(int listPosition);        // held still, slowed 3 % a step
// The start launch: first gear and the driven wheels' spin from the engine speed.
void Car_EngageFirstGear(CarState* car);
// The car slots whose controls a recording plays (bit per slot): their players' input
// only moves the camera. The race sets it before each step's controls.
void Car_SetReplayedCars(uint32_t slots);
// Of those, the slots whose recording was made while racing (race mode 8): a local
// racer's car among them boosts in playback as it did then.
void Car_SetRecordedRacingCars(uint32_t slots);
// The after-run replay's screens, set by the race before each step's controls: whether
// the menu over the replay lets the camera key through, and whether two players watch
// the replay in one view (then the key turns view 1).
void Car_SetReplayCameraState(int menuLetsCameraKey, int splitScreen);
// The player whose camera view is kept for a local player: in a knockout heat the human
// entrant (the one on the player's side when both are human), the turn's player plus
// the index when taking turns, else the index itself.
int Car_CameraPreferencePlayer(int player);
// The human mapping of the player's controller row into the current control car.
void Car_ReadHumanInput(int player, int row);
// Stick magnitude m (0 to 1.0) bent by the car's speed: linear when slow, x^2 from 1.866.
int32_t Car_SteeringCurve(int32_t m, int32_t speed);
void Controls_LoadRowBindings(int row);
void Car_HandleCameraKey(int player);
void Car_HandleLookBack(uint32_t held, int player);

// Per-car-slot model record: the type byte (8-13 special types) and the detail letter.
struct CarModelSlot {
  uint8_t type;
  uint8_t reserved1[63];
  char detailLetter;  // 'A' for the detailed model, 'C' or 'D'
  uint8_t reserved65[3];
};
const CarModelSlot* Car_GetModelSlot(int slot);  // null outside 0-7
// The slot's class byte and detail letter as the race loaded its model; slots outside 0-7 ignored.
void Car_SetModelSlot(int slot, int type, char detailLetter);
// The body-dirt regions of a layout (0-2; others as 0) when a car's files load: the
// effects reset, then each of the eleven rectangles added (empty ones stay disabled).
inline constexpr int kCarDirtRegions = 11;
void Car_SetupDirtRegions(const void* unused, int car, int layout);
// "<cars folder>\<short code>" of a car id, in a static buffer.
const char* Car_GetFilePrefix(int car);

// ---- Car information files (".cin") ----
inline constexpr int kCarInfoSections = 6;
// Checks the section table and every count of the sections read from it; false with a
// short reason in `error` (which may be null) when anything lies outside the image.
bool CarInfo_Check(const uint8_t* image, size_t size, char* error, size_t errorSize);
// Start of section n of a checked image (0 and below: the first); null past the table.
const uint8_t* CarInfo_GetSection(const uint8_t* image, int section);

// Creates a car of the slot at the start position and angles (4096 per turn).
void Car_Create(SceneNode* primary, SceneNode* secondary, int slot, int carClass, const int16_t* startAngles,
                const FxVector* startPosition, int keepNodes);
void Damage_PrepareCars(int resetFlag, int damageMode, const int16_t* list, int count);
void Damage_ClearRange(int first, int count);

// ---- Stage walls and zones ("<stage>fin.dat": 48-byte records, no header) ----
inline constexpr size_t kTrackNodeRecordSize = 48;
inline constexpr uint8_t kTrackNodeTypeCount = 26;  // types 0-25 have response rows
inline constexpr int32_t kTrackNodeMaxCount = 1 << 20;
inline constexpr uint8_t kTrackNodeTwoSided = 0x01;
inline constexpr uint8_t kTrackNodePlainEnd = 255;
struct TrackNodeShape {
  int32_t count;           // whole records
  uint32_t trailingBytes;  // after the last whole record; the loader ignores them
  int32_t unknownTypes;    // records whose type has no response row; the loader leaves them out
};
// Checks an image: false with a short reason (error may be null) when the count is beyond
// any stage.
bool TrackNodes_Parse(const uint8_t* data, size_t size, TrackNodeShape* out, char* error, size_t errorSize);
void TrackNodes_Decode(const uint8_t* record, TrackNode* out);  // one 48-byte record
bool TrackNodes_IsKnownType(const uint8_t* record);               // its type has a response row
// The stage's nodes from an image (copied; the grid build files them by cell); null or a
// refused image leaves the stage without nodes (logged, naming the entry). 1 when set.
int Stage_SetTrackNodes(const uint8_t* data, size_t size, const char* name);
// The archive's "<fileBase>fin.dat" entry; pushes Stage_FreeTrackNodes.
int Stage_LoadTrackNodes(const Archive* archive, const char* fileBase);
int Stage_FreeTrackNodes();  // cleanup callback; 1

// ---- Collisions ----
// The collision record of a stage object's shape as the object tables list it: a
// bounding radius and, for a box, six i16 in 1/128 units (direction x, direction z,
// top, bottom, half length, half width); null box for a circle.
struct CollisionShape {
  int32_t radius;
  const int16_t* box;
};
// Object flags the collisions read.
inline constexpr uint32_t kObjectRoughPatch = 0x4000;
inline constexpr uint32_t kObjectKnockable = 0x2001000;
inline constexpr uint32_t kObjectSharedScreen = 0x8000;
// 1 when the last car pair that reached the box test touched.
int Collide_GetCarPairTouched();
// The eight corners of an oriented box: the four -y corners (+x,+z), (+x,-z), (-x,+z),
// (-x,-z), then the four +y corners in the same order.
void Collide_GetBoxCorners(FxVector out[8], const FxVector* centre, const FxMatrix* orientation,
                           const FxVector* halfExtents);

// ---- Knocked-over scenery ----
void Debris_Clear();  // empties the pool of 40 records (stage load and restart)
// ---- What each view shows of the cars ----
// Render types per car and view: 0 everything, 1 far, 2 far with its own detail meshes,
// 3 near, 4 near with its own detail meshes, 5 and 6 carrying the view's mounted camera
// (mode 2, mode 1: nothing drawn), 7 not drawn, 8 carrying the view's in-car camera.
void CarDetail_ChooseRenderTypes();
void CarDetail_AddViewMasks(int type, int view, int car);
void CarDetail_ApplyMasks(int car);  // view masks of the car's nodes from its two types
void CarDetail_UpdateAll();          // both, for every active car; once per drawn frame
// Cars (bit per car, car 0 never) no view draws: a network player who left keeps a car.
void CarDetail_SetHiddenCars(uint8_t cars);
int Car_AreCollisionsOn();
// The wheel textures' variant for the car's tyres and model type: nothing for letter 'A';
// else a name with 'L' five places before its ".tga" dot gets 'N' for wide tyres (or a
// special model type) and the other way round, and the texture is read again.
void Car_SetWheelTextureLetter(char letter, SceneNode* const wheels[4], const CarState* car);
uint8_t Car_GetShadowMask(int car);  // views that draw the car's shadow
void Car_SetNearDetail(int car, int far);
int Car_IsNearDetail(int car);
void Car_ResetViewDetail();
void Car_SetRenderType(int car, int value, int view);
int Car_GetRenderType(int car, int view);
void Car_SetDeformable(int value, int car);
void Car_ResetDeformable();
int Car_IsDeformable(int car);
// File name stems in a static buffer: cars folder and the model's short code joined by
// a backslash; the service area's model stem.
const char* Car_GetFilePrefix(int model);
const char* Car_GetServiceModelStem(int model, int variant);
const char* Car_GetModelBaseName(int car);  // "<cars>\<code>c1", the service's model names
// Loads the files of car `car` as model `model` at the detail letter and number: the
// model ("<stem><letter><number>.c3d", "<stem>A1N.c3d" for 'A'), the information file
// and the texture archive, builds the model under root and links the car to it (its
// body node 5 beside the main tree). False, logged, when the model cannot be read or
// built: the car is then not drawn. A damaged information file is dropped with a log line.
bool Car_LoadModel(int car, int model, char letter, int number, SceneNode* root);
const uint8_t* Car_GetInfoImage(int car);  // null when none was loaded
void Car_EnterGrid(int car);               // the car's placed trees into the stage grid
int Car_ReleaseModels();                   // cleanup callback
// ---- Damage: records, dents, impacts, hinged parts and body panels ----
inline constexpr size_t kCarDamageImageSize = 1232;
inline constexpr size_t kCarDamageRowSize = 328;  // a player's carried-damage row
// Clears every car's damage, memo and parts for a race of `count` cars.
void Damage_AllocateCars(int count);
int Damage_FreeCars();  // frees the per-vertex entries; returns 1
// Cars without it take no dents and no damage from impacts (set when the car loads).
void Damage_SetEnabled(int slot, int enabled);
// Hinged part type 0-3 detached, or body panel (index - 4) lost; 0 outside 0-6.
int Damage_GetPartState(int slot, int index);
void Damage_ApplyValues(CarState* car);
int32_t Damage_MeasureBodyDeformation(const CarState* car, const CarDamage* damage);
void Damage_UpdateGlass(CarState* car, int quiet);
// Gathers the model's damage parts (mesh nodes with ids 5-19, in id order) and links
// them to their per-vertex entries, putting the mesh back undeformed.
void Damage_SetupCarParts(int slot, SceneNode* model, CarDamage* damage);
void Damage_SnapshotCar(int slot);  // once per stage, when the car finishes
void Damage_SaveToPlayer(int slot);
void Damage_RestoreCar(CarState* car);
void Damage_UndoDeformation(CarState* car);
// False (error text set) for a row whose dent list does not hold together.
bool Damage_CheckRow(const uint8_t* row, size_t size, char* error, size_t errorSize);
// A checked row into the car's memo: both halves (damage mode 0) or the apply half only.
bool Damage_LoadRow(int slot, const uint8_t* row, size_t size, int damageMode);
// The memo's live half as a row.
void Damage_StoreRow(int slot, uint8_t row[kCarDamageRowSize]);
// Stored image of the live record: pointer slots written as 0.
void Damage_StoreImage(uint8_t image[kCarDamageImageSize], const CarDamage* damage);
// False (SDL error set, record untouched) unless exactly an image's bytes are given.
bool Damage_LoadImage(CarDamage* damage, const void* image, size_t size);
// A replay snapshot onto a live car: rebuilt from its memo, then, when the car's damage
// applies, the stored values from `partCentre` on; the pointers stay live.
bool Damage_RestoreImage(CarState* car, const void* image, size_t size);
// Impact of the car's body: kind 0 planar, 1 round object (radius), 2 corner. The caller
// leaves the impact velocity in `impactSpeed` and the contact in `impactPoint`.
void Damage_HandleImpact(CarState* car, const FxVector* point, const FxVector* direction, int32_t radius, int kind,
                         int replay);
void Damage_AddZoneImpact(CarState* car, int32_t strength);
void BodyPart_InterpolateCars(int32_t fraction);
// Release of the stage: deletes the part nodes hanging directly under the race's scene
// root (nothing without one).
void BodyParts_DeleteDetached(SceneNode* root);
// The glass of the service area's car model from the player's carried-damage row: each
// item's state (0 intact, 1 cracked, 2 broken); 0 and nothing written without a row.
int Damage_GetRowGlass(int player, int states[8]);
void BodyPanel_Interpolate(int32_t fraction);
// The service area's display model: its own damage parts and impact (car frame, 16.16),
// deformed with the cylinder dent and re-coloured; no shadow.
struct ServiceImpact {
  int32_t centre[3], direction[3], up[3];
  int32_t radius, r0, r1, r2;
};
struct ServiceCarDamage {
  Mesh* partMesh[kDamageParts];
  SceneNode* partNode[kDamageParts];
  DentVertex* partVertexInfo[kDamageParts];
  int32_t partVertexCount[kDamageParts];
  uint8_t partCount;
  ServiceImpact impact;
};
void Damage_BuildServiceParts(ServiceCarDamage* service, SceneNode* model);  // mesh nodes 5-19
void Damage_FreeServiceParts(ServiceCarDamage* service);
void Dent_DeformServiceModel(ServiceCarDamage* service);
// The body section of the car's information file: the limit plane and up to 3 panels.
bool BodyPanel_LoadGeometry(int slot, const uint8_t* section, size_t size);
// A body panel as the views draw it: its definition and its state after the last step.
// Vectors are x, y, z in 16.16.
struct BodyPanelLine {
  int32_t base[3], axis[3];  // model space; the axis is a unit vector
  int32_t length;
  uint8_t colour[4];      // red, green, blue, alpha
  int32_t lean[3];        // attached: the direction it hangs in; loose: its first end
  int32_t drawnLean[3];   // the direction placed between the last two steps
  int32_t groundEnd[3];   // loose: its second end
  int32_t lost;           // torn off and lying on the ground
};
int BodyPanel_GetCount(int slot);  // 0 outside the car slots
bool BodyPanel_GetLine(int slot, int panel, BodyPanelLine* out);

// ---- The stage's route, handed down by the race for the recovery ----
struct CarRoutePlace {
  int32_t x, z;                    // 16.16
  int32_t directionX, directionZ;  // the route's horizontal unit direction there
  int32_t flags;                   // the stored point's flags
};
// Views that stay the race's while its stage's route is set; the car only reads them.
struct CarRoute {
  const CarRoutePlace* points;    // every point of the file
  int32_t fileCount;              // points in the file
  int32_t pointCount;             // counted points: a recovery looks back only among these
  int32_t loop;                   // the route closes on itself
  const RouteProgress* progress;  // per car index 0-7: the point each car has reached
};
void Car_SetRoute(const CarRoute* route);  // copied; null (or no points) is no route
// Each car index's route points advanced (forward minus back), copied before the
// step; a duel's catch-up trims engine power by the gap. Null reads as all 0.
void Car_SetRaceProgress(const int16_t progress[kCarListMax]);
// The cars the recovery put back on the route since the last call, a bit per car index.
int Recovery_TakePlacedCars();

// ---- A car driven from another machine ----
// The car's matrix (16 values); its own translation is its position.
const int32_t* Car_GetMatrix(CarState* car);
// The eight contact points again from the car's matrix.
void Car_RecomputeContacts(CarState* car);
// Writes a remote pose into the car before the collisions: the matrix but its height
// (the car keeps its own y), the histories shifted, the contacts recomputed, the step's
// impulses cleared and the car marked as applied for this step.
void Car_TakeRemotePose(CarState* car, const FxMatrix* pose);
