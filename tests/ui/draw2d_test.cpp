// The 2D queues: rectangle clipping and pixel coverage, layer and list limits, and the
// vertices a sprite layer's flush draws.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <utility>

#include "../render/queue_test_support.h"
#include "render/draw2d.h"
#include "ui/ui.h"

namespace {

using queuetest::CommandCount;

// Queues rectangles, triangles, sprites and glyph runs, then checks either the queue entries
// themselves or the vertices a flush records in gsGfxFrame. A test notes CommandCount() before a
// flush and passes it to DrawsSince, which copies out the screen-vertex draws recorded after that
// point; SpriteFlushTest::Flush splits those further into one entry per sprite. The queues, the
// fraction for the next sprite and the device state outlive a single call, so fixtures set them up
// afresh and tests call Draw2D_InitSprites before reusing a layer. Several tests send the same
// input by two routes and compare the results.
struct ScreenDraw {
  // Points into gsGfxFrame.commands instead of copying, so read it before more commands are
  // recorded. The state and the vertices are copies and have no such limit.
  const GfxCommand* command;
  GfxStateBlock state;
  std::vector<GfxScreenVertex> vertices;
};

// The screen-vertex draws recorded since `from` commands.
std::vector<ScreenDraw> DrawsSince(size_t from) {
  std::vector<ScreenDraw> out;
  const GfxFrame& f = gsGfxFrame;
  for (size_t i = from; i < f.commands.size(); ++i) {
    const GfxCommand& c = f.commands[i];
    // Only pre-transformed draws hold GfxScreenVertex data; the copy below would misread the bytes
    // of another vertex layout.
    if (c.kind != kGfxCmdDraw || !c.preTransformed) continue;
    ScreenDraw d{&c, f.states[c.stateIndex], std::vector<GfxScreenVertex>(c.vertexCount)};
    // vertexOffset is already in bytes, while vertexCount counts vertices, so only the count is
    // scaled by the vertex size.
    std::memcpy(d.vertices.data(), f.vertexBytes.data() + c.vertexOffset, c.vertexCount * sizeof(GfxScreenVertex));
    out.push_back(std::move(d));
  }
  return out;
}

class Draw2DTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
  }
};

struct Corners {
  float left, top, right, bottom;
};

// The box of each queued rectangle (two triangles) of a list.
std::vector<Corners> Rects(int list) {
  std::vector<Corners> out;
  const GfxScreenVertex* v = Draw2D_GetTriangleVertices(list);
  // Triangle t starts at vertex 3t, so the second rectangle (t = 2) starts at vertex 6. Its first
  // vertex gives left and top, the second gives right and the third gives bottom; reordering the
  // vertices of a queued rectangle breaks this reading. The second triangle of each pair is not
  // looked at.
  for (int t = 0; t + 1 < Draw2D_GetQueuedTriangleCount(list); t += 2)
    out.push_back({v[t * 3].x, v[t * 3].y, v[t * 3 + 1].x, v[t * 3 + 2].y});
  return out;
}

TEST_F(Draw2DTest, RectanglesClipToTheScreenWithPixelCentresOnWholeCoordinates) {
  // The far corner expected is position + size - 0.5, taken after clipping: x 10 with width 1 ends
  // at 10.5, and x -3 with width 10 ends at 6.5. The near corner is clamped to 0 and the far one
  // to 639.5 by 479.5. The last five cases are wholly off the screen or have no area, so nothing
  // may be queued for them.
  const struct {
    Draw2DRect rect;
    bool queued;
    Corners corners;
  } cases[] = {
      {{10, 20, 1, 1}, true, {10, 20, 10.5f, 20.5f}},          // one pixel
      {{630, 470, 20, 20}, true, {630, 470, 639.5f, 479.5f}},  // past the right and bottom edges
      {{-3, -4, 10, 10}, true, {0, 0, 6.5f, 5.5f}},            // past the left and top edges
      {{-5, 0, 3, 10}, false, {}},
      {{640, 0, 5, 5}, false, {}},
      {{0, 480, 5, 5}, false, {}},
      {{5, 5, 0, 5}, false, {}},
      {{5, 5, 5, -1}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rect.x * 1000 + c.rect.y);
    // Empties list 2 so that the count checked below belongs to this case alone.
    Draw2D_FlushTriangles(2);
    // The call returns 1 even for a rectangle that is clipped away entirely, so the result does
    // not tell whether anything was queued.
    EXPECT_EQ(Draw2D_QueueRect(0, &c.rect, 0x11223344u, 2), 1);
    const auto rects = Rects(2);
    ASSERT_EQ(rects.size(), c.queued ? 1u : 0u);
    if (!c.queued) continue;
    EXPECT_EQ(rects[0].left, c.corners.left);
    EXPECT_EQ(rects[0].top, c.corners.top);
    EXPECT_EQ(rects[0].right, c.corners.right);
    EXPECT_EQ(rects[0].bottom, c.corners.bottom);
    // The queue takes the alpha in the low byte and the vertex carries it in the high byte:
    // 0x11223344 becomes 0x44112233.
    EXPECT_EQ(Draw2D_GetTriangleVertices(2)[0].diffuse, 0x44112233u);
  }
}

