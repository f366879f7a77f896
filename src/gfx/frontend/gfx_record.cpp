// Frame recording: state setters, draws and commands into the current frame, hand-over.
#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
// 512-bit steps where the compiler keeps their spills aligned (not on Windows).
#if defined(__x86_64__) && !defined(_WIN32)
#define GFX_INDEX_STEP_64 1
#else
#define GFX_INDEX_STEP_64 0
#endif

#include "gfx/gfx_internal.h"
#include "host/diagnostics.h"
#include "gfx/null/null_executor.h"
#include "host/clock.h"
#include "host/window.h"
#include "host/log.h"

GfxStateBlock gsGfxState = Gfx_DefaultState(false, 0, 0);
GfxFrame gsGfxFrame;
std::vector<std::pair<GfxStateBlock, GfxTexture*>> gaGfxStateStack;
GfxTexture* gpGfxRenderTarget = nullptr;
uint32_t gnGfxBatch = 1;
uint32_t gnGfxFrame = 1;
bool gbGfxStateRecorded = false;
uint32_t gnGfxChangedParts = kGfxAllParts;
#if defined(__x86_64__)
uint32_t gnGfxIndexStep = [] {
  __builtin_cpu_init();  // runs before main
#if GFX_INDEX_STEP_64
  if (__builtin_cpu_supports("avx512bw")) return 64u;
#endif
  return __builtin_cpu_supports("avx2") ? 32u : 16u;
}();
#else
uint32_t gnGfxIndexStep = 16;
#endif

namespace {

const void* gpGfxDrawCaller = nullptr;  // tag of the last draw's caller, for the trace
// The trace is opened once, at its first use, and stays as it is: -1 until then.
int8_t gnGfxTraceOn = -1;
constexpr size_t kNoWarmUp = ~size_t{0};
size_t gnWarmUpFrom = kNoWarmUp;  // the first command after the warm-up's opening one
int8_t gnWarmUpTraceOn = 0;
bool gbGfxBadDrawLogged = false;
uint32_t gnGfxLastSnapshot = 0;  // index of the newest snapshot while one is recorded

GfxMatrix Identity() {
  GfxMatrix m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

GfxTextureStage DefaultStage(int stage) {
  GfxTextureStage s{};
  s.colorOp = stage == 0 ? 4 : 1;
  s.colorArg1 = 2;
  s.colorArg2 = 1;
  s.alphaOp = stage == 0 ? 2 : 1;
  s.alphaArg1 = 2;
  s.alphaArg2 = 1;
  s.addressMode = 1;
  s.minFilter = s.magFilter = s.mipFilter = 1;
  s.texCoordIndex = static_cast<uint32_t>(stage);
  s.bumpLumScale = 1.0f;
  return s;
}

inline void Changed(uint32_t parts) { Gfx_StateChanged(parts); }

template <class Part>
constexpr uint32_t PartBit() {
  if constexpr (std::is_same_v<Part, GfxWorldState>) return kGfxPartWorld;
  if constexpr (std::is_same_v<Part, GfxTransformState>) return kGfxPartTransform;
  if constexpr (std::is_same_v<Part, GfxLightState>) return kGfxPartLight;
  if constexpr (std::is_same_v<Part, GfxRenderState>) return kGfxPartRender;
  if constexpr (std::is_same_v<Part, GfxStageState>) return kGfxPartStage;
  return 0;
}

// Stores one field and marks the part that holds it: a field pointer of the whole block
// names its part's type, so a setter cannot mark the wrong part.
template <class Part, class Field, class Value>
inline void Set(Field Part::*field, Value value) {
  static_assert(PartBit<Part>() != 0);
  gsGfxState.*field = value;
  Changed(PartBit<Part>());
}

inline GfxTextureStage* Stage(uint32_t stage) { return stage < 2 ? &gsGfxState.stages[stage] : nullptr; }

void MarkRenderedTo(GfxTexture* texture) {
  if (GfxTexture* cube = Gfx_ResolveCube(texture)) cube->renderedTo = 1;
}

void AppendSetTarget(GfxTexture* texture) {
  GfxCommand c{};
  c.kind = kGfxCmdSetRenderTarget;
  c.target = texture;
  gsGfxFrame.commands.push_back(c);
}

// The room Gfx_BeginScreenQuads opened in the frame's vertex store, in bytes of it.
struct ScreenQuadRoom {
  size_t before = 0;  // the store's size before the room and its zero gap
  size_t next = 0;    // where the next draw of the room starts
  size_t end = 0;     // the room's end, the store's size while it is open
  bool open = false, recorded = false;
};
ScreenQuadRoom gsScreenQuadRoom;

// Six indices per quad with the strip's winding.
struct QuadIndexTable {
  uint16_t at[kGfxMaxScreenQuads * 6];
  constexpr QuadIndexTable() : at{} {
    for (uint32_t q = 0; q < kGfxMaxScreenQuads; ++q) {
      const auto n = static_cast<uint16_t>(q * 4);
      const uint16_t quad[6] = {n, static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 2),
                                static_cast<uint16_t>(n + 2), static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 3)};
      for (int i = 0; i < 6; ++i) at[q * 6 + i] = quad[i];
    }
  }
};
static_assert(kGfxMaxScreenQuads * 4 <= 0x10000, "a draw's quads fit 16-bit indices");
constexpr QuadIndexTable kQuadIndices;

void ResetFrameLists() {
  gsScreenQuadRoom = {};
  gsGfxFrame.vertexBytes.clear();
  gsGfxFrame.indices.clear();
  gsGfxFrame.states.clear();
  gsGfxFrame.commands.clear();
  gsGfxFrame.usedVertexBuffers.clear();
  gnGfxChangedParts = kGfxAllParts;
  if (gnWarmUpFrom != kNoWarmUp) gnWarmUpFrom = 0;  // a warm-up goes on into the next frame
}

// Stores the current copy of one part unless it matches the last one stored: a setter that
// wrote the value already there then costs a compare, and back ends see the same copy.
template <class Part, class List>
inline void StorePart(List& list, bool changed, uint32_t* index) {
  const Part& current = gsGfxState;
  if (changed || list.empty()) {
    if (list.empty() || std::memcmp(&current, &list.back(), sizeof(Part)) != 0) list.push_back(current);
  }
  *index = static_cast<uint32_t>(list.size() - 1);
}

