// The world-sprite batch: its limit, runs of one texture, camera-facing corners with
// mirroring and rotation, colours, and what an empty or unready batch leaves alone.
#include <cmath>

#include "queue_test_support.h"

namespace {

using queuetest::Camera;
using queuetest::CommandCount;
using queuetest::DrawsSince;
using queuetest::MakeTexture;

// Every test starts with a freshly set-up batch and two textures of different colours. The tests
// look at the queued count and at the commands, states and vertices the draw records, not at
// pixels. The batch is cleared before the device is torn down.
class SpriteBatchTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Render_InitSpriteBatch();
    a_ = MakeTexture("a.tga", 0xFFFF0000u);
    b_ = MakeTexture("b.tga", 0xFF00FF00u);
    ASSERT_TRUE(a_ && b_);
  }
  void TearDown() override {
    Render_ClearSpriteBatch();
    DeviceTest::TearDown();
  }
  // Takes plain units and turns them into 16.16 fixed point, so 0.5 becomes 32768. The half height
  // comes before the half width, as in Render_SetSpriteExtents. Flags, rotation and tint mix stay
  // zero, which gives an upright, unmirrored sprite in its own colour.
  static WorldSpriteDesc Sprite(float x, float y, float z, float halfHeight, float halfWidth) {
    WorldSpriteDesc d{};
    d.centre[0] = static_cast<int32_t>(x * 65536.0f);
    d.centre[1] = static_cast<int32_t>(y * 65536.0f);
    d.centre[2] = static_cast<int32_t>(z * 65536.0f);
    Render_SetSpriteExtents(&d, static_cast<int32_t>(halfHeight * 65536.0f), static_cast<int32_t>(halfWidth * 65536.0f));
    d.colour[0] = d.colour[1] = d.colour[2] = d.colour[3] = 255;
    return d;
  }
  TextureSurface* a_ = nullptr;
  TextureSurface* b_ = nullptr;
};

// The batch holds 800 sprites, and one more is dropped without disturbing those queued. One shared
// texture means one draw: 800 x 4 = 3200 vertices, 800 x 6 = 4800 indices and 800 x 2 = 1600
// polygons.
TEST_F(SpriteBatchTest, The801stSpriteIsDroppedAndTheRestDrawInOneRun) {
  const WorldSpriteDesc d = Sprite(0, 0, 10, 1, 1);
  for (int i = 0; i < 801; ++i) Render_AddSprite(&d, a_);
  EXPECT_EQ(Render_GetQueuedSpriteCount(), 800);
  // The polygon counter may already hold a total, so only its growth over the draw is compared.
  const int others = Game_GetOtherPolygonCount();
  SceneNode camera = Camera();
  const size_t from = CommandCount();
  Render_DrawSprites(&camera);
  const auto draws = DrawsSince(from);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].command->primitiveType, 4u);
  EXPECT_EQ(draws[0].command->vertexCount, 3200u);
  EXPECT_EQ(draws[0].command->indexCount, 4800u);
  EXPECT_EQ(draws[0].state->stages[0].texture, a_->texture);
  EXPECT_EQ(Game_GetOtherPolygonCount() - others, 1600);
  // The shared index list: two triangles per quad, the last quad's too.
  const uint16_t* idx = &gsGfxFrame.indices[draws[0].command->indexStart];
  // The last quad is number 799: its vertices start at 4 x 799 = 3196 and its indices at 6 x 799 =
  // 4794. Both triangles share the diagonal from its first corner to its fourth.
  const uint16_t last[6] = {3196, 3199, 3198, 3196, 3197, 3199};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(idx[4794 + i], last[i]) << i;
  // Drawing empties the queue, which the table-driven tests below rely on when they queue a new
  // case in each pass.
  EXPECT_EQ(Render_GetQueuedSpriteCount(), 0);
}

