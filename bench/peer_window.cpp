// The peers of the start-up benchmark, plain SDL programs that say so on stderr once they
// have presented, then wait to be ended:
//  - bare: opens an OpenGL 3.3 window, clears it and presents once;
//  - --textured: as well compiles one program of the game's own kind and size (its screen
//    vertex program and its general fragment program), uploads one 256 x 256 texture and
//    draws one textured quad: what the game cannot do without before its title;
//  - --screen (with either): the window covers the screen, as the game's does by default,
//    so that both present the same number of pixels (a 640 x 480 window otherwise).
#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

#include "gfx/shaders_generated.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "peer: %s: %s\n", what, SDL_GetError());
  return 1;
}

template <class F>
bool Load(F& f, const char* name) {
  f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
  return f != nullptr;
}

// One program, one texture, one quad; false (with a line on stderr) when any step fails.
bool DrawTextured() {
  PFNGLCREATESHADERPROC createShader;
  PFNGLSHADERSOURCEPROC shaderSource;
  PFNGLCOMPILESHADERPROC compileShader;
  PFNGLGETSHADERIVPROC getShaderiv;
  PFNGLCREATEPROGRAMPROC createProgram;
  PFNGLATTACHSHADERPROC attachShader;
  PFNGLLINKPROGRAMPROC linkProgram;
  PFNGLGETPROGRAMIVPROC getProgramiv;
  PFNGLUSEPROGRAMPROC useProgram;
  PFNGLGETUNIFORMLOCATIONPROC uniformLocation;
  PFNGLUNIFORM1IPROC uniform1i;
  PFNGLGENBUFFERSPROC genBuffers;
  PFNGLBINDBUFFERPROC bindBuffer;
  PFNGLBUFFERDATAPROC bufferData;
  PFNGLBINDBUFFERBASEPROC bindBufferBase;
  PFNGLGETUNIFORMBLOCKINDEXPROC blockIndex;
  PFNGLUNIFORMBLOCKBINDINGPROC blockBinding;
  PFNGLGENVERTEXARRAYSPROC genVertexArrays;
  PFNGLBINDVERTEXARRAYPROC bindVertexArray;
  PFNGLVERTEXATTRIBPOINTERPROC attribPointer;
  PFNGLENABLEVERTEXATTRIBARRAYPROC enableAttrib;
  void(APIENTRY * genTextures)(GLsizei, GLuint*);
  void(APIENTRY * bindTexture)(GLenum, GLuint);
  void(APIENTRY * texImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
  void(APIENTRY * texParameteri)(GLenum, GLenum, GLint);
  void(APIENTRY * drawArrays)(GLenum, GLint, GLsizei);
  void(APIENTRY * finish)();
  GLenum(APIENTRY * getError)();
  if (!Load(createShader, "glCreateShader") || !Load(shaderSource, "glShaderSource") ||
      !Load(compileShader, "glCompileShader") || !Load(getShaderiv, "glGetShaderiv") ||
      !Load(createProgram, "glCreateProgram") || !Load(attachShader, "glAttachShader") ||
      !Load(linkProgram, "glLinkProgram") || !Load(getProgramiv, "glGetProgramiv") ||
      !Load(useProgram, "glUseProgram") || !Load(uniformLocation, "glGetUniformLocation") ||
      !Load(uniform1i, "glUniform1i") || !Load(genBuffers, "glGenBuffers") || !Load(bindBuffer, "glBindBuffer") ||
      !Load(bufferData, "glBufferData") || !Load(bindBufferBase, "glBindBufferBase") ||
      !Load(blockIndex, "glGetUniformBlockIndex") || !Load(blockBinding, "glUniformBlockBinding") ||
      !Load(genVertexArrays, "glGenVertexArrays") || !Load(bindVertexArray, "glBindVertexArray") ||
      !Load(attribPointer, "glVertexAttribPointer") || !Load(enableAttrib, "glEnableVertexAttribArray") ||
      !Load(genTextures, "glGenTextures") || !Load(bindTexture, "glBindTexture") ||
      !Load(texImage2D, "glTexImage2D") || !Load(texParameteri, "glTexParameteri") ||
      !Load(drawArrays, "glDrawArrays") || !Load(finish, "glFinish") || !Load(getError, "glGetError")) {
    std::fprintf(stderr, "peer: an OpenGL 3.3 function is missing\n");
    return false;
  }
  const auto compile = [&](GLenum type, const unsigned char* text) {
    const GLuint shader = createShader(type);
    const char* source = reinterpret_cast<const char*>(text);
    shaderSource(shader, 1, &source, nullptr);
    compileShader(shader);
    GLint ok = 0;
    getShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0u;
  };
  const GLuint vertex = compile(GL_VERTEX_SHADER, kGlsl_screen_vert);
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, kGlsl_fixed_function_frag);
  const GLuint program = createProgram();
  attachShader(program, vertex);
  attachShader(program, fragment);
  linkProgram(program);
  GLint linked = 0;
  getProgramiv(program, GL_LINK_STATUS, &linked);
  if (!vertex || !fragment || !linked) {
    std::fprintf(stderr, "peer: the program did not build\n");
    return false;
  }
  useProgram(program);
  // Each sampler on a unit of its own, as the game sets them: left all on unit 0, the 2D
  // and cube samplers would share it and the draw would fail without drawing anything.
  const char* samplers[] = {"tex0", "cube0", "tex1", "cube1", "backdrop", "native0", "native1"};
  for (GLint unit = 0; unit < 7; ++unit) uniform1i(uniformLocation(program, samplers[unit]), unit);
  // Both blocks zero but for the screen's size in the vertex block (the quad's pixels map
  // onto the window) and the one stage that modulates the texture by the colour.
  GLuint buffers[3];
  genBuffers(3, buffers);
  std::vector<int32_t> block(2048 / 4, 0);
  const float target[2] = {640, 480};
  std::memcpy(block.data() + 1312 / 4, target, sizeof target);  // the vertex block's `target`
  bindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
  bufferData(GL_UNIFORM_BUFFER, 2048, block.data(), GL_STATIC_DRAW);
  std::fill(block.begin(), block.end(), 0);
  const int32_t stages[8] = {4, 2, 0, 2, 2, 0, 1, 0};  // modulate texture and colour
  std::memcpy(block.data(), stages, sizeof stages);
  block[8] = 1;  // the second stage off
  bindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
  bufferData(GL_UNIFORM_BUFFER, 2048, block.data(), GL_STATIC_DRAW);
  blockBinding(program, blockIndex(program, "VertexUniforms"), 0);
  blockBinding(program, blockIndex(program, "FragmentUniforms"), 1);
  bindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[0]);
  bindBufferBase(GL_UNIFORM_BUFFER, 1, buffers[1]);

  std::vector<uint32_t> texels(256 * 256);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  GLuint texture;
  genTextures(1, &texture);
  bindTexture(GL_TEXTURE_2D, texture);
  texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

  // Screen vertices as the game's: position xyzw, diffuse, specular, uv.
  struct Vertex {
    float x, y, z, w;
    uint32_t diffuse, specular;
    float u, v;
  };
  const Vertex quad[6] = {{0, 0, 0.5f, 1, ~0u, 0, 0, 0},     {640, 0, 0.5f, 1, ~0u, 0, 1, 0},
                          {640, 480, 0.5f, 1, ~0u, 0, 1, 1}, {0, 0, 0.5f, 1, ~0u, 0, 0, 0},
                          {640, 480, 0.5f, 1, ~0u, 0, 1, 1}, {0, 480, 0.5f, 1, ~0u, 0, 0, 1}};
  GLuint vertexArray;
  genVertexArrays(1, &vertexArray);
  bindVertexArray(vertexArray);
  bindBuffer(GL_ARRAY_BUFFER, buffers[2]);
  bufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  attribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  attribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
  attribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(20));
  attribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
  for (GLuint i = 0; i < 4; ++i) enableAttrib(i);
  drawArrays(GL_TRIANGLES, 0, 6);
  finish();
  if (const GLenum error = getError(); error != GL_NO_ERROR) {
    std::fprintf(stderr, "peer: the quad was not drawn: OpenGL error %#x\n", error);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool textured = false, screen = false;
  for (int i = 1; i < argc; ++i) {
    textured = textured || std::strcmp(argv[i], "--textured") == 0;
    screen = screen || std::strcmp(argv[i], "--screen") == 0;
  }
  // Every way out says why: the benchmark prints it when no frame came.
  if (!SDL_Init(SDL_INIT_VIDEO)) return Fail("SDL_Init");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  int width = 640, height = 480;
  SDL_WindowFlags flags = SDL_WINDOW_OPENGL;
  if (screen) {
    const SDL_DisplayMode* desktop = SDL_GetDesktopDisplayMode(SDL_GetPrimaryDisplay());
    if (!desktop) return Fail("SDL_GetDesktopDisplayMode");
    width = desktop->w;
    height = desktop->h;
    flags |= SDL_WINDOW_FULLSCREEN;
  }
  SDL_Window* window = SDL_CreateWindow("peer", width, height, flags);
  if (!window) return Fail("SDL_CreateWindow");
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) return Fail("SDL_GL_CreateContext");
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned);
  const auto clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
  const auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
  if (!clearColor || !clear) return Fail("glClear");
  clearColor(0, 0, 0, 1);
  clear(0x4000);  // the colour buffer
  if (textured && !DrawTextured()) return 1;
  SDL_GL_SwapWindow(window);
  std::fprintf(stderr, "peer: presented\n");
  std::fflush(stderr);
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
      if (event.type == SDL_EVENT_QUIT) return 0;
    SDL_Delay(10);
  }
}
