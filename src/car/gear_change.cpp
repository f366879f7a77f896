// The gear changes the controls start: a change under way runs through neutral to its
// target, and a car's first racing step puts it in first gear. The gearbox's own choice
// of gears comes with the drivetrain.
#include "car/car_stages.h"

void Gearbox_ChangeGears(CarState* car) {
  if (car->launchTimer != 0 || !car->clutchOut) return;
  if (car->shiftDelay > 0) {
    --car->shiftDelay;
    car->gear = 0;
  } else {
    car->clutchOut = 0;
    car->gear = car->gearTarget;
  }
}

void Car_EngageFirstGear(CarState* car) {
  car->gear = 1;
  const int32_t w = static_cast<int32_t>((int64_t{car->engineSpeed} * car->inverseGearRatios[1]) >> 16);
  const int first = car->driveSplit == kFxOne ? 0 : car->driveSplit == 0 ? 2 : 0;
  const int last = car->driveSplit == kFxOne ? 2 : 4;
  for (int i = first; i < last; ++i) car->wheelSpeeds[i] = w;
  car->launchTimer = 10;
  car->engineSpeedShown = car->engineSpeed;
}
