// The settings reader and the single-line rewrite over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  Config_Clear();
  Config_ParseText(text, size);
  Config_GetInt("video.fullscreen", 1);
  Config_GetString("net.peers", "");

  const std::string out = Config_RewriteIniText(std::string_view(text, size), "video", "fullscreen", "0");
  // Whatever the input, the result is whole lines and holds the new line, ending there or
  // followed by the comment the old line carried.
  bool hasLine = false;
  for (size_t at = out.find("fullscreen = 0"); at != std::string::npos && !hasLine;
       at = out.find("fullscreen = 0", at + 1))
    hasLine = (at == 0 || out[at - 1] == '\n') && (out[at + 14] == '\n' || out[at + 14] == ' ');
  if (out.empty() || out.back() != '\n' || !hasLine) __builtin_trap();
  Config_ParseText(out.data(), out.size());
  Config_Clear();
  return 0;
}
