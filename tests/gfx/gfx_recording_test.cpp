// Frame recording: state snapshots, draw conversion, vertex placement, hand-overs.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "gfx/backend/gfx_backend_state.h"
#include "gfx_test_support.h"
#include "host/host.h"

namespace {

using gfxtest::GfxTest;
using gfxtest::ModelVertex;
using gfxtest::ScreenVertex;

// Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, which are the multiples of 5.
bool IsIdentity(const GfxMatrix& m) {
  for (int i = 0; i < 16; ++i) {
    if (m.m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  }
  return true;
}

TEST_F(GfxTest, ModeSetResetsStateToDefaultsButKeepsLogicalSize) {
  // These values differ from the defaults checked below, so the mode set has something to undo.
  // The logical size is the one setting expected to survive.
  GfxMatrix m{};
  m.m[3] = 7.0f;
  Gfx_SetTransform(1, m);
  Gfx_SetColorOp(1, 7);
  Gfx_SetZFunc(8);
  Gfx_SetLogicalSize(640, 480);
  ASSERT_TRUE(Gfx_SetMode(800, 600, false));

  const GfxStateBlock& s = gsGfxState;
  for (const GfxMatrix* matrix : {&s.world, &s.view, &s.projection, &s.textureMatrix0, &s.textureMatrix1}) {
    EXPECT_TRUE(IsIdentity(*matrix));
  }
  EXPECT_EQ(s.lighting, 1);
  EXPECT_EQ(s.localViewer, 1);
  EXPECT_EQ(s.colorVertex, 1);
  EXPECT_EQ(s.diffuseSource, 1u);
  EXPECT_EQ(s.specularSource, 2u);
  EXPECT_EQ(s.fogEnd, 1.0f);
  EXPECT_EQ(s.zFunc, 4u);
  EXPECT_EQ(s.cullMode, 3u);
  EXPECT_EQ(s.srcBlend, 2u);
  EXPECT_EQ(s.destBlend, 1u);
  EXPECT_EQ(s.alphaFunc, 8u);
  EXPECT_EQ(s.textureFactor, 0xFFFFFFFFu);
  EXPECT_EQ(s.stages[0].colorOp, 4u);
  EXPECT_EQ(s.stages[0].alphaOp, 2u);
  EXPECT_EQ(s.stages[0].texCoordIndex, 0u);
  // Operation 1 is off, so after a mode set only stage 0 contributes, and stage 1 is ready to read
  // its own coordinate set.
  EXPECT_EQ(s.stages[1].colorOp, 1u);
  EXPECT_EQ(s.stages[1].alphaOp, 1u);
  EXPECT_EQ(s.stages[1].texCoordIndex, 1u);
  EXPECT_EQ(s.stages[1].bumpLumScale, 1.0f);
  EXPECT_EQ(s.viewport.width, 800u);
  EXPECT_EQ(s.viewport.height, 600u);
  EXPECT_EQ(s.viewport.maxZ, 1.0f);
  EXPECT_EQ(s.logicalWidth, 640);
  EXPECT_EQ(s.logicalHeight, 480);
}

TEST_F(GfxTest, TheStateBeforeAnyModeHasZeroMatricesAndStageOneLikeStageZero) {
  // Passing false asks for the state that exists before a mode is set. It differs from the one
  // above in its matrices, its empty viewport and stage 1, which has stage 0's operation and
  // coordinate set. The depth function is 4 in both.
  const GfxStateBlock s = Gfx_DefaultState(false, 0, 0);
  EXPECT_EQ(s.world.m[0], 0.0f);
  EXPECT_EQ(s.stages[1].colorOp, 4u);
  EXPECT_EQ(s.stages[1].texCoordIndex, 0u);
  EXPECT_EQ(s.viewport.width, 0u);
  EXPECT_EQ(s.zFunc, 4u);
}

TEST_F(GfxTest, DrawsShareASnapshotUntilAnySetterRuns) {
  const GfxModelVertex v[3] = {ModelVertex(0), ModelVertex(1), ModelVertex(2)};
  Gfx_DrawPrimitive(4, v, 3);
  Gfx_DrawPrimitive(4, v, 3);
  ASSERT_EQ(Frame().states.size(), 1u);
  EXPECT_EQ(Frame().commands[1].stateIndex, 0u);

  Gfx_SetZFunc(gsGfxState.zFunc);  // same value: still a change
  Gfx_DrawPrimitive(4, v, 3);
  EXPECT_EQ(Frame().states.size(), 2u);
  EXPECT_EQ(Frame().commands[2].stateIndex, 1u);

  // No-ops that must not cost a snapshot: unchanged logical size, out-of-range arguments.
  Gfx_SetLogicalSize(0, 0);
  Gfx_SetLogicalSize(-5, 100);
  // Each of these arguments is one past its limit or names no slot: there are stages 0 and 1, four
  // bump matrix entries, eight lights, and no transform 5.
  Gfx_SetColorOp(2, 9);
  Gfx_SetBumpMatrix(0, 4, 1.0f);
  Gfx_SetLight(8, GfxLight{});
  Gfx_SetTransform(5, GfxMatrix{});
  Gfx_DrawPrimitive(4, v, 3);
  EXPECT_EQ(Frame().states.size(), 2u);

  // Two setters between draws cost one snapshot, because it is taken by the next draw and not by
  // the setter.
  Gfx_SetLogicalSize(320, 240);
  Gfx_SetAlphaRef(40);
  Gfx_DrawPrimitive(4, v, 3);
  ASSERT_EQ(Frame().states.size(), 3u);
  EXPECT_EQ(Frame().states[2].alphaRef, 40u);
  EXPECT_EQ(Frame().states[2].logicalWidth, 320);
  EXPECT_EQ(Frame().states[1].alphaRef, 0u);  // earlier snapshots keep their state
}

// The order matches the columns of the grows arrays in the test below.
std::array<size_t, 5> PartCounts(const GfxStateList& l) {
  return {l.worlds.size(), l.transforms.size(), l.lights.size(), l.renders.size(), l.stages.size()};
}

// Every part but the render state is free of padding, so their bytes must match.
void ExpectSameState(const GfxStateBlock& got, const GfxStateBlock& want) {
  // Each comparison starts at a part's first member and runs over the size of the whole part, so
  // it also covers the members that follow. The render part has padding with unspecified bytes, so
  // its members are compared one by one.
  EXPECT_EQ(std::memcmp(&got.world, &want.world, sizeof(GfxWorldState)), 0);
  EXPECT_EQ(std::memcmp(&got.view, &want.view, sizeof(GfxTransformState)), 0);
  EXPECT_EQ(std::memcmp(&got.lights, &want.lights, sizeof(GfxLightState)), 0);
  EXPECT_EQ(std::memcmp(&got.stages, &want.stages, sizeof(GfxStageState)), 0);
  EXPECT_EQ(std::memcmp(got.lightEnabled, want.lightEnabled, sizeof want.lightEnabled), 0);
  EXPECT_EQ(got.alphaRef, want.alphaRef);
  EXPECT_EQ(got.zFunc, want.zFunc);
}

TEST_F(GfxTest, SnapshotsStoreOnlyTouchedPartsAndReadBackWhole) {
  const GfxModelVertex v[3] = {ModelVertex(0), ModelVertex(1), ModelVertex(2)};
  struct Row {
    const char* name;
    void (*set)(int n);
    std::array<size_t, 5> grows;  // world, transform, light, render, stage
  };
  // Each setter receives a different n, so it writes a value the state does not hold yet. The rows
  // also pin down where members live: light switches belong to the render part, while the viewport
  // and the logical size belong to the stage part.
  const Row rows[] = {
      {"world", [](int n) { GfxMatrix m{}; m.m[12] = static_cast<float>(n); Gfx_SetTransform(1, m); }, {1, 0, 0, 0, 0}},
      {"view", [](int n) { GfxMatrix m{}; m.m[1] = static_cast<float>(n); Gfx_SetTransform(2, m); }, {0, 1, 0, 0, 0}},
      {"light", [](int n) { GfxLight l{}; l.range = static_cast<float>(n); Gfx_SetLight(2, l); }, {0, 0, 1, 0, 0}},
      {"light enable", [](int n) { Gfx_EnableLight(1, n % 2 != 0); }, {0, 0, 0, 1, 0}},
      {"alpha ref", [](int n) { Gfx_SetAlphaRef(static_cast<uint32_t>(n)); }, {0, 0, 0, 1, 0}},
      {"stage", [](int n) { Gfx_SetTexCoordIndex(1, static_cast<uint32_t>(n)); }, {0, 0, 0, 0, 1}},
      {"viewport", [](int n) { Gfx_SetViewport({static_cast<uint32_t>(n), 0, 8, 8, 0.0f, 1.0f}); }, {0, 0, 0, 0, 1}},
      {"two parts", [](int n) { Gfx_SetZFunc(static_cast<uint32_t>(n % 8)); Gfx_SetLogicalSize(n, n); },
       {0, 0, 0, 1, 1}},
      // The same value again: a new snapshot that shares every part.
      {"same value", [](int) { Gfx_SetZFunc(gsGfxState.zFunc); }, {0, 0, 0, 0, 0}},
      {"pop", [](int) { Gfx_PushState(); Gfx_SetAlphaRef(0); Gfx_PopState(); }, {0, 0, 0, 0, 0}},
  };
  // These full copies of the live state, one per draw, are the reference against which the
  // snapshots put together from shared parts are checked.
  std::vector<GfxStateBlock> want;
  // The first draw stores every part once, so the rows can measure growth from there.
  Gfx_DrawPrimitive(4, v, 3);
  want.push_back(gsGfxState);
  int n = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::array<size_t, 5> before = PartCounts(Frame().states);
    row.set(++n);
    Gfx_DrawPrimitive(4, v, 3);
    want.push_back(gsGfxState);
    // Every row adds a snapshot, even the last two that add no part, because a setter or a pop ran
    // before the draw.
    ASSERT_EQ(Frame().states.size(), want.size());
    const std::array<size_t, 5> after = PartCounts(Frame().states);
    for (size_t p = 0; p < 5; ++p) EXPECT_EQ(after[p] - before[p], row.grows[p]) << "part " << p;
  }

  // Whole blocks, and a reader walking forwards, backwards and across a new frame.
  GfxStateReader reader;
  for (uint32_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameState(Frame().states[i], want[i]);
    ExpectSameState(*reader.Read(Frame().states, i), want[i]);
  }
  // The test in the loop header compares before it decrements, so the body sees the last index
  // down to 0 and the unsigned counter does not wrap inside it.
  for (uint32_t i = static_cast<uint32_t>(want.size()); i-- > 0;) {
    SCOPED_TRACE(i);
    ExpectSameState(*reader.Read(Frame().states, i), want[i]);
  }
  EXPECT_EQ(reader.Read(Frame().states, static_cast<uint32_t>(want.size())), nullptr);

  // Parts are not shared across frames: the first draw of the new frame has to store all five
  // again.
  Gfx_EndFrame(false, false);
  Gfx_SetAlphaRef(3);
  Gfx_DrawPrimitive(4, v, 3);
  EXPECT_EQ(PartCounts(Frame().states), (std::array<size_t, 5>{1, 1, 1, 1, 1}));
  // The reader last returned index 0 of the previous frame, and index 0 now names a different
  // snapshot. Forget has to run before the read, or the reader could take the old state for the
  // new one.
  reader.Forget();
  ExpectSameState(*reader.Read(Frame().states, 0), gsGfxState);
}

TEST_F(GfxTest, TransformsAndLightsReadBackWhatWasSet) {
  GfxMatrix m{};
  // Sixteen different values make a transposed or partial copy visible.
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i);
  GfxMatrix out{};
  for (uint32_t type : {1u, 2u, 3u, 16u, 17u}) {
    Gfx_SetTransform(type, m);
    Gfx_GetTransform(type, &out);
    EXPECT_EQ(std::memcmp(&out, &m, sizeof m), 0) << type;
  }
  // No transform has type 4. The output still holds the matrix from the loop, so finding the
  // identity proves that the call writes its output for an unknown type too.
  Gfx_GetTransform(4, &out);
  EXPECT_TRUE(IsIdentity(out));

