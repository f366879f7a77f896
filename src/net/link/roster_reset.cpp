// Starting a network road afresh: no other machine's player is known yet.
#include "net/link/net_link.h"

void Roster_Reset() {
  for (int e = 0; e < kRosterEntries; ++e) {
    Roster_SetEntry(e, 0, 0);
    Roster_SetPlayerName(e, "");  // a later session's entry must not show an old name
  }
}
