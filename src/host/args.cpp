/*
 * Gives the program its arguments as UTF-8 and converts between UTF-8 strings and filesystem
 * paths. On Windows the wide command line is split and converted once into static storage, and
 * later calls hand out the same array. Host_IsSameFile builds both its paths through
 * Host_PathFromUtf8.
 */
#include "host/args.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include <vector>
#endif

#if defined(_WIN32)
namespace {
std::string Utf8FromWide(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // The size counts the terminator: "é" gives 3, and 2 bytes remain after the pop. 0 is a failed
  // conversion, 1 an empty argument.
  if (size <= 1) return {};
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();  // the terminator
  return text;
}
}  // namespace

void Host_Utf8Arguments(int* argc, char*** argv) {
  if (!argc || !argv) return;
  // Built once and never freed: argv outlives every other object of the program.
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  if (pointers.empty()) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return;  // the runtime's own arguments are all there is
    for (int i = 0; i < count; ++i) texts.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    // Pointers are taken only once texts is complete, since a growing vector moves its strings.
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
  }
  *argc = static_cast<int>(pointers.size()) - 1;
  *argv = pointers.data();
}
#else
void Host_Utf8Arguments(int*, char***) {}
#endif

std::filesystem::path Host_PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool Host_IsSameFile(const std::string& first, const std::string& second) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(Host_PathFromUtf8(first), Host_PathFromUtf8(second), ec);
  return !ec && same;
}

std::string Host_PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}
