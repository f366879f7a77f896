// Which camera modes a view may use: the in-car view only with a loaded cockpit.
#include "render/camera_internal.h"
#include "core/session.h"
#include "render/imports.h"

int Cam_IsModeAvailable(int view, int mode) {
  switch (mode) {
    case 1: case 2: case 4: case 5: case 6: case 10: return 1;
    case 3: return InCar_HasCockpit(view);
    case 7: return Trackside_GetCount() != 0;
    default: return 0;
  }
}


// The player number doubles as the view here. Modes 6, 7 and 10 are refused even when available,
// and mode 2 is withheld while the player's slot is in state 10.
int Cam_IsModeOfferedInRace(int player, int mode) {
  switch (mode) {
    case 1: case 3: case 4: case 5: return Cam_IsModeAvailable(player, mode);
    case 2: {
      const RaceSession& rs = *Session_GetRaceSession();
      // The range checks come first because they guard the index into rs.slots.
      const bool inReplay =
          player >= 0 && player < rs.machine.slotCount && player < 2 && Seq_GetState(rs.slots[player]) == 10;
      return inReplay ? 0 : Cam_IsModeAvailable(player, mode);
    }
    default: return 0;
  }
}
