// 16.16 vector and matrix operations. Every product is shifted before it is summed
// and every sum wraps in 32 bits, so results are the same bits on every build.
#include <cstring>
#include <initializer_list>

#include "core/fxmath.h"

// Counts Math_MulMatrix calls since the last Math_ResetFrameStats, including those made inside
// Math_RotateMatrixX.
uint32_t gnMathMulMatrixCount;

void Math_ResetFrameStats() { gnMathMulMatrixCount = 0; }

namespace {

inline int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }
inline int32_t Add(int32_t a, int32_t b) { return Math_FxAdd(a, b); }
inline int32_t Sub(int32_t a, int32_t b) { return Math_FxSub(a, b); }
inline int32_t Neg(int32_t a) { return Math_FxSub(0, a); }

// A full turn is 4096 steps. The unsigned mask wraps any angle, negative ones too: -1 reads entry
// 4095. Cosine reads the same table a quarter turn (1024 entries) ahead.
inline int32_t Sine(int angle) { return gaSineTable[static_cast<unsigned>(angle) & 4095u]; }
inline int32_t Cosine(int angle) { return gaSineTable[(static_cast<unsigned>(angle) + 1024u) & 4095u]; }

// The factor is 16.16 and is not clamped: 0 gives from, kFxOne gives to, and values outside that
// range extrapolate.
inline int32_t Lerp(int32_t from, int32_t to, int32_t factor) { return Add(from, Mul(Sub(to, from), factor)); }

// 0x640000 is 100.0 in 16.16; both ends count as within.
inline bool WithinHundred(int32_t v) { return v >= -0x640000 && v <= 0x640000; }

// FxMatrix3 packs its rows three apart, unlike the stride of four in FxMatrix.
inline FxVector Row3(const FxMatrix3* o, int r) { return FxVector{o->m[3 * r], o->m[3 * r + 1], o->m[3 * r + 2]}; }
inline void SetRow3(FxMatrix3* o, int r, const FxVector& v) {
  o->m[3 * r] = v.x;
  o->m[3 * r + 1] = v.y;
  o->m[3 * r + 2] = v.z;
}

}  // namespace

// Scales s by an even power of two so that its leading bits index the table, then shifts the entry
// by half that power. 1.0 (65536) gives e = 2 and entry 1024 shifted left by 1; 4.0 gives e = 4
// and the same entry shifted left by 2, which is twice as much.
uint32_t Math_TableSqrt(uint32_t s) {
  if (s == 0) return 0;  // no leading one to place the index by
  const int z = __builtin_clz(s);
  int e = 16 - z;
  // An odd exponent is raised by one because only an even one can be halved exactly. The index
  // therefore falls in 1024 to 4095, and the table's lower quarter is not read.
  if (e & 1) e = 17 - z;
  // The shift is split by sign because shifting by a negative count is undefined in C++.
  const uint32_t index = e >= -4 ? s >> (e + 4) : s << (-4 - e);
  const uint32_t r = gaSqrtTable[index & 4095u];
  return e >= 0 ? r << (e / 2) : r >> (-e / 2);
}

// ---- copies and rows ----

void Math_SetIdentity(FxMatrix* m) {
  std::memset(m->m, 0, sizeof m->m);
  m->m[0] = m->m[5] = m->m[10] = m->m[15] = kFxOne;
}

void Math_GetMatrixTranslation(FxVector* out, const FxMatrix* m) { *out = Math_MatrixRow(*m, 3); }
void Math_SetMatrixTranslation(const FxVector* v, FxMatrix* m) { Math_SetMatrixRow(m, 3, *v); }
void Math_GetMatrixRow0(FxVector* out, const FxMatrix* m) { *out = Math_MatrixRow(*m, 0); }
void Math_GetMatrixRow1(FxVector* out, const FxMatrix* m) { *out = Math_MatrixRow(*m, 1); }
void Math_GetMatrixRow2(FxVector* out, const FxMatrix* m) { *out = Math_MatrixRow(*m, 2); }
void Math_SetMatrixRow0(const FxVector* v, FxMatrix* m) { Math_SetMatrixRow(m, 0, *v); }
void Math_SetMatrixRow1(const FxVector* v, FxMatrix* m) { Math_SetMatrixRow(m, 1, *v); }
void Math_SetMatrixRow2(const FxVector* v, FxMatrix* m) { Math_SetMatrixRow(m, 2, *v); }