__attribute__((noinline)) void TakeSnapshot() {
  GfxStateList& l = gsGfxFrame.states;
  GfxStateSnapshot s{};
  const uint32_t changed = gnGfxChangedParts;
  StorePart<GfxWorldState>(l.worlds, changed & kGfxPartWorld, &s.world);
  StorePart<GfxTransformState>(l.transforms, changed & kGfxPartTransform, &s.transform);
  StorePart<GfxLightState>(l.lights, changed & kGfxPartLight, &s.light);
  StorePart<GfxRenderState>(l.renders, changed & kGfxPartRender, &s.render);
  StorePart<GfxStageState>(l.stages, changed & kGfxPartStage, &s.stage);
  gnGfxLastSnapshot = static_cast<uint32_t>(l.snapshots.size());
  l.snapshots.push_back(s);
  gnGfxChangedParts = 0;
  gbGfxStateRecorded = true;
}

// Logged once per run: a broken mesh drawn every frame would flood the log.
__attribute__((noinline, cold)) void RefuseDraw(const char* why) {
  if (gbGfxBadDrawLogged) return;
  gbGfxBadDrawLogged = true;
  Log_Print("gfx: draw dropped: %s", why);
}

// Copies the indices to `to` and tells whether any is above `highest`, in one pass, 8 or
// 16 at a time on x86-64: an unsigned saturating subtract leaves a lane non-zero only for
// an index above the limit, so the lanes are OR-ed into two running sums (no step waits on
// the one before) and tested once at the end. The tail is one overlapping load and store.
#if defined(__x86_64__)
__attribute__((target("avx2"))) bool CopyIndicesAboveAvx2(uint16_t* to, const uint16_t* from, size_t count,
                                                          uint16_t highest) {
  const __m256i limit = _mm256_set1_epi16(static_cast<short>(highest));
  const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + count - 16));
  __m256i a0 = _mm256_subs_epu16(tail, limit);
  __m256i a1 = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), x);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 16), y);
    a0 = _mm256_or_si256(a0, _mm256_subs_epu16(x, limit));
    a1 = _mm256_or_si256(a1, _mm256_subs_epu16(y, limit));
  }
  if (i + 16 <= count) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), x);
    a1 = _mm256_or_si256(a1, _mm256_subs_epu16(x, limit));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count - 16), tail);
  const __m256i any = _mm256_or_si256(a0, a1);
  return !_mm256_testz_si256(any, any);
}

#if GFX_INDEX_STEP_64
// The same with 32 indices a step: the running maximum is compared once at the end, and
// the tail is one masked load and store.
__attribute__((target("avx512f,avx512bw"))) bool CopyIndicesAboveAvx512(uint16_t* to, const uint16_t* from,
                                                                         size_t count, uint16_t highest) {
  __m512i top = _mm512_setzero_si512();
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m512i x = _mm512_loadu_si512(from + i);
    _mm512_storeu_si512(to + i, x);
    top = _mm512_max_epu16(top, x);
  }
  if (i < count) {
    const __mmask32 m = (1u << (count - i)) - 1u;
    const __m512i x = _mm512_maskz_loadu_epi16(m, from + i);
    _mm512_mask_storeu_epi16(to + i, m, x);
    top = _mm512_max_epu16(top, x);
  }
  return _mm512_cmpgt_epu16_mask(top, _mm512_set1_epi16(static_cast<short>(highest))) != 0;
}
#endif

bool CopyIndicesAboveSse2(uint16_t* to, const uint16_t* from, size_t count, uint16_t highest) {
  const __m128i limit = _mm_set1_epi16(static_cast<short>(highest));
  const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 8));
  __m128i a0 = _mm_subs_epu16(tail, limit);
  __m128i a1 = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), y);
    a0 = _mm_or_si128(a0, _mm_subs_epu16(x, limit));
    a1 = _mm_or_si128(a1, _mm_subs_epu16(y, limit));
  }
  if (i + 8 <= count) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), x);
    a1 = _mm_or_si128(a1, _mm_subs_epu16(x, limit));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count - 8), tail);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a0, a1), _mm_setzero_si128())) != 0xFFFF;
}
#endif

inline bool CopyIndicesAbove(uint16_t* to, const uint16_t* from, size_t count, uint16_t highest) {
#if defined(__x86_64__)
#if GFX_INDEX_STEP_64
  if (count >= 32 && gnGfxIndexStep >= 64) return CopyIndicesAboveAvx512(to, from, count, highest);
#endif
  if (count >= 16 && gnGfxIndexStep >= 32) return CopyIndicesAboveAvx2(to, from, count, highest);
  if (count >= 8) return CopyIndicesAboveSse2(to, from, count, highest);
#endif
  bool above = false;
  for (size_t i = 0; i < count; ++i) {
    to[i] = from[i];
    above |= from[i] > highest;
  }
  return above;
}

// A refused draw gives back the indices it appended: it leaves no trace in the frame.
__attribute__((noinline, cold)) void TakeBackIndices(size_t size, const char* why) {
  gsGfxFrame.indices.Truncate(size);
  RefuseDraw(why);
}

inline void Append(GfxArray<uint8_t>& to, const uint8_t* from, size_t n) { std::memcpy(to.Extend(n), from, n); }

// Where vertices of the stride appended after `size` bytes start: on a whole stride.
inline size_t StrideStart(size_t size, size_t stride) {
  return size % stride == 0 ? size : size + stride - size % stride;
}

// The zero gap that starts the next vertices on a whole stride; returns where they start.
inline size_t AlignVertexBytes(GfxArray<uint8_t>& bytes, size_t stride) {
  const size_t size = bytes.size();
  const size_t start = StrideStart(size, stride);
  if (start != size) std::memset(bytes.Extend(start - size), 0, start - size);
  return start;
}

