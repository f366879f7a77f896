#include "gfx/backend/gfx_fragment_programs.h"

#include <algorithm>
#include <cstring>

namespace {

// The names of the program's constants 1..22, as the program text spells them.
constexpr const char* kKeyNames[kGfxFragmentKeyCount] = {
    "kStage0Op", "kStage0Arg1", "kStage0Arg2", "kStage0AlphaOp", "kStage0AlphaArg1", "kStage0AlphaArg2",
    "kStage0Kind", "kStage0Point", "kStage1Op", "kStage1Arg1", "kStage1Arg2", "kStage1AlphaOp",
    "kStage1AlphaArg1", "kStage1AlphaArg2", "kStage1Kind", "kStage1Point", "kAlphaTest", "kAlphaFunc",
    "kFog", "kFogMode", "kSpecularAdd", "kFade",
};

constexpr int kBumpOp = 22, kBumpLuminanceOp = 23;

// An operation the program knows (2-10) stays; any other but 1 gives its first argument, as 2 does.
uint8_t Operation(int32_t op) { return op >= 1 && op <= 10 ? static_cast<uint8_t>(op) : 2; }

// The program reads the low four bits as the source (0 diffuse, 2 texture, 3 factor,
// 4 specular, anything else the current colour) and bits 16 and 32 as modifiers.
uint8_t Argument(int32_t arg) {
  const uint32_t a = static_cast<uint32_t>(arg);
  uint32_t source = a & 15;
  if (source != 0 && source != 2 && source != 3 && source != 4) source = 1;
  return static_cast<uint8_t>(source | (a & 48));
}

bool ReadsTexel(uint8_t arg) { return (arg & 15) == 2; }

// One combiner stage: operation, two colour arguments, alpha operation, two alpha
// arguments, sampling kind and texel snapping.
void StageKey(const int32_t* a, const int32_t* b, uint8_t* out) {
  const uint8_t op = Operation(a[0]);
  const uint8_t alphaOp = Operation(a[3]);
  out[0] = op;
  out[1] = op == 3 ? 0 : Argument(a[1]);
  out[2] = op == 2 ? 0 : Argument(a[2]);
  out[3] = alphaOp;
  out[4] = alphaOp == 1 || alphaOp == 3 ? 0 : Argument(b[0]);
  out[5] = alphaOp == 1 || alphaOp == 2 ? 0 : Argument(b[1]);
  if (!ReadsTexel(out[1]) && !ReadsTexel(out[2]) && !ReadsTexel(out[4]) && !ReadsTexel(out[5])) return;
  // Sampling kinds: 0 none, 2 cube, 4 distance field, 5 menu dot, 6 vector icon; the rest 2D.
  const int32_t kind = b[2];
  out[6] = kind == 0 || kind == 2 || kind == 4 || kind == 5 || kind == 6 ? static_cast<uint8_t>(kind) : 1;
  out[7] = (out[6] == 1 || out[6] == 6) && b[3] != 0 ? 1 : 0;
}

}  // namespace

GfxFragmentKey GfxBackend_FragmentKey(const GfxFragmentUniforms& u) {
  GfxFragmentKey key{};
  uint8_t* v = key.values;
  if (u.stage0[0] != 1) {
    if (u.stage0[0] == kBumpOp || u.stage0[0] == kBumpLuminanceOp) {
      v[0] = static_cast<uint8_t>(u.stage0[0]);  // the bump stage samples its own way
    } else {
      StageKey(u.stage0, u.stage0b, v);
    }
    if (u.stage1[0] == 1) {
      v[8] = 1;
    } else {
      StageKey(u.stage1, u.stage1b, v + 8);
    }
  } else {
    v[0] = 1;
    v[8] = 1;
  }
  // Comparisons outside 1-7 always pass: no test.
  if (u.alphaTest[0] != 0 && u.alphaTest[1] >= 1 && u.alphaTest[1] <= 7) {
    v[16] = 1;
    v[17] = static_cast<uint8_t>(u.alphaTest[1]);
  }
  if (u.fogMode[0] != 0) {
    v[18] = 1;
    v[19] = u.fogMode[1] == 3 ? 3 : 0;  // per-pixel linear fog; any other reads the vertex's
  }
  v[20] = u.fogMode[2] != 0 ? 1 : 0;
  v[21] = u.distanceFade[2] != 0.0f ? 1 : 0;
  return key;
}

std::string GfxBackend_KeyedGlsl(const char* glsl, const GfxFragmentKey& key) {
  const char* firstLineEnd = std::strchr(glsl, '\n');
  const size_t head = firstLineEnd ? static_cast<size_t>(firstLineEnd - glsl) + 1 : std::strlen(glsl);
  std::string text(glsl, head);
  text += "#define SKV_KEYED 1\n";
  for (int i = 0; i < kGfxFragmentKeyCount; ++i) {
    text += "#define ";
    text += kKeyNames[i];
    text += ' ';
    text += std::to_string(key.values[i]);
    text += '\n';
  }
  text += glsl + head;
  return text;
}

bool GfxBackend_KeyedSpirv(const uint8_t* bytes, size_t size, const GfxFragmentKey& key, std::vector<uint32_t>* out) {
  constexpr uint32_t kMagic = 0x07230203u, kOpDecorate = 71, kSpecId = 1;
  constexpr uint32_t kOpSpecConstantTrue = 48, kOpSpecConstantFalse = 49, kOpSpecConstant = 50;
  out->clear();
  if (!bytes || size < 20 || size % 4 != 0) return false;
  out->resize(size / 4);
  std::memcpy(out->data(), bytes, size);
  std::vector<uint32_t>& w = *out;
  if (w[0] != kMagic) return false;

  // Pass one: which result ids carry which constant; pass two: their values.
  std::vector<std::pair<uint32_t, uint32_t>> specIds;  // result id, constant
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t at = 5; at < w.size();) {
      const uint32_t count = w[at] >> 16, opcode = w[at] & 0xFFFF;
      if (count == 0 || at + count > w.size()) return false;
      if (pass == 0 && opcode == kOpDecorate && count == 4 && w[at + 2] == kSpecId) {
        specIds.emplace_back(w[at + 1], w[at + 3]);
      } else if (pass == 1 && count >= 3 &&
                 (opcode == kOpSpecConstant || opcode == kOpSpecConstantTrue || opcode == kOpSpecConstantFalse)) {
        const auto found = std::find_if(specIds.begin(), specIds.end(),
                                        [&](const auto& p) { return p.first == w[at + 2]; });
        if (found == specIds.end()) return false;
        const uint32_t constant = found->second;
        if (constant > static_cast<uint32_t>(kGfxFragmentKeyCount)) return false;
        if (constant == 0) {  // the keyed flag
          if (opcode == kOpSpecConstant) return false;
          w[at] = (count << 16) | kOpSpecConstantTrue;
        } else {
          if (opcode != kOpSpecConstant || count != 4) return false;
          w[at + 3] = key.values[constant - 1];
        }
        specIds.erase(found);
      }
      at += count;
    }
  }
  return specIds.empty();
}

uint32_t GfxBackend_FragmentProgramId(GfxFragmentProgramTable* table, const GfxFragmentKey& key) {
  const auto found = std::find(table->keys.begin(), table->keys.end(), key);
  if (found != table->keys.end()) return static_cast<uint32_t>(found - table->keys.begin()) + 1;
  if (table->keys.size() >= kGfxMaxFragmentPrograms) return 0;
  table->keys.push_back(key);
  return static_cast<uint32_t>(table->keys.size());
}
