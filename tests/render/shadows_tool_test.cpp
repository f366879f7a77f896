// skarvold-model --shadows: the groups, casters and ground shadow meshes it prints for the
// sample stage's shadow file, and what it says of a damaged one.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/model_containers.h"
#include "fixtures/shadow_files.h"
#include "support/support.h"

namespace {

// Builds archives in a temporary folder, runs the model tool as a separate process and checks its
// exit code and printed text. The stage archive carries both the model container and the shadow
// file, while the textures sit in a second archive. The tool runs with a good archive entry, then
// a damaged loose file, then a name it cannot read.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ShadowsTool, PrintsGroupsCastersAndGroundMeshes) {
  testsupport::TempDir dir;
  const fixtures::ContainerDesc stage = fixtures::StageContainer();
  const fixtures::Bytes tre = fixtures::BuildTre(fixtures::SampleTre());
  fixtures::WriteFile(dir.path() / "stage.bfl",
                      fixtures::BuildBfl({{"temp.c3d", fixtures::BuildContainer(stage)}, {"stage01.tre", tre}}));
  fixtures::WriteFile(dir.path() / "staget.bfl", fixtures::BuildBfl(fixtures::ContainerTextureEntries(stage)));
  fixtures::Bytes damaged = tre;
  // Cuts the end of the mesh data and leaves the header and its counts as they were, so the
  // refusal comes from the data running out.
  damaged.resize(tre.size() - 4);
  fixtures::WriteFile(dir.path() / "damaged.tre", damaged);
  // The shadows argument can be an entry name in the stage archive or the path of a loose file.
  auto run = [&dir](const std::string& shadows) {
    return testsupport::RunProgram(testsupport::BinPath("skarvold-model"),
                                   {(dir.path() / "stage.bfl").string(), "temp.c3d", "--textures",
                                    (dir.path() / "staget.bfl").string(), "--shadows", shadows},
                                   {}, 120);
  };

  // The entry of the stage archive.
  const testsupport::RunResult r = run("stage01.tre");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "shadows: stage01.tre\n  light 0.800 0.600 0.000 normal 1.000 0.000 0.000 ")) << r.out;
  // Matched as one string, so spacing and line order count. A group whose centre lies in no cell
  // prints as cell -1; having no faces, it adds nothing to the ground meshes.
  EXPECT_TRUE(Has(r.out,
                  "  groups: 2\n"
                  "  group 0 at 64.00 -64.00 cell 5 casters 1 faces 2 vertices 4\n"
                  "    caster 0 at 70.00 -70.00 footprint 68.00 -70.00 extents 6.00 4.00 vertices 4 object 1 TREE\n"
                  "  group 1 at 1000.00 1000.00 cell -1 casters 1 faces 0 vertices 0\n"
                  "    caster 0 at 999.00 999.00 footprint 0.00 0.00 extents 0.00 0.00 vertices 0 object none\n"
                  "  ground meshes: 1\n"
                  "    cell 5 SHAD0 vertices 4 faces 2 buffer 0 first 76 flags 0x402d\n"
                  "      batch 0 texture 2 faces 2\n"))
      << r.out;

  // A loose file cut short: refused, naming it.
  const testsupport::RunResult bad = run((dir.path() / "damaged.tre").string());
  EXPECT_EQ(bad.exitCode, 1) << bad.out;
  // The message carries the bare file name, not the folder path that was passed in.
  EXPECT_TRUE(Has(bad.out, "shadows: damaged.tre refused: mesh data ends at byte")) << bad.out;
  EXPECT_TRUE(Has(bad.out, "skarvold-model: shadows refused")) << bad.out;
  EXPECT_FALSE(Has(bad.out, "ground meshes:")) << bad.out;

  // Fails at reading, with a message of its own instead of a refusal, but with the same exit code
  // 1.
  const testsupport::RunResult missing = run("nothing.tre");
  EXPECT_EQ(missing.exitCode, 1) << missing.out;
  EXPECT_TRUE(Has(missing.out, "cannot read nothing.tre")) << missing.out;
}

}  // namespace
