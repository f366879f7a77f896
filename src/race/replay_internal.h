// Shared state of the replay files: the pools and slots, and the layout helpers the
// recorder and the player both use.
#pragma once

#include <cstdint>

#include "race/replay.h"

// Offsets inside a snapshot.
constexpr size_t kReplayFullProgressOffset = 4340;
constexpr size_t kReplayFullMarksOffset = 4364;
constexpr size_t kReplayStartEngineOffset = 0;
constexpr size_t kReplayStartProgressOffset = 4;
constexpr size_t kReplayStartMarksOffset = 28;
constexpr size_t kReplayProgressSize = 24;
constexpr int kReplayMaxMarks = 10;
constexpr size_t kReplayMarkSize = 6;

// Byte offset of the mode table inside a snapshot of the kind (count follows the 60 bytes).
size_t Replay_MarksOffset(int kind);
size_t Replay_ProgressOffset(int kind);

// Points the header's body pointers at the body that follows it.
void Replay_LinkBody(ReplayFileHeader* buffer);

// Little-endian fields of a body.
int32_t Replay_ReadI32(const uint8_t* p);
int16_t Replay_ReadI16(const uint8_t* p);
void Replay_WriteI32(uint8_t* p, int32_t v);
void Replay_WriteI16(uint8_t* p, int16_t v);

// The frame count of entry e (read and written little-endian).
int Replay_GetFrameCount(const ReplayFileHeader* buffer, int entry);
void Replay_SetFrameCount(ReplayFileHeader* buffer, int entry, int count);

// A buffer from a game path, else from the stage archive's entry of its base name.
ReplayFileHeader* Replay_LoadFromGamePath(const char* gamePath);

// Visits every buffer of both pools once.
void Replay_ForEachBuffer(void (*visit)(ReplayFileHeader* buffer));
// Forgets the ghost (its buffer belongs to a pool).
void Ghost_Reset();
// Kind 2: the car takes the entry's first two poses; 0 (and stopped) without frames.
int Replay_StartPosePlayback(ReplayFileHeader* buffer);
