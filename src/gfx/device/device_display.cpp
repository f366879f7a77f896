// Device layer: the display record, the mode list, the device and driver lists, mode
// setting and changing, and the capability answers.
#include <utility>
#include <cstring>

#include "core/gameinfo.h"
#include "gfx/device/device_internal.h"
#include "host/log.h"
#include "host/settings.h"
#include "host/window.h"

// Answers the game's questions about devices, modes and capabilities, and carries out mode
// changes. Sizes flow one way: the desktop size yields gsGfxModeList, RebuildModeTable filters
// that into gsModeTable, and Device_SetMode looks the request up there before asking the front end
// for a window. Device_ChangeMode wraps that step between releasing and rebuilding whatever
// depends on the mode, through the service table. The size list and the device list are built on
// first use, with a count of 0 meaning not built yet. gsDisplaySettings holds the outcome for the
// rest of the program.
DisplaySettings gsDisplaySettings;
DisplaySettings* gpDisplaySettings = &gsDisplaySettings;
GfxModeList gsGfxModeList;
DeviceCaps gsDeviceCaps;
int32_t gbDeviceFirstSetup = 1;

namespace {

constexpr int kMaxDevices = 10;
constexpr int kNameChars = 80;
constexpr char kRendererName[] = "Skarvold SDL_GPU";

struct DeviceEntry {
  int32_t usable;
  char name[kNameChars];
  char description[kNameChars];
};

struct DriverEntry {
  int32_t transformKind;  // 2 hardware
  char name[kNameChars];
  char description[kNameChars];
};

struct DisplayMode {
  int32_t width, height, bits;
};

// The modes the game may choose from. Its indices are not those of gsGfxModeList, because
// RebuildModeTable leaves some sizes out; current is an index into this table, or -1 when the mode
// set is not in it.
struct DisplayModeTable {
  DisplayMode modes[kGfxMaxModes];
  int32_t count;
  int32_t current;
};

DeviceEntry gaDevices[kMaxDevices];
int32_t gnDeviceCount = 0;
int32_t gnDeviceIndex = 0;
int32_t gnDriverIndex = 0;
DriverEntry gsDriver;
DisplayModeTable gsModeTable;
bool gbDeviceModeSet = false;

// Clears the full 80 characters and copies at most 79, so the text is terminated even when cut,
// and Device_GetDeviceName can hand out whole 80-byte fields without stale characters.
void CopyName(char* out, const char* text) {
  std::memset(out, 0, kNameChars);
  std::strncpy(out, text, kNameChars - 1);
}

// A loaded game-info block carries its screen and display options into the record.
void ApplyGameInfoDisplay(const GameInfoDisplayValues* v) {
  gsDisplaySettings.width = v->width;
  gsDisplaySettings.height = v->height;
  gsDisplaySettings.bitsPerPixel = v->bitsPerPixel;
  gsDisplaySettings.fullscreen = v->windowed;
  // Only the low eight flag bits come from the block; higher bits survive. Flags 0x1234 with
  // flagBits 0x0F become 0x120F.
  gsDisplaySettings.flags = (gsDisplaySettings.flags & ~0xFFu) | (v->flagBits & 0xFFu);
  gsDisplaySettings.drawDistanceLevel = v->drawDistanceLevel;
}

// Registered before anything can load the block: the hook is a plain pointer, set
// here during static initialisation of this file.
const bool kDisplayHookRegistered = (GameInfo_SetDisplayHook(ApplyGameInfoDisplay), true);

// Drops a size already listed, and any new one once ten are held, without telling the caller.
void AddMode(GfxModeList* list, int32_t width, int32_t height) {
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->sizes[i][0] == width && list->sizes[i][1] == height) return;
  }
  if (list->count >= kGfxMaxModes) return;
  list->sizes[list->count][0] = width;
  list->sizes[list->count][1] = height;
  ++list->count;
}

