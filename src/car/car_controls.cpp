// Car controls by controller: before every step each car gets its steer, throttle and
// brake bytes (0 to 63), handbrake and gear request from a human's controller slot or
// the computer driver, by its race state: at the start line, racing, after the finish
// or held.
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/imports.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/session.h"
#include "host/util.h"
#include "input/input.h"
#include "render/render.h"

CarState* gpControlCar = nullptr;
uint32_t gaControlMasks[kControlButtonCount];
int32_t gbControlAnalogSteering = 0;
int32_t gbControlAnalogPedals = 0;

namespace {

CarState* CarAt(int listPosition) {
  if (listPosition < 0 || listPosition >= Car_GetActiveCount()) return nullptr;
  const int index = Car_GetActiveList()[listPosition];
  return index >= 0 && index < Car_GetStateCount() ? Car_Get(index) : nullptr;
}

void ClearControls(CarState* car) {
  car->handbrake = 0;
  car->reservedControls[0] = 0;
  car->gearRequest = 0;
  car->brake = 0;
  car->throttle = 0;
  car->steerRight = 0;
  car->steerLeft = 0;
}

// |v| of a 16.16 axis as a control byte, the axis's end being 63.
uint8_t AxisByte(int32_t magnitude) {
  if (magnitude < 0) magnitude = 0;
  if (magnitude > kFxOne) magnitude = kFxOne;
  return static_cast<uint8_t>((int64_t{magnitude} * 63) >> 16);
}

// A pedal axis reads 65536 released and -65536 fully pressed: the byte is how far it is down.
uint8_t PedalByte(int32_t v) {
  const int32_t x = v < -65537 ? -32768 - v / 2 : v / 2 + 32768;
  const int32_t byte = 63 - static_cast<int32_t>((int64_t{x} * 63) >> 16);
  return static_cast<uint8_t>(byte < 0 ? 0 : byte > 63 ? 63 : byte);
}

int32_t AxisValue(const ControllerSlot& slot, int axis) {
  return axis >= 0 && axis < 8 ? slot.axes[axis].value : 0;
}

void ReadAnalogueSteering(CarState* car, const ControllerSlot& slot, int player) {
  if (!gbControlAnalogSteering) {
    car->steerMode = 0;
    if (slot.held & gaControlMasks[kControlSteerLeft]) car->steerLeft = 63;
    else if (slot.held & gaControlMasks[kControlSteerRight]) car->steerRight = 63;
    return;
  }
  const int assist = car->slot >= 0 && car->slot < kCarListMax ? Input_GetRowSteeringAssist(car->slot) : 0;
  car->steerMode = assist ? 1 : 2;
  const int32_t v = AxisValue(slot, Input_GetRowAxis(player, 0));
  int32_t m = v < 0 ? -v : v;
  if (assist) m = Car_SteeringCurve(m, car->speed);
  (v < 0 ? car->steerLeft : car->steerRight) = AxisByte(m);
}

void ReadAnaloguePedals(CarState* car, const ControllerSlot& slot, int player) {
  const uint32_t held = slot.held;
  if (!gbControlAnalogPedals) {
    car->throttleDirect = car->brakeDirect = 0;
    if (held & gaControlMasks[kControlThrottle]) car->throttle = 63;
    if (held & gaControlMasks[kControlBrake]) car->brake = 63;
    return;
  }
  car->throttleDirect = 1;
  const int throttleAxis = Input_GetRowAxis(player, 2), brakeAxis = Input_GetRowAxis(player, 3);
  if (brakeAxis < 0) {
    car->throttle = PedalByte(AxisValue(slot, throttleAxis));
    car->brakeDirect = 0;
    if (held & gaControlMasks[kControlBrake]) car->brake = 63;
  } else if (brakeAxis != throttleAxis) {
    car->throttle = PedalByte(AxisValue(slot, throttleAxis));
    car->brakeDirect = 1;
    car->brake = PedalByte(AxisValue(slot, brakeAxis));
  } else {
    // Both pedals on one axis: one side drives, the other brakes.
    int32_t v = AxisValue(slot, throttleAxis);
    if (Input_GetRowPedalMode(player)) v = -v;
    if (v < 0) {
      car->throttle = AxisByte(-v);
    } else {
      car->brake = AxisByte(v);
      car->brakeDirect = 1;
    }
  }
}

void ReadDigital(CarState* car, const ControllerSlot& slot) {
  car->steerMode = car->throttleDirect = car->brakeDirect = 0;
  const uint32_t held = slot.held;
  if (held & gaControlMasks[kControlThrottle]) car->throttle = 63;
  if (held & gaControlMasks[kControlBrake]) car->brake = 63;
  if (held & gaControlMasks[kControlSteerLeft]) car->steerLeft = 63;
  else if (held & gaControlMasks[kControlSteerRight]) car->steerRight = 63;
}

// The car slots whose controls a recording plays (bit per slot), as the race last said.
uint32_t gnReplayedCars = 0;
bool CarIsReplayed(int slot) { return slot >= 0 && slot < 32 && ((gnReplayedCars >> slot) & 1u) != 0; }

// The after-run replay's screens, as the race last said: whether the menu over the
// replay lets the camera key through, and whether two players share the replay's view.
int gnReplayCameraMenu = 0;
int gnReplaySplitScreen = 0;

}  // namespace

