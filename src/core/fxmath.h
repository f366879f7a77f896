// 16.16 fixed-point maths: vectors, 4x4 matrices applied to row vectors, angles of
// 4096 steps per turn and the lookup tables many modules read directly.
#pragma once

#include <cstdint>

#include "core/fxround.h"

struct FxVector {
  int32_t x, y, z;
};
static_assert(sizeof(FxVector) == 12);

// Row-major; rows 0-2 (entries 0-2, 4-6, 8-10) are the orientation, 12-14 the translation.
struct FxMatrix {
  int32_t m[16];
};
static_assert(sizeof(FxMatrix) == 64);

// Packed 3x3 orientation, three values per row.
struct FxMatrix3 {
  int32_t m[9];
};
static_assert(sizeof(FxMatrix3) == 36);

constexpr int32_t kFxOne = 0x10000;

extern int32_t gaSineTable[4096];    // cosine(a) = gaSineTable[(a + 1024) & 4095]
extern int32_t gaTanTable[4096];
extern uint16_t gaSqrtTable[4096];
extern uint16_t gaArcSinTable[4096];  // angles 0..1024 for sines 0..1
extern int16_t gaArcTanTable[512];    // angles 0..512 for tangents 0..1

// Matrix products since the last Math_ResetFrameStats (the end of each frame).
extern uint32_t gnMathMulMatrixCount;
void Math_ResetFrameStats();

// a*b: the 64-bit product shifted right by 16 (towards minus infinity), low 32 bits kept.
inline int32_t Math_FxMul(int32_t a, int32_t b) {
  const int64_t p = static_cast<int64_t>(a) * static_cast<int64_t>(b);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(p >> 16)));
}
// Sums and differences wrap in 32 bits.
inline int32_t Math_FxAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Math_FxSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void Math_BuildTables();

// Square root of an unsigned 16.16 value through gaSqrtTable; 0 gives 0.
uint32_t Math_TableSqrt(uint32_t s);

// ---- vector arithmetic ----
// Each component as Math_FxAdd, Math_FxSub and Math_FxMul: products shifted before they
// are summed, sums wrapping in 32 bits, so every caller gets the same bits.
inline FxVector Math_AddVectors(const FxVector& a, const FxVector& b) {
  return FxVector{Math_FxAdd(a.x, b.x), Math_FxAdd(a.y, b.y), Math_FxAdd(a.z, b.z)};
}
inline FxVector Math_SubVectors(const FxVector& a, const FxVector& b) {
  return FxVector{Math_FxSub(a.x, b.x), Math_FxSub(a.y, b.y), Math_FxSub(a.z, b.z)};
}
inline FxVector Math_ScaleVector(const FxVector& v, int32_t k) {
  return FxVector{Math_FxMul(v.x, k), Math_FxMul(v.y, k), Math_FxMul(v.z, k)};
}
inline FxVector Math_NegateVector(const FxVector& v) {
  return FxVector{Math_FxSub(0, v.x), Math_FxSub(0, v.y), Math_FxSub(0, v.z)};
}
inline int32_t Math_DotProduct(const FxVector& a, const FxVector& b) {
  return Math_FxAdd(Math_FxAdd(Math_FxMul(a.x, b.x), Math_FxMul(a.y, b.y)), Math_FxMul(a.z, b.z));
}
inline FxVector Math_CrossProduct(const FxVector& a, const FxVector& b) {
  return FxVector{Math_FxSub(Math_FxMul(a.y, b.z), Math_FxMul(a.z, b.y)),
                  Math_FxSub(Math_FxMul(a.z, b.x), Math_FxMul(a.x, b.z)),
                  Math_FxSub(Math_FxMul(a.x, b.y), Math_FxMul(a.y, b.x))};
}
// v less its part along the unit n: v projected into the plane through the origin normal to n.
inline FxVector Math_ProjectOntoPlane(const FxVector& v, const FxVector& n) {
  return Math_SubVectors(v, Math_ScaleVector(n, Math_DotProduct(v, n)));
}
// Row r (0-3) of a matrix; row 3 is the translation.
inline FxVector Math_MatrixRow(const FxMatrix& m, int r) {
  return FxVector{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]};
}
inline void Math_SetMatrixRow(FxMatrix* m, int r, const FxVector& v) {
  m->m[4 * r] = v.x;
  m->m[4 * r + 1] = v.y;
  m->m[4 * r + 2] = v.z;
}

