#include <cstddef>
#include <cstdint>

#include "car/car.h"
#include "fx/fx.h"
#include "render/car_draw_internal.h"
// Any input is refused, or every section it names starts inside its bytes, its shadow
// outline and light points read inside them and its body panels load.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char error[96];
  if (!CarInfo_Check(data, size, error, sizeof error)) return 0;
  for (int s = -1; s < kCarInfoSections; ++s) {
    const uint8_t* p = CarInfo_GetSection(data, s);
    if (!p || p < data || p > data + size) __builtin_trap();
  }
  if (CarInfo_GetSection(data, kCarInfoSections) != nullptr) __builtin_trap();
  Shadow_SetDefinition(0, CarInfo_GetSection(data, 1));
  // A checked body section always gives its panels, each readable back.
  const uint8_t* body = CarInfo_GetSection(data, 3);
  if (!BodyPanel_LoadGeometry(0, body, size - static_cast<size_t>(body - data))) __builtin_trap();
  for (int k = 0; k < BodyPanel_GetCount(0); ++k) {
    BodyPanelLine line;
    if (!BodyPanel_GetLine(0, k, &line)) __builtin_trap();
  }
  if (BodyPanel_GetCount(0) > 3) __builtin_trap();
  CarLampPoint lamps[kCarLampGlows];
  const int read = Fx_ReadCarLampPoints(CarInfo_GetSection(data, 0), lamps, kCarLampGlows);
  if (read < 0 || read > kCarLampGlows) __builtin_trap();
  return 0;
}
