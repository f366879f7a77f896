// Input: a glyph file (any bytes). The reader must refuse it or bind it so that
// measuring and drawing every character stay inside the file and the queues.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx/device/device.h"
#include "host/host.h"
#include "ui/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TextureSurface page{};
  if (size > (1u << 22)) return 0;
  if (Font_CreateTable(2) < 0) std::abort();
  // An exactly sized copy, so that any read past the end is caught; the slot owns it.
  auto* file = static_cast<uint8_t*>(Util_Alloc(size ? size : 1));
  if (size) std::memcpy(file, data, size);
  page.width = page.height = 256;
  const bool bound = Font_ParseGlyphFile(file, static_cast<uint32_t>(size), &page, 1, 0, "fuzz.pcf");
  if (bound != (Font_IsLoaded(1) != 0)) __builtin_trap();
  char text[512];
  for (int i = 0; i < 255; ++i) text[i] = static_cast<char>(i + 1);
  for (int i = 255; i < 511; ++i) text[i] = static_cast<char>(size ? data[i % size] : 'A');
  text[511] = 0;
  Draw2D_InitSprites();
  for (int flags : {0, 2, 4, 0x30}) {
    Font_DrawText(1, text, 100, 100, 0xFFFFFFFFu, flags);
    Font_MeasureLine(1, text + 255);
    Font_MeasureHeight(1, text);
  }
  if (Draw2D_GetQueuedSpriteCount(1) > kDraw2DSpritesPerLayer) __builtin_trap();
  Font_FreeTable();
  return 0;
}