int Car_CameraPreferencePlayer(int player) {
  const int arrangement = Session_GetRaceArrangement();
  if (arrangement == 2 || arrangement == 3) {
    int a = -1, b = -1;
    Bracket_GetCurrentHeat(&a, &b);
    if (a >= 0 && a < kPlayerSlotCount && b >= 0 && b < kPlayerSlotCount) {
      if (arrangement == 3) return player == 0 ? a : b;
      return PlayerSlot_GetCpuDriver(a) == kCarNoController ? a : b;
    }
  }
  if (arrangement == 4) return Session_GetTurnPlayer() + player;
  return player;
}

namespace {

bool InAfterRunReplay() { return Session_GetRaceSlotState(0) == 10; }
// The view the camera key turns: the player's own, or the replay's.
int CameraKeyView(int player) { return InAfterRunReplay() ? (gnReplaySplitScreen ? 1 : 0) : player; }

}  // namespace

int32_t Car_SteeringCurve(int32_t m, int32_t speed) {
  int32_t c = 0;
  if (speed >= 16385 && speed <= 36044) c = Math_FxMul(speed - 16384, 109226);
  else if (speed > 36044) c = 32768 + Math_FxMul(speed - 36044, 24904);
  if (c > kFxOne) c = kFxOne;
  const int32_t x = m > kFxOne ? kFxOne : m < 0 ? 0 : m;
  return x + Math_FxMul(c, Math_FxMul(x, x) - x);
}

void Controls_LoadRowBindings(int row) {
  for (int b = 0; b < kControlButtonCount; ++b) gaControlMasks[b] = Input_GetRowButtonMask(row, b);
  gbControlAnalogSteering = Input_GetRowAnalogSteering(row) && Input_GetRowAxis(row, 0) >= 0 ? 1 : 0;
  gbControlAnalogPedals = Input_GetRowAnalogPedals(row) && Input_GetRowAxis(row, 2) >= 0 ? 1 : 0;
}

void Car_SetReplayCameraState(int menuLetsCameraKey, int splitScreen) {
  gnReplayCameraMenu = menuLetsCameraKey ? 1 : 0;
  gnReplaySplitScreen = splitScreen ? 1 : 0;
}

void Car_HandleCameraKey(int player) {
  if (player < 0 || player > 1) return;
  if (InAfterRunReplay() && gnReplaySplitScreen && GameInfo_GetGameMode() == 2) return;
  const int mode = Cam_NextMode(CameraKeyView(player));
  const int raceMode = Session_GetRaceSlotState(0);
  if (raceMode != 7 && raceMode != 8) return;
  const int keeper = Car_CameraPreferencePlayer(player);
  if (mode >= 1 && mode <= 5 && keeper < kPlayerSlotCount) PlayerSlot_SetCameraView(keeper, mode);
}

void Car_HandleLookBack(uint32_t held, int player) {
  if (player < 0 || player > 1) return;
  const int raceMode = Session_GetRaceSlotState(player);
  if (raceMode != 7 && raceMode != 8) return;
  const int mode = Cam_GetMode(player);
  const int car = Cam_GetTargetCar(player);
  if (held & gaControlMasks[kControlLookBack]) {
    if (mode != 10) Cam_SetMode(player, 10, 0, car, 0);
    return;
  }
  if (mode != 10) return;
  int back = PlayerSlot_GetCameraView(Car_CameraPreferencePlayer(player));
  if (!Cam_IsModeAvailable(player, back)) back = 4;
  Cam_SetMode(player, back, 0, car, 0);
}

