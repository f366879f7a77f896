// What the renderer is handed of each car: the drawing facts of the car's slot, read
// again whenever the cars are set up and before every drawn frame.
#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "render/render.h"

static_assert(kCarTableSize == kRenderCars, "the renderer keeps a record for every car of the table");
static_assert(kCarListMax <= kRenderCars, "the drawn cars' detail lives in the renderer's records");

namespace {

const uint8_t* Section(const CarState* car, int section) {
  const uint8_t* image = Car_GetInfoImage(car->slot);
  return image ? CarInfo_GetSection(image, section) : nullptr;
}

}  // namespace

void Car_HandToRenderer() {
  Render_SetCars(gaCarTable, gnCarStateCount);
  Render_SetActiveCars(gaActiveCars, gnActiveCarCount);
  for (int c = 0; c < gnCarStateCount && c < kRenderCars; ++c) {
    RenderCar& r = gsRenderCars.cars[c];
    const CarState* car = r.state;
    if (!car) continue;
    const int slot = car->slot;
    const CarModelSlot* model = Car_GetModelSlot(slot);
    r.damage = Damage_GetCar(slot);
    r.shadowOutline = Section(car, 1);
    r.mountOffsets = Section(car, 4);
    r.cockpitParams = Section(car, 5);
    r.wheelSpin = slot >= 0 && slot < kCarListMax ? gaWheelSpinAngles[slot] : nullptr;
    r.modelType = static_cast<int16_t>(model ? model->type : -1);
    r.detailLetter = model ? model->detailLetter : '\0';
    r.narrowTyres = static_cast<uint8_t>((Car_HasNarrowTyres(car, 0) ? kRenderNarrowWheels : 0) |
                                         (Car_HasNarrowTyres(car, 1) ? kRenderNarrowShadow : 0));
  }
}

// The rev counter follows the car's shown engine speed up to its limit.
int32_t Car_GetRevFraction(int c) {
  if (c < 0 || c >= gnCarStateCount) return 0;
  const CarState* car = gaCarTable[c];
  if (!car || car->maxEngineSpeed <= 0 || car->engineSpeedShown <= 0) return 0;
  if (car->engineSpeedShown >= car->maxEngineSpeed) return kFxOne;
  return static_cast<int32_t>((static_cast<int64_t>(car->engineSpeedShown) << 16) / car->maxEngineSpeed);
}
