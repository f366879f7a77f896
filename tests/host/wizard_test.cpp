// The first-run setup wizard, driven through the dialog seam: where it looks for a
// complete copy, what it tells the user, what it saves, and how start-up ends with it.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "host/host.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadText;
using testsupport::ScopedEnv;
using testsupport::Shown;


// Replaces the whole file. Binary mode keeps "\n" as one byte on every system, and the temporary
// stream closes at the end of the statement, so the text can be read back as soon as this returns.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- The scripted dialogs ----

constexpr int kExit = 0;
// Button ids as the wizard assigns them; the first test checks that 0 is Exit and 1 is Select
// folder.
constexpr int kSelect = 1;
// Not a button: ScriptedBox turns this answer into a failure to show the box.
constexpr int kNotShown = -100;

// One scripted result of the folder dialog; a cancel carries an empty value.
struct FolderAnswer {
  enum Kind { kChoose, kCancel, kFail } kind;
  std::string value;  // the folder, or the error text of a failure
};

// A copy of what one message box was given, kept so that tests can check it after the wizard has
// returned. Entry i of buttons and entry i of buttonFlags describe the same button.
struct Box {
  SDL_MessageBoxFlags flags;
  std::string title;
  std::string text;
  std::vector<std::pair<int, std::string>> buttons;
  std::vector<SDL_MessageBoxButtonFlags> buttonFlags;
};

// The answers still to be given and the record of what was asked. Answers are taken from the
// front, one for each box or folder dialog.
struct Script {
  std::deque<int> buttons;  // a spent script presses Exit, so no test loops forever
  std::deque<FolderAnswer> folders;
  std::vector<Box> boxes;
  int folderDialogs = 0;
};
// Global because the hook holds plain functions that have no way to reach the fixture. SetUp
// replaces it, so answers left over from one case do not leak into the next.
Script gScript;

// Stands in for SDL's message box. The box is recorded before the answer is looked at, so a box
// that "cannot be shown" still counts in gScript.boxes.
bool ScriptedBox(const SDL_MessageBoxData* data, int* buttonId) {
  Box box{data->flags, data->title, data->message, {}, {}};
  for (int i = 0; i < data->numbuttons; ++i) {
    box.buttons.emplace_back(data->buttons[i].buttonID, data->buttons[i].text);
    box.buttonFlags.push_back(data->buttons[i].flags);
  }
  gScript.boxes.push_back(box);
  const int answer = gScript.buttons.empty() ? kExit : gScript.buttons.front();
  if (!gScript.buttons.empty()) gScript.buttons.pop_front();
  // SDL_SetError returns false, which is also how a real box reports failure; buttonId stays
  // untouched, as no button was pressed.
  if (answer == kNotShown) return SDL_SetError("no display");
  *buttonId = answer;
  return true;
}

// Stands in for SDL's folder dialog and follows its callback rules: a list ending in null for a
// choice, an empty list for a cancel, a null list for an error. The callback runs before this
// function returns, and a spent script cancels.
void ScriptedFolder(void (*callback)(void*, const char* const*, int), void* userdata) {
  ++gScript.folderDialogs;
  FolderAnswer answer{FolderAnswer::kCancel, ""};
  if (!gScript.folders.empty()) {
    answer = gScript.folders.front();
    gScript.folders.pop_front();
  }
  // The pointer refers to the local answer, so the path is valid only during the callback and the
  // receiver has to copy it.
  const char* chosen[] = {answer.value.c_str(), nullptr};
  const char* none[] = {nullptr};
  switch (answer.kind) {
    case FolderAnswer::kChoose:
      callback(userdata, chosen, 0);
      break;
    case FolderAnswer::kCancel:
      callback(userdata, none, 0);
      break;
    case FolderAnswer::kFail:
      // The error must be set before the callback runs, because a null list carries no text and
      // the receiver has to ask SDL for it.
      SDL_SetError("%s", answer.value.c_str());
      callback(userdata, nullptr, -1);
      break;
  }
}

