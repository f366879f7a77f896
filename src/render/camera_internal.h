// Camera records shared by the camera files of the renderer: the four slots, the two
// views, the chase and mounted state per slot and the TV-camera state per slot.
#pragma once

#include <cstdint>

#include "core/fxmath.h"
#include "render/render.h"
#include "render/cockpit.h"

constexpr int kCamViews = 2;
constexpr int kCamSlots = 4;  // view x 2 + slot
constexpr int32_t kCamBlendTicks = 819200;  // 12.5
constexpr int32_t kCamZoom = 40960;         // 0.625

struct CameraSlot {
  uint8_t slotIndex;
  uint8_t view;
  uint8_t targetCar;
  uint8_t reserved3;
  int32_t mode;
  FxMatrix matrix;
  int32_t carLift;
  int32_t nearPlane;
  int32_t zoom;
  int32_t tiltGain;
  int32_t aimDistance;
  int32_t lift;
};
static_assert(sizeof(CameraSlot) == 96);

struct CameraView {
  SceneNode* cameraNode;
  CameraSlot slots[2];
  uint8_t activeSlot;
  uint8_t reserved[3];
  CameraSlot current;
  CameraSlot previous;
  int32_t blendCounter;  // -1.0 when no blend runs
  FxMatrix base;
  int16_t swayPhase;
  uint8_t reserved2[2];
  int32_t swayAmount;
  int32_t swayState;  // 0 off, 1 ramping in, 2 on, 3 ramping out
  int32_t drawDistance;
  int32_t renderNear;
  int32_t renderZoom;
  int32_t easedFar;  // 0: none yet
  uint32_t lastFrameMs;
  FxMatrix drawn;  // the pose of the last interpolation
};

struct ChaseSettings {
  int16_t chasePitch;
  int16_t chaseScaledPitch;
  int32_t chaseLag;
  FxVector chaseOffset;
  FxVector chaseDerivedOffset;
};

struct ChaseSlotState {
  uint8_t chaseKind;
  uint8_t mountKind;
  uint8_t mountCar;
  uint8_t reserved3;
  FxVector chaseUp;
  FxVector chaseForward;
  int32_t carLiftFlag;
};

struct TracksideSlotState {
  int32_t trackIndex;
  int32_t tracking;
  int32_t trackDistance;
  int32_t dollyRate, zoomRate, aimRate;
  FxVector aimOffset;
  FxVector aimPoint;
  FxVector smoothedAim;
  int32_t aimSettled;
  int32_t zoomTarget, smoothedZoom;
  int32_t dollyProgress;
};

extern CameraView gaCameraViews[kCamViews];
extern ChaseSettings gaChaseSettings[kCamViews];
extern ChaseSlotState gaChaseSlots[kCamSlots];
extern TracksideSlotState gaTracksideSlots[kCamSlots];

inline CameraSlot* Cam_Slot(int slotIndex) { return &gaCameraViews[(slotIndex >> 1) & 1].slots[slotIndex & 1]; }
inline bool Cam_IsMountedMode(int mode) { return mode == 1 || mode == 2 || mode == 10; }

// Turns rows a and b of m by angle (4096 per turn): a' = cos a - sin b, b' = sin a + cos b.
void Cam_TurnRows(FxMatrix* m, int a, int b, int angle);

// A car's matrices as FxMatrix; identity when the car has none.
FxMatrix Cam_CarPrimary(const RenderCar* car);
FxMatrix Cam_CarSecondary(const RenderCar* car);
int Cam_CarCount();
bool Cam_IsSplitHorizontalRace();  // split top and bottom, not a shared replay view

