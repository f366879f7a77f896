// Window glass: the windows of a broken glass part wait in their car's queue until the
// next step, then each shatters into 70 glass triangles thrown off the pane.
#include <cstdint>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "fx/fx.h"
#include "fx/fx_internal.h"
#include "host/util.h"
#include "race/race.h"
#include "render/effects.h"
#include "render/render.h"

namespace {

// Holds broken windows in a queue per car and turns each into flying triangles.
// Fx_QueueWindowBreak notes the window and the impact. Fx_BreakQueuedWindows later empties the
// queue through Fx_ShatterWindowByIndex, which finds the pane's corners, and Fx_ShatterWindow,
// which lays a grid over the pane and emits a particle for each cell. Fx_InitGlassPiece and
// Fx_DrawGlassPiece then handle single pieces and share the packing of p->user.
// Fx_InitCarEffectTables has to run before pieces are drawn, since until then the shapes have no
// size.
constexpr int kQueueLength = 10;
constexpr int kWindowCount = 6;
// Points, not cells: 11 by 8 points enclose 10 by 7 cells, which gives the 70 pieces.
constexpr int kGridRows = 11;
constexpr int kGridColumns = 8;
constexpr int32_t kMaxShapeReach = 6553;  // 0.1
constexpr int32_t kCameraMargin = 98304;  // 1.5
constexpr int32_t kGlassGround = -262144;
constexpr uint32_t kGlassFlags = kEffectQueueB | kEffectNoCull;

struct WindowBreak {
  uint8_t window;
  FxVector impact;
};
struct BreakQueue {
  WindowBreak entries[kQueueLength];
  uint8_t count;
};
BreakQueue gaBreakQueues[8] = {};

FxVector gaGlassShapes[kFxGlassShapes][3] = {};
EffectPoint gaGlassTemplate[3] = {};

// The corner points of each window and which of them are mirrored (z negated): bit k
// for corner k.
constexpr uint8_t kWindowCorners[kWindowCount][4] = {{0, 1, 1, 0}, {4, 4, 3, 3}, {0, 5, 2, 1},
                                                     {5, 4, 3, 2}, {0, 1, 2, 5}, {5, 2, 3, 4}};
// Windows 0 and 1 join two points to their own mirror images. Windows 4 and 5 use the same points
// as 2 and 3, all mirrored, and list them the other way round because mirroring reverses the
// winding.
constexpr uint8_t kMirroredCorners[kWindowCount] = {0xC, 0x6, 0, 0, 0xF, 0xF};

// The second colour goes to windows 6 and 7. Fx_ShatterWindowByIndex turns those numbers away, so
// it takes a direct call of Fx_ShatterWindow to get it.
constexpr uint8_t kGlassColours[2][3] = {{255, 255, 255}, {255, 0, 0}};
constexpr uint8_t kGlassAlpha = 170;

// Sevenths of the way across a row of the grid.
constexpr int32_t kSevenths[6] = {9371, 18742, 28113, 37484, 46855, 56226};

FxVector Lerp(const FxVector& a, const FxVector& b, int32_t t) {
  return Math_AddVectors(a, Math_ScaleVector(Math_SubVectors(b, a), t));
}

// v x the car's orientation, its rows the car's axes.
FxVector Turn(const FxVector& v, const CarState* car) {
  const int32_t in[3] = {v.x, v.y, v.z};
  int32_t out[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i) out[c] += Math_FxMul(in[i], car->orientation[i][c]);
  return {out[0], out[1], out[2]};
}

FxVector Centre(const FxVector& a, const FxVector& b, const FxVector& c) {
  auto axis = [](int32_t pa, int32_t pb, int32_t pc) {
    // Half way from a to b, then half way on to c, so c weighs as much as the other two together:
    // 0, 4 and 8 give 5, where the mean is 4.
    const int32_t m = pa + ((pb - pa) >> 1);
    return m + ((pc - m) >> 1);
  };
  return {axis(a.x, b.x, c.x), axis(a.y, b.y, c.y), axis(a.z, b.z, c.z)};
}

// The direction the pieces are thrown along: worked from two edges of the turned pane
// and turned once more by the car, as the game has always thrown them.
FxVector ThrowDirection(const FxVector c[4], const CarState* car) {
  const FxVector e1 = Math_SubVectors(c[0], c[1]);
  const FxVector e2 = Math_SubVectors(c[0], c[2]);
  const int32_t x = Math_FxMul(e1.y, e2.z) - Math_FxMul(e2.y, e1.z);
  const int32_t z = Math_FxMul(Math_FxMul(e1.z, x) - Math_FxMul(e2.z, e1.x), e1.x) - Math_FxMul(x, e1.y);
  return Math_UnitVector(Turn({x, 0, z}, car));
}

constexpr int kGlassPieceType = 28;

int LiveGlassPieces() {
  // The type's address is compared below, so the table has to be there and reach as far as type
  // 28; otherwise the count is 0.
  if (!gaParticles || !gaParticleTypes || gnParticleTypeCount <= kGlassPieceType) return 0;
  int n = 0;
  for (int32_t i = 0; i < gnParticleCount; ++i)
    n += gaParticles[i].active && gaParticles[i].type == &gaParticleTypes[kGlassPieceType] ? 1 : 0;
  return n;
}

}  // namespace

