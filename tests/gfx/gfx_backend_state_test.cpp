// The state translation shared by the hardware back ends, as pure functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/backend/gfx_backend_state.h"
#include "gfx/gfx_internal.h"

namespace {

// The common starting point: tests change only the fields they are about, and several expected
// values below are simply this state's defaults.
GfxStateBlock DefaultState() { return Gfx_DefaultState(true, 640, 480); }

// Laid out for row vectors, with the offset in elements 12 to 14. Anything else would break the
// products worked out in the vertex block test.
GfxMatrix Translation(float x, float y, float z) {
  GfxMatrix m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

TEST(GfxBackendScaleRect, FollowsTheLogicalSizeOnlyOnTheBackBuffer) {
  // lw and lh are the logical size, tw and th the target's. Scaling happens only when useLogical
  // is set and the logical size is not 0; otherwise the viewport comes back as it went in, which
  // also avoids dividing by 0.
  struct Case {
    GfxViewport viewport;
    int32_t lw, lh;
    bool useLogical;
    int32_t tw, th;
    GfxScaledRect expected;
  };
  // The edges are scaled and rounded, and the size is their difference. In the 2 to 3 row the near
  // edge 1.5 becomes 2 and the far edge is 3, so the width is 1, whereas rounding 1 x 1.5 by
  // itself would give 2. In the clamped row 600 to 700 is cut to 600 to 640, giving 1200 to 1280.
  // In the wrapping row 10 + 0xFFFFFFFF is 9, left of the near edge 10, so the width is 0.
  const Case cases[] = {
      {{0, 0, 640, 480, 0.0f, 1.0f}, 640, 480, true, 1280, 960, {0, 0, 1280, 960, 0.0f, 1.0f}},
      {{0, 0, 640, 480, 0.0f, 1.0f}, 640, 480, false, 1280, 960, {0, 0, 640, 480, 0.0f, 1.0f}},
      {{0, 0, 640, 480, 0.0f, 1.0f}, 0, 0, true, 1280, 960, {0, 0, 640, 480, 0.0f, 1.0f}},
      // Left half, with a depth range carried along.
      {{0, 0, 320, 480, 0.25f, 0.5f}, 640, 480, true, 1280, 960, {0, 0, 640, 960, 0.25f, 0.5f}},
      // Beyond the logical size: clamped; wholly right of it: width 0 at the target width.
      {{600, 400, 100, 100, 0.0f, 1.0f}, 640, 480, true, 1280, 960, {1200, 800, 80, 160, 0.0f, 1.0f}},
      {{700, 0, 50, 480, 0.0f, 1.0f}, 640, 480, true, 1280, 960, {1280, 0, 0, 960, 0.0f, 1.0f}},
      // Halves round away from zero: 1 x 1.5 = 1.5 -> 2.
      {{1, 1, 1, 1, 0.0f, 1.0f}, 2, 2, true, 3, 3, {2, 2, 1, 1, 0.0f, 1.0f}},
      // x + width wraps as an unsigned sum; the far edge is then held at the near one.
      {{10, 0, 0xFFFFFFFFu, 10, 0.0f, 1.0f}, 100, 100, true, 100, 100, {10, 0, 0, 10, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    const GfxScaledRect r = GfxBackend_ScaleRect(c.viewport, c.lw, c.lh, c.useLogical, c.tw, c.th);
    EXPECT_EQ(r.x, c.expected.x) << c.viewport.x << "," << c.viewport.width;
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width) << c.viewport.x << "," << c.viewport.width;
    EXPECT_EQ(r.height, c.expected.height);
    EXPECT_EQ(r.minZ, c.expected.minZ);
    EXPECT_EQ(r.maxZ, c.expected.maxZ);
  }
}

TEST(GfxBackendVertexBlock, TransformsLightsAndSetsTheTarget) {
  GfxStateBlock s = DefaultState();
  s.world = Translation(1.0f, 2.0f, 3.0f);
  s.view = Translation(10.0f, 20.0f, 30.0f);
  // The scale makes the order of the product visible: world then view gives 1 x 2 + 10 = 12 for x,
  // the other order 10 + 1 = 11.
  s.view.m[0] = 2.0f;  // x doubled
  s.ambient = 0xFF336699u;
  s.material.power = 8.0f;
  // Slot 2 is used while slot 0 stays off, which shows that a light keeps its index in the uniform
  // block.
  s.lights[2].type = 2;
  s.lights[2].position = {1.0f, 1.0f, 1.0f};
  s.lights[2].direction = {1.0f, 0.0f, 0.0f};
  s.lights[2].range = 0.0f;
  s.lights[2].theta = 1.0f;
  s.lights[2].phi = 2.0f;
  s.lights[2].falloff = 1.5f;
  s.lightEnabled[2] = 1;
  s.stages[0].texCoordIndex = 0x30001;
  s.stages[1].textureTransformFlags = 3;
  // Half the 1280 x 960 target in each direction, so the viewport is scaled by 2 on the back
  // buffer.
  s.logicalWidth = 640;
  s.logicalHeight = 480;

  GfxVertexUniforms u;
  GfxBackend_FillVertexUniforms(s, 1280, 960, false, &u);
  // world x view for row vectors: translation (1 x 2 + 10, 2 + 20, 3 + 30).
  EXPECT_EQ(u.worldView[0], 2.0f);
  EXPECT_EQ(u.worldView[12], 12.0f);
  EXPECT_EQ(u.worldView[13], 22.0f);
  EXPECT_EQ(u.worldView[14], 33.0f);
  EXPECT_EQ(u.worldView[15], 1.0f);
  // The colour is ARGB, so red is 0x33 and blue 0x99. Its alpha does not reach the block: the
  // fourth component carries the material's power instead.
  EXPECT_FLOAT_EQ(u.globalAmbient[0], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(u.globalAmbient[2], 0x99 / 255.0f);
  EXPECT_EQ(u.globalAmbient[3], 8.0f);
  const GfxLightUniforms& l = u.lights[2];
  // Light positions are already in world space, so only the view applies. With the world matrix as
  // well, x would be (1 + 1) x 2 + 10 = 14.
  EXPECT_EQ(l.position[0], 12.0f);  // point: 1 x 2 + 10
  EXPECT_EQ(l.position[1], 21.0f);
  // The fourth component carries the light's type.
  EXPECT_EQ(l.position[3], 2.0f);
  EXPECT_EQ(l.direction[0], 2.0f);  // direction: no translation
  EXPECT_EQ(l.direction[3], 1e30f);  // range 0
  EXPECT_EQ(l.attenuation[3], 1.5f);
  // The cone angles are full angles, so the cosines are taken of their halves: theta 1 gives cos
  // 0.5 and phi 2 gives cos 1.
  EXPECT_FLOAT_EQ(l.spot[0], std::cos(0.5f));
  EXPECT_FLOAT_EQ(l.spot[1], std::cos(1.0f));
  // The third spot component says whether the light is on: 1 for slot 2, 0 for the untouched slot
  // 0.
  EXPECT_EQ(l.spot[2], 1.0f);
  EXPECT_EQ(u.lights[0].spot[2], 0.0f);
  EXPECT_EQ(u.texCoordIndex[0], 0x30001);
  // Indices of both stages come first and their transform flags after them, so entry 1 is the
  // default index of stage 1 and entry 3 the flags set above.
  EXPECT_EQ(u.texCoordIndex[1], 1);
  EXPECT_EQ(u.texCoordIndex[3], 3);
  EXPECT_EQ(u.lightFlags[0], 1);
  EXPECT_EQ(u.sources[0], 1);
  // Logical size on the back buffer; half a scaled pixel right and down.
  EXPECT_EQ(u.target[0], 640.0f);
  EXPECT_EQ(u.target[1], 480.0f);
  // Clip space is 2 wide, so one of 1280 pixels covers 2 / 1280 and half a pixel 1 / 1280. The y
  // offset is negative because clip y points up.
  EXPECT_EQ(u.target[2], 1.0f / 1280.0f);
  EXPECT_EQ(u.target[3], -1.0f / 960.0f);

  // On a render target the real size counts; a viewport of width 0 gives no offset.
  s.viewport.width = 0;
  GfxBackend_FillVertexUniforms(s, 256, 128, true, &u);
  EXPECT_EQ(u.target[0], 256.0f);
  EXPECT_EQ(u.target[1], 128.0f);
  // A width of 0 has to be caught, since the offset is one over the width.
  EXPECT_EQ(u.target[2], 0.0f);
  // The height is still 480 and is not scaled on a render target, so the offset follows the
  // viewport and not the target's 128 rows.
  EXPECT_EQ(u.target[3], -1.0f / 480.0f);
}

TEST(GfxBackendBlocks, FogModesSplitBetweenVertexAndPixel) {
  // A vertex mode other than 0 moves the fog to the pixel stage, even with a table mode set. With
  // only the table mode set the vertex stage computes it, and with neither the factor comes from
  // the specular alpha. With fog disabled the vertex flags are 0 whatever the modes are.
  struct Case {
    uint8_t enable;
    uint32_t table, vertex;
    int32_t vertexMode, fromSpecular, pixelMode;
  };
  const Case cases[] = {
      {1, 3, 0, 3, 0, 0},  // per-vertex linear fog
      {1, 3, 3, 0, 0, 3},  // per-pixel only
      {1, 0, 3, 0, 0, 3},
      {1, 0, 0, 0, 1, 0},  // factor from the specular alpha
      {0, 3, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    GfxStateBlock s = DefaultState();
    s.fogEnable = c.enable;
    s.fogTableMode = c.table;
    s.fogVertexMode = c.vertex;
    GfxVertexUniforms v;
    GfxFragmentUniforms f;
    GfxBackend_FillVertexUniforms(s, 640, 480, false, &v);
    GfxBackend_FillFragmentUniforms(s, false, false, &f);
    EXPECT_EQ(v.fogFlags[0], c.vertexMode) << c.table << "/" << c.vertex;
    EXPECT_EQ(v.fogFlags[2], c.fromSpecular) << c.table << "/" << c.vertex;
    EXPECT_EQ(f.fogMode[0], c.enable);
    // The pixel block receives fogVertexMode as it stands, so a 0 here leaves the work to the
    // vertex stage.
    EXPECT_EQ(f.fogMode[1], static_cast<int32_t>(c.vertex));
  }
}

TEST(GfxBackendBlocks, FragmentBlockCarriesStagesAlphaAndFade) {
  GfxStateBlock s = DefaultState();
  s.alphaTestEnable = 1;
  s.alphaFunc = 5;
  s.alphaRef = 0x180;  // only the low byte counts
  // ARGB in, RGBA out: red FF lands in component 0 as 1.0 and alpha 80 in component 3.
  s.textureFactor = 0x80FF0000u;
  s.specularEnable = 1;
  s.stages[0].bumpMatrix[1] = 0.5f;
  s.stages[0].bumpLumScale = 2.0f;
  s.fadeStart = 10.0f;
  s.fadeEnd = 20.0f;
  GfxFragmentUniforms f;
  GfxBackend_FillFragmentUniforms(s, false, false, &f);
  // The stage values checked here come from the default state; this test changes only the bump
  // fields of stage 0.
  EXPECT_EQ(f.stage0[0], 4);
  EXPECT_EQ(f.stage0[3], 2);
  EXPECT_EQ(f.stage0b[2], 0);  // no texture: kind 0
  EXPECT_EQ(f.stage1[0], 1);
  EXPECT_EQ(f.alphaTest[0], 1);
  EXPECT_EQ(f.alphaTest[1], 5);
  // Unmasked, 0x180 / 255 would be about 1.5, above anything an alpha in the range 0 to 1 could
  // reach.
  EXPECT_FLOAT_EQ(f.alphaRef[0], 0x80 / 255.0f);
  EXPECT_FLOAT_EQ(f.textureFactor[0], 1.0f);
  EXPECT_FLOAT_EQ(f.textureFactor[3], 0x80 / 255.0f);
  EXPECT_EQ(f.fogMode[2], 1);
  EXPECT_EQ(f.bumpMatrix[1], 0.5f);
  EXPECT_EQ(f.bumpLuminance[0], 2.0f);
  EXPECT_EQ(f.distanceFade[2], 1.0f);
  EXPECT_EQ(f.distanceFade[1], 20.0f);

  // The fade is off on render targets, for screen vertices and when end <= start.
  GfxBackend_FillFragmentUniforms(s, true, false, &f);
  // The second argument marks a render target and the third screen vertices; either one clears the
  // fade's flag in component 2.
  EXPECT_EQ(f.distanceFade[2], 0.0f);
  GfxBackend_FillFragmentUniforms(s, false, true, &f);
  EXPECT_EQ(f.distanceFade[2], 0.0f);
  // End equal to start, 10 and 10, is an empty range, and the first component is zeroed along with
  // the flag.
  s.fadeEnd = 10.0f;
  GfxBackend_FillFragmentUniforms(s, false, false, &f);
  EXPECT_EQ(f.distanceFade[0], 0.0f);
  EXPECT_EQ(f.distanceFade[2], 0.0f);
}

TEST(GfxBackendBlocks, VertexBlockReuseFollowsTheInputsItReads) {
  const GfxStateBlock a = DefaultState();
  GfxStateList list;
  list.push_back(a);
  // The key names a snapshot by list and index, not by its address, so it stays good when the
  // push_back below makes the list grow.
  const GfxVertexBlockKey ka{&list, 0, 640, 480, false};
  EXPECT_TRUE(GfxBackend_SameVertexBlock(ka, ka));
  // alphaRef and viewport position are not in the vertex block.
  GfxStateBlock b = a;
  b.alphaRef = 7;
  b.viewport.x = 5;
  list.push_back(b);
  EXPECT_TRUE(GfxBackend_SameVertexBlock(ka, {&list, 1, 640, 480, false}));
  GfxFragmentUniforms fa, fb;
  GfxBackend_FillFragmentUniforms(a, false, false, &fa);
  GfxBackend_FillFragmentUniforms(b, false, false, &fb);
  // The same two changes do alter the pixel block, so a reusable vertex block must not be taken to
  // mean a reusable fragment block.
  EXPECT_NE(std::memcmp(&fa, &fb, sizeof fa), 0);
  // The target's size and kind feed the half-pixel offset and the logical size, so equal states
  // are not enough for reuse.
  EXPECT_FALSE(GfxBackend_SameVertexBlock(ka, {&list, 1, 320, 480, false}));
  EXPECT_FALSE(GfxBackend_SameVertexBlock(ka, {&list, 1, 640, 480, true}));
  // A key without a list matches nothing, which suits the start of a frame when no block has been
  // filled yet.
  EXPECT_FALSE(GfxBackend_SameVertexBlock({nullptr, 0, 640, 480, false}, ka));
  EXPECT_FALSE(GfxBackend_SameVertexBlock(ka, {&list, 2, 640, 480, false}));  // no such snapshot

  // Each change stored in a list of its own, so that only the part contents can match.
  const auto differs = [&](auto change) {
    GfxStateBlock c = a;
    change(c);
    GfxStateList other;
    other.push_back(c);
    return !GfxBackend_SameVertexBlock(ka, {&other, 0, 640, 480, false});
  };
  // Each of these fields is read while the vertex block is filled. A new input to that block needs
  // a place in the comparison too, or draws would go on using an outdated block.
  EXPECT_TRUE(differs([](GfxStateBlock& c) { c.fogEnd = 2.0f; }));
  EXPECT_TRUE(differs([](GfxStateBlock& c) { c.viewport.width = 1; }));
  // The last light slot, so a comparison that stopped early would be caught.
  EXPECT_TRUE(differs([](GfxStateBlock& c) { c.lights[7].range = 1.0f; }));
  EXPECT_TRUE(differs([](GfxStateBlock& c) { c.lightEnabled[3] = 1; }));
  // The default index of stage 1 is 1, so 0 is a real change.
  EXPECT_TRUE(differs([](GfxStateBlock& c) { c.stages[1].texCoordIndex = 0; }));
  EXPECT_TRUE(differs([](GfxStateBlock& c) { c.world.m[5] = 3.0f; }));
  EXPECT_TRUE(differs([](GfxStateBlock& c) { c.view.m[1] = 3.0f; }));
  EXPECT_TRUE(differs([](GfxStateBlock& c) { c.material.power = 1.0f; }));
  EXPECT_FALSE(differs([](GfxStateBlock& c) { c.stages[0].colorOp = 7; }));
  // The control case: an unchanged copy in another list still matches, so the comparison goes by
  // contents and not by list address. Without it the true results above could come from the list
  // alone.
  EXPECT_FALSE(differs([](GfxStateBlock&) {}));
}

class GfxBackendClassify : public ::testing::Test {
 protected:
  // Makes a square texture with one level and notes it for release in TearDown, so tests do not
  // free what they get from here.
  GfxTexture* Make(int w, uint32_t format, uint32_t flags) {
    GfxTexture* t = Gfx_CreateTexture(w, w, format, 1, flags);
    made_.push_back(t);
    return t;
  }
  void TearDown() override {
    // Newest first, the reverse of the order of creation.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) Gfx_ReleaseTexture(*it);
  }
  // One value sets both the magnifying and the minifying filter; the defaults give point filtering
  // without mips.
  static GfxTextureStage Stage(GfxTexture* t, uint32_t mag = 1, uint32_t mip = 1) {
    GfxTextureStage s = DefaultState().stages[0];
    s.texture = t;
    s.magFilter = mag;
    s.minFilter = mag;
    s.mipFilter = mip;
    return s;
  }
  std::vector<GfxTexture*> made_;
};

TEST_F(GfxBackendClassify, KindsFlagsAndSamplers) {
  GfxTexture* plain = Make(8, 1, 0);
  GfxTexture* cube = Make(8, 1, kGfxTexCube);
  GfxTexture* bump = Make(8, 4, 0);
  GfxTexture* font = Make(8, 1, 0);
  // The replacement is attached by hand, so the stage still names the font while the
  // classification has to pick the other texture.
  font->replacement = Gfx_CreateTexture(32, 32, 1, 1, kGfxTexDistanceField);
  GfxTexture* dot = Make(16, 1, 0);
  // Must run before the table below is built, because the table copies dot->replacement at that
  // moment.
  Gfx_SetMenuDotReplacement(dot);
  GfxTexture* icon = Make(8, 1, 0);
  icon->replacement = Gfx_CreateTexture(32, 96, 1, 1, kGfxTexVectorIcon);

  struct Case {
    const char* name;
    GfxTextureStage stage;
    uint32_t kind, scaledPoint;
    GfxSamplerDesc sampler, native;
    GfxTexture* sampled;
  };
  // Point filtering without mips on a plain texture gives scaledPoint 1 and linear filters; asking
  // for mips or linear filtering gives 0 and the stage's own filters. A cube face is sampled
  // through its whole cube. With a replacement, sampler belongs to the replacement and native to
  // the original image, so the distance field gets {1, 2, 2, 3} while its original keeps {1, 1, 1,
  // 1}.
  const Case cases[] = {
      {"none", Stage(nullptr), 0, 0, {1, 1, 1, 1}, {1, 1, 1, 1}, nullptr},
      {"point art", Stage(plain), 1, 1, {1, 2, 2, 1}, {1, 2, 2, 1}, plain},
      {"point with mips", Stage(plain, 1, 2), 1, 0, {1, 1, 1, 2}, {1, 1, 1, 2}, plain},
      {"linear", Stage(plain, 2, 1), 1, 0, {1, 2, 2, 1}, {1, 2, 2, 1}, plain},
      {"cube face", Stage(cube->faces[3]), 2, 0, {1, 1, 1, 1}, {1, 1, 1, 1}, cube},
      {"bump", Stage(bump), 3, 0, {1, 1, 1, 1}, {1, 1, 1, 1}, bump},
      {"distance field", Stage(font), 4, 0, {1, 2, 2, 3}, {1, 1, 1, 1}, font->replacement},
      {"menu dot", Stage(dot), 5, 0, {1, 2, 2, 1}, {1, 1, 1, 1}, dot->replacement},
      {"vector icon", Stage(icon), 6, 1, {1, 2, 2, 1}, {1, 2, 2, 1}, icon->replacement},
  };
  for (const Case& c : cases) {
    const GfxStageTextures t = GfxBackend_ClassifyStage(c.stage);
    EXPECT_EQ(t.sampleKind, c.kind) << c.name;
    EXPECT_EQ(t.scaledPoint, c.scaledPoint) << c.name;
    EXPECT_EQ(t.sampled, c.sampled) << c.name;
    EXPECT_TRUE(t.sampler == c.sampler) << c.name << " " << t.sampler.minFilter << t.sampler.magFilter
                                        << t.sampler.mipFilter;
    EXPECT_TRUE(t.nativeSampler == c.native) << c.name;
  }
  EXPECT_TRUE(GfxBackend_ClassifyStage(Stage(cube->faces[3])).cube);
  EXPECT_TRUE(GfxBackend_ClassifyStage(Stage(icon)).vectorIcon);
  const GfxSamplerDesc backdrop = GfxBackend_BackdropSampler();
  EXPECT_TRUE((backdrop == GfxSamplerDesc{1, 1, 1, 1}));
}

// Values outside the known range must still give a usable state: triangles for primitives, one for
// blend factors, always for comparisons and no culling.
TEST(GfxBackendEnumerations, DeviceValuesMapToGenericState) {
  EXPECT_EQ(GfxBackend_Primitive(1), GfxPrimitive::kPoints);
  EXPECT_EQ(GfxBackend_Primitive(3), GfxPrimitive::kLineStrip);
  EXPECT_EQ(GfxBackend_Primitive(5), GfxPrimitive::kTriangleStrip);
  // Type 6 has no generic primitive of its own here and comes out as triangles, just like the
  // unknown value 0.
  EXPECT_EQ(GfxBackend_Primitive(6), GfxPrimitive::kTriangles);
  EXPECT_EQ(GfxBackend_Primitive(0), GfxPrimitive::kTriangles);
  EXPECT_EQ(GfxBackend_BlendFactor(1), GfxBlend::kZero);
  EXPECT_EQ(GfxBackend_BlendFactor(6), GfxBlend::kInvSrcAlpha);
  EXPECT_EQ(GfxBackend_BlendFactor(11), GfxBlend::kSrcAlphaSaturate);
  EXPECT_EQ(GfxBackend_BlendFactor(0), GfxBlend::kOne);
  // Factors run from 1 to 11, so 0 and 12 test both sides of the range.
  EXPECT_EQ(GfxBackend_BlendFactor(12), GfxBlend::kOne);
  EXPECT_EQ(GfxBackend_Compare(1), GfxCompare::kNever);
  EXPECT_EQ(GfxBackend_Compare(7), GfxCompare::kGreaterEqual);
  EXPECT_EQ(GfxBackend_Compare(8), GfxCompare::kAlways);
  EXPECT_EQ(GfxBackend_Compare(0), GfxCompare::kAlways);
  EXPECT_EQ(GfxBackend_Cull(1), GfxCull::kNone);
  EXPECT_EQ(GfxBackend_Cull(2), GfxCull::kClockwise);
  EXPECT_EQ(GfxBackend_Cull(3), GfxCull::kCounterClockwise);
  EXPECT_EQ(GfxBackend_Cull(9), GfxCull::kNone);
  GfxStateBlock s = DefaultState();
  s.zEnable = 0;
  // The default state has depth writes on, yet nothing is written while the depth test is off:
  // both have to be enabled.
  EXPECT_FALSE(GfxBackend_DepthWrite(s));
  s.zEnable = 1;
  EXPECT_TRUE(GfxBackend_DepthWrite(s));
}

TEST(GfxBackendPresent, KeepsTheAspectUnlessStretched) {
  struct Case {
    int32_t w, h, bw, bh;
    bool stretch;
    GfxRect expected;
  };
  // The smaller of the two ratios wins and the rest is split evenly. For 1920 x 1080 they are 3
  // and 2.25, so the picture is 1440 x 1080 with (1920 - 1440) / 2 = 240 on each side. For 1000 x
  // 1000 the width limits it: 1000 x 750 with 125 above and below.
  const Case cases[] = {
      {1920, 1080, 640, 480, false, {240, 0, 1440, 1080}},
      {1000, 1000, 640, 480, false, {0, 125, 1000, 750}},
      {1920, 1080, 640, 480, true, {0, 0, 1920, 1080}},
      {640, 480, 640, 480, false, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    const GfxRect r = GfxBackend_PresentRect(c.w, c.h, c.bw, c.bh, c.stretch);
    EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.expected.height) << c.w << "x" << c.h;
  }
}

TEST(GfxBackendReadback, RectanglesAndSlots) {
  struct Case {
    int32_t x, y, w, h;
    bool served;
    GfxRect expected;
  };
  // The origin is held inside the image first, then the size is cut to what is left: 630 + 50
  // leaves 10 columns. An origin of -5 moves to 0 with the width still 4, and one beyond the image
  // ends on the last pixel, 639, 479. Sizes of 0 or less are refused.
  const Case cases[] = {
      {630, 470, 50, 50, true, {630, 470, 10, 10}},
      {-5, 0, 4, 2, true, {0, 0, 4, 2}},
      {700, 500, 8, 8, true, {639, 479, 1, 1}},
      {0, 0, 0, 2, false, {}},
      {0, 0, 2, -1, false, {}},
  };
  for (const Case& c : cases) {
    GfxReadback r;
    r.requested = 1;
    r.x = c.x;
    r.y = c.y;
    r.width = c.w;
    r.height = c.h;
    GfxRect out{};
    ASSERT_EQ(GfxBackend_ReadbackRect(r, 640, 480, &out), c.served) << c.x;
    if (!c.served) continue;
    EXPECT_EQ(out.x, c.expected.x) << c.x;
    EXPECT_EQ(out.y, c.expected.y) << c.x;
    EXPECT_EQ(out.width, c.expected.width) << c.x;
    EXPECT_EQ(out.height, c.expected.height) << c.x;
  }
  // Has a valid size but was never requested, so it is refused.
  GfxReadback idle;
  idle.width = idle.height = 4;
  GfxRect out;
  EXPECT_FALSE(GfxBackend_ReadbackRect(idle, 640, 480, &out));

  // Four requests without a fence signalling: the fourth finishes the oldest and reuses it.
  bool busy[3] = {false, false, false};
  uint64_t serial[3] = {0, 0, 0};
  // Starts as true so that the false expected in the loop has to be written by the call.
  bool finishFirst = true;
  for (uint64_t n = 1; n <= 3; ++n) {
    const int slot = GfxBackend_ChooseReadbackSlot(busy, serial, &finishFirst);
    EXPECT_EQ(slot, static_cast<int>(n - 1));
    EXPECT_FALSE(finishFirst);
    // The caller marks the slot and stores its serial; the chooser relies on both to find a free
    // slot or the oldest one.
    busy[slot] = true;
    serial[slot] = n;
  }
  serial[0] = 5;  // slot 1 is now the oldest
  // The serials are now 5, 2, 3 and all slots are busy, so slot 1 is chosen and finishFirst tells
  // the caller to complete its pending copy before reusing it.
  EXPECT_EQ(GfxBackend_ChooseReadbackSlot(busy, serial, &finishFirst), 1);
  EXPECT_TRUE(finishFirst);
  EXPECT_EQ(GfxBackend_OldestReadbackSlot(busy, serial), 1);
  busy[1] = busy[2] = false;
  // Only busy slots count: slot 0 has the highest serial but is the one still waiting.
  EXPECT_EQ(GfxBackend_OldestReadbackSlot(busy, serial), 0);
  busy[0] = false;
  // With nothing pending the answer is -1, which must not be used as an index.
  EXPECT_EQ(GfxBackend_OldestReadbackSlot(busy, serial), -1);

  GfxReadback r;
  // Bytes in BGRA order read as little-endian words give ARGB, so 1, 2, 3, 4 becomes 0x04030201
  // with alpha on top.
  const uint8_t bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  GfxBackend_StoreReadback(bgra, 2, 1, &r);
  EXPECT_EQ(r.ready, 1);
  EXPECT_EQ(r.resultWidth, 2);
  EXPECT_EQ(r.pixels, (std::vector<uint32_t>{0x04030201u, 0x08070605u}));
}

TEST(GfxBackendTexels, ConversionPerFormat) {
  std::vector<uint8_t> out;
  // X8R8G8B8: alpha forced; A8R8G8B8 copied.
  const std::vector<uint8_t> words = {1, 2, 3, 0, 5, 6, 7, 8};
  ASSERT_TRUE(GfxBackend_ConvertLevel(0, 2, 1, words, false, &out));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 0xFF, 5, 6, 7, 0xFF}));
  ASSERT_TRUE(GfxBackend_ConvertLevel(1, 2, 1, words, false, &out));
  EXPECT_EQ(out, words);
  // Bump (du, dv, luminance) becomes red du, green dv, blue luminance in BGRA order.
  ASSERT_TRUE(GfxBackend_ConvertLevel(4, 1, 1, {0x10, 0x20, 0x30}, false, &out));
  // Three source bytes per texel become four, with the alpha filled in as FF.
  EXPECT_EQ(out, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xFF}));

