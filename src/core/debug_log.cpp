// The game's debug log (error.txt): plain lines ending in CR LF, flushed one by one.
#include <cstring>

#include "core/debug_log.h"
#include "host/host.h"

namespace {
GameFileHandle* gpDebugLog = nullptr;
int gbDebugLogOpen = 0;
}  // namespace

void FilePrint_Open(const char* gamePath) {
  FilePrint_Close();
  if (!gamePath) return;
  gpDebugLog = GameFile_Open(gamePath, 1);
  gbDebugLogOpen = gpDebugLog != nullptr;
}

void FilePrint_Line(const char* text) {
  if (!gbDebugLogOpen || !gpDebugLog) return;
  if (text) GameFile_Write(gpDebugLog, text, static_cast<uint32_t>(std::strlen(text)));
  GameFile_Write(gpDebugLog, "\r\n", 2);
  GameFile_Flush(gpDebugLog);
}

void FilePrint_Close() {
  GameFile_Close(gpDebugLog);
  gpDebugLog = nullptr;
  gbDebugLogOpen = 0;
}

int FilePrint_IsOpen() { return gbDebugLogOpen; }
