// What the stage loader does with each entry of the stage archive that it cannot use:
// one row per entry, checked before anything of the stage is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

// How an entry that is there reads.
enum class StageEntryFault : uint8_t {
  kNone,     // usable as it is
  kPartly,   // usable in part: the reader takes its whole records (logged, never refused)
  kDamaged,  // not usable as it is
};

// What the stage does with a damaged entry.
enum class StageEntryRule : uint8_t {
  kFallback,  // the reader goes on as the row says (the stage loads)
  kRefuse,    // the stage is refused: the load-error box names the entry
};

struct StageEntry {
  const char* name;  // formatted with the stage file base in %s
  // Whether this game reads the entry at all (null: always).
  bool (*read)();
  // How the entry reads; `why` gets what is wrong (null: any content is usable).
  StageEntryFault (*check)(const uint8_t* data, uint32_t size, char* why, size_t whySize);
  const char* withoutIt;  // logged when the entry is absent; null: absent is usual
  StageEntryRule rule;
  const char* fallback;  // kFallback: what the stage does instead of reading it
};

extern const StageEntry gaStageEntries[];
extern const int gnStageEntryCount;

// Checks every entry this game reads against its row, logging each one it cannot use
// fully (the archive, the entry, what is wrong, what the stage does). Returns the row
// index of the first entry that refuses the stage, or -1 when the stage can load.
int Stage_CheckEntries();
// The entry's base name as the loader asks for it ("UKi-ch.tm0").
void Stage_EntryName(const StageEntry& entry, char* out, size_t outSize);
