// skarvold-model: what it prints for the fixture containers matches what the writer put
// in, and what it says of containers it cannot use.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/model_containers.h"
#include "support/support.h"

namespace {

using testsupport::RunProgram;

// Runs the skarvold-model program on files written to a temporary directory and searches its
// captured output. Containers are passed either as a bare file or as an archive followed by an
// entry name, with a texture archive as an option. The expected numbers follow from the fixture
// descriptions and the order in which meshes fill the vertex pool. Exit code 0 means the container
// was printed, 1 that the input was refused or could not be read, and 2 that no arguments were
// given.
testsupport::RunResult Model(const std::vector<std::string>& args) {
  return RunProgram(testsupport::BinPath("skarvold-model"), args, {}, 120);
}

// A plain substring search. Expected text that contains newlines therefore also fixes which lines
// follow each other directly.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ModelTool, PrintsWhatTheWriterPutIn) {
  testsupport::TempDir dir;
  const fixtures::ContainerDesc stage = fixtures::StageContainer();
  fixtures::WriteFile(dir.path() / "stage.bfl", fixtures::BuildBfl({{"temp.c3d", fixtures::BuildContainer(stage)}}));
  fixtures::WriteFile(dir.path() / "staget.bfl", fixtures::BuildBfl(fixtures::ContainerTextureEntries(stage)));
  const testsupport::RunResult r =
      Model({(dir.path() / "stage.bfl").string(), "temp.c3d", "--textures", (dir.path() / "staget.bfl").string()});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  for (size_t i = 0; i < stage.textures.size(); ++i)
    EXPECT_TRUE(Has(r.out, "  " + std::to_string(i) + " " + stage.textures[i] + "\n")) << stage.textures[i];
  // Indentation shows depth: nodes 1 and 2 are both children of node 0.
  EXPECT_TRUE(Has(r.out,
                  "nodes: 3\n  node 0 id 0 type 3 mesh - at 0.00 0.00 0.00\n"
                  "    node 1 id 5 type 0 mesh SIGN at 70.00 0.00 -70.00\n"
                  "    node 2 id 20 type 3 mesh - at 130.00 0.00 -10.00\n"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "mesh table: 0\ncells: 16\n")) << r.out;
  // Ground meshes follow the sign in the pool, four vertices each, in two texture runs.
  for (int c = 0; c < 15; ++c) {
    SCOPED_TRACE(c);
    // Cell 0 starts at 4 and cell 14 at 60. The trailing space ends the number, so that "first 8"
    // cannot match "first 80".
    EXPECT_TRUE(Has(r.out, "cell mesh " + std::to_string(c) + " GROUND" + std::to_string(c) +
                               " vertices 4 faces 2 buffer 0 first " + std::to_string(4 + 4 * c) + " "));
  }
  // The last cell is listed with a position and no mesh, which is why the loop above stops at 14.
  EXPECT_TRUE(Has(r.out, "  cell 15 at 192.00 -192.00\nobjects: 3\n")) << r.out;
  // The sign and fifteen ground meshes use 4 + 60 vertices, so ROCK starts at 64 and TREE at 68.
  // GLASS takes the last four, giving the fill of 76 checked below.
  EXPECT_TRUE(Has(r.out, "object mesh 0 ROCK vertices 4 faces 2 buffer 0 first 64 lods 1 volumes 2 flags 0x0\n"));
  EXPECT_TRUE(Has(r.out, "object mesh 1 TREE vertices 4 faces 2 buffer 0 first 68 lods 1 volumes 0 flags 0x2\n"));
  EXPECT_TRUE(Has(r.out, "    batch 0 texture 2 faces 2 vertices 0-3\n"));
  EXPECT_TRUE(Has(r.out, "pool: buffer 0 fill 76\n"));
  EXPECT_TRUE(Has(r.out, "textures loaded: 3\n"));

  const fixtures::ContainerDesc car = fixtures::CarContainer();
  fixtures::WriteFile(dir.path() / "car.c3d", fixtures::BuildContainer(car));
  // Without a texture archive the car still loads: the exit code stays 0 and its textures are
  // reported as missing.
  const testsupport::RunResult c = Model({(dir.path() / "car.c3d").string()});
  ASSERT_EQ(c.exitCode, 0) << c.out;
  EXPECT_TRUE(Has(c.out, "  0 CARS\\SAMPLEBODY  missing\n")) << c.out;
  EXPECT_TRUE(Has(c.out, "textures missing: none loaded\n"));
  EXPECT_TRUE(Has(c.out, "mesh table: 6\n  mesh 0 BODY_H vertices 4"));
  // Node order and mesh table order differ: BODY_L is mesh 1 but hangs on node 5.
  EXPECT_TRUE(Has(c.out, "    node 5 id 14 type 0 mesh BODY_L"));
  EXPECT_TRUE(Has(c.out, "textures loaded: 0\n"));
}

TEST(ModelTool, ReportsRefusals) {
  testsupport::TempDir dir;
  const fixtures::ContainerDesc stage = fixtures::StageContainer();
  fixtures::Bytes loop = fixtures::BuildContainer(stage);
  loop[fixtures::ContainerRegionsOf(stage).nodes + 2 * 396 + 4] = 0;  // node 20's first child: the root
  // The field is four bytes wide, and all of them must be zero to hold offset 0.
  for (int i = 1; i < 4; ++i) loop[fixtures::ContainerRegionsOf(stage).nodes + 2 * 396 + 4 + i] = 0;
  fixtures::WriteFile(dir.path() / "loop.c3d", loop);
  fixtures::WriteFile(dir.path() / "text.c3d", fixtures::FromString("not a model at all, just some words here\n"));
  // A good archive that lacks the requested entry, so the failure is the lookup and not the file.
  fixtures::WriteFile(dir.path() / "a.bfl", fixtures::BuildBfl({{"x.txt", fixtures::FromString("x")}}));
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"loop.c3d"}, "node links do not form a tree"},
      {{"text.c3d"}, "refused: not a model container"},
      {{"a.bfl", "temp.c3d"}, "has no entry temp.c3d"},
      {{"missing.c3d"}, "cannot read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args;
    // Names with a dot become paths in the temporary directory. temp.c3d is left alone because it
    // names an archive entry. Nothing writes missing.c3d, so its path leads nowhere.
    for (const std::string& a : c.args)
      args.push_back(a.find('.') != std::string::npos && a != "temp.c3d" ? (dir.path() / a).string() : a);
    const testsupport::RunResult r = Model(args);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(Has(r.out, c.message)) << r.out;
  }
  EXPECT_EQ(Model({}).exitCode, 2);
}

}  // namespace
