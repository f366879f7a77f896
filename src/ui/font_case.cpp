// Case mapping of the game fonts' character set (Windows-1252).
#include "ui/ui.h"

void Text_ToFontLower(char* text) {
  if (!text) return;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    // Both ranges lie 32 below their lower-case forms, so 0xC9 becomes 0xE9; 0xD7 is the
    // multiplication sign, not a letter, and is left as it is.
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 0xC0 && *p <= 0xDE && *p != 0xD7)) *p = static_cast<unsigned char>(*p + 32);
  }
}

void Text_ToFontUpper(char* text) {
  if (!text) return;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    if ((*p >= 'a' && *p <= 'z') || *p >= 0xE0) *p = static_cast<unsigned char>(*p - 32);
  }
}
