// The cleanup stack: releases pushed as subsystems start, run last first at shutdown or
// back to a depth when a race ends.
#pragma once

#include <cstdint>

// ---- Cleanup stack ----
using CleanupCallback = int (*)();
inline constexpr int kCleanupCapacity = 64;
struct CleanupStack {
  int32_t depth;
  CleanupCallback slots[kCleanupCapacity];
};
extern CleanupStack gsCleanupStack;

// Slot index; -1 for null or a full stack; an already-pushed callback gives its index.
int Cleanup_Push(CleanupCallback callback);
int Cleanup_GetDepth();
void Cleanup_Unwind(int depth);  // last pushed first, down to the depth
void Cleanup_MarkRaceDepth();
int Cleanup_GetRaceDepth();
void Game_MarkRunning();
int Game_IsRunning();
