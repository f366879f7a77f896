// Texture binding and its stage presets, the mesh drawing paths and the face-texture
// switches, read from the frame recorded on the null back end.
#include "draw_test_support.h"

namespace {

using rendertest::RecordedDraw;

class MeshDrawTest : public rendertest::DrawTest {};

TEST_F(MeshDrawTest, BindCacheHoldsOnePair) {
  TextureSurface* a = Texture('A');
  TextureSurface* b = Texture('B');
  Texture_Bind(0, a);
  EXPECT_EQ(gsGfxState.stages[0].texture, a->texture);
  // A repeated bind sends nothing: a texture set behind the cache's back stays.
  Gfx_SetTexture(0, nullptr);
  Texture_Bind(0, a);
  EXPECT_EQ(gsGfxState.stages[0].texture, nullptr);
  // Another pair in between: the cache forgets A on stage 0.
  Texture_Bind(1, b);
  EXPECT_EQ(gsGfxState.stages[1].texture, b->texture);
  Texture_Bind(0, a);
  EXPECT_EQ(gsGfxState.stages[0].texture, a->texture);
  // Stage 2 is only remembered, yet it still breaks the pair.
  Gfx_SetTexture(0, nullptr);
  Texture_Bind(2, a);
  EXPECT_EQ(gsGfxState.stages[0].texture, nullptr);
  Texture_Bind(0, a);
  EXPECT_EQ(gsGfxState.stages[0].texture, a->texture);
  // Forgetting the kind sends the next bind whole.
  Gfx_SetTexture(0, nullptr);
  Render_ForgetTextureKind();
  Texture_Bind(0, a);
  EXPECT_EQ(gsGfxState.stages[0].texture, a->texture);
  // Null unbinds and disables the stage.
  Texture_Bind(0, nullptr);
  EXPECT_EQ(gsGfxState.stages[0].texture, nullptr);
  EXPECT_EQ(gsGfxState.stages[0].colorOp, 1u);
  EXPECT_EQ(gsGfxState.stages[0].alphaOp, 1u);
}

TEST_F(MeshDrawTest, StagePresetsFollowTheKind) {
  struct Row {
    int32_t kind;
    uint32_t arg1, arg2, colourOp, alphaOp, alphaArg2;
    uint32_t src, dest;  // 7, 7: left alone
    uint32_t coordIndex, transformFlags;
  };
  const Row rows[] = {
      {0, 2, 0, 4, 4, 0, 5, 6, 0, 0},   {1, 2, 0, 4, 1, 0, 2, 2, 0, 0},
      {2, 2, 0, 4, 4, 0, 5, 2, 0, 0},   {3, 2, 0, 4, 4, 0, 1, 4, 0, 0},
      {4, 2, 0, 4, 3, 0, 7, 7, 1, 0},   {5, 2, 1, 3, 2, 1, 5, 2, 0, 0},
      {6, 2, 1, 2, 1, 1, 7, 7, 0, 0},   {7, 18, 1, 8, 1, 1, 9, 3, 1, 0},
      {8, 2, 0, 23, 1, 1, 7, 7, 0, 0},  {9, 2, 1, 4, 1, 1, 2, 2, 1, 0},
      {10, 34, 0, 4, 4, 0, 5, 6, 0, 0}, {11, 2, 0, 4, 3, 0, 7, 7, 0x30001, 3},
      {255, 2, 0, 4, 4, 0, 5, 6, 0, 0},
  };
  TextureSurface* t = Texture('A');
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    Render_SetBlend(7, 7);
    Gfx_SetTexCoordIndex(1, 99);
    Gfx_SetTexTransformFlags(1, 99);
    t->kind = r.kind;
    Texture_ApplyStagePreset(1, t);
    const GfxTextureStage& s = gsGfxState.stages[1];
    EXPECT_EQ(s.colorArg1, r.arg1);
    EXPECT_EQ(s.colorArg2, r.arg2);
    EXPECT_EQ(s.colorOp, r.colourOp);
    EXPECT_EQ(s.alphaOp, r.alphaOp);
    EXPECT_EQ(s.alphaArg1, 2u);
    EXPECT_EQ(s.alphaArg2, r.alphaArg2);
    EXPECT_EQ(gsGfxState.srcBlend, r.src);
    EXPECT_EQ(gsGfxState.destBlend, r.dest);
    EXPECT_EQ(s.texCoordIndex, r.coordIndex);
    EXPECT_EQ(s.textureTransformFlags, r.transformFlags);
  }
  // A kind outside the table leaves the stage as it was.
  const GfxTextureStage before = gsGfxState.stages[1];
  t->kind = 12;
  Texture_ApplyStagePreset(1, t);
  EXPECT_EQ(std::memcmp(&before, &gsGfxState.stages[1], sizeof before), 0);

  // Kind 0's mip filter follows the display's filtering bits.
  const uint32_t flags = gpDisplaySettings->flags;
  const struct {
    uint32_t bits, mip;
  } filters[] = {{0, 1}, {1, 2}, {2, 3}, {3, 2}};
  t->kind = 0;
  for (const auto& f : filters) {
    gpDisplaySettings->flags = (flags & ~3u) | f.bits;
    Texture_ApplyStagePreset(0, t);
    EXPECT_EQ(gsGfxState.stages[0].mipFilter, f.mip) << f.bits;
  }
  gpDisplaySettings->flags = flags;
}

