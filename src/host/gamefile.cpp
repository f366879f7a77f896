// Game paths: the game names its files with old Windows-style relative paths; here
// they become real files, matched case-blind so an installed copy reads on any file
// system. Reads try the user directory, then the data folder; writes go to the user
// directory only.
#include "host/gamefile.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/debug_log.h"
#include "host/args.h"
#include "host/host.h"
#include "host/main_loop.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

struct GameFileHandle {
  FILE* stream;
};

namespace {

// Lower-cased entry name -> on-disk name, per real directory path. Listings are read
// once: a stage load resolves hundreds of paths in a handful of directories.
using Listing = std::map<std::string, std::string>;
std::map<std::string, Listing> gsDirectoryCache;
std::string gsLastMissingGamePath;
// Why a folder on the way of the last write could not be made; empty when none failed.
std::string gsWriteFolderFault;

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A root as keys are built from it: never empty unless unset, always ending in a separator.
std::string RootOf(const char* dir) {
  std::string root = dir ? dir : "";
#if defined(_WIN32)
  // One separator in the real paths the program prints, as for its folders.
  for (char& c : root) c = c == '\\' ? '/' : c;
#endif
  if (!root.empty() && !IsSeparator(root.back())) root += '/';
  return root;
}

// The user and data roots, handed over by start-up (and by its test seams).
struct GameFileRoots {
  std::string user;
  std::string data;
};
GameFileRoots gsGameFileRoots;
// What asked for the files being loaded, named in the load-error box; empty for none.
std::string gsLoadRequester;
// Files that were there but could not be read: whatever they hold is not ours to replace.
std::set<std::string> gsHeldFiles;

SDL_EnumerationResult SDLCALL GameFile_OnDirectoryEntry(void* userdata, const char*, const char* name) {
  if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
    // emplace keeps the first of two names that differ only in case
    static_cast<Listing*>(userdata)->emplace(LowerAscii(name), name);
  }
  return SDL_ENUM_CONTINUE;
}

Listing& ListingOf(const std::string& dir) {
  auto it = gsDirectoryCache.find(dir);
  if (it != gsDirectoryCache.end()) return it->second;
  Listing& listing = gsDirectoryCache[dir];
  // A missing directory keeps its empty listing.
  SDL_EnumerateDirectory(dir.c_str(), GameFile_OnDirectoryEntry, &listing);
  return listing;
}

// The directory under the root read from the disk, each folder on the way too: a lister
// must see what another program stored since the last look (a profile saved by a second
// copy of the game). Empty when a folder on the way is missing.
std::string ResolveFresh(const std::string& root, const GameFile_ComponentList& components) {
  std::string real = root;
  for (size_t i = 0; i < components.size(); ++i) {
    gsDirectoryCache.erase(real);
    const Listing& listing = ListingOf(real);
    auto it = listing.find(LowerAscii(components[i]));
    if (it == listing.end()) return std::string();
    real += it->second;
    if (i + 1 < components.size()) real += '/';
  }
  return real;
}

bool Matches(const std::string& name, const std::string& pattern) {
  const size_t star = pattern.find('*');
  if (star == std::string::npos) return !pattern.empty() && name == pattern;
  const std::string prefix = pattern.substr(0, star);
  const std::string suffix = pattern.substr(star + 1);  // later stars are plain characters
  return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A cancelled load-error box ends the program the way a quit does, but as a failure:
// the game could not run on its files.
[[noreturn]] void EndAfterCancel() {
  Log_Print("Cancel pressed after a game file could not be read: ending");
  Host_UnwindCleanup();
  FilePrint_Close();
  Host_Exit(gnExitCode != 0 ? gnExitCode : 1);
}

}  // namespace

// ---- Resolution ----

void GameFile_SplitPath(GameFile_ComponentList* out, const char* gamePath) {
  out->clear();
  if (!gamePath) return;
  const char* p = gamePath;
  if (p[0] != '\0' && p[1] == ':') p += 2;
  std::string current;
  for (;; ++p) {
    const char c = *p;
    if (c == '\0' || IsSeparator(c)) {
      if (current == "..") {
        if (!out->empty()) out->pop_back();
      } else if (!current.empty() && current != ".") {
        out->push_back(current);
      }
      current.clear();
      if (c == '\0') break;
    } else {
      current += c;
    }
  }
}