// A draw command in six 16-byte stores, the last three zero: storing the record field by
// field costs twice the stores, and the draw path is bound by them.
__attribute__((always_inline)) inline void WriteDrawCommand(GfxCommand* at, uint32_t type, bool preTransformed,
                                                            GfxVertexBuffer* buffer, uint32_t vertexOffset,
                                                            uint32_t count, uint32_t indexStart, uint32_t indexCount,
                                                            uint32_t stateIndex) {
#if defined(__x86_64__)
  static_assert(offsetof(GfxCommand, vertexBuffer) == 16 && offsetof(GfxCommand, vertexOffset) == 24 &&
                offsetof(GfxCommand, vertexCount) == 28 && offsetof(GfxCommand, indexStart) == 32 &&
                offsetof(GfxCommand, stateIndex) == 40 && offsetof(GfxCommand, clearFlags) == 44 &&
                sizeof(GfxCommand) == 96);
  auto* to = reinterpret_cast<__m128i*>(at);  // left uninitialised
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(to, _mm_setr_epi32(static_cast<int>(kGfxCmdDraw), static_cast<int>(type), preTransformed ? 1 : 0, 0));
  _mm_storeu_si128(to + 1, _mm_set_epi64x(static_cast<int64_t>(static_cast<uint64_t>(count) << 32 | vertexOffset),
                                          reinterpret_cast<int64_t>(buffer)));
  _mm_storeu_si128(to + 2, _mm_setr_epi32(static_cast<int>(indexStart), static_cast<int>(indexCount),
                                          static_cast<int>(stateIndex), 0));
  _mm_storeu_si128(to + 3, zero);
  _mm_storeu_si128(to + 4, zero);
  _mm_storeu_si128(to + 5, zero);
#else
  *at = GfxCommand{kGfxCmdDraw, type, static_cast<uint8_t>(preTransformed ? 1 : 0), buffer,
                   vertexOffset, count, indexStart, indexCount, stateIndex, 0, 0, 0.0f,
                   GfxViewport{0, 0, 0, 0, 0.0f, 0.0f}, 0, 0, nullptr};
#endif
}

// The rest of a draw once its indices are in the frame (from `indicesBefore` on): its
// vertices, snapshot and command. Inlined into each draw entry: calls cost as much as the
// rest of a small draw.
__attribute__((always_inline)) inline void FinishDraw(uint32_t type, bool preTransformed, const void* vertices,
                                                      uint32_t count, size_t indicesBefore, GfxVertexBuffer* buffer,
                                                      uint32_t first) {
  GfxFrame& f = gsGfxFrame;
  const uint32_t indexCount = static_cast<uint32_t>(f.indices.size() - indicesBefore);
  const uint32_t indexStart = indexCount > 0 ? static_cast<uint32_t>(indicesBefore) : kGfxNoIndices;
  const bool inPlace = buffer && gnGfxFrame - buffer->lockFrame >= 4;
  uint32_t vertexOffset = 0;
  if (inPlace) {
    vertexOffset = first * static_cast<uint32_t>(sizeof(GfxModelVertex));
    if (buffer->batchId != gnGfxBatch) {
      buffer->batchId = gnGfxBatch;
      f.usedVertexBuffers.push_back(buffer);
    }
  } else {
    const size_t stride = preTransformed ? sizeof(GfxScreenVertex) : sizeof(GfxModelVertex);
    const size_t start = StrideStart(f.vertexBytes.size(), stride);
    const size_t bytes = static_cast<size_t>(count) * stride;
    if (start + bytes > 0xFFFFFFFFu) {
      TakeBackIndices(indicesBefore, "frame vertex data above 4 GiB");
      return;
    }
    AlignVertexBytes(f.vertexBytes, stride);
    Append(f.vertexBytes, static_cast<const uint8_t*>(vertices), bytes);
    vertexOffset = static_cast<uint32_t>(start);
  }

  if (!gbGfxStateRecorded || f.states.empty()) TakeSnapshot();
  WriteDrawCommand(f.commands.Extend(1), type, preTransformed, inPlace ? buffer : nullptr, vertexOffset, count,
                   indexStart, indexCount, gnGfxLastSnapshot);
}

inline uint16_t LastVertex(uint32_t count) { return count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count - 1); }

__attribute__((always_inline)) inline void RecordCheckedDraw(uint32_t type, bool preTransformed, const void* vertices,
                                                             uint32_t count, const uint16_t* indices,
                                                             uint32_t indexCount, GfxVertexBuffer* buffer,
                                                             uint32_t first) {
  GfxFrame& f = gsGfxFrame;
  const size_t indicesBefore = f.indices.size();
  if (indexCount > 0) {
    // Checked while copied: an index past the draw's vertices would make the back end
    // read outside them.
    if (CopyIndicesAbove(f.indices.Extend(indexCount), indices, indexCount, LastVertex(count))) {
      TakeBackIndices(indicesBefore, "index beyond its vertices");
      return;
    }
  }
  FinishDraw(type, preTransformed, vertices, count, indicesBefore, buffer, first);
}

// Fans become indexed lists, written straight into the frame; the back ends know no fans.
// Every given index appears in the list, so checking the given ones checks it all; the
// vertex numbers of a fan without indices are below its count.
__attribute__((noinline)) void RecordFan(bool preTransformed, const void* vertices, uint32_t count,
                                         const uint16_t* indices, uint32_t indexCount, GfxVertexBuffer* buffer,
                                         uint32_t first) {
  const uint32_t n = indices ? indexCount : count;
  if (n < 3) return;
  GfxFrame& f = gsGfxFrame;
  const size_t indicesBefore = f.indices.size();
  uint16_t* to = f.indices.Extend(3 * static_cast<size_t>(n - 2));
  if (indices) {
    const uint16_t highest = LastVertex(count);
    bool above = indices[0] > highest;
    for (uint32_t i = 1; i + 1 < n; ++i, to += 3) {
      to[0] = indices[0];
      to[1] = indices[i];
      to[2] = indices[i + 1];
      above |= indices[i] > highest;
    }
    if (above || indices[n - 1] > highest) {
      TakeBackIndices(indicesBefore, "index beyond its vertices");
      return;
    }
  } else {
    for (uint32_t i = 1; i + 1 < n; ++i, to += 3) {
      to[0] = 0;
      to[1] = static_cast<uint16_t>(i);
      to[2] = static_cast<uint16_t>(i + 1);
    }
  }
  FinishDraw(4, preTransformed, vertices, count, indicesBefore, buffer, first);
}