  GfxLight light{};
  light.type = 3;
  light.range = 99.0f;
  // Slot 7 is the last one; index 8 is ignored, as the snapshot test shows.
  Gfx_SetLight(7, light);
  GfxLight back{};
  Gfx_GetLight(7, &back);
  EXPECT_EQ(back.type, 3u);
  EXPECT_EQ(back.range, 99.0f);
}

TEST_F(GfxTest, FansBecomeIndexedTriangleLists) {
  GfxModelVertex v[5];
  for (int i = 0; i < 5; ++i) v[i] = ModelVertex(static_cast<float>(i));
  // A fan of n vertices gives n - 2 triangles that share vertex 0, hence 3 * (5 - 2) = 9 indices.
  // The recorded type changes from 6, a fan, to 4, a triangle list.
  Gfx_DrawPrimitive(6, v, 5);
  ASSERT_EQ(Frame().commands.size(), 1u);
  const GfxCommand& c = Frame().commands[0];
  EXPECT_EQ(c.primitiveType, 4u);
  EXPECT_EQ(c.vertexCount, 5u);
  EXPECT_EQ(c.indexStart, 0u);
  EXPECT_EQ(c.indexCount, 9u);
  EXPECT_EQ(std::vector<uint16_t>(Frame().indices.begin(), Frame().indices.end()),
            (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));

  // With indices, the fan's own indices are fanned out.
  const uint16_t idx[4] = {4, 3, 1, 0};
  // The first index, 4, is the centre: 4, 3, 1, 0 becomes the triangles 4, 3, 1 and 4, 1, 0. They
  // are appended after the nine indices of the first fan.
  Gfx_DrawIndexedPrimitive(6, v, 5, idx, 4);
  ASSERT_EQ(Frame().commands.size(), 2u);
  EXPECT_EQ(Frame().commands[1].indexStart, 9u);
  EXPECT_EQ(Frame().commands[1].indexCount, 6u);
  EXPECT_EQ(std::vector<uint16_t>(Frame().indices.begin() + 9, Frame().indices.end()),
            (std::vector<uint16_t>{4, 3, 1, 4, 1, 0}));

  // Two vertices or two indices make no triangle, so neither call records a command.
  Gfx_DrawPrimitive(6, v, 2);
  Gfx_DrawIndexedPrimitive(6, v, 5, idx, 2);
  EXPECT_EQ(Frame().commands.size(), 2u);

  // A fan index past the vertices, first, inside or last, refuses the whole fan.
  for (const int at : {0, 1, 3}) {
    SCOPED_TRACE(at);
    uint16_t bad[4] = {4, 3, 1, 0};
    // With five vertices, 5 is the smallest index outside.
    bad[at] = 5;
    Gfx_DrawIndexedPrimitive(6, v, 5, bad, 4);
    EXPECT_EQ(Frame().commands.size(), 2u);
    // The count stays at 9 + 6, so a refused fan leaves no partly written triangles behind.
    EXPECT_EQ(Frame().indices.size(), 15u);
  }
}

