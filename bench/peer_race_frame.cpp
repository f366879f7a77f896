/*
 * Draws a fixed list of triangle batches through OpenGL into a hidden window. Open does the costly
 * work once: it makes the context, fetches the GL functions, builds two programs, uploads the
 * images and packs the vertices of all draws into one static buffer. Render then walks the batches
 * in the order given and touches GL state only where a batch differs from the one before. It
 * relies on the vertex array, blend function, depth function and viewport that Open left set, so
 * Open must have succeeded first.
 */
#include "peer_race_frame.h"

#include <SDL3/SDL_opengl.h>

#include <cstdio>

namespace peer {

namespace {

// One list, expanded once into the members of Functions and once into the loads in Open, so a new
// function needs a single line here. decltype only takes the type of the header's declaration and
// makes no reference to the function itself, so these entries need no GL library at link time.
#define PEER_GL(X)                                                                      \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                              \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                              \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                            \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                            \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                              \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                              \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                  \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                  \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                  \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                                  \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                        \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                        \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                        \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                            \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                  \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                                    \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                            \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                            \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                  \
  X(decltype(&::glGenTextures), glGenTextures)                                   \
  X(decltype(&::glDeleteTextures), glDeleteTextures)                          \
  X(decltype(&::glBindTexture), glBindTexture)                                     \
  X(decltype(&::glTexImage2D), glTexImage2D) \
  X(decltype(&::glTexParameteri), glTexParameteri)                            \
  X(decltype(&::glDrawArrays), glDrawArrays)                              \
  X(decltype(&::glEnable), glEnable)                                                  \
  X(decltype(&::glDisable), glDisable)                                                 \
  X(decltype(&::glBlendFunc), glBlendFunc)                                       \
  X(decltype(&::glDepthFunc), glDepthFunc)                                               \
  X(decltype(&::glClearColor), glClearColor)                  \
  X(decltype(&::glClear), glClear)                                               \
  X(decltype(&::glViewport), glViewport)                        \
  X(decltype(&::glFinish), glFinish)

#define PEER_DECLARE(type, name) type name = nullptr;
struct Functions {
  PEER_GL(PEER_DECLARE)
};
#undef PEER_DECLARE
// Shared by every RaceFrame: each Open that gets a context fills it again.
Functions gl;

// The colour arrives as the bytes of an ARGB word, which on a little-endian machine lie as B, G,
// R, A; zyxw puts red first again. 0xFFFF0000 is read as (0, 0, 1, 1) and becomes (1, 0, 0, 1),
// opaque red.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
out vec4 vColour;
out vec2 vUv;
void main() {
  vColour = colour.zyxw;
  vUv = uv;
  gl_Position = vec4(position, 1.0);
}
)";

constexpr const char* kFragment = R"(#version 330 core
uniform sampler2D image;
in vec4 vColour;
in vec2 vUv;
out vec4 colour;
void main() { colour = texture(image, vUv) * vColour; }
)";

// Both images are sampled at the same uv, and alpha is multiplied along with the colour.
constexpr const char* kFragment2 = R"(#version 330 core
uniform sampler2D image;
uniform sampler2D image2;
in vec4 vColour;
in vec2 vUv;
out vec4 colour;
void main() { colour = texture(image, vUv) * vColour * texture(image2, vUv); }
)";

}  // namespace