// A screen quad (a four-vertex strip, as every 2D sprite is drawn) becomes two listed
// triangles with the strip's winding, and joins the frame's last draw when that is a
// screen list of the same state whose vertices and indices end the frame: a HUD's text
// then reaches the back ends as one draw per texture run instead of one per glyph.
__attribute__((noinline)) void RecordScreenQuad(const GfxScreenVertex* vertices) {
  GfxFrame& f = gsGfxFrame;
  constexpr uint32_t kStride = sizeof(GfxScreenVertex);
  if (!f.commands.empty()) {
    GfxCommand& last = f.commands.back();
    const bool joinable = last.kind == kGfxCmdDraw && last.preTransformed && last.primitiveType == 4 &&
                          !last.vertexBuffer && last.indexStart != kGfxNoIndices &&
                          last.indexStart + last.indexCount == f.indices.size() &&
                          last.vertexOffset + static_cast<size_t>(last.vertexCount) * kStride == f.vertexBytes.size() &&
                          last.vertexCount + 4 <= 0x10000u;
    if (joinable) {
      bool same = gbGfxStateRecorded && gnGfxLastSnapshot == last.stateIndex;
      if (!same) {
        TakeSnapshot();
        GfxStateList& l = f.states;
        same = l.snapshots[gnGfxLastSnapshot] == l.snapshots[last.stateIndex];
        // An equal snapshot added no part copies: every part index it holds is an old one.
        if (same && gnGfxLastSnapshot + 1 == l.snapshots.size()) {
          l.snapshots.pop_back();
          gnGfxLastSnapshot = last.stateIndex;
        }
      }
      if (same) {
        const uint16_t n = static_cast<uint16_t>(last.vertexCount);
        uint16_t* to = f.indices.Extend(6);
        to[0] = n;
        to[1] = static_cast<uint16_t>(n + 1);
        to[2] = static_cast<uint16_t>(n + 2);
        to[3] = static_cast<uint16_t>(n + 2);
        to[4] = static_cast<uint16_t>(n + 1);
        to[5] = static_cast<uint16_t>(n + 3);
        Append(f.vertexBytes, reinterpret_cast<const uint8_t*>(vertices), 4 * kStride);
        last.vertexCount += 4;
        last.indexCount += 6;
        return;
      }
    }
  }
  static constexpr uint16_t kQuad[6] = {0, 1, 2, 2, 1, 3};
  const size_t indicesBefore = f.indices.size();
  std::memcpy(f.indices.Extend(6), kQuad, sizeof(kQuad));
  FinishDraw(4, true, vertices, 4, indicesBefore, nullptr, 0);
}

__attribute__((always_inline)) inline void RecordDraw(uint32_t type, bool preTransformed, const void* vertices,
                                                      uint32_t count, const uint16_t* indices, uint32_t indexCount,
                                                      GfxVertexBuffer* buffer, uint32_t first) {
  // A buffer's vertices exist: its draw was checked against their number.
  if ((!buffer && count > 0 && !vertices) || (indexCount > 0 && !indices)) {
    RefuseDraw("no vertex or index data");
    return;
  }
  if (__builtin_expect(gnGfxTraceOn != 0, 0)) {
    if (gnGfxTraceOn < 0) gnGfxTraceOn = GfxTrace_Enabled() ? 1 : 0;
    if (gnGfxTraceOn > 0) GfxTrace_Draw(type, preTransformed, vertices, count, indices, indexCount, gpGfxDrawCaller);
  }
  if (count == 0 || !Gfx_GetExecutor()) return;
  // Other unknown types are recorded as they are and drawn as lists.
  if (type == 6) {
    RecordFan(preTransformed, vertices, count, indices, indexCount, buffer, first);
    return;
  }
  if (type == 5 && count == 4 && preTransformed && indexCount == 0) {
    RecordScreenQuad(static_cast<const GfxScreenVertex*>(vertices));
    return;
  }
  RecordCheckedDraw(type, preTransformed, vertices, count, indices, indexCount, buffer, first);
}

__attribute__((always_inline)) inline void RecordBufferDraw(uint32_t type, GfxVertexBuffer* buffer, uint32_t first,
                                                            uint32_t count, const uint16_t* indices,
                                                            uint32_t indexCount) {
  // 64-bit sum: first + count must not wrap past the check. Compared in bytes, which
  // spares a division by the vertex size.
  if (!buffer || (static_cast<uint64_t>(first) + count) * sizeof(GfxModelVertex) >
                     buffer->vertices.size() * sizeof(GfxModelVertex)) {
    return;
  }
  RecordDraw(type, false, buffer->vertices.data() + first, count, indices, indexCount, buffer, first);
}

// The end of a steady in-place draw (below), whose command is already in the frame: its
// indices copied and checked, one function for each step width so that nothing is called
// on the way. A refused draw takes its command back too.
__attribute__((noinline, cold)) void RefuseSteadyDraw(size_t indicesBefore) {
  gsGfxFrame.commands.pop_back();
  TakeBackIndices(indicesBefore, "index beyond its vertices");
}

#if GFX_INDEX_STEP_64
__attribute__((target("avx512f,avx512bw"), noinline)) void FinishSteadyDrawAvx512(uint16_t* to, const uint16_t* from,
                                                                                  size_t count, uint16_t highest,
                                                                                  size_t indicesBefore) {
  if (CopyIndicesAboveAvx512(to, from, count, highest)) RefuseSteadyDraw(indicesBefore);
}
#endif

#if defined(__x86_64__)
__attribute__((target("avx2"), noinline)) void FinishSteadyDrawAvx2(uint16_t* to, const uint16_t* from, size_t count,
                                                                    uint16_t highest, size_t indicesBefore) {
  if (CopyIndicesAboveAvx2(to, from, count, highest)) RefuseSteadyDraw(indicesBefore);
}
#endif

__attribute__((noinline)) void FinishSteadyDraw(uint16_t* to, const uint16_t* from, size_t count, uint16_t highest,
                                                size_t indicesBefore) {
  if (CopyIndicesAbove(to, from, count, highest)) RefuseSteadyDraw(indicesBefore);
}

__attribute__((noinline)) void RecordBufferDrawGeneral(uint32_t type, GfxVertexBuffer* buffer, uint32_t first,
                                                       uint32_t count, const uint16_t* indices, uint32_t indexCount) {
  RecordBufferDraw(type, buffer, first, count, indices, indexCount);
}

}  // namespace

#define GFX_REMEMBER_CALLER() (gpGfxDrawCaller = __builtin_return_address(0))

GfxStateBlock Gfx_DefaultState(bool afterModeSet, int width, int height) {
  GfxStateBlock s{};
  if (afterModeSet) s.world = s.view = s.projection = s.textureMatrix0 = s.textureMatrix1 = Identity();
  s.lighting = 1;
  s.localViewer = 1;
  s.colorVertex = 1;
  s.diffuseSource = 1;
  s.specularSource = 2;
  s.fogEnd = 1.0f;
  s.zEnable = s.zWriteEnable = 1;
  s.zFunc = 4;
  s.cullMode = 3;
  s.srcBlend = 2;
  s.destBlend = 1;
  s.alphaFunc = 8;
  s.textureFactor = 0xFFFFFFFFu;
  s.stages[0] = DefaultStage(0);
  s.stages[1] = afterModeSet ? DefaultStage(1) : DefaultStage(0);
  if (afterModeSet) {
    s.viewport = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0.0f, 1.0f};
  }
  return s;
}

