#include "input/input.h"

#include <atomic>

namespace {
std::atomic<int> gnInputSuspended{0};
}

int Input_SetSuspended(int flag) { return gnInputSuspended.exchange(flag != 0 ? 1 : 0); }
