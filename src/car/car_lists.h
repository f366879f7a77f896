// The car table and the per-step car lists, shared by the car simulation's own files.
#pragma once

#include <cstdint>

#include "car/car.h"
#include "car/car_records.h"

extern CarState* gaCarTable[kCarTableSize];
extern CarState* gpCarStateArray;
extern int32_t gnCarStateCount;
// The car the physics functions work on.
extern CarState* gpSimCar;

extern int16_t gaActiveCars[kCarListMax];
extern int16_t gnActiveCarCount;
extern int16_t gaFullModelCars[kCarListMax];
extern int16_t gnFullModelCarCount;
extern int16_t gaPostStepCars[kCarListMax];
extern int16_t gnPostStepCarCount;
extern int16_t gaDrivenCars[kCarListMax];
extern int16_t gnDrivenCarCount;
extern int16_t gaSteppedCars[kCarListMax];
extern int16_t gnSteppedCarCount;
extern uint8_t gaCarControllers[kCarListMax];

// Out of sight of a camera (FxMatrix: row 2 the viewing axis, row 3 the position): more
// than 60.0 away on an axis or in all, or behind it.
bool Car_IsOutOfSightOf(const CarState* car, const int32_t camera[16]);

// Drawn wheel angles and fast-spin flags per car slot, read by the car drawing.
extern int16_t gaWheelSpinAngles[kCarListMax][4];
extern int32_t gaWheelSpinFast[kCarListMax][4];
// New cars' wheels unturned and slow (the renderer asks, through its import table).
void Car_ClearWheelSpin(int first, int count);

// The frame time of the clock's first count; false before it.
bool SimClock_GetStartTime(uint32_t* start);
