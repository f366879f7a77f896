// Start-up: SDL, the arguments, the user directory, the host log, the settings file,
// the game data folder and the menu entry, in that order, before anything of the game.
#include "host/startup.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/dialog_signals.h"
#include "host/host.h"
#include "host/userdir.h"
#include "host/wizard.h"

namespace {

namespace fs = std::filesystem;

std::string gsDataDir;
std::string gsUserDir;
std::string gsGameCommandLine;

constexpr const char* kSettingsFileName = "skarvold.ini";
constexpr const char* kLogFileName = "skarvold.log";
constexpr const char* kOlderLayoutFolder = "Skarvold";

// Checked in this order; the missing ones are listed in it.
constexpr const char* kRequiredFiles[] = {"Game/Bigfiles/common.bfl", "FrontEnd/common.bfl", "Sounds/surface.bfl"};
constexpr const char* kRequiredFolders[] = {"CountrySpecific", "SetupRep"};

std::string WithSlash(std::string dir) {
#if defined(_WIN32)
  // One separator in every path the program prints; Windows takes "/" as well.
  std::replace(dir.begin(), dir.end(), '\\', '/');
#endif
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}


std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool IsDirectory(const std::string& path) {
  SDL_PathInfo info;
  return SDL_GetPathInfo(path.c_str(), &info) && info.type == SDL_PATHTYPE_DIRECTORY;
}

// Older versions kept everything in a "Skarvold" folder inside the preference folder.
// Runs before the host log is open: its messages reach standard error only.
void MigrateOlderLayout(const std::string& prefDir) {
  SDL_PathInfo info;
  if (SDL_GetPathInfo((prefDir + kSettingsFileName).c_str(), &info)) return;
  const std::string innerText = prefDir + kOlderLayoutFolder;
  if (!IsDirectory(innerText)) return;

  const fs::path pref = Host_PathFromUtf8(prefDir);
  const fs::path inner = Host_PathFromUtf8(innerText);
  std::vector<fs::path> entries;
  std::error_code ec;
  for (auto it = fs::directory_iterator(inner, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path());
  for (const fs::path& from : entries) {
    // Whatever is already in the preference folder wins; an entry that cannot be
    // checked counts as present.
    std::error_code statusError;
    if (fs::symlink_status(pref / from.filename(), statusError).type() != fs::file_type::not_found) continue;
    std::error_code moveError;
    fs::rename(from, pref / from.filename(), moveError);
    if (moveError) std::fprintf(stderr, "Cannot move %s: %s\n", Utf8Of(from).c_str(), moveError.message().c_str());
  }
  std::error_code removeError;
  fs::remove(inner, removeError);  // only goes when empty
}

// The question's answer, seen on its way back through the dialog seam: the settings
// store must hold it even when the settings file could not take it.
struct MenuQuestion {
  const HostDialogHook* inner = nullptr;
  bool answered = false;
  int buttonId = -1;
};
MenuQuestion gsMenuQuestion;

bool ShowMenuQuestion(const SDL_MessageBoxData* data, int* buttonId) {
  const HostDialogHook* inner = gsMenuQuestion.inner;
  const bool shown = (inner && inner->showMessageBox) ? inner->showMessageBox(data, buttonId)
                                                      : Host_ShowSystemMessageBox(data, buttonId);
  if (shown && !gsMenuQuestion.answered) {
    gsMenuQuestion.answered = true;
    gsMenuQuestion.buttonId = *buttonId;
  }
  return shown;
}

void AskMenuEntry(const std::string& settingsPath) {
  gsMenuQuestion = MenuQuestion{Host_GetMessageBoxHook(), false, -1};
  const HostDialogHook capture{gsMenuQuestion.inner ? gsMenuQuestion.inner->showFolderDialog : nullptr,
                               ShowMenuQuestion};
  Host_SetMessageBoxHook(&capture);
  const bool shown = Host_AskMenuEntry(settingsPath.c_str());
  Host_SetMessageBoxHook(gsMenuQuestion.inner);
  if (shown && gsMenuQuestion.answered && !Config_GetString("install.menu_shortcut")) {
    Config_SetStoreValue("install.menu_shortcut", gsMenuQuestion.buttonId == 1 ? "1" : "0");
  }
}

// A run with its own user directory (tests, portable use) or without a person at the
// screen leaves the user's menu alone.
void SyncMenuEntry(bool userDirGiven, const std::string& settingsPath) {
  if (userDirGiven) return;
  const char* headless = SDL_getenv("SKARVOLD_HEADLESS");
  if (headless && headless[0] != '0') return;
  if (!Host_HasMenuEntrySupport()) return;
  if (Config_GetString("install.menu_shortcut")) {
    // Every start, so the entry follows the setting and the program's current place.
    const uint8_t create = Config_GetInt("install.menu_shortcut") != 0 ? 1 : 0;
    if (!Host_SetMenuEntry(create)) Log_Print("menu entry: %s", SDL_GetError());
    return;
  }
  AskMenuEntry(settingsPath);
}

// The command line: the two options, as "--name VALUE" or "--name=VALUE" (the last of
// each wins), and the game's words. An option that is the last word, with nothing
// after it, is a game word; an empty value is refused.
struct Arguments {
  const char* userDir = nullptr;
  const char* data = nullptr;
  std::string gameWords;
  std::string error;
};

Arguments ParseArguments(int argc, char** argv) {
  Arguments args;
  struct Option {
    const char* name;
    const char* Arguments::*slot;
  };
  static constexpr Option kOptions[] = {{"--user-dir", &Arguments::userDir}, {"--data", &Arguments::data}};
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i] ? argv[i] : "";
    const Option* matched = nullptr;
    const char* value = nullptr;
    for (const Option& option : kOptions) {
      const size_t n = std::strlen(option.name);
      if (std::strncmp(word, option.name, n) != 0) continue;
      if (word[n] == '=') {
        value = word + n + 1;
      } else if (word[n] == '\0' && i + 1 < argc) {
        value = argv[++i] ? argv[i] : "";
      } else {
        continue;
      }
      matched = &option;
      break;
    }
    const bool optionName = std::strcmp(word, "--user-dir") == 0 || std::strcmp(word, "--data") == 0;
    if (!matched && !optionName && std::strncmp(word, "--", 2) == 0 && word[2] != '\0') {
      // The game's own words never start with "--": a mistyped option would pass unseen.
      std::fprintf(stderr,
                   "Unknown option %s (ignored); the options are --user-dir DIR and --data DIR, see --help\n", word);
      continue;
    }
    if (!matched) {
      if (!args.gameWords.empty()) args.gameWords += ' ';
      args.gameWords += word;
      continue;
    }
    if (!*value && args.error.empty())
      args.error = std::string(matched->name) + " needs a folder, but its value is empty";
    args.*(matched->slot) = value;
  }
  return args;
}

