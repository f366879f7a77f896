// The co-driver: the stage's pace notes (".cod", a bare array of little-endian 32-bit
// words, no header), the words each note speaks, the speech samples, and the single
// speech queue that plays them one after another.
#include <cstdio>

#include "audio/audio.h"
#include "car/car.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "host/host.h"
#include "race/race.h"
#include "race/race_internal.h"

namespace {

constexpr int kQueueLength = 20;
// kQueued stays set for as long as an entry is in use; kPlaying is added once its sample has been
// started, which happens only at the head.
constexpr uint8_t kQueued = 0x02, kPlaying = 0x01;
constexpr int kSpeechHz = 11025;

struct SpeechQueueEntry {
  uint32_t sampleId;
  int32_t voice;  // -1 none
  uint8_t flags;
};

struct CoDriverState {
  // Borrowed: nothing here copies or frees the bytes, so the notes must be cleared before the
  // archive's memory goes.
  const uint8_t* notes;  // the entry in the stage archive; null without one
  uint32_t noteBytes;
  int32_t firstSample;  // S: the id of ONE, -1 before the samples were loaded
  int32_t speechVolume;
  SpeechQueueEntry queue[kQueueLength];
};
// The zeroed queue counts as empty because the flags, not the voice, decide whether an entry is in
// use. The volume starts at 1.0 in 16.16.
CoDriverState gsCoDriver = {nullptr, 0, -1, 0x10000, {}};

// The position in this list is the offset the word tables below hold, so reordering or inserting a
// name changes what the notes say. For example, 8 is LEFT, 29 TURN, 46 DONTCUT and 55 STRAIGHT.
constexpr const char* kSpeechNames[kCoDriverSpeechSamples] = {
    "ONE",        "TWO",         "THREE",       "FOUR",     "FIVE",        "SIX",       "OPENHAIRPIN", "HAIRPIN",
    "LEFT",       "RIGHT",       "LONG",        "OPENS",    "TIGHTENS",    "GO",        "AND",         "INTO",
    "30",         "50",          "70",          "100",      "120",         "150",       "200",         "OVER",
    "CREST",      "JUMP",        "CARE",        "CAUTION",  "VERYLONG",    "TURN",      "NARROWS",     "THROUGH",
    "LOGS",       "GATE",        "BRIDGE",      "ROCKS",    "POST",        "DITCH",     "MUD",         "RUTS",
    "ICE",        "BADCAMBER",   "ROUGH",       "SLIPPY",   "INSIDE",      "OUTSIDE",   "DONTCUT",     "OK",
    "STOP_DITCH", "ONTO_TARMAC", "ONTO_SNOW",   "ONTO_GRAVEL", "ONTO_MUD", "ONTO_ICE",  "JUMP_MAYBE",  "STRAIGHT",
    "COUNTDOWN_3", "COUNTDOWN_2", "COUNTDOWN_1",
};

// Sample offsets from ONE, by field value (index 0 unused).
constexpr int8_t kKindWords[10] = {-1, 5, 4, 3, 2, 1, 0, 6, 7, 55};
// Values 9 to 14 all speak "200" (offset 22). The field is four bits wide, so 15 can occur; it
// lies past the table and Put skips it.
constexpr int8_t kDistanceWords[15] = {-1, 14, 15, 16, 17, 18, 19, 20, 21, 22, 22, 22, 22, 22, 22};
constexpr int8_t kLengthWords[3] = {-1, 10, 28};
constexpr int8_t kChangeWords[4] = {-1, 12, 11, 30};
constexpr int8_t kOverWords[3] = {-1, 23, 31};
constexpr int8_t kHazardWords[16] = {-1, 25, 24, 34, 35, 36, 33, 37, 38, 39, 40, 41, 42, 43, 54, 32};
constexpr int8_t kWarningWords[3] = {-1, 26, 27};
constexpr int8_t kClosingWords[8] = {-1, 47, 48, 49, 50, 51, 52, 53};
constexpr int8_t kSideWords[3] = {-1, 44, 45};

uint32_t Field(uint32_t word, int shift, int bits) { return (word >> shift) & ((1u << bits) - 1u); }

template <size_t N>
void Put(const int8_t (&table)[N], uint32_t value, int* out, int* n) {
  // A value beyond the table or one marked -1 adds no word, so unknown field values in a note are
  // silently ignored.
  if (value < N && table[value] >= 0) out[(*n)++] = table[value];
}

void ClearEntry(SpeechQueueEntry* e) { *e = SpeechQueueEntry{0xFFFFFFFFu, -1, 0}; }

}  // namespace

