// The 3D line queue and the four effect-triangle queues: limits, which mask flushes
// which queue, runs of one texture and flags word with their render states, and the
// states left behind.
#include "queue_test_support.h"
#include "ui/ui.h"

namespace {

using queuetest::CommandCount;
using queuetest::DrawsSince;
using queuetest::MakeTexture;

// Queues 3D lines and effect triangles, flushes them into the frame being recorded and checks the
// draw commands, vertices and render states that result. A test notes CommandCount before a flush
// and reads what the flush added through DrawsSince, so earlier commands in the frame do not
// matter. The queues are global and outlive a test, so the fixture drains them on both sides.
// Queue gives each triangle its own x, which lets a test recognise it again among the drawn
// vertices.
class Effects3DTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Render_InitLines3D();
    // Flushing is how the queues are emptied here: a triangle left by an earlier test would add to
    // the counts and draws expected below.
    for (uint32_t mask : {kEffectQueueA, kEffectQueueB, kEffectQueueC, kEffectSpecial}) {
      Render_FlushEffectTriangles(mask);
    }
    a_ = MakeTexture("a.tga", 0xFFFF0000u);
    b_ = MakeTexture("b.tga", 0xFF00FF00u);
    ASSERT_TRUE(a_ && b_);
  }
  void TearDown() override {
    // A test may have released the line queue already; a second release just returns 0.
    Render_ReleaseLines3D();
    // Nothing queued may outlive the textures released below.
    for (uint32_t mask : {kEffectQueueA, kEffectQueueB, kEffectQueueC, kEffectSpecial}) {
      Render_FlushEffectTriangles(mask);
    }
    DeviceTest::TearDown();
  }
  // A small triangle at x, its corners coloured (10, 20, 30, 40).
  static void Queue(float x, TextureSurface* texture, uint32_t flags) {
    // Coordinates are 16.16 fixed point: x = 2.5 becomes 163840, and the z of 0x50000 is drawn as
    // 5.0. The last two fields are the texture coordinates, one full unit at the second and third
    // corners.
    const auto fx = static_cast<int32_t>(x * 65536.0f);
    const EffectPoint p[3] = {{fx, 0, 0x50000, {10, 20, 30, 40}, 0, 0},
                              {fx + kFxOne, 0, 0x50000, {10, 20, 30, 40}, kFxOne, 0},
                              {fx, kFxOne, 0x50000, {10, 20, 30, 40}, 0, kFxOne}};
    Render_QueueEffectTriangle(nullptr, &p[0], &p[1], &p[2], texture, flags);
  }
  TextureSurface* a_ = nullptr;
  TextureSurface* b_ = nullptr;
};

TEST_F(Effects3DTest, The201stLineIsIgnoredAndEachLineIsOneDraw) {
  const FxVector from{kFxOne, 2 * kFxOne, 3 * kFxOne}, to{-kFxOne, 0x8000, 0};
  const uint8_t red[4] = {255, 0, 0, 128}, blue[4] = {0, 0, 255, 255};
  // One line more than the queue's 200 places; the extra one must vanish without disturbing the
  // rest.
  for (int i = 0; i < 201; ++i) Render_QueueLine3D(&from, &to, red, blue);
  // Binds a texture first, so the null texture expected in the draw shows that the flush itself
  // unbinds it.
  Gfx_SetTexture(0, a_->texture);
  const size_t start = CommandCount();
  Render_FlushLines3D();
  const auto draws = DrawsSince(start);
  ASSERT_EQ(draws.size(), 200u);
  for (const auto& d : draws) {
    ASSERT_EQ(d.command->primitiveType, 2u);
    ASSERT_EQ(d.command->vertexCount, 2u);
  }
  const auto& v = draws[0].vertices;
  EXPECT_EQ(v[0].x, 1.0f);
  EXPECT_EQ(v[0].y, 2.0f);
  EXPECT_EQ(v[0].z, 3.0f);
  EXPECT_EQ(v[1].x, -1.0f);
  EXPECT_EQ(v[1].y, 0.5f);
  // Colour bytes go in as red, green, blue, alpha and come out with alpha on top: {255, 0, 0, 128}
  // gives 0x80FF0000.
  EXPECT_EQ(v[0].diffuse, 0x80FF0000u);
  EXPECT_EQ(v[1].diffuse, 0xFF0000FFu);
  EXPECT_EQ(v[0].specular, 0u);
  EXPECT_EQ(draws[0].state->stages[0].texture, nullptr);
  EXPECT_EQ(draws[0].state->srcBlend, 5u);
  EXPECT_EQ(draws[0].state->destBlend, 6u);

  // Flushed: nothing is left, and an empty flush changes no state.
  const GfxStateBlock before = gsGfxState;
  const size_t after = CommandCount();
  Render_FlushLines3D();
  EXPECT_EQ(CommandCount(), after);
  EXPECT_EQ(std::memcmp(&before, &gsGfxState, sizeof before), 0);
}