TEST_F(SpriteBatchTest, EachChangeOfTextureOpensARunAndDepthWritesAreOffWhileDrawing) {
  const struct {
    const char* name;
    std::vector<int> textures;  // 0 a, 1 b
    std::vector<uint32_t> runs;  // quads per draw
  } cases[] = {
      {"alternating", {0, 1, 0, 1}, {1, 1, 1, 1}},
      {"A A B", {0, 0, 1}, {2, 1}},
      {"B B B", {1, 1, 1}, {3}},
  };
  SceneNode camera = Camera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.textures.size(); ++i) {
      // The sprite's index is its x, so a run's first vertex tells which sprite opened it. With a
      // half width of 1 the left edge is at index - 1: in "A A B" the second run starts with
      // sprite 2, at x 1.
      WorldSpriteDesc d = Sprite(static_cast<float>(i), 0, 10, 1, 1);
      Render_AddSprite(&d, c.textures[i] ? b_ : a_);
    }
    const size_t from = CommandCount();
    Render_DrawSprites(&camera);
    const auto draws = DrawsSince(from);
    ASSERT_EQ(draws.size(), c.runs.size());
    size_t sprite = 0;
    for (size_t r = 0; r < draws.size(); ++r) {
      EXPECT_EQ(draws[r].command->vertexCount, 4 * c.runs[r]);
      EXPECT_EQ(draws[r].command->indexCount, 6 * c.runs[r]);
      EXPECT_EQ(draws[r].state->stages[0].texture, (c.textures[sprite] ? b_ : a_)->texture);
      EXPECT_FALSE(draws[r].state->zWriteEnable);
      // Each run starts with its own first sprite.
      EXPECT_FLOAT_EQ(draws[r].vertices[0].x, static_cast<float>(sprite) - 1.0f);
      sprite += c.runs[r];
    }
    // The draws carry depth writes off, yet the current state has them on again afterwards.
    EXPECT_TRUE(gsGfxState.zWriteEnable);
  }
}

