/*
 * Keeps the one installed sink; a null sink turns reporting off.
 */
#include "car/car_trace.h"

CarTrace gsCarTrace = {nullptr, nullptr};

void CarTrace_SetSink(CarTraceSink sink, void* user) { gsCarTrace = {sink, user}; }
