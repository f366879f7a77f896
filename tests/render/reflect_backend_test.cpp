// The cube reflection on real pixels: a car's cube whose six faces hold six colours
// goes through its six-pass render (depth only, the colours stay) and a mirror facing
// the camera shows the face behind the viewer, turned with the view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fixtures/texture_files.h"
#include "host/util.h"
#include "render/reflect_internal.h"
#include "render_backend_support.h"

namespace {

constexpr const char* kChildVariable = "SKARVOLD_REFLECT_CHILD";
const uint32_t kFaceColours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};

class ReflectBackendChild : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by ReflectBackends";
    testsupport::IgnoreSystemLeaks();
  }
};

GfxMatrix Matrix(std::initializer_list<float> rows) {
  GfxMatrix m{};
  std::copy(rows.begin(), rows.end(), m.m);
  return m;
}

// A double-sided square of side 2 at `centre`, facing along `normal`, in the pool.
struct Mirror {
  MeshVertex vertices[4] = {};
  MeshFace faces[2] = {};
  Mesh* mesh = nullptr;

  Mirror(const float centre[3], const float across[3], const float normal[3], int32_t stage1Slot) {
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      MeshVertex& v = vertices[i];
      v.position[0] = centre[0] + corners[i][0] * across[0];
      v.position[1] = centre[1] + corners[i][1];
      v.position[2] = centre[2] + corners[i][0] * across[2];
      for (int k = 0; k < 3; ++k) v.normal[k] = normal[k];
      v.diffuse = 0xFFFFFFFFu;
    }
    const uint16_t corners3[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 2; ++f) {
      for (int32_t& s : faces[f].textureSlots) s = -1;
      faces[f].textureSlots[1] = stage1Slot;
      faces[f].stage1Variant = 1;
      for (int k = 0; k < 3; ++k) faces[f].vertexIndices[k] = corners3[f][k];
    }
    mesh = Model_NewMesh();
    mesh->vertices = vertices;
    mesh->vertexCount = 4;
    mesh->faces = faces;
    mesh->faceCount = 2;
    mesh->flags = 0x200 | 0x20 | 0x1;  // reflective, keeps the lighting, double-sided; set entry 0
    Model_PlaceInVertexPool(mesh);
    Model_UploadVertices(mesh);
  }
  ~Mirror() {
    Model_FreeMesh(mesh);
    Util_Free(mesh);
  }
};

void DrawMirrorFrame(const GfxMatrix& view, Mirror& mirror, SceneNode* car, const EnvironmentSet* set) {
  // Colours from an earlier frame: the cube render clears only depth.
  for (int f = 0; f < 6; ++f) {
    Gfx_SetRenderTarget(set->faces[f].texture);
    Gfx_SetViewport({0, 0, 16, 16, 0.0f, 1.0f});
    Gfx_Clear(1, kFaceColours[f], 1.0f);
  }
  Gfx_SetRenderTarget(nullptr);
  Gfx_SetTransform(2, view);
  Device_SetProjection(2 << 16, 2 << 16, 500 << 16, 1 << 16);
  EXPECT_EQ(Render_DrawCubeMapFaces(car, 0), 1);

  Gfx_SetViewport({0, 0, 320, 240, 0.0f, 1.0f});
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Gfx_SetTransform(1, Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  Gfx_SetLighting(false);
  Mesh_Draw(mirror.mesh, 0, 0, 0);
  Gfx_EndFrame(false, false);
}

TEST_P(ReflectBackendChild, MirrorShowsTheCubeFaceBehindTheViewer) {
  ASSERT_TRUE(rendertest::OpenBackend(GetParam()));
  Reflect_ResetState();
  gsDisplaySettings.flags = kDisplayReflections | kDisplayDynamicEnvironment;
  Texture_LoadEnvironmentMap("none\\missing.tga", 1, nullptr, 16);
  const EnvironmentSet* set = gsDeviceResources.environmentSets[0];
  ASSERT_NE(set, nullptr);
  const fixtures::Bytes tga = fixtures::BuildTga(2, 2, 32, {~0u, ~0u, ~0u, ~0u});
  TextureSurface* white = Texture_LoadFromArchiveEntry("WHITE.tga", tga.data(), static_cast<uint32_t>(tga.size()), 0);
  ASSERT_NE(white, nullptr);

  Mesh carBody{};
  SceneNode car{};
  car.type = kSceneNodeMesh;
  car.payload = &carBody;
  for (int i = 0; i < 16; i += 5) car.localMatrix[i] = kFxOne;

  struct Case {
    const char* name;
    GfxMatrix view;
    float centre[3], across[3], normal[3];
    int face;
  } const cases[] = {
      // Looking along +z at a mirror facing back: the reflection runs along -z.
      {"ahead", Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 5}, {1, 0, 0}, {0, 0, -1}, 5},
      // Turned to look along +x: the mirror's reflection runs along -x in the world.
      {"turned", Matrix({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}), {5, 0, 0}, {0, 0, 1}, {-1, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mirror mirror(c.centre, c.across, c.normal, white->slotIndex);
    uint32_t px = 0;
    bool read = false;
    for (int frame = 0; frame < 8 && !read; ++frame) {
      DrawMirrorFrame(c.view, mirror, &car, set);
      read = Gfx_ReadFramebuffer(150, 110, 1, 1, &px) && frame > 1;
      SDL_Delay(20);
    }
    ASSERT_TRUE(read);
    EXPECT_TRUE(rendertest::Near(px, kFaceColours[c.face], 4)) << std::hex << px;
  }
  Reflect_ResetState();
  Device_ReleaseTextures();
  Device_FreeTextureRecords();
  rendertest::CloseBackend();
}

INSTANTIATE_TEST_SUITE_P(Apis, ReflectBackendChild, ::testing::ValuesIn(rendertest::kBackendApis));

TEST(ReflectBackends, MirrorOnOpenGlAndSdlGpu) {
  testsupport::IgnoreSystemLeaks();
  testsupport::Xvfb xvfb(1024, 768);
  ASSERT_TRUE(xvfb.ok());
  const testsupport::RunResult r = rendertest::RunRenderChild("Apis/ReflectBackendChild.*", kChildVariable, 300);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("[  PASSED  ] 2 tests"), std::string::npos) << r.out;
}

}  // namespace