// ---- State setters ----

void Gfx_SetTransform(uint32_t type, const GfxMatrix& matrix) {
  GfxMatrix* target = nullptr;
  switch (type) {
    case 1: target = &gsGfxState.world; break;
    case 2: target = &gsGfxState.view; break;
    case 3: target = &gsGfxState.projection; break;
    case 16: target = &gsGfxState.textureMatrix0; break;
    case 17: target = &gsGfxState.textureMatrix1; break;
    default: return;
  }
  *target = matrix;
  Changed(type == 1 ? kGfxPartWorld : kGfxPartTransform);
}

void Gfx_GetTransform(uint32_t type, GfxMatrix* out) {
  if (!out) return;
  switch (type) {
    case 1: *out = gsGfxState.world; break;
    case 2: *out = gsGfxState.view; break;
    case 3: *out = gsGfxState.projection; break;
    case 16: *out = gsGfxState.textureMatrix0; break;
    case 17: *out = gsGfxState.textureMatrix1; break;
    default: *out = Identity(); break;
  }
}

void Gfx_SetLight(uint32_t index, const GfxLight& light) {
  if (index >= 8) return;
  gsGfxState.lights[index] = light;
  Changed(kGfxPartLight);
}

void Gfx_GetLight(uint32_t index, GfxLight* out) {
  if (index < 8 && out) *out = gsGfxState.lights[index];
}

void Gfx_EnableLight(uint32_t index, bool enable) {
  if (index >= 8) return;
  gsGfxState.lightEnabled[index] = enable ? 1 : 0;
  Changed(kGfxPartRender);
}

void Gfx_SetMaterial(const GfxMaterial& material) { Set(&GfxStateBlock::material, material); }
void Gfx_SetAmbient(uint32_t argb) { Set(&GfxStateBlock::ambient, argb); }
void Gfx_SetLighting(bool enable) { Set(&GfxStateBlock::lighting, enable); }
void Gfx_SetSpecularEnable(bool enable) { Set(&GfxStateBlock::specularEnable, enable); }
void Gfx_SetLocalViewer(bool enable) { Set(&GfxStateBlock::localViewer, enable); }
void Gfx_SetNormalizeNormals(bool enable) { Set(&GfxStateBlock::normalizeNormals, enable); }
void Gfx_SetColorVertex(bool enable) { Set(&GfxStateBlock::colorVertex, enable); }
void Gfx_SetDiffuseSource(uint32_t source) { Set(&GfxStateBlock::diffuseSource, source); }
void Gfx_SetSpecularSource(uint32_t source) { Set(&GfxStateBlock::specularSource, source); }
void Gfx_SetAmbientSource(uint32_t source) { Set(&GfxStateBlock::ambientSource, source); }
void Gfx_SetEmissiveSource(uint32_t source) { Set(&GfxStateBlock::emissiveSource, source); }
void Gfx_SetFogEnable(bool enable) { Set(&GfxStateBlock::fogEnable, enable); }
void Gfx_SetFogColour(uint32_t argb) { Set(&GfxStateBlock::fogColor, argb); }
void Gfx_SetFogTableMode(uint32_t mode) { Set(&GfxStateBlock::fogTableMode, mode); }
void Gfx_SetFogVertexMode(uint32_t mode) { Set(&GfxStateBlock::fogVertexMode, mode); }
void Gfx_SetFogStart(float value) { Set(&GfxStateBlock::fogStart, value); }
void Gfx_SetFogEnd(float value) { Set(&GfxStateBlock::fogEnd, value); }
void Gfx_SetDistanceFade(float start, float end) {
  gsGfxState.fadeStart = start;
  gsGfxState.fadeEnd = end;
  Changed(kGfxPartRender);
}
void Gfx_SetZEnable(bool enable) { Set(&GfxStateBlock::zEnable, enable); }
void Gfx_SetZWriteEnable(bool enable) { Set(&GfxStateBlock::zWriteEnable, enable); }
void Gfx_SetZFunc(uint32_t comparison) { Set(&GfxStateBlock::zFunc, comparison); }
void Gfx_SetCullMode(uint32_t mode) { Set(&GfxStateBlock::cullMode, mode); }
void Gfx_SetAlphaBlendEnable(bool enable) { Set(&GfxStateBlock::alphaBlendEnable, enable); }
void Gfx_SetSrcBlend(uint32_t factor) { Set(&GfxStateBlock::srcBlend, factor); }
void Gfx_SetDestBlend(uint32_t factor) { Set(&GfxStateBlock::destBlend, factor); }
void Gfx_SetAlphaTestEnable(bool enable) { Set(&GfxStateBlock::alphaTestEnable, enable); }
void Gfx_SetAlphaFunc(uint32_t comparison) { Set(&GfxStateBlock::alphaFunc, comparison); }
void Gfx_SetAlphaRef(uint32_t ref) { Set(&GfxStateBlock::alphaRef, ref); }
void Gfx_SetTextureFactor(uint32_t argb) { Set(&GfxStateBlock::textureFactor, argb); }

#define GFX_STAGE_SETTER(name, field)                   \
  void name(uint32_t stage, uint32_t value) {           \
    if (GfxTextureStage* s = Stage(stage)) {            \
      s->field = value;                                 \
      Changed(kGfxPartStage);                           \
    }                                                   \
  }
GFX_STAGE_SETTER(Gfx_SetColorOp, colorOp)
GFX_STAGE_SETTER(Gfx_SetColorArg1, colorArg1)
GFX_STAGE_SETTER(Gfx_SetColorArg2, colorArg2)
GFX_STAGE_SETTER(Gfx_SetAlphaOp, alphaOp)
GFX_STAGE_SETTER(Gfx_SetAlphaArg1, alphaArg1)
GFX_STAGE_SETTER(Gfx_SetAlphaArg2, alphaArg2)
GFX_STAGE_SETTER(Gfx_SetAddressMode, addressMode)
GFX_STAGE_SETTER(Gfx_SetMinFilter, minFilter)
GFX_STAGE_SETTER(Gfx_SetMagFilter, magFilter)
GFX_STAGE_SETTER(Gfx_SetMipFilter, mipFilter)
GFX_STAGE_SETTER(Gfx_SetMipLodBias, mipLodBias)
GFX_STAGE_SETTER(Gfx_SetTexCoordIndex, texCoordIndex)
GFX_STAGE_SETTER(Gfx_SetTexTransformFlags, textureTransformFlags)
#undef GFX_STAGE_SETTER