// ---- Notes ----

void CoDriver_SetNotes(const uint8_t* data, uint32_t size) {
  gsCoDriver.notes = data;
  gsCoDriver.noteBytes = data ? size : 0;
}

// Has the signature of a cleanup callback, hence the result; clearing twice is harmless.
int CoDriver_ClearNotes() {
  CoDriver_SetNotes(nullptr, 0);
  return 1;
}

void CoDriver_LoadNotes() {
  Cleanup_Push(CoDriver_ClearNotes);
  CoDriver_Reset();
  CoDriver_ClearNotes();
  uint32_t size = 0;
  const uint8_t* entry = Stage_FindEntry("%s.cod", &size);
  // Notes without a whole word are no notes.
  CoDriver_SetNotes(size >= 4 ? entry : nullptr, size >= 4 ? size : 0);
}

const uint8_t* CoDriver_GetNotes(uint32_t* size) {
  if (size) *size = gsCoDriver.noteBytes;
  return gsCoDriver.notes;
}

int CoDriver_GetNoteCount() { return static_cast<int>(gsCoDriver.noteBytes / 4); }

int CoDriver_GetNote(int index, uint32_t* word) {
  if (!gsCoDriver.notes || index < 0 || index >= CoDriver_GetNoteCount()) return 0;
  // Built byte by byte, so the entry needs no alignment and the host's byte order does not matter.
  const uint8_t* p = gsCoDriver.notes + static_cast<size_t>(index) * 4;
  *word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
          static_cast<uint32_t>(p[3]) << 24;
  return 1;
}

// The order of the steps is the spoken order. Word 0x1154 has kind 4, direction 1, distance 5 and
// change 1, giving 18, 2, 8, 12: "70 THREE LEFT TIGHTENS"; mirrored, 8 becomes 9. Each step adds
// at most one word, 12 in the longest note, which fits the 16 of the buffer.
int CoDriver_NoteWords(uint32_t word, int mirrored, int out[kCoDriverMaxNoteWords]) {
  int n = 0;
  const uint32_t kind = Field(word, 0, 4);
  // STRAIGHT comes before its distance, while the other kinds follow theirs; the later kind step
  // stops at 8 so that it is not said twice.
  if (kind == 9) out[n++] = 55;
  // A plain "one" with nothing else (bit 23 aside) says nothing.
  if (kind == 6 && (word & ~(0xFu | 1u << 23)) == 0) return 0;
  Put(kDistanceWords, Field(word, 6, 4), out, &n);
  Put(kWarningWords, Field(word, 21, 2), out, &n);
  Put(kLengthWords, Field(word, 10, 2), out, &n);
  if (word & 1u << 23) out[n++] = 29;
  if (kind >= 1 && kind <= 8) out[n++] = kKindWords[kind];
  uint32_t direction = Field(word, 4, 2);
  // XOR with 3 swaps 1 and 2; 0 and 3 name no side and stay as they are.
  if (mirrored && (direction == 1 || direction == 2)) direction ^= 3u;
  if (direction == 1) out[n++] = 8;
  if (direction == 2) out[n++] = 9;
  Put(kChangeWords, Field(word, 12, 3), out, &n);
  Put(kOverWords, Field(word, 15, 2), out, &n);
  Put(kHazardWords, Field(word, 17, 4), out, &n);
  Put(kSideWords, Field(word, 28, 2), out, &n);
  if (word & 1u << 24) out[n++] = 46;
  Put(kClosingWords, Field(word, 25, 3), out, &n);
  return n;
}