// Rows travel as three-component vectors, so the source's fourth column is not carried over.
void Math_CopyMatrix(const FxMatrix* src, FxMatrix* dst) {
  for (int r = 0; r < 4; ++r) Math_SetMatrixRow(dst, r, Math_MatrixRow(*src, r));
}

void Math_CopyNodeMatrix(FxMatrix* dst, FxMatrix* const* holder) { Math_CopyMatrix(*holder, dst); }

// ---- vectors and points ----

int Math_RotateVector(FxVector* out, const FxVector* v, const FxMatrix* m) {
  // The input is copied first, so out may be the same vector as v. The vector is treated as a row
  // multiplied by the upper 3x3 part; translation is ignored.
  const FxVector in = *v;
  const int32_t* a = m->m;
  *out = FxVector{Add(Add(Mul(in.x, a[0]), Mul(in.y, a[4])), Mul(in.z, a[8])),
                  Add(Add(Mul(in.x, a[1]), Mul(in.y, a[5])), Mul(in.z, a[9])),
                  Add(Add(Mul(in.x, a[2]), Mul(in.y, a[6])), Mul(in.z, a[10]))};
  return 1;
}

// Takes dot products with the matrix rows, which multiplies by the transpose. This undoes
// Math_RotateVector only while the rows are perpendicular and of unit length.
int Math_UnrotateVector(FxVector* out, const FxVector* v, const FxMatrix* m) {
  const FxVector in = *v;
  const int32_t* a = m->m;
  *out = FxVector{Add(Add(Mul(in.y, a[1]), Mul(in.x, a[0])), Mul(in.z, a[2])),
                  Add(Add(Mul(in.y, a[5]), Mul(in.x, a[4])), Mul(in.z, a[6])),
                  Add(Add(Mul(in.y, a[9]), Mul(in.x, a[8])), Mul(in.z, a[10]))};
  return 1;
}

int32_t Math_TransformPoint(FxVector* out, const FxVector* p, const FxMatrix* m) {
  const FxVector in = *p;
  const int32_t* a = m->m;
  *out = FxVector{Add(Add(Add(Mul(in.z, a[8]), Mul(in.y, a[4])), Mul(in.x, a[0])), a[12]),
                  Add(Add(Add(Mul(in.z, a[9]), Mul(in.y, a[5])), Mul(in.x, a[1])), a[13]),
                  Add(Add(Add(Mul(in.z, a[10]), Mul(in.y, a[6])), Mul(in.x, a[2])), a[14])};
  return out->x;
}

// Pivots in x and y only; z goes through the matrix as it is. The point is overwritten with the
// transformed offset from the pivot, while out receives the position with the pivot added back, so
// the caller gets both results.
void Math_TransformPointAboutPivot(FxVector* out, FxVector* point, const FxVector* pivot, const FxMatrix* m) {
  const FxVector pv = *pivot;  // pivot may be out or point
  const FxVector d{Sub(point->x, pv.x), Sub(point->y, pv.y), point->z};
  Math_TransformPoint(point, &d, m);
  *out = FxVector{Add(point->x, pv.x), Add(point->y, pv.y), point->z};
}

// Three components of 100.0 square to a sum of 30000.0, which still fits in 16.16. If any
// component is larger, all are divided by 512 and the length is shifted back by 9: (300.0, 400.0,
// 0) is measured as (0.586, 0.781, 0), about 0.977, and returns about 500.0.
int32_t Math_VectorLength(const FxVector* v) {
  int32_t x = v->x, y = v->y, z = v->z;
  const bool small = WithinHundred(x) && WithinHundred(y) && WithinHundred(z);
  if (!small) {
    x /= 512;
    y /= 512;
    z /= 512;
  }
  const uint32_t s = Math_SquareSum(FxVector{x, y, z});
  if (s == 0) return 0;
  const uint32_t length = Math_TableSqrt(s);
  return static_cast<int32_t>(small ? length : length << 9);
}