TEST_F(GfxTest, CopiedVerticesStartOnAMultipleOfTheirStrideWithAZeroGap) {
  const GfxModelVertex m = ModelVertex(1.5f);
  const GfxScreenVertex s[3] = {ScreenVertex(1, 2), ScreenVertex(3, 4), ScreenVertex(5, 6)};
  // A model vertex takes 48 bytes and a screen vertex 32. After one model vertex the next multiple
  // of 32 is 64, which leaves 16 bytes to fill with zeros. Offsets that are multiples of the
  // stride convert exactly into a first vertex number.
  Gfx_DrawPrimitive(1, &m, 1);
  Gfx_DrawScreenPrimitive(4, s, 3);
  ASSERT_EQ(Frame().commands.size(), 2u);
  EXPECT_EQ(Frame().commands[0].vertexOffset, 0u);
  EXPECT_EQ(Frame().commands[0].indexStart, kGfxNoIndices);
  EXPECT_EQ(Frame().commands[1].vertexOffset, 64u);
  EXPECT_EQ(Frame().commands[1].preTransformed, 1);
  EXPECT_EQ(Frame().vertexBytes.size(), 64u + 96u);
  for (size_t i = 48; i < 64; ++i) EXPECT_EQ(Frame().vertexBytes[i], 0) << i;
  EXPECT_EQ(std::memcmp(Frame().vertexBytes.data(), &m, 48), 0);
  EXPECT_EQ(std::memcmp(Frame().vertexBytes.data() + 64, s, 96), 0);

  Gfx_EndFrame(false, false);
  Gfx_DrawScreenPrimitive(1, s, 1);
  Gfx_DrawPrimitive(1, &m, 1);
  // In the opposite order, 32 bytes are in use and the next multiple of 48 is 48.
  EXPECT_EQ(Frame().commands[1].vertexOffset, 48u);
}