// Why a folder cannot serve, or empty when it can be listed.
std::string FolderProblem(const std::string& folder) {
  std::error_code ec;
  const fs::path path = Host_PathFromUtf8(folder);
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return "does not exist";
  if (ec) return "cannot be read (" + ec.message() + ")";
  if (status.type() != fs::file_type::directory) return "is not a folder";
  fs::directory_iterator listing(path, ec);
  if (ec) return "cannot be read (" + ec.message() + ")";
  return {};
}

// The installation check in one line: empty when complete.
std::string Shortcoming(const std::string& folder) {
  std::string problem = FolderProblem(folder);
  if (!problem.empty()) return problem;
  const std::string missing = Host_FindMissingGameFiles(WithSlash(folder).c_str());
  if (missing.empty()) return {};
  std::string list;
  for (size_t at = 0; (at = missing.find("\n- ", at)) != std::string::npos;) {
    at += 3;
    const size_t end = missing.find('\n', at);
    if (!list.empty()) list += ", ";
    list += missing.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return "lacks " + list;
}

struct Candidate {
  std::string folder;
  const char* source;
  bool named;  // the user named it (environment, settings): its failure is worth telling
};

// The first candidate with a complete installation, with "/" appended; empty for none.
// What was tried goes to `notes` for the log: every place when none qualified, else
// the places the user named that did not.
std::string FirstCompleteCandidate(const std::vector<Candidate>& candidates, std::vector<std::string>* notes) {
  std::vector<std::string> failures;
  std::vector<std::string> namedFailures;
  for (const Candidate& candidate : candidates) {
    if (candidate.folder.empty()) continue;
    const std::string why = Shortcoming(candidate.folder);
    if (why.empty()) {
      const std::string folder = WithSlash(candidate.folder);
      for (const std::string& line : namedFailures) notes->push_back("game data: " + line + "; using " + folder);
      return folder;
    }
    const std::string line = candidate.folder + " (" + candidate.source + ") " + why;
    failures.push_back(line);
    if (candidate.named) namedFailures.push_back(line);
  }
  std::string text = "game data: no complete game folder found; places tried:";
  for (const std::string& line : failures) text += "\n- " + line;
  notes->push_back(text);
  return {};
}

// Messages before the log is open reach standard error only.
bool FailEarly(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  Host_ShutDown();
  return false;
}

// The user directory named on the command line, or the per-user folder SDL gives.
bool SettleUserDir(const char* userDirArg) {
  if (userDirArg) {
    gsUserDir = WithSlash(userDirArg);
    return true;
  }
#if defined(_WIN32)
  // %APPDATA% names the folder SDL asks the shell for; honouring it lets a caller
  // (a test run, a portable install) move the per-user folder elsewhere.
  if (const char* appData = SDL_getenv("APPDATA"); appData && *appData) {
    gsUserDir = WithSlash(WithSlash(appData) + "Skarvold");
    if (!SDL_CreateDirectory(gsUserDir.c_str()))
      return FailEarly("Cannot create user directory " + gsUserDir + ": " + SDL_GetError());
    MigrateOlderLayout(gsUserDir);
    return true;
  }
#endif
  char* pref = SDL_GetPrefPath("", "Skarvold");
  if (!pref) {
    // The working folder would do no better: it may be the game folder itself.
    return FailEarly(std::string("There is no per-user folder to write settings and saves to (") + SDL_GetError() +
                     "); name one with --user-dir DIR");
  }
  gsUserDir = WithSlash(pref);
  SDL_free(pref);
  MigrateOlderLayout(gsUserDir);
  return true;
}

// Creates the user directory, takes its lock and opens the host log, in that order: a
// second program on the same directory must not truncate the first one's log.
bool PrepareUserDir(bool named) {
  if (named && !SDL_CreateDirectory(gsUserDir.c_str()))
    return FailEarly(std::string("Cannot create user directory: ") + SDL_GetError());
  bool taken = false;
  switch (Host_LockUserDir(gsUserDir)) {
    case UserDirLock::kTaken:
      taken = true;
      break;
    case UserDirLock::kHeldElsewhere:
      return FailEarly("Skarvold is already running with the user directory " + gsUserDir +
                       "\nClose it first, or give this one another folder with --user-dir DIR");
    case UserDirLock::kUnavailable:
      // Nothing can be saved there either, so two programs cannot spoil each other's files.
      std::fprintf(stderr, "Cannot write to the user directory %s: %s\n", gsUserDir.c_str(), SDL_GetError());
      break;
  }
  const std::string logPath = gsUserDir + kLogFileName;
  errno = 0;
  if (!Log_Open(logPath.c_str()))
    std::fprintf(stderr, "Cannot open the log %s: %s\n", logPath.c_str(), std::strerror(errno ? errno : EIO));
  // Ours alone now: a temporary file in it is what a save cut short left.
  if (const int stale = taken ? Host_RemoveStaleTemporaries(gsUserDir.c_str()) : 0)
    Log_Print("Removed %d temporary file%s left by an interrupted save", stale, stale == 1 ? "" : "s");
  return true;
}

void LoadSettings(const std::string& settingsPath) {
  if (!Config_WriteTemplate(gsUserDir.c_str()))
    Log_Print("Cannot write the settings file %s: %s", settingsPath.c_str(), SDL_GetError());
  if (!Config_Read(gsUserDir.c_str()))
    Log_Print("Cannot read the settings file %s: %s; the defaults apply", settingsPath.c_str(), SDL_GetError());
}

}  // namespace