void GameFile_ResolveUnder(std::string* out, const std::string& root, const GameFile_ComponentList& components) {
  out->clear();
  if (root.empty()) return;  // an unset root is never the working directory
  std::string real = root;
  for (size_t i = 0; i < components.size(); ++i) {
    const Listing& listing = ListingOf(real);
    auto it = listing.find(LowerAscii(components[i]));
    if (it == listing.end()) return;
    real += it->second;
    if (i + 1 < components.size()) real += '/';
  }
  *out = real;
}

void GameFile_ResolveForRead(std::string* out, const char* gamePath) {
  out->clear();
  GameFile_ComponentList components;
  GameFile_SplitPath(&components, gamePath);
  if (components.empty()) return;
  GameFile_ResolveUnder(out, gsGameFileRoots.user, components);
  if (out->empty()) GameFile_ResolveUnder(out, gsGameFileRoots.data, components);
}

void GameFile_ResolveForWrite(std::string* out, const GameFile_ComponentList& components) {
  out->clear();
  const std::string root = gsGameFileRoots.user;
  gsWriteFolderFault.clear();
  if (root.empty() || components.empty()) {
    SDL_SetError("%s", root.empty() ? "no user directory" : "no file name");
    return;
  }
  std::string real = root;
  for (size_t i = 0; i < components.size(); ++i) {
    const bool more = i + 1 < components.size();
    Listing& listing = ListingOf(real);
    const std::string lowered = LowerAscii(components[i]);
    auto it = listing.find(lowered);
    std::string name;
    if (it != listing.end()) {
      name = it->second;
    } else {
      name = components[i];
      // The folder's own failure is the reason: the file's would only say it is missing.
      // A failure shows when the file opens; its reason is kept, as the open would
      // only say that the folder is missing.
      if (more && !SDL_CreateDirectory((real + name).c_str()) && gsWriteFolderFault.empty())
        gsWriteFolderFault = SDL_GetError();
      // Later lookups find the new name even before the file exists.
      listing.emplace(lowered, name);
    }
    real += name;
    if (more) real += '/';
  }
  *out = real;
}

const std::map<std::string, std::string>& GameFile_GetListing(const std::string& directory) {
  return ListingOf(directory);
}

void GameFile_ClearDirectoryCache() { gsDirectoryCache.clear(); }

bool GameFile_ResolveReal(const char* gamePath, int forWriting, std::string* out) {
  out->clear();
  if (forWriting) {
    GameFile_ComponentList components;
    GameFile_SplitPath(&components, gamePath);
    if (components.empty()) return false;
    GameFile_ResolveForWrite(out, components);
    return !out->empty();
  }
  GameFile_ResolveForRead(out, gamePath);
  if (out->empty()) {
    gsLastMissingGamePath = gamePath ? gamePath : "";
    return false;
  }
  return true;
}

bool GameFile_Resolve(const char* gamePath, int forWriting, char* out, size_t outSize) {
  std::string real;
  if (!GameFile_ResolveReal(gamePath, forWriting, &real)) return false;
  if (!out || real.size() + 1 > outSize) return false;
  std::memcpy(out, real.c_str(), real.size() + 1);
  return true;
}

const char* GameFile_GetLastMissing() { return gsLastMissingGamePath.c_str(); }

// ---- Handles ----

