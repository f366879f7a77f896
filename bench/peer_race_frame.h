// The peer of bench_race_frame: a plain SDL + OpenGL 3.3 program, on a window of its own,
// that draws a list of draws as any small program would: a program that multiplies a
// texture by the vertex colour (and another that multiplies a second texture in, for
// draws with two), the textures and the blend and depth state set per draw.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

namespace peer {

struct Vertex {
  float x, y, z;  // clip space, w = 1
  uint32_t argb;
  float u, v;
};

struct Draw {
  std::vector<Vertex> triangles;  // three vertices each
  int texture;                    // index into the images
  int texture2;                   // a second texture multiplied in, -1 for none
  bool blend, depthTest;
};

struct Image {
  int32_t width, height;
  std::vector<uint32_t> argb;
};

class RaceFrame {
 public:
  // False with a line on stderr when the window, the context or a function is missing.
  bool Open(int width, int height, const std::vector<Image>& images, const std::vector<Draw>& draws);
  void Close();
  // Clears and draws every draw, then waits for the rasteriser to finish.
  void Render();
  uint64_t triangles() const { return triangleCount_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  struct Batch {
    int first, count, texture, texture2;
    bool blend, depthTest;
  };
  std::vector<Batch> batches_;
  std::vector<uint32_t> textures_;
  uint32_t programs_[2] = {}, vertexArray_ = 0, buffer_ = 0;
  int width_ = 0, height_ = 0;
  uint64_t triangleCount_ = 0;
};

}  // namespace peer
