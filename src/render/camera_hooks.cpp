// The hooks a camera switch runs: the leaving and entering modes' own routines when the
// switch starts and when it completes, and the cockpit-view flag of the in-car camera.
#include "render/camera_internal.h"

namespace {
bool FollowsCarWithCockpit(const CameraSlot* slot) { return InCar_GetCockpitRoot(slot->targetCar) != nullptr; }
}  // namespace

void Cam_ClearCockpitFlag(CameraSlot* slot) {
  if (FollowsCarWithCockpit(slot)) Game_SetCockpitView(0);
}

void Cam_SetCockpitFlag(CameraSlot* slot) {
  if (FollowsCarWithCockpit(slot)) Game_SetCockpitView(1);
}

void Cam_BeginLeaveMode(CameraSlot* oldSlot, CameraSlot* newSlot) {
  switch (oldSlot->mode) {
    case 1: case 2: case 10: Cam_MountedBeginLeave(oldSlot, newSlot); break;
    case 7: Trackside_BeginLeave(oldSlot, newSlot); break;
    default: break;
  }
}

void Cam_BeginEnterMode(CameraSlot* newSlot, CameraSlot* oldSlot) {
  switch (newSlot->mode) {
    case 1: case 2: case 10: Cam_MountedBeginEnter(newSlot, oldSlot); break;
    case 3: InCar_MarkRefresh(newSlot->slotIndex); break;
    case 4: case 5: Cam_InheritChaseAxes(newSlot, oldSlot, Cam_GetViewMatrix(newSlot->targetCar)); break;
    case 7: Trackside_BeginEnter(newSlot, oldSlot); break;
    default: break;
  }
}

void Cam_FinishEnterMode(CameraSlot* newSlot, CameraSlot*) {
  switch (newSlot->mode) {
    // Mode 2 takes the car's lift whatever it came from.
    case 1: case 2: case 10: Cam_MountedFinishEnter(newSlot); break;
    case 3: Cam_SetCockpitFlag(newSlot); break;
    case 7: Trackside_FinishEnter(newSlot); break;
    default: break;
  }
}

void Cam_FinishLeaveMode(CameraSlot* oldSlot) {
  if (oldSlot->mode == 3) Cam_ClearCockpitFlag(oldSlot);
}
