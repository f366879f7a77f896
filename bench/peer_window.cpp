// The peer of the start-up benchmark: a bare SDL program that opens an OpenGL 3.3 window,
// clears it and presents once, says so on stderr, then waits to be ended.
#include <SDL3/SDL.h>

#include <cstdio>

int main(int, char**) {
  if (!SDL_Init(SDL_INIT_VIDEO)) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("peer", 640, 480, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) return 1;
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned);
  const auto clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
  const auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
  if (!clearColor || !clear) return 1;
  clearColor(0, 0, 0, 1);
  clear(0x4000);  // the colour buffer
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
