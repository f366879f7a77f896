// Engine and gearbox: no torque reaches the wheels and the engine speed stays as it is
// until the drivetrain is modelled.
#include "car/car_stages.h"

void Drive_ComputeWheelTorque() {}
void Engine_UpdateSpeed() {}
void Engine_LimitRevs() {}
