// The network game's calls from the race: the sync switch, the pump (which runs above
// the race) and the car's placement.
#include "net/link/net_link.h"

#include "net/link/imports.h"

NetLinkImports gsNetLinkImports;
const NetLinkImports kNetLinkImportsDefault{};

namespace {
int gbCarSync = 0;
}  // namespace

void NetGame_SetCarSync(int on) { gbCarSync = on != 0; }
int NetGame_IsCarSync() { return gbCarSync; }

void NetGame_PumpMessages() { gsNetLinkImports.pumpMessages(); }

void NetCar_ResetState(int car) { NetSync_ResetProxy(car); }
