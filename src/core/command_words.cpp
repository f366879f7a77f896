// The words of the command line that the host left to the game ("gamegauge", …).
#include <cstring>

#include "core/cleanup.h"
#include "core/command_words.h"
#include "host/host.h"

namespace {
char* gaCommandWords[kMaxCommandWords] = {};
unsigned gnCommandWordCount = 0;

// Has the CleanupCallback signature, so the cleanup stack can call it. It walks the whole table
// rather than just the counted words, passing null slots to Util_Free too, and leaves an empty
// table that can be freed again.
int FreeCommandWords() {
  for (char*& w : gaCommandWords) {
    Util_Free(w);
    w = nullptr;
  }
  gnCommandWordCount = 0;
  return 1;
}

// Folds only ASCII A to Z. A word that is just a prefix of the other fails, because its
// terminating zero differs from the other's next character.
bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}
}  // namespace

unsigned Game_SplitCommandLine(const char* text) {
  FreeCommandWords();
  if (!text || !*text) return 0;
  const char* p = text;
  for (;;) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    // Words past the table are dropped and long words cut at the buffer's size.
    if (gnCommandWordCount < kMaxCommandWords) {
      size_t len = static_cast<size_t>(p - start);
      if (len > kMaxCommandWordLength) len = kMaxCommandWordLength;
      char* word = static_cast<char*>(Util_Alloc(len + 2));
      // A failed allocation drops the word without leaving a gap, since the count rises only when
      // a word is stored.
      if (word) {
        std::memcpy(word, start, len);
        gaCommandWords[gnCommandWordCount++] = word;
      }
    }
    // Only a space continues the loop, so text ending in one gets a final pass with a zero-length
    // word.
    if (*p != ' ') break;
  }
  // Cleanup_Push returns the existing slot for a repeated callback, so splitting again takes no
  // second entry.
  Cleanup_Push(FreeCommandWords);
  return gnCommandWordCount;
}

// The pointer belongs to the table and dies with the next split or cleanup.
const char* Game_GetCommandWord(unsigned index) {
  if (index >= kMaxCommandWords || index >= gnCommandWordCount || !gaCommandWords[index]) return "";
  return gaCommandWords[index];
}

unsigned Game_GetCommandWordCount() { return gnCommandWordCount; }

int Game_HasCommandWord(const char* word) {
  if (!word) return 0;
  for (unsigned i = 0; i < gnCommandWordCount; ++i)
    if (gaCommandWords[i] && EqualNoCase(gaCommandWords[i], word)) return 1;
  return 0;
}
