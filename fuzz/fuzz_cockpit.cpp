// Input: the cockpit parameters (the first 46 bytes, zero-filled when shorter) and a
// cockpit model container (the rest). The cockpit must load or be refused, and then
// animate hand, wipers and dashboard for a few steps without reading outside either.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/weather.h"
#include "host/host.h"
#include "render/camera_internal.h"
#include "render/cockpit_internal.h"
#include "render/model_internal.h"
#include "render/render.h"
#include "render/scene_internal.h"

namespace {
std::vector<uint8_t> gParams(kCockpitParamsSize);
const uint8_t* gpModel = nullptr;
size_t gnModelSize = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Math_BuildTables();
    return Car_AllocateAll(1);
  }();
  if (!ready || size > (1u << 22)) return 0;
  std::fill(gParams.begin(), gParams.end(), uint8_t{0});
  std::memcpy(gParams.data(), data, size < gParams.size() ? size : gParams.size());
  gpModel = size > gParams.size() ? data + gParams.size() : nullptr;
  gnModelSize = gpModel ? size - gParams.size() : 0;

  // The cockpit is read from an exactly sized copy; texture names go to the loader's own target.
  CockpitView& v = gaCockpitViews[0];
  InCar_ResetViews();
  CarState* car = Car_Get(0);
  car->secondaryNode = Scene_CreateRoot();
  v.params = InCar_ReadParams(gParams.data());
  if (gnModelSize) {
    v.cockpitFile = static_cast<uint8_t*>(Util_Alloc(gnModelSize));
    std::memcpy(v.cockpitFile, gpModel, gnModelSize);
    if (gnModelSize >= 38) v.cockpitFile[36] = v.cockpitFile[37] = 0;
    v.cockpitRoot = Model_LoadContainer(v.cockpitFile, static_cast<uint32_t>(gnModelSize), car->secondaryNode, nullptr);
  }
  if (v.cockpitRoot) {
    v.wheelNode = Scene_FindNode(v.cockpitRoot, 27);
    v.wiperNode1 = Scene_FindNode(v.cockpitRoot, 22);
    v.wiperNode2 = Scene_FindNode(v.cockpitRoot, 23);
  }
  gaViewWeather[0].kind = 1;
  for (int step = 0; step < 40; ++step) {
    const uint8_t b = gParams[static_cast<size_t>(step) % gParams.size()];
    gaViewWeather[0].intensity = b & 1 ? 0x9000 : 0;
    InCar_StepHand(&v, b % 9, b & 2);
    InCar_StepWipers(&v, 0);
    InCar_StepDashboard(&v, 0, static_cast<int8_t>(b));
  }
  Model_ResetContainers();
  Scene_ResetGraph();
  Util_Free(v.cockpitFile);
  v.cockpitFile = nullptr;
  InCar_ResetViews();
  for (Mesh*& m : gaMeshTable) m = nullptr;
  gnMeshCount = 0;
  return 0;
}