void Car_ReadHumanInput(int player, int row) {
  CarState* car = gpControlCar;
  if (!car || Session_IsPauseOpen()) return;
  if (GameInfo_IsNetworkGame() ? player != 0 : player >= Session_GetLocalRacerCount()) return;
  const ControllerSlot* device = Input_GetSlot(row);
  if (!device) return;
  Controls_LoadRowBindings(player);
  ControllerSlot slot = *device;  // the merge below is for this read only
  if (slot.type != 1) {
    if (const ControllerSlot* own = Input_GetSlot(player)) {
      slot.held |= own->held;
      slot.newPress |= own->newPress;
      slot.repeat |= own->repeat;
    }
  }
  const bool cameraPressed = (slot.newPress & gaControlMasks[kControlCamera]) != 0;
  if (player < 2 && (!InAfterRunReplay() || gnReplayCameraMenu)) {
    const int mode = Cam_GetMode(CameraKeyView(player));
    if (mode != 10 && mode != 7 && cameraPressed) Car_HandleCameraKey(player);
  }
  if (!CarIsReplayed(car->slot)) {
    if (!cameraPressed && player < 2 && Cam_GetMode(player) != 8) Car_HandleLookBack(slot.held, player);
    if (slot.type == 2 || slot.type == 3) {
      ReadAnalogueSteering(car, slot, player);
      ReadAnaloguePedals(car, slot, player);
    } else {
      ReadDigital(car, slot);
    }
    if (slot.held & gaControlMasks[kControlHandbrake]) car->handbrake = 1;
    // The scripted pilot's device drives in place of the slot; gears stay the player's.
    PilotControls pilot{};
    if (player < 2 && Input_ReadPilotControls(player, &pilot)) {
      car->steerMode = car->throttleDirect = car->brakeDirect = 0;
      car->steerLeft = pilot.steerLeft;
      car->steerRight = pilot.steerRight;
      car->throttle = pilot.throttle;
      car->brake = pilot.brake;
      car->handbrake = pilot.handbrake ? 1 : 0;
    }
    if (car->gearsEnabled) {
      if (slot.newPress & gaControlMasks[kControlGearUp]) car->gearRequest = 1;
      if (slot.newPress & gaControlMasks[kControlGearDown]) car->gearRequest = 255;
    }
  }
  if (GameInfo_IsBonusActive(2)) {
    const uint8_t left = car->steerLeft;
    car->steerLeft = car->steerRight;
    car->steerRight = left;
  }
}

void Car_SetReplayedCars(uint32_t slots) { gnReplayedCars = slots; }

int Car_ReadController(int listPosition) {
  CarState* car = CarAt(listPosition);
  if (!car) return 0;
  gpControlCar = car;
  ClearControls(car);
  const int controller = Car_GetController(Car_GetActiveList()[listPosition]);
  if (controller == kCarNoController) return 1;
  Car_ReadHumanInput(listPosition, controller);
  return 0;
}

void Car_FinishControls(int listPosition) {
  CarState* car = CarAt(listPosition);
  if (!car) return;
  if (!car->gearsEnabled && car->gearboxMode != 1) Car_EngageFirstGear(car);
  car->gearsEnabled = 1;
}

void Car_DriveByController(int listPosition) {
  Car_ReadController(listPosition);
  Car_FinishControls(listPosition);
}

void Car_RevAtStart(int listPosition) {
  CarState* car = CarAt(listPosition);
  if (!car) return;
  gpControlCar = car;
  ClearControls(car);
  car->reservedControls[1] = 0;
  const int controller = Car_GetController(Car_GetActiveList()[listPosition]);
  if (controller == kCarNoController) {
    // The computer blips the throttle: on for 5 to 14 steps, off for 5 to 14.
    if (car->startBlip > 0) {
      if (--car->startBlip > 0) {
        car->throttle = 63;
      } else {
        car->startBlip = static_cast<int8_t>(-(5 + Util_Random() % 10));
      }
    } else if (car->startBlip < 0 && ++car->startBlip < 0) {
      car->throttle = 0;
    } else {
      car->startBlip = static_cast<int8_t>(5 + Util_Random() % 10);
      car->throttle = 63;
    }
  } else {
    Car_ReadHumanInput(listPosition, controller);
  }
  car->handbrake = 1;
  car->gearsEnabled = 0;
}

void Car_HoldAndStop(int listPosition) {
  CarState* car = CarAt(listPosition);
  if (!car) return;
  ClearControls(car);
  car->brake = car->reverseSwap ? 0 : 1;
  car->handbrake = 1;
  car->gearsEnabled = 0;
  car->reservedControls[2] = 0;
  for (int32_t& v : car->velocity) v = Math_FxMul(v, 63569);
}

void Car_BrakeAfterFinish(int listPosition) {
  CarState* car = CarAt(listPosition);
  if (!car) return;
  // Only the steering is wanted from the driver. Left cleared, the gear flag would put an
  // automatic back into first gear each step, the wheels taking the engine's revs, and
  // the braking car would speed up.
  car->gearsEnabled = 1;
  Car_DriveByController(listPosition);
  const uint8_t left = car->steerLeft, right = car->steerRight;
  Car_HoldAndStop(listPosition);
  car->steerLeft = left;
  car->steerRight = right;
}