TEST_F(GfxTest, VertexBuffersAreCopiedForFourFramesAfterALockThenDrawnInPlace) {
  GfxVertexBuffer* vb = Gfx_CreateVertexBuffer(10);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(vb->version, 1u);
  GfxModelVertex* v = Gfx_LockVertexBuffer(vb);
  for (int i = 0; i < 10; ++i) v[i] = ModelVertex(static_cast<float>(i));
  Gfx_UnlockVertexBuffer(vb);
  EXPECT_EQ(vb->version, 2u);
  // The frame of the last lock decides whether a draw copies the vertices or reads the buffer in
  // place.
  EXPECT_EQ(vb->lockFrame, gnGfxFrame);

  // Frames 0 to 3 after the lock copy and frame 4 is the first to draw in place. A copied draw's
  // offset counts the bytes already in the frame: the second draw follows three vertices, so 3 *
  // 48 = 144. In place, the offset is its position in the buffer, 4 * 48 = 192.
  for (int frame = 0; frame < 5; ++frame) {
    Gfx_DrawVertexBuffer(4, vb, 2, 3);
    Gfx_DrawVertexBuffer(4, vb, 4, 3);
    ASSERT_EQ(Frame().commands.size(), 2u);
    const GfxCommand& c = Frame().commands[1];
    if (frame < 4) {
      EXPECT_EQ(c.vertexBuffer, nullptr) << frame;
      EXPECT_EQ(c.vertexOffset, 3u * 48u);
      EXPECT_EQ(std::memcmp(Frame().vertexBytes.data() + c.vertexOffset, &vb->vertices[4], 3 * 48), 0);
      EXPECT_TRUE(Frame().usedVertexBuffers.empty());
    } else {
      EXPECT_EQ(c.vertexBuffer, vb);
      EXPECT_EQ(c.vertexOffset, 4u * 48u);
      EXPECT_TRUE(Frame().vertexBytes.empty());
      EXPECT_EQ(Frame().usedVertexBuffers, std::vector<GfxVertexBuffer*>{vb});  // listed once per batch
      // The buffer carries the id of the batch that last drew it in place, which matches the
      // single entry in the list after two draws.
      EXPECT_EQ(vb->batchId, gnGfxBatch);
    }
    Gfx_EndFrame(false, false);
  }
  Gfx_ReleaseVertexBuffer(vb);
}

// Indexed in-place draws after the first of a batch take a shorter way when the lists have
// room; what they record must not differ, refusals included.
TEST_F(GfxTest, RepeatedInPlaceDrawsRecordTheSameWithRoomInTheLists) {
  GfxVertexBuffer* vb = Gfx_CreateVertexBuffer(200);
  // Four presents take the new buffer past its copy window. Without them the draws below would be
  // copied and record no vertex buffer.
  for (int i = 0; i < 4; ++i) Gfx_Present(false);
  std::vector<uint16_t> idx(40);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint16_t>(i % 50);
  // Twenty draws of 40 indices make room for 800 indices and 20 commands. The rows below ask for
  // at most 257 indices and eight commands per batch, so they fit without growing the lists.
  for (int i = 0; i < 20; ++i) Gfx_DrawIndexedVertexBuffer(4, vb, 0, 50, idx.data(), 40);
  Gfx_Present(false);  // the lists keep their room

  // The initial step is the widest one in use here, so wider ones are skipped rather than forced
  // on the processor. The value is global and is put back at the end for the tests that follow.
  const uint32_t widest = gnGfxIndexStep;
  for (const uint32_t step : {64u, 32u, 16u}) {
    if (step > widest) continue;
    SCOPED_TRACE(testing::Message() << "step " << step);
    gnGfxIndexStep = step;
    struct Row {
      uint32_t type, first, count, indexCount;
      bool setterBefore, bad;
    };
    // The rows mix accepted and refused draws, because a refusal must leave the lists fit for the
    // next draw. The seventh ends exactly at vertex 200 and fails only by its index; the last
    // reaches 201 and fails only by its range.
    const Row rows[] = {
        {4, 0, 50, 40, false, false},  {4, 50, 50, 40, false, false}, {5, 100, 30, 7, false, false},
        {2, 10, 50, 33, true, false},  {4, 20, 50, 40, false, true},  {9, 30, 20, 17, false, false},
        {4, 150, 50, 40, false, true}, {4, 150, 51, 40, false, false},
    };
    uint32_t snapshot = 0;
    size_t indexStart = 0;
    size_t commands = 0;
    for (size_t r = 0; r < std::size(rows); ++r) {
      const Row& row = rows[r];
      SCOPED_TRACE(r);
      std::vector<uint16_t> list(row.indexCount);
      // Steps of 7, wrapped at the vertex count, scatter the indices while keeping each inside the
      // draw's range.
      for (uint32_t i = 0; i < row.indexCount; ++i) list[i] = static_cast<uint16_t>((i * 7) % row.count);
      // The limit is the draw's own vertex count and not the buffer's size: in the fifth row,
      // index 50 is refused although vertex 20 + 50 exists in the buffer.
      if (row.bad) list[row.indexCount / 2] = static_cast<uint16_t>(row.count);
      // The setter forces a new snapshot in the middle of a batch, so the draws from there on must
      // carry the next state index.
      if (row.setterBefore) Gfx_SetAlphaRef(r);
      Gfx_DrawIndexedVertexBuffer(row.type, vb, row.first, row.count, list.data(), row.indexCount);
      const bool recorded = !row.bad && row.first + row.count <= 200;
      ASSERT_EQ(Frame().commands.size(), commands + (recorded ? 1 : 0));
      ASSERT_EQ(Frame().indices.size(), indexStart + (recorded ? row.indexCount : 0));
      if (!recorded) continue;
      if (row.setterBefore) ++snapshot;
      const GfxCommand& c = Frame().commands[commands];
      EXPECT_EQ(c.kind, kGfxCmdDraw);
      EXPECT_EQ(c.primitiveType, row.type);
      EXPECT_EQ(c.preTransformed, 0);
      EXPECT_EQ(c.vertexBuffer, vb);
      EXPECT_EQ(c.vertexOffset, row.first * 48);
      EXPECT_EQ(c.vertexCount, row.count);
      EXPECT_EQ(c.indexStart, indexStart);
      EXPECT_EQ(c.indexCount, row.indexCount);
      EXPECT_EQ(c.stateIndex, snapshot);
      // A draw must leave the members meant for clears and targets at zero, whichever way it was
      // recorded.
      EXPECT_EQ(c.clearFlags | c.clearColor | c.clearViewport.width, 0u);
      EXPECT_EQ(c.target, nullptr);
      EXPECT_TRUE(std::equal(list.begin(), list.end(), Frame().indices.begin() + indexStart));
      ++commands;
      indexStart += row.indexCount;
    }
    EXPECT_EQ(Frame().usedVertexBuffers, std::vector<GfxVertexBuffer*>{vb});
    // Handing the batch over empties the lists, so the next step width starts from zero counts
    // again.
    Gfx_Present(false);
  }
  gnGfxIndexStep = widest;
  Gfx_ReleaseVertexBuffer(vb);
}

