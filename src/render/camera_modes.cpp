// Which camera modes a view may use. Neither the in-car view nor the stage's TV cameras
// are loaded yet, so modes 3 and 7 are not offered.
#include "render/render.h"

int Cam_IsModeAvailable(int, int mode) {
  switch (mode) {
    case 1: case 2: case 4: case 5: case 6: case 10: return 1;
    default: return 0;
  }
}

// The dashboard keeps no cached gauge states yet.
void InCar_ResetGaugeCache() {}