void Gfx_SetTexture(uint32_t stage, GfxTexture* texture) {
  if (GfxTextureStage* s = Stage(stage)) {
    s->texture = texture;
    Changed(kGfxPartStage);
  }
}

void Gfx_SetBumpLumScale(uint32_t stage, float value) {
  if (GfxTextureStage* s = Stage(stage)) {
    s->bumpLumScale = value;
    Changed(kGfxPartStage);
  }
}

void Gfx_SetBumpLumOffset(uint32_t stage, float value) {
  if (GfxTextureStage* s = Stage(stage)) {
    s->bumpLumOffset = value;
    Changed(kGfxPartStage);
  }
}

void Gfx_SetBumpMatrix(uint32_t stage, uint32_t element, float value) {
  GfxTextureStage* s = Stage(stage);
  if (!s || element > 3) return;
  s->bumpMatrix[element] = value;
  Changed(kGfxPartStage);
}

void Gfx_SetViewport(const GfxViewport& viewport) { Set(&GfxStateBlock::viewport, viewport); }

void Gfx_GetViewport(GfxViewport* out) {
  if (out) *out = gsGfxState.viewport;
}

void Gfx_SetLogicalSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) width = height = 0;
  if (gsGfxState.logicalWidth == width && gsGfxState.logicalHeight == height) return;
  gsGfxState.logicalWidth = width;
  gsGfxState.logicalHeight = height;
  Changed(kGfxPartStage);
}

// ---- Commands ----

void Gfx_Clear(uint32_t flags, uint32_t argb, float z) {
  GfxCommand c{};
  c.kind = kGfxCmdClear;
  c.clearFlags = flags;
  c.clearColor = argb;
  c.clearZ = z;
  c.clearViewport = gsGfxState.viewport;
  c.clearLogicalWidth = gsGfxState.logicalWidth;
  c.clearLogicalHeight = gsGfxState.logicalHeight;
  gsGfxFrame.commands.push_back(c);
}

void Gfx_SetRenderTarget(GfxTexture* texture) {
  AppendSetTarget(texture);
  gpGfxRenderTarget = texture;
  MarkRenderedTo(texture);
}

void Gfx_UseBackBuffer() {
  if (gpGfxRenderTarget) return;
  GfxCommand c{};
  c.kind = kGfxCmdBackdrop;
  gsGfxFrame.commands.push_back(c);
}

void Gfx_PushState() { gaGfxStateStack.emplace_back(gsGfxState, gpGfxRenderTarget); }

void Gfx_PopState() {
  if (gaGfxStateStack.empty()) return;
  gsGfxState = gaGfxStateStack.back().first;
  GfxTexture* target = gaGfxStateStack.back().second;
  gaGfxStateStack.pop_back();
  Changed(kGfxAllParts);
  if (target != gpGfxRenderTarget) Gfx_SetRenderTarget(target);
}

void Gfx_BeginScene() {}
void Gfx_EndScene() {}

void Gfx_BeginWarmUp() {
  if (gnWarmUpFrom != kNoWarmUp) return;
  GfxCommand open{};
  open.kind = kGfxCmdWarmUp;
  open.stateIndex = 0xFFFFFFFFu;
  open.indexStart = kGfxNoIndices;
  gsGfxFrame.commands.push_back(open);
  gnWarmUpFrom = gsGfxFrame.commands.size();
  gnWarmUpTraceOn = gnGfxTraceOn;
  gnGfxTraceOn = 0;
}

void Gfx_EndWarmUp() {
  if (gnWarmUpFrom == kNoWarmUp) return;
  GfxFrame& f = gsGfxFrame;
  for (size_t i = gnWarmUpFrom; i < f.commands.size(); ++i) {
    if (f.commands[i].kind == kGfxCmdDraw) f.commands[i].kind = kGfxCmdWarmUp;
  }
  gnGfxTraceOn = gnWarmUpTraceOn;
  gnWarmUpFrom = kNoWarmUp;
}

// ---- Draws ----

__attribute__((noinline)) void Gfx_DrawPrimitive(uint32_t type, const GfxModelVertex* vertices, uint32_t count) {
  GFX_REMEMBER_CALLER();
  RecordDraw(type, false, vertices, count, nullptr, 0, nullptr, 0);
}

__attribute__((noinline)) void Gfx_DrawIndexedPrimitive(uint32_t type, const GfxModelVertex* vertices, uint32_t count,
                                                        const uint16_t* indices, uint32_t indexCount) {
  GFX_REMEMBER_CALLER();
  RecordDraw(type, false, vertices, count, indices, indexCount, nullptr, 0);
}

__attribute__((noinline)) void Gfx_DrawScreenPrimitive(uint32_t type, const GfxScreenVertex* vertices,
                                                       uint32_t count) {
  GFX_REMEMBER_CALLER();
  RecordDraw(type, true, vertices, count, nullptr, 0, nullptr, 0);
}

__attribute__((noinline)) void Gfx_DrawIndexedScreenPrimitive(uint32_t type, const GfxScreenVertex* vertices,
                                                              uint32_t count, const uint16_t* indices,
                                                              uint32_t indexCount) {
  GFX_REMEMBER_CALLER();
  RecordDraw(type, true, vertices, count, indices, indexCount, nullptr, 0);
}

__attribute__((noinline)) void Gfx_DrawVertexBuffer(uint32_t type, GfxVertexBuffer* buffer, uint32_t first,
                                                    uint32_t count) {
  GFX_REMEMBER_CALLER();
  RecordBufferDraw(type, buffer, first, count, nullptr, 0);
}

