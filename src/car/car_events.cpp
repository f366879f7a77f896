// The buffer of what the cars did, read above the car after each step.
#include "car/car_events.h"

#include "car/car.h"
#include "core/session.h"

namespace {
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
  e = CarEvent{};
  e.kind = kind;
  e.slot = static_cast<int8_t>(slot);
  e.sound = e.effect = -1;
  return &e;
}

void CarEvents_AddSparks(CarState* car, int32_t strength, const FxVector* point, const FxVector axes[3],
                         int32_t amount, int32_t kind) {
  if (Session_IsArcadeRace() || car->isGhost) return;
  // The heat is the car's own: it counts down at the next step unless sparks come again.
  if (CarDamage* damage = Damage_GetCar(car->slot)) {
    damage->sparkedThisStep = 1;
    damage->sparkHeat = static_cast<uint8_t>(damage->sparkHeat > 253 ? 255 : damage->sparkHeat + 2);
  }
  CarEvent* e = CarEvents_Add(CarEventKind::kSparks, car->slot);
  if (!e) return;
  e->strength = strength;
  e->point = *point;
  for (int k = 0; k < 3; ++k) e->axes[k] = axes[k];
  e->amount = amount;
  e->value = kind;
}
