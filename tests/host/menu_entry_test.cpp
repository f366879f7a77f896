#if defined(_WIN32)
#include <gtest/gtest.h>

// The desktop entry is the Linux (freedesktop) menu; Windows has the Start-menu link, with its own test.
TEST(DesktopEntryOnWindows, Skipped) { GTEST_SKIP() << "not on Windows: the desktop entry is Linux-only (the freedesktop menu); the Start-menu link has its own test"; }
#else
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/host.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadText;
using testsupport::ScopedEnv;


// The value of one key of the desktop entry ("" when absent).
std::string EntryValue(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

// Undoes the entry's escaping of a single quoted Exec argument.
std::string UnquoteExec(const std::string& value) {
  std::string unescaped;  // the string rule: "\\" is one backslash
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    unescaped += value[i];
  }
  if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') return "not quoted: " + value;
  std::string argument;  // the quoting rule, then "%%"
  for (size_t i = 1; i + 1 < unescaped.size(); ++i) {
    if (unescaped[i] == '\\' || (unescaped[i] == '%' && unescaped[i + 1] == '%')) ++i;
    argument += unescaped[i];
  }
  return argument;
}

// desktop-file-validate's full path from PATH (the runner does not search it).
std::string Validator() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path && *path ? path : "/usr/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / "desktop-file-validate";
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "desktop-file-validate (not found in PATH)";
}

// The validator's verdict on an entry: empty when it is accepted without errors.
std::string ValidationProblems(const fs::path& entry) {
  const auto check = testsupport::RunProgram(Validator(), {entry.string()});
  if (check.exitCode == 0 && check.out.find("error") == std::string::npos) return {};
  return "exit " + std::to_string(check.exitCode) + ": " + check.out;
}

std::string OwnProgram() { return fs::read_symlink("/proc/self/exe").string(); }


// Every test writes under its own XDG_DATA_HOME, never into the real home.
class MenuEntryTest : public ::testing::Test {
 protected:
  fs::path EntryPath() const { return temp_.path() / "applications" / "skarvold.desktop"; }

  testsupport::TempDir temp_;
  ScopedEnv dataHome_{"XDG_DATA_HOME", temp_.path().string().c_str()};
};

TEST_F(MenuEntryTest, CreatesAValidEntryAndRemovesIt) {
  ASSERT_TRUE(Host_HasMenuEntrySupport());
  EXPECT_STREQ(Host_GetMenuPlaceName(), "the applications menu");
  EXPECT_EQ(fs::path(Host_GetMenuEntryPath()), EntryPath());

  EXPECT_TRUE(Host_SetMenuEntry(0)) << SDL_GetError();  // nothing there yet counts as removed
  EXPECT_FALSE(Host_HasMenuEntry());

  ASSERT_TRUE(Host_SetMenuEntry(1)) << SDL_GetError();
  ASSERT_TRUE(Host_HasMenuEntry());
  const std::string text = ReadText(EntryPath());
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
  EXPECT_EQ(EntryValue(text, "Name"), "Skarvold");
  EXPECT_EQ(EntryValue(text, "Comment"), "Brackenfell 2.0 (needs the original game files)");
  EXPECT_EQ(UnquoteExec(EntryValue(text, "Exec")), OwnProgram());
  EXPECT_EQ(EntryValue(text, "Path"), fs::path(OwnProgram()).parent_path().string());

  EXPECT_EQ(ValidationProblems(EntryPath()), "");

  EXPECT_TRUE(Host_SetMenuEntry(0)) << SDL_GetError();
  EXPECT_FALSE(Host_HasMenuEntry());
  EXPECT_TRUE(Host_SetMenuEntry(0)) << SDL_GetError();
}

