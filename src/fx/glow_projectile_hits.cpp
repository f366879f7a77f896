// A glowing projectile that reaches another car's box knocks it: a push along its path
// with an upward part, a twist about a point well above the box's centre, a small lift
// and the loose state of a heavy impact. The projectile is spent.
#include <cstdlib>

#include "car/car.h"
#include "car/car_records.h"
#include "car/imports.h"
#include "core/fxmath.h"
#include "fx/fx.h"

namespace {

constexpr int64_t kReach = 100LL << 16;  // nothing further than 100.0 on any axis
constexpr int32_t kPush = 6;
constexpr int32_t kRise = 26214;         // 0.4 of the direction added upward
constexpr int32_t kLeverDrop = 229376;   // the push acts 3.5 above the centre
constexpr int32_t kLift = 16384;         // 0.25 onto the car's upward speed

int32_t Along(const FxVector& d, const FxVector& axis) { return Math_DotProduct(d, axis); }
void AddTo(int32_t v[3], const FxVector& a) {
  v[0] = Math_FxAdd(v[0], a.x);
  v[1] = Math_FxAdd(v[1], a.y);
  v[2] = Math_FxAdd(v[2], a.z);
}

}  // namespace

void Fx_HitCarsWithProjectiles(CarState* car, const CarBoxExtent* box) {
  if (!car || !box) return;
  for (GlowProjectile& p : gaGlowProjectiles) {
    if (!p.active || p.firingCar == static_cast<uint8_t>(car->slot)) continue;
    // In 64 bits: a projectile far across the stage must not wrap into the box.
    const int64_t dx = int64_t{p.position.x} - box->centre.x;
    const int64_t dy = int64_t{p.position.y} - box->centre.y;
    const int64_t dz = int64_t{p.position.z} - box->centre.z;
    if (std::llabs(dx) >= kReach || std::llabs(dy) >= kReach || std::llabs(dz) >= kReach) continue;
    if (p.position.y < box->bottom || p.position.y > box->top) continue;
    const FxVector d{static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dz)};
    if (std::abs(Along(d, box->heading)) > box->halfLength || std::abs(Along(d, box->side)) > box->halfWidth) continue;

    const FxVector u = Math_UnitVector(Math_AddVectors(p.velocity, p.velocity));
    const FxVector push{kPush * u.x, kPush * (u.y + kRise), kPush * u.z};
    const FxVector lever{d.x, d.y - kLeverDrop, d.z};
    car->velocity[1] = Math_FxAdd(car->velocity[1], kLift);
    const FxMatrix* body = reinterpret_cast<const FxMatrix*>(car->bodyMatrix ? car->bodyMatrix : car->frameMatrix);
    FxVector leverInCar, pushInCar;
    Math_UnrotateVector(&leverInCar, &lever, body);
    Math_UnrotateVector(&pushInCar, &push, body);
    const FxVector twist = Math_CrossProduct(pushInCar, leverInCar);
    AddTo(car->impactSpeed, push);
    AddTo(car->spinImpulse, twist);
    car->tumbling = 1;
    car->uprightTimer = kFxOne;
    const FxVector direction = Math_UnitVector(push);
    Damage_HandleImpact(car, &p.position, &direction, 0, 2, 0);
    p.active = 0;
    p.life = 0;
  }
}