// Images and vertices are copied into GL objects, so the caller's vectors need not outlive the
// call.
bool RaceFrame::Open(int width, int height, const std::vector<Image>& images, const std::vector<peer::Draw>& draws) {
  width_ = width;
  height_ = height;
  // SDL reads these attributes when it creates the window and context, so they have to come first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  window_ = SDL_CreateWindow("peer", width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  context_ = window_ ? SDL_GL_CreateContext(window_) : nullptr;
  if (!context_) {
    std::fprintf(stderr, "peer: no OpenGL 3.3 window: %s\n", SDL_GetError());
    return false;
  }
  bool loaded = true;
// A missing function does not stop the loading, so one run names all that are missing.
#define PEER_LOAD(type, name)                                                 \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));             \
  if (!gl.name) {                                                             \
    std::fprintf(stderr, "peer: %s is missing\n", #name);                     \
    loaded = false;                                                           \
  }
  PEER_GL(PEER_LOAD)
#undef PEER_LOAD
  if (!loaded) return false;

  // Gives 0, which is no shader's name, when the source does not compile.
  const auto compile = [](GLenum type, const char* source) {
    const GLuint shader = gl.glCreateShader(type);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0u;
  };
  const char* fragments[2] = {kFragment, kFragment2};
  for (int i = 0; i < 2; ++i) {
    programs_[i] = gl.glCreateProgram();
    gl.glAttachShader(programs_[i], compile(GL_VERTEX_SHADER, kVertex));
    gl.glAttachShader(programs_[i], compile(GL_FRAGMENT_SHADER, fragments[i]));
    gl.glLinkProgram(programs_[i]);
    GLint linked = 0;
    gl.glGetProgramiv(programs_[i], GL_LINK_STATUS, &linked);
    if (!linked) {
      std::fprintf(stderr, "peer: the program did not build\n");
      return false;
    }
    // glUniform1i writes to the program in use, hence the glUseProgram first. The first program
    // has no image2: its location is -1, which GL ignores.
    gl.glUseProgram(programs_[i]);
    gl.glUniform1i(gl.glGetUniformLocation(programs_[i], "image"), 0);
    gl.glUniform1i(gl.glGetUniformLocation(programs_[i], "image2"), 1);
  }

  // Textures are stored in the order of the images, so a draw's image index also indexes
  // textures_.
  for (const Image& image : images) {
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                    image.argb.data());
    // Only level 0 is uploaded. The default minifying filter wants mipmaps and would leave the
    // texture incomplete.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    textures_.push_back(texture);
  }

  std::vector<Vertex> all;
  for (const peer::Draw& d : draws) {
    // The batch starts where the buffer ends so far, so it is recorded before the insert. Draws of
    // 6 and 3 vertices give first 0 and 6, and 3 triangles in total.
    batches_.push_back({static_cast<int>(all.size()), static_cast<int>(d.triangles.size()), d.texture, d.texture2,
                        d.blend, d.depthTest});
    all.insert(all.end(), d.triangles.begin(), d.triangles.end());
  }
  triangleCount_ = all.size() / 3;
  gl.glGenVertexArrays(1, &vertexArray_);
  // The vertex array records the attribute setup below, and each attribute keeps the buffer bound
  // at that moment, so both are bound before it.
  gl.glBindVertexArray(vertexArray_);
  gl.glGenBuffers(1, &buffer_);
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(Vertex)), all.data(), GL_STATIC_DRAW);
  gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  // The colour follows three floats, at byte 12, and uv follows it at 16. GL_TRUE scales the bytes
  // 0 to 255 to 0 to 1.
  gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
  gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
  for (GLuint i = 0; i < 3; ++i) gl.glEnableVertexAttribArray(i);
  gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // With LEQUAL a later draw at exactly the same depth still shows over an earlier one.
  gl.glDepthFunc(GL_LEQUAL);
  gl.glViewport(0, 0, width_, height_);
  return true;
}

void RaceFrame::Close() {
  if (context_) {
    // The deletes act on the current context, which may be another one by now.
    SDL_GL_MakeCurrent(window_, context_);
    if (!textures_.empty()) gl.glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
    gl.glDeleteBuffers(1, &buffer_);
    gl.glDeleteVertexArrays(1, &vertexArray_);
    for (uint32_t program : programs_) gl.glDeleteProgram(program);
    SDL_GL_DestroyContext(context_);
  }
  if (window_) SDL_DestroyWindow(window_);
  // With both pointers null, a second Close does nothing.
  context_ = nullptr;
  window_ = nullptr;
}

void RaceFrame::Render() {
  SDL_GL_MakeCurrent(window_, context_);
  gl.glClearColor(0, 0, 0, 1);
  gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The previous Render left the state of its last batch behind, so GL is set to match these flags
  // before they are used to skip calls.
  bool blend = false, depth = false;
  gl.glDisable(GL_BLEND);
  gl.glDisable(GL_DEPTH_TEST);
  // -1 matches no program and no image index, so the first batch sets its own.
  int texture = -1, texture2 = -1, program = -1;
  for (const Batch& b : batches_) {
    const int p = b.texture2 >= 0 ? 1 : 0;
    if (p != program) {
      gl.glUseProgram(programs_[p]);
      program = p;
    }
    // A batch without a second texture leaves unit 1 as it is, since its program does not sample
    // it; texture2 stays true for the next batch that does.
    if (b.texture2 >= 0 && b.texture2 != texture2) {
      gl.glActiveTexture(GL_TEXTURE1);
      gl.glBindTexture(GL_TEXTURE_2D, textures_[static_cast<size_t>(b.texture2)]);
      // Back to unit 0, because the bind of the first texture below goes to whichever unit is
      // active.
      gl.glActiveTexture(GL_TEXTURE0);
      texture2 = b.texture2;
    }
    if (b.blend != blend) {
      if (b.blend) gl.glEnable(GL_BLEND);
      else gl.glDisable(GL_BLEND);
      blend = b.blend;
    }
    if (b.depthTest != depth) {
      if (b.depthTest) gl.glEnable(GL_DEPTH_TEST);
      else gl.glDisable(GL_DEPTH_TEST);
      depth = b.depthTest;
    }
    if (b.texture != texture) {
      gl.glBindTexture(GL_TEXTURE_2D, textures_[static_cast<size_t>(b.texture)]);
      texture = b.texture;
    }
    gl.glDrawArrays(GL_TRIANGLES, b.first, b.count);
  }
  // Without this the call could return with the drawing still queued, and a timing around it would
  // miss that work.
  gl.glFinish();
}

}  // namespace peer