const HostDialogHook kHook{ScriptedFolder, ScriptedBox};

// Every file under a folder with its size and content, to show nothing changed there.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Folders get an entry too, so even a new empty folder would make two snapshots differ.
    files[e.path().lexically_relative(root).string()] = e.is_regular_file() ? ReadText(e.path()) : "<dir>";
  }
  return files;
}

class Wizard : public ::testing::Test {
 protected:
  // Tests with several cases call this again before each one, so it has to undo everything the
  // previous case left: script, exit flag, data folder, configuration and the settings text.
  void SetUp() override {
    gScript = Script{};
    gbSetupExited = false;
    Host_SetDataDir(nullptr);
    Config_Clear();
    // The only data line is commented out. Tests search for "\ndata =", which this text does not
    // contain, so a match proves that the wizard saved a line of its own.
    WriteText(settings_, "[paths]\n; data = /path/to/zeph\n");
    Host_SetMessageBoxHook(&kHook);
  }
  void TearDown() override {
    Host_SetMessageBoxHook(nullptr);
    Host_SetDataDir(nullptr);
    Config_Clear();
    // Folder listings remembered from this test's temporary tree must not answer lookups in the
    // next one.
    GameFile_ClearDirectoryCache();
  }
  // Select folder, then choose `folder`; afterwards the script presses Exit.
  bool RunChoosing(const fs::path& folder) {
    // If the choice is accepted, the wizard returns after this one box. If it is refused, the box
    // that explains why finds the script empty and gets Exit, so a refused folder gives two boxes
    // and a false result.
    gScript.buttons.push_back(kSelect);
    gScript.folders.push_back({FolderAnswer::kChoose, testsupport::PathUtf8(folder)});
    return Host_RunSetupWizard(testsupport::PathUtf8(settings_).c_str());
  }
  // The program prints paths with "/" on every system.
  std::string Real(const fs::path& path) {
    // Resolves links, so the folder must exist or canonical throws. The UTF-8 bytes are copied one
    // by one because u8string has its own character type.
    const std::u8string text = fs::canonical(path).generic_u8string();
    return std::string(text.begin(), text.end()) + "/";
  }

  // Must stay ahead of the next two members, which are initialised from it in declaration order.
  testsupport::TempDir dir_;
  // Resolved first, since the system's temporary folder may itself be a link and the paths would
  // then not compare equal. The settings live beside root_, not in it, so saving them does not
  // change a snapshot of root_.
  const fs::path root_ = fs::canonical(dir_.path()) / "root";
  const fs::path settings_ = dir_ / "user" / "skarvold.ini";
};

TEST_F(Wizard, FindsTheCopyFromItselfInsideOrAbove) {
  const fs::path install = root_ / "a" / "b" / "Game Copy";
  fixtures::WriteSampleGameDir(install);
  const auto before = Snapshot(root_);
  // The choices are the copy itself, a folder in it, a deeper one with a trailing slash, a folder
  // two levels above it, and a path with ".." in it. They must all end at the same install folder.
  for (const fs::path& chosen : {install, install / "FrontEnd", install / "Game" / "BigFiles" / "", root_ / "a",
                                 install / "Sounds" / ".." / "SetupRep"}) {
    // Without a fresh start, the data folder and settings saved for the previous choice would let
    // a choice that did nothing pass.
    SetUp();
    ASSERT_TRUE(RunChoosing(chosen)) << chosen;
    EXPECT_EQ(std::string(Host_GetDataDir()), Shown(install) + "/");
    EXPECT_TRUE(Contains(ReadText(settings_), "\ndata = " + Shown(install) + "/\n")) << ReadText(settings_);
    EXPECT_STREQ(Config_GetString("paths.data", ""), (Shown(install) + "/").c_str());
    EXPECT_FALSE(gbSetupExited);
    // Only the welcome box: a folder that leads to one copy is taken without another question.
    ASSERT_EQ(gScript.boxes.size(), 1u);
  }
  EXPECT_EQ(Snapshot(root_), before) << "nothing is written into the game folder";

  const Box& box = gScript.boxes[0];
  EXPECT_EQ(box.flags, SDL_MESSAGEBOX_INFORMATION);
  EXPECT_EQ(box.title, "Skarvold - Game setup");
  EXPECT_EQ(box.text,
            "Welcome to Skarvold\n\nChoose a folder containing your Brackenfell 2.0 copy for PC.\n"
            "You can also choose a folder inside the installation.\n\n"
            "Your files stay in place. You only need to choose this folder once.");
  EXPECT_EQ(box.buttons, (std::vector<std::pair<int, std::string>>{{0, "Exit"}, {1, "Select folder"}}));
  // Escape presses Exit and Return presses Select folder, in the same order as the buttons above.
  EXPECT_EQ(box.buttonFlags, (std::vector<SDL_MessageBoxButtonFlags>{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                                                      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT}));
}

