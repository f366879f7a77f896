// Model containers in tests: images in the game allocator (so that freeing one frees
// its converted block), a texture archive for the fixtures' textures, and the model
// tables emptied after each test.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "fixtures/model_containers.h"
#include "render/model_internal.h"
#include "render_test_support.h"

namespace rendertest {

class ModelTest : public DeviceTest {
 protected:
  void TearDown() override {
    Model_ResetContainers();
    Grid_Clear();
    Model_FreeMeshClones();
    Model_FreeStageMeshes();
    for (Mesh*& m : gaMeshTable) {
      if (m) Model_FreeBatches(m);
      m = nullptr;
    }
    gnMeshCount = 0;
    for (MeshVolume*& v : gaMeshVolumes) v = nullptr;
    gnMeshVolumeCount = 0;
    gnStageObjectCount = 0;
    gpTrackNodes = nullptr;
    gnTrackNodeCount = 0;
    DeviceTest::TearDown();
    for (uint8_t* image : images_) Util_Free(image);
  }
  // A copy of the bytes in the game allocator, freed after the test.
  uint8_t* Image(const fixtures::Bytes& bytes) {
    auto* image = static_cast<uint8_t*>(Util_Alloc(bytes.size() + 1));
    std::memcpy(image, bytes.data(), bytes.size());
    images_.push_back(image);
    return image;
  }
  Archive* Textures(const fixtures::ContainerDesc& desc) {
    bfls_.push_back(fixtures::BuildBfl(fixtures::ContainerTextureEntries(desc)));
    archives_.push_back(Archive{bfls_.back().data(), static_cast<int32_t>(bfls_.back().size()), 1});
    return &archives_.back();
  }
  SceneNode* Load(const fixtures::ContainerDesc& desc, SceneNode* parent, bool textures = true) {
    const fixtures::Bytes bytes = fixtures::BuildContainer(desc);
    return Model_LoadContainer(Image(bytes), static_cast<uint32_t>(bytes.size()), parent,
                               textures ? Textures(desc) : nullptr);
  }
  std::vector<uint8_t*> images_;
  std::deque<fixtures::Bytes> bfls_;  // stable addresses: archives point into them
  std::deque<Archive> archives_;
};

inline std::string MeshName(const Mesh* m) { return m ? std::string(m->name, strnlen(m->name, 12)) : "(null)"; }

}  // namespace rendertest
