// Pieces of a CreateProcessW call that the test support's program runners share.
#pragma once

#if defined(_WIN32)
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
}  // namespace testsupport
#endif