#if !defined(_WIN32)
namespace {

// Opened without waiting for a writer: a pipe or a device at a file's place would
// otherwise hold the program in open() where no signal ends it.
int OpenRegularForRead(const char* realPath) {
  const int fd = open(realPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    close(fd);
    errno = error;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace
#endif

std::string Host_DescribeReadFault(const char* realPath, int error) {
  switch (error) {
    case EISDIR:
      return "is a folder";
    case ENODEV:
      return "is not a regular file (a pipe, a device or a socket)";
    case ELOOP:
      return "is a loop of links";
    case EACCES:
    case EPERM: {
      // Windows refuses to open a folder as a file with "permission denied".
      std::error_code ec;
      if (realPath && std::filesystem::is_directory(Host_PathFromUtf8(realPath), ec)) return "is a folder";
      return "permission denied";
    }
    case ENOENT: {
      std::error_code ec;
      if (realPath && std::filesystem::is_symlink(Host_PathFromUtf8(realPath), ec)) return "is a dangling link";
      return "does not exist";
    }
    default:
      return std::strerror(error ? error : EIO);
  }
}

bool Host_ReadRegularFile(const char* realPath, std::string* content, std::string* why) {
  content->clear();
  errno = 0;
  FILE* stream = Host_OpenFileUtf8(realPath, "rb");
  if (!stream) {
    if (why) *why = Host_DescribeReadFault(realPath, errno);
    return false;
  }
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) content->append(buffer, got);
  const bool failed = std::ferror(stream) != 0;
  const int error = errno;
  std::fclose(stream);
  if (failed) {
    content->clear();
    if (why) *why = Host_DescribeReadFault(realPath, error ? error : EIO);
    return false;
  }
  return true;
}

bool Host_ReadRegularFileBytes(const char* realPath, std::vector<uint8_t>* content, std::string* why) {
  std::string text;
  const bool read = Host_ReadRegularFile(realPath, &text, why);
  content->assign(text.begin(), text.end());
  return read;
}

FILE* Host_OpenFileUtf8(const char* realPath, const char* mode) {
  if (!realPath || !mode) return nullptr;
#if defined(_WIN32)
  auto* widePath = reinterpret_cast<wchar_t*>(
      SDL_iconv_string("UTF-16LE", "UTF-8", realPath, std::strlen(realPath) + 1));
  auto* wideMode = reinterpret_cast<wchar_t*>(SDL_iconv_string("UTF-16LE", "UTF-8", mode, std::strlen(mode) + 1));
  FILE* stream = (widePath && wideMode) ? _wfopen(widePath, wideMode) : nullptr;
  SDL_free(widePath);
  SDL_free(wideMode);
  return stream;
#else
  if (mode[0] == 'r' && !std::strchr(mode, '+')) {
    const int fd = OpenRegularForRead(realPath);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, mode);
    if (!stream) close(fd);
    return stream;
  }
  return std::fopen(realPath, mode);  // narrow names are UTF-8 here
#endif
}

FILE* Host_CreateFileUtf8(const char* realPath) {
  if (!realPath) {
    errno = EINVAL;
    return nullptr;
  }
#if defined(_WIN32)
  // CREATE_NEW fails on any existing entry, a link included (msvcrt's fopen has no "x").
  auto* wide = reinterpret_cast<wchar_t*>(
      SDL_iconv_string("UTF-16LE", "UTF-8", realPath, std::strlen(realPath) + 1));
  if (!wide) {
    errno = EINVAL;
    return nullptr;
  }
  // Shared as fopen shares: the log is read while it is written, and saves rename it.
  HANDLE handle = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    SDL_free(wide);
    errno = (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) ? EEXIST
            : (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) ? ENOENT
                                                                                : EACCES;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (!stream) {
    const int error = errno ? errno : EIO;
    if (fd < 0) CloseHandle(handle);
    else _close(fd);
    DeleteFileW(wide);
    errno = error;
  }
  SDL_free(wide);
  return stream;
#else
  const int fd = open(realPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    const int error = errno;
    close(fd);
    unlink(realPath);
    errno = error;
  }
  return stream;
#endif
}

FILE* Host_ReplaceFileUtf8(const char* realPath) {
  if (!realPath) {
    errno = EINVAL;
    return nullptr;
  }
  std::error_code ec;
  const auto type = std::filesystem::symlink_status(Host_PathFromUtf8(realPath), ec).type();
  if (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::symlink) {
    // Removes a link, not what it names; a link planted again in between makes the
    // create below fail rather than follow it.
    std::filesystem::remove(Host_PathFromUtf8(realPath), ec);
    if (ec) {
      errno = ec.value();
      return nullptr;
    }
  }
  return Host_CreateFileUtf8(realPath);
}

GameFileHandle* GameFile_Open(const char* gamePath, int mode) {
  const bool writing = mode == 1;
  // No fixed buffer: a path the system takes is opened, one it refuses says why.
  std::string real;
  if (!GameFile_ResolveReal(gamePath, writing ? 1 : 0, &real)) return nullptr;
  errno = 0;
  FILE* stream = writing ? Host_ReplaceFileUtf8(real.c_str()) : Host_OpenFileUtf8(real.c_str(), "rb");
  if (!stream) {
    const int error = errno;
    if (!writing) gsLastMissingGamePath = gamePath;
    const std::string reason = writing && error == ENOENT && !gsWriteFolderFault.empty()
                                   ? gsWriteFolderFault
                                   : writing ? std::strerror(error ? error : EIO)
                                             : Host_DescribeReadFault(real.c_str(), error);
    if (writing || (error != 0 && error != ENOENT))
      // The reason first: a long path is cut at the end of the line.
      Log_Print("cannot open (%s): %s", reason.c_str(), real.c_str());
    return nullptr;
  }
  auto* handle = new (std::nothrow) GameFileHandle{stream};
  if (!handle) std::fclose(stream);
  return handle;
}

void GameFile_Close(GameFileHandle* handle) {
  if (!handle) return;
  std::fclose(handle->stream);
  delete handle;
}

uint32_t GameFile_Read(GameFileHandle* handle, void* buffer, uint32_t length) {
  if (!handle || !buffer) return 0;
  return static_cast<uint32_t>(std::fread(buffer, 1, length, handle->stream));
}

uint32_t GameFile_Write(GameFileHandle* handle, const void* data, uint32_t length) {
  if (!handle || !data) return 0;
  return static_cast<uint32_t>(std::fwrite(data, 1, length, handle->stream));
}

int32_t GameFile_Seek(GameFileHandle* handle, int32_t offset, int origin) {
  if (!handle) return -1;
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  if (std::fseek(handle->stream, offset, whence) != 0) return -1;
  const long position = std::ftell(handle->stream);
  // A position past 2 GiB cannot be told in the game's 32-bit answer.
  return (position < 0 || position > INT32_MAX) ? -1 : static_cast<int32_t>(position);
}

uint32_t GameFile_GetSize(GameFileHandle* handle) {
  if (!handle) return 0xffffffffu;
  const long current = std::ftell(handle->stream);
  if (current < 0) return 0xffffffffu;
  if (std::fseek(handle->stream, 0, SEEK_END) != 0) return 0xffffffffu;
  const long end = std::ftell(handle->stream);
  std::fseek(handle->stream, current, SEEK_SET);
  // Sizes from 4 GiB up would wrap; they count as unknown.
  if (end < 0 || static_cast<unsigned long>(end) >= 0xffffffffu) return 0xffffffffu;
  return static_cast<uint32_t>(end);
}

int GameFile_Flush(GameFileHandle* handle) { return handle ? std::fflush(handle->stream) : EOF; }

bool GameFile_Exists(const char* gamePath) {
  std::string real;
  GameFile_ResolveForRead(&real, gamePath);
  return !real.empty();
}

bool GameFile_Delete(const char* gamePath) {
  GameFile_ComponentList components;
  GameFile_SplitPath(&components, gamePath);
  if (components.empty()) return false;  // never the user directory itself
  std::string real;
  GameFile_ResolveUnder(&real, gsGameFileRoots.user, components);
  if (real.empty() || !SDL_RemovePath(real.c_str())) return false;
  GameFile_ClearDirectoryCache();
  return true;
}

// ---- Saving ----

void GameFile_HoldUnreadable(const char* realPath) {
  if (!realPath || !gsHeldFiles.insert(realPath).second) return;
  Log_Print("disk: %s cannot be read; it is left as it is and not written over", realPath);
}

void GameFile_ReleaseHeld(const char* realPath) {
  if (realPath) gsHeldFiles.erase(realPath);
}

bool GameFile_SaveAtomic(const char* gamePath, const void* data, uint32_t length) {
  GameFile_ComponentList components;
  GameFile_SplitPath(&components, gamePath);
  if (components.empty()) return false;
  std::string real;
  GameFile_ResolveForWrite(&real, components);
  if (real.empty()) {
    Log_Print("cannot save %s: %s", gamePath, SDL_GetError());
    return false;
  }
  if (gsHeldFiles.count(real)) {
    SDL_SetError("%s could not be read, so it is not written over", real.c_str());
    Log_Print("cannot save %s: %s", real.c_str(), SDL_GetError());
    return false;
  }
  if (!Host_SaveFileAtomic(real.c_str(), data, length)) {
    if (!gsWriteFolderFault.empty()) SDL_SetError("%s", gsWriteFolderFault.c_str());
    Log_Print("cannot save %s: %s", real.c_str(), SDL_GetError());
    return false;
  }
  return true;
}

bool GameFile_SetAside(const char* gamePath, const char* why) {
  GameFile_ComponentList components;
  GameFile_SplitPath(&components, gamePath);
  if (components.empty()) return false;
  std::string real;
  GameFile_ResolveUnder(&real, gsGameFileRoots.user, components);
  if (real.empty() || !Host_SetAsideFile(real.c_str(), why)) return false;
  GameFile_ClearDirectoryCache();
  return true;
}

int GameFile_Save(const char* gamePath, int prefixFlag, const void* data, uint32_t length) {
  char path[264];
  const char* prefix = prefixFlag == 1 ? Config_GetHdPath() : "";
  if (!prefix) {
    Log_Print("cannot save %s: the install paths are not loaded", gamePath ? gamePath : "");
    return 0;
  }
  const int n = std::snprintf(path, sizeof path, "%s%s", prefix, gamePath ? gamePath : "");
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
    // A cut path would name some other file.
    Log_Print("cannot save %s: the path is too long", gamePath ? gamePath : "");
    return 0;
  }
  if (GameFile_SaveAtomic(path, data, length)) return 1;
  // Ask the disk, not the listing: resolving the write already put the name there.
  std::string real;
  GameFile_ResolveForRead(&real, path);
  SDL_PathInfo info;
  return (!real.empty() && SDL_GetPathInfo(real.c_str(), &info) && info.type == SDL_PATHTYPE_FILE) ? 2 : 0;
}

