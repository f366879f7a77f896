// The device layer's public records and calls: the fixed-function device the game was
// written against, answered from the front end: one device named after the back end, the
// window sizes as display modes, the display record, the game's texture records and the
// render-state cache.
#pragma once

#include <cstdint>

#include "gfx/frontend/gfx_api.h"

struct Archive;
struct SceneNode;

// Display flags.
enum : uint32_t {
  kDisplayTextureFiltering = 0x03,  // bit 0 option 1, bit 1 option 2; mipmaps while either is set
  kDisplayShowFps = 0x04,
  kDisplayReflections = 0x08,
  kDisplayBumpMapping = 0x10,
  kDisplaySimpleShadows = 0x20,
  kDisplayOption40 = 0x40,
  kDisplayDynamicEnvironment = 0x80,
};

struct DisplaySettings {
  int32_t width, height;  // the game screen; the HUD and menu scaling switch them for a while
  int32_t bitsPerPixel;   // 32 after a mode set
  int32_t desktopWidth, desktopHeight;  // wider side first
  int32_t fullscreen;     // display word bit 0 of the game-info block
  int16_t viewRect[4];    // x, y, width, height
  int16_t screenRect[4];
  uint32_t flags;
  int32_t drawDistanceLevel;      // 0-9
  int32_t requestedDrawDistance;  // 16.16
  int32_t maximumDrawDistance;    // 16.16
};
static_assert(sizeof(DisplaySettings) == 56);

extern DisplaySettings gsDisplaySettings;
extern DisplaySettings* gpDisplaySettings;

constexpr int kGfxMaxModes = 10;
struct GfxModeList {
  int32_t count;
  int32_t sizes[kGfxMaxModes][2];  // width, height; by width, then height
};
extern GfxModeList gsGfxModeList;

void Device_InitDisplaySettings();
bool Device_CheckRendererName();  // true when the block named another renderer
void Device_ChangeMode(int32_t width, int32_t height, int32_t bits, int32_t deviceIndex, int32_t driverIndex);
bool Device_SetMode(int32_t width, int32_t height, int32_t bits);
bool Device_HasDisplayMode();  // a mode has been set: the back end owns the window
void Gfx_GetDesktopSize(int32_t* width, int32_t* height);
void Gfx_BuildModeList();
int32_t Gfx_GetModeListSize();
bool Gfx_GetModeListEntry(int32_t index, int32_t* width, int32_t* height);
int32_t Device_GetModeCount();
bool Device_GetMode(int32_t index, int32_t* width, int32_t* height, int32_t* bits);
int32_t Device_GetModeIndex();  // -1 when the mode set is not listed
int32_t Device_GetDeviceCount();
// name and description each hold 80 characters.
bool Device_GetDeviceName(int32_t index, char* name, char* description);
int32_t Device_GetDeviceIndex();
void Device_SelectDevice(int32_t index);
int32_t Device_GetDriverIndex();
int32_t Device_IsDeviceUsable(int32_t index);
int32_t Device_GetTransformKind();  // 2: hardware transform and lighting
int32_t Device_GetTextureMemoryKb();
int32_t Device_HasCapability1();
int32_t Device_HasCapability2();
int32_t Device_HasCapability3();
int32_t Device_HasCapability4();
int32_t Device_HasCapability5();
int32_t Device_HasCapability6();
int32_t Device_HasCapability7();
int32_t Device_GetNoDepthClear();
// The smallest and largest texture sizes the device takes.
void Device_GetTextureSizeLimits(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight);

// A front-end format as the device layer files it: the number first.
struct DeviceTextureFormat {
  uint32_t format;
  GfxPixelFormat pixelFormat;
};

// One game texture record; the texture loader allocates it with Util_Alloc.
struct TextureSurface {
  int32_t slotIndex;
  char name[260];  // game path, extension included
  GfxTexture* texture;
  int32_t kind;     // stage preset
  uint32_t extra;   // cleared at creation
  int16_t width, height;
  int16_t bitsPerTexel;  // the display depth
  uint16_t reserved286;
  uint32_t flags;  // texture flags of the loader
  uint32_t reserved292;
  Archive* archive;  // source archive, null for a file