void Fx_InitCarEffectTables() {
  static constexpr int32_t kUV[3][2] = {{32768, 0}, {0, 65536}, {65536, 65536}};
  for (int k = 0; k < 3; ++k) {
    gaGlassTemplate[k].u = kUV[k][0];
    gaGlassTemplate[k].v = kUV[k][1];
  }
  for (auto& shape : gaGlassShapes) {
    int32_t u[9];
    for (int32_t& x : u) x = Fx_RandomUnit();
    const FxVector corners[3] = {{u[0], u[1], u[2]}, {u[3], u[4], u[5]}, {u[6], u[7], u[8]}};
    const FxVector mid = Centre(corners[0], corners[1], corners[2]);
    for (int k = 0; k < 3; ++k) {
      FxVector offset = Math_SubVectors(corners[k], mid);
      // The corners are drawn over a unit cube, then pulled in to within 0.1 of mid with their
      // direction kept: an offset of 0.5 long comes back at 0.1, one of 0.05 is left alone.
      if (Math_VectorLength(&offset) > kMaxShapeReach) offset = Math_ScaleVector(Math_UnitVector(offset), kMaxShapeReach);
      shape[k] = offset;
    }
  }
}

const FxVector* Fx_GetGlassShape(int shape) {
  return shape >= 0 && shape < kFxGlassShapes ? gaGlassShapes[shape] : nullptr;
}

void Fx_QueueWindowBreak(const CarDamage* damage, const CarState* car, int glass) {
  if (!damage || !car || car->slot < 0 || car->slot > 7) return;
  int windows[2];
  int n = 0;
  // Ids 2 and 3 each stand for two windows, ids 0 and 1 for one. The first match wins, and a glass
  // that matches none queues nothing.
  if (glass == damage->glassEffectId[2]) {
    windows[n++] = 2;
    windows[n++] = 3;
  } else if (glass == damage->glassEffectId[3]) {
    windows[n++] = 4;
    windows[n++] = 5;
  } else if (glass == damage->glassEffectId[0]) {
    windows[n++] = 0;
  } else if (glass == damage->glassEffectId[1]) {
    windows[n++] = 1;
  }
  BreakQueue& q = gaBreakQueues[car->slot];
  for (int i = 0; i < n; ++i) {
    // A full queue drops the windows that are left. Nothing looks for a window already waiting, so
    // one queued twice shatters twice.
    if (q.count >= kQueueLength) return;
    // The impact is copied now, as the car's impactSpeed may have changed by the time the queue is
    // emptied.
    q.entries[q.count++] = {static_cast<uint8_t>(windows[i]),
                            {car->impactSpeed[0], car->impactSpeed[1], car->impactSpeed[2]}};
  }
}

int Fx_GetQueuedWindowBreaks(int slot) { return slot >= 0 && slot < 8 ? gaBreakQueues[slot].count : 0; }

void Fx_ClearWindowBreaks() {
  for (BreakQueue& q : gaBreakQueues) q.count = 0;
}

