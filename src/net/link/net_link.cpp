// The network game's calls from the race. Car states are neither sent nor applied yet;
// the pump runs above the race.
#include "net/link/net_link.h"

#include "net/link/imports.h"

#include "car/car.h"
#include "car/car_records.h"

NetLinkImports gsNetLinkImports;
const NetLinkImports kNetLinkImportsDefault{};

namespace {
int gbCarSync = 0;
}  // namespace

void NetGame_SetCarSync(int on) { gbCarSync = on != 0; }
int NetGame_IsCarSync() { return gbCarSync; }

void NetGame_PumpMessages() { gsNetLinkImports.pumpMessages(); }
void NetSync_UpdateRemoteCars(CarState*, const int16_t*, int) {}
void NetSync_SnapshotLocalCars(CarState*, const int16_t*, int) {}
void NetGame_SendCarStates(CarState*, const int16_t*, int) {}

// ---- Per-car network state records ----
namespace {
struct NetCarRecord {
  int32_t words[8];
  int32_t pose[16];  // orientation rows and position, as a matrix
};
NetCarRecord gaNetCars[kNetCarRecords];
}  // namespace

void NetCar_ResetState(int car) {
  if (car < 0 || car >= kNetCarRecords) return;
  NetCarRecord& r = gaNetCars[car];
  r = NetCarRecord{};
  if (car >= Car_GetStateCount()) return;
  const CarState* state = Car_Get(car);
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 3; ++i) r.pose[row * 4 + i] = state->orientation[row][i];
  for (int i = 0; i < 3; ++i) r.pose[12 + i] = state->position[i];
  r.pose[15] = 1 << 16;
  // Cars 1 and up would also rebuild their state message and the last state received
  // from their roster entry; no session carries those yet.
}

const int32_t* NetCar_GetPose(int car) { return car >= 0 && car < kNetCarRecords ? gaNetCars[car].pose : nullptr; }
