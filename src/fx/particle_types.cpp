// The race's effect textures and its particle types, with the budget by effects detail.
#include <cstdio>

#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "fx/fx.h"
#include "host/install.h"
#include "race/race.h"
#include "render/render.h"

namespace {

// These counts size the arrays below and drive both the loading and the animations. The four grass
// frames are used as two pairs, by types 18 and 20.
constexpr int kDustFrames = 8, kBackfireFrames = 4, kLeafFrames = 5, kGrassFrames = 4, kGravelFrames = 5;

// Types copy the single texture pointers but keep the address of the frame arrays inside this
// struct. It therefore has to stay in static storage, and clearing it makes animated types draw
// nothing, while a type's single texture changes only when the type is defined again.
struct EffectTextures {
  TextureSurface *spark, *paint, *glass, *exhaustA, *exhaustB, *exhaustC, *snowCloud, *spray, *splash, *splashFront,
      *snowSpray, *drop;
  TextureSurface* dust[kDustFrames];
  TextureSurface* backfire[kBackfireFrames];
  TextureSurface* leaf[kLeafFrames];
  TextureSurface* grass[kGrassFrames];
  TextureSurface* gravel[kGravelFrames];
  TextureSurface* unloaded;  // never loaded: what type 31 is drawn with
};
EffectTextures gsTextures{};

// A failed load returns null, which is stored as it is; sprite types with a null texture are
// skipped by Particle_Draw.
TextureSurface* Load(const char* name, int kind) {
  char path[300];
  std::snprintf(path, sizeof path, "%s%s", Config_GetTexturesDir(), name);
  TextureSurface* t = Texture_Load(Race_GetCommonArchive(), path, nullptr, nullptr, 0, 0x10);
  if (t && kind) Texture_SetKind(t, kind);
  return t;
}

void LoadFrames(TextureSurface** out, int count, const char* stem, int first, int kind) {
  for (int i = 0; i < count; ++i) {
    char path[300];
    // Numbers are padded to three digits, so the backfire stem with first at 1 gives DE_001.tga to
    // DE_004.tga.
    std::snprintf(path, sizeof path, "%s%s%03d.tga", Config_GetTexturesDir(), stem, first + i);
    out[i] = Texture_Load(Race_GetCommonArchive(), path, nullptr, nullptr, 0, 0x10);
    if (out[i] && kind) Texture_SetKind(out[i], kind);
  }
}

constexpr int32_t k15 = 98304;  // 1.5

void Square(TextureSurface* texture, int32_t half) { Particle_SetTexture(texture, -half, half, half, -half); }

void Frames(TextureSurface** frames, int count, int32_t delay, int32_t duration, int loops, int randomStart,
            int32_t half) {
  Particle_SetAnimation(frames, count, delay, duration, loops, randomStart, -half, half, half, -half);
}

// Two steps a frame, so the eight frames last 16 steps.
void Dust(int loops, int randomStart, int32_t half) {
  Frames(gsTextures.dust, kDustFrames, 0, 2 * kFxOne, loops, randomStart, half);
}

// Copies of the leaves and grass that clear the dies-at-fade-end flag, which turns the
// swirl the other way.
void ClearFadeKill() {
  // The zero step also leaves fading off, so alpha stays at 255 and the particle ends by lifetime
  // or ground.
  Particle_SetFade(255, 255, 0, 0);
}

// A zero step keeps Resize away from p.size. Paint chips depend on this, as they store their light
// there.
void Fixed(int32_t size) { Particle_SetSize(size, size, 0); }

}  // namespace

void Particle_ForgetTextures() { gsTextures = EffectTextures{}; }

