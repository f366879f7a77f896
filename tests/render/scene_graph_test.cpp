// The scene graph: world matrices against a double-precision reference of the own-axes
// turning, dirty marking and the device lights it resends, the pool limit, tree
// consistency under reparenting and deletion, finding, masks, cameras.
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>

#include "render_test_support.h"

namespace {

using Mat = std::array<double, 16>;

constexpr double kTwoPi = 6.283185307179586;

Mat Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The orientation rows turned about their own axes (angle 1 about row 1, then angle 2
// about row 2, then angle 0 about row 0) by Rodrigues' formula, exactly.
Mat TurnedLocal(const int16_t angles[3], const double translation[3]) {
  double rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const int order[3][3] = {{1, 0, 2}, {2, 0, 1}, {0, 1, 2}};  // axis, then the rows it turns
  const int16_t stepAngle[3] = {angles[1], angles[2], angles[0]};
  for (int s = 0; s < 3; ++s) {
    const double a = static_cast<uint16_t>(stepAngle[s]) * kTwoPi / 4096.0;
    const double* u = rows[order[s][0]];
    for (int k = 1; k < 3; ++k) {
      double* r = rows[order[s][k]];
      const double cross[3] = {u[1] * r[2] - u[2] * r[1], u[2] * r[0] - u[0] * r[2], u[0] * r[1] - u[1] * r[0]};
      const double dot = u[0] * r[0] + u[1] * r[1] + u[2] * r[2];
      double out[3];
      for (int i = 0; i < 3; ++i) out[i] = r[i] * std::cos(a) + cross[i] * std::sin(a) + u[i] * dot * (1 - std::cos(a));
      for (int i = 0; i < 3; ++i) r[i] = out[i];
    }
  }
  Mat m = Identity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[r * 4 + c] = rows[r][c];
  }
  for (int c = 0; c < 3; ++c) m[12 + c] = translation[c];
  return m;
}

Mat Mul(const Mat& a, const Mat& b) {
  Mat out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) out[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    }
  }
  return out;
}

class SceneGraphTest : public rendertest::DeviceTest {};

TEST_F(SceneGraphTest, ScriptedSceneMatchesADoublePrecisionReferenceOverFrames) {
  SceneNode* root = Scene_CreateRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(gpDeviceResources->renderRoot, root);
  SceneNode* body = Scene_NewNode(root);
  SceneNode* arm = Scene_NewNode(body);
  SceneNode* hand = Scene_NewNode(arm);
  for (SceneNode* n : {body, arm, hand}) n->type = kSceneNodeMesh;
  const FxVector origin{};
  SceneNode* camera = Scene_CreateCamera(&origin, nullptr, nullptr, body);
  SceneNode* point = Scene_CreateLight(0, kFxOne, kFxOne, kFxOne, &origin, nullptr, hand);
  SceneNode* spot = Scene_CreateLight(1, kFxOne, 0, 0, &origin, nullptr, arm);
  ASSERT_TRUE(camera && point && spot);
  // Rest poses offset from the parent: every pose is relative to them.
  hand->baseMatrix[12] = 3 * kFxOne;
  arm->baseMatrix[13] = -kFxOne / 2;

  struct Posed {
    SceneNode* node;
    double base[3];
  };
  const Posed nodes[] = {{body, {0, 0, 0}}, {arm, {0, -0.5, 0}}, {hand, {3, 0, 0}},
                         {camera, {0, 0, 0}}, {point, {0, 0, 0}}, {spot, {0, 0, 0}}};
  std::mt19937 rng(7);
  double worstTurn = 0, worstMove = 0;
  for (int frame = 0; frame < 40; ++frame) {
    std::map<const SceneNode*, Mat> local;
    for (const Posed& p : nodes) {
      int16_t angles[3];
      for (int16_t& a : angles) a = static_cast<int16_t>(rng() % 4096);
      if (frame % 5 == 0) angles[rng() % 3] = 0;  // a skipped step
      const FxVector position{static_cast<int32_t>(rng() % (20 * kFxOne)) - 10 * kFxOne,
                              static_cast<int32_t>(rng() % (4 * kFxOne)) - 2 * kFxOne,
                              static_cast<int32_t>(rng() % (20 * kFxOne)) - 10 * kFxOne};
      Scene_SetNodePose(p.node, &position, angles);
      const double t[3] = {p.base[0] + position.x / 65536.0, p.base[1] + position.y / 65536.0,
                           p.base[2] + position.z / 65536.0};
      local[p.node] = TurnedLocal(angles, t);
    }
    Scene_UpdateWorld(root);
    Scene_PrepareNodes(root);

    std::map<const SceneNode*, Mat> world;
    world[body] = local[body];  // a child of the render root takes its local matrix
    world[arm] = Mul(local[arm], world[body]);
    world[hand] = Mul(local[hand], world[arm]);
    world[camera] = Mul(local[camera], world[body]);
    world[point] = Mul(local[point], world[hand]);
    world[spot] = Mul(local[spot], world[arm]);
    for (const auto& [node, expected] : world) {
      for (int i = 0; i < 16; ++i) {
        const double got = node->worldMatrix[i] / 65536.0;
        const double error = std::fabs(got - expected[i]);
        // The sine table and the table square root in each normalisation leave about
        // 2^-13 per turn; a translation carries that times the distances above it.
        const bool move = i >= 12;
        (move ? worstMove : worstTurn) = std::max(move ? worstMove : worstTurn, error);
        ASSERT_LE(error, move ? 0.01 : 0.001) << "frame " << frame << " node " << node->poolIndex << " entry " << i;
      }
    }
  }
  RecordProperty("worst orientation error", std::to_string(worstTurn));
  RecordProperty("worst translation error", std::to_string(worstMove));
}