TEST_F(Wizard, SearchesThreeLevelsDownAndNoFurther) {
  fixtures::WriteSampleGameDir(root_ / "one" / "two" / "three");
  // root_/one/two/three is exactly three levels below the chosen folder, the deepest place that is
  // still searched.
  ASSERT_TRUE(RunChoosing(root_));
  EXPECT_EQ(std::string(Host_GetDataDir()), Shown(root_ / "one" / "two" / "three") + "/");

  SetUp();
  // Moves the copy one level deeper. A folder cannot be renamed into itself, so it is parked in
  // root_/three while an empty "three" is made, and then goes in as "four", at level four.
  fs::rename(root_ / "one" / "two" / "three", root_ / "three");
  fs::create_directories(root_ / "one" / "two" / "three");
  fs::rename(root_ / "three", root_ / "one" / "two" / "three" / "four");
  // "one/.." leads back to root_, so the search must start there and not at "one", from where the
  // copy would be only three levels down.
  EXPECT_FALSE(RunChoosing(Shown(root_) + "/one/.."));
  EXPECT_TRUE(gbSetupExited);
  EXPECT_STREQ(Host_GetDataDir(), "");
  // The welcome box, then the warning, on which the spent script presses Exit. That press is what
  // sets the exit flag.
  ASSERT_EQ(gScript.boxes.size(), 2u);
  EXPECT_EQ(gScript.boxes[1].flags, SDL_MESSAGEBOX_WARNING);
  EXPECT_EQ(gScript.boxes[1].text,
            "No complete game installation was found in or near this folder.\n"
            "Required files missing from the selected folder:\n- Game/Bigfiles/common.bfl\n- FrontEnd/common.bfl"
            "\n- Sounds/surface.bfl\n- CountrySpecific/\n- SetupRep/\n\n"
            "Select the folder of a complete PC installation.\n"
            "Files on a CD or ISO may need to be installed or extracted first.");
}

TEST_F(Wizard, HiddenFoldersAreNotSearched) {
  // The copy is only two levels down, within reach of the search, so it is the leading dot alone
  // that keeps it from being found.
  fixtures::WriteSampleGameDir(root_ / ".hidden" / "copy");
  EXPECT_FALSE(RunChoosing(root_));
  EXPECT_STREQ(Host_GetDataDir(), "");
  ASSERT_EQ(gScript.boxes.size(), 2u);
  EXPECT_TRUE(Contains(gScript.boxes[1].text, "No complete game installation was found"));
}

