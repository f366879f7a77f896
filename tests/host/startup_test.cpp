// Start-up: the installation check, the data-folder search of the real program, the
// arguments, the older-layout migration and the menu-entry question.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fixtures.h"
#include "host/host.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadText;
using testsupport::ScopedEnv;
using testsupport::Shown;


void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


// ---- The installation check ----

TEST(StartUpFindMissing, ListsEveryAbsentItemInOrder) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* missing;
  };
  const Case cases[] = {
      {"complete, in other letter case", [](const fs::path&) {}, ""},
      {"no SetupRep", [](const fs::path& d) { fs::remove_all(d / "SetupRep"); }, "\n- SetupRep/"},
      {"empty SetupRep",
       [](const fs::path& d) {
         fs::remove_all(d / "SetupRep");
         fs::create_directories(d / "SetupRep");
       },
       "\n- SetupRep/"},
      {"SetupRep is a file",
       [](const fs::path& d) {
         fs::remove_all(d / "SetupRep");
         WriteText(d / "SetupRep", "x");
       },
       "\n- SetupRep/"},
      {"zero-byte surface archive",
       [](const fs::path& d) { std::ofstream(d / "Sounds" / "Surface.bfl", std::ios::trunc); },
       "\n- Sounds/surface.bfl"},
      {"common archive is a folder",
       [](const fs::path& d) {
         fs::remove(d / "FrontEnd" / "COMMON.BFL");
         fs::create_directories(d / "FrontEnd" / "COMMON.BFL" / "x");
       },
       "\n- FrontEnd/common.bfl"},
      {"empty folder", [](const fs::path& d) { fs::remove_all(d), fs::create_directories(d); },
       "\n- Game/Bigfiles/common.bfl\n- FrontEnd/common.bfl\n- Sounds/surface.bfl\n- CountrySpecific/\n- SetupRep/"},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    const fs::path game = dir / "game";
    fixtures::WriteSampleGameDir(game);
    c.change(game);
    GameFile_ClearDirectoryCache();
    EXPECT_EQ(Host_FindMissingGameFiles((testsupport::PathUtf8(game) + "/").c_str()), c.missing) << c.what;
  }
  GameFile_ClearDirectoryCache();
  EXPECT_EQ(Host_FindMissingGameFiles(nullptr).substr(0, 28), "\n- Game/Bigfiles/common.bfl\n");
}

// ---- The real program ----

// Headless runs: on Windows in a window of their own, which is how the program is asked
// to quit there.
std::map<std::string, std::string> ProgramEnv(const testsupport::TempDir& dir) {
  const fs::path supp = dir / "lsan.supp";
  WriteText(supp, "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX\nleak:libEGL\nleak:libgallium\n");
#if defined(_WIN32)
  const char* video = testsupport::kDisplayVideoDriver;
#else
  const char* video = "offscreen";
#endif
  return {{"LSAN_OPTIONS", "suppressions=" + supp.string()},
          {"SDL_AUDIO_DRIVER", "dummy"},
          {"SDL_VIDEO_DRIVER", video},
          {"SDL_WINDOW_ACTIVATE_WHEN_SHOWN", "0"},  // leaves the focus to the tests that press keys
          {"SKARVOLD_HEADLESS", "1"}};
}

void MakeGameDir(const fs::path& dir) {
  const auto r = testsupport::RunProgram(testsupport::BinPath("skarvold-mkgamedir"), {testsupport::PathUtf8(dir)});
  ASSERT_EQ(r.exitCode, 0) << r.out;
}

// The program started in a working folder of its own, until it logs its user
// directory; then asked to quit as the system asks it.
struct ProgramRun {
  int exitCode = -1;
  std::string log;
  std::string out;
  double startSeconds = 0;  // from the launch until the user directory was logged
};

