// The post-stage screens' network side until the network game gives it: nothing has
// been sent, the result and lobby lists are empty, and a chat line sent is kept in a
// local five-line ring, as the sender sees it, and noted for the checks.
#include <cstdio>

#include "core/session.h"
#include "hud/imports.h"
#include "top/post_stage_net.h"

PostStageNetRecord gsPostStageNet{};

namespace {
int NoneSent() { return -1; }
int Refresh() {
  ++gsPostStageNet.refreshes;
  return 1;
}
void SendChat(const char* text) {
  PostStageNetRecord& r = gsPostStageNet;
  const char* name = PlayerSlot_GetName(0);
  r.newest = (r.newest + 1) % kPostStageChatLines;
  std::snprintf(r.lines[r.newest], sizeof r.lines[0], "%s > %s", name ? name : "", text ? text : "");
  if (r.count < kPostStageChatLines) ++r.count;
  ++r.sent;
}
const char* ChatLine(int newest) {
  const PostStageNetRecord& r = gsPostStageNet;
  if (newest < 0 || newest >= r.count) return nullptr;
  return r.lines[(r.newest - newest + kPostStageChatLines) % kPostStageChatLines];
}
int NoRows() { return 0; }
const char* NoName(int, int) { return ""; }
int32_t NoTime(int, int) { return -1; }
int NoValue(int, int) { return 0; }
int NoPoints(int) { return 0; }
const char* NoLobbyName(int) { return ""; }
int NoStatus(int) { return 0; }
int32_t NoLobbyTime(int) { return -1; }
}  // namespace

void PostStageNet_Reset() { gsPostStageNet = PostStageNetRecord{}; }

void PostStageNet_Install(HudImports* h) {
  h->netLastSentSplit = NoneSent;
  h->netLastSentSector = NoneSent;
  h->netRefreshPlayers = Refresh;
  h->netSendChatLine = SendChat;
  h->netGetChatLine = ChatLine;
  h->rosterResultCount = NoRows;
  h->rosterResultName = NoName;
  h->rosterResultTime = NoTime;
  h->rosterResultSlot = NoValue;
  h->rosterResultCar = NoValue;
  h->rosterResultPlace = NoValue;
  h->rosterOverallPoints = NoPoints;
  h->rosterLobbyCount = NoRows;
  h->rosterLobbyName = NoLobbyName;
  h->rosterLobbyStatus = NoStatus;
  h->rosterLobbyTime = NoLobbyTime;
}