TEST_F(Draw2DTest, OutlineIsAClosedFrameWithoutDoubledCorners) {
  const Draw2DRect r{10, 10, 20, 5};
  Draw2D_QueueRectOutline(&r, 0xFFFFFFFFu);
  // A multiset keeps duplicates, so a corner pixel covered by two sides would appear twice and
  // fail the comparison; a plain set would hide it.
  std::multiset<std::pair<int, int>> covered;
  // The outline lands in list 4. A box covers the whole coordinates from its near edge up to, but
  // not including, its far edge: 10 to 10.5 covers pixel 10 alone. The frame expected has two rows
  // of 20 pixels and two sides of 3 more, 46 in all.
  for (const Corners& c : Rects(4))
    for (int y = static_cast<int>(c.top); y < c.bottom; ++y)
      for (int x = static_cast<int>(c.left); x < c.right; ++x) covered.insert({x, y});
  std::multiset<std::pair<int, int>> frame;
  for (int y = 10; y < 15; ++y)
    for (int x = 10; x < 30; ++x)
      if (x == 10 || x == 29 || y == 10 || y == 14) frame.insert({x, y});
  EXPECT_EQ(covered, frame);
}

TEST_F(Draw2DTest, ListsDropWhenDisabledOrFullAndOddNumbersGoToListOne) {
  const int32_t tri[6] = {0, 0, 0x10000, 0, 0, 0x10000};
  // Neither 0 nor 7 is a usable list number, and both triangles are expected in list 1, which is
  // why its count is 2 below.
  Draw2D_QueueTriangle(tri, 0xFFFFFFFFu, 0);
  Draw2D_QueueTriangle(tri, 0xFFFFFFFFu, 7);
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(1), 2);
  // Starts at 2 because the two redirected triangles already take up places in list 1.
  for (int i = 2; i < kDraw2DTrianglesPerList; ++i) Draw2D_QueueTriangle(tri, 0xFFFFFFFFu, 1);
  // One full list stops every list.
  Draw2D_QueueTriangle(tri, 0xFFFFFFFFu, 3);
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(1), kDraw2DTrianglesPerList);
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(3), 0);
  const size_t start = CommandCount();
  // Passing 0 here draws what list 1 holds, so the redirection applies to flushing as well as
  // queuing. The flush also empties the list.
  Draw2D_FlushTriangles(0);
  const auto draws = DrawsSince(start);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].command->primitiveType, 4u);
  EXPECT_EQ(draws[0].command->vertexCount, 3u * kDraw2DTrianglesPerList);
  // Triangles carry no texture, so the flush must leave stage 0 unbound for their draw.
  EXPECT_EQ(draws[0].state.stages[0].texture, nullptr);
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(1), 0);

  // Queuing after the shutdown must be ignored quietly: the count stays at 0 where a live list
  // would show 1.
  Draw2D_ShutdownTriangles();
  Draw2D_QueueTriangle(tri, 0xFFFFFFFFu, 1);
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(1), 0);
}

TEST_F(Draw2DTest, SpriteLayersHoldTheirLimitAndTheFractionIsSpentOnEveryCall) {
  const Draw2DRect src{0, 0, 2, 2}, dst{0, 0, 2, 2};
  TextureSurface* t = queuetest::MakeTexture("s.tga", 0xFFFFFFFFu);
  // Layers 0 and 5 are outside the range. Unlike triangles with an odd list number, these sprites
  // are dropped and not redirected, as the empty layers 1 and 4 show at the end.
  for (int layer : {0, 5}) Draw2D_QueueSprite(&src, &dst, t, layer, 0, nullptr, nullptr, ~0u, 8);
  for (int i = 0; i < kDraw2DSpritesPerLayer; ++i) Draw2D_QueueSprite(&src, &dst, t, 3, 0, nullptr, nullptr, ~0u, 8);
  EXPECT_EQ(Draw2D_GetQueuedSpriteCount(3), kDraw2DSpritesPerLayer);
  Draw2D_SetNextSpriteFraction(0x8000, 0x4000);
  Draw2D_QueueSprite(&src, &dst, t, 3, 0, nullptr, nullptr, ~0u, 8);  // dropped
  EXPECT_EQ(Draw2D_GetQueuedSpriteCount(3), kDraw2DSpritesPerLayer);
  // Angles go in as degrees and are stored with 4096 steps to a full turn: 90 x 4096 / 360 = 1024,
  // and -45 gives -512.
  Draw2D_QueueSprite(&src, &dst, t, 2, 90, nullptr, nullptr, ~0u, 8);
  Draw2D_QueueSprite(&src, &dst, t, 2, -45, nullptr, nullptr, ~0u, 8);
  const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(2);
  EXPECT_EQ(e[0].subPixelX, 0) << "the dropped sprite took the fraction";
  EXPECT_EQ(e[0].angle, 1024);
  EXPECT_EQ(e[1].angle, -512);
  EXPECT_EQ(Draw2D_GetQueuedSpriteCount(1) + Draw2D_GetQueuedSpriteCount(4), 0);
}