void BuildDeviceList() {
  std::memset(gaDevices, 0, sizeof gaDevices);
  gaDevices[0].usable = 1;
  CopyName(gaDevices[0].name, Gfx_GetBackendName());
  gnDeviceCount = 1;
}

void RebuildModeTable() {
  // The size list is reused when it exists, so a desktop size that changes later does not alter
  // the modes offered here.
  if (gsGfxModeList.count == 0) Gfx_BuildModeList();
  gsModeTable.count = 0;
  for (int32_t i = 0; i < gsGfxModeList.count && gsModeTable.count < kGfxMaxModes; ++i) {
    const int32_t w = gsGfxModeList.sizes[i][0], h = gsGfxModeList.sizes[i][1];
    if (w < 640 || h < 480) continue;
    // The old interface's limit on the frame size, in its own 32-bit arithmetic.
    const uint32_t bytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 3u;
    // Refuses a size when any of bits 26 to 29 of its byte count is set. 3840x2160 gives
    // 24,883,200 bytes and passes; 7680x4320 gives 99,532,800 (0x05EEC000), which has bit 26 set,
    // and is left out.
    if (bytes & 0x3C000000u) continue;
    gsModeTable.modes[gsModeTable.count++] = {w, h, 32};
  }
}

int32_t FindMode(int32_t width, int32_t height, int32_t bits) {
  for (int32_t i = 0; i < gsModeTable.count; ++i) {
    const DisplayMode& m = gsModeTable.modes[i];
    if (m.width == width && m.height == height && m.bits == bits) return i;
  }
  return -1;
}

}  // namespace

// ---- Display record ----

void Device_InitDisplaySettings() {
  int32_t w = 0, h = 0;
  Gfx_GetDesktopSize(&w, &h);
  gsDisplaySettings.width = w;
  gsDisplaySettings.height = h;
  gsDisplaySettings.bitsPerPixel = 32;
  gsDisplaySettings.fullscreen = 1;
  // Clears the low eight option bits and leaves the higher flag bits as they were.
  gsDisplaySettings.flags &= ~0xFFu;
  gsDisplaySettings.drawDistanceLevel = 1;

  GameInfo_SetScreenWidth(w);
  GameInfo_SetScreenHeight(h);
  GameInfo_SetScreenDepth(32);
  uint32_t word = gsGameInfo.displayWord;
  word |= 1u | 1u << 30;
  // The fields are cleared before their new values are set, since OR alone would mix with old
  // bits: a draw distance of 2 at bit 21 would turn into 3 instead of 1.
  word &= ~(0x00001FFEu | 0x000C0000u | 0x3FE00000u);
  word |= 1u << 21 | 1u << 25 | 1u << 27;  // draw distance 1, effects detail 1, low detail 1
  gsGameInfo.displayWord = word;
  GameInfo_SetTextureDetail(0);
}

// Compares the name stored in the game-info block with this renderer's and overwrites it on a
// mismatch, so a second call returns false. Only the name changes here; acting on the true result
// is up to the caller.
bool Device_CheckRendererName() {
  if (std::strncmp(gsGameInfo.rendererName, kRendererName, sizeof gsGameInfo.rendererName) == 0) return false;
  std::memset(gsGameInfo.rendererName, 0, sizeof gsGameInfo.rendererName);
  std::memcpy(gsGameInfo.rendererName, kRendererName, sizeof kRendererName);
  Log_Print("Setting configuration to defaults");
  return true;
}

// ---- Mode list ----

void Gfx_GetDesktopSize(int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  Host_GetDesktopSize(&w, &h);
  // The wider side comes first whatever the monitor's orientation: a 1080x1920 desktop is reported
  // as 1920x1080.
  if (h > w) std::swap(w, h);
  if (width) *width = w;
  if (height) *height = h;
}