  // A DXT1 block of solid red (0xF800) decoded for a 2 x 3 level keeps only its texels.
  const std::vector<uint8_t> red = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  ASSERT_TRUE(GfxBackend_ConvertLevel(2, 2, 3, red, false, &out));
  // 24 bytes, not the 64 of a whole 4 x 4 block: the texels beyond the level's edge are dropped.
  ASSERT_EQ(out.size(), 2u * 3u * 4u);
  for (size_t i = 0; i < 6; ++i) {
    // Offset 2 is red in BGRA order.
    EXPECT_EQ(out[i * 4 + 2], 0xFF);
    EXPECT_EQ(out[i * 4 + 1], 0x00);
    EXPECT_EQ(out[i * 4 + 3], 0xFF);
  }
  // Kept as blocks when the device samples them.
  ASSERT_TRUE(GfxBackend_ConvertLevel(2, 2, 3, red, true, &out));
  EXPECT_EQ(out, red);
  // A DXT5 level of 5 x 5 texels is four blocks; short storage is refused.
  EXPECT_TRUE(GfxBackend_ConvertLevel(3, 5, 5, std::vector<uint8_t>(64, 0), false, &out));
  // 5 texels need 2 blocks each way, so the source is 4 x 16 = 64 bytes and the output 5 x 5 x 4 =
  // 100. The 48 bytes tried next are only three blocks.
  EXPECT_EQ(out.size(), 100u);
  EXPECT_FALSE(GfxBackend_ConvertLevel(3, 5, 5, std::vector<uint8_t>(48, 0), false, &out));
  // A refusal also empties the output, so texels of the previous level cannot be uploaded by
  // mistake.
  EXPECT_TRUE(out.empty());
  // 2 x 2 texels need 16 bytes and there are 8; the call after it fails because 9 is no known
  // format.
  EXPECT_FALSE(GfxBackend_ConvertLevel(1, 2, 2, words, false, &out));
  EXPECT_FALSE(GfxBackend_ConvertLevel(9, 1, 1, words, false, &out));
}

}  // namespace