TEST_F(Effects3DTest, TheLineQueueIsEnabledOnceAndReleasedOnce) {
  const FxVector p{0, 0, 0};
  const uint8_t c[4] = {1, 2, 3, 4};
  // 5 is a marker: an initialisation that really enables the queue sets this count to 0, as
  // checked further down, so a surviving 5 proves the call returned early.
  gnLines2DCount = 5;
  Render_InitLines3D();  // already on: nothing changes
  EXPECT_EQ(gnLines2DCount, 5);
  EXPECT_EQ(Render_ReleaseLines3D(), 1);
  EXPECT_EQ(Render_ReleaseLines3D(), 0);
  Render_QueueLine3D(&p, &p, c, c);  // disabled: dropped
  size_t start = CommandCount();
  Render_FlushLines3D();
  EXPECT_EQ(CommandCount(), start);

  Render_InitLines3D();
  EXPECT_EQ(gnLines2DCount, 0);
  bool pushed = false;
  for (int i = 0; i < Cleanup_GetDepth(); ++i) pushed |= gsCleanupStack.slots[i] == Render_ReleaseLines3D;
  EXPECT_TRUE(pushed);
  Render_QueueLine3D(&p, &p, c, c);
  Render_ReleaseLines3D();  // empties the queue
  // Enabled again before the flush, because a disabled queue would draw nothing whether or not the
  // line had been dropped.
  Render_InitLines3D();
  start = CommandCount();
  Render_FlushLines3D();
  EXPECT_EQ(CommandCount(), start);
}

