/*
 * Traps if the header parser accepts an input shorter than eight bytes.
 */
#include <cstddef>
#include <cstdint>

#include "host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t payload = 0;
  if (GameFile_ParseCmprHeader(data, size, &payload) && size < 8) __builtin_trap();
  return 0;
}