void Gfx_BuildModeListFor(int32_t desktopWidth, int32_t desktopHeight) {
  int32_t W = desktopWidth, H = desktopHeight;
  if (H > W) std::swap(W, H);
  // Room for every candidate before the list is cut to its ten entries.
  GfxModeList all{};
  struct Candidates {
    int32_t count;
    int32_t sizes[16][2];
  } c{};
  // Adds a candidate unless it is there already. Three fixed sizes, six scaled ones and the
  // desktop make at most ten, so the 16 rows cannot overflow.
  auto add = [&c](int32_t w, int32_t h) {
    for (int32_t i = 0; i < c.count; ++i) {
      if (c.sizes[i][0] == w && c.sizes[i][1] == h) return;
    }
    c.sizes[c.count][0] = w;
    c.sizes[c.count][1] = h;
    ++c.count;
  };
  if (W >= 640 && H >= 480) add(640, 480);
  if (W >= 800 && H >= 600) add(800, 600);
  if (W >= 1024 && H >= 768) add(1024, 768);
  static const int32_t kHeights[] = {540, 720, 900, 1080, 1440, 2160};
  // A desktop height of 0 would divide by zero in the width calculation below.
  if (H > 0) {
    for (int32_t h : kHeights) {
      if (h > H) continue;
      // Width in the desktop's proportions, rounded down to an even number; the product is taken
      // in 64 bits. On a 1280x1024 desktop, height 540 gives 675, which becomes 674.
      const int64_t w = (static_cast<int64_t>(h) * W / H) & ~int64_t{1};
      if (w <= W) add(static_cast<int32_t>(w), h);
    }
  }
  // The desktop size goes in unconditionally, so a built list is never empty and a count of 0 can
  // stand for not built. A 1920x1080 desktop ends with seven sizes, since its own size was already
  // added by the scaled heights.
  add(W, H);
  // Insertion sort of the pairs by width, then height.
  for (int32_t i = 1; i < c.count; ++i) {
    for (int32_t j = i; j > 0; --j) {
      int32_t* p = c.sizes[j - 1];
      int32_t* q = c.sizes[j];
      if (p[0] < q[0] || (p[0] == q[0] && p[1] <= q[1])) break;
      std::swap(p[0], q[0]);
      std::swap(p[1], q[1]);
    }
  }
  // Too many: the second entry goes first, so the smallest and the largest sizes stay.
  int32_t first = 0;
  while (c.count - first > kGfxMaxModes) {
    c.sizes[first + 1][0] = c.sizes[first][0];
    c.sizes[first + 1][1] = c.sizes[first][1];
    ++first;
  }
  for (int32_t i = first; i < c.count; ++i) AddMode(&all, c.sizes[i][0], c.sizes[i][1]);
  gsGfxModeList = all;
}

void Gfx_BuildModeList() {
  int32_t w = 0, h = 0;
  Gfx_GetDesktopSize(&w, &h);
  Gfx_BuildModeListFor(w, h);
}

int32_t Gfx_GetModeListSize() {
  if (gsGfxModeList.count == 0) Gfx_BuildModeList();
  return gsGfxModeList.count;
}

bool Gfx_GetModeListEntry(int32_t index, int32_t* width, int32_t* height) {
  if (gsGfxModeList.count == 0) Gfx_BuildModeList();
  if (index < 0 || index >= gsGfxModeList.count) {
    Log_Print("gfx: mode list entry %d outside the %d listed", index, gsGfxModeList.count);
    return false;
  }
  if (width) *width = gsGfxModeList.sizes[index][0];
  if (height) *height = gsGfxModeList.sizes[index][1];
  return true;
}

// ---- Setting and changing the mode ----

