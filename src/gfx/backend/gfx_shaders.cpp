/*
 * Looks up each shader in arrays embedded through the generated header and hands out pointers into
 * them, so callers free nothing.
 */
#include "gfx/backend/gfx_shaders.h"

#include "gfx/shaders_generated.h"

const char* GfxShader_Glsl(GfxShader shader) {
  switch (shader) {
    case GfxShader::kFixedFunctionVertex: return reinterpret_cast<const char*>(kGlsl_fixed_function_vert);
    case GfxShader::kScreenVertex: return reinterpret_cast<const char*>(kGlsl_screen_vert);
    // GfxBackend_KeyedGlsl searches this text with strchr and strlen, so the embedded array must
    // end in a zero byte.
    case GfxShader::kFragment: return reinterpret_cast<const char*>(kGlsl_fixed_function_frag);
    default: return nullptr;
  }
}

GfxSpirv GfxShader_Spirv(GfxShader shader) {
  switch (shader) {
    case GfxShader::kFixedFunctionVertex: return {kSpirv_fixed_function_vert, sizeof kSpirv_fixed_function_vert};
    case GfxShader::kScreenVertex: return {kSpirv_screen_vert, sizeof kSpirv_screen_vert};
    case GfxShader::kFragment: return {kSpirv_fixed_function_frag, sizeof kSpirv_fixed_function_frag};
    case GfxShader::kClearVertex: return {kSpirv_clear_vert, sizeof kSpirv_clear_vert};
    case GfxShader::kClearFragment: return {kSpirv_clear_frag, sizeof kSpirv_clear_frag};
  }
  // Reached only by a value outside the enum; GfxBackend_KeyedSpirv returns false for null bytes.
  return {nullptr, 0};
}