TEST_F(Effects3DTest, EachQueueIsFlushedByItsOwnMaskOnly) {
  const struct {
    const char* name;
    uint32_t flags, flushedBy;
  } cases[] = {
      {"A", 0x08, 0x08}, {"B", 0x10, 0x10}, {"C", 0x20, 0x20}, {"special", 0x40, 0x40},
      {"A before C", 0x28, 0x08}, {"B before special", 0x50, 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Queue(0, a_, c.flags);
    // All four masks are tried for each case, so a triangle that also landed in a second queue
    // would show up as an extra draw.
    for (uint32_t mask : {0x40u, 0x20u, 0x10u, 0x08u}) {
      const size_t start = CommandCount();
      Render_FlushEffectTriangles(mask);
      EXPECT_EQ(DrawsSince(start).size(), mask == c.flushedBy ? 1u : 0u) << "mask " << mask;
    }
  }
  // A flags word without a queue bit queues nothing.
  Queue(0, a_, 0x07);
  for (uint32_t mask : {0x08u, 0x10u, 0x20u, 0x40u}) EXPECT_EQ(Render_GetQueuedEffectTriangles(mask), 0);
}

TEST_F(Effects3DTest, FullQueuesDropAndTheLargestFillsTheEffectBuffer) {
  const struct {
    uint32_t mask;
    int capacity;
  } cases[] = {{0x08, 1024}, {0x10, 512}, {0x20, 2048}, {0x40, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // The <= queues one triangle too many, even for the special queue, which holds just one.
    for (int i = 0; i <= c.capacity; ++i) Queue(static_cast<float>(i % 7), a_, c.mask);
    EXPECT_EQ(Render_GetQueuedEffectTriangles(c.mask), c.capacity);
    // Read after queueing: the polygon count grows by what is flushed, and it carries over from
    // case to case, hence the difference.
    const int others = Game_GetOtherPolygonCount();
    const size_t start = CommandCount();
    Render_FlushEffectTriangles(c.mask);
    const auto draws = DrawsSince(start);
    // Texture and flags are the same throughout, so a full queue is a single run; for 0x20 that is
    // 3 * 2048 = 6144 vertices.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].command->vertexCount, static_cast<uint32_t>(3 * c.capacity));
    EXPECT_EQ(Game_GetOtherPolygonCount() - others, c.capacity);
    EXPECT_EQ(Render_GetQueuedEffectTriangles(c.mask), 0);  // the special slot is free again
  }
}

TEST_F(Effects3DTest, RunsFollowTextureAndFlagsWithTheirStates) {
  // Mode 2 differs from the 1 used for kEffectNoCull, so culled and unculled runs can be told
  // apart.
  Render_SetDefaultCullMode(2);
  const uint32_t plain = 0x08, open = 0x08 | kEffectNoDepthTest | kEffectNoDepthWrite | kEffectNoCull;
  const struct {
    const char* name;
    std::vector<std::pair<TextureSurface*, uint32_t>> triangles;
    std::vector<uint32_t> runs;  // triangles per draw
  } cases[] = {
      {"A B A", {{a_, plain}, {b_, plain}, {a_, plain}}, {1, 1, 1}},
      {"A A B", {{a_, plain}, {a_, plain}, {b_, plain}}, {2, 1}},
      {"flags change", {{a_, plain}, {a_, open}, {a_, open}, {nullptr, open}}, {1, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.triangles.size(); ++i) Queue(static_cast<float>(i), c.triangles[i].first, c.triangles[i].second);
    const size_t start = CommandCount();
    Render_FlushEffectTriangles(0x08);
    const auto draws = DrawsSince(start);
    ASSERT_EQ(draws.size(), c.runs.size());
    // Index of the current run's first triangle; runs {1, 2, 1} start at triangles 0, 1 and 3.
    size_t t = 0;
    for (size_t r = 0; r < draws.size(); ++r) {
      SCOPED_TRACE(r);
      const auto& [texture, flags] = c.triangles[t];
      const GfxStateBlock& s = *draws[r].state;
      EXPECT_EQ(draws[r].command->vertexCount, 3 * c.runs[r]);
      EXPECT_EQ(draws[r].vertices[0].x, static_cast<float>(t));  // each run from its own first triangle
      EXPECT_EQ(s.stages[0].texture, texture ? texture->texture : nullptr);
      EXPECT_EQ(s.zEnable, (flags & kEffectNoDepthTest) == 0);
      EXPECT_EQ(s.zWriteEnable, (flags & kEffectNoDepthWrite) == 0);
      EXPECT_EQ(s.cullMode, (flags & kEffectNoCull) ? 1u : 2u);
      t += c.runs[r];
    }
    // The last case ends on a run with depth test, depth writes and culling off, so these checks
    // show that the flush restores the states.
    EXPECT_EQ(gsGfxState.stages[0].texture, nullptr);
    EXPECT_TRUE(gsGfxState.zEnable);
    EXPECT_TRUE(gsGfxState.zWriteEnable);
    EXPECT_EQ(gsGfxState.cullMode, 2u);
  }
  Render_SetDefaultCullMode(3);
}

TEST_F(Effects3DTest, PointsAndPreparedVerticesBecomeTheDrawnVertices) {
  Queue(2.5f, a_, 0x10);
  GfxModelVertex prepared[3] = {};
  for (int i = 0; i < 3; ++i) {
    prepared[i].x = static_cast<float>(i);
    prepared[i].nx = 0.25f;
    prepared[i].diffuse = 0x11223344u;
    prepared[i].u1 = 0.5f;
  }
  // Same texture and flags as the triangle before it, so both share one draw: the built corners
  // are vertices 0 to 2, the prepared ones 3 to 5.
  Render_QueueEffectTriangleVerts(prepared, a_, 0x10);
  const size_t start = CommandCount();
  Render_FlushEffectTriangles(0x10);
  const auto draws = DrawsSince(start);
  ASSERT_EQ(draws.size(), 1u);
  const auto& v = draws[0].vertices;
  EXPECT_EQ(v[1].x, 3.5f);
  EXPECT_EQ(v[1].z, 5.0f);
  EXPECT_EQ(v[1].u0, 1.0f);
  EXPECT_EQ(v[2].v0, 1.0f);
  EXPECT_EQ(v[0].diffuse, 0x280A141Eu);
  EXPECT_EQ(v[0].specular, 0xFF000000u);
  // Prepared vertices pass through byte for byte, including the normal and second texture
  // coordinate set here.
  EXPECT_EQ(std::memcmp(&v[3], prepared, sizeof prepared), 0);

  // Enabling the 2D triangle lists empties queues 0x08 and 0x10, not 0x20.
  Queue(0, a_, 0x08);
  Queue(0, a_, 0x10);
  Queue(0, a_, 0x20);
  Draw2D_InitTriangles();
  EXPECT_EQ(Render_GetQueuedEffectTriangles(0x08), 0);
  EXPECT_EQ(Render_GetQueuedEffectTriangles(0x10), 0);
  EXPECT_EQ(Render_GetQueuedEffectTriangles(0x20), 1);
}

}  // namespace
