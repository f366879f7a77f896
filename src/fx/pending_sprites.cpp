/*
 * Defines the light-glow table as empty: null pointer, zero count.
 */
#include "fx/fx.h"
LightGlow* gpLightGlows = nullptr;
uint8_t gnLightGlowCount = 0;