void Math_NormalizeVector(FxVector* out, const FxVector* v) {
  int32_t x = v->x, y = v->y, z = v->z;
  // The same reduction as in Math_VectorLength, but nothing is scaled back, because a common
  // divisor does not change the direction.
  if (!(WithinHundred(x) && WithinHundred(y) && WithinHundred(z))) {
    x /= 512;
    y /= 512;
    z /= 512;
  }
  *out = Math_UnitVectorUnscaled(FxVector{x, y, z});
}

// ---- matrices ----

void Math_MulMatrix(FxMatrix* out, const FxMatrix* a, const FxMatrix* b) {
  // Built aside because out may be a or b, as in Math_RotateMatrixX. With row vectors the product
  // applies a first, then b.
  FxMatrix t;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const int32_t* ar = &a->m[4 * r];
      t.m[4 * r + c] =
          Add(Add(Add(Mul(ar[0], b->m[c]), Mul(ar[1], b->m[4 + c])), Mul(ar[2], b->m[8 + c])), Mul(ar[3], b->m[12 + c]));
    }
  }
  *out = t;
  ++gnMathMulMatrixCount;
}

// Multiplies the rotation in front of m, so the turn is about the matrix's own X axis: row 0 stays
// and rows 1 and 2 mix. At angle 1024, row 1 becomes the old row 2 and row 2 the negated old row
// 1. The translation is set aside and put back, so the position does not move.
void Math_RotateMatrixX(FxMatrix* m, int angle) {
  const FxVector translation = Math_MatrixRow(*m, 3);
  Math_SetMatrixRow(m, 3, FxVector{0, 0, 0});
  const int32_t s = Sine(angle), c = Cosine(angle);
  FxMatrix r;
  Math_SetIdentity(&r);
  r.m[5] = c;
  r.m[6] = s;
  r.m[9] = Neg(s);
  r.m[10] = c;
  Math_MulMatrix(m, &r, m);
  Math_SetMatrixRow(m, 3, translation);
}

void Math_RotationZMatrix(FxMatrix* out, int angle) {
  const int32_t s = Sine(angle), c = Cosine(angle);
  Math_SetIdentity(out);
  out->m[0] = c;
  out->m[1] = s;
  out->m[4] = Neg(s);
  out->m[5] = c;
}

// The axis must already have unit length, as it is not normalized here. Sine is looked up for the
// negated angle, and the signs below allow for that: axis (0, 0, 1) gives rows (cos, sin, 0) and
// (-sin, cos, 0), the layout Math_RotationZMatrix writes.
void Math_AxisAngleMatrix(FxMatrix* out, const FxVector* axis, int angle) {
  const int32_t x = axis->x, y = axis->y, z = axis->z;
  const int32_t s = gaSineTable[static_cast<unsigned>(-angle) & 4095u];
  const int32_t c = gaSineTable[static_cast<unsigned>(1024 - angle) & 4095u];
  const int32_t t = Sub(kFxOne, c);
  const int32_t xx = Mul(x, x), yy = Mul(y, y), zz = Mul(z, z);
  const int32_t xy = Mul(Mul(x, y), t), xz = Mul(Mul(z, x), t), yz = Mul(Mul(y, z), t);
  int32_t* o = out->m;
  o[0] = Add(Mul(Sub(kFxOne, xx), c), xx);
  o[1] = Sub(xy, Mul(s, z));
  o[2] = Add(xz, Mul(s, y));
  o[4] = Add(xy, Mul(s, z));
  o[5] = Add(Mul(Sub(kFxOne, yy), c), yy);
  o[6] = Sub(yz, Mul(s, x));
  o[8] = Sub(xz, Mul(s, y));
  o[9] = Add(yz, Mul(s, x));
  o[10] = Add(Mul(Sub(kFxOne, zz), c), zz);
  o[3] = o[7] = o[11] = 0;
  o[12] = o[13] = o[14] = 0;
  o[15] = kFxOne;
}

