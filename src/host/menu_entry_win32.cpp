// Menu entry on Windows: a shell link in the user's Start menu Programs folder.
#if defined(_WIN32)

#include <SDL3/SDL.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <objidl.h>

#include <string>
#include <vector>

#include "host/menu_entry.h"

namespace {

// Creates, removes and looks up one shell link to the running program. LinkPath decides where the
// link lives and is asked again on each call that needs it; an empty result means no folder was
// found. Creating takes the program's path from ModulePath, fills a shell link object through COM
// and saves it under that path. Paths stay in UTF-16 for the Windows calls and become UTF-8 only
// for callers and error texts.
constexpr const wchar_t* kLinkName = L"Skarvold.lnk";
constexpr const wchar_t* kDescription = L"Brackenfell 2.0 (needs the original game files)";

// Keeps the text behind Host_GetMenuEntryPath's pointer; the next call to it replaces the
// contents.
std::string gsEntryPath;

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures. As the length is passed explicitly, the size counts no
  // terminator and the string gets exactly the converted bytes.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
  }
  return out;
}

std::wstring LinkPath() {
  // The Programs folder lies under %APPDATA%, which the per-user folder follows too:
  // when the variable is set, the link goes where it points (a test run's own folder).
  std::vector<wchar_t> appData(32768);
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", appData.data(), static_cast<DWORD>(appData.size()));
  // On success the length leaves out the terminator; when the buffer is too small it is the size
  // needed instead. So only a length below the buffer's size means the value was copied, and 0
  // covers an unset or empty variable.
  if (length > 0 && length < appData.size()) {
    std::wstring path(appData.data(), length);
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + L"Microsoft\\Windows\\Start Menu\\Programs\\" + kLinkName;
  }
  PWSTR folder = nullptr;
  std::wstring path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &folder)) && folder && folder[0]) {
    path = folder;
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += kLinkName;
  }
  // The shell allocates this string, so it is released on each outcome; a null pointer is
  // accepted.
  CoTaskMemFree(folder);
  return path;
}

std::wstring ModulePath() {
  std::vector<wchar_t> buffer(260);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller length is complete. A path
    // of 300 characters fills 260, then fits after the buffer doubles to 520.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A code the system has no text for still gives a readable message, such as "error 1234".
  std::wstring message = length && text ? std::wstring(text, length) : std::wstring(L"error ") + std::to_wstring(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
  return ToUtf8(message);
}

}  // namespace

bool Host_HasMenuEntrySupport() { return true; }

const char* Host_GetMenuPlaceName() { return "the Start menu"; }

const char* Host_GetMenuEntryPath() {
  gsEntryPath = ToUtf8(LinkPath());
  return gsEntryPath.c_str();
}

bool Host_HasMenuEntry() {
  const std::wstring link = LinkPath();
  if (link.empty()) return false;
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Host_SetMenuEntry(uint8_t create) {
  const std::wstring link = LinkPath();
  if (link.empty()) return SDL_SetError("The Start menu folder was not found");

  if (!create) {
    if (DeleteFileW(link.c_str())) return true;
    // Read at once, before another Windows call can replace the code.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    return SDL_SetError("%s", SystemMessage(error).c_str());
  }

  const std::wstring program = ModulePath();
  if (program.empty()) return SDL_SetError("The game's own path is unknown");
  std::wstring workingDir = program;
  const size_t cut = workingDir.find_last_of(L"\\/");
  workingDir = cut == std::wstring::npos ? std::wstring() : workingDir.substr(0, cut);
  while (!workingDir.empty() && (workingDir.back() == L'\\' || workingDir.back() == L'/')) workingDir.pop_back();

  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // RPC_E_CHANGED_MODE means this thread already runs COM in another mode, which serves here as
  // well. That call took no reference, so the CoUninitialize below is skipped for it; S_FALSE, for
  // COM already started in the same mode, did take one and is balanced.
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) {
    return SDL_SetError("COM is unavailable (0x%08lx)", static_cast<unsigned long>(init));
  }

  HRESULT result = S_OK;
  IShellLinkW* shellLink = nullptr;
  IPersistFile* file = nullptr;
  result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                            reinterpret_cast<void**>(&shellLink));
  if (SUCCEEDED(result)) {
    shellLink->SetPath(program.c_str());
    shellLink->SetWorkingDirectory(workingDir.c_str());
    shellLink->SetIconLocation(program.c_str(), 0);
    shellLink->SetDescription(kDescription);
    // The link's fields are set through one interface and written to disk through another of the
    // same object.
    result = shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) result = file->Save(link.c_str(), TRUE);
  }
  // Both interfaces are released before COM is closed, and on failure too; a pointer that was
  // never filled is still null.
  if (file) file->Release();
  if (shellLink) shellLink->Release();
  if (SUCCEEDED(init)) CoUninitialize();

  if (FAILED(result)) return SDL_SetError("Cannot create the shortcut (0x%08lx)", static_cast<unsigned long>(result));
  return true;
}

#endif  // _WIN32
