// The OpenGL 3.3 core back end: set-up, resources and frame execution. Everything is
// drawn upside down into an offscreen back buffer of the mode size (the vertex programs
// flip y), so that row 0 of every stored image is its top row as the device counts it;
// presenting blits it the right way up into the window.
#include "gfx/gl/gl_executor.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "gfx/backend/gfx_shaders.h"
#include "gfx/backend/gfx_window.h"
#include "host/log.h"
#include "host/settings.h"

namespace {

// Each entry of the function list expands to "+1", so the assertion adds up the list, as in 0 +1
// +1 +1 == 3. A function added to the list without raising kGlFunctionCount stops the build.
#define SKV_GL_COUNT(name, ret, args) +1
static_assert(0 SKV_GL_FUNCTIONS(SKV_GL_COUNT) == kGlFunctionCount);
#undef SKV_GL_COUNT

constexpr GLsizeiptr kVertexBlockSize = sizeof(GfxVertexUniforms);
constexpr GLsizeiptr kFragmentBlockSize = sizeof(GfxFragmentUniforms);
// One unit per sampler of the fragment shader. The unit numbers are positions in BuildProgram's
// samplerNames, so the backdrop sits on unit 4, the one the backdrop command binds.
constexpr int kUnitCount = 7;
// Conversion memory up to 256 KiB stays with the executor; ExecuteFrame gives back anything larger
// once its uploads are done.
constexpr size_t kKeptScratchBytes = 256 * 1024;
// All four bytes are equal, so the channel order of the upload does not matter; sampling it gives
// 1 in every channel.
constexpr uint8_t kWhitePixel[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// The decoded primitive is used as an index into the table. The assertion proves only the length,
// so the order of the entries must be kept in step with the enumeration by hand.
GLenum GlPrimitive(uint32_t type) {
  static constexpr GLenum kModes[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
  static_assert(std::size(kModes) == kGfxPrimitiveCount);
  return kModes[static_cast<int>(GfxBackend_Primitive(type))];
}

// Works like GlPrimitive: the table's order has to follow the decoded blend factors, and only its
// length is checked.
GLenum GlBlend(uint32_t factor) {
  static constexpr GLenum kFactors[] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                        GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                        GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
  static_assert(std::size(kFactors) == kGfxBlendCount);
  return kFactors[static_cast<int>(GfxBackend_BlendFactor(factor))];
}

GLenum GlCompare(uint32_t comparison) {
  static constexpr GLenum kFunctions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                          GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  static_assert(std::size(kFunctions) == kGfxCompareCount);
  return kFunctions[static_cast<int>(GfxBackend_Compare(comparison))];
}

// Names one image to read, write or attach. OpenGL numbers the six cube faces consecutively, so
// face 2 gives POSITIVE_X + 2, which is POSITIVE_Y. The face is ignored for a plain texture.
GLenum FaceTarget(const GfxTexture* texture, int face) {
  return (texture->flags & kGfxTexCube) ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D;
}

// Names what a texture object is bound to, which for a cube is the whole map and not one of the
// face targets from FaceTarget.
GLenum TextureTarget(const GfxTexture* texture) {
  return (texture->flags & kGfxTexCube) ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

// While a buffer is bound, OpenGL reads the pointer arguments of attribute and index calls as byte
// offsets into that buffer.
const void* ByteOffset(size_t offset) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)); }

}  // namespace

