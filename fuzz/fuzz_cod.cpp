#include <cstddef>
#include <cstdint>

#include "race/race.h"
// Any input is a note array: every whole word reads back as stored, nothing past them
// reads, and each note speaks at most the table's words, each one of the samples.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = static_cast<uint32_t>(size);
  CoDriver_SetNotes(data, bytes);
  const int count = CoDriver_GetNoteCount();
  if (count != static_cast<int>(bytes / 4)) __builtin_trap();
  uint32_t word = 0;
  if (CoDriver_GetNote(count, &word) || CoDriver_GetNote(-1, &word)) __builtin_trap();
  for (int i = 0; i < count && i < 4096; ++i) {
    if (!CoDriver_GetNote(i, &word)) __builtin_trap();
    const uint8_t* p = data + static_cast<size_t>(i) * 4;
    if (word != (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)) __builtin_trap();
    for (int mirrored = 0; mirrored < 2; ++mirrored) {
      int words[kCoDriverMaxNoteWords];
      const int n = CoDriver_NoteWords(word, mirrored, words);
      if (n < 0 || n > 13) __builtin_trap();
      for (int k = 0; k < n; ++k)
        if (words[k] < 0 || words[k] >= kCoDriverSpeechSamples) __builtin_trap();
    }
  }
  CoDriver_ClearNotes();
  return 0;
}