namespace {

// vertexOffset is in bytes while vertexCount is in vertices; pass kGfxNoIndices as indexStart for
// a draw without indices.
GfxCommand DrawCommand(bool screen, uint32_t vertexOffset, uint32_t vertexCount, uint32_t indexStart,
                       uint32_t indexCount) {
  GfxCommand c{};
  c.preTransformed = screen ? 1 : 0;
  c.vertexOffset = vertexOffset;
  c.vertexCount = vertexCount;
  c.indexStart = indexStart;
  c.indexCount = indexCount;
  return c;
}

TEST(GfxBackendDrawRange, DrawsReadOnlyWhatExists) {
  GfxFrame frame;
  frame.indices = {0, 2, 1, 5};
  struct Row {
    const char* name;
    GfxCommand command;
    uint64_t available;
    bool indicesUploaded;
    bool ok;
    uint64_t base;
  };
  // The base is the byte offset over the stride, 48 for model vertices and 32 for screen vertices:
  // 96 / 48 = 2 and 2 + 3 = 5 just fits, while 144 / 48 = 3 needs 6. Indexed draws go by the
  // highest index, so index 5 needs 6 vertices although vertexCount is 3. Indices 2 to 4 are
  // refused because only four are recorded.
  const Row rows[] = {
      {"model vertices that fit", DrawCommand(false, 96, 3, kGfxNoIndices, 0), 5, true, true, 2},
      {"one vertex past the end", DrawCommand(false, 144, 3, kGfxNoIndices, 0), 5, true, false, 0},
      {"screen stride", DrawCommand(true, 64, 3, kGfxNoIndices, 0), 5, true, true, 2},
      {"the highest index counts", DrawCommand(false, 0, 3, 0, 4), 6, true, true, 0},
      {"an index past the end", DrawCommand(false, 0, 3, 0, 4), 5, true, false, 0},
      {"more indices than recorded", DrawCommand(false, 0, 3, 2, 3), 10, true, false, 0},
      {"indices not uploaded", DrawCommand(false, 0, 3, 0, 3), 10, false, false, 0},
      {"no source", DrawCommand(false, 0, 3, kGfxNoIndices, 0), 0, true, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    uint64_t base = 99;
    EXPECT_EQ(GfxBackend_DrawInRange(frame, r.command, r.available, r.indicesUploaded, &base), r.ok);
    // The base is compared only for accepted draws; callers should not rely on it after a refusal.
    if (r.ok) {
      EXPECT_EQ(base, r.base);
    }
  }
}

TEST(GfxBackendTextureShapes, StoredLevelsAndLevelsTheSizeAllows) {
  GfxTexture t{};
  t.width = 4;
  t.height = 4;
  t.mipCount = 5;
  EXPECT_EQ(GfxBackend_StoredLevels(&t), 5);
  // 4 x 4 allows the sizes 4, 2 and 1, so three levels although five are stored.
  EXPECT_EQ(GfxBackend_LevelsForSize(&t), 3);
  t.mipCount = 0;
  EXPECT_EQ(GfxBackend_StoredLevels(&t), 1);
  EXPECT_EQ(GfxBackend_LevelsForSize(&t), 1);
  t.width = 256;
  t.height = 64;
  t.mipCount = 20;
  // The stored count is held between 1 and 16. The size limit follows the longer side: 256 down to
  // 1 makes 9 levels.
  EXPECT_EQ(GfxBackend_StoredLevels(&t), 16);
  EXPECT_EQ(GfxBackend_LevelsForSize(&t), 9);
  EXPECT_EQ(GfxBackend_FaceCount(&t), 1);
  t.flags = kGfxTexCube;
  EXPECT_EQ(GfxBackend_FaceCount(&t), 6);
}

// Both back ends gather and bind a frame's textures through one walk: a face whose cube is
// replaced by a vector icon samples the icon and draws the cube's own image at 1:1.
TEST(GfxBackendFrameTextures, AVectorIconOnACubeFaceResolvesToTheCube) {
  GfxTexture cube{}, face{}, icon{}, target{}, targetFace{};
  cube.flags = kGfxTexCube;
  face.parent = &cube;
  face.faceIndex = 3;
  icon.flags = kGfxTexVectorIcon;
  cube.replacement = &icon;
  target.flags = kGfxTexCube | kGfxTexRenderTarget;
  targetFace.parent = &target;

  GfxFrame frame;
  GfxStateBlock state = DefaultState();
  state.stages[1].texture = &face;
  frame.states.push_back(state);
  GfxCommand setTarget{};
  setTarget.kind = kGfxCmdSetRenderTarget;
  setTarget.target = &targetFace;
  frame.commands.push_back(setTarget);

  std::vector<GfxTexture*> used;
  GfxBackend_ForEachFrameTexture(frame, [&](GfxTexture* t) { used.push_back(t); });
  // Textures of the states come before render targets, and a replacement before the image it
  // replaces. Both faces are reported as their cubes, so a back end never has to prepare a face by
  // itself.
  EXPECT_EQ(used, (std::vector<GfxTexture*>{&icon, &cube, &target}));

  GfxSlotBinding slots[kGfxSamplerSlots];
  GfxBackend_BindSlots(state, slots);
  // The texture sits on stage 1, so the icon goes to slot 2, that stage's flat slot, and the
  // cube's own image to slot 6. Entries not listed are null.
  const GfxTexture* expected[kGfxSamplerSlots] = {nullptr, nullptr, &icon, nullptr, nullptr, nullptr, &cube};
  for (int i = 0; i < kGfxSamplerSlots; ++i) {
    EXPECT_EQ(slots[i].texture, expected[i]) << i;
    // Among the first four slots flat and cube samplers alternate, so the odd ones are the cube
    // slots even when nothing is bound.
    EXPECT_EQ(slots[i].cube, i < 4 && i % 2 == 1) << i;
  }
  EXPECT_EQ(slots[kGfxBackdropSlot].sampler, GfxBackend_BackdropSampler());

  // Faces are uploaded with their cube, clean textures not at all.
  icon.dirty = 1;
  face.dirty = 1;
  // Dirty and without a parent, so it is uploaded; the face below is just as dirty but has a
  // parent.
  EXPECT_TRUE(GfxBackend_NeedsUpload(&icon));
  EXPECT_FALSE(GfxBackend_NeedsUpload(&face));
  EXPECT_FALSE(GfxBackend_NeedsUpload(&cube));
  EXPECT_FALSE(GfxBackend_NeedsUpload(nullptr));
}

TEST(GfxBackendDrawRange, RefusedDrawsAreLoggedOncePerFrame) {
  GfxFrame frame;
  // Room for exactly three screen vertices, so the draw of three passes and the draw of four reads
  // one too many.
  frame.vertexBytes.Extend(3 * sizeof(GfxScreenVertex));
  frame.commands.push_back(DrawCommand(true, 0, 3, kGfxNoIndices, 0));
  frame.commands.push_back(DrawCommand(true, 0, 4, kGfxNoIndices, 0));
  GfxVertexBuffer buffer;
  GfxCommand screenFromBuffer = DrawCommand(true, 0, 1, kGfxNoIndices, 0);
  screenFromBuffer.vertexBuffer = &buffer;
  frame.commands.push_back(screenFromBuffer);

  EXPECT_EQ(GfxBackend_AvailableVertices(frame, frame.commands[0], true, 0), 3u);
  EXPECT_EQ(GfxBackend_AvailableVertices(frame, frame.commands[0], false, 0), 0u) << "batch not uploaded";
  // Screen vertices come only from the batch, so the 50 vertices of the buffer do not count for
  // them.
  EXPECT_EQ(GfxBackend_AvailableVertices(frame, frame.commands[2], true, 50), 0u) << "screen vertices from a buffer";
  GfxCommand modelFromBuffer = DrawCommand(false, 0, 1, kGfxNoIndices, 0);
  modelFromBuffer.vertexBuffer = &buffer;
  // A model draw from a buffer does not depend on the batch having been uploaded, hence 50 even
  // with false.
  EXPECT_EQ(GfxBackend_AvailableVertices(frame, modelFromBuffer, false, 50), 50u);

  // The caller keeps this flag and sets it back for each frame; once it is true, later refusals
  // stay silent.
  bool logged = false;
  uint64_t base = 0;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(GfxBackend_CheckDraw(frame, 0, true, 3, true, &base, &logged));
  EXPECT_FALSE(GfxBackend_CheckDraw(frame, 1, true, 3, true, &base, &logged));
  // Refused like the draw before it, but without a second message: the captured text below names
  // draw 1 only.
  EXPECT_FALSE(GfxBackend_CheckDraw(frame, 0, false, 3, true, &base, &logged)) << "no vertex source";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gfx: draw 1 reads past its vertices or indices: skipped\n");
  EXPECT_TRUE(logged);
}

TEST(GfxBackendDownload, OnlyHeld32BitTexturesWithRoom) {
  int held = 0;
  GfxTexture cube{}, face{};
  cube.width = cube.height = 2;
  cube.format = kGfxFormatA8R8G8B8;
  cube.flags = kGfxTexCube;
  face.parent = &cube;
  EXPECT_EQ(GfxBackend_DownloadTarget(&face), nullptr) << "no object held";
  // Any address that is not null will do, since the check is only whether the back end holds an
  // object.
  cube.backendData = &held;
  // A face resolves to its cube, which is what holds the back end's object.
  EXPECT_EQ(GfxBackend_DownloadTarget(&face), &cube);
  EXPECT_EQ(GfxBackend_DownloadTarget(nullptr), nullptr);
  for (uint32_t format : {kGfxFormatDxt1, kGfxFormatDxt5, kGfxFormatBump}) {
    cube.format = format;
    EXPECT_EQ(GfxBackend_DownloadTarget(&cube), nullptr) << format;
  }
  cube.format = kGfxFormatX8R8G8B8;
  EXPECT_EQ(GfxBackend_DownloadTarget(&cube), &cube);

  // The first index is the face and the second the level, so this is the top level of face 2,
  // which needs 2 x 2 x 4 = 16 bytes.
  cube.levels[2][0].resize(15);
  EXPECT_EQ(GfxBackend_DownloadLevel(&cube, 2), nullptr) << "one byte short";
  cube.levels[2][0].resize(16);
  // The pointer leads straight into the texture's own storage, so resizing that level makes it
  // invalid.
  EXPECT_EQ(GfxBackend_DownloadLevel(&cube, 2), cube.levels[2][0].data());
}

}  // namespace