// A run of glyphs queues, field by field, what a call per glyph queues: the fraction on
// the first only, x narrowed as a cast narrows it but the centre from the whole x.
TEST_F(Draw2DTest, GlyphRunsQueueWhatACallPerGlyphWould) {
  TextureSurface* t = queuetest::MakeTexture("g.tga", 0xFFFFFFFFu);
  // Each glyph is a source box followed by its x and y. An x of 40000 does not fit in 16 bits, and
  // the height of -5 makes halving towards zero differ from rounding down: -2 and not -3.
  const Draw2DGlyph glyphs[] = {{{8, 0, 7, 12}, 40000, -3}, {{0, 12, 6, -5}, -7, 10}, {{1, 2, 3, 4}, 5, 6}};
  struct Queued {
    std::vector<SpriteQueueEntry> entries;
    float bounds[4];
  };
  // Copies the entries out because the next Draw2D_InitSprites and the second route reuse the same
  // layer. The bounds are read at the same moment, so both belong to one route.
  auto queued = [] {
    Queued q{{}, {}};
    const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(2);
    for (int i = 0; i < Draw2D_GetQueuedSpriteCount(2); ++i) q.entries.push_back(e[i]);
    EXPECT_TRUE(Draw2D_GetQueuedBounds(q.bounds));
    return q;
  };
  for (bool centred : {true, false}) {
    SCOPED_TRACE(centred);
    Draw2D_InitSprites();
    // The bounds are reset separately from the sprites. Without this, the second route would start
    // from the box left by the first and the comparison of bounds would prove nothing.
    Draw2D_ResetQueuedBounds();
    Draw2D_SetNextSpriteFraction(0x8000, 0x4000);
    Draw2D_QueueGlyphs(glyphs, 3, t, 2, 0x11223344u, 8, centred);
    const Queued run = queued();
    Draw2D_InitSprites();
    Draw2D_ResetQueuedBounds();
    Draw2D_SetNextSpriteFraction(0x8000, 0x4000);
    // Centres worked by hand: 40000 + 7 / 2, -3 + 12 / 2; -7 + 3, 10 + -5 / 2 (towards zero).
    const int32_t centres[3][3] = {{40003, 3, 0}, {-4, 8, 0}, {6, 8, 0}}, none[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      const Draw2DGlyph& g = glyphs[i];
      const Draw2DRect src{g.source[0], g.source[1], g.source[2], g.source[3]}, dst{g.x, g.y, g.source[2], g.source[3]};
      // One call per glyph, with the destination the same size as the source and a rotation of 0.
      // The fraction set above is used up by the first call, as the run must do with its first
      // glyph.
      Draw2D_QueueSprite(&src, &dst, t, 2, 0, centred ? centres[i] : none, nullptr, 0x11223344u, 8);
    }
    const Queued calls = queued();
    ASSERT_EQ(run.entries.size(), 3u);
    ASSERT_EQ(calls.entries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const SpriteQueueEntry &a = run.entries[i], &b = calls.entries[i];
      // Compares the bytes from the start of the entry to the end of flags; whatever follows that
      // field is left out of the comparison.
      EXPECT_EQ(std::memcmp(&a, &b, offsetof(SpriteQueueEntry, flags) + sizeof a.flags), 0);
    }
    // The stored position has 16 bits: 40000 - 65536 = -25536.
    EXPECT_EQ(run.entries[0].dest[0], -25536) << "40000 narrowed";
    // Only the high byte of the 16-bit fraction is kept: 0x8000 becomes 0x80.
    EXPECT_EQ(run.entries[0].subPixelX, 0x80);
    EXPECT_EQ(run.entries[1].subPixelY, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(run.bounds[k], calls.bounds[k]) << k;
  }

  // A run that does not fit keeps what fits; a dropped run still spends the fraction,
  // an empty one does not.
  Draw2D_InitSprites();
  // Leaves exactly two free places, so of the run of three below the first two glyphs fit and the
  // third is dropped. The last entry is then the second glyph, recognised by its source y of 12.
  for (int i = 0; i < kDraw2DSpritesPerLayer - 2; ++i) Draw2D_QueueGlyphs(glyphs, 1, t, 3, ~0u, 0, false);
  Draw2D_QueueGlyphs(glyphs, 3, t, 3, ~0u, 0, false);
  EXPECT_EQ(Draw2D_GetQueuedSpriteCount(3), kDraw2DSpritesPerLayer);
  EXPECT_EQ(Draw2D_GetSpriteEntries(3)[kDraw2DSpritesPerLayer - 1].source[1], 12) << "the second glyph";
  Draw2D_SetNextSpriteFraction(0x8000, 0x8000);
  // An empty run must leave the fraction alone, so the glyph queued next still receives 0x80.
  Draw2D_QueueGlyphs(glyphs, 0, t, 1, ~0u, 0, false);
  Draw2D_QueueGlyphs(glyphs, 1, t, 1, ~0u, 0, false);
  EXPECT_EQ(Draw2D_GetSpriteEntries(1)[0].subPixelX, 0x80);
  Draw2D_SetNextSpriteFraction(0x8000, 0x8000);
  // Layer 5 does not exist, so the whole run is dropped, yet it uses up the fraction and the next
  // glyph on layer 1 gets 0.
  Draw2D_QueueGlyphs(glyphs, 2, t, 5, ~0u, 0, false);
  Draw2D_QueueGlyphs(glyphs, 1, t, 1, ~0u, 0, false);
  EXPECT_EQ(Draw2D_GetSpriteEntries(1)[1].subPixelX, 0);
  EXPECT_EQ(Draw2D_GetQueuedSpriteCount(1), 2);
}

// A 32 by 32 page; every sprite is one strip of four vertices.
class SpriteFlushTest : public Draw2DTest {
 protected:
  void SetUp() override {
    Draw2DTest::SetUp();
    // An opaque white page. Its side of 32 makes the texture coordinates in these tests exact in
    // binary, so they can be compared with EXPECT_EQ.
    const fixtures::Bytes tga = fixtures::BuildTga(32, 32, 32, std::vector<uint32_t>(32 * 32, 0xFFFFFFFFu));
    page_ = Texture_LoadFromArchiveEntry("page.tga", tga.data(), static_cast<uint32_t>(tga.size()), 0);
    ASSERT_TRUE(page_);
  }
  // One entry per drawn sprite: the back end gets runs of sprites joined into listed
  // quads, each two triangles with the strip's winding, which are split apart here.
  std::vector<ScreenDraw> Flush() {
    const size_t start = CommandCount();
    Draw2D_FlushSprites(1);
    std::vector<ScreenDraw> sprites;
    for (ScreenDraw& d : DrawsSince(start)) {
      const GfxCommand& c = *d.command;
      EXPECT_EQ(c.primitiveType, 4u);
      EXPECT_EQ(c.vertexCount % 4, 0u);
      EXPECT_EQ(c.indexCount, c.vertexCount / 4 * 6);
      // The expectations above do not stop the test, so this skips a draw of the wrong shape
      // before its indices are read as groups of six.
      if (c.primitiveType != 4 || c.indexCount != c.vertexCount / 4 * 6) continue;
      for (uint32_t q = 0; q < c.vertexCount / 4; ++q) {
        // The indices count from the draw's own first vertex, not from the start of the frame: the
        // second quad (q = 1) must read 4, 5, 6, 6, 5, 7.
        const uint16_t* i = gsGfxFrame.indices.data() + c.indexStart + q * 6;
        const uint32_t n = q * 4;
        const std::vector<uint32_t> got(i, i + 6), want{n, n + 1, n + 2, n + 2, n + 1, n + 3};
        EXPECT_EQ(got, want);
        // Sprites split from the same draw share its command pointer and state; only the four
        // vertices are their own.
        sprites.push_back(ScreenDraw{d.command, d.state,
                                     std::vector<GfxScreenVertex>(d.vertices.begin() + n, d.vertices.begin() + n + 4)});
      }
    }
    return sprites;
  }
  TextureSurface* page_ = nullptr;
};

TEST_F(SpriteFlushTest, TexelCentresMirroringAndMissingTextures) {
  const Draw2DRect src{8, 16, 8, 4}, dst{100, 50, 8, 4};
  // Value-initialised, so it is a texture object with no device texture behind it, a different
  // case from a null pointer.
  TextureSurface missing{};
  // The order matches the rows of expected[] below: 8 draws unmirrored, 1 swaps left and right, 2
  // swaps top and bottom, and 4 swaps both.
  const int flags[] = {8, 1, 2, 4};
  Draw2D_QueueSprite(&src, &dst, nullptr, 1, 0, nullptr, nullptr, ~0u, 8);
  Draw2D_QueueSprite(&src, &dst, &missing, 1, 0, nullptr, nullptr, ~0u, 8);
  for (int f : flags) Draw2D_QueueSprite(&src, &dst, page_, 1, 0, nullptr, nullptr, 0x10203040u, f);
  Draw2D_QueueSprite(&src, &dst, nullptr, 1, 0, nullptr, nullptr, ~0u, 8);
  const auto draws = Flush();
  ASSERT_EQ(draws.size(), 4u) << "the sprites without a texture or a device texture are skipped alone";
  // Half a texel is added to each edge so that samples fall on texel centres: the left edge is 8.5
  // / 32 and the right one 16.5 / 32. Vertices 0 and 3 are opposite corners, so checking these two
  // fixes the whole box.
  const float half = 0.5f / 32;
  const float uL = 8.0f / 32 + half, uR = 16.0f / 32 + half, vT = 16.0f / 32 + half, vB = 20.0f / 32 + half;
  const struct {
    float u0, v0, u3, v3;
  } expected[] = {{uL, vT, uR, vB}, {uR, vT, uL, vB}, {uL, vB, uR, vT}, {uR, vB, uL, vT}};
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(flags[i]);
    const auto& d = draws[i];
    ASSERT_EQ(d.vertices.size(), 4u);
    const GfxScreenVertex* v = d.vertices.data();
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[0].y, 50.0f);
    EXPECT_EQ(v[3].x, 108.0f);
    EXPECT_EQ(v[3].y, 54.0f);
    EXPECT_EQ(v[0].u, expected[i].u0);
    EXPECT_EQ(v[0].v, expected[i].v0);
    EXPECT_EQ(v[3].u, expected[i].u3);
    EXPECT_EQ(v[3].v, expected[i].v3);
    EXPECT_EQ(v[0].diffuse, 0x40102030u);
    EXPECT_EQ(v[0].specular, 0xFF000000u);
    EXPECT_EQ(d.state.stages[0].minFilter, 1u) << "point sampling";
  }
  EXPECT_EQ(Draw2D_GetQueuedSpriteCount(1), 0);
  EXPECT_EQ(gsGfxState.stages[0].minFilter, 2u) << "linear again after the flush";
}