// Inverts the 3x3 part by cofactors, so scaled or skewed rows are handled too. The source's fourth
// column is not read; the result takes 0, 0, 0, 1 there from the identity. A determinant of 0
// yields the identity, with no other signal to the caller.
void Math_InvertMatrix(FxMatrix* out, const FxMatrix* src) {
  const int32_t* M = src->m;
  const int32_t f = Sub(Mul(M[9], M[2]), Mul(M[10], M[1]));
  const int32_t m = Sub(Mul(M[10], M[5]), Mul(M[9], M[6]));
  const int32_t r = Sub(Mul(M[6], M[1]), Mul(M[5], M[2]));
  // The three cofactors serve twice: here they expand the determinant along the first column, and
  // below they become the first row of the inverse.
  const int32_t det = Add(Add(Mul(M[4], f), Mul(M[0], m)), Mul(M[8], r));
  FxMatrix t;
  Math_SetIdentity(&t);
  if (det != 0) {
    // Reciprocal in 16.16: a determinant of 2.0 is 0x20000, and 2^32 divided by that is 0x8000, or
    // 0.5.
    const int32_t u = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((int64_t{1} << 32) / det)));
    int32_t* o = t.m;
    o[0] = Mul(m, u);
    o[1] = Mul(f, u);
    o[2] = Mul(r, u);
    o[4] = Mul(u, Sub(Mul(M[6], M[8]), Mul(M[10], M[4])));
    o[5] = Mul(u, Sub(Mul(M[10], M[0]), Mul(M[2], M[8])));
    o[6] = Mul(u, Sub(Mul(M[4], M[2]), Mul(M[6], M[0])));
    o[8] = Mul(u, Sub(Mul(M[9], M[4]), Mul(M[5], M[8])));
    o[9] = Mul(u, Sub(Mul(M[1], M[8]), Mul(M[9], M[0])));
    o[10] = Mul(u, Sub(Mul(M[5], M[0]), Mul(M[4], M[1])));
    // The new translation is the negated old one turned by the inverse, so the nine entries above
    // must be finished first.
    for (int j = 0; j < 3; ++j) {
      o[12 + j] = Add(Add(Mul(Neg(M[13]), o[4 + j]), Mul(Neg(M[12]), o[j])), Mul(Neg(M[14]), o[8 + j]));
    }
  }
  *out = t;  // formed aside: out may be the source
}

// Blends two matrices row by row and rebuilds perpendicular axes, since interpolated rows lose
// their right angles and unit length. Rotation and translation have separate factors, so the
// position can move at a different rate from the direction.
void Math_BlendMatrix(FxMatrix* out, const FxMatrix* from, const FxMatrix* to, int32_t rowFactor,
                      int32_t secondRowFactor, int32_t translationFactor, int flag) {
  auto lerpRow = [&](int r, int32_t factor) {
    const FxVector a = Math_MatrixRow(*from, r), b = Math_MatrixRow(*to, r);
    return FxVector{Lerp(a.x, b.x, factor), Lerp(a.y, b.y, factor), Lerp(a.z, b.z, factor)};
  };
  const FxVector row0 = lerpRow(0, rowFactor);
  FxVector row1, row2;
  // The flag picks which blended row keeps its exact direction, row 2 or row 1. The other comes
  // from a cross product with row 0, ordered so that both branches give the same handedness.
  if (flag) {
    row2 = Math_UnitVectorUnscaled(lerpRow(2, secondRowFactor));
    row1 = Math_UnitVectorUnscaled(Math_CrossProduct(row2, row0));
  } else {
    row1 = Math_UnitVectorUnscaled(lerpRow(1, secondRowFactor));
    row2 = Math_UnitVectorUnscaled(Math_CrossProduct(row0, row1));
  }
  const FxVector translation = lerpRow(3, translationFactor);
  FxMatrix t{};
  // The blended row 0 only helped to find the others; the final one is rebuilt perpendicular to
  // both.
  Math_SetMatrixRow(&t, 0, Math_CrossProduct(row1, row2));
  Math_SetMatrixRow(&t, 1, row1);
  Math_SetMatrixRow(&t, 2, row2);
  Math_SetMatrixRow(&t, 3, translation);
  t.m[15] = kFxOne;
  *out = t;  // out may be from or to
}