// Must run before Particle_DefineTypes, which copies these pointers into the types.
void Particle_LoadTextures() {
  EffectTextures& t = gsTextures;
  t.spark = Load("\\NEWIMAGE\\spark4.tga", 0);
  t.paint = Load("\\NEWIMAGE\\paint.tga", 0);
  t.glass = Load("\\NEWIMAGE\\glass.tga", 0);
  t.exhaustA = Load("\\NEWIMAGE\\Exhaust\\exhst03.tga", 0);
  t.exhaustB = Load("\\NEWIMAGE\\Exhaust\\exhst02.tga", 0);
  t.snowCloud = Load("\\NEWIMAGE\\SnowCld\\snow_004.tga", 0);
  t.spray = Load("\\NEWIMAGE\\WSpray\\spray2.tga", 0);
  t.splash = Load("\\NEWIMAGE\\Wsplash\\spray2.tga", 1);
  t.splashFront = Load("\\NEWIMAGE\\Wsplash\\spray2f.tga", 1);
  t.snowSpray = Load("\\NEWIMAGE\\SnowCld\\snow_spray.tga", 0);
  LoadFrames(t.dust, kDustFrames, "\\NEWIMAGE\\DustCld\\23_5\\D_", 0, 0);
  LoadFrames(t.backfire, kBackfireFrames, "\\NewImage\\Det\\13_12\\DE_", 1, 1);
  LoadFrames(t.leaf, kLeafFrames, "\\NEWIMAGE\\Leaf\\leaf_", 0, 0);
  LoadFrames(t.grass, kGrassFrames, "\\NEWIMAGE\\GRASS\\GR_", 1, 0);
  t.drop = Load("\\NEWIMAGE\\WSplash\\drop.tga", 1);
  LoadFrames(t.gravel, kGravelFrames, "\\NEWIMAGE\\Rocks\\Grav_", 0, 0);
  t.exhaustC = t.exhaustB;
  t.unloaded = nullptr;
  Fx_InitTriangleUVs();
}

