// Shared by the drawing tests: hand-made textures and meshes in the device's slot table
// and vertex pool, and the 3D draws of the frame being recorded, each named by the
// letter of the texture it used.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "gfx/gfx_internal.h"
#include "render/view_internal.h"
#include "render_test_support.h"

namespace rendertest {

struct RecordedDraw {
  char texture;  // letter of the stage-0 texture, '-' for none, '?' for another
  uint32_t indexCount;
  GfxStateBlock state;
};

class DrawTest : public DeviceTest {
 protected:
  static constexpr int32_t kFirstSlot = 1000;

  void SetUp() override {
    DeviceTest::SetUp();
    Render_ResetViewState();
    Model_FreeStageMeshes();  // empty pool fill counts
  }
  void TearDown() override {
    for (SceneNode* n : gaSceneNodePool)
      if (n && n->type == kSceneNodeMesh) n->payload = nullptr;  // the meshes are the test's
    for (Mesh& m : meshes_) Model_FreeBatches(&m);
    for (int32_t i = 0; i < static_cast<int32_t>(textures_.size()); ++i)
      gsDeviceResources.textureSlots[kFirstSlot + i] = nullptr;
    for (TextureSurface& t : textures_) Gfx_ReleaseTexture(t.texture);
    Render_ResetViewState();
    DeviceTest::TearDown();
  }

  // Texture `letter` ('A' up) in slot kFirstSlot + its index; kind 0.
  int32_t Slot(char letter) {
    const auto index = static_cast<size_t>(letter - 'A');
    while (textures_.size() <= index) {
      textures_.emplace_back();
      TextureSurface& t = textures_.back();
      t.slotIndex = kFirstSlot + static_cast<int32_t>(textures_.size()) - 1;
      t.texture = Gfx_CreateTexture(4, 4, kGfxFormatA8R8G8B8, 1, 0);
      gsDeviceResources.textureSlots[t.slotIndex] = &t;
      letters_[t.texture] = static_cast<char>('A' + textures_.size() - 1);
    }
    return kFirstSlot + static_cast<int32_t>(index);
  }
  TextureSurface* Texture(char letter) { return gsDeviceResources.textureSlots[Slot(letter)]; }

  // One face per letter of `faces` (its texture), each a triangle of its own three
  // vertices; in the vertex pool with its batches built.
  Mesh* MakeMesh(const std::string& faces, uint32_t flags = 0, std::vector<uint16_t> groups = {}) {
    meshes_.emplace_back();
    Mesh* m = &meshes_.back();
    std::vector<MeshVertex>& v = vertices_.emplace_back(faces.size() * 3);
    std::vector<MeshFace>& f = faces_.emplace_back(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
      for (int k = 0; k < 3; ++k) {
        v[i * 3 + k].position[0] = static_cast<float>(k);
        v[i * 3 + k].position[1] = static_cast<float>(k == 2);
        v[i * 3 + k].diffuse = 0xFFFFFFFFu;
        f[i].vertexIndices[k] = static_cast<uint16_t>(i * 3 + k);
      }
      for (int32_t& s : f[i].textureSlots) s = -1;
      f[i].textureSlots[0] = faces[i] == '-' ? -1 : Slot(faces[i]);
      f[i].group = i < groups.size() ? groups[i] : 1;
    }
    m->vertices = v.data();
    m->vertexCount = static_cast<int32_t>(v.size());
    m->faces = f.data();
    m->faceCount = static_cast<int32_t>(f.size());
    m->flags = flags;
    m->vertexBuffer = -1;
    Model_PlaceInVertexPool(m);
    Model_BuildBatches(m);
    return m;
  }

  // A mesh node under no parent, world translation (x, z) in units.
  SceneNode* MakeNode(Mesh* mesh, uint8_t id, float x, float z) {
    SceneNode* n = Scene_NewNode(nullptr);
    n->type = kSceneNodeMesh;
    n->payload = mesh;
    n->id = id;
    n->worldMatrix[12] = static_cast<int32_t>(x * 65536);
    n->worldMatrix[14] = static_cast<int32_t>(z * 65536);
    for (int i = 0; i < 16; ++i) n->floatWorldMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return n;
  }

  // The model-space draws recorded so far in this frame.
  std::vector<RecordedDraw> Draws() const {
    std::vector<RecordedDraw> out;
    for (const GfxCommand& c : gsGfxFrame.commands) {
      if (c.kind != kGfxCmdDraw || c.preTransformed) continue;
      const GfxStateBlock& s = gsGfxFrame.states[c.stateIndex];
      out.push_back({Letter(s.stages[0].texture), c.indexCount, s});
    }
    return out;
  }
  std::string DrawLetters() const {
    std::string s;
    for (const RecordedDraw& d : Draws()) s += d.texture;
    return s;
  }
  char Letter(const GfxTexture* t) const {
    if (!t) return '-';
    const auto it = letters_.find(t);
    return it == letters_.end() ? '?' : it->second;
  }

  std::deque<TextureSurface> textures_;
  std::map<const GfxTexture*, char> letters_;
  std::deque<Mesh> meshes_;
  std::deque<std::vector<MeshVertex>> vertices_;
  std::deque<std::vector<MeshFace>> faces_;
};

}  // namespace rendertest
