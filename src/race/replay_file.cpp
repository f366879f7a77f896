// Replay files: the 272-byte stored header, then the body exactly as it lies in
// memory behind the 312-byte header. Only ghosts are ever written.
#include <SDL3/SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "car/car_image.h"
#include "core/debug_log.h"
#include "host/archive.h"
#include "host/disklayout.h"
#include "host/gamefile.h"
#include "host/util.h"
#include "race/race.h"
#include "race/replay_internal.h"

namespace {

// Stored pointer slots: eight at 36-67 and the frame counts' at 260.
constexpr size_t kPointerSlotsOffset = 36;
// A stored slot is 4 bytes wide whatever a pointer takes in memory: 8 x 4 = 32.
constexpr size_t kPointerSlotsSize = 32;
constexpr size_t kFrameCountsSlotOffset = 260;

// The unsigned casts turn negative values into large ones, so a kind of -1 or a recorded count of
// -1 (65535) fails the same comparison. A recorded count equal to `entries` is a full buffer and
// passes.
bool CountsInRange(int kind, int entries, int framesPerEntry, int entriesRecorded) {
  return static_cast<uint32_t>(kind) < kReplayKindCount && entries > 0 && framesPerEntry > 0 &&
         static_cast<uint16_t>(entriesRecorded) <= static_cast<uint16_t>(entries);
}

}  // namespace

// Checks from the outside in: header length, kind, counts, exact body size, then each recorded
// entry's frame count. Every failure sets the SDL error and returns null. The result is a copy
// that belongs to the caller, so the image may be freed afterwards.
ReplayFileHeader* Replay_FromImage(const uint8_t* bytes, size_t size) {
  if (!bytes || size < kReplayFileHeaderSize) {
    SDL_SetError("%llu bytes, shorter than the %u-byte header", static_cast<unsigned long long>(bytes ? size : 0),
                 kReplayFileHeaderSize);
    return nullptr;
  }
  ReplayFileHeader header{};
  DiskLayout_ToMemory(&header, bytes, &gsReplayHeaderDiskLayout);
  // Tested apart from the counts so that the error can name the kind; the body size also depends
  // on it.
  if (static_cast<uint32_t>(header.kind) >= kReplayKindCount) {
    SDL_SetError("kind %" PRId32 " is not 0, 1 or 2", header.kind);
    return nullptr;
  }
  if (!CountsInRange(header.kind, header.entries, header.framesPerEntry, header.entriesRecorded)) {
    SDL_SetError("counts out of range: %d entries, %d frames per entry, %d entries recorded", header.entries,
                 header.framesPerEntry, header.entriesRecorded);
    return nullptr;
  }
  const uint64_t body = Replay_BodySize(header.kind, header.entries, header.framesPerEntry);
  // The subtraction cannot wrap, since the size was found to cover the header. Demanding equality
  // refuses both short files and trailing bytes, and it keeps the copy below inside the image.
  if (size - kReplayFileHeaderSize != body) {
    SDL_SetError("%llu bytes, but its header describes %" PRIu64, static_cast<unsigned long long>(size),
                 body + kReplayFileHeaderSize);
    return nullptr;
  }
  auto* buffer = static_cast<ReplayFileHeader*>(Util_Alloc(sizeof(ReplayFileHeader) + body));
  if (!buffer) {
    SDL_SetError("out of memory for %" PRIu64 " bytes", body);
    return nullptr;
  }
  *buffer = header;
  std::memcpy(buffer + 1, bytes + kReplayFileHeaderSize, body);
  // Replaces the pointers that came with the stored header by ones into this block. It has to run
  // before Replay_GetFrameCount, which reads through them.
  Replay_LinkBody(buffer);
  // Looks at the recorded entries only, whose number was found to be at most `entries`. A count
  // equal to framesPerEntry is a full entry and passes.
  for (int e = 0; e < static_cast<uint16_t>(header.entriesRecorded); ++e) {
    const int count = Replay_GetFrameCount(buffer, e);
    if (count < 0 || count > header.framesPerEntry) {
      SDL_SetError("entry %d counts %d frames, not 0..%d", e, count, header.framesPerEntry);
      // No pool owns the buffer yet, so it has to be released here.
      Util_Free(buffer);
      return nullptr;
    }
  }
  return buffer;
}

