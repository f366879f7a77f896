// The pause pages drawn over the paused race: a translucent backdrop, the header with
// the pausing player's number, one row per item on an arrow background, option values
// after the first line and sliders on the camera page. Positions are shares of a
// 640 by 480 screen, truncated.
#include <cstdio>
#include <cstring>

#include "core/session.h"
#include "gfx/device/device.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/pause_internal.h"
#include "race/imports.h"
#include "ui/ui.h"

namespace {

// Both bits have to be set, so an item that keeps just one of them is dropped. Pages that test
// this skip the item before advancing y, and the next row moves up into its place.
bool Reachable(const MenuItem& item) {
  return (item.flags & (kMenuItemSelectable | kMenuItemReachable)) == (kMenuItemSelectable | kMenuItemReachable);
}

// A label wins over the text id. Drawing and measuring both go through here, so whatever is placed
// after a row's text starts where that text really ends.
const char* ItemText(const MenuItem& item) { return item.label ? item.label : Text_Get(item.textId); }

void Backdrop(uint32_t rgba, int list) {
  const Draw2DRect screen{0, 0, gnHudScreenW, gnHudScreenH};
  Draw2D_QueueRect(0, &screen, rgba, list);
}

// The row's arrow at the highlighted texture's own size; returns the row colour.
uint32_t RowBase(const Menu* menu, int index, int y) {
  // The cursor counts items, not drawn rows, so callers pass the item's own index even when
  // earlier items were skipped.
  const bool highlighted = index == menu->cursor;
  const uint32_t colour = highlighted ? kPauseHighlight : kPauseDim;
  const TextureSurface* size = PauseMenu_GetArrowTexture();
  const TextureSurface* texture = highlighted ? size : PauseMenu_GetDimArrowTexture();
  // Both textures are required because the size is taken from the highlighted one. If either is
  // null the arrow is left out, but the colour is still returned and the row keeps its text.
  if (size && texture) {
    const Draw2DRect source{0, 0, size->width, size->height};
    const Draw2DRect dest{Hud_ScaleX(112), y - Hud_ScaleY(13), size->width, size->height};
    Draw2D_QueueSprite(&source, &dest, texture, 2, 0, nullptr, nullptr, colour, 0);
  }
  return colour;
}

// First line (and the second under it when asked); returns the first line's end.
int RowText(const MenuItem& item, int y, uint32_t colour, bool twoLines) {
  const char* first = ItemText(item);
  Font_DrawText(1, first, Hud_ScaleX(134), y, colour, 0x11);
  // The second line is the text entry right after the first, so ids for such rows come in pairs.
  // An item with its own label has no pair and gets one line.
  if (twoLines && !item.label) Font_DrawText(0, Text_Get(item.textId + 1), Hud_ScaleX(134), y + Hud_ScaleY(15), colour, 0x11);
  return Hud_ScaleX(134) + Font_MeasureLine(1, first);
}

// The option's values in a line after the first line; the chosen one highlighted.
void RowValues(const MenuItem& item, int y, int (*valueText)(const MenuItem&, int)) {
  // Measures the same string and font that RowText drew, then leaves ten units before each value.
  int x = Hud_ScaleX(134) + Font_MeasureLine(1, ItemText(item)) + Hud_ScaleX(10);
  for (int v = 0; v < item.optionCount; ++v) {
    const char* text = Text_Get(valueText(item, v));
    Font_DrawText(1, text, x, y, v == item.optionIndex ? kPauseHighlight : kPauseDim, 0x11);
    x += Font_MeasureLine(1, text) + Hud_ScaleX(10);
  }
}

int OnOffText(const MenuItem&, int v) { return 156 + v; }
// Item 2 reads 160 and 161; any other item reads 158 and 159.
int OptionsValueText(const MenuItem& item, int v) { return (item.itemId == 2 ? 160 : 158) + v; }
// The three-value form of item 4 counts down, 164, 163, 162, because its index v stands for mode 2
// - v. With two values it uses 156 and 157 like the other items.
int DisplayValueText(const MenuItem& item, int v) {
  return item.itemId == 4 && item.optionCount == 3 ? 164 - v : 156 + v;
}

void Begin(uint32_t backdrop, int list) {
  Hud_TakeScreenSize();
  Font_SetLayer(2);
  Backdrop(backdrop, list);
  PauseMenu_DrawHeader(nullptr);
}

// Keeps the row loops between 0 and kMenuMaxItems whatever the menu's own count says.
int Count(const Menu* menu) {
  return menu->itemCount < 0 ? 0 : menu->itemCount > kMenuMaxItems ? kMenuMaxItems : menu->itemCount;
}

// skipIndex is a position in the item array, not an item id; -1 matches nothing. A skipped item
// takes no height.
void TwoLineRows(Menu* menu, int skipIndex) {
  int y = Hud_ScaleY(170);
  for (int i = 0; i < Count(menu); ++i) {
    if (i == skipIndex) continue;
    // RowBase runs as an argument, so the arrow is queued before the text that lies on it.
    RowText(menu->items[i], y, RowBase(menu, i, y), true);
    y += Hud_ScaleY(54);
  }
}

}  // namespace