TEST_F(GfxTest, LockingABufferDrawnInPlaceHandsTheBatchOverFirst) {
  GfxVertexBuffer* vb = Gfx_CreateVertexBuffer(3);
  Gfx_LockVertexBuffer(vb);
  Gfx_DrawVertexBuffer(4, vb, 0, 3);  // copied: the lock is fresh
  // The recorded draw has its own copy of the vertices, so the buffer can be written again without
  // handing anything over.
  Gfx_LockVertexBuffer(vb);
  EXPECT_TRUE(spy_.handovers.empty());
  EXPECT_EQ(Frame().commands.size(), 1u);

  // After four more frames the draw reads the buffer itself. Those frames also reached the spy, so
  // its list is cleared before counting.
  for (int i = 0; i < 4; ++i) Gfx_EndFrame(false, false);
  spy_.handovers.clear();
  Gfx_DrawVertexBuffer(4, vb, 0, 3);
  ASSERT_EQ(Frame().commands[0].vertexBuffer, vb);
  // The pending draw still needs the present contents, so the batch must leave before the caller
  // gets a pointer to write through. It goes out without a present, since the frame is not
  // finished.
  Gfx_LockVertexBuffer(vb);
  ASSERT_EQ(spy_.handovers.size(), 1u);
  EXPECT_FALSE(spy_.handovers[0].present);
  EXPECT_EQ(spy_.handovers[0].frame.commands[0].vertexBuffer, vb);
  EXPECT_TRUE(Frame().commands.empty());

  // Releasing a buffer the pending batch reads in place also hands over first.
  for (int i = 0; i < 4; ++i) Gfx_EndFrame(false, false);
  spy_.handovers.clear();
  Gfx_DrawVertexBuffer(4, vb, 0, 3);
  // The recorded command points at this buffer, so the batch has to be handed over while the
  // buffer still exists.
  Gfx_ReleaseVertexBuffer(vb);
  EXPECT_EQ(spy_.handovers.size(), 1u);
}

TEST_F(GfxTest, BufferDrawsPastTheEndRecordNothing) {
  GfxVertexBuffer* vb = Gfx_CreateVertexBuffer(4);
  // Vertices 2 to 4 are asked for, but the buffer ends at 3.
  Gfx_DrawVertexBuffer(4, vb, 2, 3);
  // In 32 bits the sum becomes 1, which would pass a plain comparison with 4.
  Gfx_DrawVertexBuffer(4, vb, 0xFFFFFFFFu, 2);  // first + count wraps in 32 bits
  Gfx_DrawVertexBuffer(4, nullptr, 0, 3);
  // Vertices 1 to 3 end exactly at the buffer's end, so this is the one draw that is recorded.
  Gfx_DrawVertexBuffer(4, vb, 1, 3);
  EXPECT_EQ(Frame().commands.size(), 1u);
  Gfx_ReleaseVertexBuffer(vb);
}

TEST_F(GfxTest, DrawsThatWouldMakeTheBackEndReadOutsideTheirVerticesAreDropped) {
  const GfxModelVertex v[3] = {ModelVertex(0), ModelVertex(1), ModelVertex(2)};
  const uint16_t bad[3] = {0, 1, 3};
  // A message about a dropped draw is optional, but if there is one it must start with the "gfx: "
  // prefix.
  testing::internal::CaptureStderr();
  Gfx_DrawIndexedPrimitive(4, v, 3, bad, 3);
  Gfx_DrawPrimitive(4, nullptr, 3);
  Gfx_DrawIndexedPrimitive(4, v, 3, nullptr, 3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Frame().commands.empty());
  // A refused draw must not leave a snapshot or indices behind either, since no command would
  // refer to them.
  EXPECT_TRUE(Frame().states.empty());
  EXPECT_TRUE(Frame().indices.empty());
  EXPECT_TRUE(err.empty() || err.rfind("gfx: ", 0) == 0) << err;
}

// The index check runs 8, 16 or 32 indices at a time with an overlapping or masked tail: one
// index just past the vertices, anywhere in lists of every length around those steps, must
// be found, and lists that reach exactly the last vertex must pass, copied or drawn in
// place, with every step width the processor has.
TEST_F(GfxTest, OneIndexPastTheVerticesIsFoundAnywhereInLongLists) {
  constexpr uint32_t kVertices = 40;
  std::vector<GfxModelVertex> v(kVertices, ModelVertex(0));
  // The extra eight vertices let the in-place draw start at vertex 8. Index 40 then lies just past
  // the buffer's end, and the check has to count from the draw's first vertex.
  GfxVertexBuffer* vb = Gfx_CreateVertexBuffer(kVertices + 8);
  for (int i = 0; i < 4; ++i) Gfx_Present(false);  // past the copy window: drawn in place
  const uint32_t widest = gnGfxIndexStep;
  for (const uint32_t step : {64u, 32u, 16u}) {
    if (step > widest) continue;
    gnGfxIndexStep = step;
    // The lengths sit just below, on and just above multiples of 8, 16 and 32, so both the full
    // steps and the tail have to handle the last index.
    for (const uint32_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 31u, 32u, 33u, 47u, 48u, 49u, 63u, 64u, 65u,
                             96u, 101u}) {
      std::vector<uint16_t> idx(n);
      for (uint32_t i = 0; i < n; ++i) idx[i] = static_cast<uint16_t>(i % kVertices);
      // Short lists do not reach vertex 39 by themselves. Placing it here makes every list touch
      // the highest allowed index, so a limit that is one too strict fails as well.
      idx[n / 2] = kVertices - 1;
      for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(testing::Message() << n << " indices, in place " << inPlace << ", step " << step);
        const auto draw = [&] {
          if (inPlace) {
            Gfx_DrawIndexedVertexBuffer(4, vb, 8, kVertices, idx.data(), n);
          } else {
            Gfx_DrawIndexedPrimitive(4, v.data(), kVertices, idx.data(), n);
          }
        };
        draw();
        ASSERT_EQ(Frame().commands.size(), 1u);
        EXPECT_EQ(Frame().commands[0].vertexBuffer, inPlace ? vb : nullptr);
        EXPECT_EQ(std::vector<uint16_t>(Frame().indices.begin(), Frame().indices.end()), idx);
        for (const uint32_t at : {0u, n / 2, n - 1}) {
          // 40 is the first index outside. 0xFFFF would read as -1 in a signed 16-bit comparison
          // and slip under the limit.
          for (const uint16_t bad : {static_cast<uint16_t>(kVertices), static_cast<uint16_t>(0xFFFF)}) {
            const uint16_t keep = idx[at];
            idx[at] = bad;
            draw();
            // The index is restored before the checks, so each pass has exactly one bad position.
            idx[at] = keep;
            // The single command and its n indices come from the valid draw before the loop; a
            // refused draw must not add to either.
            EXPECT_EQ(Frame().commands.size(), 1u) << "bad index " << bad << " at " << at;
            EXPECT_EQ(Frame().indices.size(), n) << "bad index " << bad << " at " << at;
          }
        }
        Gfx_Present(false);
      }
    }
  }
  gnGfxIndexStep = widest;
  Gfx_ReleaseVertexBuffer(vb);

  // Above 65535 vertices every 16-bit index is inside.
  GfxVertexBuffer* big = Gfx_CreateVertexBuffer(70000);
  for (int i = 0; i < 4; ++i) Gfx_Present(false);
  // 70000 does not fit in 16 bits and would shrink to 4464 there, so a narrowed limit would refuse
  // index 65535 although it is inside. Twelve indices cover a full step of eight and a tail.
  const std::vector<uint16_t> top(12, 0xFFFF);
  Gfx_DrawIndexedVertexBuffer(4, big, 0, 70000, top.data(), 12);
  EXPECT_EQ(Frame().commands.size(), 1u);
  Gfx_ReleaseVertexBuffer(big);
}