bool Device_SetMode(int32_t width, int32_t height, int32_t bits) {
  DeviceResources& r = gsDeviceResources;
  // The old format pointers go before anything can fail. Until Device_BuildTextureFormats files
  // them again, CreateDeviceTexture refuses to make textures.
  r.formatOpaque = r.formatAlpha = r.formatDxt1 = r.formatDxt5 = r.formatBump = nullptr;
  if (gnDeviceCount == 0) BuildDeviceList();

  if (gnDeviceIndex < 0 || gnDeviceIndex >= gnDeviceCount) {
    Log_Print("gfx: display device %d is not listed: device 0", gnDeviceIndex);
    gnDeviceIndex = 0;
  }
  // Moves on from the chosen device to the next usable one; gnDeviceIndex changes only when one is
  // found.
  int32_t device = gnDeviceIndex;
  while (device < gnDeviceCount && !gaDevices[device].usable) ++device;
  if (device >= gnDeviceCount) return false;
  gnDeviceIndex = device;

  int32_t desktopWidth = 0, desktopHeight = 0;
  Gfx_GetDesktopSize(&desktopWidth, &desktopHeight);
  // These three fields are refreshed ahead of the mode set, which needs the full-screen choice,
  // and they keep their new values even if the mode is then refused.
  gsDisplaySettings.desktopWidth = desktopWidth;
  gsDisplaySettings.desktopHeight = desktopHeight;
  gsDisplaySettings.fullscreen = Config_GetInt("video.fullscreen") != 0 ? 1 : 0;

  CopyName(gaDevices[0].name, Gfx_GetBackendName());
  CopyName(gaDevices[0].description, "");
  gsDriver.transformKind = 2;
  CopyName(gsDriver.name, Gfx_GetBackendName());
  CopyName(gsDriver.description, "Direct3D T&L HAL");

  RebuildModeTable();
  int32_t index = FindMode(width, height, bits);
  // A mode that is not in the table is replaced by the desktop size, not by the nearest match. A
  // request for 1024x768 at 16 bits lands here, because the table holds 32-bit modes only. The
  // second search can fail too, for a desktop the table leaves out; the mode is still tried and
  // the index stays -1.
  if (index < 0) {
    width = desktopWidth;
    height = desktopHeight;
    bits = 32;
    index = FindMode(width, height, bits);
  }
  if (!Gfx_SetMode(width, height, gsDisplaySettings.fullscreen != 0)) return false;
  // The record changes only once the mode is really set: a refused mode keeps the old one.
  gsModeTable.current = index;
  gsDisplaySettings.width = width;
  gsDisplaySettings.height = height;
  gsDisplaySettings.bitsPerPixel = bits;
  const int16_t rect[4] = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
  std::memcpy(gsDisplaySettings.viewRect, rect, sizeof rect);
  std::memcpy(gsDisplaySettings.screenRect, rect, sizeof rect);
  gbDeviceModeSet = true;
  return true;
}

bool Device_HasDisplayMode() { return gbDeviceModeSet; }

// Releases what belongs to the old mode while that mode still stands, then sets the new one and
// rebuilds in the order of the table. The first set-up has nothing to release, hence the flag.
void Device_ChangeMode(int32_t width, int32_t height, int32_t bits, int32_t deviceIndex, int32_t driverIndex) {
  const DeviceModeServices& s = gsDeviceModeServices;
  if (!gbDeviceFirstSetup) {
    s.closeMusic(1);
    s.releaseTextures();
    s.freeVertexBuffers();
  }
  // Stored before the setMode step because Device_SetMode picks its device from gnDeviceIndex.
  gnDeviceIndex = deviceIndex;
  gnDriverIndex = driverIndex;
  // A refused mode ends the change: the releases above are not undone, and the music closed there
  // is not reopened.
  if (!s.setMode(width, height, bits)) return;
  s.resetRenderState();
  s.rebuildVertexPool();
  s.restoreLights();
  s.reopenMusic();
}

// ---- Devices, drivers, modes ----

int32_t Device_GetModeCount() { return gsModeTable.count; }

bool Device_GetMode(int32_t index, int32_t* width, int32_t* height, int32_t* bits) {
  if (index < 0 || index >= gsModeTable.count) {
    Log_Print("gfx: display mode %d outside the %d listed", index, gsModeTable.count);
    return false;
  }
  const DisplayMode& m = gsModeTable.modes[index];
  if (width) *width = m.width;
  if (height) *height = m.height;
  if (bits) *bits = m.bits;
  return true;
}

