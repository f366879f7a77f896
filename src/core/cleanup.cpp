// The cleanup stack: every module pushes the callback that releases what it acquired,
// and phases unwind back to the depth they recorded.
#include "core/cleanup.h"
#include "host/host.h"

CleanupStack gsCleanupStack{};

namespace {
int32_t gnRaceCleanupDepth = 0;
int gbGameRunning = 0;

int ClearRunning() {
  gbGameRunning = 0;
  return 1;
}
}  // namespace

int Cleanup_Push(CleanupCallback callback) {
  if (!callback) return -1;
  for (int i = 0; i < gsCleanupStack.depth; ++i)
    if (gsCleanupStack.slots[i] == callback) return i;
  if (gsCleanupStack.depth >= kCleanupCapacity) {
    // Callers ignore the result, so a refusal here would silently skip a shutdown step.
    Log_Print("cleanup: stack full (%d entries), a shutdown callback will not run", kCleanupCapacity);
    return -1;
  }
  const int index = gsCleanupStack.depth;
  gsCleanupStack.slots[index] = callback;
  gsCleanupStack.depth = index + 1;
  return index;
}

int Cleanup_GetDepth() { return gsCleanupStack.depth; }

void Cleanup_Unwind(int target) {
  if (target < 0) target = 0;
  // Unwinding "up" would resurrect stale slots above the depth.
  if (target > gsCleanupStack.depth) return;
  for (;;) {
    const int t = gsCleanupStack.depth;
    // Lowered before the call: a callback that pushes reuses the slot it just left,
    // and that callback runs in this same unwind.
    gsCleanupStack.depth = t - 1;
    if (target >= t) break;
    gsCleanupStack.slots[t - 1]();
  }
  gsCleanupStack.depth = target;
}

void Cleanup_MarkRaceDepth() { gnRaceCleanupDepth = gsCleanupStack.depth; }
int Cleanup_GetRaceDepth() { return gnRaceCleanupDepth; }

void Game_MarkRunning() {
  gbGameRunning = 1;
  Cleanup_Push(ClearRunning);
}

int Game_IsRunning() { return gbGameRunning; }
