// The game's command-line words.
#pragma once

#include <cstdint>

// ---- Game command-line words ----
inline constexpr int kMaxCommandWords = 20;
inline constexpr int kMaxCommandWordLength = 259;
unsigned Game_SplitCommandLine(const char* text);
const char* Game_GetCommandWord(unsigned index);  // "" outside the table
int Game_HasCommandWord(const char* word);        // without regard to case
unsigned Game_GetCommandWordCount();
