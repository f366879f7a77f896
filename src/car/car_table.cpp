// The race's car records: one zero-filled block, found by index through a pointer table.
#include <cstring>

#include "car/car_events.h"
#include "car/car_lists.h"
#include "core/cleanup.h"
#include "host/host.h"
#include "host/util.h"
#include "render/render.h"

CarState* gaCarTable[kCarTableSize];
CarState* gpCarStateArray = nullptr;
int32_t gnCarStateCount = 0;
CarState* gpSimCar = nullptr;

CarState* Car_Get(int car) { return gaCarTable[car]; }

bool Car_AllocateAll(int count) {
  if (count < 0 || count > kCarTableSize) {
    // The table has 40 entries; a larger race would write past it.
    Log_Print("car: %d cars asked for, at most %d fit", count, kCarTableSize);
    return false;
  }
  Car_ReleaseAll();
  auto* block = static_cast<CarState*>(Util_Alloc(sizeof(CarState) * static_cast<uint64_t>(count > 0 ? count : 1)));
  if (!block) {
    Log_Print("car: no memory for %d car records", count);
    return false;
  }
  // Events still held name the released cars: the new race must not read them.
  CarEvents_Clear();
  gpCarStateArray = block;
  gnCarStateCount = count;
  for (int i = 0; i < count; ++i) gaCarTable[i] = &block[i];
  Car_HandToRenderer();
  Cleanup_Push(Car_ReleaseAll);
  return true;
}

int Car_ReleaseAll() {
  if (gpCarStateArray) Util_Free(gpCarStateArray);
  gpCarStateArray = nullptr;
  gnCarStateCount = 0;
  Car_HandToRenderer();
  gpSimCar = nullptr;
  CarLights_UnbindAll();  // the lights name the released cars' textures
  return 1;
}

int Car_GetStateCount() { return gnCarStateCount; }

void Car_ClearRange(int first, int count) {
  if (!gpCarStateArray || first < 0 || count <= 0 || first >= gnCarStateCount) return;
  if (count > gnCarStateCount - first) count = gnCarStateCount - first;
  std::memset(static_cast<void*>(&gpCarStateArray[first]), 0, sizeof(CarState) * static_cast<size_t>(count));
}

int Car_IsUpsideDown(int car) { return Car_Get(car)->upsideDown != 0 ? 1 : 0; }