TEST_F(GfxTest, UnknownPrimitiveTypesAreRecordedAndDrawnAsLists) {
  const GfxModelVertex v[3] = {ModelVertex(0), ModelVertex(1), ModelVertex(2)};
  const uint16_t indices[3] = {2, 1, 0};
  for (uint32_t type : {0u, 7u, 9u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    const size_t before = Frame().commands.size();
    Gfx_DrawIndexedPrimitive(type, v, 3, indices, 3);
    ASSERT_EQ(Frame().commands.size(), before + 1);
    // The command keeps the type as it was passed; the mapping to triangles takes place in
    // GfxBackend_Primitive.
    EXPECT_EQ(Frame().commands.back().primitiveType, type);
    EXPECT_EQ(Frame().commands.back().indexCount, 3u);
    EXPECT_EQ(GfxBackend_Primitive(type), GfxPrimitive::kTriangles);
  }
  // The range check still holds for them.
  const uint16_t bad[3] = {0, 1, 3};
  Gfx_DrawIndexedPrimitive(9, v, 3, bad, 3);
  EXPECT_EQ(Frame().commands.size(), 4u);
  // Four accepted draws of three indices make 12, so the refused one added none.
  EXPECT_EQ(Frame().indices.size(), 12u);
}

TEST_F(GfxTest, RenderTargetsCarryOverFlushesButNotFrames) {
  GfxTexture* t = Gfx_CreateTexture(64, 64, 1, 1, kGfxTexRenderTarget);
  Gfx_SetRenderTarget(t);
  EXPECT_EQ(t->renderedTo, 1);
  // The mark is cleared by hand so that finding it set after the flush proves that the target was
  // selected again for the new batch.
  t->renderedTo = 0;
  Gfx_UseBackBuffer();  // ignored while a target is current
  ASSERT_EQ(Frame().commands.size(), 1u);

  Gfx_Flush();
  ASSERT_EQ(spy_.handovers.size(), 1u);
  // A batch has to set up its own target, so after a flush the new one opens with a command for
  // the target still in use.
  ASSERT_EQ(Frame().commands.size(), 1u);
  EXPECT_EQ(Frame().commands[0].kind, kGfxCmdSetRenderTarget);
  EXPECT_EQ(Frame().commands[0].target, t);
  EXPECT_EQ(t->renderedTo, 1);

  // The end of a frame drops the target, so the next call to use the back buffer is no longer
  // ignored and records a backdrop command.
  Gfx_EndFrame(false, false);
  EXPECT_EQ(gpGfxRenderTarget, nullptr);
  Gfx_UseBackBuffer();
  ASSERT_EQ(Frame().commands.size(), 1u);
  EXPECT_EQ(Frame().commands[0].kind, kGfxCmdBackdrop);
}

TEST_F(GfxTest, CubeFacesAsTargetsMarkTheCube) {
  GfxTexture* cube = Gfx_CreateTexture(32, 32, 1, 1, kGfxTexRenderTarget | kGfxTexCube);
  GfxTexture* face = Gfx_GetTextureFace(cube, 3);
  Gfx_SetRenderTarget(face);
  // The command names the face being drawn to, while the mark goes on the cube that owns it.
  EXPECT_EQ(Frame().commands[0].target, face);
  EXPECT_EQ(cube->renderedTo, 1);
}

TEST_F(GfxTest, PushAndPopRestoreStateAndTarget) {
  GfxTexture* t = Gfx_CreateTexture(16, 16, 1, 1, kGfxTexRenderTarget);
  Gfx_SetAlphaRef(10);
  Gfx_PushState();
  Gfx_SetAlphaRef(99);
  Gfx_SetRenderTarget(t);
  const GfxModelVertex v = ModelVertex(0);
  Gfx_DrawPrimitive(1, &v, 1);
  Gfx_PopState();
  EXPECT_EQ(gsGfxState.alphaRef, 10u);
  EXPECT_EQ(gpGfxRenderTarget, nullptr);
  // The three commands are the switch to the texture, the draw, and the switch back that the pop
  // adds because the target had changed since the push.
  ASSERT_EQ(Frame().commands.size(), 3u);
  EXPECT_EQ(Frame().commands[2].kind, kGfxCmdSetRenderTarget);
  EXPECT_EQ(Frame().commands[2].target, nullptr);
  Gfx_DrawPrimitive(1, &v, 1);
  EXPECT_EQ(Frame().states.size(), 2u);  // the pop counts as a change

  // Same target at push and pop: no command; empty stack: nothing at all.
  Gfx_PushState();
  Gfx_PopState();
  // The stack is empty by now, so this pop must do nothing. The fourth command is the draw made
  // after the first pop.
  Gfx_PopState();
  EXPECT_EQ(Frame().commands.size(), 4u);
}

TEST_F(GfxTest, ClearsCarryTheViewportAndLogicalSizeAndTakeNoSnapshot) {
  Gfx_SetViewport({10, 20, 30, 40, 0.0f, 1.0f});
  Gfx_SetLogicalSize(640, 480);
  // A clear copies the viewport and the logical size into its own command, so it needs no state
  // index and takes no snapshot.
  Gfx_Clear(3, 0xFF336699u, 0.5f);
  ASSERT_EQ(Frame().commands.size(), 1u);
  const GfxCommand& c = Frame().commands[0];
  EXPECT_EQ(c.kind, kGfxCmdClear);
  EXPECT_EQ(c.clearFlags, 3u);
  EXPECT_EQ(c.clearColor, 0xFF336699u);
  EXPECT_EQ(c.clearZ, 0.5f);
  EXPECT_EQ(c.clearViewport.x, 10u);
  EXPECT_EQ(c.clearViewport.height, 40u);
  EXPECT_EQ(c.clearLogicalWidth, 640);
  EXPECT_EQ(c.clearLogicalHeight, 480);
  EXPECT_TRUE(Frame().states.empty());
}

TEST_F(GfxTest, FramesAreHandedOverWholeAndCountersAdvance) {
  const uint32_t batch = gnGfxBatch, frame = gnGfxFrame;
  const GfxScreenVertex s[3] = {ScreenVertex(0, 0), ScreenVertex(1, 0), ScreenVertex(0, 1)};
  Gfx_DrawScreenPrimitive(4, s, 3);
  // A flush hands over a batch without ending the frame. Together with the present that makes two
  // batches but one frame, as the counters below show.
  Gfx_Flush();
  Gfx_SetFogEnable(true);
  Gfx_DrawScreenPrimitive(5, s, 3);
  Gfx_Present(true);
  ASSERT_EQ(spy_.handovers.size(), 2u);
  EXPECT_FALSE(spy_.handovers[0].present);
  EXPECT_TRUE(spy_.handovers[1].present);
  EXPECT_EQ(spy_.handovers[1].frame.commands[0].primitiveType, 5u);
  EXPECT_EQ(spy_.handovers[1].frame.states[0].fogEnable, 1);
  EXPECT_EQ(gnGfxBatch, batch + 2);
  EXPECT_EQ(gnGfxFrame, frame + 1);
  EXPECT_TRUE(Frame().commands.empty());
  EXPECT_EQ(gsGfxState.fogEnable, 1);  // state survives the frame
}

TEST_F(GfxTest, TheFrameObserverSeesEachPresentAroundTheHandOver) {
  struct Watch : Diagnostics::Observer {
    const gfxtest::SpyExecutor* spy = nullptr;
    // Each entry pairs the callback with the number of hand-overs seen so far. The flush accounts
    // for the first, so begin must see 1 and end must see 2, which places the present's own
    // hand-over between them.
    std::vector<std::pair<char, size_t>> calls;
    void OnPresentBegin() override { calls.emplace_back('b', spy->handovers.size()); }
    void OnPresentEnd() override { calls.emplace_back('e', spy->handovers.size()); }
  } watch;
  watch.spy = &spy_;
  gpFrameObserver = &watch;
  Gfx_Flush();
  Gfx_PresentStretched(false);
  // The observer is a local object, so the global pointer must be reset before the test returns.
  gpFrameObserver = nullptr;
  EXPECT_EQ(watch.calls, (std::vector<std::pair<char, size_t>>{{'b', 1}, {'e', 2}}));
}

// Quads built in place record what the same vertices drawn as an indexed list would: the
// zero gap to the stride, the strip-wound indices and one command per draw, each run after
// the one before; the room no draw took is given back.
// Draws between the warm-up's ends reach the back end as warm-up commands, behind one
// that opens the warm-up with no state, so no warm-up quad joins the draw before it and
// no draw after the warm-up joins one inside it.
TEST_F(GfxTest, WarmUpDrawsAreMarkedAndJoinNothingAround) {
  GfxScreenVertex quad[4];
  // The low bit gives x and the next bit y, so the corners run (0,0), (1,0), (0,1), (1,1), the
  // order of a strip.
  for (int i = 0; i < 4; ++i) quad[i] = ScreenVertex(static_cast<float>(i & 1), static_cast<float>(i >> 1));
  const GfxModelVertex m[3] = {ModelVertex(0.0f), ModelVertex(1.0f), ModelVertex(2.0f)};
  Gfx_EndWarmUp();  // none open: nothing happens
  Gfx_DrawScreenPrimitive(5, quad, 4);
  Gfx_BeginWarmUp();
  Gfx_BeginWarmUp();  // already open
  Gfx_DrawScreenPrimitive(5, quad, 4);
  Gfx_DrawPrimitive(4, m, 3);
  Gfx_EndWarmUp();
  Gfx_DrawScreenPrimitive(5, quad, 4);
  Gfx_DrawScreenPrimitive(5, quad, 4);

  // The second command, without vertices, opens the warm-up; the repeated begin adds no other. The
  // two quads drawn after the end share one command of eight vertices, which shows that
  // neighbouring quads do join when no warm-up lies between them.
  const uint32_t kinds[] = {kGfxCmdDraw, kGfxCmdWarmUp, kGfxCmdWarmUp, kGfxCmdWarmUp, kGfxCmdDraw};
  const uint32_t vertices[] = {4, 0, 4, 3, 8};
  ASSERT_EQ(Frame().commands.size(), std::size(kinds));
  for (size_t i = 0; i < std::size(kinds); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Frame().commands[i].kind, kinds[i]);
    EXPECT_EQ(Frame().commands[i].vertexCount, vertices[i]);
  }
  // The opening command's state index lies outside the list, so it cannot match the state of a
  // neighbouring draw.
  EXPECT_GE(Frame().commands[1].stateIndex, Frame().states.size());
}