// Chase and mounted cameras.
void Cam_ResetChaseSettings(int view);
void Cam_SetupChase(CameraSlot* slot, const FxMatrix* base, int kind);
void Cam_FollowChase(CameraSlot* slot, const FxMatrix* base, int level);
void Cam_SnapChase(CameraSlot* slot, const FxMatrix* base);
void Cam_PlaceChase(CameraSlot* slot, const FxMatrix* base);
void Cam_InheritChaseAxes(CameraSlot* newSlot, const CameraSlot* oldSlot, const FxMatrix* base);
void Cam_GetSlotChaseOffset(FxVector* out, const CameraSlot* slot);
void Cam_AttachMounted(CameraSlot* slot, const FxMatrix* base, int car, int kind);
void Cam_SetupMounted(CameraSlot* slot, const FxMatrix* base);
void Cam_FollowMounted(CameraSlot* slot, const FxMatrix* base, int snap);
void Cam_PlaceMounted(CameraSlot* slot, const FxMatrix* base);
void Cam_BindMountOffsets();
void Cam_ResetMountState();
void Cam_MountedBeginEnter(CameraSlot* newSlot, const CameraSlot* oldSlot);
void Cam_MountedBeginLeave(CameraSlot* oldSlot, CameraSlot* newSlot);
void Cam_MountedFinishEnter(CameraSlot* newSlot);

// TV cameras of the stage.
void Trackside_Setup(CameraSlot* slot, const FxMatrix* base, int index);
void Trackside_Snap(CameraSlot* slot, const FxMatrix* base);
void Trackside_Update(CameraSlot* slot, const FxMatrix* base);
void Trackside_Place(CameraSlot* slot, const FxMatrix* base);
int Trackside_IsSpecial(int index);  // 0 none, 1 front mount, 2 rear mount
void Trackside_BeginEnter(CameraSlot* newSlot, CameraSlot* oldSlot);
void Trackside_BeginLeave(CameraSlot* oldSlot, CameraSlot* newSlot);
void Trackside_FinishEnter(CameraSlot* newSlot);

// Projection state of the views.
void Cam_ResetFovCache();  // the next projection reads video.fov again
// The scales and far distance Cam_SetupProjection hands to the device (the far ease advances).
void Cam_ComputeProjection(int view, int32_t* xScale, int32_t* yScale, int32_t* farDistance);

// Slots and views.
void Cam_RebaseView(int view);
void Cam_SnapSlot(CameraSlot* slot);  // the slot's mode placed on its car without smoothing
void Cam_CopySlot(CameraSlot* dst, const CameraSlot* src);
void Cam_BlendSlots(CameraSlot* out, const CameraSlot* from, const CameraSlot* to, int32_t factor);
int32_t Cam_BlendFactor(int32_t counter);  // E of a remaining blend counter
void Math_LevelMatrix(FxMatrix* m);
void Render_NoteViewTarget(int car, int view, int a, int b);
extern const uint8_t* gaMountOffsets[];  // section 4 of each car's information file
extern SceneNode* gaCockpitNodes[][2];

// Mode-change hooks: both begin hooks when a switch starts, then both finish hooks
// (leave first) when it completes, at once for a cut.
void Cam_BeginLeaveMode(CameraSlot* oldSlot, CameraSlot* newSlot);
void Cam_BeginEnterMode(CameraSlot* newSlot, CameraSlot* oldSlot);
void Cam_FinishEnterMode(CameraSlot* newSlot, CameraSlot* oldSlot);
void Cam_FinishLeaveMode(CameraSlot* oldSlot);
// The cockpit-view flag, only for a slot following a car with a cockpit model.
void Cam_ClearCockpitFlag(CameraSlot* slot);
void Cam_SetCockpitFlag(CameraSlot* slot);

// The in-car view: a view has one once its car's cockpit root is filed (cockpit state is
// indexed by car, which is the view for local players).
extern SceneNode* gaInCarCockpitRoots[];
int InCar_HasCockpit(int view);
void InCar_LoadCockpit(int slot, int view);
void InCar_Setup(int slot, const FxMatrix* base, int currentMode);
void InCar_Update(int slot, const FxMatrix* base, int snap);
void InCar_Snap(int slot, const FxMatrix* base);
void InCar_Place(int slot, const FxMatrix* base);
void InCar_MarkRefresh(int slot);