// The reverse of Replay_FromImage: the header goes through the same layout table and the body is
// copied as it is.
int Replay_ToImage(const ReplayFileHeader* buffer, std::vector<uint8_t>* out) {
  if (!buffer || !out ||
      !CountsInRange(buffer->kind, buffer->entries, buffer->framesPerEntry, buffer->entriesRecorded))
    return 0;
  const uint64_t body = Replay_BodySize(buffer->kind, buffer->entries, buffer->framesPerEntry);
  out->assign(kReplayFileHeaderSize + body, 0);
  DiskLayout_ToDisk(out->data(), buffer, &gsReplayHeaderDiskLayout);
  // Addresses mean nothing in a file and would differ from one run of the program to the next;
  // Replay_LinkBody works them out again on loading.
  std::memset(out->data() + kPointerSlotsOffset, 0, kPointerSlotsSize);
  std::memset(out->data() + kFrameCountsSlotOffset, 0, 4);
  std::memcpy(out->data() + kReplayFileHeaderSize, buffer + 1, body);
  return 1;
}

int Replay_SaveFile(const ReplayFileHeader* buffer, const char* gamePath) {
  std::vector<uint8_t> image;
  if (!gamePath || !Replay_ToImage(buffer, &image)) return 0;
  // The save call takes a 32-bit size, while the largest allowed counts describe a far bigger
  // body. Without this test the cast would cut the size short.
  if (image.size() > UINT32_MAX) return 0;
  // A failed save is not reported: the run goes on without its ghost.
  GameFile_SaveAtomic(gamePath, image.data(), static_cast<uint32_t>(image.size()));
  FilePrint_Line(gamePath);
  return 1;
}

namespace {

// A run from the game starts idle, whatever flags its file held: a stored "recording"
// or "playing" would make the next step carry on from positions nobody checked.
ReplayFileHeader* Idle(ReplayFileHeader* buffer) {
  // Passes null on, so the result of Replay_FromImage can be wrapped directly.
  if (!buffer) return nullptr;
  // Replay_StartRecording also refuses a buffer with `recording` or `playing` set, so a stored
  // flag would block it. The recorded entries and their counts stay.
  buffer->playing = buffer->playEntryStarted = buffer->recording = buffer->recordEntryStarted = 0;
  buffer->playMarker = buffer->recordMarker = 0;
  return buffer;
}

}  // namespace

// A file at the path comes before the stage archive. If that file exists but is refused, the
// result is null and the archive is not tried.
ReplayFileHeader* Replay_LoadFromGamePath(const char* gamePath) {
  if (!gamePath) return nullptr;
  if (auto* file = static_cast<uint8_t*>(GameFile_LoadWhole(gamePath, 1))) {
    // The size is that of the latest load, so it has to be fetched before another file is read.
    ReplayFileHeader* buffer = Replay_FromImage(file, GameFile_GetLastLoadSize());
    Util_Free(file);
    return Idle(buffer);
  }
  // Runs that come with a stage may sit in its archive under their base name.
  uint8_t found = 0;
  uint32_t size = 0;
  // The archive keeps its entry, so unlike the loaded file it is not freed here; Replay_FromImage
  // copies what it needs.
  const uint8_t* entry = Archive_Find(Stage_GetArchive(), gamePath, &found, &size, 0);
  return entry ? Idle(Replay_FromImage(entry, size)) : nullptr;
}

// ---- The tool's listing ----
namespace {

// A run of 32-bit words in the file's 272-byte header. The offsets count from the start of the
// image and do not fit the wider header in memory.
struct HeaderI32 {
  const char* name;
  size_t offset;
  int count;
};
constexpr HeaderI32 kHeaderWords[] = {
    {"assist_flag", 0, 1},      {"playing", 4, 1},         {"play_entry_started", 8, 1},
    {"recording", 12, 1},       {"record_entry_started", 16, 1}, {"play_marker", 20, 1},
    {"record_marker", 24, 1},   {"kind", 28, 1},
};
// The items lie back to back: from_pose takes 16 x 4 bytes from 68, so to_pose starts at 132 and
// velocity_step at 196.
constexpr HeaderI32 kPlaybackWords[] = {
    {"from_pose", 68, 16}, {"to_pose", 132, 16}, {"velocity_step", 196, 3}, {"steer_from", 208, 1},
    {"steer_to", 212, 1},  {"drive_from", 216, 1}, {"drive_to", 220, 1},     {"impact_from", 224, 1},
    {"impact_to", 228, 1}, {"visible", 232, 1},   {"marker", 236, 1},       {"reset_from", 240, 1},
    {"reset_to", 244, 1},
};

void AddLine(std::vector<std::string>* lines, const std::string& name, long long value) {
  lines->push_back(name + " " + std::to_string(value));
}

// A single word is listed without an index; a longer item gets one per word, so from_pose[3] is
// read at 68 + 12 = 80.
void AddWords(std::vector<std::string>* lines, const uint8_t* image, const HeaderI32& w) {
  for (int i = 0; i < w.count; ++i) {
    const std::string name = std::string("header.") + w.name + (w.count > 1 ? "[" + std::to_string(i) + "]" : "");
    AddLine(lines, name, Replay_ReadI32(image + w.offset + 4 * static_cast<size_t>(i)));
  }
}

void AddPrefixed(std::vector<std::string>* lines, const std::string& prefix, const std::vector<std::string>& items) {
  for (const std::string& item : items) lines->push_back(prefix + item);
}

// Reads the layout that Replay_StartRecording writes: five 32-bit words, then the 16-bit cursor at
// 20.
void AddProgress(std::vector<std::string>* lines, const std::string& entry, const uint8_t* p) {
  static const char* const kWords[] = {"point_index", "start_point_index", "points_passed", "back_distance",
                                       "segment_fraction"};
  for (size_t i = 0; i < 5; ++i) AddLine(lines, entry + ".progress." + kWords[i], Replay_ReadI32(p + 4 * i));
  AddLine(lines, entry + ".progress.point_cursor", Replay_ReadI16(p + 20));
}

// Lists every mark cell, used or not; marks_used tells how many of them count.
void AddMarks(std::vector<std::string>* lines, const std::string& entry, const uint8_t* p) {
  AddLine(lines, entry + ".marks_used", p[kReplayMaxMarks * kReplayMarkSize]);
  for (int m = 0; m < kReplayMaxMarks; ++m) {
    const uint8_t* mark = p + kReplayMarkSize * static_cast<size_t>(m);
    const std::string name = entry + ".mark[" + std::to_string(m) + "].";
    AddLine(lines, name + "frame_index", Replay_ReadI16(mark));
    AddLine(lines, name + "tick", Replay_ReadI16(mark + 2));
    AddLine(lines, name + "race_mode", mark[4]);
  }
}

// Two lower-case digits per byte, high half first: 63 becomes 3f.
std::string Hex(const uint8_t* p, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 15]);
  }
  return out;
}

}  // namespace