TEST_F(MeshDrawTest, BatchesOnePerTextureRun) {
  Mesh* m = MakeMesh("AAB");
  Render_SetLightingMode(4);
  Mesh_Draw(m, 0, 0, 0);
  const std::vector<RecordedDraw> d = Draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].texture, 'A');
  EXPECT_EQ(d[0].indexCount, 6u);
  EXPECT_EQ(d[1].texture, 'B');
  EXPECT_EQ(d[1].indexCount, 3u);
  EXPECT_EQ(Game_GetScenePolygonCount(), 3);
  // Lit as a plain mesh (mode 2: light 0 on), single-sided, opaque; mode 4 back after.
  EXPECT_TRUE(d[0].state.lighting);
  EXPECT_TRUE(d[0].state.lightEnabled[0]);
  EXPECT_EQ(d[0].state.diffuseSource, 0u);
  EXPECT_EQ(d[0].state.cullMode, 3u);
  EXPECT_FALSE(d[0].state.alphaBlendEnable);
  EXPECT_EQ(Render_GetLightingMode(), 4);
  EXPECT_FALSE(gsGfxState.lighting);
}

TEST_F(MeshDrawTest, FlagsSetCullLightingAndTranslucency) {
  const struct {
    uint32_t flags;
    uint32_t cull;
    bool lighting;
    uint32_t diffuseSource;
    bool blend;
  } rows[] = {
      {0x00001, 1, true, 0, false},   // double-sided
      {0x40000, 3, true, 1, false},   // vertex-lit: mode 3
      {0x00020, 3, false, 0, false},  // keeps the pass's mode 4
      {0x00008, 3, true, 0, true},    // translucent
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.flags);
    Mesh* m = MakeMesh("A", r.flags);
    Render_SetLightingMode(4);
    const size_t before = Draws().size();
    Mesh_Draw(m, 0, 0, 0);
    const std::vector<RecordedDraw> d = Draws();
    ASSERT_EQ(d.size(), before + 1);
    const GfxStateBlock& s = d.back().state;
    EXPECT_EQ(s.cullMode, r.cull);
    EXPECT_EQ(s.lighting != 0, r.lighting);
    EXPECT_EQ(s.diffuseSource, r.diffuseSource);
    EXPECT_EQ(s.alphaBlendEnable != 0, r.blend);
    EXPECT_EQ(s.alphaRef, r.blend ? 1u : 128u);
    EXPECT_EQ(Render_GetLightingMode(), 4);
  }
}

TEST_F(MeshDrawTest, PerFaceRunsAndAddressModes) {
  // Faces of one texture split by another form separate runs.
  Mesh* m = MakeMesh("AABA", 0x2000);
  Mesh_Draw(m, 0, 0, 0);
  std::vector<RecordedDraw> d = Draws();
  EXPECT_EQ(DrawLetters(), "ABA");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].indexCount, 6u);
  EXPECT_EQ(Game_GetScenePolygonCount(), 4);
  // A stage object (a = 1) of the same mesh is drawn by batches.
  Mesh_Draw(m, 1, 0, 0);
  EXPECT_EQ(DrawLetters(), "ABAABA");

  // Clamped form: a run takes the address mode of its last face; groups 112, 113, 115
  // and 116 wrap (1), anything else clamps (3).
  Gfx_EndFrame(false, false);
  Mesh* c = MakeMesh("AABBC", 0x2000, {112, 114, 114, 0x273, 116});
  Mesh_Draw(c, 0, 1, 0);
  d = Draws();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(DrawLetters(), "ABC");
  EXPECT_EQ(d[0].state.stages[0].addressMode, 3u);  // last face 114
  EXPECT_EQ(d[1].state.stages[0].addressMode, 1u);  // 0x273: bits 0-6 are 115
  EXPECT_EQ(d[2].state.stages[0].addressMode, 1u);
}

TEST_F(MeshDrawTest, OverlayTurnsBatchTexturesToKind10) {
  Mesh* m = MakeMesh("AB");
  Mesh_Draw(m, 1, 0, 1);
  EXPECT_EQ(DrawLetters(), "AB");
  EXPECT_EQ(Texture('A')->kind, 10);
  EXPECT_EQ(Texture('B')->kind, 10);
  EXPECT_EQ(Draws()[0].state.stages[0].colorArg1, 34u);
}

TEST_F(MeshDrawTest, MeshesThatCannotBeDrawn) {
  Mesh* none = MakeMesh("A");
  none->faces = nullptr;
  Mesh_Draw(none, 0, 0, 0);
  Mesh_Draw(nullptr, 0, 0, 0);
  // Outside the pool: nothing reaches the frame, the faces still count.
  Mesh* lost = MakeMesh("A", 0x2000);
  lost->vertexBuffer = -1;
  Mesh_Draw(lost, 0, 0, 0);
  // A face whose variant points past its ten slots draws untextured.
  Mesh* odd = MakeMesh("AA", 0x2000);
  odd->faces[1].stage0Variant = 10;
  Mesh_Draw(odd, 0, 0, 0);
  EXPECT_EQ(DrawLetters(), "A-");
}

TEST_F(MeshDrawTest, FaceTextureSwitchesByGroupMask) {
  Mesh* m = MakeMesh("AAAAA", 0, {0x001, 0x200, 0x002, 0x400, 0x201});
  Model_SetFaceTexture(m, 0x81, 3);
  std::vector<int32_t> variants;
  for (int32_t i = 0; i < m->faceCount; ++i) variants.push_back(m->faces[i].stage0Variant);
  EXPECT_EQ(variants, (std::vector<int32_t>{3, 3, 0, 0, 3}));
  Model_SetFaceTexture2(m, 0x100, 2);  // second group bit 1: group bit 10
  EXPECT_EQ(m->faces[3].stage1Variant, 2);
  EXPECT_EQ(m->faces[0].stage1Variant, 0);
  Model_SetFaceTexture(nullptr, 0x81, 1);
  Model_SetFaceTexture2(nullptr, 0x81, 1);
}

}  // namespace
