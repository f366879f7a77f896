#include "host/startup.h"

#include <string>

namespace {
std::string gsDataDir;
std::string gsUserDir;
std::string gsGameCommandLine;
}  // namespace

const char* Host_GetDataDir() { return gsDataDir.c_str(); }
const char* Host_GetUserDir() { return gsUserDir.c_str(); }
const char* Host_GetGameCommandLine() { return gsGameCommandLine.c_str(); }
void Host_SetUserDir(const char* dir) { gsUserDir = dir ? dir : ""; }
void Host_SetDataDir(const char* dir) { gsDataDir = dir ? dir : ""; }
