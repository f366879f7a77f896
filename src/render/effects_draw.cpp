// The effects' pools the view renderer reads: the particles and the light glows. The
// effects draw both into a view through the renderer's import table.
#include "render/effects.h"

Particle* gaParticles = nullptr;
int32_t gnParticleCount = 0;
LightGlow* gpLightGlows = nullptr;
uint8_t gnLightGlowCount = 0;