TEST_F(SceneGraphTest, OnlyRecomputedLightsAreSentToTheDeviceAgain) {
  SceneNode* root = Scene_CreateRoot();
  SceneNode* left = Scene_NewNode(root);
  SceneNode* right = Scene_NewNode(root);
  const FxVector origin{};
  SceneNode* point = Scene_CreateLight(0, kFxOne, kFxOne, kFxOne, &origin, nullptr, left);
  SceneNode* spot = Scene_CreateLight(1, kFxOne, kFxOne, kFxOne, &origin, nullptr, right);
  // A second tree of its own, moved every frame.
  SceneNode* carRoot = Scene_NewNode(nullptr);
  SceneNode* car = Scene_NewNode(carRoot);
  const auto* pointRecord = static_cast<LightRecord*>(point->payload);
  const auto* spotRecord = static_cast<LightRecord*>(spot->payload);

  auto frame = [&] {
    // Whatever the device holds now is overwritten only by a resend.
    GfxLight junk{};
    junk.range = -1.0f;
    Gfx_SetLight(static_cast<uint32_t>(pointRecord->slot), junk);
    Gfx_SetLight(static_cast<uint32_t>(spotRecord->slot), junk);
    const FxVector somewhere{kFxOne, 0, 0};
    Scene_SetNodePosition(car, &somewhere);
    for (SceneNode* r : {root, carRoot}) {
      Scene_UpdateWorld(r);
      Scene_PrepareNodes(r);
    }
    GfxLight p{}, s{};
    Gfx_GetLight(static_cast<uint32_t>(pointRecord->slot), &p);
    Gfx_GetLight(static_cast<uint32_t>(spotRecord->slot), &s);
    return std::pair<bool, bool>{p.range != -1.0f, s.range != -1.0f};
  };
  EXPECT_EQ(frame(), (std::pair<bool, bool>{true, true}));   // new nodes are dirty
  EXPECT_EQ(frame(), (std::pair<bool, bool>{false, false}));  // nothing changed in this tree
  const FxVector moved{0, 2 * kFxOne, 0};
  Scene_SetNodePosition(point, &moved);
  EXPECT_EQ(point->dirty, 1);
  EXPECT_EQ(left->dirty, 1);
  EXPECT_EQ(root->dirty, 1);
  EXPECT_EQ(right->dirty, 0);
  EXPECT_TRUE(frame().first);
  GfxLight sent{};
  Gfx_GetLight(static_cast<uint32_t>(pointRecord->slot), &sent);
  EXPECT_EQ(sent.position.y, 2.0f);
  EXPECT_EQ(frame(), (std::pair<bool, bool>{false, false}));
}

TEST_F(SceneGraphTest, ThePoolHolds4096NodesAndRefusesTheNext) {
  SceneNode* root = Scene_NewNode(nullptr);
  for (int i = 1; i < kSceneNodePoolSize; ++i) ASSERT_NE(Scene_NewNode(root), nullptr) << i;
  EXPECT_EQ(gnSceneNodeCount, 4096);
  EXPECT_EQ(Scene_NewNode(root), nullptr);
  EXPECT_EQ(Scene_CreateCamera(nullptr, nullptr, nullptr, root), nullptr);
  EXPECT_EQ(Scene_CreateLight(0, 0, 0, 0, nullptr, nullptr, root), nullptr);
  EXPECT_EQ(gnSceneNodeCount, 4096);
  // A freed slot is taken again.
  SceneNode* last = gaSceneNodePool[4095];
  Scene_DeleteNode(gaSceneNodePool[17]);
  SceneNode* again = Scene_NewNode(last);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->poolIndex, 17);
  EXPECT_EQ(Scene_DeleteNode(root), 1);
  EXPECT_EQ(gnSceneNodeCount, 0);
  for (SceneNode* slot : gaSceneNodePool) ASSERT_EQ(slot, nullptr);
}

