// First-run setup wizard. The user may pick the installation itself, a folder inside it
// or one that contains it, so the chosen folder is searched upwards and then a few
// levels downwards. Only listings and path information are read: nothing is written
// anywhere but the settings file.
#include "host/wizard.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "host/dialog_signals.h"
#include "host/host.h"
#include "host/userdir.h"

bool gbSetupExited = false;

namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Skarvold - Game setup";
constexpr const char* kWelcome =
    "Welcome to Skarvold\n\nChoose a folder containing your Brackenfell 2.0 copy for PC.\n"
    "You can also choose a folder inside the installation.\n\n"
    "Your files stay in place. You only need to choose this folder once.";
constexpr const char* kSelectorUnavailable = "The folder selector is unavailable.";
// SDL's text when neither a desktop portal nor zenity can show the dialog.
constexpr const char* kNoDialogDriver = "File dialog driver unsupported";
constexpr const char* kNoDialogText =
    "No folder dialog is available on this system (it needs zenity or a desktop portal).";

constexpr size_t kMaxQueued = 512;
constexpr int kMaxDepth = 3;
constexpr size_t kMaxListed = 4;

const SDL_MessageBoxButtonData kButtons[] = {
    {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Exit"},
    {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Select folder"},
};
constexpr int kSelectButton = 1;


std::string WithSlash(std::string text) {
#if defined(_WIN32)
  // One separator in every path the program prints; Windows takes "/" as well.
  std::replace(text.begin(), text.end(), '\\', '/');
#endif
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::string FolderText(const fs::path& path) { return WithSlash(Host_PathToUtf8(path)); }

// Lexically normal without a trailing separator; a link becomes its target.
bool Normalise(const fs::path& in, fs::path* out) {
  fs::path path = in.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    path = fs::canonical(path, ec);
    if (ec) return false;
  }
  *out = path;
  return true;
}

// Folders are told apart by their real location, so one reached again through a link
// higher up the path (or a junction) is searched once.
std::string VisitKey(const fs::path& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return Host_PathToUtf8(ec ? path : real);
}

bool IsDirectory(const std::string& path) {
  SDL_PathInfo info;
  return SDL_GetPathInfo(path.c_str(), &info) && info.type == SDL_PATHTYPE_DIRECTORY;
}

// The chosen folder and each folder above it, up to the root; the first complete one wins.
bool SearchUpwards(const fs::path& start, std::vector<std::string>* candidates) {
  for (fs::path dir = start;;) {
    const std::string text = FolderText(dir);
    if (Host_FindMissingGameFiles(text.c_str()).empty()) {
      candidates->push_back(text);
      return true;
    }
    const fs::path parent = dir.parent_path();
    if (parent.empty() || parent == dir) return false;
    dir = parent;
  }
}

// Breadth first below the chosen folder (already tested upwards), at most three levels
// and 512 folders; a complete folder is a candidate and is not searched further.
void SearchDownwards(const fs::path& start, std::vector<std::string>* candidates) {
  struct Queued {
    fs::path path;
    int depth;
  };
  std::vector<Queued> queue{{start, 0}};
  std::set<std::string> visited{VisitKey(start)};
  for (size_t i = 0; i < queue.size() && i < kMaxQueued; ++i) {
    const std::string folder = FolderText(queue[i].path);
    const int depth = queue[i].depth;
    if (i > 0 && Host_FindMissingGameFiles(folder.c_str()).empty()) {
      candidates->push_back(folder);
      continue;
    }
    if (depth == kMaxDepth) continue;
    // The listing is ordered by lower-cased name, which is the order folders are queued in.
    for (const auto& entry : GameFile_GetListing(folder)) {
      if (queue.size() >= kMaxQueued) break;
      const std::string& name = entry.second;
      if (name.empty() || name[0] == '.') continue;
      const std::string sub = folder + name;
      if (!IsDirectory(sub)) continue;
      fs::path normal;
      if (!Normalise(Host_PathFromUtf8(sub), &normal)) continue;
      if (!visited.insert(VisitKey(normal)).second) continue;
      queue.push_back({normal, depth + 1});
    }
  }
}

std::vector<std::string> FindInstallations(const std::string& chosen) {
  std::vector<std::string> candidates;
  std::error_code ec;
  fs::path absolute = fs::absolute(Host_PathFromUtf8(chosen), ec);
  if (ec) absolute = Host_PathFromUtf8(chosen);
  fs::path start;
  if (!Normalise(absolute, &start)) start = absolute.lexically_normal();
  if (!SearchUpwards(start, &candidates)) SearchDownwards(start, &candidates);
  return candidates;
}

bool ShowBox(const std::string& message, bool firstPass, int* buttonId) {
  SDL_MessageBoxData box{};
  box.flags = firstPass ? SDL_MESSAGEBOX_INFORMATION : SDL_MESSAGEBOX_WARNING;
  box.window = nullptr;
  box.title = kTitle;
  box.message = message.c_str();
  box.numbuttons = SDL_arraysize(kButtons);
  box.buttons = kButtons;
  return Host_RunMessageBox(&box, buttonId);
}

// Static: a dialog left open by a signal may still answer while the program ends.
FolderDialogState gsFolderDialog;

FolderDialogState* AskForFolder() {
  FolderDialogState* state = &gsFolderDialog;
  state->done.store(0, std::memory_order_release);
  state->chosen.clear();
  state->error.clear();
  DialogSignalGuard guard;
  const HostDialogHook* hook = Host_GetMessageBoxHook();
  if (hook && hook->showFolderDialog) {
    hook->showFolderDialog(Host_OnFolderChosen, state);
  } else {
    SDL_ShowOpenFolderDialog(Host_OnFolderChosen, state, nullptr, nullptr, false);
  }
  // The system's dialog answers from the event loop, possibly on another thread.
  while (!state->done.load(std::memory_order_acquire) && !Host_WasDialogInterrupted()) {
    SDL_PumpEvents();
    SDL_Delay(10);
  }
  return state;
}

// What the user can do when the dialog fails, in plain words.
std::string DialogFailureText(const std::string& error, const std::string& settings) {
  const std::string what = error.rfind(kNoDialogDriver, 0) == 0
                               ? std::string(kNoDialogText)
                               : "The folder selector could not be opened.\n\n" + error;
  return what + "\n\nStart Skarvold with --data <folder>, or set data = <folder> under [paths] in:\n" + settings;
}

}  // namespace

void Host_OnFolderChosen(void* state, const char* const* filelist, int /*filter*/) {
  auto* dialog = static_cast<FolderDialogState*>(state);
  if (!dialog) return;
  if (!filelist) {
    const char* error = SDL_GetError();
    dialog->error = (error && error[0]) ? error : kSelectorUnavailable;
  } else if (filelist[0]) {
    dialog->chosen = filelist[0];
  }
  dialog->done.store(1, std::memory_order_release);
}

bool Host_RunSetupWizard(const char* settingsPath) {
  const std::string settings = settingsPath ? settingsPath : "";
  std::string message = kWelcome;
  for (bool firstPass = true;; firstPass = false) {
    int buttonId = -1;
    const bool shown = ShowBox(message, firstPass, &buttonId);
    if (Host_WasDialogInterrupted()) return false;
    if (!shown) {
      // Without this line a machine that cannot show boxes would just exit with 1.
      Log_Print("game data: no complete installation found and the setup wizard cannot be shown (%s); "
                "give the folder with --data or SKARVOLD_DATA",
                SDL_GetError());
      return false;
    }
    if (buttonId != kSelectButton) {
      gbSetupExited = true;
      return false;
    }

    const FolderDialogState& state = *AskForFolder();
    if (Host_WasDialogInterrupted()) return false;
    if (!state.error.empty()) {
      message = DialogFailureText(state.error, settings);
      Log_Print("%s", message.c_str());
      continue;
    }
    if (state.chosen.empty()) {
      gbSetupExited = true;
      return false;
    }

    // The user may have just installed or unpacked the game: list folders afresh.
    GameFile_ClearDirectoryCache();
    const std::vector<std::string> candidates = FindInstallations(state.chosen);

    if (candidates.empty()) {
      message = "No complete game installation was found in or near this folder.\n"
                "Required files missing from the selected folder:" +
                Host_FindMissingGameFiles(WithSlash(state.chosen).c_str()) +
                "\n\nSelect the folder of a complete PC installation.\n"
                "Files on a CD or ISO may need to be installed or extracted first.";
      continue;
    }
    if (candidates.size() > 1) {
      message = "More than one game installation was found in this folder:\n";
      for (size_t i = 0; i < candidates.size() && i < kMaxListed; ++i) message += "\n- " + candidates[i];
      message += "\n\nSelect the installation you want to use, or a folder inside it.";
      continue;
    }

    const std::string& found = candidates[0];
    if (Host_IsSameOrInside(Host_GetUserDir(), found)) {
      message = "The game folder " + found + " holds Skarvold's user directory:\n" + Host_GetUserDir() +
                "\n\nThe game folder is never written to. Start Skarvold with --user-dir naming a folder "
                "outside it.";
      Log_Print("%s", message.c_str());
      continue;
    }
    bool saved = false;
    if (found.find_first_of("\r\n") != std::string::npos) {
      SDL_SetError("The folder name contains a line break");
    } else {
      saved = Config_WriteIniValue(settings.c_str(), "paths", "data", found.c_str());
    }
    if (!saved) {
      message = std::string("The game folder is valid, but its location could not be saved.\n\n") + SDL_GetError() +
                "\n\nCheck that this settings file is writable:\n" + settings;
      Log_Print("%s", message.c_str());
      continue;
    }
    Host_SetDataDir(found.c_str());
    return true;
  }
}
