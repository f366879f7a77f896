// Lists or extracts a .bfl archive through the game's own loader and reader:
//   skarvold-bfl list FILE
//   skarvold-bfl extract FILE DIR
#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "host/host.h"

namespace {

struct ListState {
  int count = 0;
};

// Names come from the file: control bytes, bytes from 0x7f up and the backslash are
// shown as escapes, so a name can neither fake lines nor steer the terminal.
std::string Printable(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

bool PrintEntry(const ArchiveEntry& entry, void* user) {
  const std::string name = Printable(std::string(entry.name, entry.nameLength));
  std::printf("%10u  %s\n", entry.size, name.c_str());
  ++static_cast<ListState*>(user)->count;
  return true;
}

struct ExtractState {
  std::filesystem::path dir;
  std::set<std::string> written;
  int failures = 0;
};

// Windows opens these as devices whatever the extension ("CON", "nul.txt", "COM1.bfl").
bool IsDeviceName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(SDL_toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
    return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
         stem[3] <= '9';
}

// Entry names come from the file: only plain file names that mean the same file on
// every system may become paths (no control characters, no characters or device names
// Windows refuses or reads otherwise, no trailing dot or space it would drop).
bool IsSafeName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || SDL_strchr("/\\:*?\"<>|", c)) return false;
  }
  if (name.back() == '.' || name.back() == ' ') return false;
  return !IsDeviceName(name);
}

// Each file is created new and never through a link: an entry cannot replace a file
// already in the folder, nor write outside it by way of a link planted there.
bool WriteNewFile(const std::string& path, const uint8_t* data, size_t size, std::string* error) {
  errno = 0;
  FILE* stream = Host_CreateFileUtf8(path.c_str());
  if (!stream) {
    *error = errno == EEXIST ? std::string("it already exists") : std::strerror(errno ? errno : EIO);
    return false;
  }
  errno = 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, stream) == size;
  int failure = written ? 0 : (errno ? errno : EIO);
  errno = 0;
  if (std::fclose(stream) != 0 && !failure) failure = errno ? errno : EIO;
  if (!failure) return true;
  *error = std::strerror(failure);
  std::error_code ec;
  std::filesystem::remove(Host_PathFromUtf8(path), ec);
  return false;
}

bool ExtractEntry(const ArchiveEntry& entry, void* user) {
  auto* state = static_cast<ExtractState*>(user);
  const std::string name(entry.name, entry.nameLength);
  if (!IsSafeName(name)) {
    std::fprintf(stderr, "skarvold-bfl: skipping an entry with the unsafe name \"%s\"\n", Printable(name).c_str());
    ++state->failures;
    return true;
  }
  // The game finds the first of two equal names; later ones are unreachable.
  if (!state->written.insert(name).second) {
    std::fprintf(stderr, "skarvold-bfl: skipping a second entry named %s\n", Printable(name).c_str());
    return true;
  }
  // The name's bytes as they are: on Windows a name that is not UTF-8 fails to open.
  const std::string path = Host_PathToUtf8(state->dir) + "/" + name;
  std::string error;
  if (!WriteNewFile(path, entry.data, entry.size, &error)) {
    std::fprintf(stderr, "skarvold-bfl: cannot write %s: %s\n", Printable(path).c_str(), error.c_str());
    ++state->failures;
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: skarvold-bfl list FILE\n       skarvold-bfl extract FILE DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: skarvold-bfl list FILE\n       skarvold-bfl extract FILE DIR\n"
                "  extract writes each entry as a new file in DIR and never replaces one\n");
    return 0;
  }
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (!((command == "list" && argc == 3) || (command == "extract" && argc == 4))) return Usage();

  // The file's folder becomes the data folder so the game's loader (gzip, "CMPR") reads it.
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(Host_PathFromUtf8(argv[2]), ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) {
    std::fprintf(stderr, "skarvold-bfl: %s is not a file\n", argv[2]);
    return 1;
  }
  const std::string name = Host_PathToUtf8(file.filename());
  if (name.find('\\') != std::string::npos) {
    std::fprintf(stderr, "skarvold-bfl: %s: a backslash in the file name cannot be read\n", argv[2]);
    return 1;
  }
  Host_SetUserDir("");
  Host_SetDataDir((Host_PathToUtf8(file.parent_path()) + "/").c_str());
  Archive archive{};
  archive.data = static_cast<uint8_t*>(GameFile_LoadWhole(name.c_str(), 1));
  if (!archive.data) {
    std::fprintf(stderr, "skarvold-bfl: cannot read %s\n", argv[2]);
    return 1;
  }
  const uint32_t size = GameFile_GetLastLoadSize();
  if (size > INT32_MAX || !Archive_Check(archive.data, size, argv[2])) {
    Util_Free(archive.data);
    return 1;
  }
  archive.size = static_cast<int32_t>(size);
  archive.loaded = 1;

  int rc = 0;
  if (command == "list") {
    ListState state;
    Archive_ForEachEntry(&archive, PrintEntry, &state);
    std::printf("%d entries\n", state.count);
  } else {
    ExtractState state;
    state.dir = Host_PathFromUtf8(argv[3]);
    std::filesystem::create_directories(state.dir, ec);
    if (ec) {
      std::fprintf(stderr, "skarvold-bfl: cannot create %s: %s\n", argv[3], ec.message().c_str());
      rc = 1;
    } else {
      Archive_ForEachEntry(&archive, ExtractEntry, &state);
      if (state.failures) rc = 1;
    }
  }
  Util_Free(archive.data);
  return rc;
}
