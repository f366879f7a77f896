// Recorded runs: buffers that record a car's controls (kinds 0 and 1) or its pose
// (kind 2), their files (".rpl" from the game data, ".grp" ghosts written here) and
// the pools that own them. Every call takes a null buffer as "nothing there" and
// returns 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fxmath.h"
#include "race/race_records.h"

// ---- Sizes of the body ----
constexpr int kReplayKindCount = 3;
constexpr size_t kReplayControlFrameSize = 4;
constexpr size_t kReplayPositionFrameSize = 16;
constexpr int kReplayMaxRun = 63;
constexpr int kReplayPoolSize = 8;
// Snapshot bytes of one entry of a kind (0-2).
size_t Replay_SnapshotSize(int kind);
// Frame bytes of a kind (0-2).
size_t Replay_FrameSize(int kind);
// Body bytes behind the 312-byte header: E x (snapshot + 2 + N x frame).
uint64_t Replay_BodySize(int kind, int entries, int framesPerEntry);

// One set of controls held for `run` steps (kinds 0 and 1), unpacked.
struct ReplayControls {
  int32_t throttle;     // 0-63
  int32_t brake;        // 0-63
  int32_t steer;        // 0-63
  int32_t steerLeft;    // 1 left, 0 right
  int32_t gearRequest;  // -1, 0, +1
  int32_t handbrake;
  int32_t extraFlag;  // the car's sixth control
  int32_t analogueThrottle;
  int32_t analogueBrake;
  int32_t analogueSteer;
  int32_t run;  // 0-63
};
void Replay_PackControls(const ReplayControls& c, uint8_t out[4]);
ReplayControls Replay_UnpackControls(const uint8_t in[4]);

// ---- Buffers ----
// A zeroed buffer in the created pool; null when the pool holds 8, the arguments are
// out of range (entries and frames 1..32767, kind 0-2) or memory ran out.
ReplayFileHeader* Replay_Create(int entries, int framesPerEntry, int kind);
// Entry e's snapshot, its first frame, or null outside the buffer.
uint8_t* Replay_GetSnapshot(ReplayFileHeader* buffer, int entry);
uint8_t* Replay_GetFrame(ReplayFileHeader* buffer, int entry, int frame);
// Empties both pools without freeing (race preparation).
void Replay_ResetPools();
// Frees every created buffer, and the loaded ones too when `freeLoaded`.
void Replay_FreeAll();
void Replay_FreeLoaded();
// Slots 0-7: the buffer the race flow records or plays through for that car.
void Replay_SetSlot(int slot, ReplayFileHeader* buffer);

// ---- Recording ----
// 1 when started on an idle buffer: entry 0 begins with the car's snapshot.
int Replay_StartRecording(ReplayFileHeader* buffer, int reserved, int car);
// 1 when a recording ended: the current entry is counted.
int Replay_StopRecording(ReplayFileHeader* buffer);

// Packs the car's controls into the frame; the frame's run goes up by one (6 bits).
void Replay_SampleControls(uint8_t frame[4], int car);

// ---- Playback ----
// 1 when started: the car takes the entry's snapshot and, after `lead` - 1 held steps,
// the entry's controls; a pose recording (kind 2) starts between its first two poses.
int Replay_StartPlayback(ReplayFileHeader* buffer, int entry, int lead, int car);
int Replay_StopPlayback(ReplayFileHeader* buffer);
// Either: 1 when the buffer was recording or playing, which it then no longer is.
int Replay_Stop(ReplayFileHeader* buffer);
// Sets the car's controls from a control frame; 1 when the frame's run has ended.
int Replay_PlayControlFrame(ReplayFileHeader* buffer, const uint8_t* frame, int car, int* counter);
// Snapshots back onto a live car (it keeps its pointers, slot and wheel mountings).
void Replay_RestoreFullSnapshot(const uint8_t* snapshot, int car);
void Replay_RestoreStartSnapshot(const uint8_t* snapshot, int car);
void Replay_RestoreCarState(const uint8_t* image, int car);

// ---- Pose recordings (kind 2) ----
// Packs the car's pose into a 16-byte frame: height, offsets from its stage cell's
// reference point, two orientation rows as angle bytes and the flag word. Clears the
// car's collision strength and recovery flag, which the frame now carries.
void Replay_EncodePosition(int car, uint8_t frame[16]);
void Replay_EncodeCarPosition(int car, uint8_t* frame);
// Unpacks a frame: pose, steering -1.0..+1.0, drive 0 or 1.0, collision strength
// (0..7 x 8192), visible, marker and recovery flags.
void Replay_DecodePosition(const uint8_t* frame, FxMatrix* pose, int32_t* steer, int32_t* drive, int32_t* impact,
                           int32_t* visible, int32_t* marker, int32_t* reset);
// Per drawn frame: cars whose pose recording says unseen get view mask 0.
void Replay_HideInvisibleCars();
// The car's marker word, which pose frames carry across.
int32_t Replay_GetCarMarker(int car);
void Replay_SetCarMarker(int car, int32_t marker);

// Once per step for a local player whose slot plays: new presses of menu up switch
// the camera between trackside and chase, menu down follows the next car.
void Replay_HandleViewerInput(int player);

// ---- Per-race set-up of the car slots ----
// Each local racer records; computer runs of the stage, the championship-end run or
// network pose recordings take their slots; a time trial loads its ghost.
void Replay_SetUpRace();
// Slot 0 plays the demo run; the demo-start flag is set for race mode 13.
void Replay_SetUpDemo();
int Replay_ConsumeDemoStart();  // 1 once after Replay_SetUpDemo
// The computer run's game path for a slot: rally folder, rally code, stage + 1, lane
// digit and difficulty letter; 0 outside the known rallies.
int Replay_CpuRunPath(int slot, char* out, size_t outSize);
int Replay_LoadCpuRun(int slot);  // 1 when the slot got a run

// ---- Ghost of the time trials: a pool buffer played onto the last car ----
// The file's run, or an empty buffer to record into when there is none.
ReplayFileHeader* Ghost_Load(const char* gamePath);
void Ghost_AttachCar(int car);
int Ghost_StartPlayback(int entry, int lead);  // the car keeps its slot byte
int Ghost_StopPlayback();
int Ghost_IsPlaying();
ReplayFileHeader* Ghost_GetBuffer();
int Ghost_GetOwner();  // player slot whose run the ghost shows; -1 none
void Ghost_SetPendingSwap(int slot);
// Exchanges the ghost's buffer with the one in car slot `cell` when `slot` is the
// pending one; the ghost then shows `newOwner`'s run.
void Ghost_SwapWithSlot(int cell, int slot, int newOwner);

// ---- Files ----
// A new buffer (312-byte header + body, the C heap) from a file image, or null with
// the SDL error naming what disagreed: size, counts or kind. Never reads past `size`.
ReplayFileHeader* Replay_FromImage(const uint8_t* bytes, size_t size);
// The file image (272-byte header with zeroed pointer slots + body); 0 when the
// buffer's kind or counts are out of range.
int Replay_ToImage(const ReplayFileHeader* buffer, std::vector<uint8_t>* out);
// The loaded pool's next buffer from a game path (or the stage archive's entry of
// its base name); null when missing, refused or the pool is full.
ReplayFileHeader* Replay_LoadFile(const char* gamePath);
// Writes the image atomically at the game path; 1 when the image was built.
int Replay_SaveFile(const ReplayFileHeader* buffer, const char* gamePath);
// "name value" per stored item of a file image that Replay_FromImage accepts.
std::vector<std::string> Replay_DumpImage(const uint8_t* bytes, size_t size);