const char* Host_GetDataDir() { return gsDataDir.c_str(); }
const char* Host_GetUserDir() { return gsUserDir.c_str(); }
const char* Host_GetGameCommandLine() { return gsGameCommandLine.c_str(); }
void Host_SetUserDir(const char* dir) {
  gsUserDir = dir ? dir : "";
  GameFile_SetRoots(gsUserDir.c_str(), gsDataDir.c_str());
}
void Host_SetDataDir(const char* dir) {
  gsDataDir = dir ? dir : "";
  GameFile_SetRoots(gsUserDir.c_str(), gsDataDir.c_str());
}
bool Host_WasSetupExited() { return gbSetupExited; }

std::string Host_FindMissingGameFiles(const char* folder) {
  const std::string root = folder ? folder : "";
  std::string missing;
  GameFile_ComponentList components;
  std::string real;
  for (const char* file : kRequiredFiles) {
    GameFile_SplitPath(&components, file);
    GameFile_ResolveUnder(&real, root, components);
    SDL_PathInfo info;
    const bool present =
        !real.empty() && SDL_GetPathInfo(real.c_str(), &info) && info.type == SDL_PATHTYPE_FILE && info.size > 0;
    if (!present) missing += std::string("\n- ") + file;
  }
  for (const char* name : kRequiredFolders) {
    GameFile_SplitPath(&components, name);
    GameFile_ResolveUnder(&real, root, components);
    const bool present = !real.empty() && IsDirectory(real) && !GameFile_GetListing(real + "/").empty();
    if (!present) missing += std::string("\n- ") + name + "/";
  }
  return missing;
}