TEST_F(GfxTest, ScreenQuadsBuiltInPlaceRecordWhatAnIndexedListWould) {
  const GfxModelVertex m = ModelVertex(1.5f);
  GfxScreenVertex quads[12];
  for (int i = 0; i < 12; ++i) quads[i] = ScreenVertex(static_cast<float>(i), static_cast<float>(i * 2));
  const uint16_t indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  // The same picture is recorded in two ways. The changed texture factor keeps the third quad out
  // of the first two's command, so each way gives three commands with the leading point.
  auto draw = [&](bool inPlace) {
    Gfx_DrawPrimitive(1, &m, 1);  // 48 bytes: the screen vertices start after a gap
    if (inPlace) {
      // Room for five quads is taken but three are drawn. The end call returns the rest, so both
      // ways finish at 64 + 12 * 32 = 448 vertex bytes.
      GfxScreenVertex* room = Gfx_BeginScreenQuads(5);
      ASSERT_NE(room, nullptr);
      std::memcpy(room, quads, sizeof quads);
      Gfx_DrawScreenQuads(room, 2);
      Gfx_SetTextureFactor(7);
      Gfx_DrawScreenQuads(room + 8, 1);
      Gfx_EndScreenQuads();
    } else {
      Gfx_DrawIndexedScreenPrimitive(4, quads, 8, indices, 12);
      Gfx_SetTextureFactor(7);
      Gfx_DrawIndexedScreenPrimitive(4, quads + 8, 4, indices, 6);
    }
  };
  draw(false);
  // This has to be a copy, because ending the frame empties the lists before the second way is
  // recorded.
  const GfxFrame listed = Frame();
  Gfx_EndFrame(false, false);
  // The first run left the factor at 7. Setting it back gives the second run the same two
  // snapshots.
  Gfx_SetTextureFactor(0xFFFFFFFFu);
  draw(true);
  const GfxFrame& built = Frame();
  ASSERT_EQ(built.vertexBytes.size(), listed.vertexBytes.size()) << "the unused two quads are given back";
  EXPECT_EQ(std::memcmp(built.vertexBytes.data(), listed.vertexBytes.data(), listed.vertexBytes.size()), 0);
  ASSERT_EQ(built.indices.size(), listed.indices.size());
  EXPECT_TRUE(std::equal(built.indices.begin(), built.indices.end(), listed.indices.begin()));
  ASSERT_EQ(built.commands.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Whole commands are compared byte by byte, so the offsets, index ranges and state indices
    // must agree as well.
    EXPECT_EQ(std::memcmp(&built.commands[i], &listed.commands[i], sizeof(GfxCommand)), 0);
  }
  EXPECT_EQ(built.states.size(), listed.states.size());
}