// ---- Wildcard lister ----

void GameFile_ForEachMatch(const char* directoryGamePath, const char* pattern,
                           int (*callback)(const char* fileName, void* userData), void* userData) {
  if (!pattern || !callback) return;
  GameFile_ComponentList components;
  GameFile_SplitPath(&components, directoryGamePath);
  const std::string loweredPattern = LowerAscii(pattern);
  std::map<std::string, std::string> matches;
  // The user directory comes last so its spelling of a name wins.
  for (const std::string& root : {gsGameFileRoots.data, gsGameFileRoots.user}) {
    if (root.empty()) continue;
    std::string dir = ResolveFresh(root, components);
    if (dir.empty()) continue;
    if (!IsSeparator(dir.back())) dir += '/';
    gsDirectoryCache.erase(dir);
    for (const auto& entry : ListingOf(dir)) {
      const std::string lowered = LowerAscii(entry.second);
      if (!Matches(lowered, loweredPattern)) continue;
      SDL_PathInfo info;
      if (!SDL_GetPathInfo((dir + entry.second).c_str(), &info) || info.type != SDL_PATHTYPE_FILE) continue;
      matches[lowered] = entry.second;
    }
  }
  for (const auto& match : matches) {
    if (callback(match.second.c_str(), userData) == 0) break;
  }
}