// Goes on after a missing function, so the log names each one that is absent. On false the table
// may be partly filled, and the caller must not use it.
bool GlExec_LoadFunctions(GlFunctions* gl, SDL_FunctionPointer (*lookup)(const char* name)) {
  bool ok = true;
#define SKV_GL_LOAD(name, ret, args)                                  \
  gl->name = reinterpret_cast<ret(APIENTRY*) args>(lookup(#name));    \
  if (!gl->name) {                                                    \
    Log_Print("gfx: OpenGL has no %s", #name);                        \
    ok = false;                                                       \
  }
  SKV_GL_FUNCTIONS(SKV_GL_LOAD)
#undef SKV_GL_LOAD
  return ok;
}

// The minor version counts only for major version 3: 3.2 is refused, while 3.3 and 4.0 pass. The
// two strings may be null, as glGetString can return null, and are then logged as empty.
bool GlExec_CheckVersion(int major, int minor, const char* renderer, const char* version) {
  Log_Print("gfx: OpenGL %d.%d, %s (%s)", major, minor, renderer ? renderer : "", version ? version : "");
  if (major < 3 || (major == 3 && minor < 3)) {
    Log_Print("gfx: OpenGL 3.3 is needed");
    return false;
  }
  return true;
}

// OpenGL has no separate mip setting: it is folded into the minification filter. Linear
// minification with nearest mips, for example, becomes GL_LINEAR_MIPMAP_NEAREST. Magnification
// never uses mips.
GlSamplerParams GlExec_SamplerParams(const GfxSamplerDesc& desc, float maxAnisotropy, int32_t anisotropy) {
  const GfxSamplerState s = GfxBackend_DecodeSampler(desc);
  GlSamplerParams p{};
  if (s.mip == GfxMipMode::kNone) {
    p.minFilter = s.minLinear ? GL_LINEAR : GL_NEAREST;
  } else if (s.mip == GfxMipMode::kLinear) {
    p.minFilter = s.minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  } else {
    p.minFilter = s.minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  }
  p.magFilter = s.magLinear ? GL_LINEAR : GL_NEAREST;
  p.wrap = s.address == GfxAddress::kClamp    ? GL_CLAMP_TO_EDGE
           : s.address == GfxAddress::kMirror ? GL_MIRRORED_REPEAT
                                              : GL_REPEAT;
  // The lower of the driver's limit and the setting wins: a limit of 16 with a setting of 4 gives
  // 4. Otherwise the value stays 0, which GetSampler takes as "leave the parameter alone".
  if (maxAnisotropy > 1.0f && s.mip != GfxMipMode::kNone) {
    p.anisotropy = std::min(maxAnisotropy, static_cast<float>(anisotropy));
  }
  return p;
}

// SDL reads these attributes when the window and its context are made, so they have to be set
// before either. The window needs no depth or stencil of its own, because it only receives a
// colour blit from the offscreen back buffer.
uint32_t GlExec_SetWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, Config_GetInt("video.gpu_debug") != 0 ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
  // Made resizable from the start: switching it later on a hidden X11 window waits
  // about 100 ms for the window manager.
  return static_cast<uint32_t>(SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
}

GfxExecutor* GlExec_Create() { return new GlExecutor(); }

GfxExecutor* GlExec_CreateForWindow(SDL_Window* window) { return new GlExecutor(window); }

// ---- Set-up ----

GlExecutor::~GlExecutor() { ReleaseContext(); }

// The first call makes the context, shows a black window, then makes the objects and the back
// buffer. Later calls redefine the back buffer only when the size changes. If only the back buffer
// fails, the context stays and the next call tries again with it.
bool GlExecutor::SetMode(int width, int height, bool fullscreen) {
  const bool firstSetUp = !context_;
  if (firstSetUp) {
    const bool made = SetUpContext();
    // The window shows its first picture before the shaders and buffers are made: on a
    // software rasteriser they cost several times what opening the window does.
    if (made) ShowCleared(fullscreen);
    // Set-up can stop half way, with a context but no usable function table or program.
    // ReleaseContext copes with each of these stages.
    if (!made || !SetUpObjects()) {
      // Drop whatever was made so that a later call starts afresh.
      ReleaseContext();
      return false;
    }
  }
  if (width != backBufferWidth_ || height != backBufferHeight_ || !backBufferFramebuffer_) {
    if (!DefineBackBuffer(width, height)) return false;
  }
  // ShowCleared has already shown the window during the first set-up.
  if (firstSetUp) return true;
  GfxBackend_ShowWindow(window_, fullscreen);
  return true;
}

// Runs before any other framebuffer is bound and before SetUpObjects turns the scissor test on, so
// the clear reaches the whole window.
void GlExecutor::ShowCleared(bool fullscreen) {
  GfxBackend_ShowWindow(window_, fullscreen);
  gl_.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl_.glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window_);
  Gfx_NoteFirstPresent();
}

void GlExecutor::SetFullscreen(bool fullscreen) {
  Gfx_ApplyWindowMode(window_, fullscreen);
}

// Leaves whatever it made in place when it fails; SetMode then calls ReleaseContext. The version
// is checked only after the functions are loaded, since asking for it needs them.
bool GlExecutor::SetUpContext() {
  window_ = GfxBackend_TakeWindow(ownWindow_);
  if (!window_) return false;
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    Log_Print("gfx: no OpenGL 3.3 context: %s", SDL_GetError());
    return false;
  }
  if (!GlExec_LoadFunctions(&gl_, SDL_GL_GetProcAddress)) {
    // ReleaseContext takes a set glDeleteSync as the sign that the table can be called. A partly
    // filled table would pass that test and lead to calls through null pointers.
    gl_ = GlFunctions{};
    return false;
  }
  // A new context starts from OpenGL's defaults, so values remembered from an earlier one must not
  // suppress calls here.
  cache_ = Caches{};

  GLint major = 0, minor = 0;
  gl_.glGetIntegerv(GL_MAJOR_VERSION, &major);
  gl_.glGetIntegerv(GL_MINOR_VERSION, &minor);
  const char* renderer = reinterpret_cast<const char*>(gl_.glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(gl_.glGetString(GL_VERSION));
  if (!GlExec_CheckVersion(major, minor, renderer, version)) return false;

  anisotropy_ = Config_GetInt("video.anisotropy");
  smoothScaling_ = Config_GetInt("video.smooth_scaling");
  // Must be known before the first GetTexture, which fixes for each texture object whether it
  // stores compressed blocks.
  hasS3tc = HasExtension("GL_EXT_texture_compression_s3tc") ? 1 : 0;
  // The driver's limit is asked for only when the setting wants more than 1 and one of the two
  // extensions is there, as the query is an error without them.
  if (anisotropy_ > 1 &&
      (HasExtension("GL_EXT_texture_filter_anisotropic") || HasExtension("GL_ARB_texture_filter_anisotropic"))) {
    gl_.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAnisotropy_);
  }
  GLint alignment = 256;
  gl_.glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  // BuildUniformBlocks divides by this value, so a zero or negative answer is replaced by 256.
  uniformAlignment_ = alignment > 0 ? alignment : 256;
  return true;
}

// Fails only when the screen program cannot be built. An OpenGL error found at the end is logged,
// and set-up still counts as done.
bool GlExecutor::SetUpObjects() {
  // The world's program waits for its first draw (Program): the first screens draw
  // only screen-space sprites, and on a software rasteriser each build costs about as
  // much as opening the window.
  programs_[1] = BuildProgram(GfxShader_Glsl(GfxShader::kScreenVertex), GfxShader_Glsl(GfxShader::kFragment));
  if (!programs_[1]) return false;

  gl_.glGenTextures(1, &whiteTexture2D_);
  gl_.glBindTexture(GL_TEXTURE_2D, whiteTexture2D_);
  gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, kWhitePixel);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl_.glGenTextures(1, &whiteTextureCube_);
  gl_.glBindTexture(GL_TEXTURE_CUBE_MAP, whiteTextureCube_);
  // A cube map can be sampled only when all six faces are defined with the same size and format.
  for (int f = 0; f < 6; ++f) {
    gl_.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, kWhitePixel);
  }
  gl_.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
  // The textures above were bound without going through BindUnit, so the remembered bindings are
  // no longer true.
  InvalidateTextureCaches();

  gl_.glGenVertexArrays(1, &vertexArray_);
  // A core profile cannot draw without a vertex array. The index buffer binding is part of its
  // state, so the array has to be bound before batchIndexBuffer_ is.
  gl_.glBindVertexArray(vertexArray_);
  gl_.glGenBuffers(1, &batchVertexBuffer_);
  gl_.glGenBuffers(1, &batchIndexBuffer_);
  gl_.glGenBuffers(1, &uniformBuffer_);
  for (ReadbackSlot& slot : readbackSlots_) gl_.glGenBuffers(1, &slot.packBuffer);
  gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batchIndexBuffer_);
  gl_.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The scissor test stays on from here: clears and draws each set their rectangle through
  // SetScissor. Only Present switches it off, for its clear and blit into the window, and back on
  // afterwards.
  gl_.glEnable(GL_SCISSOR_TEST);
  gl_.glFrontFace(GL_CCW);

  const GLenum error = gl_.glGetError();
  if (error != GL_NO_ERROR) Log_Print("gfx: OpenGL error %#x setting up", error);
  return true;
}

// Does nothing without a context, so it can follow a failed set-up or an earlier release. Objects
// are deleted first, then the context, then each field returns to its starting value so that
// SetMode can begin again.
void GlExecutor::ReleaseContext() {
  if (!context_) return;
  // Set only when loading succeeded; with an emptied table the objects were never made and the
  // context alone is destroyed.
  if (gl_.glDeleteSync) {
    for (auto& [key, sampler] : samplers_) gl_.glDeleteSamplers(1, &sampler);
    const GLuint textures[4] = {backBufferColor_, backdropTexture_, whiteTexture2D_, whiteTextureCube_};
    // OpenGL ignores the name 0 in these delete calls, so objects that were never made can be
    // passed along.
    gl_.glDeleteTextures(4, textures);
    gl_.glDeleteRenderbuffers(1, &backBufferDepth_);
    gl_.glDeleteFramebuffers(1, &backBufferFramebuffer_);
    const GLuint buffers[3] = {batchVertexBuffer_, batchIndexBuffer_, uniformBuffer_};
    gl_.glDeleteBuffers(3, buffers);
    gl_.glDeleteVertexArrays(1, &vertexArray_);
    for (GLuint program : programs_) {
      if (program) gl_.glDeleteProgram(program);
    }
    for (const std::vector<KeyedProgram>& programs : keyed_) {
      for (const KeyedProgram& p : programs) {
        if (p.program) gl_.glDeleteProgram(p.program);
      }
    }
    for (ReadbackSlot& slot : readbackSlots_) {
      gl_.glDeleteBuffers(1, &slot.packBuffer);
      if (slot.fence) gl_.glDeleteSync(slot.fence);
    }
  }
  SDL_GL_DestroyContext(context_);
  context_ = nullptr;
  gl_ = GlFunctions{};
  samplers_.clear();
  std::fill(std::begin(programs_), std::end(programs_), 0u);
  std::fill(std::begin(programFailed_), std::end(programFailed_), false);
  for (std::vector<KeyedProgram>& programs : keyed_) programs.clear();
  vertexArray_ = batchVertexBuffer_ = batchIndexBuffer_ = uniformBuffer_ = 0;
  backBufferFramebuffer_ = backBufferColor_ = backBufferDepth_ = backdropTexture_ = 0;
  // Sizes of zero and a missing framebuffer make the next SetMode define the back buffer anew.
  backBufferWidth_ = backBufferHeight_ = 0;
  backdropStored_ = depthStored_ = false;
  pendingDepth_ = 0.0;
  whiteTexture2D_ = whiteTextureCube_ = 0;
  for (ReadbackSlot& slot : readbackSlots_) slot = ReadbackSlot{};
  // Present compares this with 0 or 1; -2 equals neither, so the first present in a new context
  // sets the interval.
  swapInterval_ = -2;
  cache_ = Caches{};
}