ProgramRun RunUntilStarted(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, const fs::path& cwd, const fs::path& logPath,
                    const fs::path& outPath) {
  fs::remove(logPath);  // the last run's log must not count as this one's start
  // Only the test's own SKARVOLD_DATA counts.
  std::vector<std::string> unset;
  if (!env.count("SKARVOLD_DATA")) unset.push_back("SKARVOLD_DATA");
  testsupport::Process child(program, args, outPath, {env, unset, cwd});
  ProgramRun run;
  const auto launched = std::chrono::steady_clock::now();
  const auto deadline = launched + std::chrono::seconds(60);
  while (child.running() && !Contains(ReadText(logPath), "user directory: ") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  run.startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
  run.exitCode = child.Quit(60);
  run.log = ReadText(logPath);
  run.out = ReadText(outPath);
  return run;
}

TEST(StartUpProgram, IncompleteDataArgumentEndsWithTheMissingList) {
  testsupport::TempDir dir;
  MakeGameDir(dir / "game");
  MakeGameDir(dir / "other");
  fs::remove_all(dir / "game" / "SetupRep");
  auto env = ProgramEnv(dir);
  env["SKARVOLD_DATA"] = Shown(dir / "other");  // complete, but never tried
  const std::string typed = Shown(dir / "game");
  const auto r = testsupport::RunProgram(testsupport::BinPath("skarvold"),
                                         {"--user-dir", Shown(dir / "user"), "--data", typed}, env, 60);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(Contains(r.out, "Missing required game files in " + typed + ":\n- SetupRep/\n")) << r.out;
  EXPECT_FALSE(Contains(r.out, "game data:")) << r.out;
  EXPECT_TRUE(Contains(ReadText(dir / "user" / "skarvold.log"), "Missing required game files in " + typed + ":"));
}

TEST(StartUpProgram, RunsWithTheSampleGameFolder) {
  testsupport::TempDir dir;
  MakeGameDir(dir / "game");
  const fs::path user = dir / "user";
  const ProgramRun r = RunUntilStarted(testsupport::BinPath("skarvold"),
                                {"--user-dir", Shown(user), "--data", Shown(dir / "game")}, ProgramEnv(dir),
                                dir.path(), user / "skarvold.log", dir / "out.txt");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Contains(r.log, "game data: " + Shown(dir / "game") + "/\n")) << r.log;
  EXPECT_TRUE(Contains(r.log, "user directory: " + Shown(user) + "/\n")) << r.log;
}

// A settings file of 100000 unknown sections: start-up reads it in one pass and names
// only a few of its keys, so the program starts within a second of a start without it.
TEST(StartUpProgram, AHugeSettingsFileOfUnknownSectionsBarelyDelaysTheStart) {
  testsupport::TempDir dir;
  MakeGameDir(dir / "game");
  std::string stray = "[video]\nfov = 90\n";
  for (int i = 0; i < 100000; ++i) stray += "[stray" + std::to_string(i) + "]\nkey = 1\n";
  const auto start = [&](const char* name, const std::string& ini, std::string* log) {
    const fs::path user = dir / name;
    WriteText(user / "skarvold.ini", ini);
    const ProgramRun r = RunUntilStarted(testsupport::BinPath("skarvold"),
                                         {"--user-dir", Shown(user), "--data", Shown(dir / "game")}, ProgramEnv(dir),
                                         dir.path(), user / "skarvold.log", dir / (std::string(name) + ".txt"));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    *log = r.log;
    return r.startSeconds;
  };
  std::string plainLog, hugeLog;
  const double plain = start("plain", "[video]\nfov = 90\n", &plainLog);
  const double huge = start("huge", stray, &hugeLog);
  EXPECT_LT(huge - plain, 1.0) << "plain " << plain << " s, huge " << huge << " s";
  EXPECT_TRUE(Contains(hugeLog, "settings: 100000 unknown settings in all, 99995 more not named")) << hugeLog;
  EXPECT_TRUE(Contains(hugeLog, "user directory: ")) << hugeLog;
}

