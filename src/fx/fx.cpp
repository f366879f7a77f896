// What the effects make of the cars' events (dirt reset, particles' end, markers, sparks,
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
      case CarEventKind::kGlowMarker: Fx_DropGlowMarker(events[i].slot); break;
      case CarEventKind::kGlass: {
        // A broken pane's shattering effect; lamps and quiet rebuilds carry none.
        const CarEvent& e = events[i];
        if (e.state == 2 && e.effect >= 0 && e.slot >= 0 && e.slot < Car_GetStateCount())
          Fx_QueueWindowBreak(Damage_GetCar(e.slot), Car_Get(e.slot), e.effect);
        break;
      }
      case CarEventKind::kSparks: {
        // The car has raised its own paint-chip count as it wrote the event.
        const CarEvent& e = events[i];
        if (e.slot >= 0 && e.slot < Car_GetStateCount()) {
          Fx_EmitSparksCounted(e.strength, &e.point, Car_Get(e.slot), e.axes, e.amount, e.value, true);
        }
        break;
      }
      default: break;
    }
  }
}

void Fx_ResetDirtRegions() { Fx_CleanCarDirt(); }

void Fx_StepEffects(SceneNode* camera) {
  // The windows the last step broke shatter before the pieces first move.
  for (int car = 0; car < Car_GetStateCount() && car < 8; ++car) Fx_BreakQueuedWindows(Car_Get(car));
  Particle_Update(camera);
  Fx_StepGlowMarkers();
}

namespace {
int32_t gnStageFog = 0;
}  // namespace

void Game_SetStageFog(int32_t flag) { gnStageFog = flag; }
int32_t Game_GetStageFog() { return gnStageFog; }