// The names are made once and only their storage is redefined for a new size. A size out of range
// is refused before anything changes, so an existing back buffer stays usable.
bool GlExecutor::DefineBackBuffer(int width, int height) {
  if (width <= 0 || height <= 0 || width > kGfxMaxTextureSize || height > kGfxMaxTextureSize) {
    Log_Print("gfx: back buffer %dx%d incomplete", width, height);
    return false;
  }
  if (!backBufferFramebuffer_) {
    gl_.glGenFramebuffers(1, &backBufferFramebuffer_);
    gl_.glGenTextures(1, &backBufferColor_);
    gl_.glGenTextures(1, &backdropTexture_);
    gl_.glGenRenderbuffers(1, &backBufferDepth_);
  }
  gl_.glBindTexture(GL_TEXTURE_2D, backBufferColor_);
  gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Depth storage follows the new size only if something has needed it before; otherwise
  // EnsureDepth makes it later at the size then current.
  if (depthStored_) {
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, backBufferDepth_);
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  }
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, backBufferFramebuffer_);
  gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBufferColor_, 0);
  // The framebuffer was bound directly, so the cache is told by hand.
  cache_.framebuffer = backBufferFramebuffer_;
  InvalidateTextureCaches();
  if (gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Log_Print("gfx: back buffer %dx%d incomplete", width, height);
    // With zero sizes recorded, the next SetMode finds a difference even for the same width and
    // height, and tries again.
    backBufferWidth_ = backBufferHeight_ = 0;
    return false;
  }
  backBufferWidth_ = width;
  backBufferHeight_ = height;
  // A backdrop already in use follows the new size, cleared as before.
  if (backdropStored_) {
    // EnsureBackdrop returns at once while this flag is set, so it is cleared to have the storage
    // made at the new size.
    backdropStored_ = false;
    EnsureBackdrop();
  }
  return true;
}

// Depth storage is put off until a depth-tested draw or a partial depth clear needs it. Until then
// ExecuteClear keeps the value of the last whole clear in pendingDepth_: after a clear to 1.0, the
// first depth-tested draw gets a new buffer filled with 1.0.
void GlExecutor::EnsureDepth() {
  if (depthStored_ || !backBufferDepth_ || backBufferWidth_ <= 0 || backBufferHeight_ <= 0) return;
  gl_.glBindRenderbuffer(GL_RENDERBUFFER, backBufferDepth_);
  gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, backBufferWidth_, backBufferHeight_);
  BindFramebuffer(backBufferFramebuffer_);
  gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, backBufferDepth_);
  depthStored_ = true;
  // What the remembered clears would have left.
  gl_.glClearDepth(pendingDepth_);
  // glClear obeys both the depth mask and the scissor, so a mask left off or a small rectangle
  // from an earlier draw would leave part of the new buffer undefined.
  SetDepthMask(true);
  SetScissor({0, 0, backBufferWidth_, backBufferHeight_});
  gl_.glClear(GL_DEPTH_BUFFER_BIT);
}

// Only world draws fade into the backdrop, and only a backdrop command fills it: a run
// that shows screens alone never needs the back buffer's second copy.
void GlExecutor::EnsureBackdrop() {
  if (backdropStored_ || !backdropTexture_ || backBufferWidth_ <= 0 || backBufferHeight_ <= 0) return;
  gl_.glBindTexture(GL_TEXTURE_2D, backdropTexture_);
  gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, backBufferWidth_, backBufferHeight_, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   nullptr);
  // Only level 0 exists. Without this limit a sampler that uses mips would find the texture
  // incomplete.
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  InvalidateTextureCaches();
  backdropStored_ = true;
}