TEST_F(Wizard, SeveralCopiesAreListedAndTheUserPicksAgain) {
  // Made in an order that is neither sorted nor uniform in case. The box must list a, b, c, D:
  // sorted without regard to case, as "D" would otherwise come first, and cut after four, so "e"
  // is left out.
  for (const char* name : {"e", "D", "c", "b", "a"}) fixtures::WriteSampleGameDir(root_ / name);
  gScript.buttons = {kSelect, kSelect};
  gScript.folders = {{FolderAnswer::kChoose, Shown(root_)}, {FolderAnswer::kChoose, Shown(root_ / "c")}};
  ASSERT_TRUE(Host_RunSetupWizard(testsupport::PathUtf8(settings_).c_str()));
  EXPECT_EQ(std::string(Host_GetDataDir()), Shown(root_ / "c") + "/");
  // The warning has its own Select folder button and takes the place of a second welcome: box one
  // leads to root_, box two to "c", and no third box follows.
  ASSERT_EQ(gScript.boxes.size(), 2u);
  const std::string r = Shown(root_);
  EXPECT_EQ(gScript.boxes[1].text, "More than one game installation was found in this folder:\n\n- " + r + "/a/\n- " + r +
                                       "/b/\n- " + r + "/c/\n- " + r +
                                       "/D/\n\nSelect the installation you want to use, or a folder inside it.");
  EXPECT_EQ(gScript.boxes[1].flags, SDL_MESSAGEBOX_WARNING);
}

// A copy reached through links is searched once, so it is not "more than one".
TEST_F(Wizard, FolderReachedTwiceCountsOnce) {
  SKV_SKIP_ON_WINDOWS("directory links need a privilege there");
  fixtures::WriteSampleGameDir(root_ / "real");
  // Three links: a second name for the copy, a loop from inside the copy back to the root, and a
  // way up from a sibling folder. A search that did not recognise folders it had already seen
  // would count the copy more than once.
  fs::create_directory_symlink(root_ / "real", root_ / "alias");
  fs::create_directory_symlink(root_, root_ / "real" / "Game" / "loop");
  fs::create_directories(root_ / "z");
  fs::create_directory_symlink(root_, root_ / "z" / "up");
  ASSERT_TRUE(RunChoosing(root_));
  // The resolved name is kept, not "alias", although both lead to the same files.
  EXPECT_EQ(std::string(Host_GetDataDir()), Real(root_ / "real"));
  EXPECT_EQ(gScript.boxes.size(), 1u);
}

