// The service area's network side, recorded until the network glue lands.
#include "net/net.h"

namespace {
void Note(int message) {
  NetSendRecord& r = gsNetSendRecord;
  if (r.count < static_cast<int>(sizeof r.messages / sizeof r.messages[0])) r.messages[r.count] = message;
  if (r.count < 1 << 30) ++r.count;
}
}  // namespace

void Roster_SendStatus(int) { Note(kNetMsgStatus); }
void Roster_SendTimeUp() { Note(kNetMsgTimeUp); }
void NetGame_PumpServiceMessages() {}