void Fx_BreakQueuedWindows(CarState* car) {
  if (!car || car->isGhost || car->slot < 0 || car->slot > 7) return;
  BreakQueue& q = gaBreakQueues[car->slot];
  // Newest first. The count is cleared only after the loop, and a ghost car has returned before
  // this with its queue left as it was.
  for (int i = q.count - 1; i >= 0; --i) Fx_ShatterWindowByIndex(q.entries[i].window, &q.entries[i].impact, car);
  q.count = 0;
}

void Fx_ShatterWindowByIndex(int window, const FxVector* impact, CarState* car) {
  if (window < 0 || window >= kWindowCount || !car) return;
  const FxVector* points = Fx_GetCarWindowCorners(car->slot);
  if (!points) return;
  FxVector corners[4];
  for (int k = 0; k < 4; ++k) {
    corners[k] = points[kWindowCorners[window][k]];
    // Bit k flips corner k: window 0 has 0xC, so its corners 2 and 3 are points 1 and 0 with z
    // negated.
    if (kMirroredCorners[window] & (1 << k)) corners[k].z = -corners[k].z;
  }
  // Counted in the pool rather than by the loop, so a pool too small for the pane shows.
  const int before = LiveGlassPieces();
  Fx_ShatterWindow(corners, impact, window, car);
  RaceTrace_Line("glass: car %d window %d shattered into %d pieces at step %u", car->slot, window,
                 LiveGlassPieces() - before, Race_GetTickCount());
}

void Fx_ShatterWindow(const FxVector corners[4], const FxVector* impact, int window, CarState* car) {
  if (!corners || !car) return;
  FxVector c[4];
  // The corners are turned with the car but not moved to it. Fx_DrawGlassPiece adds the position
  // from the parent matrix.
  for (int k = 0; k < 4; ++k) c[k] = Turn(corners[k], car);
  FxVector grid[kGridRows][kGridColumns];
  for (int i = 0; i < kGridRows; ++i) {
    FxVector* row = grid[i];
    // Each row runs from the side c[0]-c[1] to the side c[3]-c[2]. Ten steps of 6553 make 65530,
    // so the last row ends a hair short of the far edge.
    row[0] = Lerp(c[0], c[1], i * 6553);
    row[7] = Lerp(c[3], c[2], i * 6553);
    for (int j = 1; j <= 6; ++j) row[j] = Lerp(row[0], row[7], kSevenths[j - 1]);
  }
  const FxVector across = Math_SubVectors(c[0], c[2]);
  const FxVector centre{c[2].x + across.x / 2, c[2].y + across.y / 2, c[2].z + across.z / 2};
  const int32_t half = Math_VectorLength(&across) / 2;
  const FxVector n = ThrowDirection(c, car);
  const int32_t along = impact ? Math_DotProduct(n, *impact) : 0;
  // 0.6 plus a fifth of the impact along n: an impact of 1.0 gives 0.8, and from about 2.0 the cap
  // of 1.0 holds. The impact's sign is dropped, so a blow from either side throws the pieces the
  // same way along n.
  int32_t speed = Math_FxMul((along < 0 ? -along : along) >> 1, 26214) + 39321;
  if (speed > kFxOne) speed = kFxOne;
  const int32_t g = Math_FxMul(speed, 6553);
  // user ends with this function, so its values have to be taken before the return.
  // Fx_InitGlassPiece copies both and keeps no pointer to it.
  GlassPieceUser user{car->terrainLight, static_cast<int16_t>(window == 6 || window == 7 ? 1 : 0)};
  const FxMatrix* parent = reinterpret_cast<const FxMatrix*>(car->bodyMatrix);
  const uint8_t mask = Car_GetShadowMask(car->slot);
  for (int i = 0; i < kGridRows - 1; ++i) {
    for (int j = 0; j < kGridColumns - 1; ++j) {
      const FxVector& a = grid[i][j];
      const int32_t u1 = Fx_RandomUnit(), u2 = Fx_RandomUnit(), u3 = Fx_RandomUnit();
      // A random point of the cell, u1 of the way to the next row and u2 of the way to the next
      // column.
      const FxVector p = Math_AddVectors(Math_AddVectors(a, Math_ScaleVector(Math_SubVectors(grid[i + 1][j], a), u1)),
                                         Math_ScaleVector(Math_SubVectors(grid[i][j + 1], a), u2));
      const FxVector r = Math_SubVectors(p, centre);
      const int32_t length = Math_VectorLength(&r);
      // How far out the piece lies, in half diagonals, held to 0.8. That value also stands for a
      // pane of no size, which would otherwise divide by zero.
      int32_t t = 52428;
      if (half > 0) {
        const int64_t q = (static_cast<int64_t>(length) << 16) / half;
        if (q < t) t = static_cast<int32_t>(q);
      }
      // The share of the throw that goes along n; the rest goes outward from the pane's centre.
      // With u3 at 1.0 a piece at the centre goes wholly along n, while one near a corner gives n
      // only about 0.2.
      const int32_t share = Math_FxMul(kFxOne - t, u3);
      const FxVector velocity = Math_AddVectors(Math_ScaleVector(Math_UnitVector(r), Math_FxMul(kFxOne - share, g)),
                                                Math_ScaleVector(n, Math_FxMul(share, g)));
      Particle_Emit(kGlassPieceType, &p, &velocity, kGlassGround, parent, nullptr, 0, &user, mask);
    }
  }
}

