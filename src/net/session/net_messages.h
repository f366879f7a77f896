// The layouts in which queued messages reach the game's receive buffer: an application
// message is its payload alone; the session's own messages carry the player or the
// description they are about, with pointers into the same buffer (8 bytes wide).
#pragma once

#include <cstdint>

#include "net/session/net_session.h"

// The bytes the message needs in the game's buffer.
uint32_t Net_MessageSize(const NetQueuedMessage& message);
// Writes the message into `buffer`, which holds at least Net_MessageSize bytes;
// `playerCount` is the session's player count now.
void Net_WriteMessage(const NetQueuedMessage& message, uint32_t playerCount, uint8_t* buffer);
