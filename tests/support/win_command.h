// Pieces of a CreateProcessW call that the test support's program runners share.
#pragma once

#if defined(_WIN32)
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {
std::wstring Wide(const std::string& text);  // from UTF-8
// One argument quoted the way the C runtime splits a command line.
void AppendQuoted(std::wstring& line, const std::wstring& arg);
// The program and its arguments, each quoted, as one command line.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& args);
// The parent's environment with `env` laid over it and `unset` taken out, as a
// CreateProcessW block.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& env, const std::vector<std::string>& unset);
// Starts the program with its input from NUL and both outputs on `output` (an
// inheritable handle); an empty `cwd` keeps the parent's. False when it cannot start.
bool StartProcess(const std::string& program, const std::vector<std::string>& args, std::wstring environment,
                  const std::wstring& cwd, HANDLE output, DWORD flags, PROCESS_INFORMATION* pi);
}  // namespace testsupport
#endif