TEST_F(SpriteFlushTest, ShrunkSpritesShiftByHalfADestinationPixelRoundedStepByStep) {
  // A side of 24 makes 0.5 / 24 inexact in binary, so the order of multiplying and dividing shows
  // in the last bit. The 32-pixel page would hide it.
  const fixtures::Bytes tga = fixtures::BuildTga(24, 24, 32, std::vector<uint32_t>(24 * 24, 0xFFFFFFFFu));
  TextureSurface* narrow = Texture_LoadFromArchiveEntry("narrow.tga", tga.data(), static_cast<uint32_t>(tga.size()), 0);
  ASSERT_TRUE(narrow);
  // The width shrinks from 4 to 3 while the height stays at 6, so one sprite checks both the
  // scaled shift in u and the plain half texel in v.
  const Draw2DRect src{0, 0, 4, 6}, dst{10, 10, 3, 6};
  Draw2D_QueueSprite(&src, &dst, narrow, 1, 0, nullptr, nullptr, ~0u, 8);
  const auto draws = Flush();
  ASSERT_EQ(draws.size(), 1u);
  // ((0.5 / 24) x 4) / 3 is 1/36 to the nearest float; scaling 0.5 / 24 by the rounded
  // 4 / 3 instead lands one step above (0x1.c71c74p-6).
  EXPECT_EQ(draws[0].vertices[0].u, 0x1.c71c72p-6f);
  EXPECT_EQ(draws[0].vertices[0].v, 0.5f / 24);  // sh equal to dh: a plain half texel
}