std::vector<std::string> Replay_DumpImage(const uint8_t* image, size_t size) {
  std::vector<std::string> lines;
  // Serves as the check of the image and as the source of the body. It joins no pool, so it is
  // freed before returning. A refused image gives an empty list and leaves the SDL error set.
  ReplayFileHeader* buffer = Replay_FromImage(image, size);
  if (!buffer) return lines;
  // Header words come from the image itself, since the buffer's header has another layout. They
  // therefore show the stored flags, which Replay_LoadFromGamePath would clear.
  for (const HeaderI32& w : kHeaderWords) AddWords(&lines, image, w);
  AddLine(&lines, "header.car", image[32]);
  AddLine(&lines, "header.tick_in_frame", image[33]);
  for (const HeaderI32& w : kPlaybackWords) AddWords(&lines, image, w);
  AddLine(&lines, "header.phase", image[248]);
  AddLine(&lines, "header.entries", buffer->entries);
  AddLine(&lines, "header.frames_per_entry", buffer->framesPerEntry);
  AddLine(&lines, "header.entries_recorded", buffer->entriesRecorded);
  AddLine(&lines, "header.play_entry", buffer->playEntry);
  AddLine(&lines, "header.play_frame", buffer->playFrame);
  AddLine(&lines, "header.recorded_mode", buffer->recordedMode);

  const int kind = buffer->kind;
  // Goes through all entries the buffer has room for, not just the recorded ones, so unused ones
  // are listed too.
  for (int e = 0; e < buffer->entries; ++e) {
    const std::string entry = "entry[" + std::to_string(e) + "]";
    AddLine(&lines, entry + ".frames", Replay_GetFrameCount(buffer, e));
    const uint8_t* snapshot = Replay_GetSnapshot(buffer, e);
    if (kind == 0) {
      // Only kind 0 stores the damage and car images; the other kinds have the engine speed in
      // that place in the listing.
      AddPrefixed(&lines, entry + ".damage.", Damage_DumpImage(snapshot + kReplaySnapshotDamageOffset, false));
      AddPrefixed(&lines, entry + ".state.", Car_DumpImage(snapshot + kReplaySnapshotCarOffset, false));
    } else {
      AddLine(&lines, entry + ".engine_speed", Replay_ReadI32(snapshot + kReplayStartEngineOffset));
    }
    AddProgress(&lines, entry, snapshot + Replay_ProgressOffset(kind));
    AddMarks(&lines, entry, snapshot + Replay_MarksOffset(kind));
  }
  const size_t frameSize = Replay_FrameSize(kind);
  for (int e = 0; e < buffer->entries; ++e)
    for (int i = 0; i < buffer->framesPerEntry; ++i) {
      // Both indexes stay below 32767, so the longest name has 20 characters and fits.
      char name[48];
      std::snprintf(name, sizeof name, "frame[%d][%d] ", e, i);
      // Frames are listed as raw bytes, not unpacked: 8 digits for a control frame, 32 for a pose
      // frame.
      lines.push_back(name + Hex(Replay_GetFrame(buffer, e, i), frameSize));
    }
  Util_Free(buffer);
  return lines;
}