// A core profile no longer has the single extension string, so the names are fetched by index.
// They are compared whole, so a name that merely begins the same way does not match.
bool GlExecutor::HasExtension(const char* name) const {
  if (!gl_.glGetStringi) return false;
  GLint count = 0;
  gl_.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* extension = reinterpret_cast<const char*>(gl_.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (extension && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

namespace {

// A context sharing objects with `main`, made current until it goes: the shader
// compiler's one-time state (several megabytes on Mesa) belongs to the context that
// compiles and goes with it. Without one, the work stays in `main`.
class BuilderContext {
 public:
  BuilderContext(SDL_Window* window, SDL_GLContext main) : window_(window), main_(main) {
    // SDL reads this attribute while creating a context and shares with the one that is current,
    // so main must be current here. It is set back at once, so that contexts made later do not
    // share.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    context_ = SDL_GL_CreateContext(window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // A failed creation may leave another context or none current, and the build then has to go on
    // in main.
    if (!context_) SDL_GL_MakeCurrent(window_, main_);
  }
  ~BuilderContext() { End(); }
  BuilderContext(const BuilderContext&) = delete;
  BuilderContext& operator=(const BuilderContext&) = delete;
  // Safe to call twice: the first call clears context_ and the destructor then does nothing. The
  // main context is made current before the builder goes, so there is one for the calls that
  // follow.
  void End() {
    if (!context_) return;
    SDL_GL_MakeCurrent(window_, main_);
    SDL_GL_DestroyContext(context_);
    context_ = nullptr;
  }

 private:
  SDL_Window* window_;
  SDL_GLContext main_;
  SDL_GLContext context_ = nullptr;
};

}  // namespace

// Returns 0 after logging a compile or link failure. On success the new program is also the one in
// use, so a caller that wants another must go through UseProgram. The program object is shared
// between the two contexts and outlives the builder's.
GLuint GlExecutor::BuildProgram(const char* vertexSource, const char* fragmentSource) {
  BuilderContext builder(window_, context_);
  auto compile = [this](GLenum type, const char* source) -> GLuint {
    if (!source) return 0;
    const GLuint shader = gl_.glCreateShader(type);
    gl_.glShaderSource(shader, 1, &source, nullptr);
    gl_.glCompileShader(shader);
    GLint ok = 0;
    gl_.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char info[2048] = {};
      gl_.glGetShaderInfoLog(shader, sizeof info, nullptr, info);
      Log_Print("gfx: shader: %s", info);
      gl_.glDeleteShader(shader);
      return 0;
    }
    return shader;
  };
  // Both shaders are compiled before either result is looked at, so one attempt logs the errors of
  // both.
  const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
  if (!vertex || !fragment) {
    if (vertex) gl_.glDeleteShader(vertex);
    if (fragment) gl_.glDeleteShader(fragment);
    return 0;
  }
  const GLuint program = gl_.glCreateProgram();
  gl_.glAttachShader(program, vertex);
  gl_.glAttachShader(program, fragment);
  gl_.glLinkProgram(program);
  // Detached, the shaders really go: an attached one keeps its compiled form, which the
  // linked program no longer needs.
  gl_.glDetachShader(program, vertex);
  gl_.glDetachShader(program, fragment);
  gl_.glDeleteShader(vertex);
  gl_.glDeleteShader(fragment);
  GLint linked = 0;
  gl_.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char info[2048] = {};
    gl_.glGetProgramInfoLog(program, sizeof info, nullptr, info);
    Log_Print("gfx: program: %s", info);
    gl_.glDeleteProgram(program);
    return 0;
  }
  builder.End();  // the rest sets our context's state
  // These binding numbers are the ones ExecuteDraw gives to glBindBufferRange: 0 for the vertex
  // block and 1 for the fragment block.
  const struct {
    const char* name;
    GLuint binding;
  } blocks[] = {{"VertexUniforms", 0}, {"FragmentUniforms", 1}};
  for (const auto& block : blocks) {
    const GLuint index = gl_.glGetUniformBlockIndex(program, block.name);
    // The linker may drop a block that a program does not use, and an absent block has no index to
    // bind.
    if (index != GL_INVALID_INDEX) gl_.glUniformBlockBinding(program, index, block.binding);
  }
  gl_.glUseProgram(program);
  cache_.program = program;
  const char* samplerNames[kUnitCount] = {"tex0", "cube0", "tex1", "cube1", "backdrop", "native0", "native1"};
  for (int unit = 0; unit < kUnitCount; ++unit) {
    // A sampler the linker removed has location -1, which glUniform1i ignores. Programs with fewer
    // textures therefore need no list of their own.
    gl_.glUniform1i(gl_.glGetUniformLocation(program, samplerNames[unit]), unit);
  }
  return program;
}

// Counts built programs only: the lists also hold empty entries for ids not yet drawn and for
// builds that failed.
size_t GlExecutor::KeyedProgramCount() const {
  size_t n = 0;
  for (const std::vector<KeyedProgram>& programs : keyed_) {
    for (const KeyedProgram& p : programs) n += p.program != 0 ? 1 : 0;
  }
  return n;
}

// Picks the program for a draw: the one specialised for this fragment key if the policy allows it,
// otherwise the general one. Programs are built on first use. The result is 0 when the general
// program failed to build too.
GLuint GlExecutor::Program(bool screen, uint32_t id) {
  // Once a world program has been asked for, by a draw or a warm-up, this stays set, and
  // kAfterWorld then allows keyed programs for screen draws as well.
  worldDrawn_ = worldDrawn_ || !screen;
  const bool keyed = keyedPrograms == GfxKeyedPrograms::kAlways ||
                     (keyedPrograms == GfxKeyedPrograms::kAfterWorld && worldDrawn_);
  if (keyed && id != 0 && id <= fragmentPrograms_.keys.size()) {
    std::vector<KeyedProgram>& programs = keyed_[screen ? 1 : 0];
    // Ids count from 1, and 0 means no keyed program. Id 3 on an empty list grows it to three
    // entries and uses the one at index 2.
    if (programs.size() < id) programs.resize(id);
    KeyedProgram& p = programs[id - 1];
    if (!p.program && !p.failed) {
      const GfxShader vertex = screen ? GfxShader::kScreenVertex : GfxShader::kFixedFunctionVertex;
      const std::string fragment =
          GfxBackend_KeyedGlsl(GfxShader_Glsl(GfxShader::kFragment), fragmentPrograms_.keys[id - 1]);
      p.program = BuildProgram(GfxShader_Glsl(vertex), fragment.c_str());
      p.failed = p.program == 0;  // logged once; the general program draws instead
    }
    if (p.program) return p.program;
  }
  const int index = screen ? 1 : 0;
  if (!programs_[index] && !programFailed_[index]) {
    const GfxShader vertex = screen ? GfxShader::kScreenVertex : GfxShader::kFixedFunctionVertex;
    programs_[index] = BuildProgram(GfxShader_Glsl(vertex), GfxShader_Glsl(GfxShader::kFragment));
    programFailed_[index] = programs_[index] == 0;  // logged once; without it such draws are skipped
  }
  return programs_[index];
}

// ---- Resources ----

void GlExecutor::InvalidateTextureCaches() {
  // No texture has the name -1, so the next BindUnit on each unit binds again. Samplers are bound
  // separately and stay as remembered.
  std::fill(std::begin(cache_.texture), std::end(cache_.texture), -1);
}

// Returns the texture's OpenGL object, making it on first use. A new object is marked dirty so
// that its picture is uploaded; ExecuteFrame clears the mark after the upload, not before.
GlTextureObject* GlExecutor::GetTexture(GfxTexture* texture) {
  if (texture->backendData) return static_cast<GlTextureObject*>(texture->backendData);
  auto* object = new GlTextureObject();
  object->compressed = hasS3tc && (texture->format == kGfxFormatDxt1 || texture->format == kGfxFormatDxt5);
  gl_.glGenTextures(1, &object->texture);
  const GLenum target = TextureTarget(texture);
  gl_.glBindTexture(target, object->texture);
  // The highest level that may be sampled is the last one stored: with four stored levels that is
  // level 3.
  gl_.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GfxBackend_StoredLevels(texture) - 1);
  InvalidateTextureCaches();
  if (texture->flags & kGfxTexRenderTarget) {
    // A render target needs storage at once, since it may be attached to a framebuffer before any
    // picture is uploaded. The object is passed along because backendData is not set yet.
    UploadTexture(texture, object);
    gl_.glGenRenderbuffers(1, &object->depth);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, object->depth);
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, texture->width, texture->height);
  }
  texture->backendData = object;
  texture->dirty = 1;
  return object;
}