  // Game flags: 0x01 alpha, 0x02, 0x04 render target, 0x08, 0x10 mipmapped, 0x20 bump,
  // 0x200 render-target cube, 0x2000 DXT5, 0x4000 DXT1.
  void CreateDeviceTexture(int32_t width, int32_t height, uint32_t gameFlags);
  void RestoreBackup(int32_t backupSlot);
  void MakeBumpMap(TextureSurface* destination);
};
static_assert(sizeof(void*) != 8 || sizeof(TextureSurface) == 304);

// Six face records: face 0 holds the cube, faces 1-5 its face objects.
struct EnvironmentSet {
  TextureSurface faces[6];
};

constexpr int kDeviceVertexPoolSize = 100;
constexpr uint32_t kDevicePoolVertices = 2000;
constexpr int kDeviceTextureSlots = 2048;
constexpr int kDeviceEnvironmentSets = 20;
constexpr int kDeviceTextureBackups = 64;

struct DeviceResources {
  GfxVertexBuffer* vertexPool[kDeviceVertexPoolSize];
  int32_t vertexPoolFill[kDeviceVertexPoolSize];
  GfxVertexBuffer* sceneBuffer;  // 6144 vertices
  GfxVertexBuffer* largeBuffer;  // 28800 vertices
  GfxVertexBuffer* tinyBuffer;   // 1 vertex
  SceneNode* renderRoot;
  const DeviceTextureFormat* formatOpaque;
  const DeviceTextureFormat* formatAlpha;
  const DeviceTextureFormat* formatDxt1;
  const DeviceTextureFormat* formatDxt5;
  const DeviceTextureFormat* formatBump;
  TextureSurface* textureSlots[kDeviceTextureSlots];
  EnvironmentSet* environmentSets[kDeviceEnvironmentSets];
  int32_t projectionFx[16];  // 16.16, row-major
  int32_t viewFx[16];
};
static_assert(sizeof(void*) != 8 || sizeof(DeviceResources) == 17944);

extern DeviceResources gsDeviceResources;
extern DeviceResources* gpDeviceResources;

// Texture records in the slots, grown by the texture loader. A model's faces name their
// textures from this count on, so freeing the records must count it down with them.
extern int32_t gnTextureCount;

struct DeviceCounters {
  uint64_t textureBytes;  // grown by the texture loader
  uint64_t vertexBytes;   // of the vertex pool
  int32_t backupCount;
  int32_t environmentSetCount;
};
extern DeviceCounters gsDeviceCounters;

// Colour adjustment of texels read with game flag 0x80 (A) or 0x100 (B).
extern int32_t gnDeviceBrightnessA, gnDeviceBrightnessB;
extern float gfDeviceContrastA, gfDeviceContrastB;

// backupSlot 0-63; key and value are alpha bytes.
void Device_RemapTextureAlpha(TextureSurface* surface, uint8_t key1, uint8_t value1, uint8_t key2, uint8_t value2,
                              uint8_t key3, uint8_t value3, int32_t backupSlot);
