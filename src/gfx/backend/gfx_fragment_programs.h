// Fragment programs made per draw state. A draw's fragment block fixes its combiner
// stages, sampling kinds, alpha test, fog and fade; a program made with those values as
// constants keeps only the branches the draw takes. Each back end makes one such program
// the first time a combination comes and keeps it for the run; the general program,
// which reads everything from the block, stays for the first screens and as the fallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/backend/gfx_backend_state.h"

// The values the program is made with, in the order of the program's constants 1..22
// (constant 0 says the program is keyed). Values the draw cannot see are left 0, so that
// states drawing the same pixels share a program.
constexpr int kGfxFragmentKeyCount = 22;
struct GfxFragmentKey {
  uint8_t values[kGfxFragmentKeyCount];
  bool operator==(const GfxFragmentKey&) const = default;
};
GfxFragmentKey GfxBackend_FragmentKey(const GfxFragmentUniforms& u);

// The OpenGL form: `glsl` (the general program's text) with the key's values defined
// after its first line.
std::string GfxBackend_KeyedGlsl(const char* glsl, const GfxFragmentKey& key);

// The SPIR-V form: `words` with each specialisation constant's value set from the key and
// the keyed flag on. False when `words` is no SPIR-V module or a constant is not found.
bool GfxBackend_KeyedSpirv(const uint8_t* bytes, size_t size, const GfxFragmentKey& key, std::vector<uint32_t>* out);

// The combinations met so far; ids count from 1 (0 is the general program) up to
// kGfxMaxFragmentPrograms, past which draws keep to the general program.
constexpr uint32_t kGfxMaxFragmentPrograms = 1023;
struct GfxFragmentProgramTable {
  std::vector<GfxFragmentKey> keys;  // id - 1
};
uint32_t GfxBackend_FragmentProgramId(GfxFragmentProgramTable* table, const GfxFragmentKey& key);

// When a back end draws with keyed programs. The first screens, up to the title, draw a
// few sprites each: building programs for them would cost more than they save, so the
// game keys programs from the first world draw on. Tests also key every draw, or none.
enum class GfxKeyedPrograms { kAfterWorld, kAlways, kNever };
