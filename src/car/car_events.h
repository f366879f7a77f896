// What the cars did: the car writes each thing that happened into one buffer, in the
// order it happened, and the effects, the sounds and the screen fades read the buffer
// afterwards; the car asks nothing of them. The race hands the buffer up after every
// step (and after the calls outside a step that write to it) and then clears it.
#pragma once

#include <cstdint>

#include "core/fxmath.h"

struct CarState;

enum class CarEventKind : uint8_t {
  kImpact,         // the body struck something: strength up to 1.0; value 1 off gentle ground (a roll)
  kLanding,        // the suspension bottomed out: strength; value 1 when it struck sparks
  kGlass,          // a window or lamp changed: item, state; the break's effect and sound when heard
  kLampReset,      // the car's lamps are whole again
  kDirtReset,      // the cars are clean again
  kParticleKill,   // every particle is gone
  kRecoveryFade,   // the car is to be put back on the road behind a fade of its view
  kFireProjectile, // the driver fires a glowing projectile from the car's nose
};

struct CarEvent {
  CarEventKind kind;
  int8_t slot;       // the car's slot; -1 for every car
  int8_t item;       // glass: 0-3 windows, 4-7 lamps
  int8_t state;      // glass: 0 intact, 1 cracked, 2 broken
  int16_t sound;     // glass: the break sound (0 lamp, 2 window); -1 none
  int16_t effect;    // glass: the shattering's effect id; -1 none
  int32_t strength;  // 16.16
  int32_t value;
  FxVector point;
};

inline constexpr int kCarEventCapacity = 256;

// The buffer: its events in the order written. When it is full further events are
// dropped (counted) rather than overwrite the earlier ones.
const CarEvent* CarEvents_Get();
int CarEvents_Count();
int CarEvents_Dropped();  // events lost to a full buffer since the last clear
void CarEvents_Clear();

// The car's writers. Add returns the new event (kind and slot set, the rest zero, sound
// and effect -1); null when the buffer is full.
CarEvent* CarEvents_Add(CarEventKind kind, int slot);
// Sparks at a point relative to the car along a frame of three axes, thrown at once
// through the car's imports (none in arcade races or from the ghost); `kind` is the
// chance that a spark is a chip of the paint.
void CarEvents_AddSparks(CarState* car, int32_t strength, const FxVector* point, const FxVector axes[3],
                         int32_t amount, int32_t kind);