void PauseMenu_DrawHeader(Menu*) {
  Hud_TakeScreenSize();
  char header[128];
  // Counts from one: turn player 0 with pausing player 1 gives 2.
  Hud_FormatNumber(header, sizeof header, Text_Get(152), Session_GetTurnPlayer() + PauseMenu_GetPausingPlayer() + 1);
  Font_DrawText(2, header, Hud_ScaleX(31), Hud_ScaleY(69), kPauseHighlight, 0x11);
  const int x = Hud_ScaleX(31) + Font_MeasureLine(2, header) + Hud_ScaleY(10);
  // The separator is two lines side by side, each one real pixel wide at any resolution; only
  // their height is scaled.
  const Draw2DRect line{x, Hud_ScaleY(37), 1, Hud_ScaleY(45)};
  const Draw2DRect shade{x + 1, Hud_ScaleY(37), 1, Hud_ScaleY(45)};
  Draw2D_QueueRect(0, &line, kPauseHighlight, 2);
  Draw2D_QueueRect(0, &shade, kPauseSeparator, 2);
  Font_DrawText(2, Text_Get(24), x + Hud_ScaleY(10), Hud_ScaleY(69), kPauseHighlight, 0x11);
}

void PauseMenu_Display(Menu* menu) {
  Begin(kPauseBackdrop, 2);
  // Index 2 is the entry PauseMenu_Update keeps the cursor off, so the two must agree. The player
  // page also draws through here, but its two items never reach that index.
  TwoLineRows(menu, 2);
  Font_SetLayer(2);
}

void PauseSubMenu_Display(Menu* menu) {
  Begin(kPauseBackdrop, 2);
  TwoLineRows(menu, -1);
  Font_SetLayer(2);
}

void PauseOptionsMenu_Display(Menu* menu) {
  Begin(kPauseBackdrop, 2);
  int y = Hud_ScaleY(170);
  for (int i = 0; i < Count(menu); ++i) {
    const MenuItem& item = menu->items[i];
    if (!Reachable(item)) continue;
    // The closing entry has id -1 and therefore gets a single line.
    const bool listed = item.itemId >= 0 && item.itemId <= 4;
    RowText(item, y, RowBase(menu, i, y), listed);
    if (item.kind == kMenuItemOption && (item.itemId == 2 || item.itemId == 4)) RowValues(item, y, OptionsValueText);
    y += Hud_ScaleY(54);
  }
  Font_SetLayer(2);
}

