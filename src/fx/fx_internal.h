// Shared by the effects' own files only.
#pragma once

#include <cstdint>

// One draw of the game generator as a 16.16 fraction 0..1.0, through single precision
// as every effect rounds it.
int32_t Fx_RandomUnit();