// Sends every face and level, choosing for each between stored bytes, converted bytes and bare
// storage. Later uploads of an uncompressed texture write into the existing storage.
void GlExecutor::UploadTexture(GfxTexture* texture, GlTextureObject* object) {
  gl_.glActiveTexture(GL_TEXTURE0);
  gl_.glBindTexture(TextureTarget(texture), object->texture);
  InvalidateTextureCaches();
  // Used only for objects marked compressed, which GetTexture allows for DXT1 and DXT5 alone, so
  // the value is unused for the other formats.
  const GLenum compressedFormat =
      texture->format == kGfxFormatDxt1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  for (int face = 0; face < GfxBackend_FaceCount(texture); ++face) {
    const GLenum target = FaceTarget(texture, face);
    for (int level = 0; level < GfxBackend_StoredLevels(texture); ++level) {
      // Neither side shrinks below 1: a 64x16 texture has a level 5 of 2x1, as 16 >> 5 would be 0.
      const GLsizei w = std::max(1, texture->width >> level);
      const GLsizei h = std::max(1, texture->height >> level);
      const std::vector<uint8_t>& bytes = texture->levels[face][level];
      // Levels OpenGL takes as they are stored go without a copy; the rest are converted.
      // A level whose bytes are missing or short only gets storage.
      const uint8_t* data = nullptr;
      size_t size = 0;
      const bool blocks = texture->format == kGfxFormatDxt1 || texture->format == kGfxFormatDxt5;
      const size_t stored = Gfx_LevelSize(texture->format, w, h, nullptr);
      if (!bytes.empty() && bytes.size() >= stored &&
          (texture->format == kGfxFormatA8R8G8B8 || (blocks && object->compressed))) {
        data = bytes.data();
        // The exact size of the level, not of the vector, which may be longer; the compressed
        // upload is refused when its size does not fit the dimensions.
        size = stored;
      } else if (!bytes.empty() &&
                 GfxBackend_ConvertLevel(texture->format, w, h, bytes, object->compressed, &scratch_)) {
        data = scratch_.data();
        size = scratch_.size();
      }
      if (!data) {
        // A level without bytes gets storage with undefined content. One that has bytes which
        // could not be used keeps its former image once the object has storage.
        if (!object->allocated || bytes.empty()) {
          gl_.glTexImage2D(target, level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        }
      } else if (object->compressed) {
        gl_.glCompressedTexImage2D(target, level, compressedFormat, w, h, 0, static_cast<GLsizei>(size), data);
      } else if (object->allocated) {
        gl_.glTexSubImage2D(target, level, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, data);
      } else {
        gl_.glTexImage2D(target, level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, data);
      }
    }
  }
  object->allocated = 1;
}

void GlExecutor::ReleaseTexture(GfxTexture* texture) {
  if (!texture || !texture->backendData || !context_) return;
  auto* object = static_cast<GlTextureObject*>(texture->backendData);
  gl_.glDeleteTextures(1, &object->texture);
  if (object->depth) gl_.glDeleteRenderbuffers(1, &object->depth);
  for (GLuint framebuffer : object->framebuffers) {
    if (!framebuffer) continue;
    // OpenGL may hand a deleted name out again. A cache still holding it would then skip a bind
    // that is needed.
    if (cache_.framebuffer == framebuffer) cache_.framebuffer = -1;
    gl_.glDeleteFramebuffers(1, &framebuffer);
  }
  InvalidateTextureCaches();
  delete object;
  texture->backendData = nullptr;
}

// Without a context the buffer itself has gone already, but the record in backendData is still
// freed.
void GlExecutor::ReleaseVertexBuffer(GfxVertexBuffer* buffer) {
  if (!buffer || !buffer->backendData) return;
  auto* object = static_cast<GlVertexBufferObject*>(buffer->backendData);
  if (context_) {
    // Forgetting the buffer makes the next draw set its attribute pointers again, even if a new
    // buffer receives the same name.
    if (cache_.attribBuffer == object->buffer) cache_.attribBuffer = -1;
    gl_.glDeleteBuffers(1, &object->buffer);
  }
  delete object;
  buffer->backendData = nullptr;
}

// Copies level 0 of each face back into memory as BGRA. Images are stored top row first, so no
// rows are swapped. A face for which no destination is returned is passed over.
void GlExecutor::DownloadTexture(GfxTexture* texture) {
  if (!context_) return;
  texture = GfxBackend_DownloadTarget(texture);
  if (!texture) return;
  auto* object = static_cast<GlTextureObject*>(texture->backendData);
  gl_.glActiveTexture(GL_TEXTURE0);
  gl_.glBindTexture(TextureTarget(texture), object->texture);
  InvalidateTextureCaches();
  for (int face = 0; face < GfxBackend_FaceCount(texture); ++face) {
    if (uint8_t* level = GfxBackend_DownloadLevel(texture, face)) {
      gl_.glGetTexImage(FaceTarget(texture, face), 0, GL_BGRA, GL_UNSIGNED_BYTE, level);
    }
  }
}

// Sampler objects are never changed once made, so equal descriptions share one. They live until
// ReleaseContext.
GLuint GlExecutor::GetSampler(const GfxSamplerDesc& desc) {
  // The packed bits have to fit in eight, or two different descriptions would share one sampler.
  const auto key = static_cast<uint8_t>(GfxBackend_SamplerBits(desc));
  const auto found = samplers_.find(key);
  if (found != samplers_.end()) return found->second;
  GLuint sampler = 0;
  gl_.glGenSamplers(1, &sampler);
  const GlSamplerParams p = GlExec_SamplerParams(desc, maxAnisotropy_, anisotropy_);
  gl_.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, p.minFilter);
  gl_.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, p.magFilter);
  gl_.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, p.wrap);
  gl_.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, p.wrap);
  gl_.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, p.wrap);
  if (p.anisotropy > 0.0f) gl_.glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, p.anisotropy);
  samplers_.emplace(key, sampler);
  return sampler;
}

// ---- Read-backs ----

void GlExecutor::PollReadbacks(GfxReadback& readback) {
  if (!context_) return;
  GfxBackend_PollReadbackSlots(
      readbackSlots_,
      [this](const ReadbackSlot& slot) {
        // A timeout of 0 asks without waiting. The flush bit sends the fence to the driver;
        // unsent, it might never signal.
        const GLenum state = gl_.glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        return state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
      },
      [&](int slot) { FinishReadback(slot, readback); });
}

// Waits up to one second, given in nanoseconds, for the copy to end. The fence is then dropped,
// which marks the slot as free whether or not the pixels could be mapped; if they could not,
// nothing is stored.
void GlExecutor::FinishReadback(int index, GfxReadback& readback) {
  ReadbackSlot& slot = readbackSlots_[index];
  if (!slot.fence) return;
  gl_.glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);
  gl_.glDeleteSync(slot.fence);
  slot.fence = nullptr;
  // Four bytes per pixel: 640x480 gives 1,228,800. Widening the first factor keeps the product
  // from overflowing an int.
  const GLsizeiptr size = static_cast<GLsizeiptr>(slot.width) * slot.height * 4;
  gl_.glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.packBuffer);
  const void* pixels = size > 0 ? gl_.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, size, GL_MAP_READ_BIT) : nullptr;
  if (pixels) {
    GfxBackend_StoreReadback(static_cast<const uint8_t*>(pixels), slot.width, slot.height, &readback);
    gl_.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  // With a pack buffer still bound, the memory pointers given to glGetTexImage and the frame
  // capture would be taken as offsets into it.
  gl_.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// ---- Frame execution ----

void GlExecutor::UseProgram(GLuint program) {
  if (cache_.program == program) return;
  gl_.glUseProgram(program);
  cache_.program = program;
}

void GlExecutor::BindFramebuffer(GLuint framebuffer) {
  if (cache_.framebuffer == framebuffer) return;
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  cache_.framebuffer = framebuffer;
}

void GlExecutor::SetDepthMask(bool on) {
  if (cache_.depthMask == static_cast<int>(on)) return;
  gl_.glDepthMask(on ? GL_TRUE : GL_FALSE);
  cache_.depthMask = on;
}

void GlExecutor::SetScissor(const GfxRect& rect) {
  // glScissor rejects negative sizes and would keep the old rectangle; a size of 0 draws nothing,
  // as wanted.
  const int32_t r[4] = {rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0)};
  if (std::equal(r, r + 4, cache_.scissor)) return;
  gl_.glScissor(r[0], r[1], r[2], r[3]);
  std::copy(r, r + 4, cache_.scissor);
}

// Comparing names alone is enough, because a texture name belongs to one target from its first
// bind. Code that binds textures without this method must correct the cache or invalidate it.
void GlExecutor::BindUnit(int unit, GLenum target, GLuint texture, GLuint sampler) {
  if (cache_.texture[unit] != texture) {
    gl_.glActiveTexture(GL_TEXTURE0 + unit);
    gl_.glBindTexture(target, texture);
    cache_.texture[unit] = texture;
  }
  if (cache_.sampler[unit] != sampler) {
    gl_.glBindSampler(static_cast<GLuint>(unit), sampler);
    cache_.sampler[unit] = sampler;
  }
}