void Fx_InitGlassPiece(Particle* p, ParticleType*, void* user) {
  const auto* u = static_cast<const GlassPieceUser*>(user);
  if (!u) return;
  // The shape goes in the high byte and the colour in the low: shape 3 with colour 1 is 769.
  // Fx_DrawGlassPiece masks each byte, so a shape of 128 or more survives the negative int16. size
  // carries the light, not a size.
  p->user = static_cast<int16_t>((Util_Random() % kFxGlassShapes) * 256 + u->colour);
  p->size = u->light;
}

void Fx_DrawGlassPiece(Particle* p, ParticleType* t, SceneNode* camera) {
  const int colour = p->user & 0xFF, shape = (p->user >> 8) & 0xFF;
  if (colour > 1 || shape >= kFxGlassShapes) return;
  uint8_t ramp[4];
  Scene_ShadeColour(ramp, p->size);
  uint8_t rgb[3];
  for (int c = 0; c < 3; ++c) {
    // 262 stretches a byte to 16.16: 125 gives 32750, about half, and 251 or more meets the cap,
    // which keeps the product within a byte.
    const int32_t scale = ramp[c] * 262 > kFxOne ? kFxOne : ramp[c] * 262;
    rgb[c] = static_cast<uint8_t>((kGlassColours[colour][c] * scale) >> 16);
  }
  FxVector at = p->render;
  // Only the parent's position is added, because the pane was already turned with the car when it
  // shattered. The pieces move along with the parent but do not turn with it.
  if (p->parent) at = {at.x + p->parent->m[12], at.y + p->parent->m[13], at.z + p->parent->m[14]};
  EffectPoint s[3] = {gaGlassTemplate[0], gaGlassTemplate[1], gaGlassTemplate[2]};
  for (int k = 0; k < 3; ++k) {
    FxVector v = Math_AddVectors(at, gaGlassShapes[shape][k]);
    // Pulled towards the camera so the thin pane is not lost in the body it flies off;
    // a piece within the margin collapses onto the eye and is not seen.
    if (camera) {
      const FxVector eye{camera->worldMatrix[12], camera->worldMatrix[13], camera->worldMatrix[14]};
      const FxVector d = Math_SubVectors(eye, v);
      const int32_t length = Math_VectorLength(&d);
      if (length > kCameraMargin) v = Math_AddVectors(v, Math_ScaleVector(Math_UnitVector(d), kCameraMargin));
      else if (length > 0) v = eye;
    }
    s[k].x = v.x;
    s[k].y = v.y;
    s[k].z = v.z;
    s[k].colour[0] = rgb[0];
    s[k].colour[1] = rgb[1];
    s[k].colour[2] = rgb[2];
    s[k].colour[3] = kGlassAlpha;
  }
  Render_QueueEffectTriangle(nullptr, &s[0], &s[1], &s[2], t->texture, kGlassFlags);
}
