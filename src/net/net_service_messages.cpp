// The service area's network side: its message pump reads nothing yet.
#include "net/net.h"

void NetGame_PumpServiceMessages() {}