void CoDriver_SpeakNote(uint32_t word) {
  int words[kCoDriverMaxNoteWords];
  const int n = CoDriver_NoteWords(word, GameInfo_IsBonusActive(2), words);
  // The words are only offsets, so the samples must be loaded before a note is spoken.
  for (int i = 0; i < n; ++i) CoDriver_QueueSpeech(CoDriver_GetFirstSample() + words[i]);
}

// ---- Speech ----

void CoDriver_LoadSpeech() {
  Archive* archive = Speech_GetArchive();
  // Read before the loop, while the count still equals the id the first name will get. The offsets
  // then rely on the ids running on in list order.
  gsCoDriver.firstSample = Sound_GetSampleCount();
  RaceTrace_Line("step speech");
  for (const char* name : kSpeechNames) {
    char path[300];
    std::snprintf(path, sizeof path, "%s\\Speech\\English\\Wavs\\%s.WAV", Config_GetSoundsDir(), name);
    Sound_LoadSample(path, 0, archive);
  }
  // Only after the loop, since every load reads from this archive.
  Speech_FreeArchive();
}

int CoDriver_GetFirstSample() { return gsCoDriver.firstSample; }
int32_t CoDriver_GetSpeechVolume() { return gsCoDriver.speechVolume; }
void CoDriver_SetSpeechVolume(int32_t volume) { gsCoDriver.speechVolume = volume; }

void CoDriver_QueueSpeech(int sampleId) {
  for (SpeechQueueEntry& e : gsCoDriver.queue) {
    // The first free entry is also the end of the queue, because entries move up as the head
    // finishes; this keeps the speaking order.
    if (e.flags & kQueued) continue;
    e = SpeechQueueEntry{static_cast<uint32_t>(sampleId), -1, kQueued};
    return;
  }
}

void CoDriver_UpdateSpeech() {
  // While car 0 is upside down the queue stands still: nothing starts and nothing is removed, and
  // it carries on from the same entry afterwards.
  SpeechQueueEntry& head = gsCoDriver.queue[0];
  // The car table keeps its pointers after the cars are released: only the count tells.
  if (!(head.flags & kQueued) || (Car_GetStateCount() > 0 && Car_IsUpsideDown(0))) return;
  if (head.flags & kPlaying) {
    if (Sound_IsPlaying(head.voice)) return;
    // Moving up leaves the last entry in place twice, so it is cleared below. The new head starts
    // on the next call, not in this one.
    for (int i = 0; i + 1 < kQueueLength; ++i) gsCoDriver.queue[i] = gsCoDriver.queue[i + 1];
    ClearEntry(&gsCoDriver.queue[kQueueLength - 1]);
    return;
  }
  head.voice = Sound_Play(static_cast<int>(head.sampleId), gsCoDriver.speechVolume, kSpeechHz, 0, 0, 0);
  head.flags |= kPlaying;
}

// Every entry is emptied, not only the first five: a leftover would speak out of turn
// after the next few samples.
void CoDriver_ResetSpeechQueue() {
  for (SpeechQueueEntry& e : gsCoDriver.queue) ClearEntry(&e);
}

int CoDriver_GetQueuedSample(int entry) {
  if (entry < 0 || entry >= kQueueLength) return -1;
  const SpeechQueueEntry& e = gsCoDriver.queue[entry];
  // A sample being spoken is still reported, as entry 0, until it has ended and been moved out.
  return (e.flags & kQueued) ? static_cast<int>(e.sampleId) : -1;
}

void CoDriver_Reset() {
  CoDriver_ResetSpeechQueue();
  CoDriver_ResetRace();
}