TEST_F(GfxTest, ScreenQuadsOutsideTheirRoomAreRefused) {
  // The number of quads must lie between 1 and kGfxMaxScreenQuads; a refused request leaves the
  // vertex store untouched.
  EXPECT_EQ(Gfx_BeginScreenQuads(0), nullptr);
  EXPECT_EQ(Gfx_BeginScreenQuads(kGfxMaxScreenQuads + 1), nullptr);
  EXPECT_TRUE(Frame().vertexBytes.empty());

  testing::internal::CaptureStderr();
  GfxScreenVertex* room = Gfx_BeginScreenQuads(4);
  ASSERT_NE(room, nullptr);
  // Quads must be drawn in the order in which they lie in the room. The first one is still
  // outstanding, so starting at the second is refused.
  Gfx_DrawScreenQuads(room + 4, 1);  // skips the first quad
  Gfx_DrawScreenQuads(room, 5);      // past the room
  Gfx_DrawScreenQuads(room, 1);
  const GfxScreenVertex other[3]{};
  Gfx_DrawScreenPrimitive(4, other, 3);  // another draw moves the store
  // This would have been the next quad in order, but the draw in between has put its own vertices
  // after the room, which ends the drawing from it.
  Gfx_DrawScreenQuads(room + 4, 1);
  Gfx_EndScreenQuads();
  Gfx_DrawScreenQuads(room + 4, 1);  // after the end
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(Frame().commands.size(), 2u) << "the one quad in order and the other draw";
  EXPECT_EQ(Frame().commands[0].vertexCount, 4u);
  // Four quads of four vertices stay reserved although one was drawn, so the other draw starts at
  // 16 * 32 = 512 bytes.
  EXPECT_EQ(Frame().commands[1].vertexOffset, 4u * 4u * sizeof(GfxScreenVertex)) << "the room stays under it";

  // Without a back end nothing is recorded and the store is as it was.
  Gfx_EndFrame(false, false);
  GfxExecutor* spy = Gfx_ReplaceExecutor(nullptr);
  room = Gfx_BeginScreenQuads(2);
  // Without a back end the caller still receives memory to write to, so the same drawing code runs
  // unchanged.
  ASSERT_NE(room, nullptr);
  Gfx_DrawScreenQuads(room, 2);
  Gfx_EndScreenQuads();
  EXPECT_TRUE(Frame().commands.empty());
  EXPECT_TRUE(Frame().vertexBytes.empty());
  // The spy goes back in place, so the fixture finds the executor it had before.
  Gfx_ReplaceExecutor(spy);
}

TEST_F(GfxTest, NothingIsRecordedWithoutABackEnd) {
  GfxExecutor* spy = Gfx_ReplaceExecutor(nullptr);
  const GfxModelVertex v[3] = {ModelVertex(0), ModelVertex(1), ModelVertex(2)};
  // These arguments are valid, so the missing executor is the one reason for recording nothing.
  Gfx_DrawPrimitive(4, v, 3);
  EXPECT_TRUE(Frame().commands.empty());
  Gfx_ReplaceExecutor(spy);
}

}  // namespace
