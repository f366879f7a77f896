#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "core/cleanup.h"
#include "net/link/net_link.h"
#include "render/render.h"
// The car state a hostile or broken machine may send: each 30 bytes are decoded, stored
// through the roster and applied to a proxy that is then stepped, read back and dragged.
// The byte after each state picks the frame the receiver has reached.
namespace {

StageCell gaCells[4];

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_net_carstate: %s does not hold\n", what);
  __builtin_trap();
}
#define CHECK(x) Check((x), #x)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Math_BuildTables();
    ready = Car_AllocateAll(2);
    for (int i = 0; i < 4; ++i) {
      gaCells[i].centreX = (i - 2) * 100 * 65536;
      gaCells[i].centreZ = i * 50 * 65536;
      gaStageCells[i] = &gaCells[i];
    }
  }
  if (!ready) return 0;
  gnStageCellCount = 4;
  Roster_Reset();
  Roster_SetEntry(0, 1, 1);
  NetGame_ResetForStage();
  NetSync_ResetProxy(1);
  NetGame_SetCarSync(1);
  CarState* cars = Car_Get(0);
  cars[1].networkDriven = 1;
  const int16_t list[] = {1};
  for (size_t at = 0; at + kNetCarStateSize <= size; at += kNetCarStateSize + 1) {
    const uint8_t* state = data + at;
    NetCarStateDecoded d;
    NetSync_DecodeState(state, &d);
    CHECK(d.steering >= -65536 && d.steering <= 126 * 1048 - 65536 + 1048);
    // A sender stores at most 65530; the five codes past it decode a little over 1.0.
    CHECK(d.inverseDrag >= 0 && d.drag >= 0 && d.drag <= 65542);
    CHECK(d.lap >= -15 && d.lap <= 15 && d.segment >= 0 && d.segment <= 63);
    // Unit rows; the middle one is normalised by table from a cross product, which may
    // come out a little long when the sent rows are nearly parallel.
    for (const FxVector& r : d.rows) CHECK(std::abs(r.x) <= 131072 && std::abs(r.y) <= 131072 && std::abs(r.z) <= 131072);
    Roster_StoreCarState(1, state);
    NetSync_ReadRemoteFrames(cars);
    const int frame = at + kNetCarStateSize < size ? data[at + kNetCarStateSize] : 0;
    NetSync_StepProxy(&gaNetProxies[1], gnNetworkFrame[0] + frame - 128);
    cars[1].stateOverridden = 1;
    NetSync_ReadBackRemoteCars(cars, list, 1);
    NetSync_UpdateDrag(&gaNetProxies[1]);
  }
  NetGame_SetCarSync(0);
  cars[1] = CarState{};
  return 0;
}