// ---- copies and rows ----
void Math_SetIdentity(FxMatrix* m);
void Math_GetMatrixTranslation(FxVector* out, const FxMatrix* m);
void Math_SetMatrixTranslation(const FxVector* v, FxMatrix* m);
void Math_GetMatrixRow0(FxVector* out, const FxMatrix* m);
void Math_GetMatrixRow1(FxVector* out, const FxMatrix* m);
void Math_GetMatrixRow2(FxVector* out, const FxMatrix* m);
void Math_SetMatrixRow0(const FxVector* v, FxMatrix* m);
void Math_SetMatrixRow1(const FxVector* v, FxMatrix* m);
void Math_SetMatrixRow2(const FxVector* v, FxMatrix* m);
// Orientation and translation only; entries 3, 7, 11 and 15 of dst stay.
void Math_CopyMatrix(const FxMatrix* src, FxMatrix* dst);
// holder points at a record whose first field is the matrix pointer.
void Math_CopyNodeMatrix(FxMatrix* dst, FxMatrix* const* holder);

// ---- vectors and points ----
int Math_RotateVector(FxVector* out, const FxVector* v, const FxMatrix* m);    // v x orientation; 1
int Math_UnrotateVector(FxVector* out, const FxVector* v, const FxMatrix* m);  // dot with each row; 1
int32_t Math_TransformPoint(FxVector* out, const FxVector* p, const FxMatrix* m);  // returns out->x
// point is overwritten with the transform of (point - pivot.xy); out adds pivot.xy back.
void Math_TransformPointAboutPivot(FxVector* out, FxVector* point, const FxVector* pivot, const FxMatrix* m);
int32_t Math_VectorLength(const FxVector* v);
void Math_NormalizeVector(FxVector* out, const FxVector* v);  // (0, 0, 0) for a zero vector
inline FxVector Math_UnitVector(const FxVector& v) {  // Math_NormalizeVector as a value
  FxVector out;
  Math_NormalizeVector(&out, &v);
  return out;
}
// Length and unit vector straight from the sum of squares, without the scaling down of
// long vectors the two above do: the sum wraps from a length of 256.0 on, and the car
// simulation relies on those exact bits.
inline uint32_t Math_SquareSum(const FxVector& v) {
  return static_cast<uint32_t>(Math_FxMul(v.x, v.x)) + static_cast<uint32_t>(Math_FxMul(v.y, v.y)) +
         static_cast<uint32_t>(Math_FxMul(v.z, v.z));
}
inline int32_t Math_VectorLengthUnscaled(const FxVector& v) {
  return static_cast<int32_t>(Math_TableSqrt(Math_SquareSum(v)));
}
// Scaled by 2^32 / root, truncated; the zero vector when the sum or its root is zero.
inline FxVector Math_UnitVectorUnscaled(const FxVector& v) {
  const uint32_t length = Math_TableSqrt(Math_SquareSum(v));
  if (length == 0) return FxVector{0, 0, 0};
  return Math_ScaleVector(v, static_cast<int32_t>(static_cast<uint32_t>((uint64_t{1} << 32) / length)));
}

// ---- matrices ----
void Math_MulMatrix(FxMatrix* out, const FxMatrix* a, const FxMatrix* b);  // out may be a or b
void Math_RotateMatrixX(FxMatrix* m, int angle);
void Math_RotationZMatrix(FxMatrix* out, int angle);
void Math_AxisAngleMatrix(FxMatrix* out, const FxVector* axis, int angle);
void Math_InvertMatrix(FxMatrix* out, const FxMatrix* m);  // identity when the determinant is 0
void Math_BlendMatrix(FxMatrix* out, const FxMatrix* from, const FxMatrix* to, int32_t rowFactor,
                      int32_t secondRowFactor, int32_t translationFactor, int flag);
void Math_RotateAboutOwnAxes(FxMatrix3* o, uint16_t a0, uint16_t a1, uint16_t a2);
void Math_IntegrateRotation(FxMatrix3* o, const FxVector* w);

// ---- angles and projection ----
uint16_t Math_ArcSin(int32_t v);
// Projection to 16.16 screen units from the centre (y down), for a screen of width x height.
void Math_ProjectFloatTo(int32_t out[2], const FxVector* q, const FxMatrix* projection, int32_t width,
                         int32_t height);
// A world point seen from a camera matrix; (-100.0, -100.0) when less than 1.0 in front of it.
void Math_ProjectPointFrom(int32_t out[2], const FxVector* p, const FxMatrix* camera, const FxMatrix* projection,
                           int32_t width, int32_t height);

// ---- float conversions for the graphics layer ----
void Math_MatrixToFloat(float out[16], const FxMatrix* m);
void Math_MatrixFromFloat(FxMatrix* out, const float f[16]);
void Math_MulFloatMatrix(float out[16], const float a[16], const float b[16]);  // out may be a or b
void Math_RotateFloatVector(float out[3], const float v[3], const float m[16]);
void Math_UnrotateFloatVector(float out[3], const float v[3], const float m[16]);
