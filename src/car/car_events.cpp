// The buffer of what the cars did, read above the car after each step.
#include "car/car_events.h"

#include "car/car.h"
#include "car/imports.h"
#include "core/session.h"

namespace {
// Collects the cars' events in a fixed array that fills from the front until it is cleared; sparks
// bypass it and go straight out through the imports.
CarEvent gaCarEvents[kCarEventCapacity];
int gnCarEventCount = 0;
int gnCarEventsDropped = 0;
}  // namespace

const CarEvent* CarEvents_Get() { return gaCarEvents; }
int CarEvents_Count() { return gnCarEventCount; }
int CarEvents_Dropped() { return gnCarEventsDropped; }

void CarEvents_Clear() {
  gnCarEventCount = 0;
  gnCarEventsDropped = 0;
}

CarEvent* CarEvents_Add(CarEventKind kind, int slot) {
  if (gnCarEventCount >= kCarEventCapacity) {
    ++gnCarEventsDropped;
    return nullptr;
  }
  CarEvent& e = gaCarEvents[gnCarEventCount++];
  // Clearing only resets the counts, so this entry may still hold an old event and is wiped before
  // reuse.
  e = CarEvent{};
  e.kind = kind;
  e.slot = static_cast<int8_t>(slot);
  e.sound = e.effect = -1;
  return &e;
}

void CarEvents_AddSparks(CarState* car, int32_t strength, const FxVector* point, const FxVector axes[3],
                         int32_t amount, int32_t kind) {
  gsCarImports.emitSparks(strength, point, car, axes, amount, kind);
}