void PauseDisplayMenu_Display(Menu* menu) {
  Begin(kPauseBackdrop, 4);
  int y = Hud_ScaleY(170);
  for (int i = 0; i < Count(menu); ++i) {
    const MenuItem& item = menu->items[i];
    uint32_t colour = RowBase(menu, i, y);
    // Greys the text alone; RowBase has already queued the arrow in the normal colour.
    if (item.itemId == 5 && item.optionIndex != 0) colour = kPauseGreyed;
    RowText(item, y, colour, true);
    if (item.kind == kMenuItemOption) RowValues(item, y, DisplayValueText);
    // Rows stand closer than on the 54-unit pages. Seven items end at 170 + 6 * 42 = 422, where 54
    // would put the last at 494, below a 480-line screen.
    y += Hud_ScaleY(42);
  }
  Font_SetLayer(2);
}

void PauseCameraMenu_Display(Menu* menu) {
  Begin(kPauseCameraBackdrop, 2);
  int widest = 0;
  // Measures the rows ahead of item 4 so that all sliders start in one column. The slider items
  // must therefore come before it in the menu.
  for (int i = 0; i < Count(menu) && menu->items[i].itemId != 4; ++i) {
    const int w = Font_MeasureLine(1, ItemText(menu->items[i]));
    if (w > widest) widest = w;
  }
  int y = Hud_ScaleY(170);
  for (int i = 0; i < Count(menu); ++i) {
    const MenuItem& item = menu->items[i];
    uint32_t colour = RowBase(menu, i, y);
    if (item.itemId == 4 && item.optionIndex != 0) colour = kPauseGreyed;
    RowText(item, y, colour, true);
    if (item.itemId >= 0 && item.itemId <= 3) {
      const int x0 = Hud_ScaleX(134) + widest + Hud_ScaleX(5), y0 = y - Hud_ScaleY(14);
      // Ten units per value plus 14: 21 values make 224 units, 31 make 324. Multiplying before the
      // division by 640 truncates only once.
      const int w = gnHudScreenW * (item.optionCount * 10 + 14) / 640, h = Hud_ScaleY(16);
      const Draw2DRect edges[4] = {{x0, y0, w, 1}, {x0 + w - 1, y0, 1, h}, {x0, y0 + h - 1, w, 1}, {x0, y0, 1, h}};
      for (const Draw2DRect& e : edges) Draw2D_QueueRect(0, &e, colour, 2);
      // The knob moves ten units per index, so index 10 sits 102 units right of the box's edge on
      // a 640-wide screen.
      const Draw2DRect knob{x0 + Hud_ScaleX(2) + gnHudScreenW * item.optionIndex * 10 / 640, y - Hud_ScaleY(12), Hud_ScaleX(23), Hud_ScaleY(14)};
      Draw2D_QueueRect(0, &knob, colour, 2);
    }
    y += Hud_ScaleY(42);
  }
  Font_SetLayer(2);
}

void PauseSoundMenu_Display(Menu* menu) {
  Begin(kPauseBackdrop, 2);
  int y = Hud_ScaleY(170);
  for (int i = 0; i < Count(menu); ++i) {
    const MenuItem& item = menu->items[i];
    const uint32_t colour = RowBase(menu, i, y);
    if (item.itemId >= 0 && item.itemId <= 2) {
      char line[160];
      // The index counts tens, so 7 is written as 70. Name and number share one string, and a long
      // name is cut to fit the buffer.
      std::snprintf(line, sizeof line, "%s %d", ItemText(item), item.optionIndex * 10);
      Font_DrawText(1, line, Hud_ScaleX(134), y, colour, 0x11);
    } else {
      RowText(item, y, colour, false);
    }
    y += Hud_ScaleY(54);
  }
  Font_SetLayer(2);
}

void PauseOptionMenu_Display(Menu* menu) {
  Begin(kPauseBackdrop, 2);
  int y = Hud_ScaleY(170);
  for (int i = 0; i < Count(menu); ++i) {
    const MenuItem& item = menu->items[i];
    if (!Reachable(item)) continue;
    // Only item 0 has a second line and values; the back entry is a plain row.
    RowText(item, y, RowBase(menu, i, y), item.itemId == 0);
    if (item.itemId == 0) RowValues(item, y, OnOffText);
    y += Hud_ScaleY(54);
  }
  Font_SetLayer(2);
}
