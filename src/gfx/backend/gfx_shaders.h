// The shader programs of the two hardware back ends, embedded at build time.
#pragma once

#include <cstddef>
#include <cstdint>

enum class GfxShader {
  kFixedFunctionVertex,  // model vertices
  kScreenVertex,         // pre-transformed screen vertices
  kFragment,             // every draw; keyed per draw state by gfx_fragment_programs.h
  kClearVertex,          // SPIR-V only
  kClearFragment,        // SPIR-V only
};
constexpr int kGfxShaderCount = 5;

// GLSL 3.30 text for OpenGL; null for the clear pair, which only SDL_GPU needs.
const char* GfxShader_Glsl(GfxShader shader);

struct GfxSpirv {
  const uint8_t* bytes;
  size_t size;
};
// SPIR-V 1.0 with the entry point "main".
GfxSpirv GfxShader_Spirv(GfxShader shader);
