// The graphics front end: records each frame's fixed-function calls into command
// lists and hands them to the active back end (OpenGL, SDL_GPU or null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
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

// ---- Recorded frame ----

struct GfxVertexBuffer;

enum : uint32_t { kGfxCmdDraw = 0, kGfxCmdClear = 1, kGfxCmdSetRenderTarget = 2, kGfxCmdBackdrop = 3 };
constexpr uint32_t kGfxNoIndices = 0xFFFFFFFFu;

struct GfxCommand {
  uint32_t kind;
  uint32_t primitiveType;  // 1 points ... 5 triangle strip; fans arrive as lists
  uint8_t preTransformed;
  GfxVertexBuffer* vertexBuffer;  // set for in-place draws
  uint32_t vertexOffset;          // bytes, a multiple of the stride
  uint32_t vertexCount;
  uint32_t indexStart;  // kGfxNoIndices without indices
  uint32_t indexCount;
  uint32_t stateIndex;
  uint32_t clearFlags;  // 1 colour, 2 depth
  uint32_t clearColor;
  float clearZ;
  GfxViewport clearViewport;
  int32_t clearLogicalWidth, clearLogicalHeight;
  GfxTexture* target;  // null: the back buffer
};
static_assert(sizeof(void*) != 8 || sizeof(GfxCommand) == 96);