// Folder names outside ASCII: the program's files are made and read back under the
// names given, in the user directory and the game folder alike.
TEST(StartUpProgram, FolderNamesOutsideAscii) {
  testsupport::TempDir dir;
  const fs::path top = dir.path() / testsupport::Utf8Path("Ørsted-Ü ñ 日本");
  const fs::path game = top / testsupport::Utf8Path("Spiel-Ä");
  const fs::path user = top / testsupport::Utf8Path("Bruger-Æ");
  fixtures::WriteSampleGameDir(game);
  fs::create_directories(user);
  fixtures::WriteFile(user / "skarvold.ini", fixtures::FromString("[video]\n; kept: ÅØÆ\n"));
  for (int run = 0; run < 2; ++run) {
    const ProgramRun r = RunUntilStarted(testsupport::BinPath("skarvold"), {"--user-dir", Shown(user), "--data", Shown(game)},
                                         ProgramEnv(dir), dir.path(), user / "skarvold.log", dir / "out.txt");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(Contains(r.log, "game data: " + Shown(game) + "/\n")) << r.log;
    EXPECT_TRUE(Contains(r.log, "user directory: " + Shown(user) + "/\n")) << r.log;
    EXPECT_TRUE(Contains(ReadText(user / "skarvold.ini"), "; kept: ÅØÆ\n"));
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(top)) names.push_back(testsupport::PathUtf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Bruger-Æ", "Spiel-Ä"})) << "no second folder under a mangled name";
  EXPECT_TRUE(fs::exists(user / "error.txt"));
}

// Candidates in order: SKARVOLD_DATA, ./Data, the program's Data folder, paths.data,
// the working folder, the program's folder. Each run takes the first complete one;
// the next run removes it.
TEST(StartUpProgram, SearchesTheCandidatesInOrder) {
  testsupport::TempDir dir;
  const fs::path work = dir / "work";
  const fs::path bin = dir / "bin";
  const fs::path user = dir / "user";
  fs::create_directories(bin);
  const fs::path built = testsupport::Utf8Path(testsupport::BinPath("skarvold"));
  const fs::path program = bin / built.filename();
  fs::copy_file(built, program);
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
#if defined(_WIN32)
  for (const auto& entry : fs::directory_iterator(built.parent_path()))  // SDL3.dll and its peers
    if (entry.path().extension() == ".dll") fs::copy_file(entry.path(), bin / entry.path().filename());
#endif
  MakeGameDir(dir / "env");
  MakeGameDir(work / "Data");
  MakeGameDir(bin / "Data");
  MakeGameDir(dir / "saved");
  // Into folders that already hold things, so not through the tool.
  fixtures::WriteSampleGameDir(work);
  fixtures::WriteSampleGameDir(bin);
  WriteText(user / "skarvold.ini", "[paths]\ndata = " + Shown(dir / "saved") + "\n");

  auto env = ProgramEnv(dir);
  env["SKARVOLD_DATA"] = Shown(dir / "env");
  struct Step {
    std::string expected;
    std::function<void()> thenRemove;
  };
  const std::vector<Step> steps = {
      {Shown(dir / "env") + "/", [&] { env.erase("SKARVOLD_DATA"); }},
      {"./Data/", [&] { fs::remove_all(work / "Data"); }},
      {Shown(fs::canonical(bin) / "Data") + "/", [&] { fs::remove_all(bin / "Data"); }},
      {Shown(dir / "saved") + "/", [&] { WriteText(user / "skarvold.ini", "[paths]\n"); }},
      {"./", [&] { fs::remove_all(work / "SetupRep"); }},
      {Shown(fs::canonical(bin)) + "/", [] {}},
  };
  for (const Step& step : steps) {
    const ProgramRun r = RunUntilStarted(testsupport::PathUtf8(program), {"--user-dir", Shown(user)}, env, work,
                                  user / "skarvold.log", dir / "out.txt");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(Contains(r.log, "game data: " + step.expected + "\n")) << step.expected << "\n" << r.log;
    step.thenRemove();
  }
}

// ---- Hostile arguments, folders and environments ----

// Every entry below a folder, to show that nothing was written there.
std::vector<std::string> Tree(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    names.push_back(fs::relative(it->path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// The program in a working folder of the test's, with variables removed; here with no
// display either (on Windows the desktop is always there).
testsupport::RunResult RunIn(const fs::path& cwd, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, std::vector<std::string> unset = {}) {
#if !defined(_WIN32)
  unset.insert(unset.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
#endif
  if (!env.count("SKARVOLD_DATA")) unset.push_back("SKARVOLD_DATA");
  return testsupport::RunProgramWith(testsupport::BinPath("skarvold"), args, {env, unset, cwd}, 60);
}

// A link to itself, where the system allows one without a privilege.
void MakeLinkLoop(const fs::path& link) {
#if !defined(_WIN32)
  fs::create_symlink(link, link);
#else
  static_cast<void>(link);
#endif
}

// Each case ends with code 1 and a message the user can act on, before writing
// anything into the game folder, the working folder or a user directory.
TEST(StartUpHostile, RefusalsSayWhyAndWriteNothing) {
  testsupport::TempDir dir;
  const fs::path game = dir / "game";
  MakeGameDir(game);
  const fs::path work = dir / "work";
  const fs::path user = dir / "user";
  fs::create_directories(work);
  WriteText(dir / "file", "x");
  MakeLinkLoop(dir / "loop");
  const std::vector<std::string> gameBefore = Tree(game);
  const std::string g = Shown(game);
  const std::string u = Shown(user);
  auto env = ProgramEnv(dir);
  env[testsupport::UserDataEnvName()] = Shown(dir / "xdg");

  struct Case {
    const char* what;
    std::vector<std::string> args;
    fs::path cwd;
    std::vector<std::string> unset;
    std::string said;
  };
  const Case cases[] = {
      {"empty --user-dir", {"--user-dir", "", "--data", g}, work, {}, "--user-dir needs a folder, but its value is empty"},
      {"empty --user-dir=", {"--user-dir=", "--data", g}, work, {}, "--user-dir needs a folder, but its value is empty"},
      {"empty --data", {"--user-dir", u, "--data", ""}, work, {}, "--data needs a folder, but its value is empty"},
      {"empty --data=", {"--data=", "--user-dir", u}, work, {}, "--data needs a folder, but its value is empty"},
      {"no per-user folder", {}, game, {"HOME", "XDG_DATA_HOME"}, "; name one with --user-dir DIR"},
      {"user directory inside the game folder", {"--user-dir", g + "/saves", "--data", g}, work, {},
       "The user directory " + g + "/saves/ is inside the game folder " + g +
           ", which is never written to; give another folder with --user-dir DIR"},
      {"game folder as the working folder and user directory", {"--user-dir", "."}, game, {},
       "is inside the game folder ./, which is never written to"},
      {"user directory inside an incomplete --data", {"--user-dir", g + "/SetupRep/x", "--data", Shown(game / "SetupRep")},
       work, {}, "is inside the game folder"},
  };
  for (const Case& c : cases) {
#if defined(_WIN32)
    if (!c.unset.empty()) continue;  // the shell always names a per-user folder there
#endif
    const auto r = RunIn(c.cwd, c.args, env, c.unset);
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.out;
    EXPECT_TRUE(Contains(r.out, c.said)) << c.what << "\n" << r.out;
    EXPECT_EQ(Tree(game), gameBefore) << c.what;
    EXPECT_TRUE(Tree(work).empty()) << c.what;
    EXPECT_FALSE(fs::exists(user)) << c.what;
    EXPECT_FALSE(fs::exists(dir / "xdg")) << c.what;
  }
}

// A folder that cannot serve is named with the reason, before any list of files.
TEST(StartUpHostile, DataFolderProblemsAreNamed) {
  testsupport::TempDir dir;
  MakeGameDir(dir / "other");
  fs::remove_all(dir / "other" / "SetupRep");
  const fs::path work = dir / "work";
  fs::create_directories(work);
  WriteText(dir / "file", "x");
  MakeLinkLoop(dir / "loop");
  const fs::path user = dir / "user";
  const std::string u = Shown(user);
  auto env = ProgramEnv(dir);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::function<void()> setUp;
    std::vector<std::string> said;
  };
  const std::string missing = Shown(dir / "missing");
  const std::string other = Shown(dir / "other");
  const Case cases[] = {
      {"a file", {"--data", Shown(dir / "file")}, {}, [] {},
       {"The game folder given with --data is not a folder: " + Shown(dir / "file")}},
      {"no such folder", {"--data=" + missing}, {}, [] {},
       {"The game folder given with --data does not exist: " + missing}},
      {"a link to itself", {"--data", Shown(dir / "loop")}, {}, [] {},
       {"The game folder given with --data cannot be read (Too many levels of symbolic links)"}},
      // With no display the setup wizard cannot ask: the places tried are the answer.
      {"named places incomplete", {}, {{"SKARVOLD_DATA", other}},
       [&] { WriteText(user / "skarvold.ini", "[paths]\ndata = " + missing + "\n"); },
       {"game data: no complete game folder found; places tried:\n- " + other + " (SKARVOLD_DATA) lacks SetupRep/\n",
        "\n- " + missing + " (data under [paths] in skarvold.ini) does not exist\n",
        "\n- . (the working folder) lacks Game/Bigfiles/common.bfl, FrontEnd/common.bfl"}},
      {"log and settings cannot be used", {"--data", missing}, {},
       [&] {
         fs::create_directories(user / "skarvold.log");
         fs::create_directories(user / "skarvold.ini");
       },
       {"Cannot open the log " + u + "/skarvold.log: ", "Cannot read the settings file " + u + "/skarvold.ini: "}},
  };
  for (const Case& c : cases) {
#if defined(_WIN32)
    // No link without a privilege there, and the setup wizard always has a desktop to ask on.
    if (std::string(c.what) == "a link to itself" || std::string(c.what) == "named places incomplete") continue;
#endif
    fs::remove_all(user);
    c.setUp();
    auto runEnv = env;
    for (const auto& [k, v] : c.env) runEnv[k] = v;
    std::vector<std::string> args{"--user-dir", u};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunIn(work, args, runEnv);
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.out;
    for (const std::string& text : c.said) EXPECT_TRUE(Contains(r.out, text)) << c.what << ": " << text << "\n" << r.out;
    EXPECT_FALSE(Contains(r.out, "Missing required game files")) << c.what;
  }
}

TEST(StartUpHostile, OptionsWithEqualsAndNamedFailuresOnTheWay) {
  testsupport::TempDir dir;
  MakeGameDir(dir / "game");
  MakeGameDir(dir / "other");
  fs::remove_all(dir / "other" / "SetupRep");
  const fs::path user = dir / "user";
  const std::string g = Shown(dir / "game");
  const ProgramRun equals = RunUntilStarted(testsupport::BinPath("skarvold"), {"--user-dir=" + Shown(user), "--data=" + g},
                                            ProgramEnv(dir), dir.path(), user / "skarvold.log", dir / "out.txt");
  EXPECT_EQ(equals.exitCode, 0) << equals.out;
  EXPECT_TRUE(Contains(equals.log, "game data: " + g + "/\n")) << equals.log;
  EXPECT_TRUE(Contains(equals.log, "user directory: " + Shown(user) + "/\n")) << equals.log;

  // SKARVOLD_DATA names an incomplete copy; the saved setting still finds the game.
  WriteText(user / "skarvold.ini", "[paths]\ndata = " + g + "\n");
  auto env = ProgramEnv(dir);
  env["SKARVOLD_DATA"] = Shown(dir / "other");
  const ProgramRun named = RunUntilStarted(testsupport::BinPath("skarvold"), {"--user-dir", Shown(user)}, env,
                                           dir.path(), user / "skarvold.log", dir / "out.txt");
  EXPECT_EQ(named.exitCode, 0) << named.out;
  EXPECT_TRUE(Contains(named.log, "game data: " + Shown(dir / "other") + " (SKARVOLD_DATA) lacks SetupRep/; using " +
                                      g + "/\n"))
      << named.log;
}

// A second program on the same user directory ends at once and leaves the first
// one's log alone; once the first has ended, the directory is free again.
TEST(StartUpHostile, OneProgramPerUserDirectory) {
  testsupport::TempDir dir;
  MakeGameDir(dir / "game");
  const fs::path user = dir / "user";
  const std::vector<std::string> args{"--user-dir", Shown(user), "--data", Shown(dir / "game")};
  const auto env = ProgramEnv(dir);
  const std::string program = testsupport::BinPath("skarvold");

  testsupport::Process first(program, args, dir / "first.txt", {env, {}, {}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Contains(ReadText(user / "skarvold.log"), "user directory: ") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string firstLog = ReadText(user / "skarvold.log");
  ASSERT_TRUE(Contains(firstLog, "user directory: ")) << ReadText(dir / "first.txt");

  ASSERT_TRUE(first.running()) << ReadText(dir / "first.txt");
  const auto second = testsupport::RunProgram(program, args, env, 60);
  EXPECT_EQ(second.exitCode, 1) << second.out;
  EXPECT_TRUE(Contains(second.out, "Skarvold is already running with the user directory " + Shown(user) + "/"))
      << second.out;
  // The first one's log goes on with its own lines (its boot); the second adds none.
  const std::string logAfter = ReadText(user / "skarvold.log");
  EXPECT_EQ(logAfter.rfind(firstLog, 0), 0u) << logAfter;
  EXPECT_FALSE(Contains(logAfter, "already running")) << logAfter;

  EXPECT_EQ(first.Quit(60), 0) << ReadText(dir / "first.txt");

  const ProgramRun again =
      RunUntilStarted(program, args, env, dir.path(), user / "skarvold.log", dir / "out.txt");
  EXPECT_EQ(again.exitCode, 0) << again.out;
}

// A full disk at start-up (a file-size limit of 0, which root does not bypass) is
// said on standard error instead of being passed over.
TEST(StartUpHostile, UnwritableSettingsAreReported) {
  SKV_SKIP_ON_WINDOWS("needs a file size limit (ulimit)");
  testsupport::TempDir dir;
  const fs::path user = dir / "user";
  const auto r = testsupport::RunProgram(
      "/bin/sh",
      {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" --user-dir \"$1\" --data \"$2\"", testsupport::BinPath("skarvold"),
       user.string(), (dir / "missing").string()},
      ProgramEnv(dir));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_TRUE(Contains(r.out, "Cannot write the settings file " + user.string() + "/skarvold.ini: File too large"))
      << r.out;
  EXPECT_FALSE(fs::exists(user / "skarvold.ini"));
}

// A user directory and a game folder far past a kilobyte work, error.txt included;
// one past the system's limit is an error that says so.
TEST(StartUpHostile, LongPathsWorkUpToTheSystemLimit) {
  SKV_SKIP_ON_WINDOWS("paths past 260 characters need the system's long-path opt-in there");
  testsupport::TempDir dir;
  fs::path deep = dir.path();
  for (char c = 'a'; c < 'h'; ++c) deep /= std::string(220, c);
  MakeGameDir(deep / "game");
  const fs::path user = deep / "user";
  ASSERT_GT(user.string().size(), 1500u);
  const ProgramRun r = RunUntilStarted(testsupport::BinPath("skarvold"),
                                       {"--user-dir", user.string(), "--data", (deep / "game").string()},
                                       ProgramEnv(dir), dir.path(), user / "skarvold.log", dir / "out.txt");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Contains(ReadText(user / "error.txt"), "FILE_PRINT DEBUG INFORMATION")) << r.out;

  std::string tooLong = dir.path().string();
  while (tooLong.size() < 4200) tooLong += "/" + std::string(250, 'z');
  const auto refused = RunIn(dir.path(), {"--user-dir", tooLong, "--data", (deep / "game").string()}, ProgramEnv(dir));
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_TRUE(Contains(refused.out, "Cannot create user directory: ")) << refused.out;
}

// ---- In the test process, with the dialog seam answering ----

struct Box {
  std::string title;
  std::string text;
  SDL_MessageBoxFlags flags = 0;
  std::vector<std::pair<int, std::string>> buttons;
  std::vector<SDL_MessageBoxButtonFlags> buttonFlags;
};
std::vector<Box> gBoxes;
int gAnswer = 0;

bool AnswerBox(const SDL_MessageBoxData* data, int* buttonId) {
  Box box{data->title, data->message, data->flags, {}, {}};
  for (int i = 0; i < data->numbuttons; ++i) {
    box.buttons.emplace_back(data->buttons[i].buttonID, data->buttons[i].text);
    box.buttonFlags.push_back(data->buttons[i].flags);
  }
  gBoxes.push_back(box);
  *buttonId = gAnswer;
  return true;
}

void NoFolder(void (*callback)(void*, const char* const*, int), void* userdata) {
  const char* none[] = {nullptr};
  callback(userdata, none, 0);
}

const HostDialogHook kHook{NoFolder, AnswerBox};

class StartUpInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::WriteSampleGameDir(game_);
    gBoxes.clear();
    gAnswer = 0;
    Host_SetMessageBoxHook(&kHook);
  }
  void TearDown() override {
    if (started_) Host_ShutDown();
    Host_SetMessageBoxHook(nullptr);
    Host_SetUserDir(nullptr);
    Host_SetDataDir(nullptr);
    Config_Clear();
    GameFile_ClearDirectoryCache();
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
  }
  bool Start(std::vector<std::string> args) {
    if (started_) Host_ShutDown();
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");  // SDL_Quit forgets hints
    args.insert(args.begin(), "skarvold");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    started_ = Host_StartUp(static_cast<int>(args.size()), argv.data());
    return started_;
  }
  bool StartPlain() { return Start({"--data", Shown(game_)}); }
  // Lets go of the user directory (its lock file), so the test may remove it.
  void Stop() {
    if (started_) Host_ShutDown();
    started_ = false;
  }

  testsupport::TempDir dir_;
  const fs::path game_ = dir_ / "game";
  const fs::path pref_ = dir_ / "xdg" / "Skarvold";
#if defined(_WIN32)
  const fs::path programs_ = dir_ / "xdg" / "Microsoft" / "Windows" / "Start Menu" / "Programs";
  const bool made_ = fs::create_directories(programs_);  // as every Windows profile has it
  const fs::path entry_ = programs_ / "Skarvold.lnk";
#else
  const fs::path entry_ = dir_ / "xdg" / "applications" / "skarvold.desktop";
#endif
  ScopedEnv xdg_{testsupport::UserDataEnvName(), testsupport::PathUtf8(dir_ / "xdg")};
  ScopedEnv home_{"HOME", (dir_ / "home").string()};
  ScopedEnv data_{"SKARVOLD_DATA", std::nullopt};
  bool started_ = false;
};

TEST_F(StartUpInProcess, MenuQuestionIsAskedOnceAndItsAnswerFollowed) {
  ScopedEnv headless("SKARVOLD_HEADLESS", "0");
  const fs::path ini = pref_ / "skarvold.ini";

  // Escape (or No) records 0 and never asks again.
  ASSERT_TRUE(StartPlain());
  EXPECT_EQ(std::string(Host_GetUserDir()), Shown(pref_) + "/");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].title, "Skarvold");
  EXPECT_EQ(gBoxes[0].flags, SDL_MESSAGEBOX_INFORMATION);
  EXPECT_TRUE(Contains(gBoxes[0].text, "To remove it later, set menu_shortcut = 0 in:\n" + Shown(ini)));
  EXPECT_EQ(gBoxes[0].buttons, (std::vector<std::pair<int, std::string>>{{0, "No"}, {1, "Add"}}));
  EXPECT_TRUE(Contains(ReadText(ini), "\nmenu_shortcut = 0\n"));
  EXPECT_FALSE(fs::exists(entry_));
  ASSERT_TRUE(StartPlain());
  EXPECT_EQ(gBoxes.size(), 1u);

  // Without the line the question comes back; Add records 1 and makes the entry.
  std::string text = ReadText(ini);
  text.erase(text.find("menu_shortcut = 0\n"), 18);
  WriteText(ini, text);
  gAnswer = 1;
  ASSERT_TRUE(StartPlain());
  EXPECT_EQ(gBoxes.size(), 2u);
  EXPECT_TRUE(Contains(ReadText(ini), "\nmenu_shortcut = 1\n"));
  EXPECT_TRUE(fs::exists(entry_));

  // From then on the setting decides at every start, read with its base prefix.
  struct Case {
    const char* value;
    bool entry;
  };
  for (const Case& c : {Case{"0", false}, Case{"0x10", true}, Case{"000", false}, Case{"1", true}}) {
    ASSERT_TRUE(Config_WriteIniValue(testsupport::PathUtf8(ini).c_str(), "install", "menu_shortcut", c.value));
    ASSERT_TRUE(StartPlain());
    EXPECT_EQ(fs::exists(entry_), c.entry) << c.value;
  }
  EXPECT_EQ(gBoxes.size(), 2u);
}

TEST_F(StartUpInProcess, OwnUserDirOrHeadlessLeavesTheMenuAlone) {
  struct Case {
    const char* what;
    const char* headless;
    bool userDir;
  };
  for (const Case& c : {Case{"headless", "1", false}, Case{"headless, empty value", "", false},
                        Case{"own user directory", nullptr, true}}) {
    ScopedEnv headless("SKARVOLD_HEADLESS", c.headless ? std::optional<std::string>(c.headless) : std::nullopt);
    const fs::path user = c.userDir ? dir_ / "user" : pref_;
    std::vector<std::string> args{"--data", Shown(game_)};
    if (c.userDir) args.insert(args.end(), {"--user-dir", Shown(user)});

    // No setting: no question, nothing recorded.
    Stop();
    fs::remove_all(user);
    ASSERT_TRUE(Start(args)) << c.what;
    EXPECT_TRUE(gBoxes.empty()) << c.what;
    EXPECT_FALSE(Contains(ReadText(user / "skarvold.ini"), "menu_shortcut")) << c.what;
    // A setting of 0 does not remove an entry that is there, nor 1 make a missing one.
    WriteText(entry_, "[Desktop Entry]\n");
    ASSERT_TRUE(Config_WriteIniValue(testsupport::PathUtf8(user / "skarvold.ini").c_str(), "install", "menu_shortcut", "0"));
    ASSERT_TRUE(Start(args));
    EXPECT_TRUE(fs::exists(entry_)) << c.what;
    fs::remove(entry_);
    ASSERT_TRUE(Config_WriteIniValue(testsupport::PathUtf8(user / "skarvold.ini").c_str(), "install", "menu_shortcut", "1"));
    ASSERT_TRUE(Start(args));
    EXPECT_FALSE(fs::exists(entry_)) << c.what;
  }
}

TEST_F(StartUpInProcess, AnswerThatCannotBeSavedStillHoldsForTheRun) {
  ScopedEnv headless("SKARVOLD_HEADLESS", std::nullopt);
  // A folder in the settings file's place: it cannot be read, nor replaced.
  fs::create_directories(pref_ / "skarvold.ini" / "inside");
  ASSERT_TRUE(StartPlain());
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_STREQ(Config_GetString("install.menu_shortcut", "unset"), "0");
  EXPECT_TRUE(fs::is_directory(pref_ / "skarvold.ini" / "inside"));
  EXPECT_TRUE(Contains(ReadText(pref_ / "skarvold.log"), "could not save install.menu_shortcut: "));
}

TEST_F(StartUpInProcess, ArgumentsSplitIntoOptionsAndGameWords) {
  ScopedEnv headless("SKARVOLD_HEADLESS", "1");
  const std::string g = Shown(game_);
  const std::string u1 = Shown(dir_ / "u1");
  const std::string u2 = Shown(dir_ / "u2");
  struct Case {
    std::vector<std::string> args;
    std::string commandLine;
    std::string userDir;
  };
  const Case cases[] = {
      {{"gamegauge", "--data", g, "x", "--user-dir", u1, "--data"}, "gamegauge x --data", u1 + "/"},
      {{"--data", g, "--user-dir"}, "--user-dir", Shown(pref_) + "/"},
      {{"--user-dir", u1 + "/", "--user-dir", u2, "--data", Shown(dir_ / "nothing"), "--data", g}, "", u2 + "/"},
  };
  for (const Case& c : cases) {
    Stop();
    fs::remove_all(u1);
    ASSERT_TRUE(Start(c.args)) << c.commandLine;
    EXPECT_EQ(std::string(Host_GetGameCommandLine()), c.commandLine);
    EXPECT_EQ(std::string(Host_GetUserDir()), c.userDir);
    EXPECT_EQ(std::string(Host_GetDataDir()), g + "/");
    EXPECT_TRUE(fs::exists(testsupport::Utf8Path(c.userDir) / "skarvold.log")) << c.userDir;
    EXPECT_TRUE(Contains(ReadText(testsupport::Utf8Path(c.userDir) / "skarvold.ini"), "[video]")) << "template written";
  }
  EXPECT_FALSE(fs::exists(u1)) << "only the last --user-dir is made";
}

// Temporary files a killed save left in the user directory go at the next start; other
// files, even ones that look close, stay.
TEST_F(StartUpInProcess, StaleSaveTemporariesAreRemovedAtStart) {
  ScopedEnv headless("SKARVOLD_HEADLESS", "1");
  const fs::path user = dir_ / "user";
  const std::vector<fs::path> stale = {user / "leaderboards.nlb.4242-0.tmp", user / "Save" / "slot.sav.17-3.tmp",
                                       user / "skarvold.ini.1-12.tmp"};
  const std::vector<fs::path> kept = {user / "notes.tmp", user / "x.4242.tmp", user / "Save" / ".1-2.tmp",
                                      user / "a.b-1.tmp", user / "keep.sav"};
  for (const fs::path& file : stale) fixtures::WriteFile(file, fixtures::FromString("half"));
  for (const fs::path& file : kept) fixtures::WriteFile(file, fixtures::FromString("mine"));
  ASSERT_TRUE(Start({"--user-dir", Shown(user), "--data", Shown(game_)}));
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(Contains(ReadText(user / "skarvold.log"), "Removed 3 temporary files left by an interrupted save"));
}

// A value out of range is named once, in the log and on standard error alike, though
// start-up reads the settings twice (once for the data folder before the log opens).
TEST_F(StartUpInProcess, SettingsOutOfRangeAreNamedOnce) {
  ScopedEnv headless("SKARVOLD_HEADLESS", "1");
  const fs::path user = dir_ / "user";
  WriteText(user / "skarvold.ini", "[video]\nfov = 1e99\nfulscreen = 1\n");
  testing::internal::CaptureStderr();
  const bool started = Start({"--user-dir", Shown(user), "--data", Shown(game_)});
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started) << err;
  const std::string log = ReadText(user / "skarvold.log");
  for (const std::string line : {"settings: video.fov = 1e99 is not a whole number from 30 to 150; using 70\n",
                                 "settings: unknown setting video.fulscreen"}) {
    SCOPED_TRACE(line);
    for (const std::string* text : {&err, &log}) {
      const size_t first = text->find(line);
      EXPECT_NE(first, std::string::npos) << *text;
      EXPECT_EQ(text->find(line, first + 1), std::string::npos) << *text;
    }
  }
}