// Walks the frame once before it is executed and gathers the uniform blocks in one staging buffer,
// so that a single upload serves all draws. For each command it notes the offsets of its blocks
// and its fragment program id.
void GlExecutor::BuildUniformBlocks(const GfxFrame& frame) {
  uniformStaging_.clear();
  // An offset of -1 means no state was found for the command; ExecuteDraw and the warm-up then
  // skip it.
  commandBlocks_.assign(frame.commands.size(), {-1, -1, 0});
  GfxTexture* target = nullptr;
  int32_t tw = backBufferWidth_, th = backBufferHeight_;
  GfxVertexBlockKey lastKey{nullptr, 0, 0, 0, false};
  stateReader_.Forget();
  int64_t lastVertexOffset = -1, lastFragmentOffset = -1;
  GfxVertexUniforms vertexBlock;
  GfxFragmentUniforms fragmentBlock, lastFragment;
  uint32_t lastProgram = 0;
  auto append = [this](const void* block, size_t size) {
    const size_t align = static_cast<size_t>(uniformAlignment_);
    // Rounds up to the alignment the driver demands for bound ranges. With 300 bytes used and an
    // alignment of 256, the next block starts at (300 + 255) / 256 * 256 = 512.
    const size_t offset = (uniformStaging_.size() + align - 1) / align * align;
    uniformStaging_.resize(offset + size, 0);
    std::memcpy(uniformStaging_.data() + offset, block, size);
    return static_cast<int64_t>(offset);
  };
  for (size_t i = 0; i < frame.commands.size(); ++i) {
    const GfxCommand& c = frame.commands[i];
    if (c.kind == kGfxCmdSetRenderTarget) {
      // Follows the target changes just as ExecuteSetTarget will, since the blocks depend on the
      // size of the target being drawn to.
      target = c.target;
      GfxTexture* r = Gfx_ResolveCube(target);
      tw = r ? r->width : backBufferWidth_;
      th = r ? r->height : backBufferHeight_;
      continue;
    }
    if (c.kind != kGfxCmdDraw && c.kind != kGfxCmdWarmUp) continue;
    const GfxStateBlock* state = stateReader_.Read(frame.states, c.stateIndex);
    if (!state) continue;
    const GfxStateBlock& s = *state;
    const bool renderTarget = target != nullptr;
    const GfxVertexBlockKey key{&frame.states, c.stateIndex, tw, th, GfxBackend_UseLogical(s, renderTarget)};
    // The key holds what the vertex block is made from, so an equal key saves filling the block at
    // all.
    if (lastVertexOffset < 0 || !GfxBackend_SameVertexBlock(lastKey, key)) {
      GfxBackend_FillVertexUniforms(s, tw, th, renderTarget, &vertexBlock);
      lastVertexOffset = append(&vertexBlock, sizeof vertexBlock);
      lastKey = key;
    }
    GfxBackend_FillFragmentUniforms(s, renderTarget, c.preTransformed != 0, &fragmentBlock);
    // Fragment blocks are filled first and compared by content. Only the block before is looked
    // at, so a sequence A, B, A stores three blocks.
    if (lastFragmentOffset < 0 || std::memcmp(&fragmentBlock, &lastFragment, sizeof fragmentBlock) != 0) {
      lastFragmentOffset = append(&fragmentBlock, sizeof fragmentBlock);
      lastFragment = fragmentBlock;
      // The program id depends on the block's content alone, so it is worked out only when the
      // block changes.
      lastProgram = GfxBackend_FragmentProgramId(&fragmentPrograms_, GfxBackend_FragmentKey(fragmentBlock));
    }
    commandBlocks_[i] = {lastVertexOffset, lastFragmentOffset, lastProgram};
  }
}

void GlExecutor::ExecuteFrame(const GfxFrame& frame, const std::vector<GfxTexture*>& textures, GfxReadback& readback,
                              bool present, bool vsync, bool stretch) {
  if (!context_) return;

  // Makes the missing objects first: they are marked dirty, so the upload loop below finds them in
  // the same frame.
  GfxBackend_ForEachFrameTexture(frame, [this](GfxTexture* t) { GetTexture(t); });
  for (GfxTexture* t : textures) {
    if (!GfxBackend_NeedsUpload(t)) continue;
    Gfx_FillTextureLevels(t);
    UploadTexture(t, GetTexture(t));
    t->dirty = 0;
    Gfx_LetGoTextureLevels(t);
  }
  // Uploads come in bursts at loads; a large level's conversion is not kept between them.
  if (scratch_.capacity() > kKeptScratchBytes) std::vector<uint8_t>().swap(scratch_);

  gl_.glBindVertexArray(vertexArray_);
  if (!frame.vertexBytes.empty()) {
    gl_.glBindBuffer(GL_ARRAY_BUFFER, batchVertexBuffer_);
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame.vertexBytes.size()), frame.vertexBytes.data(),
                     GL_STREAM_DRAW);
    if (cache_.attribBuffer == batchVertexBuffer_) cache_.attribBuffer = -1;
  }
  if (!frame.indices.empty()) {
    gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batchIndexBuffer_);
    gl_.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame.indices.size() * sizeof(uint16_t)),
                     frame.indices.data(), GL_STREAM_DRAW);
  }
  for (GfxVertexBuffer* buffer : frame.usedVertexBuffers) {
    if (!buffer->backendData) {
      auto* object = new GlVertexBufferObject();
      gl_.glGenBuffers(1, &object->buffer);
      buffer->backendData = object;
    }
    auto* object = static_cast<GlVertexBufferObject*>(buffer->backendData);
    // The version tells whether the vertices changed since the last upload. An empty buffer is
    // passed over and keeps its old version, so ExecuteDraw counts no vertices for one that was
    // never filled.
    if (object->version == buffer->version || buffer->vertices.empty()) continue;
    gl_.glBindBuffer(GL_ARRAY_BUFFER, object->buffer);
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer->vertices.size() * sizeof(GfxModelVertex)),
                     buffer->vertices.data(), GL_STATIC_DRAW);
    object->version = buffer->version;
    if (cache_.attribBuffer == object->buffer) cache_.attribBuffer = -1;
  }

  // Has to come before the commands, because draws bind ranges of the uploaded buffer.
  BuildUniformBlocks(frame);
  if (!uniformStaging_.empty()) {
    gl_.glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffer_);
    gl_.glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(uniformStaging_.size()), uniformStaging_.data(),
                     GL_STREAM_DRAW);
  }

  BindFramebuffer(backBufferFramebuffer_);
  currentTarget_ = nullptr;
  targetWidth_ = backBufferWidth_;
  targetHeight_ = backBufferHeight_;
  // Offsets of the last frame mean nothing in this one's uniform data, so the first draw binds
  // both ranges.
  boundVertexBlock_ = boundFragmentBlock_ = -1;
  skippedDrawLogged_ = false;

  for (size_t i = 0; i < frame.commands.size(); ++i) {
    const GfxCommand& c = frame.commands[i];
    switch (c.kind) {
      case kGfxCmdDraw: ExecuteDraw(frame, i); break;
      case kGfxCmdWarmUp:
        // Only builds the program, so that the first real draw with it does not have to wait for
        // the compiler.
        if (commandBlocks_[i].vertex >= 0) Program(c.preTransformed != 0, commandBlocks_[i].program);
        break;
      case kGfxCmdClear: ExecuteClear(c); break;
      case kGfxCmdSetRenderTarget: ExecuteSetTarget(c); break;
      case kGfxCmdBackdrop:
        // The copy reads from the bound framebuffer, so the command counts only while the back
        // buffer is the target. The storage must exist before it can be copied into.
        if (!currentTarget_) {
          EnsureBackdrop();
          gl_.glActiveTexture(GL_TEXTURE4);
          gl_.glBindTexture(GL_TEXTURE_2D, backdropTexture_);
          cache_.texture[4] = backdropTexture_;
          gl_.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, backBufferWidth_, backBufferHeight_);
        }
        break;
      default: break;
    }
  }

  if (present) Present(readback, vsync, stretch);
}