TEST_F(SpriteBatchTest, CornersFaceTheCameraWithMirrorAndRotation) {
  // A camera turned a quarter about y: right is -z, up is +y.
  const int32_t turned[16] = {0, 0, -kFxOne, 0, 0, kFxOne, 0, 0, kFxOne, 0, 0, 0, 0, 0, 0, kFxOne};
  struct Corner {
    float x, y, z, u, v;
  };
  // Corners run bottom left, top left, bottom right, top right, with v 1 at the bottom. In the
  // quarter turn the bottom left corner goes 2 down instead of 2 left and 1 right instead of 1
  // down, so (1, 2) gives (2, 0).
  const struct {
    const char* name;
    const int32_t* camera;
    uint8_t flags;
    int16_t rotation;
    Corner corners[4];
  } cases[] = {
      // Half width 2, half height 1 about (1, 2, 3).
      {"plain", nullptr, 0, 0, {{-1, 1, 3, 0, 1}, {-1, 3, 3, 0, 0}, {3, 1, 3, 1, 1}, {3, 3, 3, 1, 0}}},
      {"mirrored", nullptr, kSpriteMirror, 0, {{-1, 1, 3, 1, 1}, {-1, 3, 3, 1, 0}, {3, 1, 3, 0, 1}, {3, 3, 3, 0, 0}}},
      // A quarter turn: right becomes up and up becomes minus right.
      {"quarter turn", nullptr, 0, 1024, {{2, 0, 3, 0, 1}, {0, 0, 3, 0, 0}, {2, 4, 3, 1, 1}, {0, 4, 3, 1, 0}}},
      {"turned camera", turned, 0, 0, {{1, 1, 5, 0, 1}, {1, 3, 5, 0, 0}, {1, 1, 1, 1, 1}, {1, 3, 1, 1, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorldSpriteDesc d = Sprite(1, 2, 3, 1, 2);
    d.flags = c.flags;
    d.rotation = c.rotation;
    Render_AddSprite(&d, a_);
    SceneNode camera = Camera(c.camera);
    const size_t from = CommandCount();
    Render_DrawSprites(&camera);
    const auto draws = DrawsSince(from);
    ASSERT_EQ(draws.size(), 1u);
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const GfxModelVertex& v = draws[0].vertices[static_cast<size_t>(k)];
      EXPECT_NEAR(v.x, c.corners[k].x, 1e-6);
      EXPECT_NEAR(v.y, c.corners[k].y, 1e-6);
      EXPECT_NEAR(v.z, c.corners[k].z, 1e-6);
      // Mirroring only swaps u between 0 and 1, so texture coordinates must match exactly, while
      // the positions are allowed a small rounding error.
      EXPECT_EQ(v.u0, c.corners[k].u);
      EXPECT_EQ(v.v0, c.corners[k].v);
      EXPECT_EQ(v.specular, 0xFF000000u);
      EXPECT_EQ(v.nx, 0.0f);
    }
  }
}

TEST_F(SpriteBatchTest, ColoursArePlainOrTintedByTheStageRamp) {
  Scene_SetAmbient(40, 60, 80, 255, 0);
  Scene_SetLightColour(200 << 16, 220 << 16, 240 << 16, 0);
  uint8_t dark[4], lit[4];
  Scene_ShadeColour(dark, 0);
  Scene_ShadeColour(lit, kFxOne);
  // With equal ends of the ramp the lit and ambient cases could not be told apart.
  ASSERT_NE(dark[0], lit[0]);
  const uint8_t own[4] = {128, 255, 64, 200};
  // Repeats the expected tint in whole numbers: each end of the ramp is scaled by the sprite's
  // colour, then the two are blended in 256ths. The order of the shifts matters, since each one
  // drops a fraction. Alpha is taken from the sprite untouched.
  auto tinted = [&](int mix) {
    uint32_t argb = static_cast<uint32_t>(own[3]) << 24;
    for (int i = 0; i < 3; ++i) {
      const int l0 = (dark[i] * own[i]) >> 8, l1 = (lit[i] * own[i]) >> 8;
      argb |= static_cast<uint32_t>((l1 * (256 - mix) + l0 * mix) >> 8) << (16 - 8 * i);
    }
    return argb;
  };
  // The plain case is the sprite's own bytes packed as ARGB: 200, 128, 255, 64 are C8, 80, FF, 40.
  const struct {
    const char* name;
    uint8_t flags, mix;
    uint32_t expected;
  } cases[] = {
      {"plain", 0, 0, 0xC880FF40u},
      {"fully lit", kSpriteTint, 0, tinted(0)},
      {"ambient", kSpriteTint, 255, tinted(255)},
  };
  SceneNode camera = Camera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorldSpriteDesc d = Sprite(0, 0, 5, 1, 1);
    std::memcpy(d.colour, own, 4);
    d.flags = c.flags;
    d.tintMix = c.mix;
    Render_AddSprite(&d, a_);
    const size_t from = CommandCount();
    Render_DrawSprites(&camera);
    const auto draws = DrawsSince(from);
    ASSERT_EQ(draws.size(), 1u);
    for (const GfxModelVertex& v : draws[0].vertices) EXPECT_EQ(v.diffuse, c.expected);
  }
  // Mix 0 is the lit ramp times the colour, mix 255 close to the ambient end.
  EXPECT_EQ((tinted(0) >> 16) & 0xFF, static_cast<uint32_t>((lit[0] * 128) >> 8));
  // Mix 255 still leaves 1/256 of the lit end. The two ends differ by less than 256, so after the
  // shift the result is the ambient value or one below it.
  EXPECT_LE(std::abs(static_cast<int>((tinted(255) >> 16) & 0xFF) - ((dark[0] * 128) >> 8)), 1);
}

TEST_F(SpriteBatchTest, NothingQueuedOrNotReadyDrawsNothingAndLeavesTheDepthState) {
  SceneNode camera = Camera();
  const WorldSpriteDesc d = Sprite(0, 0, 5, 1, 1);
  Render_AddSprite(nullptr, a_);
  Render_AddSprite(&d, nullptr);
  EXPECT_EQ(Render_GetQueuedSpriteCount(), 0);

  // Depth writes are switched on before the snapshot, so a draw that turned them off and returned
  // early would show up in the comparison.
  Device_SetZWrite(1);
  const GfxStateBlock before = gsGfxState;
  const size_t from = CommandCount();
  Render_DrawSprites(&camera);
  EXPECT_EQ(CommandCount(), from);
  EXPECT_EQ(std::memcmp(&before, &gsGfxState, sizeof before), 0);

  // The cleanup leaves the batch unready until it is set up again.
  Render_AddSprite(&d, a_);
  Render_ClearSpriteBatch();
  Render_AddSprite(&d, a_);
  EXPECT_EQ(Render_GetQueuedSpriteCount(), 0);
  Render_DrawSprites(&camera);
  EXPECT_EQ(CommandCount(), from);
  // Only the sprite added after this set-up is counted; the one queued before the cleanup does not
  // come back.
  Render_InitSpriteBatch();
  Render_AddSprite(&d, a_);
  EXPECT_EQ(Render_GetQueuedSpriteCount(), 1);
}

}  // namespace
