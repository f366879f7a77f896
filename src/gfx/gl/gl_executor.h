// The OpenGL 3.3 core back end. Internal to the graphics unit (and its tests).
#pragma once

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gfx/backend/gfx_backend_state.h"
#include "gfx/backend/gfx_fragment_programs.h"
#include "gfx/gfx_internal.h"

// Every OpenGL function the back end uses, in lookup order.
#define SKV_GL_FUNCTIONS(X)                                                                             \
  X(glGetString, const GLubyte*, (GLenum))                                                              \
  X(glGetStringi, const GLubyte*, (GLenum, GLuint))                                                     \
  X(glGetIntegerv, void, (GLenum, GLint*))                                                              \
  X(glGetFloatv, void, (GLenum, GLfloat*))                                                              \
  X(glGetError, GLenum, (void))                                                                         \
  X(glEnable, void, (GLenum))                                                                           \
  X(glDisable, void, (GLenum))                                                                          \
  X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))                                                 \
  X(glScissor, void, (GLint, GLint, GLsizei, GLsizei))                                                  \
  X(glDepthRange, void, (GLdouble, GLdouble))                                                           \
  X(glClearColor, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                           \
  X(glClearDepth, void, (GLdouble))                                                                     \
  X(glClear, void, (GLbitfield))                                                                        \
  X(glColorMask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                                    \
  X(glDepthMask, void, (GLboolean))                                                                     \
  X(glDepthFunc, void, (GLenum))                                                                        \
  X(glBlendFunc, void, (GLenum, GLenum))                                                                \
  X(glCullFace, void, (GLenum))                                                                         \
  X(glFrontFace, void, (GLenum))                                                                        \
  X(glPixelStorei, void, (GLenum, GLint))                                                               \
  X(glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                        \
  X(glFinish, void, (void))                                                                             \
  X(glGenTextures, void, (GLsizei, GLuint*))                                                            \
  X(glDeleteTextures, void, (GLsizei, const GLuint*))                                                   \
  X(glBindTexture, void, (GLenum, GLuint))                                                              \
  X(glActiveTexture, void, (GLenum))                                                                    \
  X(glTexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))   \
  X(glTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
  X(glCompressedTexImage2D, void, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*)) \
  X(glTexParameteri, void, (GLenum, GLenum, GLint))                                                     \
  X(glGetTexImage, void, (GLenum, GLint, GLenum, GLenum, void*))                                        \
  X(glCopyTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))           \
  X(glGenSamplers, void, (GLsizei, GLuint*))                                                            \
  X(glDeleteSamplers, void, (GLsizei, const GLuint*))                                                   \
  X(glBindSampler, void, (GLuint, GLuint))                                                              \
  X(glSamplerParameteri, void, (GLuint, GLenum, GLint))                                                 \
  X(glSamplerParameterf, void, (GLuint, GLenum, GLfloat))                                               \
  X(glGenBuffers, void, (GLsizei, GLuint*))                                                             \
  X(glDeleteBuffers, void, (GLsizei, const GLuint*))                                                    \
  X(glBindBuffer, void, (GLenum, GLuint))                                                               \
  X(glBufferData, void, (GLenum, GLsizeiptr, const void*, GLenum))                                      \
  X(glBindBufferRange, void, (GLenum, GLuint, GLuint, GLintptr, GLsizeiptr))                            \
  X(glMapBufferRange, void*, (GLenum, GLintptr, GLsizeiptr, GLbitfield))                                \
  X(glUnmapBuffer, GLboolean, (GLenum))                                                                 \
  X(glGenVertexArrays, void, (GLsizei, GLuint*))                                                        \
  X(glDeleteVertexArrays, void, (GLsizei, const GLuint*))                                               \
  X(glBindVertexArray, void, (GLuint))                                                                  \
  X(glEnableVertexAttribArray, void, (GLuint))                                                          \
  X(glVertexAttribPointer, void, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))              \
  X(glDrawArrays, void, (GLenum, GLint, GLsizei))                                                       \
  X(glDrawElementsBaseVertex, void, (GLenum, GLsizei, GLenum, const void*, GLint))                      \
  X(glGenFramebuffers, void, (GLsizei, GLuint*))                                                        \
  X(glDeleteFramebuffers, void, (GLsizei, const GLuint*))                                               \
  X(glBindFramebuffer, void, (GLenum, GLuint))                                                          \
  X(glFramebufferTexture2D, void, (GLenum, GLenum, GLenum, GLuint, GLint))                              \
  X(glFramebufferRenderbuffer, void, (GLenum, GLenum, GLenum, GLuint))                                  \
  X(glCheckFramebufferStatus, GLenum, (GLenum))                                                         \
  X(glBlitFramebuffer, void, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum)) \
  X(glGenRenderbuffers, void, (GLsizei, GLuint*))                                                       \
  X(glDeleteRenderbuffers, void, (GLsizei, const GLuint*))                                              \
  X(glBindRenderbuffer, void, (GLenum, GLuint))                                                         \
  X(glRenderbufferStorage, void, (GLenum, GLenum, GLsizei, GLsizei))                                    \
  X(glCreateShader, GLuint, (GLenum))                                                                   \
  X(glShaderSource, void, (GLuint, GLsizei, const GLchar* const*, const GLint*))                        \
  X(glCompileShader, void, (GLuint))                                                                    \
  X(glGetShaderiv, void, (GLuint, GLenum, GLint*))                                                      \
  X(glGetShaderInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                                     \
  X(glDeleteShader, void, (GLuint))                                                                     \
  X(glCreateProgram, GLuint, (void))                                                                    \
  X(glAttachShader, void, (GLuint, GLuint))                                                             \
  X(glDetachShader, void, (GLuint, GLuint))                                                             \
  X(glLinkProgram, void, (GLuint))                                                                      \
  X(glGetProgramiv, void, (GLuint, GLenum, GLint*))                                                     \
  X(glGetProgramInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                                    \
  X(glDeleteProgram, void, (GLuint))                                                                    \
  X(glUseProgram, void, (GLuint))                                                                       \
  X(glGetUniformBlockIndex, GLuint, (GLuint, const GLchar*))                                            \
  X(glUniformBlockBinding, void, (GLuint, GLuint, GLuint))                                              \
  X(glGetUniformLocation, GLint, (GLuint, const GLchar*))                                               \
  X(glUniform1i, void, (GLint, GLint))                                                                  \
  X(glFenceSync, GLsync, (GLenum, GLbitfield))                                                          \
  X(glClientWaitSync, GLenum, (GLsync, GLbitfield, GLuint64))                                           \
  X(glDeleteSync, void, (GLsync))

// One pointer per X line of the list above, made by the macro, so a new OpenGL function needs a
// new X line and no change here. The pointers start out null and cannot be called until
// GlExec_LoadFunctions has filled them.
struct GlFunctions {
// APIENTRY puts the platform's OpenGL calling convention into the pointer type. Without it, calls
// on 32-bit Windows would use the wrong convention and upset the stack.
#define SKV_GL_MEMBER(name, ret, args) ret(APIENTRY* name) args = nullptr;
  SKV_GL_FUNCTIONS(SKV_GL_MEMBER)
#undef SKV_GL_MEMBER
};
// Equals the number of X lines in the list. It is written by hand rather than derived, so adding
// or removing a function means changing it too.
constexpr int kGlFunctionCount = 83;

// Looks every function up (all of them, even after a miss), logging each missing one.
bool GlExec_LoadFunctions(GlFunctions* gl, SDL_FunctionPointer (*lookup)(const char* name));
// Logs the version line; false, with its own line, below 3.3.
bool GlExec_CheckVersion(int major, int minor, const char* renderer, const char* version);

// The OpenGL values for one sampler description, kept apart from the calls that create a sampler.
// There is one wrap mode rather than one per axis.
struct GlSamplerParams {
  GLint minFilter, magFilter, wrap;
  float anisotropy;  // 0: not set
};
// Takes the limit and the setting as arguments and no GlFunctions, so the mapping can be worked
// out, and tested, without a context.
GlSamplerParams GlExec_SamplerParams(const GfxSamplerDesc& desc, float maxAnisotropy, int32_t anisotropy);

// What the back end keeps for one GfxTexture. The members are plain OpenGL names, where 0 means
// not made. There is no destructor, so deleting the struct alone leaks the names: they must be
// deleted through the executor while its context is alive.
struct GlTextureObject {
  GLuint texture = 0;
  GLuint depth = 0;  // render targets
  // A framebuffer attaches one cube face at a time for drawing, so there is room for one per face.
  GLuint framebuffers[6] = {};
  uint8_t compressed = 0;
  uint8_t allocated = 0;
};

// The OpenGL counterpart of one GfxVertexBuffer. As with textures, the name must be deleted
// through the executor, because the struct does not do it.
struct GlVertexBufferObject {
  GLuint buffer = 0;
  uint32_t version = 0;
};

// Owns one context, the objects made in it and a copy of the state last set. The constructor
// stores the window and nothing else, so no OpenGL call is made until a later call sets the
// context up. The objects are bound to that context and cannot outlive it.
class GlExecutor : public GfxExecutor {
 public:
  // `window` replaces the host's window (tests draw into one of their own).
  explicit GlExecutor(SDL_Window* window = nullptr) : ownWindow_(window) {}
  ~GlExecutor() override;
  bool SetMode(int width, int height, bool fullscreen) override;
  void SetFullscreen(bool fullscreen) override;
  void ExecuteFrame(const GfxFrame& frame, const std::vector<GfxTexture*>& textures, GfxReadback& readback,
                    bool present, bool vsync, bool stretch) override;
  void ReleaseTexture(GfxTexture* texture) override;
  void ReleaseVertexBuffer(GfxVertexBuffer* buffer) override;
  void DownloadTexture(GfxTexture* texture) override;
  void PollReadbacks(GfxReadback& readback) override;

  GlTextureObject* GetTexture(GfxTexture* texture);
  GLuint GetSampler(const GfxSamplerDesc& desc);
  bool HasExtension(const char* name) const;
  GLuint BuildProgram(const char* vertexSource, const char* fragmentSource);
  // The program for a draw whose fragment program is `id` (0: the general one).
  GLuint Program(bool screen, uint32_t id);
  void EnsureBackdrop();
  void EnsureDepth();
  void UploadTexture(GfxTexture* texture, GlTextureObject* object);

  const GlFunctions& gl() const { return gl_; }
  bool hasContext() const { return context_ != nullptr; }
  SDL_GLContext context() const { return context_; }
  GLuint backBufferFramebuffer() const { return backBufferFramebuffer_; }
  int32_t swapInterval() const { return swapInterval_; }
  // Reads the cache and not the driver. While the cached value is unknown, its -1 converts to
  // 4294967295 here.
  GLuint currentProgram() const { return cache_.program; }
  uint8_t hasS3tc = 0;  // tests clear it to take the decoding path
  GfxKeyedPrograms keyedPrograms = GfxKeyedPrograms::kAfterWorld;  // tests choose
  size_t KeyedProgramCount() const;  // the keyed programs built so far

 private:
  // One read-back under way. The pixels are copied into packBuffer in the GPU's own time and the
  // fence tells when they can be mapped without a stall. The size is kept with them because the
  // next request may ask for another one.
  struct ReadbackSlot {
    GLuint packBuffer = 0;
    // A GLsync is an opaque pointer and not an integer name, so null and not 0 is its empty value.
    GLsync fence = nullptr;
    uint64_t serial = 0;
    int32_t width = 0, height = 0;
  };

  bool SetUpContext();
  bool SetUpObjects();
  void ShowCleared(bool fullscreen);
  void ReleaseContext();
  bool DefineBackBuffer(int width, int height);
  void FinishReadback(int slot, GfxReadback& readback);
  void Present(GfxReadback& readback, bool vsync, bool stretch);
  void ExecuteClear(const GfxCommand& command);
  void ExecuteSetTarget(const GfxCommand& command);
  void ExecuteDraw(const GfxFrame& frame, size_t index);
  void BuildUniformBlocks(const GfxFrame& frame);

  // This helper and the ones after it work together with cache_. A direct call through gl_ that
  // changes a cached state has to be followed by the matching invalidation, or a later change
  // could be skipped as already made.
  void UseProgram(GLuint program);
  void BindFramebuffer(GLuint framebuffer);
  void SetDepthMask(bool on);
  void SetScissor(const GfxRect& rect);
  void BindUnit(int unit, GLenum target, GLuint texture, GLuint sampler);
  void InvalidateTextureCaches();
  // Needed when OpenGL state may have changed behind cache_, for instance with a new context,
  // whose state starts from the defaults and not from what was last set.
  void InvalidateCaches();

  // The window asked for at construction, null for the host's. It stays apart from window_, the
  // one in use, which is null until set-up has chosen it.
  SDL_Window* ownWindow_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GlFunctions gl_{};
  // The general programs: world (built when first needed) and screen space (at the mode).
  GLuint programs_[2] = {};
  // A name of 0 in programs_ cannot tell a program that is not built yet from one whose build
  // failed. This flag does, so that a failed build need not be tried again at the next draw.
  bool programFailed_[2] = {};
  // The keyed programs, world and screen space, by fragment program id - 1; built at
  // their first draw.
  struct KeyedProgram {
    // Stays 0 until the build succeeds; failed tells a build that went wrong from one that was not
    // tried.
    GLuint program = 0;
    bool failed = false;
  };
  // Id 0 is the general program and has no entry, hence the offset of one: id 3 is element 2.
  std::vector<KeyedProgram> keyed_[2];
  // The ids it gives out index keyed_, so its entries must keep their places for as long as
  // programs built from them are in use.
  GfxFragmentProgramTable fragmentPrograms_;
  bool worldDrawn_ = false;
  // The core profile refuses to draw without a vertex array object bound, so one must exist before
  // the first draw.
  GLuint vertexArray_ = 0;
  GLuint batchVertexBuffer_ = 0, batchIndexBuffer_ = 0, uniformBuffer_ = 0;
  GLuint backBufferFramebuffer_ = 0;
  GLuint backBufferColor_ = 0;
  GLuint backBufferDepth_ = 0;
  // The back buffer's depth gets storage at the first draw that tests depth; until then
  // whole-buffer depth clears are only remembered.
  bool depthStored_ = false;
  // Double like the argument of glClearDepth. It holds the depth of a remembered clear, which has
  // to be applied once the storage exists, because new storage has undefined contents.
  double pendingDepth_ = 0.0;
  GLuint backdropTexture_ = 0;
  bool backdropStored_ = false;  // storage is made at the first draw that may read it
  int32_t backBufferWidth_ = 0, backBufferHeight_ = 0;
  // For samplers that have no texture of their own: an incomplete texture reads as black, while
  // white leaves a multiplied colour unchanged. There are two because a cube sampler cannot read a
  // 2D texture.
  GLuint whiteTexture2D_ = 0, whiteTextureCube_ = 0;
  // glBindBufferRange accepts a uniform block only at a multiple of the driver's alignment. With
  // 256, a block of 300 bytes at offset 0 puts the next one at 512.
  int32_t uniformAlignment_ = 256;
  // One byte holds the whole key, so the map cannot grow past 256 samplers. Whatever shapes a
  // sampler without going into that byte must stay the same while the entries live.
  std::unordered_map<uint8_t, GLuint> samplers_;
  float maxAnisotropy_ = 0.0f;
  int32_t anisotropy_ = 1;
  int32_t smoothScaling_ = 1;
  // SDL's swap intervals are -1, 0 and 1, so -2 equals none of them and the first interval asked
  // for counts as a change.
  int32_t swapInterval_ = -2;
  int32_t shownWidth_ = 0, shownHeight_ = 0;
  ReadbackSlot readbackSlots_[kGfxReadbackSlots];
  // Counts upwards in 64 bits, so it does not wrap in practice and a larger serial means a later
  // read-back.
  uint64_t readbackSerial_ = 0;
  // Kept between frames so that its allocation is used again instead of being made anew for each
  // batch.
  std::vector<uint8_t> uniformStaging_;
  std::vector<uint8_t> scratch_;  // one converted level
  struct CommandBlocks {
    // Signed, since 0 is a valid offset and could not mean none.
    int64_t vertex, fragment;  // offsets in the uniform buffer; -1: none
    uint32_t program;          // fragment program id
  };
  std::vector<CommandBlocks> commandBlocks_;
  GfxStateReader stateReader_;  // the snapshot of the draw being prepared or run
  bool skippedDrawLogged_ = false;

  // Last state given to OpenGL; -1 is unknown.
  struct Caches {
    // 64 bits hold a full 32-bit OpenGL name and still leave -1 as a value no name has. 0 would
    // not do for unknown, because it is a real state: nothing bound.
    int64_t program = -1;
    int64_t framebuffer = -1;
    // glVertexAttribPointer records the buffer bound at the time of the call. A new buffer
    // therefore needs the pointers set again even when the layout is unchanged, which is why both
    // are remembered.
    int64_t attribBuffer = -1;
    int attribLayout = -1;
    int blend = -1;
    int64_t srcBlend = -1, destBlend = -1;
    int depthTest = -1, depthMask = -1;
    int64_t depthFunc = -1;
    int cull = -1;
    // OpenGL rejects negative widths and heights, so these values equal no viewport in use and the
    // first one is set.
    int32_t viewport[4] = {-1, -1, -1, -1};
    int32_t scissor[4] = {-1, -1, -1, -1};
    // glDepthRange clamps to between 0 and 1, so -1.0 matches no range in use.
    double depthRange[2] = {-1.0, -1.0};
    // Each -1 is written out because a shorter list would fill the rest with 0, which would claim
    // that nothing is bound to those units. The sampler array below needs the same length.
    int64_t texture[7] = {-1, -1, -1, -1, -1, -1, -1};
    int64_t sampler[7] = {-1, -1, -1, -1, -1, -1, -1};
  } cache_;

  // Per call: the textures and current target while walking the commands.
  GfxTexture* currentTarget_ = nullptr;
  int32_t targetWidth_ = 0, targetHeight_ = 0;
  // Offsets of the uniform blocks bound last. -1 matches no real offset, so the next draw that has
  // a block binds it.
  int64_t boundVertexBlock_ = -1, boundFragmentBlock_ = -1;
};

// Creates the executor for a window of the caller's rather than the host's.
GfxExecutor* GlExec_CreateForWindow(SDL_Window* window);
