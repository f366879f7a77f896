/*
 * Recognises a CMPR header and decodes its little-endian payload size.
 */
#include "host/host.h"

bool GameFile_ParseCmprHeader(const uint8_t* data, size_t size, uint32_t* payloadSize) {
  // The size test runs first, so short input is never indexed; failure leaves *payloadSize
  // untouched.
  if (size < 8 || data[0] != 'C' || data[1] != 'M' || data[2] != 'P' || data[3] != 'R') return false;
  *payloadSize = static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
                 static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
  return true;
}