// Every live node is reached exactly once from the parentless nodes, each child names its
// parent, and the pool matches.
void ExpectConsistent(const char* step) {
  SCOPED_TRACE(step);
  std::set<const SceneNode*> pooled;
  for (const SceneNode* n : gaSceneNodePool) {
    if (n) pooled.insert(n);
  }
  ASSERT_EQ(static_cast<int32_t>(pooled.size()), gnSceneNodeCount);
  std::multiset<const SceneNode*> reached;
  for (const SceneNode* n : pooled) {
    if (n->parent) continue;
    std::vector<const SceneNode*> stack{n};
    while (!stack.empty() && reached.size() <= pooled.size()) {
      const SceneNode* s = stack.back();
      stack.pop_back();
      reached.insert(s);
      for (const SceneNode* c = s->firstChild; c; c = c->nextSibling) {
        ASSERT_EQ(c->parent, s);
        stack.push_back(c);
      }
    }
  }
  ASSERT_EQ(reached.size(), pooled.size());
  for (const SceneNode* n : pooled) ASSERT_EQ(reached.count(n), 1u);
}

TEST_F(SceneGraphTest, ReparentingAndDeletingKeepTheTreeConsistent) {
  SceneNode* root = Scene_NewNode(nullptr);
  SceneNode* a = Scene_NewNode(root);
  SceneNode* b = Scene_NewNode(a);
  SceneNode* c = Scene_NewNode(b);
  const struct {
    const char* name;
    SceneNode* node;
    SceneNode* parent;
  } refused[] = {
      {"null node", nullptr, root}, {"no parent", root, a}, {"same parent", b, a},
      {"own child", a, b},          {"own grandchild", a, c}, {"itself", b, b},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(Scene_ReparentNode(r.node, r.parent), 0) << r.name;
    ExpectConsistent(r.name);
  }
  EXPECT_EQ(Scene_ReparentNode(c, root), 1);
  EXPECT_EQ(root->firstChild, c);  // moved to the front
  EXPECT_EQ(c->nextSibling, a);

  std::mt19937 rng(3);
  std::vector<SceneNode*> live{root, a, b, c};
  for (int step = 0; step < 600; ++step) {
    SceneNode* n = live[rng() % live.size()];
    switch (rng() % 4) {
      case 0:
      case 1:
        if (SceneNode* made = Scene_NewNode(n)) live.push_back(made);
        break;
      case 2:
        Scene_ReparentNode(n, live[rng() % live.size()]);
        break;
      default:
        if (n == root) break;
        Scene_DeleteNode(n);
        live.clear();
        for (SceneNode* s : gaSceneNodePool) {
          if (s) live.push_back(s);
        }
        break;
    }
    ExpectConsistent(("step " + std::to_string(step)).c_str());
    if (HasFatalFailure()) return;
  }
}

