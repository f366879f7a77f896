#include <cstddef>
#include <cstdint>

#include "input/input.h"
// Any text is a script or refused with a reason; a refusal keeps the script before, and
// a script never holds more events than its limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input_ClearScript();
  char why[96] = {};
  const bool ok = Input_ParseScript(reinterpret_cast<const char*>(data), size, why, sizeof why);
  const int count = Input_GetScriptEventCount();
  if (ok ? count < 0 || count > kInputScriptMaxEvents : count != 0 || why[0] == '\0') __builtin_trap();
  Input_RunScript(0x7FFFFFFFu);
  Input_RunScriptPoll();
  Input_NoteRaceStart();  // a next race's start
  Input_RunScript(0x7FFFFFFFu);
  Input_RunScriptPoll();
  Input_ReleaseHeldKeys();
  return 0;
}
