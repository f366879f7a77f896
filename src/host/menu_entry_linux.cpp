// Menu entry on freedesktop systems: a desktop entry in the user's applications folder.
#if !defined(_WIN32)

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/atomic_save.h"
#include "host/menu_entry.h"

namespace {

// Creates, refreshes, removes and looks up the one desktop entry that launches the running
// program. The entry's path is worked out from the environment on each call that needs it, so no
// folder is remembered between calls. Creating resolves the running executable, refuses a path the
// entry cannot hold, builds the whole text in memory, makes the folder and only then writes the
// file. The only state kept is the buffer behind the returned path; a failed create or remove
// leaves its message in SDL's error text.
constexpr const char* kEntryName = "skarvold.desktop";
constexpr const char* kDescription = "Brackenfell 2.0 (needs the original game files)";

// Backs the pointer Host_GetMenuEntryPath returns. Host_HasMenuEntry goes through that call too
// and reassigns the buffer, so a caller that keeps the path must copy it.
std::string gsEntryPath;

// $XDG_DATA_HOME/applications, or ~/.local/share/applications; relative values are
// ignored as the base-directory rules ask.
std::string ApplicationsFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/applications";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/applications";
  return {};
}

bool IsValidUtf8WithoutControls(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A line feed in the path would end the Exec line early and start another line in the entry.
    if (c < 0x20 || c == 0x7f) return false;
    size_t extra = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1;
      code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2;
      code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // The sequence's last byte sits at i + extra, so a character cut off by the end of the text is
    // refused before the loop reads it.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past Unicode's end. E2 82 AC gives 0x20AC,
    // above the three-byte minimum 0x800, and passes; C0 80 gives 0, below 0x80, and fails.
    if (code < kMinimum[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

// A string value: backslashes escaped.
std::string EscapeString(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// One quoted Exec argument: the quoting rule first, then the string rule over it;
// a percent sign is doubled so it is not taken for a field code.
std::string QuoteExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // The backslash added here is doubled again by EscapeString: a$b becomes a\$b, then a\\$b in
    // the file. A backslash in the path ends up as four.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeString(quoted);
}

bool WriteFileAtomic(const std::string& path, const std::string& text) {
  if (Host_SaveFileAtomic(path.c_str(), text.data(), text.size())) return true;
  // Copied first, because SDL_SetError overwrites the message SDL_GetError points to.
  const std::string reason = SDL_GetError();
  return SDL_SetError("Cannot write %s: %s", path.c_str(), reason.c_str());
}

}  // namespace

bool Host_HasMenuEntrySupport() { return !ApplicationsFolder().empty(); }

const char* Host_GetMenuPlaceName() { return "the applications menu"; }

const char* Host_GetMenuEntryPath() {
  const std::string folder = ApplicationsFolder();
  gsEntryPath = folder.empty() ? std::string() : folder + "/" + kEntryName;
  return gsEntryPath.c_str();
}

bool Host_HasMenuEntry() {
  const std::string path = Host_GetMenuEntryPath();
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

bool Host_SetMenuEntry(uint8_t create) {
  const std::string folder = ApplicationsFolder();
  if (folder.empty()) return SDL_SetError("The applications menu folder was not found");
  const std::string path = folder + "/" + kEntryName;
  std::error_code error;

  if (!create) {
    // A missing entry counts as removed.
    std::filesystem::remove(path, error);
    if (error) return SDL_SetError("%s", error.message().c_str());
    return true;
  }

  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return SDL_SetError("The game's own path is unknown");
  const std::string programPath = program.string();
  // The working directory is the leading part of this path, so the one check covers both Exec and
  // Path.
  if (!IsValidUtf8WithoutControls(programPath)) {
    return SDL_SetError("The game's path cannot be written into a desktop entry: %s", programPath.c_str());
  }
  std::string workingDir = program.parent_path().string();
  if (workingDir.empty()) workingDir = "/";

  const std::string text = std::string("[Desktop Entry]\n") +
                           "Type=Application\n"
                           "Version=1.4\n"
                           "Name=Skarvold\n"
                           "Comment=" + kDescription + "\n" +
                           "Exec=" + QuoteExecArgument(programPath) + "\n" +
                           "Path=" + EscapeString(workingDir) + "\n" +
                           "Terminal=false\n"
                           "Categories=Game;SportsGame;\n";

  // A folder that already exists is no error here.
  std::filesystem::create_directories(folder, error);
  if (error) return SDL_SetError("Cannot create %s: %s", folder.c_str(), error.message().c_str());
  return WriteFileAtomic(path, text);
}

#endif  // !_WIN32
