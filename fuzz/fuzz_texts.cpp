// Input: a language file (any bytes). Cutting it into the table must stay inside the
// buffer and leave every text terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/host.h"
#include "ui/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  auto* file = static_cast<uint8_t*>(Util_Alloc(size ? size : 1));
  if (size) std::memcpy(file, data, size);
  uint8_t* buffers[2] = {file, nullptr};
  const uint32_t sizes[2] = {static_cast<uint32_t>(size), 0};
  if (Text_BuildTable(2, 533, buffers, sizes)) {
    size_t total = 0;
    for (int language : {0, 1}) {
      Text_SelectLanguage(language);
      for (int id = -1; id <= 533; ++id) total += std::strlen(Text_Get(id));
    }
    char copy[64];
    std::strncpy(copy, Text_Get(0), sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    Text_ToFontLower(Text_ToFontUpper(copy));
    if (total == 0) __builtin_trap();  // the invalid text alone is not empty
  }
  Text_FreeTable();
  Util_Free(file);
  return 0;
}