// Bit 1 of the flags clears colour and bit 2 depth; 3 clears both and neither bit does nothing.
void GlExecutor::ExecuteClear(const GfxCommand& c) {
  GLbitfield mask = 0;
  if (c.clearFlags & 1) {
    float rgba[4];
    GfxBackend_ColorToFloats(c.clearColor, rgba);
    gl_.glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    mask = GL_COLOR_BUFFER_BIT;
    if (c.clearFlags & 2) mask |= GL_DEPTH_BUFFER_BIT;
  } else if (c.clearFlags & 2) {
    mask = GL_DEPTH_BUFFER_BIT;
  } else {
    return;
  }
  const GfxScaledRect r = GfxBackend_ScaleRect(c.clearViewport, c.clearLogicalWidth, c.clearLogicalHeight,
                                               currentTarget_ == nullptr, targetWidth_, targetHeight_);
  if ((mask & GL_DEPTH_BUFFER_BIT) && !currentTarget_ && !depthStored_) {
    // Summed in 64 bits so that a huge rectangle cannot overflow. On a 1024x768 target, the
    // rectangle 0, 0, 1024, 768 is whole, while one starting at x = 1 with width 1000 is not.
    const bool whole = r.x <= 0 && r.y <= 0 && static_cast<int64_t>(r.x) + r.width >= targetWidth_ &&
                       static_cast<int64_t>(r.y) + r.height >= targetHeight_;
    if (whole) {
      // No storage exists yet, so the value is noted for EnsureDepth and the depth bit taken out.
      // If colour was not asked for, nothing is left to do.
      pendingDepth_ = c.clearZ;
      mask &= ~static_cast<GLbitfield>(GL_DEPTH_BUFFER_BIT);
      if (!mask) return;
    } else {
      // A partial clear cannot be remembered as one value, so the real buffer is made, filled with
      // the last whole clear, and then cleared in part below.
      EnsureDepth();
    }
  }
  if (mask & GL_DEPTH_BUFFER_BIT) {
    gl_.glClearDepth(c.clearZ);
    // glClear leaves depth untouched while the depth mask is off, as the last draw may have left
    // it.
    SetDepthMask(true);
  }
  SetScissor({r.x, r.y, r.width, r.height});
  gl_.glClear(mask);
}

void GlExecutor::ExecuteSetTarget(const GfxCommand& c) {
  if (!c.target) {
    BindFramebuffer(backBufferFramebuffer_);
    currentTarget_ = nullptr;
    targetWidth_ = backBufferWidth_;
    targetHeight_ = backBufferHeight_;
    return;
  }
  GfxTexture* r = Gfx_ResolveCube(c.target);
  GlTextureObject* object = GetTexture(r);
  // A face object draws into its parent cube, with its index held to the six framebuffer entries.
  // Other targets use entry 0.
  const int face = c.target->parent ? std::clamp(c.target->faceIndex, 0, 5) : 0;
  // Each face gets its framebuffer the first time it is drawn to and keeps it until
  // ReleaseTexture. All faces share the object's one depth buffer.
  if (!object->framebuffers[face]) {
    gl_.glGenFramebuffers(1, &object->framebuffers[face]);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, object->framebuffers[face]);
    cache_.framebuffer = object->framebuffers[face];
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, FaceTarget(r, face), object->texture, 0);
    if (object->depth) {
      gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, object->depth);
    }
    if (gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log_Print("gfx: render target %dx%d incomplete", r->width, r->height);
    }
  } else {
    BindFramebuffer(object->framebuffers[face]);
  }
  currentTarget_ = c.target;
  targetWidth_ = r->width;
  targetHeight_ = r->height;
}

// Checks the draw before touching any state, then sets only what differs from the cache, and
// draws. A refused draw leaves the state as it was.
void GlExecutor::ExecuteDraw(const GfxFrame& frame, size_t index) {
  const GfxCommand& c = frame.commands[index];
  const auto [vertexBlock, fragmentBlock, fragmentProgram] = commandBlocks_[index];
  if (vertexBlock < 0) return;  // no snapshot for it
  const GfxStateBlock* state = stateReader_.Read(frame.states, c.stateIndex);
  if (!state) return;
  const GfxStateBlock& s = *state;
  const bool pre = c.preTransformed != 0;

  GLuint source = batchVertexBuffer_;
  uint64_t bufferVertices = 0;
  if (c.vertexBuffer) {
    const auto* object = static_cast<const GlVertexBufferObject*>(c.vertexBuffer->backendData);
    source = object ? object->buffer : 0;
    // A version of 0 means nothing was ever uploaded, so the draw must not count on the vertices
    // held in memory.
    bufferVertices = object && object->version != 0 ? c.vertexBuffer->vertices.size() : 0;
  }
  const uint64_t available = GfxBackend_AvailableVertices(frame, c, true, bufferVertices);
  uint64_t base = 0;
  if (!GfxBackend_CheckDraw(frame, index, source != 0, available, true, &base, &skippedDrawLogged_)) return;

  const GLuint program = Program(pre, fragmentProgram);
  if (!program) return;
  // May bind the backdrop on whichever unit is active, so it has to run before the units are bound
  // below.
  if (!pre) EnsureBackdrop();
  UseProgram(program);

  const int blend = s.alphaBlendEnable ? 1 : 0;
  if (cache_.blend != blend) {
    if (blend) gl_.glEnable(GL_BLEND);
    else gl_.glDisable(GL_BLEND);
    cache_.blend = blend;
  }
  // The factors matter only while blending is on; the remembered ones stay true in between.
  if (blend) {
    const GLenum src = GlBlend(s.srcBlend), dst = GlBlend(s.destBlend);
    if (cache_.srcBlend != src || cache_.destBlend != dst) {
      gl_.glBlendFunc(src, dst);
      cache_.srcBlend = src;
      cache_.destBlend = dst;
    }
  }

  const int depthTest = s.zEnable ? 1 : 0;
  // With the depth test off OpenGL neither tests nor writes depth, so such draws do not need the
  // storage. Other render targets bring their own.
  if (depthTest && !currentTarget_) EnsureDepth();
  if (cache_.depthTest != depthTest) {
    if (depthTest) gl_.glEnable(GL_DEPTH_TEST);
    else gl_.glDisable(GL_DEPTH_TEST);
    cache_.depthTest = depthTest;
  }
  SetDepthMask(GfxBackend_DepthWrite(s));
  if (depthTest) {
    const GLenum func = GlCompare(s.zFunc);
    if (cache_.depthFunc != func) {
      gl_.glDepthFunc(func);
      cache_.depthFunc = func;
    }
  }

  // The image is upside down, so a triangle clockwise on the screen is an OpenGL front face.
  const GfxCull cull = GfxBackend_Cull(s.cullMode);
  const int cullValue = static_cast<int>(cull);
  if (cache_.cull != cullValue) {
    if (cull == GfxCull::kNone) {
      gl_.glDisable(GL_CULL_FACE);
    } else {
      gl_.glEnable(GL_CULL_FACE);
      gl_.glCullFace(cull == GfxCull::kClockwise ? GL_FRONT : GL_BACK);
    }
    cache_.cull = cullValue;
  }

  const GfxScaledRect v = GfxBackend_ScaleRect(s.viewport, s.logicalWidth, s.logicalHeight, currentTarget_ == nullptr,
                                               targetWidth_, targetHeight_);
  // Transformed vertices are already placed on the whole target, so the viewport covers all of it
  // with a depth range of 0 to 1; the state's own viewport then limits them only through the
  // scissor.
  const int32_t viewport[4] = {pre ? 0 : v.x, pre ? 0 : v.y, std::max(pre ? targetWidth_ : v.width, 0),
                               std::max(pre ? targetHeight_ : v.height, 0)};
  if (!std::equal(viewport, viewport + 4, cache_.viewport)) {
    gl_.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    std::copy(viewport, viewport + 4, cache_.viewport);
  }
  const double depthRange[2] = {pre ? 0.0 : v.minZ, pre ? 1.0 : v.maxZ};
  if (depthRange[0] != cache_.depthRange[0] || depthRange[1] != cache_.depthRange[1]) {
    gl_.glDepthRange(depthRange[0], depthRange[1]);
    cache_.depthRange[0] = depthRange[0];
    cache_.depthRange[1] = depthRange[1];
  }
  SetScissor({v.x, v.y, v.width, v.height});

  if (vertexBlock != boundVertexBlock_) {
    gl_.glBindBufferRange(GL_UNIFORM_BUFFER, 0, uniformBuffer_, static_cast<GLintptr>(vertexBlock), kVertexBlockSize);
    boundVertexBlock_ = vertexBlock;
  }
  if (fragmentBlock != boundFragmentBlock_) {
    gl_.glBindBufferRange(GL_UNIFORM_BUFFER, 1, uniformBuffer_, static_cast<GLintptr>(fragmentBlock),
                          kFragmentBlockSize);
    boundFragmentBlock_ = fragmentBlock;
  }

  GfxSlotBinding slots[kGfxSamplerSlots];
  GfxBackend_BindSlots(s, slots);
  for (int unit = 0; unit < kGfxSamplerSlots; ++unit) {
    const GfxSlotBinding& b = slots[unit];
    // A slot without a texture still gets one of the right kind, because a cube sampler and a
    // plain one need different targets: the backdrop for its own slot, white for the others.
    GLuint name = unit == kGfxBackdropSlot ? backdropTexture_ : b.cube ? whiteTextureCube_ : whiteTexture2D_;
    if (b.texture) name = GetTexture(b.texture)->texture;
    BindUnit(unit, b.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, name, GetSampler(b.sampler));
  }

  const int layout = pre ? 1 : 0;
  // An attribute pointer remembers the buffer bound when it was set, so a change of buffer needs
  // new pointers even if the layout stays the same.
  if (cache_.attribBuffer != source || cache_.attribLayout != layout) {
    gl_.glBindBuffer(GL_ARRAY_BUFFER, source);
    if (pre) {
      // A transformed vertex takes 32 bytes: a position of four floats (16), two colours of four
      // bytes each (8) and one pair of coordinates (8).
      gl_.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, ByteOffset(0));
      gl_.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 32, ByteOffset(16));
      gl_.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 32, ByteOffset(20));
      gl_.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 32, ByteOffset(24));
      // Attributes stay enabled: the model layout's last two are pointed into this
      // buffer too, so they never name a buffer that has gone.
      gl_.glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 32, ByteOffset(24));
      gl_.glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, 32, ByteOffset(24));
    } else {
      // A model vertex takes 48 bytes: two vectors of three floats (24), two colours (8) and two
      // pairs of coordinates (16).
      gl_.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 48, ByteOffset(0));
      gl_.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 48, ByteOffset(12));
      gl_.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 48, ByteOffset(24));
      gl_.glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 48, ByteOffset(28));
      gl_.glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 48, ByteOffset(32));
      gl_.glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, 48, ByteOffset(40));
    }
    for (GLuint a = 0; a < (pre ? 4u : 6u); ++a) gl_.glEnableVertexAttribArray(a);
    cache_.attribBuffer = source;
    cache_.attribLayout = layout;
  }

  const GLenum mode = GlPrimitive(c.primitiveType);
  if (c.indexStart == kGfxNoIndices) {
    gl_.glDrawArrays(mode, static_cast<GLint>(base), static_cast<GLsizei>(c.vertexCount));
  } else {
    // Indices are two bytes each, so indexStart 300 lies at byte 600. The base is added to each
    // index as it is read.
    gl_.glDrawElementsBaseVertex(mode, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_SHORT,
                                 ByteOffset(static_cast<size_t>(c.indexStart) * 2), static_cast<GLint>(base));
  }
}