TEST_F(MenuEntryTest, CreatingAgainRepointsTheEntry) {
  fs::create_directories(EntryPath().parent_path());
  std::ofstream(EntryPath()) << "[Desktop Entry]\nType=Application\nName=Skarvold\nExec=\"/old/place/skarvold\"\n";
  ASSERT_TRUE(Host_SetMenuEntry(1)) << SDL_GetError();
  ASSERT_TRUE(Host_SetMenuEntry(1)) << SDL_GetError();
  EXPECT_EQ(UnquoteExec(EntryValue(ReadText(EntryPath()), "Exec")), OwnProgram());
  // One entry and no leftovers beside it.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(EntryPath().parent_path())) files += entry.exists() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

TEST_F(MenuEntryTest, FolderFromHomeOrNone) {
  const std::string home = (temp_.path() / "home").string();
  {
    // A relative XDG_DATA_HOME is ignored.
    ScopedEnv relative("XDG_DATA_HOME", "relative/data");
    ScopedEnv homeEnv("HOME", home.c_str());
    EXPECT_EQ(fs::path(Host_GetMenuEntryPath()), fs::path(home) / ".local/share/applications/skarvold.desktop");
    ASSERT_TRUE(Host_SetMenuEntry(1)) << SDL_GetError();
    EXPECT_TRUE(fs::is_regular_file(fs::path(home) / ".local/share/applications/skarvold.desktop"));
  }
  {
    ScopedEnv noData("XDG_DATA_HOME", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    EXPECT_FALSE(Host_HasMenuEntrySupport());
    EXPECT_FALSE(Host_SetMenuEntry(1));
    EXPECT_STREQ(SDL_GetError(), "The applications menu folder was not found");
    EXPECT_FALSE(Host_HasMenuEntry());
  }
}

TEST_F(MenuEntryTest, RemovalFailureIsReported) {
  fs::create_directories(EntryPath() / "inside");  // a folder with content cannot be removed as the entry
  EXPECT_FALSE(Host_SetMenuEntry(0));
  EXPECT_STRNE(SDL_GetError(), "");
}

// Run in a child process by MovedProgramGetsAQuotedEntry, from a copy of this program.
TEST_F(MenuEntryTest, ChildCreatesEntry) {
  const char* target = std::getenv("SKARVOLD_TEST_MENU_CHILD");
  if (!target) GTEST_SKIP() << "runs only as the child of MovedProgramGetsAQuotedEntry";
  ScopedEnv dataHome("XDG_DATA_HOME", target);
  ASSERT_TRUE(Host_SetMenuEntry(1)) << SDL_GetError();
}

TEST_F(MenuEntryTest, MovedProgramGetsAQuotedEntry) {
  // A folder name with every character the Exec quoting has to protect.
  const fs::path folder = temp_.path() / "we\"ird $HOME `b` 100% \\s 'q'";
  fs::create_directories(folder);
  const fs::path copy = folder / "skarvold-test";
  fs::copy_file(OwnProgram(), copy);
  fs::permissions(copy, fs::perms::owner_all);

  const std::string target = (temp_.path() / "child").string();
  const auto run = testsupport::RunProgram(copy.string(), {"--gtest_filter=MenuEntryTest.ChildCreatesEntry"},
                                           {{"SKARVOLD_TEST_MENU_CHILD", target}}, 120);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const fs::path entry = fs::path(target) / "applications" / "skarvold.desktop";
  const std::string text = ReadText(entry);
  EXPECT_EQ(UnquoteExec(EntryValue(text, "Exec")), copy.string()) << text;

  EXPECT_EQ(ValidationProblems(entry), "");
}

// Start-up's question, answered through the dialog hook.
struct Answer {
  bool shown;
  int buttonId;
};
Answer gAnswer;
std::string gAskedTitle;
std::string gAskedText;
std::string gButtons;

bool AnswerBox(const SDL_MessageBoxData* data, int* buttonId) {
  gAskedTitle = data->title;
  gAskedText = data->message;
  gButtons.clear();
  for (int i = 0; i < data->numbuttons; ++i) {
    const SDL_MessageBoxButtonData& b = data->buttons[i];
    gButtons += std::string(b.text) + ":" + std::to_string(b.buttonID) +
                ((b.flags & SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT) ? ":esc" : "") +
                ((b.flags & SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) ? ":ret" : "") + " ";
  }
  if (gAnswer.shown) *buttonId = gAnswer.buttonId;
  return gAnswer.shown;
}
const HostDialogHook kHook{nullptr, AnswerBox};

TEST_F(MenuEntryTest, QuestionRecordsTheAnswer) {
  Host_SetMessageBoxHook(&kHook);
  const fs::path ini = temp_.path() / "skarvold.ini";
  struct Case {
    Answer answer;
    bool asked;           // the box was shown
    const char* recorded; // menu_shortcut in the file afterwards, "" for none
    bool entry;
  };
  const Case cases[] = {
      {{false, 1}, false, "", false},  // no box: nothing recorded, asked again next time
      {{true, 0}, true, "0", false},   // No or Escape
      {{true, -1}, true, "0", false},  // closed otherwise
      {{true, 1}, true, "1", true},    // Add
  };
  for (const Case& c : cases) {
    Config_Clear();
    std::ofstream(ini) << "[video]\nvsync = 1\n";
    gAnswer = c.answer;
    EXPECT_EQ(Host_AskMenuEntry(ini.string().c_str()), c.asked);
    const std::string text = ReadText(ini);
    if (*c.recorded) {
      EXPECT_NE(text.find(std::string("[install]\nmenu_shortcut = ") + c.recorded + "\n"), std::string::npos) << text;
      EXPECT_STREQ(Config_GetString("install.menu_shortcut", ""), c.recorded);
    } else {
      EXPECT_EQ(text, "[video]\nvsync = 1\n");
      EXPECT_EQ(Config_GetString("install.menu_shortcut", nullptr), nullptr);
    }
    EXPECT_EQ(Host_HasMenuEntry(), c.entry);
  }
  EXPECT_EQ(gAskedTitle, "Skarvold");
  EXPECT_EQ(gAskedText,
            "Add Skarvold to the applications menu?\n\nYou can then start the game from there like your other "
            "programs.\n\nTo remove it later, set menu_shortcut = 0 in:\n" + ini.string());
  EXPECT_EQ(gButtons, "No:0:esc Add:1:ret ");
  Host_SetMessageBoxHook(nullptr);
  Config_Clear();
}

}  // namespace
#endif  // _WIN32
