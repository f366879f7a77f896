// What the effects make of the cars' events (dirt reset, particles' end, projectiles,
// broken windows).
#include "fx/fx.h"

#include "car/car.h"
#include "car/car_events.h"
#include "fx/fx_internal.h"

void Fx_ReadCarEvents(const CarEvent* events, int count) {
  for (int i = 0; i < count; ++i) {
    switch (events[i].kind) {
      case CarEventKind::kDirtReset: Fx_ResetDirtRegions(); break;
      case CarEventKind::kParticleKill: Particle_KillAll(); break;
      case CarEventKind::kFireProjectile: Fx_FireGlowProjectile(events[i].slot); break;
      case CarEventKind::kGlass: {
        // A broken pane's shattering effect; lamps and quiet rebuilds carry none.
        const CarEvent& e = events[i];
        if (e.state == 2 && e.effect >= 0 && e.slot >= 0 && e.slot < Car_GetStateCount())
          Fx_QueueWindowBreak(Damage_GetCar(e.slot), Car_Get(e.slot), e.effect);
        break;
      }
      default: break;
    }
  }
}

void Fx_ResetDirtRegions() { Fx_CleanCarDirt(); }

namespace {
int32_t gnStageFog = 0;
}  // namespace

void Game_SetStageFog(int32_t flag) { gnStageFog = flag; }
int32_t Game_GetStageFog() { return gnStageFog; }
