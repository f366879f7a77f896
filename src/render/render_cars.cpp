// The cars handed to the renderer: the records the car table and the race fill.
#include <cstdio>
#include <cstring>

#include "render/render.h"

namespace {
constexpr RenderCars NoCars() {
  RenderCars r{};
  for (RenderCar& c : r.cars) c.modelType = -1;
  r.stepDt = 65536 / 25;
  return r;
}
}  // namespace

// Constant-initialised: the top hands the clock's step length down before main.
constinit RenderCars gsRenderCars = NoCars();

void Render_SetCars(int count) {
  if (count < 0) count = 0;
  if (count > kRenderCars) count = kRenderCars;
  // New records: their facts come with the next hand-over. The detail choice and the
  // shadow mask stay; the car's detail pass owns them.
  for (int i = 0; i < kRenderCars; ++i) {
    RenderCar& r = gsRenderCars.cars[i];
    const RenderCar kept = r;
    r = RenderCar{};
    r.modelType = -1;
    r.shadowMask = kept.shadowMask;
    r.nearDetail = kept.nearDetail;
  }
  gsRenderCars.count = count;
}

void Render_SetActiveCars(const int16_t* list, int count) {
  gsRenderCars.active = list;
  gsRenderCars.activeCount = list && count > 0 ? count : 0;
}

void Render_SetStepLength(int32_t stepDt) { gsRenderCars.stepDt = stepDt; }

void InCar_SetRevFraction(int view, int32_t fraction) {
  if (view >= 0 && view < 2) gsRenderCars.revFraction[view] = fraction;
}

void InCar_SetFileStem(int view, const char* stem) {
  if (view < 0 || view >= 2) return;
  std::snprintf(gsRenderCars.cockpitStem[view], sizeof gsRenderCars.cockpitStem[view], "%s", stem ? stem : "");
}

RenderCar* Render_GetCar(int car) {
  return car >= 0 && car < gsRenderCars.count ? &gsRenderCars.cars[car] : nullptr;
}

const RenderCar* Render_GetPresentCar(int car) {
  const RenderCar* c = Render_GetCar(car);
  return c && (c->flags & kRenderCarPresent) ? c : nullptr;
}