__attribute__((noinline)) void Gfx_DrawIndexedVertexBuffer(uint32_t type, GfxVertexBuffer* buffer, uint32_t first,
                                                           uint32_t count, const uint16_t* indices,
                                                           uint32_t indexCount) {
  GFX_REMEMBER_CALLER();
  // Static geometry in the steady state: drawn in place from a buffer that this batch
  // already lists, under the current snapshot, with room in both lists. The command goes
  // in first and every way out is a tail call, so this path saves no registers. The
  // general path records the same for it.
  GfxFrame& f = gsGfxFrame;
  if (buffer && indexCount > 0 && indices && count > 0 && type != 6 && gnGfxTraceOn == 0 && gbGfxStateRecorded &&
      !f.states.empty() && buffer->batchId == gnGfxBatch && gnGfxFrame - buffer->lockFrame >= 4 &&
      Gfx_GetExecutor() && f.commands.room() > 0 && f.indices.room() >= indexCount &&
      // 64-bit sum: first + count must not wrap past the check.
      (static_cast<uint64_t>(first) + count) * sizeof(GfxModelVertex) <=
          buffer->vertices.size() * sizeof(GfxModelVertex)) {
    const size_t before = f.indices.size();
    WriteDrawCommand(f.commands.ExtendWithin(1), type, false, buffer,
                     first * static_cast<uint32_t>(sizeof(GfxModelVertex)), count, static_cast<uint32_t>(before),
                     indexCount, gnGfxLastSnapshot);
    uint16_t* to = f.indices.ExtendWithin(indexCount);
    const uint16_t highest = LastVertex(count);
#if GFX_INDEX_STEP_64
    if (indexCount >= 32 && gnGfxIndexStep >= 64) {
      return FinishSteadyDrawAvx512(to, indices, indexCount, highest, before);
    }
#endif
#if defined(__x86_64__)
    if (indexCount >= 16 && gnGfxIndexStep >= 32) return FinishSteadyDrawAvx2(to, indices, indexCount, highest, before);
#endif
    return FinishSteadyDraw(to, indices, indexCount, highest, before);
  }
  RecordBufferDrawGeneral(type, buffer, first, count, indices, indexCount);
}

GfxScreenVertex* Gfx_BeginScreenQuads(uint32_t quads) {
  Gfx_EndScreenQuads();
  GfxArray<uint8_t>& bytes = gsGfxFrame.vertexBytes;
  constexpr size_t kStride = sizeof(GfxScreenVertex);
  const size_t before = bytes.size();
  const size_t start = StrideStart(before, kStride);
  const size_t room = static_cast<size_t>(quads) * 4 * kStride;
  if (quads == 0 || quads > kGfxMaxScreenQuads) return nullptr;
  if (start + room > 0xFFFFFFFFu) {
    RefuseDraw("frame vertex data above 4 GiB");
    return nullptr;
  }
  AlignVertexBytes(bytes, kStride);
  uint8_t* at = bytes.Extend(room);
  gsScreenQuadRoom = {before, start, start + room, true, false};
  return reinterpret_cast<GfxScreenVertex*>(at);
}

__attribute__((noinline)) void Gfx_DrawScreenQuads(const GfxScreenVertex* first, uint32_t quads) {
  GFX_REMEMBER_CALLER();
  ScreenQuadRoom& r = gsScreenQuadRoom;
  GfxFrame& f = gsGfxFrame;
  if (quads == 0) return;
  const size_t bytes = static_cast<size_t>(quads) * 4 * sizeof(GfxScreenVertex);
  // Only the room's next quads, and only while no other draw has added to the store: the
  // command must point at what was built.
  if (!r.open || f.vertexBytes.size() != r.end || reinterpret_cast<const uint8_t*>(first) != f.vertexBytes.data() + r.next ||
      bytes > r.end - r.next) {
    RefuseDraw("screen quads outside their room");
    return;
  }
  const uint32_t count = quads * 4, indexCount = quads * 6;
  if (__builtin_expect(gnGfxTraceOn != 0, 0)) {
    if (gnGfxTraceOn < 0) gnGfxTraceOn = GfxTrace_Enabled() ? 1 : 0;
    if (gnGfxTraceOn > 0) GfxTrace_Draw(4, true, first, count, kQuadIndices.at, indexCount, gpGfxDrawCaller);
  }
  const size_t offset = r.next;
  r.next += bytes;
  if (!Gfx_GetExecutor()) return;
  r.recorded = true;
  const size_t indicesBefore = f.indices.size();
  std::memcpy(f.indices.Extend(indexCount), kQuadIndices.at, indexCount * sizeof(uint16_t));
  if (!gbGfxStateRecorded || f.states.empty()) TakeSnapshot();
  WriteDrawCommand(f.commands.Extend(1), 4, true, nullptr, static_cast<uint32_t>(offset), count,
                   static_cast<uint32_t>(indicesBefore), indexCount, gnGfxLastSnapshot);
}

void Gfx_EndScreenQuads() {
  ScreenQuadRoom& r = gsScreenQuadRoom;
  if (!r.open) return;
  r.open = false;
  GfxArray<uint8_t>& bytes = gsGfxFrame.vertexBytes;
  if (bytes.size() == r.end) {
    bytes.Truncate(r.recorded ? r.next : r.before);
  } else if (bytes.size() > r.end) {
    // Another draw came after the room, which stays under it unused: zeroed, so that no
    // back end uploads bytes nobody wrote.
    std::memset(bytes.data() + r.next, 0, r.end - r.next);
  }
}

// ---- Hand-over ----

void Gfx_Flush() {
  if (GfxExecutor* e = Gfx_GetExecutor()) {
    e->ExecuteFrame(gsGfxFrame, gaGfxTextures, gsGfxReadback, false, false, false);
  }
  ResetFrameLists();
  ++gnGfxBatch;
  gbGfxStateRecorded = false;
  // The next batch starts on the back buffer in every back end.
  if (gpGfxRenderTarget) Gfx_SetRenderTarget(gpGfxRenderTarget);
}

void Gfx_Present(bool vsync) { Gfx_EndFrame(vsync, false); }

