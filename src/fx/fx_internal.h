// Shared by the effects' own files only.
#pragma once

#include <cstdint>

// One draw of the game generator as a 16.16 fraction 0..1.0, through single precision
// as every effect rounds it.
int32_t Fx_RandomUnit();
// The spark emitter behind Fx_EmitSparks. `countedByCar`: the car has already raised its
// paint-chip count for this impact, so the count before that raise decides the chips and
// nothing is raised again.
struct CarState;
struct FxVector;
void Fx_EmitSparksCounted(int32_t strength, const FxVector* position, CarState* car, const FxVector axes[3],
                          int32_t amount, int32_t paintChance, bool countedByCar);
