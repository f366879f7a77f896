// What other subsystems may call of the car simulation.
#pragma once

// Sets up the active, full-model and driven car lists for that many cars.
void Car_InitLists(int carCount);
int Car_GetListCount();

// Class of a car id 0-21 from the constant class table; -1 for any other id.
int Car_GetClass(int car);

// Makes the next lights pass send every car's light levels again.
void Car_ResetLightCache();
// 1 while the car is driven by a recorded run (a replay or ghost) instead of its controls.
int Car_IsDrivenByRecording(int car);