// The rectangle (x0, y0)-(x1, y1), corners included, of level 0 locked for writing: the
// lock starts at its corner and is as wide and high as the rectangle within the
// texture. A texture already locked keeps its first lock. Null when nothing was locked.
GfxSurfaceDesc* Texture_LockRect(TextureSurface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void Texture_UnlockRect(TextureSurface* surface);  // marks it for upload
// A texel counted from the lock's corner: alpha 255 stores the colour, less mixes it in.
// Nothing outside the locked rectangle is written.
void Texture_WritePixel(TextureSurface* surface, int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue,
                        uint8_t alpha);
uint8_t Device_GetTexelRed(const GfxSurfaceDesc* lock, int32_t x, int32_t y);
uint8_t Device_GetTexelAlpha(const GfxSurfaceDesc* lock, int32_t x, int32_t y);
void Device_CreateVertexPool();
void Device_FreeVertexBuffers();
int Device_ReleaseTextures();
void Device_ReleaseTextureBackups();
int Device_FreeTextureRecords();
// The first byte of each horizon-derived group, kept as it came.
void Device_SetTexelByteA(uint8_t value);
void Device_SetTexelByteB(uint8_t value);
extern uint8_t gnDeviceTexelByteA, gnDeviceTexelByteB;
void Device_SetBrightnessA(uint8_t value);
void Device_SetBrightnessB(uint8_t value);
float Device_SetContrastA(uint8_t value);
float Device_SetContrastB(uint8_t value);

// The far distance of the last projection, 16.16; the view renderer and the cell
// culling read it.
extern int32_t gnProjectionFarFx;

int Device_ResetRenderState();
void Device_SetDefaultRenderStates();
void Device_SetZEnable(uint32_t value);
void Device_SetZWrite(uint32_t value);
void Device_SetCullMode(uint32_t value);
void Device_SetTextureClamp(uint32_t clamp);
// Keeps the front end's state and these setters' caches, and puts both back: a pass that
// sets states outside the frame's own order (a warm-up) leaves no trace in it. Not nested.
void Device_PushState();
void Device_PopState();
// 16.16 values; 0 keeps the previous x scale, y scale, far or near.
void Device_SetProjection(int32_t xScale, int32_t yScale, int32_t farPlane, int32_t nearPlane);
void Device_SetClearColour(int32_t ignored, uint8_t red, uint8_t green, uint8_t blue);
void Device_ClearTarget();
int Device_ClearDepth();
void Device_EndFrame();
// The display's refresh period in milliseconds (60 Hz when the display does not say)
// while presents should wait for vertical sync (video.vsync, not a benchmark run); 0
// when frames may run as fast as they can.
double Device_GetFramePeriodMs();

// ---- Imports ----
// What the device layer calls above itself. The game's top fills both tables at start-up;
// until then, and in programs without the top, the defaults below answer.

// The steps of a display-mode change, in the order Device_ChangeMode runs them; tests put
// recorders in front of them. Defaults: the device layer's own steps, nothing for music,
// models and lights.
struct DeviceModeServices {
  void (*closeMusic)(int keepName);           // stops the music, keeping its name when asked
  int (*releaseTextures)();                   // frees every texture the device made
  void (*freeVertexBuffers)();                // frees the vertex pool
  bool (*setMode)(int32_t width, int32_t height, int32_t bits);  // false when refused
  int (*resetRenderState)();                  // the set-up after a mode set
  void (*rebuildVertexPool)();                // remakes the models' vertex buffers
  void (*restoreLights)();                    // gives the scene's lights to the front end again
  void (*reopenMusic)();                      // starts the music closed above
};
extern DeviceModeServices gsDeviceModeServices;
extern const DeviceModeServices kDeviceModeServicesDefault;

// The calls of the set-up and of the end of a frame.
struct DeviceImports {
  // The cull mode the renderer draws with (1 none, 2 clockwise, 3 counter-clockwise); default 3.
  int32_t (*defaultCullMode)();
  // Resets the renderer's per-frame counters; called once at the end of every frame. Default: nothing.
  void (*resetRenderStats)();
  // True when this run measures the game's own speed, so presents never wait for vsync. Default false.
  bool (*benchmarkRun)();
};
extern const DeviceImports kDeviceImportsDefault;

// Puts the tables in place (null entries take their defaults); the end of a frame asks for
// the benchmark and the vsync setting again. Each owner reads the tables in place, sets
// its own entries and puts them back.
void Device_SetImports(const DeviceImports& imports, const DeviceModeServices& modeServices);
const DeviceImports& Device_GetImports();
const DeviceModeServices& Device_GetModeServices();  // as put in place, whatever a test put in front
