// The chat lines: a ring of five, the newest first in the pointer table.
#include <cstdio>
#include <cstring>

#include "core/session.h"
#include "host/log.h"
#include "net/net.h"

NetChatLines gsNetChatLines = [] {
  NetChatLines c{};
  for (int i = 0; i < kNetChatLines; ++i) c.lines[i] = c.rows[i];
  c.newestLine = -1;
  return c;
}();

void NetGame_ClearChatLines() {
  NetChatLines& c = gsNetChatLines;
  for (int i = 0; i < kNetChatLines; ++i) {
    c.rows[i][0] = '\0';
    c.lines[i] = c.rows[i];
  }
  c.newestLine = -1;
}

void NetGame_AddChatLine(uint32_t from, const char* text, int own) {
  const char* name = nullptr;
  if (own) {
    name = PlayerSlot_GetName(0);
  } else {
    int slot = 0;
    if (!NetGame_FindPlayerSlot(from, &slot)) return;
    name = NetGame_GetPlayerShortName(slot);
    if (!name) return;  // a free slot answers for id 0
  }
  NetChatLines& c = gsNetChatLines;
  c.newestLine = (c.newestLine + 1) % kNetChatLines;
  // A long line is cut at the row's end.
  if (std::snprintf(c.rows[c.newestLine], kNetChatLineBytes, "%s > %s", name ? name : "", text ? text : "") < 0)
    c.rows[c.newestLine][0] = '\0';
  for (int i = 0; i < kNetChatLines; ++i) c.lines[i] = c.rows[(c.newestLine - i + kNetChatLines) % kNetChatLines];
  // A remote line may hold anything: the log gets it on one line of printable characters.
  char shown[kNetChatLineBytes];
  size_t n = 0;
  for (const char* p = c.rows[c.newestLine]; *p && n + 1 < sizeof shown; ++p)
    shown[n++] = *p >= 32 && *p < 127 ? *p : '?';
  shown[n] = 0;
  Log_Print("net: chat line %s", shown);
}

int NetGame_SendChatLine(const char* text) {
  uint8_t message[kNetChatMessageSize] = {kNetMsgChat};
  std::snprintf(reinterpret_cast<char*>(message + 1), kNetChatMessageSize - 1, "%s", text ? text : "");
  const int sent = NetGame_Send(0, 0, message, sizeof message);
  NetGame_AddChatLine(0, reinterpret_cast<const char*>(message + 1), 1);
  return sent;
}

const char* NetGame_GetChatLine(int i) { return i >= 0 && i < kNetChatLines ? gsNetChatLines.lines[i] : nullptr; }