TEST_F(StartUpInProcess, OlderLayoutMovesUpWithoutReplacingAnything) {
  ScopedEnv headless("SKARVOLD_HEADLESS", "1");
  const fs::path inner = pref_ / "Skarvold";
  WriteText(inner / "skarvold.ini", "[paths]\n; old settings\n");
  WriteText(inner / "saves" / "one.rcs", "save");
  WriteText(inner / "controls.ini", "old controls");
  WriteText(pref_ / "controls.ini", "new controls");
  ASSERT_TRUE(StartPlain());
  EXPECT_TRUE(Contains(ReadText(pref_ / "skarvold.ini"), "; old settings"));
  EXPECT_EQ(ReadText(pref_ / "saves" / "one.rcs"), "save");
  EXPECT_EQ(ReadText(pref_ / "controls.ini"), "new controls");
  EXPECT_EQ(ReadText(inner / "controls.ini"), "old controls");
  EXPECT_FALSE(fs::exists(inner / "skarvold.ini"));

  // With settings in place the inner folder is left alone; emptied, it goes.
  fs::remove(inner / "controls.ini");
  WriteText(inner / "late.txt", "late");
  ASSERT_TRUE(StartPlain());
  EXPECT_EQ(ReadText(inner / "late.txt"), "late");
  fs::remove(pref_ / "skarvold.ini");
  ASSERT_TRUE(StartPlain());
  EXPECT_EQ(ReadText(pref_ / "late.txt"), "late");
  EXPECT_FALSE(fs::exists(inner));
}

TEST_F(StartUpInProcess, UnusableUserDirectoryFails) {
  WriteText(dir_ / "file", "x");
  EXPECT_FALSE(Start({"--user-dir", Shown(dir_ / "file" / "user"), "--data", Shown(game_)}));
  EXPECT_FALSE(Host_WasSetupExited());
}

}  // namespace
