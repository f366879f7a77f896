// Every import table is filled by the game's top before main: an entry still holding its
// default means the real game runs a stand-in there. The few entries that may keep their
// default are listed with the reason.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "car/imports.h"
#include "core/imports.h"
#include "frontend/imports.h"
#include "gfx/device/device.h"
#include "host/imports.h"
#include "hud/imports.h"
#include "net/link/imports.h"
#include "race/imports.h"
#include "render/imports.h"

namespace {

using Entry = void (*)();

struct Allowed {
  const char* table;
  size_t offset;
  const char* why;
};

// Entries the top leaves at their defaults on purpose.
const Allowed kAllowed[] = {
    // Filled, the car would stand still under its own recovery fade and a local racer's
    // view would jump to the placed car: both wait for the screen fades and cameras to be
    // built whole, and would change every recorded drive now.
    // The device layer's own mode steps are the defaults; the renderer and the top replace
    // only the steps that belong to them.
    {"DeviceModeServices", offsetof(DeviceModeServices, releaseTextures), "the device's own step"},
    {"DeviceModeServices", offsetof(DeviceModeServices, freeVertexBuffers), "the device's own step"},
    {"DeviceModeServices", offsetof(DeviceModeServices, setMode), "the device's own step"},
    {"DeviceModeServices", offsetof(DeviceModeServices, resetRenderState), "the device's own step"},
};

// The offsets of entries equal to their default, as "Table+offset" for the message.
template <class Table>
void CollectDefaults(const char* name, const Table& live, const Table& defaults, std::vector<std::string>* out) {
  static_assert(sizeof(Table) % sizeof(Entry) == 0, "an import table holds only function pointers");
  for (size_t offset = 0; offset < sizeof(Table); offset += sizeof(Entry)) {
    if (std::memcmp(reinterpret_cast<const char*>(&live) + offset, reinterpret_cast<const char*>(&defaults) + offset,
                    sizeof(Entry)) != 0)
      continue;
    bool allowed = false;
    for (const Allowed& a : kAllowed) allowed = allowed || (std::strcmp(a.table, name) == 0 && a.offset == offset);
    if (!allowed) out->push_back(std::string(name) + " entry " + std::to_string(offset / sizeof(Entry)));
  }
}

// The tables as the top installed them, taken before any test runs: tests set entries
// of their own, and the device layer's reset puts its defaults back.
struct Installed {
  HostImports host;
  CoreImports core;
  DeviceImports device;
  DeviceModeServices modes;
  RenderImports render;
  CarImports car;
  RaceImports race;
  FrontEndImports frontEnd;
  HudImports hud;
  NetLinkImports netLink;
};
Installed gsInstalled;

class TakeInstalledTables : public ::testing::Environment {
 public:
  void SetUp() override {
    gsInstalled = Installed{gsHostImports,   gsCoreImports, Device_GetImports(), Device_GetModeServices(),
                            gsRenderImports, gsCarImports,  gsRaceImports,       gsFrontEndImports,
                            gsHudImports,    gsNetLinkImports};
  }
};
::testing::Environment* const gpTakeInstalled = ::testing::AddGlobalTestEnvironment(new TakeInstalledTables);

}  // namespace

TEST(ImportTables, TheTopFillsEveryEntryButTheListedOnes) {
  std::vector<std::string> unfilled;
  CollectDefaults("HostImports", gsInstalled.host, kHostImportsDefault, &unfilled);
  CollectDefaults("CoreImports", gsInstalled.core, kCoreImportsDefault, &unfilled);
  CollectDefaults("DeviceImports", gsInstalled.device, kDeviceImportsDefault, &unfilled);
  CollectDefaults("DeviceModeServices", gsInstalled.modes, kDeviceModeServicesDefault, &unfilled);
  CollectDefaults("RenderImports", gsInstalled.render, kRenderImportsDefault, &unfilled);
  CollectDefaults("CarImports", gsInstalled.car, kCarImportsDefault, &unfilled);
  CollectDefaults("RaceImports", gsInstalled.race, kRaceImportsDefault, &unfilled);
  CollectDefaults("FrontEndImports", gsInstalled.frontEnd, kFrontEndImportsDefault, &unfilled);
  CollectDefaults("HudImports", gsInstalled.hud, kHudImportsDefault, &unfilled);
  CollectDefaults("NetLinkImports", gsInstalled.netLink, kNetLinkImportsDefault, &unfilled);
  for (const std::string& u : unfilled) ADD_FAILURE() << u << " still holds its default";
}