// Leaves the elements that resize adds uninitialised: the recorder writes them at once,
// and zeroing them first would cost as much as the copy.
template <class T>
struct GfxUninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = GfxUninitAllocator<U>;
  };
  GfxUninitAllocator() = default;
  template <class U>
  GfxUninitAllocator(const GfxUninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A growable array of plain records for the frame's hot lists. Unlike a vector, the room
// a draw adds is left uninitialised for the recorder to write, and growing within the
// capacity is a pointer bump with no call behind it, which keeps the draw path free of
// saved registers.
template <class T>
class GfxArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  GfxArray() = default;
  GfxArray(std::initializer_list<T> values) {
    for (const T& v : values) push_back(v);
  }
  GfxArray(const GfxArray& other) { CopyFrom(other); }
  GfxArray& operator=(const GfxArray& other) {
    if (this != &other) {
      clear();
      CopyFrom(other);
    }
    return *this;
  }
  GfxArray(GfxArray&& other) noexcept { Swap(other); }
  GfxArray& operator=(GfxArray&& other) noexcept {
    Swap(other);
    return *this;
  }
  ~GfxArray() { ::operator delete(begin_); }

  T* begin() { return begin_; }
  T* end() { return end_; }
  const T* begin() const { return begin_; }
  const T* end() const { return end_; }
  T* data() { return begin_; }
  const T* data() const { return begin_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  size_t capacity() const { return static_cast<size_t>(cap_ - begin_); }
  size_t room() const { return static_cast<size_t>(cap_ - end_); }
  bool empty() const { return end_ == begin_; }
  T& operator[](size_t i) { return begin_[i]; }
  const T& operator[](size_t i) const { return begin_[i]; }
  T& front() { return *begin_; }
  const T& front() const { return *begin_; }
  T& back() { return end_[-1]; }
  const T& back() const { return end_[-1]; }

  void clear() { end_ = begin_; }
  void push_back(const T& value) { *Extend(1) = value; }
  void pop_back() { --end_; }
  // n more records, uninitialised.
  T* Extend(size_t n) {
    if (room() < n) Grow(n);
    return ExtendWithin(n);
  }
  // The same where room() >= n is known.
  T* ExtendWithin(size_t n) {
    T* at = end_;
    end_ += n;
    return at;
  }
  // Back to the first n records.
  void Truncate(size_t n) { end_ = begin_ + n; }

 private:
  __attribute__((noinline)) void Grow(size_t n) {
    size_t grown = capacity() * 2;
    if (grown < size() + n) grown = size() + n;
    if (grown < 64) grown = 64;
    T* to = static_cast<T*>(::operator new(grown * sizeof(T)));
    if (!empty()) std::memcpy(static_cast<void*>(to), begin_, size() * sizeof(T));
    end_ = to + size();
    ::operator delete(begin_);
    begin_ = to;
    cap_ = to + grown;
  }
  void CopyFrom(const GfxArray& other) {
    if (other.empty()) return;
    std::memcpy(static_cast<void*>(Extend(other.size())), other.begin_, other.size() * sizeof(T));
  }
  void Swap(GfxArray& other) {
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(cap_, other.cap_);
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* cap_ = nullptr;
};

// A draw's state: which copy of each part it was recorded with.
struct GfxStateSnapshot {
  uint32_t world, transform, light, render, stage;
  bool operator==(const GfxStateSnapshot&) const = default;
};

// The frame's state snapshots. Consecutive snapshots share the parts that no setter
// touched between them; a snapshot reads back as the whole state current at its draws.
struct GfxStateList {
  std::vector<GfxStateSnapshot, GfxUninitAllocator<GfxStateSnapshot>> snapshots;
  std::vector<GfxWorldState> worlds;
  std::vector<GfxTransformState> transforms;
  std::vector<GfxLightState> lights;
  std::vector<GfxRenderState> renders;
  std::vector<GfxStageState> stages;

  size_t size() const { return snapshots.size(); }
  bool empty() const { return snapshots.empty(); }
  // Snapshot i as a whole block; i must be below size().
  GfxStateBlock operator[](size_t i) const;
  GfxStateBlock back() const { return (*this)[size() - 1]; }
  // Appends a snapshot with its own copy of every part.
  void push_back(const GfxStateBlock& state);
  void clear();
  // The parts a snapshot names.
  const GfxWorldState& World(const GfxStateSnapshot& s) const { return worlds[s.world]; }
  const GfxTransformState& Transform(const GfxStateSnapshot& s) const { return transforms[s.transform]; }
  const GfxLightState& Light(const GfxStateSnapshot& s) const { return lights[s.light]; }
  const GfxRenderState& Render(const GfxStateSnapshot& s) const { return renders[s.render]; }
  const GfxStageState& Stage(const GfxStateSnapshot& s) const { return stages[s.stage]; }
};

// A back end's whole copy of the snapshot it draws with: moving it to another snapshot
// copies only the parts that differ from the ones it holds.
class GfxStateReader {
 public:
  // Snapshot `index` of `list`, or null when there is none of that number. The block
  // stays valid until the next call.
  const GfxStateBlock* Read(const GfxStateList& list, uint32_t index);
  // Before reading a list whose contents changed since the last Read (a new frame).
  void Forget() { list_ = nullptr; }

 private:
  GfxStateBlock block_{};
  GfxStateSnapshot held_{};
  const GfxStateList* list_ = nullptr;
};

struct GfxFrame {
  std::vector<uint8_t> vertexBytes;
  GfxArray<uint16_t> indices;
  GfxStateList states;
  GfxArray<GfxCommand> commands;
  std::vector<GfxVertexBuffer*> usedVertexBuffers;
};

// ---- Textures, vertex buffers, read-back ----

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

// Vertex storage straight from calloc: a new buffer's zero vertices take no memory until
// they are written. Elements made without a value keep calloc's zeros, which holds for a
// vector grown from empty (how vertex buffers are made), not for one shrunk and regrown.
template <class T>
struct GfxZeroedAllocator {
  using value_type = T;
  GfxZeroedAllocator() = default;
  template <class U>
  GfxZeroedAllocator(const GfxZeroedAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }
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

struct GfxReadback {
  uint8_t requested = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint8_t ready = 0;
  int32_t resultWidth = 0, resultHeight = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
};

// ---- Back-end interface ----

class GfxExecutor {
 public:
  virtual ~GfxExecutor() = default;
  virtual bool SetMode(int width, int height, bool fullscreen) = 0;
  virtual void SetFullscreen(bool fullscreen) = 0;
  virtual void ExecuteFrame(const GfxFrame& frame, const std::vector<GfxTexture*>& textures, GfxReadback& readback,
                            bool present, bool vsync, bool stretch) = 0;
  virtual void ReleaseTexture(GfxTexture* texture) = 0;
  virtual void ReleaseVertexBuffer(GfxVertexBuffer*) {}
  virtual void DownloadTexture(GfxTexture* texture) = 0;
  virtual void PollReadbacks(GfxReadback&) {}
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
void Gfx_ApplyWindowMode(SDL_Window* window, bool fullscreen, int width, int height);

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

void Gfx_DrawPrimitive(uint32_t type, const GfxModelVertex* vertices, uint32_t count);
void Gfx_DrawIndexedPrimitive(uint32_t type, const GfxModelVertex* vertices, uint32_t count, const uint16_t* indices,
                              uint32_t indexCount);
void Gfx_DrawScreenPrimitive(uint32_t type, const GfxScreenVertex* vertices, uint32_t count);
void Gfx_DrawIndexedScreenPrimitive(uint32_t type, const GfxScreenVertex* vertices, uint32_t count,
                                    const uint16_t* indices, uint32_t indexCount);
void Gfx_DrawVertexBuffer(uint32_t type, GfxVertexBuffer* buffer, uint32_t first, uint32_t count);
void Gfx_DrawIndexedVertexBuffer(uint32_t type, GfxVertexBuffer* buffer, uint32_t first, uint32_t count,
                                 const uint16_t* indices, uint32_t indexCount);

void Gfx_Flush();
void Gfx_Present(bool vsync);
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
int32_t Gfx_GetMipCount(GfxTexture* texture);
GfxTexture* Gfx_GetTextureFace(GfxTexture* texture, int32_t face);
void Gfx_SetTextureReplacement(GfxTexture* texture, GfxTexture* replacement);
void Gfx_SetMenuDotReplacement(GfxTexture* texture);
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

// True when SKARVOLD_FRAME_HASH or SKARVOLD_FRAME_DUMP asks for every presented frame.
bool Gfx_FrameHashEnabled();
// Called by a back end once per presented frame with the whole back buffer.
void Gfx_HashFrame(const uint32_t* pixels, int width, int height);

// ---- Device layer ----
// The fixed-function device the game was written against, answered from the front end:
// one device named after the back end, the window sizes as display modes, the display
// record, the game's texture records and the render-state cache.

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
void Device_SetDeviceIndex(int32_t index);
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

struct DeviceOrigin {
  int32_t x, y;
};

// backupSlot 0-63; key and value are alpha bytes.
void Device_RemapTextureAlpha(TextureSurface* surface, uint8_t key1, uint8_t value1, uint8_t key2, uint8_t value2,
                              uint8_t key3, uint8_t value3, int32_t backupSlot);
// The lock of level 0 from the origin on (its width and height are what lies beyond
// the origin), or null when nothing was locked.
GfxSurfaceDesc* Device_LockSurface(TextureSurface* surface, const DeviceOrigin* origin);
void Device_UnlockSurface(TextureSurface* surface);
void Device_BlendTexel(TextureSurface* surface, int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue,
                       uint8_t alpha);
uint8_t Device_GetTexelRed(const GfxSurfaceDesc* lock, int32_t x, int32_t y);
uint8_t Device_GetTexelAlpha(const GfxSurfaceDesc* lock, int32_t x, int32_t y);
void Device_CreateVertexPool();
void Device_FreeVertexBuffers();
int Device_ReleaseTextures();
void Device_ReleaseTextureBackups();
int Device_FreeTextureRecords();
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
// 16.16 values; 0 keeps the previous x scale, y scale, far or near.
void Device_SetProjection(int32_t xScale, int32_t yScale, int32_t farPlane, int32_t nearPlane);
void Device_SetClearColour(int32_t ignored, uint8_t red, uint8_t green, uint8_t blue);
void Device_ClearTarget();
int Device_ClearDepth();
void Device_EndFrame();