void Particle_DefineTypes() {
  // A table kept from an earlier race holds types of textures since reloaded.
  Particle_ClearTypes();
  const int detail = GameInfo_GetEffectsDetail();
  // The count is limited to what was allocated. A budget of 0 makes Particle_Emit return at once,
  // so higher detail values switch particles off.
  Particle_SetCount(detail == 0 ? 400 : (detail == 1 ? 100 : 0));
  EffectTextures& tx = gsTextures;

  // Exhaust smoke and the backfire flame.
  Particle_BeginType(0);
  Square(tx.exhaustA, kFxOne);
  Particle_SetMotion(200 * kFxOne, 6, kFxOne, 0, 0, 0, 0);
  // The fade, not the 200-step life, ends this smoke: 30 less 3 a step reaches 0 on the tenth step
  // and kills it.
  Particle_SetFade(30, 0, 3, 1);
  Particle_SetSize(655, kFxOne, 1441);
  Particle_SetSpread(655, 655, 655, 1);
  Particle_EndType();

  Particle_BeginType(1);
  Particle_CopyType(0);
  Square(tx.exhaustB, kFxOne);
  Particle_SetFade(80, 0, 3, 1);
  Particle_EndType();

  Particle_BeginType(2);
  Square(tx.exhaustB, kFxOne);
  Particle_SetMotion(300 * kFxOne, 6, kFxOne, 0, 0, 0, 0);
  Particle_SetFade(100, 0, 1, 1);
  Particle_SetSize(6553, kFxOne, 2883);
  Particle_SetSpread(655, 655, 655, 1);
  Particle_EndType();

  Particle_BeginType(3);
  Particle_CopyType(0);
  // One frame a step without looping: the life of four steps shows frames 0 to 3 once each.
  Frames(tx.backfire, kBackfireFrames, 0, kFxOne, 0, 0, kFxOne);
  Particle_SetMotion(4 * kFxOne, 0, 0, 0, 0, 0, 0);
  // Replaces the copied fade and clears its kill flag, so the flame keeps full strength until its
  // life runs out.
  Particle_SetFade(254, 254, 0, 0);
  Particle_SetRandomSize(6553, 13107);
  Particle_SetCallbacks(nullptr, nullptr, Fx_FollowExhaust, Fx_StoreUserWord);
  Particle_EndType();

  // Snow and dust clouds behind the wheels.
  Particle_BeginType(6);
  Square(tx.snowCloud, 26214);
  // Here the lifetime ends first: after 32 updates alpha is still 210 - 192 = 18.
  Particle_SetMotion(33 * kFxOne, 32, 0, 0, 0, 0, 0);
  Particle_SetFade(210, 0, 6, 1);
  Particle_SetSize(19660, k15, 1966);
  Particle_SetSpread(1310, 655, 1310, 0);
  Particle_SetColour(255, 255, 255, 1);
  Particle_SetCallbacks(nullptr, nullptr, Fx_LiftAndFollowCar, Fx_StoreUserWord);
  Particle_EndType();

  // Defined after type 6 because Particle_CopyType ignores a source that is not yet complete. Keep
  // each source above its copies when reordering.
  Particle_BeginType(4);
  Particle_CopyType(6);
  Square(tx.snowCloud, 45875);
  Particle_SetMotion(120 * kFxOne, 32, 0, 0, 0, 0, 0);
  Particle_SetFade(100, 0, 2, 1);
  Particle_EndType();

  Particle_BeginType(7);
  Particle_CopyType(6);
  Square(tx.snowCloud, 45875);
  // A drag of ten leaves 58976 of every 65536 of the velocity, about nine tenths, each step.
  Particle_SetMotion(100 * kFxOne, 0, 10 * kFxOne, 0, 0, 0, 0);
  // Unlike type 6 this one is not tied to a car: it stays where it was emitted and is only lifted
  // by its size.
  Particle_SetCallbacks(nullptr, nullptr, Fx_LiftBySize, nullptr);
  Particle_EndType();

  Particle_BeginType(10);
  Particle_CopyType(6);
  // Without looping, the last frame is held from step 16 to the end of the 33-step life.
  Dust(0, 0, 19660);
  Particle_SetFade(100, 100, 0, 0);
  Particle_EndType();

  Particle_BeginType(8);
  Particle_CopyType(4);
  Dust(1, 1, 45875);
  Particle_SetColour(152, 126, 102, 1);
  Particle_EndType();

  Particle_BeginType(11);
  Particle_CopyType(7);
  Dust(1, 1, 45875);
  Particle_SetFade(100, 100, 0, 0);
  Particle_SetSize(19660, 78643, 5242);
  Particle_EndType();

  Particle_BeginType(5);
  Particle_CopyType(4);
  Square(tx.snowCloud, 26214);
  Particle_SetMotion(48 * kFxOne, 32, 3 * kFxOne, 0, 0, 0, 0);
  Particle_SetSize(19660, kFxOne, 6553);
  // At 4096 units to the turn, 136 a step is one turn in about 30 steps.
  Particle_SetSpin(136);
  Particle_SetSpread(0, 0, 0, 0);
  Particle_EndType();

  Particle_BeginType(12);
  Particle_CopyType(5);
  // The rectangle is off centre, reaching 0.25 to the left of the particle and 0.5 to the right
  // before scaling.
  Particle_SetAnimation(tx.dust, kDustFrames, 0, 2 * kFxOne, 1, 1, -16384, 16384, 32768, -16384);
  Particle_SetFade(30, 0, 4, 1);
  // The step overshoots the end at once, so the size is held at 21845 from the first update.
  Particle_SetSize(19660, 21845, 13106);
  Particle_SetSpin(0);
  Particle_EndType();

  Particle_BeginType(13);
  Particle_CopyType(5);
  Particle_SetAnimation(tx.dust, kDustFrames, 0, 2 * kFxOne, 1, 1, -kFxOne, kFxOne, 2 * kFxOne, -kFxOne);
  Particle_SetFade(70, 0, 2, 1);
  Particle_EndType();

  // Water splashes thrown along the car.
  Particle_BeginType(14);
  Particle_CopyType(5);
  // The particle sits at the bottom left corner of this image. Type 15 hangs its image below the
  // same edge, so the two meet at the particle's height.
  Particle_SetTexture(tx.splashFront, 0, 2 * kFxOne, 2 * kFxOne, 0);
  Particle_SetMotion(400 * kFxOne, 0, 0, 0, 0, 0, 0);
  Particle_SetFade(255, 0, 15, 1);
  Particle_SetSize(6553, kFxOne, 2621);
  Particle_SetSpin(0);
  Particle_SetCallbacks(nullptr, nullptr, Fx_FollowCar, Fx_StoreUserWord);
  Particle_EndType();

  Particle_BeginType(15);
  Particle_CopyType(14);
  Particle_SetTexture(tx.splash, 0, 0, 2 * kFxOne, -2 * kFxOne);
  Particle_EndType();

  // Leaves and grass swirl about the car; the even types turn one way, the odd the other.
  Particle_BeginType(16);
  Frames(tx.leaf, kLeafFrames, 2 * kFxOne, kFxOne, 1, 1, 52428);
  // The 200 steps are needed by Fx_SwirlAndFollowCar, which picks the start angle when 199 are
  // left.
  Particle_SetMotion(200 * kFxOne, 655, 0, 0, 0, 0, 1);
  // With a zero step the kill flag never ends the particle, since Particle_Update tests it only
  // while fading. It serves to choose the swirl's direction.
  Particle_SetFade(255, 255, 0, 1);
  // A maximum not above the minimum means no random part: each leaf has size 6553.
  Particle_SetRandomSize(6553, 0);
  Particle_SetSpin(11);
  Particle_SetColour(255, 255, 255, 1);
  Particle_SetCallbacks(nullptr, nullptr, Fx_SwirlAndFollowCar, Fx_StoreUserWord);
  Particle_EndType();

  Particle_BeginType(17);
  Particle_CopyType(16);
  ClearFadeKill();
  Particle_EndType();

  Particle_BeginType(18);
  Particle_CopyType(16);
  Frames(tx.grass, 2, 4 * kFxOne, 4 * kFxOne, 1, 1, k15);
  Particle_EndType();

  Particle_BeginType(19);
  Particle_CopyType(18);
  ClearFadeKill();
  Particle_EndType();

  Particle_BeginType(20);
  Particle_CopyType(18);
  // The second pair of grass frames, reached by offsetting into the array.
  Frames(tx.grass + 2, 2, 4 * kFxOne, 4 * kFxOne, 1, 1, k15);
  Particle_EndType();

  Particle_BeginType(21);
  Particle_CopyType(20);
  ClearFadeKill();
  Particle_EndType();

  Particle_BeginType(23);
  // Copied from 19, not 18, so that the cleared flag and with it the swirl's direction carry over.
  Particle_CopyType(19);
  Particle_SetRandomSize(5242, 0);
  Particle_EndType();

  Particle_BeginType(22);
  Particle_CopyType(18);
  Particle_SetRandomSize(5242, 0);
  Particle_EndType();

  Particle_BeginType(24);
  Square(tx.drop, 16384);
  Particle_SetMotion(200 * kFxOne, 3276, 0, 6553, 0, 1, 1);
  Particle_SetFade(255, 255, 0, 0);
  Fixed(6553);
  Particle_SetCallbacks(nullptr, nullptr, Fx_FollowCar, Fx_StoreUserWord);
  Particle_EndType();

  // Impacts: sparks, paint chips and window glass.
  Particle_BeginType(26);
  Square(tx.spark, 13107);
  // kLowLife is one step less than this lifetime. Changing the 20 here, or in type 27, without it
  // shifts the step at which the triangle first shows.
  Particle_SetMotion(20 * kFxOne, 327, 0, 0, 0, 0, 1);
  Particle_SetFade(254, 0, 34, 1);
  Fixed(kFxOne);
  Particle_SetCallbacks(Fx_DrawSpark, nullptr, Fx_HoldSparkAlpha, nullptr);
  Particle_EndType();

  Particle_BeginType(27);
  Square(tx.paint, 13107);
  Particle_SetMotion(20 * kFxOne, 327, 0, 0, 0, 0, 1);
  Particle_SetFade(255, 255, 0, 0);
  // Fx_InitPaintChip overwrites this size with the light, so no size step may be set for this
  // type.
  Fixed(kFxOne);
  Particle_SetCallbacks(Fx_DrawPaintChip, nullptr, nullptr, Fx_InitPaintChip);
  Particle_EndType();

  Particle_BeginType(28);
  Square(tx.glass, 13107);
  Particle_SetMotion(100 * kFxOne, 393, 0, 0, 0, 0, 1);
  Particle_SetFade(255, 255, 0, 0);
  Fixed(kFxOne);
  Particle_SetCallbacks(Fx_DrawGlassPiece, nullptr, nullptr, Fx_InitGlassPiece);
  Particle_EndType();

  // Gravel from the wheels: the small stones fly a lower arc than the large.
  const int32_t g = Fx_SetGravelArc(kFxOne, 25 * kFxOne);
  Particle_BeginType(29);
  Frames(tx.gravel, kGravelFrames, 2 * kFxOne, kFxOne, 1, 1, 1638);
  // A fifth of the gravity used by type 30. Both rebound with about 0.7 of their falling speed and
  // come to rest on the ground.
  Particle_SetMotion(15 * kFxOne, Math_FxMul(g, 13107), 0, 45875, 0, 1, 0);
  Particle_SetFade(255, 255, 0, 0);
  Particle_SetRandomSize(kFxOne, 2 * kFxOne);
  Particle_SetColour(255, 0, 255, 1);
  Particle_EndType();

  Particle_BeginType(30);
  Frames(tx.gravel, kGravelFrames, 2 * kFxOne, kFxOne, 1, 1, 2293);
  Particle_SetMotion(25 * kFxOne, g, 0, 45875, 0, 1, 0);
  Particle_SetFade(255, 255, 0, 0);
  Particle_SetRandomSize(kFxOne, 2 * kFxOne);
  Particle_SetColour(255, 0, 255, 1);
  Particle_EndType();

  // Moves like a spark but has nothing to draw with.
  Particle_BeginType(31);
  Particle_CopyType(26);
  Square(tx.unloaded, 6553);
  // Without Fx_HoldSparkAlpha the copied fade runs from the start: 254 less 34 a step reaches 0 on
  // the eighth update and ends the particle.
  Particle_SetCallbacks(nullptr, nullptr, nullptr, nullptr);
  Particle_EndType();
}