TEST_F(SpriteFlushTest, EmptyLayerStillResetsFiltersAndCaches) {
  Render_SetBlend(5, 6);
  // Changes the device state without going through Render_SetBlend, which still remembers 5 and 6.
  // Were that memory kept across the flush, the repeated call below would be skipped as redundant
  // and the source blend would stay 9.
  Gfx_SetSrcBlend(9);
  Gfx_SetMinFilter(0, 3);
  Gfx_SetMagFilter(0, 3);
  EXPECT_TRUE(Flush().empty());
  EXPECT_EQ(gsGfxState.stages[0].minFilter, 2u);
  EXPECT_EQ(gsGfxState.stages[0].magFilter, 2u);
  Render_SetBlend(5, 6);  // forgotten by the flush: sent again
  EXPECT_EQ(gsGfxState.srcBlend, 5u);
}

TEST_F(SpriteFlushTest, MagnifiedSpritesInsetAndRotatedOnesLandOnWholePixels) {
  const Draw2DRect src{0, 0, 32, 32}, big{10, 20, 64, 64};
  // 0x8000 is half a pixel, so the box starts at x 10.5 and ends at 74.5. The y fraction is 0,
  // which leaves 20 and 84.
  Draw2D_SetNextSpriteFraction(0x8000, 0);
  Draw2D_QueueSprite(&src, &big, page_, 1, 0, nullptr, nullptr, ~0u, 8);
  const Draw2DRect small{0, 0, 20, 10}, turned{100, 100, 20, 10};
  // Three values of -1 stand for no centre of its own, so the sprite turns about the middle of its
  // destination.
  const int32_t middle[3] = {-1, -1, -1};
  Draw2D_QueueSprite(&small, &turned, page_, 1, 90, middle, nullptr, ~0u, 8);
  const auto draws = Flush();
  ASSERT_EQ(draws.size(), 2u);
  const GfxScreenVertex* v = draws[0].vertices.data();
  // d = 0.5 and f = d x 64 / 32 = 1: edges move by f - 0.5 and f + 0.5.
  EXPECT_EQ(v[0].u, 0.5f / 32);
  EXPECT_EQ(v[3].u, 31.5f / 32);
  EXPECT_EQ(v[0].x, 10.5f + 0.5f);
  EXPECT_EQ(v[3].x, 74.5f - 1.5f);
  EXPECT_EQ(v[0].y, 20.0f + 0.5f);
  EXPECT_EQ(v[3].y, 84.0f - 1.5f);

  const GfxScreenVertex* r = draws[1].vertices.data();
  // A set compares the corners whatever their order, since the turn moves each strip vertex to a
  // different corner of the box.
  std::set<std::pair<float, float>> corners;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].x, static_cast<float>(static_cast<int>(r[i].x)));
    EXPECT_EQ(r[i].y, static_cast<float>(static_cast<int>(r[i].y)));
    corners.insert({r[i].x, r[i].y});
  }
  // A quarter turn about (110, 105): a 10 by 20 box around the same centre.
  const std::set<std::pair<float, float>> expected{{105, 95}, {115, 95}, {105, 115}, {115, 115}};
  EXPECT_EQ(corners, expected);
}

// What a sprite's sizes decide (magnified inset, half-pixel shift) is kept for the next
// sprite of the same sizes and page: a mixed run draws each sprite as it draws alone.
TEST_F(SpriteFlushTest, MixedSizesAndPagesDrawAsEachAlone) {
  const fixtures::Bytes tga = fixtures::BuildTga(24, 24, 32, std::vector<uint32_t>(24 * 24, 0xFFFFFFFFu));
  TextureSurface* other = Texture_LoadFromArchiveEntry("odd.tga", tga.data(), static_cast<uint32_t>(tga.size()), 0);
  ASSERT_TRUE(other);
  const struct {
    Draw2DRect src, dst;
    TextureSurface* page;
  } sprites[] = {
      {{0, 0, 8, 12}, {10, 10, 18, 27}, page_},  // magnified
      {{0, 0, 8, 12}, {40, 10, 18, 27}, page_},
      {{0, 0, 4, 6}, {70, 10, 3, 6}, page_},     // shrunk across, same height
      {{0, 0, 8, 12}, {90, 10, 18, 27}, other},  // the first sizes on another page
      {{0, 0, 4, 6}, {120, 10, 3, 6}, other},
      {{0, 0, 8, 12}, {140, 10, 18, 27}, page_},
  };
  // The reference: each sprite is queued and flushed by itself, and the flush leaves the layer
  // empty for the next one.
  std::vector<std::vector<GfxScreenVertex>> alone;
  for (const auto& p : sprites) {
    Draw2D_QueueSprite(&p.src, &p.dst, p.page, 1, 0, nullptr, nullptr, ~0u, 8);
    const auto draws = Flush();
    ASSERT_EQ(draws.size(), 1u);
    alone.push_back(draws[0].vertices);
  }
  // The same sprites in one queue. Sizes and pages change and come back, so a result kept from an
  // earlier sprite is wrong unless both sizes and page match.
  for (const auto& p : sprites) Draw2D_QueueSprite(&p.src, &p.dst, p.page, 1, 0, nullptr, nullptr, ~0u, 8);
  const auto together = Flush();
  ASSERT_EQ(together.size(), alone.size());
  for (size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(std::memcmp(together[i].vertices.data(), alone[i].data(), 4 * sizeof(GfxScreenVertex)), 0) << i;
  }
  EXPECT_NE(alone[0][3].u, alone[3][3].u) << "the pages differ in size, so their sprites do too";
}