TEST_F(SceneGraphTest, FindingMasksAndMatrixRules) {
  SceneNode* root = Scene_CreateRoot();
  SceneNode* first = Scene_NewNode(root);
  SceneNode* deep = Scene_NewNode(Scene_NewNode(first));
  SceneNode* later = Scene_NewNode(root);
  deep->id = 7;
  later->id = 7;
  EXPECT_EQ(Scene_FindNode(root, 7), deep);  // depth first
  EXPECT_EQ(Scene_FindNode(later, 7), later);
  EXPECT_EQ(Scene_FindNode(root, 9), nullptr);

  // Masks reach meshes below a group only when the group itself is given.
  first->type = kSceneNodeGroup;
  first->firstChild->type = kSceneNodeMesh;
  deep->type = kSceneNodeMesh;
  Scene_SetViewMaskList(root->firstChild, 1);
  EXPECT_EQ(deep->viewMask, 255);
  Scene_SetViewMask(first, 2);
  EXPECT_EQ(first->viewMask, 255);
  EXPECT_EQ(deep->viewMask, 2);

  // Copy-parent-world ignores the local matrix; angles keep the position.
  const int16_t turn[3] = {0, 1024, 0};
  const FxVector at{5 * kFxOne, 0, 0};
  Scene_SetNodePose(first, &at, turn);
  deep->copyParentWorld = 1;
  deep->localMatrix[12] = 99 * kFxOne;
  Scene_UpdateWorld(root);
  EXPECT_EQ(0, std::memcmp(first->worldMatrix, first->localMatrix, sizeof first->worldMatrix));
  EXPECT_EQ(0, std::memcmp(deep->worldMatrix, first->firstChild->worldMatrix, sizeof deep->worldMatrix));
  const int16_t other[3] = {512, 0, 0};
  Scene_SetNodeAngles(first, other);
  EXPECT_EQ(first->localMatrix[12], 5 * kFxOne);
  EXPECT_EQ(first->copyParentWorld, 0);
  Scene_SetNodePose(nullptr, &at, turn);  // ignored

  // Attaching: last among the children, dirty; without a parent, identity matrices.
  SceneNode loose;
  Scene_InitNode(&loose);
  loose.owned = 0;
  EXPECT_EQ(loose.type, kSceneNodeGroup);
  EXPECT_EQ(loose.cell, -1);
  loose.localMatrix[12] = loose.worldMatrix[13] = kFxOne;
  Scene_AttachChild(&loose, nullptr);
  EXPECT_EQ(loose.localMatrix[12], 0);
  EXPECT_EQ(loose.worldMatrix[13], 0);
  root->dirty = 0;
  Scene_AttachChild(&loose, root);
  EXPECT_EQ(root->firstChild->nextSibling->nextSibling, &loose);
  EXPECT_EQ(loose.parent, root);
  EXPECT_EQ(root->dirty, 1);
  root->firstChild->nextSibling->nextSibling = nullptr;  // not a pool node: out again

  // A node in a cell outside the view keeps its stale matrices, with its subtree.
  later->cell = 3;
  SceneNode* under = Scene_NewNode(later);
  Grid_SetCellVisible(1);
  Scene_SetNodePosition(later, &at);
  Scene_UpdateWorld(root);
  EXPECT_EQ(later->worldMatrix[12], 0);
  EXPECT_EQ(under->worldMatrix[12], 0);
  Grid_SetCellVisible(3);
  Scene_UpdateWorld(root);
  EXPECT_EQ(later->worldMatrix[12], 5 * kFxOne);
  EXPECT_EQ(under->worldMatrix[12], 5 * kFxOne);
}

TEST_F(SceneGraphTest, CamerasTakeRecordSlotsAndReleaseThemOnce) {
  const int depth = Cleanup_GetDepth();
  SceneNode* root = Scene_NewNode(nullptr);
  const FxVector at{kFxOne, 2 * kFxOne, 3 * kFxOne};
  SceneNode* camera = Scene_CreateCamera(&at, nullptr, nullptr, root);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Cleanup_GetDepth(), depth + 1);
  EXPECT_EQ(camera->id, 255);
  EXPECT_EQ(camera->type, kSceneNodeCamera);
  EXPECT_EQ(camera->localMatrix[13], 2 * kFxOne);
  EXPECT_EQ(gaCameraRecords[0], camera->payload);
  // An existing node keeps its pose and gets a record of its own.
  SceneNode* plain = Scene_NewNode(root);
  Scene_SetNodePosition(plain, &at);
  ASSERT_EQ(Scene_CreateCamera(nullptr, nullptr, plain, nullptr), plain);
  EXPECT_EQ(plain->localMatrix[12], kFxOne);
  EXPECT_EQ(gaCameraRecords[1], plain->payload);
  for (int i = 2; i < kSceneCameraSlots; ++i) ASSERT_NE(Scene_CreateCamera(&at, nullptr, nullptr, root), nullptr);
  EXPECT_EQ(Scene_CreateCamera(&at, nullptr, plain, nullptr), nullptr);  // all 256 taken
  Scene_DeleteNode(camera);
  EXPECT_EQ(gaCameraRecords[0], nullptr);
  // The release frees the rest; nodes deleted later do not free their records again.
  Cleanup_Unwind(depth);
  for (void* r : gaCameraRecords) ASSERT_EQ(r, nullptr);
  Scene_DeleteNode(root);
  EXPECT_EQ(gnSceneNodeCount, 0);
  EXPECT_NE(Scene_CreateCamera(&at, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(Cleanup_GetDepth(), depth + 1);  // registered again
}

}  // namespace
