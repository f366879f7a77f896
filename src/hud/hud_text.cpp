// Small text helpers shared by the in-race screens.
#include <cstdio>

#include "hud/hud_internal.h"
#include "ui/ui.h"

int gnHudScreenW = 640, gnHudScreenH = 480;

void Hud_TakeScreenSize() {
  gnHudScreenW = 640;
  gnHudScreenH = 480;
  UiScale_GetScreenSize(&gnHudScreenW, &gnHudScreenH);
}

// The text's first "%d" (or "%i") becomes the number; any other conversion is shown as
// written, so a text file cannot make the formatting read what is not there.
void Hud_FormatNumber(char* out, size_t size, const char* format, int number) {
  if (!out || !size) return;
  size_t n = 0;
  bool used = false;
  for (const char* p = format ? format : ""; *p && n + 1 < size; ++p) {
    if (!used && p[0] == '%' && (p[1] == 'd' || p[1] == 'i')) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", number);
      for (const char* d = digits; *d && n + 1 < size; ++d) out[n++] = *d;
      used = true;
      ++p;
      continue;
    }
    out[n++] = *p;
  }
  out[n] = '\0';
}
