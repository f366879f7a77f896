// The graphics front end's API: what the game calls to record a frame's fixed-function
// calls, the records those calls take, and the back end's choice and mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

struct SDL_Window;


// ---- Recorded state ----
// Colours are ARGB words; matrices are row-major and apply to row vectors.

struct GfxMatrix {
  float m[16];
};
static_assert(sizeof(GfxMatrix) == 64);

struct GfxColorValue {
  float r, g, b, a;
};

struct GfxVector3 {
  float x, y, z;
};

struct GfxLight {
  uint32_t type;  // 1 point, 2 spot, 3 directional
  GfxColorValue diffuse, specular, ambient;
  GfxVector3 position, direction;
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
static_assert(sizeof(GfxLight) == 104);

struct GfxMaterial {
  GfxColorValue diffuse, ambient, specular, emissive;
  float power;
};
static_assert(sizeof(GfxMaterial) == 68);

struct GfxViewport {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};
static_assert(sizeof(GfxViewport) == 24);

struct GfxTexture;

struct GfxTextureStage {
  uint32_t colorOp, colorArg1, colorArg2;
  uint32_t alphaOp, alphaArg1, alphaArg2;
  uint32_t addressMode, minFilter, magFilter, mipFilter, mipLodBias;
  uint32_t texCoordIndex, textureTransformFlags;
  float bumpMatrix[4];
  float bumpLumScale, bumpLumOffset;
  GfxTexture* texture;
};
static_assert(sizeof(GfxTextureStage) == 80 + sizeof(void*));

// The state comes in five parts, split by how often the game changes them: a frame stores
// a part again only when a setter touched it, and a snapshot names one copy of each.
struct GfxWorldState {
  GfxMatrix world;
};
struct GfxTransformState {
  GfxMatrix view, projection, textureMatrix0, textureMatrix1;
};
struct GfxLightState {
  GfxLight lights[8];
};
struct GfxRenderState {
  uint8_t lightEnabled[8];
  GfxMaterial material;
  uint8_t lighting;
  uint32_t ambient;
  uint8_t specularEnable, localViewer, normalizeNormals, colorVertex;
  uint32_t diffuseSource, specularSource, ambientSource, emissiveSource;
  uint8_t fogEnable;
  uint32_t fogColor, fogTableMode, fogVertexMode;
  float fogStart, fogEnd, fadeStart, fadeEnd;
  uint8_t zEnable, zWriteEnable;
  uint32_t zFunc, cullMode;
  uint8_t alphaBlendEnable;
  uint32_t srcBlend, destBlend;
  uint8_t alphaTestEnable;
  uint32_t alphaFunc, alphaRef, textureFactor;
};
struct GfxStageState {
  GfxTextureStage stages[2];
  GfxViewport viewport;
  int32_t logicalWidth, logicalHeight;
};
static_assert(sizeof(GfxWorldState) == 64 && sizeof(GfxTransformState) == 256 && sizeof(GfxLightState) == 832 &&
              sizeof(GfxRenderState) == 176);

// The whole state, fields in the order of the parts.
struct GfxStateBlock : GfxWorldState, GfxTransformState, GfxLightState, GfxRenderState, GfxStageState {};
static_assert(sizeof(void*) != 8 || sizeof(GfxStateBlock) == 1536);

// ---- Vertex layouts shared with the back ends ----

struct GfxModelVertex {  // preTransformed 0
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
static_assert(sizeof(GfxModelVertex) == 48);

struct GfxScreenVertex {  // preTransformed 1; x, y in pixels of the logical size
  float x, y, z, rhw;
  uint32_t diffuse, specular;  // specular alpha is the fog factor
  float u, v;
};
static_assert(sizeof(GfxScreenVertex) == 32);

// ---- Textures and vertex buffers ----

enum : uint32_t { kGfxFormatX8R8G8B8 = 0, kGfxFormatA8R8G8B8 = 1, kGfxFormatDxt1 = 2, kGfxFormatDxt5 = 3, kGfxFormatBump = 4 };
enum : uint32_t {
  kGfxTexRenderTarget = 0x1,
  kGfxTexCube = 0x2,
  kGfxTexDistanceField = 0x10,
  kGfxTexMenuDot = 0x20,
  kGfxTexVectorIcon = 0x40,
};
// Largest side accepted for textures and read-backs.
constexpr int32_t kGfxMaxTextureSize = 16384;

// Makes a texture's levels (all of them, storage already sized) from its source.
using GfxTextureFill = void (*)(GfxTexture* texture, const void* source);

struct GfxTexture {
  int32_t width, height;
  uint32_t format;
  int32_t mipCount;
  uint32_t flags;
  GfxTexture* parent;  // faces 1-5 of a cube: the cube
  int32_t faceIndex;
  GfxTexture* faces[6];  // of a cube: itself, then faces 1-5
  std::vector<uint8_t> levels[6][16];
  uint8_t dirty;
  uint8_t renderedTo;
  void* backendData;
  GfxTexture* replacement;
  // With a fill, the levels are made again whenever they are needed and let go after
  // each upload; the source must outlive the texture.
  GfxTextureFill fill = nullptr;
  const void* fillSource = nullptr;
};

struct GfxPixelFormat {
  uint32_t flags, bitCount, redMask, greenMask, blueMask, alphaMask, fourCC;
};
static_assert(sizeof(GfxPixelFormat) == 28);

struct GfxSurfaceDesc {
  uint8_t* data;
  int32_t pitch;
  int32_t width, height;
  GfxPixelFormat format;
};

// Zeroed memory that takes none until written: large blocks come straight from the
// system's fresh pages, since calloc clears (and so touches) memory the heap reuses.
void* Gfx_AllocZeroed(size_t bytes);
void Gfx_FreeZeroed(void* p, size_t bytes);

// Vertex storage from Gfx_AllocZeroed: a new buffer's zero vertices take no memory until
// they are written. Elements made without a value keep the zeros, which holds for a
// vector grown from empty (how vertex buffers are made), not for one shrunk and regrown.
template <class T>
struct GfxZeroedAllocator {
  using value_type = T;
  GfxZeroedAllocator() = default;
  template <class U>
  GfxZeroedAllocator(const GfxZeroedAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (void* p = Gfx_AllocZeroed(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t n) noexcept { Gfx_FreeZeroed(p, n * sizeof(T)); }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const GfxZeroedAllocator&, const GfxZeroedAllocator&) { return true; }
};

struct GfxVertexBuffer {
  std::vector<GfxModelVertex, GfxZeroedAllocator<GfxModelVertex>> vertices;
  uint32_t version = 1;
  uint32_t lockFrame = 0;
  uint32_t batchId = 0;
  void* backendData = nullptr;
};


// ---- Back end choice and mode ----

enum : int { kGfxBackendNull = 1, kGfxBackendSdlGpu = 2, kGfxBackendOpenGl = 3 };
int Gfx_ChooseBackend();
const char* Gfx_GetBackendName();
uint32_t Gfx_GetWindowFlags();
bool Gfx_SetMode(int width, int height, bool fullscreen);
void Gfx_SetFullscreen(bool fullscreen);
void Gfx_Shutdown();
// The window size multiple to use: the wanted one (1 to 8), lowered until the window
// fits the display's usable area (logged when lowered).
int Gfx_FitWindowScale(int wanted, int width, int height, uint32_t display);
// The game's own resolution, the size its screens are laid out at: a window (out of
// fullscreen) is a multiple of it.
constexpr int kGfxGameWidth = 640;
constexpr int kGfxGameHeight = 480;
// Fullscreen: the window covers its display. Otherwise the game's resolution times
// `video.window_scale`, centred.
void Gfx_ApplyWindowMode(SDL_Window* window, bool fullscreen);

// ---- State setters ----

void Gfx_SetTransform(uint32_t type, const GfxMatrix& matrix);
void Gfx_GetTransform(uint32_t type, GfxMatrix* out);
void Gfx_SetLight(uint32_t index, const GfxLight& light);
void Gfx_GetLight(uint32_t index, GfxLight* out);
void Gfx_EnableLight(uint32_t index, bool enable);
void Gfx_SetMaterial(const GfxMaterial& material);
void Gfx_SetAmbient(uint32_t argb);
void Gfx_SetLighting(bool enable);
void Gfx_SetSpecularEnable(bool enable);
void Gfx_SetLocalViewer(bool enable);
void Gfx_SetNormalizeNormals(bool enable);
void Gfx_SetColorVertex(bool enable);
void Gfx_SetDiffuseSource(uint32_t source);
void Gfx_SetSpecularSource(uint32_t source);
void Gfx_SetAmbientSource(uint32_t source);
void Gfx_SetEmissiveSource(uint32_t source);
void Gfx_SetFogEnable(bool enable);
void Gfx_SetFogColour(uint32_t argb);
void Gfx_SetFogTableMode(uint32_t mode);
void Gfx_SetFogVertexMode(uint32_t mode);
void Gfx_SetFogStart(float value);
void Gfx_SetFogEnd(float value);
void Gfx_SetDistanceFade(float start, float end);
void Gfx_SetZEnable(bool enable);
void Gfx_SetZWriteEnable(bool enable);
void Gfx_SetZFunc(uint32_t comparison);
void Gfx_SetCullMode(uint32_t mode);
void Gfx_SetAlphaBlendEnable(bool enable);
void Gfx_SetSrcBlend(uint32_t factor);
void Gfx_SetDestBlend(uint32_t factor);
void Gfx_SetAlphaTestEnable(bool enable);
void Gfx_SetAlphaFunc(uint32_t comparison);
void Gfx_SetAlphaRef(uint32_t ref);
void Gfx_SetTextureFactor(uint32_t argb);
void Gfx_SetTexture(uint32_t stage, GfxTexture* texture);
void Gfx_SetColorOp(uint32_t stage, uint32_t value);
void Gfx_SetColorArg1(uint32_t stage, uint32_t value);
void Gfx_SetColorArg2(uint32_t stage, uint32_t value);
void Gfx_SetAlphaOp(uint32_t stage, uint32_t value);
void Gfx_SetAlphaArg1(uint32_t stage, uint32_t value);
void Gfx_SetAlphaArg2(uint32_t stage, uint32_t value);
void Gfx_SetAddressMode(uint32_t stage, uint32_t mode);
void Gfx_SetMinFilter(uint32_t stage, uint32_t filter);
void Gfx_SetMagFilter(uint32_t stage, uint32_t filter);
void Gfx_SetMipFilter(uint32_t stage, uint32_t filter);
void Gfx_SetMipLodBias(uint32_t stage, uint32_t value);
void Gfx_SetTexCoordIndex(uint32_t stage, uint32_t value);
void Gfx_SetTexTransformFlags(uint32_t stage, uint32_t flags);
void Gfx_SetBumpLumScale(uint32_t stage, float value);
void Gfx_SetBumpLumOffset(uint32_t stage, float value);
void Gfx_SetBumpMatrix(uint32_t stage, uint32_t element, float value);
void Gfx_SetViewport(const GfxViewport& viewport);
void Gfx_GetViewport(GfxViewport* out);
void Gfx_SetLogicalSize(int32_t width, int32_t height);

// ---- Commands, draws, hand-over ----

void Gfx_Clear(uint32_t flags, uint32_t argb, float z);
void Gfx_SetRenderTarget(GfxTexture* texture);
void Gfx_UseBackBuffer();
void Gfx_PushState();
void Gfx_PopState();
void Gfx_BeginScene();
void Gfx_EndScene();
// Draws between these two make the programs they would draw with and draw nothing: a
// stage load makes its first frame's programs ahead of it. They are left out of the trace.
void Gfx_BeginWarmUp();
void Gfx_EndWarmUp();

void Gfx_DrawPrimitive(uint32_t type, const GfxModelVertex* vertices, uint32_t count);
void Gfx_DrawIndexedPrimitive(uint32_t type, const GfxModelVertex* vertices, uint32_t count, const uint16_t* indices,
                              uint32_t indexCount);
void Gfx_DrawScreenPrimitive(uint32_t type, const GfxScreenVertex* vertices, uint32_t count);
void Gfx_DrawIndexedScreenPrimitive(uint32_t type, const GfxScreenVertex* vertices, uint32_t count,
                                    const uint16_t* indices, uint32_t indexCount);
// Screen quads built in place: room for `quads` four-vertex quads (each in strip order)
// at the end of the frame's vertex store, or null for none or more than
// kGfxMaxScreenQuads. Gfx_DrawScreenQuads draws the room's next `quads` quads, from
// `first` on, as one indexed list, and records what Gfx_DrawIndexedScreenPrimitive would
// for the same vertices; quads written but not drawn cost nothing. Nothing else may draw
// until Gfx_EndScreenQuads gives back what no draw took: a draw that does refuses the
// room's later draws.
inline constexpr uint32_t kGfxMaxScreenQuads = 1024;
GfxScreenVertex* Gfx_BeginScreenQuads(uint32_t quads);
void Gfx_DrawScreenQuads(const GfxScreenVertex* first, uint32_t quads);
void Gfx_EndScreenQuads();
void Gfx_DrawVertexBuffer(uint32_t type, GfxVertexBuffer* buffer, uint32_t first, uint32_t count);
void Gfx_DrawIndexedVertexBuffer(uint32_t type, GfxVertexBuffer* buffer, uint32_t first, uint32_t count,
                                 const uint16_t* indices, uint32_t indexCount);

void Gfx_Flush();
void Gfx_Present(bool vsync);
// The game's present: a frame the same as the last one shown (the same commands, states,
// vertices and buffers, no texture changed, the same window) is not drawn again, only
// now and then, so that a still menu costs next to nothing where vertical sync does not
// wait (a software rasteriser, a virtual display). The null back end draws every frame.
void Gfx_PresentUnlessUnchanged(bool vsync);
// A test aid (SKARVOLD_DRAW_EVERY, 1 to 1000): of the frames the game's present could
// leave undrawn (no texture upload due, no dump, trace or observer wanted, no drawing
// into a texture), only every Nth is drawn; a read-back waits for the next drawn frame.
// The env is read at the first present unless this set it before; anything outside 1 to
// 1000 draws every frame.
void Gfx_SetDrawEvery(uint32_t n);
void Gfx_PresentStretched(bool vsync);
void Gfx_EndFrame(bool vsync, bool stretch);

// ---- Textures ----

int32_t Gfx_BytesPerPixel(uint32_t format);
uint32_t Gfx_LevelSize(uint32_t format, int32_t width, int32_t height, int32_t* rowPitch);
void Gfx_DescribePixelFormat(uint32_t format, GfxPixelFormat* out);
GfxTexture* Gfx_CreateTexture(int32_t width, int32_t height, uint32_t format, int32_t mipCount, uint32_t flags);
void Gfx_ReleaseTexture(GfxTexture* texture);
bool Gfx_LockTexture(GfxTexture* texture, int32_t face, int32_t level, GfxSurfaceDesc* out);
void Gfx_UnlockTexture(GfxTexture* texture);
void Gfx_CopyTexture(GfxTexture* destination, GfxTexture* source);
void Gfx_GenerateMipmaps(GfxTexture* texture);
// A plain 2D texture that holds no bytes of its own between uses: fill makes its levels
// for an upload, a lock or a copy. A lock or any other write hands the texture its bytes
// for good, and the fill is forgotten.
GfxTexture* Gfx_CreateFilledTexture(int32_t width, int32_t height, uint32_t format, int32_t mipCount, uint32_t flags,
                                    GfxTextureFill fill, const void* source);
// Makes the levels of a texture whose bytes were let go; false when there are none.
bool Gfx_FillTextureLevels(GfxTexture* texture);
// Frees the levels where the fill can make them again (back ends call it after uploads).
void Gfx_LetGoTextureLevels(GfxTexture* texture);
int32_t Gfx_GetMipCount(GfxTexture* texture);
GfxTexture* Gfx_GetTextureFace(GfxTexture* texture, int32_t face);
void Gfx_SetTextureReplacement(GfxTexture* texture, GfxTexture* replacement);
void Gfx_SetMenuDotReplacement(GfxTexture* texture);
// A square 16- or 32-pixel texture without a replacement gets a one-level copy that is
// drawn without the half-texel inset, so cells drawn at their own size land on whole pixels.
void Gfx_UsePixelExactCopy(GfxTexture* texture);
float Gfx_GetTexelOffset(GfxTexture* texture);
uint32_t Gfx_GetReplacementScale(GfxTexture* texture);
// One S3TC block (format 2: 8 bytes, format 3: 16 bytes) into 16 ARGB words, rows top first.
void Gfx_DecodeDxtBlock(uint32_t format, const uint8_t* block, uint32_t out[16]);

// ---- Vertex buffers ----

GfxVertexBuffer* Gfx_CreateVertexBuffer(uint32_t vertexCount);
GfxModelVertex* Gfx_LockVertexBuffer(GfxVertexBuffer* buffer);
void Gfx_UnlockVertexBuffer(GfxVertexBuffer* buffer);
void Gfx_ReleaseVertexBuffer(GfxVertexBuffer* buffer);

// ---- Read-back (served one presented frame later) ----

bool Gfx_ReadFramebuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out);

// ---- Frame diagnostics ----

bool Gfx_FrameHashEnabled();
// Called by a back end once per presented frame with the whole back buffer when
// Gfx_FrameCaptureWanted(), else Gfx_SkipFrameCapture(): reading a frame back is slow on a
// software renderer, so only hashed or dumped frames are read.
bool Gfx_FrameCaptureWanted();
void Gfx_HashFrame(const uint32_t* pixels, int width, int height);
void Gfx_SkipFrameCapture();
// With SKARVOLD_FRAME_DUMP set, the next presented frame is also dumped as "NAME.bmp"
// (letters, digits, '-' and '_'; anything else is refused). For scripted runs.
bool Gfx_RequestNamedDump(const char* name);