bool Host_StartUp(int argc, char** argv) {
  gsDataDir.clear();
  gsUserDir.clear();
  gsGameCommandLine.clear();
  gbSetupExited = false;
  Host_ClearDialogInterrupt();
  Config_Clear();
  GameFile_ClearDirectoryCache();
  SDL_SetAppMetadata("Skarvold", nullptr, "org.skarvold.skarvold");

  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    // Most often there is no display: say how to run without one.
    std::fprintf(stderr,
                 "With no display, run without a window: SKARVOLD_HEADLESS=1 SDL_VIDEO_DRIVER=offscreen skarvold "
                 "--data DIR\n(DIR is the data folder of the installed game; see docs/USAGE.md)\n");
    return false;
  }

  const Arguments args = ParseArguments(argc, argv);
  if (!args.error.empty()) return FailEarly(args.error);
  gsGameCommandLine = args.gameWords;
  if (!SettleUserDir(args.userDir)) return false;
  const std::string settingsPath = gsUserDir + kSettingsFileName;

  // Nothing is written before the data folder is known, so that a user directory
  // inside it is refused before anything lands there; the settings are read as they
  // are, for paths.data (the reading after the log opens names what is out of range).
  Config_ReadUnchecked(gsUserDir.c_str());
  std::vector<std::string> notes;
  std::string dataFailure;
  if (args.data) {
    // A folder named on the command line is meant: no other place stands in for it.
    const std::string problem = FolderProblem(args.data);
    const std::string missing = problem.empty() ? Host_FindMissingGameFiles(WithSlash(args.data).c_str()) : "";
    if (!problem.empty()) {
      dataFailure = "The game folder given with --data " + problem + ": " + args.data;
    } else if (!missing.empty()) {
      dataFailure = "Missing required game files in " + std::string(args.data) + ":" + missing;
    } else {
      gsDataDir = WithSlash(args.data);
    }
  } else {
    std::vector<Candidate> candidates;
    if (const char* env = SDL_getenv("SKARVOLD_DATA")) candidates.push_back({env, "SKARVOLD_DATA", true});
    candidates.push_back({"./Data", "Data in the working folder", false});
    const char* basePath = SDL_GetBasePath();
    if (basePath) candidates.push_back({std::string(basePath) + "Data", "Data beside the program", false});
    if (const char* saved = Config_GetString("paths.data"))
      candidates.push_back({saved, "data under [paths] in skarvold.ini", true});
    candidates.push_back({".", "the working folder", false});
    if (basePath) candidates.push_back({basePath, "the program's folder", false});
    gsDataDir = FirstCompleteCandidate(candidates, &notes);
  }

  const std::string gameFolder = args.data ? std::string(args.data) : gsDataDir;
  if (Host_IsSameOrInside(gsUserDir, gameFolder)) {
    return FailEarly("The user directory " + gsUserDir + " is inside the game folder " + gameFolder +
                     ", which is never written to; give another folder with --user-dir DIR");
  }
  if (!PrepareUserDir(args.userDir != nullptr)) return false;
  for (const std::string& note : notes) Log_Print("%s", note.c_str());
  LoadSettings(settingsPath);
  Host_SetFullscreenFlag(Config_GetInt("video.fullscreen") != 0 ? 1 : 0);

  if (!dataFailure.empty()) {
    Log_Print("%s", dataFailure.c_str());
    Host_ShutDown();
    return false;
  }
  if (gsDataDir.empty() && !Host_RunSetupWizard(settingsPath.c_str())) {
    Host_ShutDown();
    return false;
  }

  Log_Print("game data: %s", gsDataDir.c_str());
  Log_Print("user directory: %s", gsUserDir.c_str());
  GameFile_SetRoots(gsUserDir.c_str(), gsDataDir.c_str());

  SyncMenuEntry(args.userDir != nullptr, settingsPath);
  if (Host_WasDialogInterrupted()) {
    // A signal during the menu question ends the run like a quit before it began.
    Host_ShutDown();
    return false;
  }
  return true;
}
