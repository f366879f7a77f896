// Which camera modes a view may use, and the in-car view until its cockpit loads: no
// cockpit is loaded yet, so mode 3 is not offered.
#include "car/car_records.h"
#include "render/camera_internal.h"
#include "render/imports.h"

SceneNode* gaInCarCockpitRoots[kCarTableSize];

int Cam_IsModeAvailable(int view, int mode) {
  switch (mode) {
    case 1: case 2: case 4: case 5: case 6: case 10: return 1;
    case 3: return InCar_HasCockpit(view);
    case 7: return Trackside_GetCount() != 0;
    default: return 0;
  }
}

// The dashboard keeps no cached gauge states yet.
void InCar_ResetGaugeCache() {}

SceneNode* InCar_GetCockpitRoot(int car) {
  return car >= 0 && car < kCarTableSize ? gaInCarCockpitRoots[car] : nullptr;
}
int InCar_HasCockpit(int view) { return InCar_GetCockpitRoot(view) != nullptr; }
void InCar_LoadCockpit(int, int) {}
void InCar_Setup(int, const FxMatrix*, int) {}
void InCar_Update(int, const FxMatrix*, int) {}
void InCar_Snap(int, const FxMatrix*) {}
void InCar_Place(int, const FxMatrix*) {}
void InCar_MarkRefresh(int) {}