// Serves read-backs and the frame capture from the back buffer first, then shows the picture. A
// hidden window therefore still delivers both.
void GlExecutor::Present(GfxReadback& readback, bool vsync, bool stretch) {
  PollReadbacks(readback);
  // The frame may have ended on another render target, and both the reads and the blit take the
  // back buffer as their source.
  BindFramebuffer(backBufferFramebuffer_);

  GfxRect rect;
  if (GfxBackend_ReadbackRect(readback, backBufferWidth_, backBufferHeight_, &rect)) {
    // If no slot is free, one still waiting may be finished here, which can block until its pixels
    // arrive.
    const int index =
        GfxBackend_AcquireReadbackSlot(readbackSlots_, [&](int slot) { FinishReadback(slot, readback); });
    ReadbackSlot& slot = readbackSlots_[index];
    gl_.glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.packBuffer);
    gl_.glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(rect.width) * rect.height * 4, nullptr,
                     GL_STREAM_READ);
    // The image is stored top row first, so y counts from the top.
    gl_.glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl_.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Placed after the read, so once it signals the pixels are in the buffer. Until then the slot
    // counts as busy.
    slot.fence = gl_.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    slot.serial = ++readbackSerial_;
    slot.width = rect.width;
    slot.height = rect.height;
    readback.requested = 0;
  }

  if (Gfx_FrameCaptureWanted()) {
    // Reads straight into memory, which works only with no pack buffer bound, and waits for all
    // drawing to finish.
    std::vector<uint32_t> pixels(static_cast<size_t>(backBufferWidth_) * static_cast<size_t>(backBufferHeight_));
    gl_.glReadPixels(0, 0, backBufferWidth_, backBufferHeight_, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    Gfx_HashFrame(pixels.data(), backBufferWidth_, backBufferHeight_);
  } else {
    Gfx_SkipFrameCapture();
  }

  if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) {
    // Nothing is swapped here, so no vertical sync slows the loop; the pause holds it to about 60
    // frames a second.
    SDL_Delay(16);
    return;
  }
  const int interval = vsync ? 1 : 0;
  if (interval != swapInterval_) {
    SDL_GL_SetSwapInterval(interval);
    swapInterval_ = interval;
  }
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSizeInPixels(window_, &windowWidth, &windowHeight);
  GfxBackend_NoteShownSize(windowWidth, windowHeight, backBufferWidth_, backBufferHeight_, &shownWidth_, &shownHeight_);
  // The rectangle counts from the top of the window, but OpenGL counts from the bottom. In a
  // window 600 high, with d.y = 50 and a height of 500, row 0 goes to 600 - 50 = 550 and the last
  // row ends at 50.
  const GfxRect d = GfxBackend_PresentRect(windowWidth, windowHeight, backBufferWidth_, backBufferHeight_, stretch);

  // The scissor would cut both the clear and the blit to the last draw's rectangle.
  gl_.glDisable(GL_SCISSOR_TEST);
  // Only the draw side moves to the window; the read side stays on the back buffer for the blit.
  gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl_.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl_.glClear(GL_COLOR_BUFFER_BIT);
  // Rows reversed: the upside-down image comes out the right way up.
  gl_.glBlitFramebuffer(0, 0, backBufferWidth_, backBufferHeight_, d.x, windowHeight - d.y, d.x + d.width,
                        windowHeight - d.y - d.height, GL_COLOR_BUFFER_BIT, smoothScaling_ ? GL_LINEAR : GL_NEAREST);
  SDL_GL_SwapWindow(window_);
  gl_.glEnable(GL_SCISSOR_TEST);
  // The read and draw bindings now differ, which one remembered name cannot express, so the next
  // BindFramebuffer has to bind both again.
  cache_.framebuffer = -1;
}