void Math_RotateAboutOwnAxes(FxMatrix3* o, uint16_t a0, uint16_t a1, uint16_t a2) {
  // Each step turns the two other rows about the current axis row.
  struct Step {
    uint16_t angle;
    int axis, other1, other2;
  };
  // The order matters: each step reads its axis from rows that earlier steps have already turned.
  // Row 1 is the first axis, then row 2, then row 0.
  const Step steps[3] = {{a1, 1, 0, 2}, {a2, 2, 0, 1}, {a0, 0, 1, 2}};
  for (const Step& st : steps) {
    // Skipping a zero angle leaves the rows bit for bit as they were, without a needless
    // renormalization.
    if (st.angle == 0) continue;
    const FxVector axis = Row3(o, st.axis);
    FxMatrix r;
    Math_AxisAngleMatrix(&r, &axis, st.angle);
    for (int row : {st.other1, st.other2}) {
      const FxVector v = Row3(o, row);
      FxVector turned;
      Math_RotateVector(&turned, &v, &r);
      // Restoring unit length here keeps fixed-point rounding from building up over repeated
      // turns.
      SetRow3(o, row, Math_UnitVectorUnscaled(turned));
    }
  }
}

// Adds the cross product of w and the row to each row, a first-order step for small angles. With w
// = (0, 0, 0.01), the row (1, 0, 0) becomes (1, 0.01, 0). Nothing is renormalized here, so rows
// lengthen slightly with repeated steps.
void Math_IntegrateRotation(FxMatrix3* o, const FxVector* w) {
  const FxVector wv = *w;
  for (int r = 0; r < 3; ++r) {
    const FxVector v = Row3(o, r);
    SetRow3(o, r,
            FxVector{Sub(Add(v.x, Mul(v.z, wv.y)), Mul(v.y, wv.z)), Sub(Add(v.y, Mul(v.x, wv.z)), Mul(v.z, wv.x)),
                     Sub(Add(v.z, Mul(v.y, wv.x)), Mul(wv.y, v.x))});
  }
}

// ---- angles and projection ----

uint16_t Math_ArcSin(int32_t v) {
  // Widened to 64 bits because the lowest int32_t has no positive counterpart in 32 bits.
  const int64_t m = v < 0 ? -static_cast<int64_t>(v) : v;
  if (m > kFxOne) return gaArcSinTable[4095];
  const float unit = Fx_Single(static_cast<double>(m) * (1.0 / 65536.0));
  // Scales 0 to 1.0 onto the table's index range, so that exactly 1.0 reads entry 4095.
  const int64_t i = Fx_RoundToInt(Fx_SingleMul(unit, 4095.0));
  const uint16_t entry = gaArcSinTable[static_cast<uint64_t>(i) & 4095u];
  // A negative input gives the entry negated modulo 65536: 1024 becomes 64512, and 0 stays 0.
  return v >= 0 ? entry : static_cast<uint16_t>(65536u - entry);
}