TEST_F(Wizard, LeavingEndsWithTheExitFlag) {
  // The exit flag separates a user who chose to leave from a box that could not be shown. In the
  // last case Select opens the folder dialog once, the missing folder calls for a second box, and
  // that box fails.
  struct Case {
    const char* what;
    std::deque<int> buttons;
    std::deque<FolderAnswer> folders;
    bool exited;
    int folderDialogs;
  };
  const Case cases[] = {
      {"Exit", {kExit}, {}, true, 0},
      {"box closed", {-1}, {}, true, 0},
      {"dialog cancelled", {kSelect}, {{FolderAnswer::kCancel, ""}}, true, 1},
      {"box cannot be shown", {kNotShown}, {}, false, 0},
      {"box cannot be shown later", {kSelect, kNotShown}, {{FolderAnswer::kChoose, "/nonexistent-folder"}}, false, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    // Set after SetUp, which clears the script.
    gScript.buttons = c.buttons;
    gScript.folders = c.folders;
    EXPECT_FALSE(Host_RunSetupWizard(testsupport::PathUtf8(settings_).c_str())) << c.what;
    EXPECT_EQ(Host_WasSetupExited(), c.exited) << c.what;
    EXPECT_EQ(gScript.folderDialogs, c.folderDialogs) << c.what;
    EXPECT_STREQ(Host_GetDataDir(), "") << c.what;
  }
}

TEST_F(Wizard, FailedDialogExplainsTheManualWay) {
  // "error" is what the dialog reports and "said" is how the box must open. An empty error gets a
  // general sentence, and SDL's message about unsupported drivers is replaced as a whole.
  struct Case {
    std::string error;
    std::string said;
  };
  const Case cases[] = {
      {"portal gone", "The folder selector could not be opened.\n\nportal gone"},
      {"", "The folder selector could not be opened.\n\nThe folder selector is unavailable."},
      // SDL's own wording when no dialog program exists becomes plain words.
      {"File dialog driver unsupported (supported values are portal, zenity)",
       "No folder dialog is available on this system (it needs zenity or a desktop portal)."},
  };
  for (const Case& c : cases) {
    SetUp();
    gScript.buttons = {kSelect};
    gScript.folders = {{FolderAnswer::kFail, c.error}};
    EXPECT_FALSE(Host_RunSetupWizard(testsupport::PathUtf8(settings_).c_str()));
    // After the failure the wizard shows a box again and does not give up at once; the spent
    // script then leaves through Exit.
    ASSERT_EQ(gScript.boxes.size(), 2u);
    EXPECT_EQ(gScript.boxes[1].text, c.said + "\n\nStart Skarvold with --data <folder>, or set data = <folder> under "
                                              "[paths] in:\n" + settings_.string());
    EXPECT_EQ(gScript.boxes[1].flags, SDL_MESSAGEBOX_WARNING);
  }
}

TEST_F(Wizard, UnsavableLocationIsExplainedAndNothingIsSet) {
  SKV_SKIP_ON_WINDOWS("needs a file size limit (setrlimit)");
  fixtures::WriteSampleGameDir(root_ / "copy");
  fixtures::WriteSampleGameDir(root_ / "line\nbreak");
  struct Case {
    fs::path chosen;
    // With a limit of 40 bytes the settings text as it stands, 8 + 23 = 31 bytes, would fit, but
    // not with a data line added. The other case gets a megabyte, so there only the line break can
    // stop the save.
    bool blockSave;
    std::string error;
  };
  const Case cases[] = {
      {root_ / "copy", true, "File too large"},
      {root_ / "line\nbreak", false, "The folder name contains a line break"},
  };
  for (const Case& c : cases) {
    SetUp();
    // The disk is full (a file-size limit, which root does not bypass), in a child
    // so the limit stays there.
    const int result = testsupport::RunWithFileSizeLimit(c.blockSave ? 40 : 1 << 20, [&] {
      // This runs in the child, where a failed EXPECT would not reach the parent's results, so the
      // exit code tells which check failed: 1 for the outcome, 2 for the opening sentence, 3 for
      // the reason and the file named.
      if (RunChoosing(c.chosen) || *Host_GetDataDir() || gScript.boxes.size() != 2) return 1;
      const std::string& text = gScript.boxes[1].text;
      if (text.rfind("The game folder is valid, but its location could not be saved.\n\n", 0) != 0) return 2;
      return Contains(text, c.error + "\n\nCheck that this settings file is writable:\n" + settings_.string()) ? 0 : 3;
    });
    EXPECT_EQ(result, 0) << c.chosen;
    // Read in the parent after the child has ended: a save that fails must leave the old settings
    // whole, not cut short or emptied.
    EXPECT_EQ(ReadText(settings_), "[paths]\n; data = /path/to/zeph\n");
  }
}

// A copy that holds the user directory is never taken: saving it would have the
// program write into the game folder from then on.
TEST_F(Wizard, CopyHoldingTheUserDirectoryIsRefused) {
  const fs::path install = root_ / "copy";
  fixtures::WriteSampleGameDir(install);
  // The settings file itself stays outside the copy, so a refusal can come only from the user
  // directory set here.
  Host_SetUserDir((Shown(install) + "/Saves/").c_str());
  EXPECT_FALSE(RunChoosing(install));
  // Reset ahead of the checks, because a fatal one leaves the test early and Wizard's TearDown
  // does not touch the user directory.
  Host_SetUserDir(nullptr);
  EXPECT_STREQ(Host_GetDataDir(), "");
  EXPECT_EQ(ReadText(settings_), "[paths]\n; data = /path/to/zeph\n");
  ASSERT_EQ(gScript.boxes.size(), 2u);
  EXPECT_EQ(gScript.boxes[1].text, "The game folder " + Shown(install) + "/ holds Skarvold's user directory:\n" +
                                       Shown(install) + "/Saves/\n\nThe game folder is never written to. Start "
                                       "Skarvold with --user-dir naming a folder outside it.");
}

// ---- Through start-up ----


// No candidate holds the game: the working folder is an empty one of the test's.
class WizardStartUp : public Wizard {
 protected:
  void SetUp() override {
    Wizard::SetUp();
    // Remembered before the change of folder. A second SetUp in the same test would record "work"
    // here, so tests in this class reset only the script between cases.
    oldCwd_ = fs::current_path();
    fs::create_directories(dir_ / "work");
    fs::current_path(dir_ / "work");
  }
  void TearDown() override {
    // Leaves the temporary tree before it is removed, as some systems refuse to delete a folder
    // that is in use as the working folder.
    fs::current_path(oldCwd_);
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    Host_SetUserDir(nullptr);
    Wizard::TearDown();
  }
  // The user folder is the one that holds settings_, so start-up reads the file that SetUp wrote.
  std::vector<std::string> Args() { return {"skarvold", "--user-dir", (dir_ / "user").string()}; }
  // Sets the video driver again each time: SDL_Quit forgets hints.
  static std::vector<char*> Argv(std::vector<std::string>& args) {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must outlive the result and stay unchanged
    // while it is in use.
    for (auto& a : args) argv.push_back(a.data());
    // argv ends in a null pointer as main's does; the count passed along is args.size(), which
    // leaves it out.
    argv.push_back(nullptr);
    return argv;
  }

  fs::path oldCwd_;
  // Keeps a SKARVOLD_DATA set in the developer's environment from supplying a folder, which would
  // keep the wizard from appearing.
  ScopedEnv data_{"SKARVOLD_DATA", std::nullopt};
};

TEST_F(WizardStartUp, ExitButtonEndsTheProgramWithZero) {
  struct Case {
    int button;
    int exitCode;
  };
  // Pressing Exit is a normal end and gives 0; a box that cannot be shown gives 1, so that a
  // caller can tell that start-up failed.
  for (const Case& c : {Case{kExit, 0}, Case{kNotShown, 1}}) {
    gScript = Script{};
    gScript.buttons = {c.button};
    auto args = Args();
    auto argv = Argv(args);
    EXPECT_EQ(Host_Main(static_cast<int>(args.size()), argv.data()), c.exitCode);
    EXPECT_EQ(gScript.boxes.size(), 1u);
  }
  // Neither way out may save a folder; the commented line "; data =" does not match this search.
  EXPECT_FALSE(Contains(ReadText(dir_ / "user" / "skarvold.ini"), "\ndata ="));
}

TEST_F(WizardStartUp, FoundFolderIsUsedAndRememberedForTheNextStart) {
  fixtures::WriteSampleGameDir(root_ / "copy");
  gScript.buttons = {kSelect};
  gScript.folders = {{FolderAnswer::kChoose, Shown(root_)}};
  auto args = Args();
  auto argv = Argv(args);
  ASSERT_TRUE(Host_StartUp(static_cast<int>(args.size()), argv.data()));
  EXPECT_EQ(std::string(Host_GetDataDir()), Shown(root_ / "copy") + "/");
  EXPECT_TRUE(Contains(ReadText(dir_ / "user" / "skarvold.log"), "game data: " + Shown(root_ / "copy") + "/\n"));
  // The second start has to find the folder through the saved settings, not through state left in
  // memory by the first.
  Host_ShutDown();

  // With an empty script a wizard that came up again would get Exit and the start would fail, so
  // success here means that nobody was asked.
  gScript = Script{};
  argv = Argv(args);
  ASSERT_TRUE(Host_StartUp(static_cast<int>(args.size()), argv.data()));
  EXPECT_TRUE(gScript.boxes.empty());
  EXPECT_EQ(std::string(Host_GetDataDir()), Shown(root_ / "copy") + "/");
  Host_ShutDown();
}

}  // namespace
