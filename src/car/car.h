// What other subsystems may call of the car simulation.
#pragma once

// Sets up the active, full-model and driven car lists for that many cars.
void Car_InitLists(int carCount);
int Car_GetListCount();