// A HUD's text reaches the back ends as one draw per run of sprites under one state: a
// different texture or filter starts a new draw, and the run never outgrows 16-bit indices.
TEST_F(SpriteFlushTest, SpritesUnderOneStateJoinIntoOneDraw) {
  const fixtures::Bytes tga = fixtures::BuildTga(16, 16, 32, std::vector<uint32_t>(16 * 16, 0xFFFFFFFFu));
  TextureSurface* other = Texture_LoadFromArchiveEntry("other.tga", tga.data(), static_cast<uint32_t>(tga.size()), 0);
  ASSERT_TRUE(other);
  const Draw2DRect src{0, 0, 8, 8};
  // The runs are 3, 2 and 1 sprites long, giving 12, 8 and 4 vertices. The first page returns at
  // the end and must get its own draw, because joining it to the first run would change the
  // drawing order.
  TextureSurface* const order[] = {page_, page_, page_, other, other, page_};
  for (int i = 0; i < 6; ++i) {
    const Draw2DRect dst{10 + i * 10, 10, 8, 8};
    Draw2D_QueueSprite(&src, &dst, order[i], 1, 0, nullptr, nullptr, ~0u, 8);
  }
  const size_t start = CommandCount();
  Draw2D_FlushSprites(1);
  // Uses DrawsSince directly, since Flush would split the joined draws that are being counted
  // here.
  const auto draws = DrawsSince(start);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].command->vertexCount, 12u);
  EXPECT_EQ(draws[1].command->vertexCount, 8u);
  EXPECT_EQ(draws[2].command->vertexCount, 4u);
  EXPECT_NE(draws[0].state.stages[0].texture, draws[1].state.stages[0].texture);
  EXPECT_EQ(draws[0].vertices[8].x, 30.0f) << "the third sprite's vertices follow the second's";

  // A run past 65536 vertices starts a new draw.
  Draw2D_InitSprites();
  const size_t before = CommandCount();
  Gfx_SetTexture(0, nullptr);
  GfxScreenVertex quad[4]{};
  // All quads share one state, so only the index range can split them: 16384 quads x 4 vertices =
  // 65536, and the last quad begins the second draw.
  for (int i = 0; i < 16385; ++i) Gfx_DrawScreenPrimitive(5, quad, 4);
  const auto big = DrawsSince(before);
  ASSERT_EQ(big.size(), 2u);
  EXPECT_EQ(big[0].command->vertexCount, 65536u);
  EXPECT_EQ(big[1].command->vertexCount, 4u);
}

}  // namespace

