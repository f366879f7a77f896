// What the file-reading tools say about a path that holds no readable file: every one
// names the path and why, and ends with exit code 1 (a folder used to end them in an
// uncaught stream exception).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "fixtures/route_files.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

TEST(ToolFiles, EveryToolRefusesWhatIsNoReadableFile) {
  SKV_SKIP_ON_WINDOWS("no named pipes, link loops or file modes there");
#if !defined(_WIN32)
  testsupport::TempDir dir;
  const fs::path cat = dir / "good.cat";
  fixtures::WriteFile(cat, fixtures::BuildCat(fixtures::CatLine(3, 0, 0, 10, 0)));

  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "gone", dir / "dangling");
  fs::create_symlink(dir / "loop-b", dir / "loop-a");
  fs::create_symlink(dir / "loop-a", dir / "loop-b");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  fixtures::WriteFile(dir / "locked", fixtures::FromString("hidden"));
  fs::permissions(dir / "locked", fs::perms::none);
  fixtures::WriteFile(dir / "empty", {});

  const struct {
    const char* name;
    const char* says;
  } places[] = {
      {"folder", "is a folder"},          {"dangling", "is a dangling link"}, {"loop-a", "is a loop of links"},
      {"pipe", "is not a regular file"}, {"locked", "permission denied"},    {"empty", ""},
  };
  const struct {
    const char* tool;
    std::vector<std::string> before, after;
  } tools[] = {
      {"skarvold-ground", {}, {"0", "0", "0"}},
      {"skarvold-stage", {"fin"}, {}},
      {"skarvold-route", {}, {}},
      {"skarvold-ai", {"dump"}, {}},
      {"skarvold-rivals", {}, {"--cat", cat.string(), "--difficulty", "0", "--weather", "0,0"}},
      {"skarvold-cameras", {}, {}},
      {"skarvold-replay", {"dump"}, {}},
  };
  // Root reads any file: the tools run without the capabilities that let it, as a
  // user would meet the file.
  const bool asRoot = geteuid() == 0;
  for (const auto& tool : tools) {
    for (const auto& place : places) {
      SCOPED_TRACE(std::string(tool.tool) + " on " + place.name);
      const std::string path = (dir / place.name).string();
      std::vector<std::string> args = tool.before;
      args.push_back(path);
      args.insert(args.end(), tool.after.begin(), tool.after.end());
      std::string program = testsupport::BinPath(tool.tool);
      if (asRoot) {
        args.insert(args.begin(), {"--inh-caps=-dac_override,-dac_read_search",
                                   "--bounding-set=-dac_override,-dac_read_search", program});
        program = "/usr/bin/setpriv";
      }
      const testsupport::RunResult run = testsupport::RunProgram(program, args, {}, 30);
      EXPECT_EQ(run.exitCode, 1) << run.out;
      EXPECT_NE(run.out.find(path), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(place.says), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("terminate"), std::string::npos) << run.out;
    }
  }
#endif
}

// --help is a request, not a mistake: the usage goes to standard output with exit code 0.
TEST(ToolFiles, HelpGoesToStandardOutput) {
  SKV_SKIP_ON_WINDOWS("the check parts the two outputs through a POSIX shell");
#if !defined(_WIN32)
  const char* tools[] = {"ai",    "bfl",      "bink",   "cameras",    "car",    "carhash", "ground",
                         "mkbink", "mkgamedir", "mkseeds", "model",     "replay", "replayhash", "rivals",
                         "route", "sound",    "stage",  "texinfo",    "view"};
  for (const char* tool : tools) {
    SCOPED_TRACE(tool);
    const std::string program = testsupport::BinPath(std::string("skarvold-") + tool);
    const testsupport::RunResult run = testsupport::RunProgram("/bin/sh", {"-c", "\"$0\" --help 2>/dev/null", program});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find(std::string("usage: skarvold-") + tool), std::string::npos) << run.out;
  }
#endif
}

}  // namespace