// Also 0 before any mode has been set, so ask Device_HasDisplayMode first when that matters.
int32_t Device_GetModeIndex() { return gsModeTable.current; }

int32_t Device_GetDeviceCount() { return 1; }

bool Device_GetDeviceName(int32_t index, char* name, char* description) {
  if (gnDeviceCount == 0) BuildDeviceList();
  if (index < 0 || index >= gnDeviceCount) {
    Log_Print("gfx: display device %d is not listed", index);
    return false;
  }
  if (name) std::memcpy(name, gaDevices[index].name, kNameChars);
  if (description) std::memcpy(description, gaDevices[index].description, kNameChars);
  return true;
}

int32_t Device_GetDeviceIndex() { return gnDeviceIndex; }
// Takes effect at the next mode set, where Device_SetMode replaces an index outside the list with
// 0.
void Device_SelectDevice(int32_t index) { gnDeviceIndex = index; }
int32_t Device_GetDriverIndex() { return gnDriverIndex; }

int32_t Device_IsDeviceUsable(int32_t index) {
  if (gnDeviceCount == 0) BuildDeviceList();
  return index >= 0 && index < gnDeviceCount ? gaDevices[index].usable : 0;
}

int32_t Device_GetTransformKind() { return 2; }

// Reports what the loaded textures take up, not what the display has: 1,048,576 bytes give 1024.
// Capped at the largest int32_t so that a huge total cannot turn negative.
int32_t Device_GetTextureMemoryKb() {
  const uint64_t kb = gsDeviceCounters.textureBytes / 1024;
  return kb > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(kb);
}

int32_t Device_HasCapability1() { return gsDeviceCaps.capability[0]; }
int32_t Device_HasCapability2() { return gsDeviceCaps.capability[1]; }
int32_t Device_HasCapability3() { return gsDeviceCaps.capability[2]; }
int32_t Device_HasCapability4() { return gsDeviceCaps.capability[3]; }
int32_t Device_HasCapability5() { return gsDeviceCaps.capability[4]; }
int32_t Device_HasCapability6() { return gsDeviceCaps.capability[5]; }
int32_t Device_HasCapability7() { return gsDeviceCaps.capability[6]; }
int32_t Device_GetNoDepthClear() { return gsDeviceCaps.noDepthClear; }
// The four pointers must be valid; unlike in Device_GetMode, null is not accepted for a value the
// caller does not want.
void Device_GetTextureSizeLimits(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) {
  *minWidth = gsDeviceCaps.minTextureWidth;
  *minHeight = gsDeviceCaps.minTextureHeight;
  *maxWidth = gsDeviceCaps.maxTextureWidth;
  *maxHeight = gsDeviceCaps.maxTextureHeight;
}

// The order matters: the textures are released through the records, so the records are freed after
// them, and the resource record is cleared last, once none of its pointers is needed.
void Device_ResetLayer() {
  Device_ReleaseTextures();
  Device_FreeTextureRecords();
  Device_FreeVertexBuffers();
  gsDeviceResources = DeviceResources{};
  gsDeviceCounters = DeviceCounters{};
  gnTextureCount = 0;
  gsDisplaySettings = DisplaySettings{};
  gsGfxModeList = GfxModeList{};
  gsModeTable = DisplayModeTable{};
  gsDeviceCaps = DeviceCaps{};
  gsDeviceStateCache = DeviceStateCache{};
  gsDeviceModeServices = gsDeviceInstalledModeServices;
  gnDeviceCount = 0;
  gnDeviceIndex = 0;
  gnDriverIndex = 0;
  gbDeviceModeSet = false;
  gbDeviceFirstSetup = 1;
  DeviceResources_ResetState();
  DeviceState_Reset();
}
