// The controls.ini reader over arbitrary text, and the writer's output read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host.h"
#include "input/input_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host_SetUserDir("");  // no file: the reader sees only this text
  Controls_Unload();
  Controls_GetProfiles();
  Controls_ParseText(reinterpret_cast<const char*>(data), size);
  std::string text = Controls_FormatFile();

  // Read back, the writer's text settles: a device section without a name takes the
  // joystick section's name once, and from then on nothing changes.
  for (int pass = 0; pass < 2; ++pass) {
    Controls_Unload();
    Controls_GetProfiles();
    Controls_ParseText(text.data(), text.size());
    const std::string again = Controls_FormatFile();
    if (pass == 1 && again != text) __builtin_trap();
    text = again;
  }
  Controls_Unload();
  return 0;
}