// ---- Load-error box ----

const char* GameFile_GetLoadErrorTitle(const char* language) {
  static const char* const gaLoadErrorTitles[7] = {
      "Zeph File Load Error",           "Fehler beim Laden der Datei Zeph", "Errore nel caricamento del file Zeph",
      "Error cargando archivo de Zeph", "Erreur chargement fichier Zeph",   "P_Zeph File Load Error",
      "US_Zeph File Load Error",
  };
  static const char* const kLanguages[7] = {"English", "German", "Italian", "Spanish",
                                            "French",  "Polish", "American"};
  for (int i = 0; i < 7; ++i) {
    if (language && SDL_strcasecmp(language, kLanguages[i]) == 0) return gaLoadErrorTitles[i];
  }
  return gaLoadErrorTitles[0];
}

std::string GameFile_EscapeControls(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

void GameFile_SetLoadRequester(const char* what) { gsLoadRequester = what ? what : ""; }

int GameFile_ReportLoadError() {
  // The install answer for "Language" is this setting.
  const char* title = GameFile_GetLoadErrorTitle(Config_GetString("install.language"));
  // A name from a damaged file may hold control characters: they are shown, not sent.
  const std::string path = GameFile_EscapeControls(gsLastMissingGamePath.substr(0, 260));
  std::string text = "This game file could not be read:\n" + path + "\n\n";
  if (gsLoadRequester.empty()) {
    text += "Check that the game folder holds the complete installation.";
  } else {
    text += "It was asked for by " + GameFile_EscapeControls(gsLoadRequester) + ", which may be damaged.";
  }
  const char* headless = SDL_getenv("SKARVOLD_HEADLESS");
  if (headless && headless[0] != '0' && !Host_GetMessageBoxHook()) {
    // Nobody is there to answer: the run ends as a failure instead of waiting.
    Log_Print("%s: %s", title, text.c_str());
    Log_Print("headless run: the load-error box is answered Cancel");
    EndAfterCancel();
  }
  const int button = Host_ShowMessageBox(title, text.c_str(), 1);
  if (button == kHostButtonRetry) return 1;
  if (button == kHostButtonCancel) EndAfterCancel();
  return 0;
}

int GameFile_ReportUnreadable(const char* gamePath) {
  // The file that was found is the one to name, not the game's path to it.
  std::string real;
  GameFile_ResolveForRead(&real, gamePath);
  gsLastMissingGamePath = !real.empty() ? real : gamePath ? gamePath : "";
  return GameFile_ReportLoadError();
}

void GameFile_SetRoots(const char* userDir, const char* dataDir) {
  gsGameFileRoots.user = RootOf(userDir);
  gsGameFileRoots.data = RootOf(dataDir);
}