namespace {

// FNV-1a over bytes, 64 bits.
uint64_t HashBytes(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

template <class V>
uint64_t HashVector(uint64_t h, const V& v) {
  const size_t n = v.size();
  h = HashBytes(h, &n, sizeof n);
  return n ? HashBytes(h, v.data(), n * sizeof(v[0])) : h;
}

uint64_t FrameHash() {
  const GfxFrame& f = gsGfxFrame;
  uint64_t h = 0xCBF29CE484222325ull;
  h = HashVector(h, f.vertexBytes);
  h = HashVector(h, f.indices);
  h = HashVector(h, f.states.snapshots);
  h = HashVector(h, f.states.worlds);
  h = HashVector(h, f.states.transforms);
  h = HashVector(h, f.states.lights);
  h = HashVector(h, f.states.renders);
  h = HashVector(h, f.states.stages);
  for (size_t i = 0; i < f.commands.size(); ++i) {
    const GfxCommand& c = f.commands.data()[i];
    // Field by field: the record has padding.
    const uint32_t words[] = {c.kind,       c.primitiveType, c.preTransformed, c.vertexOffset,
                              c.vertexCount, c.indexStart,   c.indexCount,     c.stateIndex,
                              c.clearFlags, c.clearColor};
    h = HashBytes(h, words, sizeof words);
    h = HashBytes(h, &c.vertexBuffer, sizeof c.vertexBuffer);
    h = HashBytes(h, &c.target, sizeof c.target);
    h = HashBytes(h, &c.clearZ, sizeof c.clearZ);
    h = HashBytes(h, &c.clearViewport, sizeof c.clearViewport);
    h = HashBytes(h, &c.clearLogicalWidth, sizeof c.clearLogicalWidth);
    h = HashBytes(h, &c.clearLogicalHeight, sizeof c.clearLogicalHeight);
  }
  for (const GfxVertexBuffer* b : f.usedVertexBuffers) {
    h = HashBytes(h, &b, sizeof b);
    h = HashBytes(h, &b->version, sizeof b->version);
  }
  return h;
}

struct ShownFrame {
  bool valid = false;
  uint64_t hash = 0;
  int windowWidth = 0, windowHeight = 0;
  bool vsync = false;
  uint64_t drawnAtMs = 0;
};
ShownFrame gsShownFrame;

}  // namespace

namespace {

// SKARVOLD_DRAW_EVERY, read at the first present unless a test set it before.
uint32_t gnDrawEvery = 0;  // 0: not decided yet

uint32_t DrawEvery() {
  if (gnDrawEvery == 0) {
    gnDrawEvery = 1;
    if (const char* v = std::getenv("SKARVOLD_DRAW_EVERY"); v && *v) {
      char* end = nullptr;
      const long n = std::strtol(v, &end, 10);
      if (*end == '\0' && n >= 1 && n <= 1000) {
        gnDrawEvery = static_cast<uint32_t>(n);
        if (n > 1) Log_Print("gfx: drawing one frame in %ld", n);
      } else {
        Log_Print("gfx: SKARVOLD_DRAW_EVERY \"%.32s\" is not 1 to 1000: every frame is drawn", v);
      }
    }
  }
  return gnDrawEvery;
}

// Whether a frame renders into a texture: a later frame may sample what it drew.
bool RendersToTexture() {
  const GfxCommand* c = gsGfxFrame.commands.data();
  for (size_t i = 0, n = gsGfxFrame.commands.size(); i < n; ++i)
    if (c[i].kind == kGfxCmdSetRenderTarget && c[i].target) return true;
  return false;
}

// Drops the frame's lists as if they were drawn: what is asked of the back end between
// frames still happens.
void DropFrame(GfxExecutor* e) {
  e->PollReadbacks(gsGfxReadback);
  ResetFrameLists();
  ++gnGfxBatch;
  ++gnGfxFrame;
  gbGfxStateRecorded = false;
  gpGfxRenderTarget = nullptr;
}

}  // namespace

void Gfx_SetDrawEvery(uint32_t n) { gnDrawEvery = n >= 1 && n <= 1000 ? n : 1; }

void Gfx_PresentUnlessUnchanged(bool vsync) {
  // A window covered and shown again, or a display that lost the picture, gets it back
  // within half a second.
  constexpr uint64_t kRedrawMs = 500;
  GfxExecutor* e = Gfx_GetExecutor();
  bool mayDrop = e && !gpFrameObserver && !Gfx_FrameCaptureWanted() && !GfxTrace_Enabled() &&
                 dynamic_cast<NullExecutor*>(e) == nullptr;
  for (size_t i = 0; mayDrop && i < gaGfxTextures.size(); ++i) mayDrop = gaGfxTextures[i]->dirty == 0;
  // The test aid's frames in between: only one that needs nothing drawn (no upload due,
  // no dump, trace or observer) and leaves no texture behind. A read-back asked for, as
  // the sun's glow asks every frame, is served by the next drawn frame: its answer comes
  // a few frames late, as on a slow device, instead of every frame being drawn.
  const uint32_t every = DrawEvery();
  if (mayDrop && every > 1 && gnGfxFrame % every != 0 && !RendersToTexture()) {
    DropFrame(e);
    return;
  }
  if (!mayDrop || gsGfxReadback.requested) {
    gsShownFrame.valid = false;
    Gfx_EndFrame(vsync, false);
    return;
  }
  int w = 0, h = 0;
  if (SDL_Window* window = Host_GetWindow()) SDL_GetWindowSizeInPixels(window, &w, &h);
  const uint64_t hash = FrameHash();
  const uint64_t now = Host_GetTicks();
  if (gsShownFrame.valid && gsShownFrame.hash == hash && gsShownFrame.windowWidth == w &&
      gsShownFrame.windowHeight == h && gsShownFrame.vsync == vsync && now - gsShownFrame.drawnAtMs < kRedrawMs) {
    DropFrame(e);
    return;
  }
  Gfx_EndFrame(vsync, false);
  gsShownFrame = ShownFrame{true, hash, w, h, vsync, now};
}
void Gfx_PresentStretched(bool vsync) { Gfx_EndFrame(vsync, true); }

namespace {

// The start-up trace names the first frame that reached the screen (how long the program
// takes to show anything) and the first the game drew.
int gnBootTrace = -1;  // -1 not decided yet
bool gbFirstPresentSeen = false;
bool gbFirstGameFrameSeen = false;

bool BootTraceOn() {
  if (gnBootTrace < 0) {
    const char* v = std::getenv("SKARVOLD_TRACE_BOOT");
    gnBootTrace = v && *v && *v != '0' ? 1 : 0;
  }
  return gnBootTrace == 1;
}

void NoteFirstGameFrame() {
  Gfx_NoteFirstPresent();
  gbFirstGameFrameSeen = true;
  if (BootTraceOn()) Log_Print("boot: first game frame presented at %.1f ms", Host_GetTicksPrecise());
}

}  // namespace

void Gfx_NoteFirstPresent() {
  if (gbFirstPresentSeen) return;
  gbFirstPresentSeen = true;
  if (BootTraceOn()) Log_Print("boot: first frame presented at %.1f ms", Host_GetTicksPrecise());
}

void Gfx_EndFrame(bool vsync, bool stretch) {
  if (GfxTrace_Enabled()) GfxTrace_EndFrame();
  if (gpFrameObserver) gpFrameObserver->OnPresentBegin();
  if (GfxExecutor* e = Gfx_GetExecutor()) {
    e->ExecuteFrame(gsGfxFrame, gaGfxTextures, gsGfxReadback, true, vsync, stretch);
    if (!gbFirstGameFrameSeen) NoteFirstGameFrame();
  }
  ResetFrameLists();
  ++gnGfxBatch;
  ++gnGfxFrame;
  gbGfxStateRecorded = false;
  gpGfxRenderTarget = nullptr;
  if (gpFrameObserver) gpFrameObserver->OnPresentEnd();
}