// Gives 16.16 pixel offsets from the screen centre, not screen positions. X = 1, Z = 2 and a width
// of 640 give 1 / (2 / 320) = 160 pixels. Z is the projected fourth component and must not be
// zero, since it ends up as the divisor. Y is negated because screen rows count downward.
void Math_ProjectFloatTo(int32_t out[2], const FxVector* q, const FxMatrix* projection, int32_t width,
                         int32_t height) {
  const int32_t* P = projection->m;
  const float hh = Fx_SingleMul(0.5, height);
  const float hw = Fx_SingleMul(0.5, width);
  auto column = [&](int c) {
    const int32_t sum = Add(Add(Add(Mul(q->z, P[8 + c]), Mul(q->y, P[4 + c])), Mul(q->x, P[c])), P[12 + c]);
    return Fx_FixedToFloat(sum);
  };
  const float X = column(0), Y = column(1), Z = column(3);
  const float sx = Fx_MulF(65536.0f, Fx_DivF(X, Fx_DivF(Z, hw)));
  const float sy = Fx_MulF(65536.0f, Fx_DivF(-Y, Fx_DivF(Z, hh)));
  out[0] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Fx_RoundToInt(sx))));
  out[1] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Fx_RoundToInt(sy))));
}

void Math_ProjectPointFrom(int32_t out[2], const FxVector* p, const FxMatrix* camera, const FxMatrix* projection,
                           int32_t width, int32_t height) {
  FxMatrix inverse;
  Math_InvertMatrix(&inverse, camera);
  FxVector q;
  Math_TransformPoint(&q, p, &inverse);
  // Points less than 1.0 in front of the camera stop here, before the perspective division;
  // exactly 1.0 goes on.
  if (q.z <= 0xFFFF) {
    out[0] = out[1] = static_cast<int32_t>(0xFF9C0000u);  // -100.0: behind or too close
    return;
  }
  Math_ProjectFloatTo(out, &q, projection, width, height);
  // Moves the origin from the screen centre to the corner. The halving is in integers, so an odd
  // width of 641 adds 320, although the projection scaled by 320.5.
  const int64_t cx = Fx_RoundToInt(Fx_SingleMul(65536.0, width / 2));
  const int64_t cy = Fx_RoundToInt(Fx_SingleMul(65536.0, height / 2));
  out[0] = Add(out[0], static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(cx))));
  out[1] = Add(out[1], static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(cy))));
}

// ---- float conversions ----

void Math_MatrixToFloat(float out[16], const FxMatrix* m) {
  for (int i = 0; i < 16; ++i) out[i] = Fx_FixedToFloat(m->m[i]);
}

void Math_MatrixFromFloat(FxMatrix* out, const float f[16]) {
  for (int i = 0; i < 16; ++i) out->m[i] = Fx_FloatToFixed(f[i]);
}

void Math_MulFloatMatrix(float out[16], const float a[16], const float b[16]) {
  float t[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float acc = 0.0f;
      // Float addition rounds at every step, so summing in another order could change the last
      // bits.
      for (int k = 0; k < 4; ++k) acc = Fx_AddF(acc, Fx_MulF(a[4 * r + k], b[4 * k + c]));
      t[4 * r + c] = acc;
    }
  }
  std::memcpy(out, t, sizeof t);
}

// Float counterpart of Math_RotateVector. Input and result are both held aside, so out may be v.
void Math_RotateFloatVector(float out[3], const float v[3], const float m[16]) {
  const float x = v[0], y = v[1], z = v[2];
  float t[3];
  for (int j = 0; j < 3; ++j) t[j] = Fx_AddF(Fx_AddF(Fx_MulF(x, m[j]), Fx_MulF(y, m[4 + j])), Fx_MulF(z, m[8 + j]));
  std::memcpy(out, t, sizeof t);
}

// Multiplies by the transpose, so it reverses Math_RotateFloatVector only for a matrix with
// perpendicular unit rows.
void Math_UnrotateFloatVector(float out[3], const float v[3], const float m[16]) {
  const float x = v[0], y = v[1], z = v[2];
  float t[3];
  for (int i = 0; i < 3; ++i) {
    t[i] = Fx_AddF(Fx_AddF(Fx_MulF(y, m[4 * i + 1]), Fx_MulF(x, m[4 * i])), Fx_MulF(z, m[4 * i + 2]));
  }
  std::memcpy(out, t, sizeof t);
}
