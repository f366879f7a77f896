// The lobby's chat lines; a new network road starts with none.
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
