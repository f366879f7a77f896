// Program arguments and paths as UTF-8 on every system.
#pragma once

#include <filesystem>
#include <string>

// The C runtime on Windows hands main() its arguments in the ANSI code page, where most
// names outside ASCII become "?": this replaces them with UTF-8 taken from the wide
// command line, kept for the program's life. Elsewhere they already are UTF-8 and
// nothing changes.
void Host_Utf8Arguments(int* argc, char*** argv);

// The path named by UTF-8 text, and a path's name as UTF-8 with "/" between names.
std::filesystem::path Host_PathFromUtf8(const std::string& text);
std::string Host_PathToUtf8(const std::filesystem::path& path);

// True when both UTF-8 paths name one existing file (the same file, not the same
// name: links, "." and case are seen through); false when either does not exist.
bool Host_IsSameFile(const std::string& first, const std::string& second);