namespace {

// Maps given to the queue are applied when the layer is flushed, and land where rewriting
// the entries at once would: two maps of one entry in order, each rounding to whole
// pixels. Scale 1.25 on x from 0: (1, w 1) -> (1, w 2) -> (1, w 3); (2, w 2) -> (3, w 2)
// -> (4, w 2); a sprite queued between the maps takes the second only: (3, w 2).
TEST_F(SpriteFlushTest, MapsApplyAtTheFlushAsTheyWouldHaveAtOnce) {
  // The members are from, to and scale for each axis, and a coordinate v becomes to + (v - from) x
  // scale.
  const Draw2DPlaneMap map{{0.0f, 0.0f}, {0.0f, 0.0f}, {1.25f, 1.0f}};
  for (bool readFirst : {false, true}) {
    SCOPED_TRACE(readFirst);
    Draw2D_InitSprites();
    const Draw2DRect src{0, 0, 32, 32};
    auto queue = [&](int x, int w) {
      const Draw2DRect dst{x, 0, w, 1};
      Draw2D_QueueSprite(&src, &dst, page_, 1, 0, nullptr, nullptr, ~0u, 8);
    };
    queue(1, 1);  // before the marks
    // The first mark belongs to layer 1: a map changes its entries from index 1 on, so the sprite
    // queued before the marks stays as it was.
    const int32_t marks[kDraw2DLayers] = {1, 0, 0, 0}, triangles[kDraw2DLayers] = {};
    queue(1, 1);
    queue(2, 2);
    Draw2D_MapSince(marks, triangles, map);
    queue(2, 2);
    Draw2D_MapSince(marks, triangles, map);
    // Reading the entries must show the maps already applied, and the flush afterwards must not
    // apply them a second time. The pass without reading leaves all the work to the flush.
    if (readFirst) {
      EXPECT_EQ(Draw2D_GetSpriteEntries(1)[2].dest[0], 4);
    }
    const auto draws = Flush();
    ASSERT_EQ(draws.size(), 4u);
    // Left and right edges. The second sprite's right edge goes 2 -> 2.5 -> 3, then 3.75 -> 4;
    // merging both maps into one scale of 1.5625 would give 3.125 -> 3, so the rounding between
    // them has to stay.
    const float expected[4][2] = {{1, 2}, {1, 4}, {4, 6}, {3, 5}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(draws[i].vertices[0].x, expected[i][0]) << i;
      EXPECT_EQ(draws[i].vertices[3].x, expected[i][1]) << i;
    }
  }
}

// A mapped edge rounds half away from zero after clamping to 16 bits, NaN to the low end:
// read from the entries and as drawn, five sprites a map so the flush maps some together.
TEST_F(SpriteFlushTest, MappedEdgesRoundHalvesAwayFromZeroWithinTheClamp) {
  // The sprites sit at x = 1 and from is 0, so each mapped edge is to + scale before rounding. The
  // first case catches rounding done by adding 0.5 and truncating: in float, 0.49999997 + 0.5
  // becomes 1. With 32767 + 0.5 the clamp must come first, or the half would round up past the
  // 16-bit range.
  const struct {
    float to, scale;
    float want;
  } cases[] = {{0, 0.49999997f, 0},       {0, 0.5f, 1},         {0, -0.5f, -1},         {0, 2.5f, 3},
               {0, -2.5f, -3},            {1.5f, 0, 2},         {32767, 0.5f, 32767},   {0, 1e9f, 32767},
               {0, -1e9f, -32768},        {-32768, -0.5f, -32768},
               {0, std::numeric_limits<float>::quiet_NaN(), -32768}};
  constexpr int kSame = 5;
  for (bool readFirst : {false, true}) {
    SCOPED_TRACE(readFirst);
    Draw2D_InitSprites();
    const Draw2DRect src{0, 0, 32, 32}, dst{1, 0, 0, 0};  // no width: never magnified
    for (const auto& c : cases) {
      // The mark is the current count, so each map reaches only the five sprites queued right
      // after it; later ones are queued after the map was given and are not affected.
      const int32_t marks[kDraw2DLayers] = {Draw2D_GetQueuedSpriteCount(1), 0, 0, 0}, triangles[kDraw2DLayers] = {};
      for (int k = 0; k < kSame; ++k) Draw2D_QueueSprite(&src, &dst, page_, 1, 0, nullptr, nullptr, ~0u, 8);
      Draw2D_MapSince(marks, triangles, Draw2DPlaneMap{{0, 0}, {c.to, 0}, {c.scale, 1}});
    }
    if (readFirst) {
      const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(1);
      for (size_t i = 0; i < std::size(cases) * kSame; ++i) EXPECT_EQ(e[i].dest[0], cases[i / kSame].want) << i;
    }
    const auto draws = Flush();
    ASSERT_EQ(draws.size(), std::size(cases) * kSame);
    for (size_t i = 0; i < draws.size(); ++i) {
      EXPECT_EQ(draws[i].vertices[0].x, cases[i / kSame].want) << i;
      EXPECT_EQ(draws[i].vertices[3].x, cases[i / kSame].want) << i;
    }
  }
}

// Random queues with maps given along the way flush to the same bytes as queuing the
// sprites already mapped, worked out here one edge at a time with lround.
TEST_F(SpriteFlushTest, PendingMapsDrawWhatQueuingMappedSpritesDraws) {
  struct Queued {
    Draw2DRect src, dst;
    bool textured;
    int rotation;
    int32_t centre[3];
    uint32_t rgba;
    int flags;
    int32_t fracX, fracY;
  };
  auto roundEdge = [](float v) {
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also ends up at -32768. Clamping first keeps lround within its range.
    if (!(v > -32768.0f)) v = -32768.0f;
    if (v > 32767.0f) v = 32767.0f;
    return static_cast<int32_t>(std::lround(v));
  };
  auto mapOne = [&](Queued& q, const Draw2DPlaneMap& m) {
    auto at = [&](int axis, int32_t v) {
      return roundEdge(m.to[axis] + (static_cast<float>(v) - m.from[axis]) * m.scale[axis]);
    };
    // Both edges are mapped and rounded, and the size is their difference, not a scaled width.
    // q.dst must keep its old values until both far edges are worked out.
    const int32_t x = at(0, q.dst.x), y = at(1, q.dst.y);
    // The size wraps to 16 bits like a stored one: edges at -30000 and 30000 give 60000, which
    // becomes -5536.
    const int32_t w = static_cast<int16_t>(at(0, q.dst.x + q.dst.width) - x);
    const int32_t h = static_cast<int16_t>(at(1, q.dst.y + q.dst.height) - y);
    q.dst = Draw2DRect{x, y, w, h};
    // A centre of three -1 values means the sprite's own middle and must stay as it is; mapping it
    // would turn it into a real point.
    if (q.centre[0] != -1 || q.centre[1] != -1 || q.centre[2] != -1) {
      q.centre[0] = at(0, q.centre[0]);
      q.centre[1] = at(1, q.centre[1]);
    }
  };
  auto queue = [&](const Queued& q) {
    // Set for every sprite, even when both parts are 0, so that no fraction carries over from one
    // sprite to the next.
    Draw2D_SetNextSpriteFraction(q.fracX, q.fracY);
    Draw2D_QueueSprite(&q.src, &q.dst, q.textured ? page_ : nullptr, 1, q.rotation, q.centre, nullptr, q.rgba, q.flags);
  };
  // Joins the vertices of all draws into one byte string and reports the number of draws
  // separately, so the test can also tell whether both routes were split into the same batches.
  auto flushedBytes = [&](size_t& draws) {
    const size_t start = CommandCount();
    Draw2D_FlushSprites(1);
    std::vector<GfxScreenVertex> all;
    const auto got = DrawsSince(start);
    draws = got.size();
    for (const ScreenDraw& d : got) all.insert(all.end(), d.vertices.begin(), d.vertices.end());
    std::vector<uint8_t> bytes(all.size() * sizeof(GfxScreenVertex));
    if (!all.empty()) std::memcpy(bytes.data(), all.data(), bytes.size());
    return bytes;
  };

  // The fixed seed makes a failing round repeatable with the same standard library; the
  // distributions may yield other values with a different one.
  std::mt19937 rng(20261216);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const float kScales[] = {0.5f, 1.25f, 1.5f, 2.25f, 0.75f, 1.0f, 3.0f};
  size_t sprites = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // Wild rounds reach the clamps and the 16-bit sizes; tame ones turn sprites, whose
    // pivots must stay in fixed-point range.
    const bool wild = round % 3 == 2;
    auto randomMap = [&] {
      Draw2DPlaneMap m{};
      for (int axis = 0; axis < 2; ++axis) {
        const bool whole = pick(0, 1) == 0;
        m.from[axis] = whole ? static_cast<float>(pick(-400, 400)) : real(-400, 400);
        m.to[axis] = whole ? static_cast<float>(pick(-400, 400)) : real(-400, 400);
        m.scale[axis] = pick(0, 2) ? kScales[pick(0, 6)] : real(0.2f, 3.0f);
        // Wild maps either stretch by a further 16, which reaches the clamps, or turn the scale
        // negative, which swaps the edges and gives negative sizes.
        if (wild) m.scale[axis] *= pick(0, 1) ? 16.0f : -1.0f;
      }
      return m;
    };
    std::vector<Queued> original, mapped;
    std::vector<std::pair<int32_t, Draw2DPlaneMap>> maps;  // (mark, map) after `original.size()` sprites
    // For each map, the number of sprites already queued when it was given, so that the replay
    // below can issue it at the same point.
    std::vector<size_t> mapAfter;
    const int total = pick(1, 400);
    while (static_cast<int>(original.size()) < total) {
      // A batch may be empty, so two maps can follow each other with no sprite between them.
      for (int k = pick(0, 40); k > 0 && static_cast<int>(original.size()) < total; --k) {
        Queued q{};
        const int16_t lim = wild ? 32767 : 1000;
        q.src = Draw2DRect{pick(0, 31), pick(0, 31), pick(0, 40), pick(0, 40)};
        q.dst = Draw2DRect{pick(-lim, lim), pick(-lim, lim), pick(0, wild ? lim : 200), pick(0, wild ? lim : 200)};
        q.textured = pick(0, 15) != 0;
        q.rotation = !wild && pick(0, 3) == 0 ? pick(-360, 360) : 0;
        const bool own = pick(0, 2) != 0;
        for (int32_t& c : q.centre) c = own ? pick(-1000, 1000) : -1;
        q.rgba = static_cast<uint32_t>(rng());
        q.flags = pick(0, 8);
        if (pick(0, 3) == 0) q.fracX = pick(0, 0xFFFF), q.fracY = pick(0, 0xFFFF);
        original.push_back(q);
        mapped.push_back(q);
      }
      // The mark can be anywhere from 0, covering every sprite so far, to the current count,
      // covering none.
      const auto mark = static_cast<int32_t>(pick(0, static_cast<int>(original.size())));
      const Draw2DPlaneMap m = randomMap();
      maps.push_back({mark, m});
      mapAfter.push_back(original.size());
      // Applies the map at once to the sprites it covers; those added later are left out, as they
      // must be in the real queue.
      for (size_t i = static_cast<size_t>(mark); i < mapped.size(); ++i) mapOne(mapped[i], m);
    }
    sprites += original.size();

    Draw2D_InitSprites();
    size_t next = 0;
    // Runs one step past the last sprite so that maps given after it are issued too.
    for (size_t i = 0; i <= original.size(); ++i) {
      for (; next < maps.size() && mapAfter[next] == i; ++next) {
        // The marks of the other layers are set to the layer limit, beyond any entry, so these
        // maps can change only layer 1.
        const int32_t marks[kDraw2DLayers] = {maps[next].first, kDraw2DSpritesPerLayer, kDraw2DSpritesPerLayer,
                                              kDraw2DSpritesPerLayer};
        const int32_t triangles[kDraw2DLayers] = {};
        Draw2D_MapSince(marks, triangles, maps[next].second);
      }
      if (i < original.size()) queue(original[i]);
    }
    size_t pendingDraws = 0, mappedDraws = 0;
    // Must flush before the mapped sprites are queued: both routes use layer 1, and the flush
    // leaves it empty for the second.
    const auto pending = flushedBytes(pendingDraws);
    for (const Queued& q : mapped) queue(q);
    const auto want = flushedBytes(mappedDraws);
    EXPECT_EQ(pendingDraws, mappedDraws);
    ASSERT_EQ(pending.size(), want.size());
    // Compares one vertex at a time so that a failure names the first vertex that differs.
    for (size_t b = 0; b < want.size(); b += sizeof(GfxScreenVertex)) {
      ASSERT_EQ(std::memcmp(&pending[b], &want[b], sizeof(GfxScreenVertex)), 0) << "vertex " << b / sizeof(GfxScreenVertex);
    }
  }
  // Guards against a run that passes because the random sizes came out small and hardly anything
  // was compared.
  EXPECT_GT(sprites, 5000u);
}

}  // namespace
