// The pieces every front-end screen is drawn from: the title bar, the breadcrumb of menu
// titles, the prompt line, the sliding carousel of a horizontal menu and the ruled list
// of a vertical one. Positions are authored for 640 by 480 and scaled term by term.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/setup_internal.h"
#include "render/render.h"
#include "ui/ui.h"

// Draws the shared parts of the front-end screens in the colours of this table. Text and
// rectangles pass through DrawText and QueueRect, which tell an optional observer before they
// draw; the list's arrow sprites go straight to the renderer. A horizontal menu keeps a
// MenuCarousel record: MenuCarousel_Start measures it, MenuCarousel_Update turns a cursor move
// into an offset that shrinks to 0, and DrawStrip lays the items out from that offset. Vertical
// lists keep no state and are laid out afresh on each call, so FrontEnd_DrawValueLabels has to
// repeat the same sums.
uint32_t gaMenuColours[9] = {0xFFFFFFFFu, 0xD7EBDAFFu, 0x487874FFu, 0xFFFFFF80u, 0xD2CAD280u,
                             0x74838D80u, 0x000000FFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

namespace {

// Indexes into gaMenuColours. Each rule colour lies three places after the text colour it is
// paired with.
enum : int {
  kSelected = 0,
  kNormal = 1,
  kDimmed = 2,
  kSelectedRule = 3,
  kNormalRule = 4,
  kDimmedRule = 5,
  kHeading = 7,
  kPrompt = 8,
};
constexpr int kLift = 0x10;
constexpr int kCentre = 2;
constexpr int kRightAlign = 4;
// A slide reaches 0 at 250 ms exactly, and MenuCarousel_Update drops it from 251 ms on.
constexpr int kSlideMs = 250;

// Record 0 is the one that FrontEnd_StepCarousel and Menu_DrawCarousel use; the others are reached
// through FrontEnd_GetCarousels.
MenuCarousel gaMenuCarousels[kMenuCarouselCount];
MainMenuHighlight gsMainHighlight{};
// Borrowed, so the observer must outlive its registration. Either of its callbacks may be null.
const FrontEndDrawObserver* gpDrawObserver = nullptr;

struct ScratchRect {
  int16_t x, y, w, h;
};
// Shared by all dividers. DrawStrip must set y, w and h before the first QueueDivider, which
// changes only x.
ScratchRect gsMenuScratchRect{};

// The 640 holds if the call leaves the width untouched, which makes the scaling neutral.
int ScreenWidth() {
  int w = 640;
  UiScale_GetScreenSize(&w, nullptr);
  return w;
}
int ScreenHeight() {
  int h = 480;
  UiScale_GetScreenSize(nullptr, &h);
  return h;
}
// Multiplies before dividing and drops the fraction: at a width of 800, X(102) is 127. Sums of
// scaled terms may therefore differ from one scaled sum: at a height of 600, Y(38) - Y(15) is 47 -
// 18 = 29, but Y(23) is 28. Keep the terms as they are, or things shift by a pixel.
int X(int n) { return ScreenWidth() * n / 640; }
int Y(int n) { return ScreenHeight() * n / 480; }

// New text drawing should go through here, or the observer will not see it.
int DrawText(int font, const char* text, int x, int y, uint32_t colour, int flags) {
  if (gpDrawObserver && gpDrawObserver->text) gpDrawObserver->text(font, text, x, y, colour, flags);
  return Font_DrawText(font, text, x, y, colour, flags);
}

void QueueRect(int x, int y, int w, int h, uint32_t colour, int list) {
  if (gpDrawObserver && gpDrawObserver->rect) gpDrawObserver->rect(x, y, w, h, colour, list);
  const Draw2DRect r{x, y, w, h};
  Draw2D_QueueRect(0, &r, colour, list);
}

// The scratch rectangle at x, in its current y, width and height.
void QueueScratchAt(int x, uint32_t colour) {
  gsMenuScratchRect.x = static_cast<int16_t>(x);
  QueueRect(gsMenuScratchRect.x, gsMenuScratchRect.y, gsMenuScratchRect.w, gsMenuScratchRect.h, colour, 1);
}

// Mathematical remainder: never negative for a positive n.
int Wrap(int a, int n) {
  // The C++ remainder takes the sign of a: -1 % 5 is -1, which becomes 4, the last of five items.
  const int r = a % n;
  return r < 0 ? r + n : r;
}

// A label counts only with text id -1; with any other id the text table wins.
const char* ItemText(const MenuItem& item) {
  if (item.textId == -1 && item.label) return item.label;
  return Text_Get(item.textId);
}

// A lower-cased copy for the game fonts.
const char* LowerCopy(const char* text, char* out, size_t size) {
  // Works on a copy because Text_ToFontLower changes its argument in place. A text too long for
  // the buffer is cut, and the result lasts only until the buffer is used again.
  std::snprintf(out, size, "%s", text);
  return Text_ToFontLower(out);
}

// The selected item's divider colours and the other items' ones.
struct DividerColours {
  // The colours of two neighbouring one-pixel columns, first on the left.
  uint32_t first, second;
};

void QueueDivider(int x, DividerColours c) {
  QueueScratchAt(x, c.first);
  QueueScratchAt(x + 1, c.second);
}

bool Selectable(const Menu* menu, int i) { return (menu->items[i].flags & kMenuItemSelectable) != 0; }

// Both variants; B lower-cases, dims what cannot be chosen and ends its left side on
// the first item that reaches the edge.
void DrawStrip(const MenuCarousel* record, bool highlight, bool variantB) {
  const Menu* menu = record->menu;
  if (!menu) return;
  // The count is the one taken when the record was measured, so no item without a stored width is
  // drawn. A cursor beyond it draws nothing at all.
  const int count = record->count < kMenuMaxItems ? record->count : kMenuMaxItems;
  const int c = menu->cursor;
  if (count <= 0 || c < 0 || c >= count) return;
  const int w = ScreenWidth();
  const uint32_t* k = gaMenuColours;
  gsMenuScratchRect.w = 1;
  gsMenuScratchRect.y = static_cast<int16_t>(Y(384));
  gsMenuScratchRect.h = static_cast<int16_t>(Y(45));
  const int gap = record->gap;
  // At rest the offset is 0 and the selected item starts at X(102); during a slide the whole strip
  // shifts with it.
  const int x0 = record->offset + X(102);
  const int textY = Y(32) + Y(384);
  // Without highlight the colours drop one step, from selected to normal and from normal to
  // dimmed.
  const DividerColours selectedDivider{highlight ? k[kSelected] : k[kNormal], highlight ? k[kSelectedRule] : k[kNormalRule]};
  const DividerColours otherDivider{highlight ? k[kNormal] : k[kDimmed], highlight ? k[kNormalRule] : k[kDimmedRule]};
  const DividerColours dimDivider{k[kDimmed], k[kDimmedRule]};
  auto colourOf = [&](int i) {
    if (Selectable(menu, i)) return highlight ? k[kNormal] : k[kDimmed];
    if (variantB) return k[kDimmed];
    return highlight ? k[kNormalRule] : k[kDimmedRule];
  };
  // One buffer serves all items, so each text must be drawn or measured before textOf is called
  // again.
  char lower[264];
  auto textOf = [&](int i) {
    const char* t = ItemText(menu->items[i]);
    return variantB ? LowerCopy(t, lower, sizeof lower) : t;
  };

  // The selected colour appears only once the slide has ended; until then the item has the normal
  // one.
  DrawText(2, textOf(c), x0, textY, highlight && record->offset == 0 ? k[kSelected] : k[kNormal], kLift);
  QueueDivider(x0 + record->widths[c] + gap / 2, selectedDivider);

  // Right side, wrapping; an advance of nothing would never reach the edge.
  int x = x0 + record->widths[c] + gap;
  // The items repeat until the right edge is reached. With three items and the cursor on 1 the
  // order is 2, 0, 1, 2 and so on.
  for (int i = c; x < w;) {
    i = i + 1 >= count ? 0 : i + 1;
    const int advance = record->widths[i] + gap;
    DrawText(2, textOf(i), x, textY, colourOf(i), kLift);
    QueueDivider(x + record->widths[i] + gap / 2, variantB && !Selectable(menu, i) ? dimDivider : otherDivider);
    if (advance <= 0) break;
    x += advance;
  }

  // Left side.
  if (variantB && x0 <= 0) return;
  // Here i is one more than the item drawn and stays within 1 to count. With the cursor on item 0
  // it starts at count, so the last item stands to the left.
  int i = c < 1 ? count : c;
  int width = Font_MeasureLine(2, textOf(i - 1));
  x = x0 - (gap + width);
  // The plain variant stops when an item would lie wholly off the left edge. The other draws first
  // and stops after the item whose start reaches the edge.
  for (bool firstLeft = true; variantB || x + width > 0; firstLeft = false) {
    DrawText(2, textOf(i - 1), x, textY, colourOf(i - 1), kLift);
    // The first divider on this side borders the selected item, so it takes that item's colours.
    DividerColours d = firstLeft ? selectedDivider : otherDivider;
    // A divider on this side belongs to the item on its right, which is item i, or item 0 when i
    // equals count.
    if (variantB && !Selectable(menu, i % count)) d = dimDivider;
    QueueDivider(x + record->widths[i - 1] + gap / 2, d);
    if (variantB && x <= 0) break;
    i = i - 1 == 0 ? count : i - 1;
    // The step uses the stored width of the next item; a step of nothing would loop for ever.
    const int advance = record->widths[i - 1] + gap;
    if (advance <= 0) break;
    x -= advance;
    width = Font_MeasureLine(2, textOf(i - 1));
  }
}

}  // namespace

// Null takes the observer away.
void FrontEnd_SetDrawObserver(const FrontEndDrawObserver* observer) { gpDrawObserver = observer; }

// For the set-up screens' own drawing, seen by the observer like the rest.
int FrontEnd_ScreenWidth() { return ScreenWidth(); }
int FrontEnd_ScreenHeight() { return ScreenHeight(); }
int FrontEnd_ScaleX(int n) { return X(n); }
int FrontEnd_ScaleY(int n) { return Y(n); }

int FrontEnd_DrawText(int font, const char* text, int x, int y, uint32_t colour, int flags) {
  return DrawText(font, text, x, y, colour, flags);
}
void FrontEnd_QueueRect(int x, int y, int width, int height, uint32_t colour, int list) {
  QueueRect(x, y, width, height, colour, list);
}

MenuCarousel* FrontEnd_GetCarousels() { return gaMenuCarousels; }
const MainMenuHighlight* FrontEnd_GetMainHighlight() { return &gsMainHighlight; }
// Leaves the time of change alone; only MenuCarousel_Update stamps it.
void FrontEnd_SetMainHighlight(int current, int previous) {
  gsMainHighlight.current = current;
  gsMainHighlight.previous = previous;
}

void FrontEnd_InitCarousels() {
  for (MenuCarousel& r : gaMenuCarousels) {
    r = MenuCarousel{};
    // A cursor of -1 marks a record that has not followed a menu yet: the first update adopts the
    // menu's cursor without a slide.
    r.cursor = r.previousCursor = -1;
    r.gap = X(24);
  }
}

namespace {
void Measure(MenuCarousel* record) {
  const Menu* menu = record->menu;
  // Held to the range 0 to kMenuMaxItems, which bounds the writes to widths below.
  record->count = menu->itemCount < 0 ? 0 : menu->itemCount > kMenuMaxItems ? kMenuMaxItems : menu->itemCount;
  char lower[264];
  for (int i = 0; i < record->count; ++i)
    record->widths[i] = Font_MeasureLine(2, LowerCopy(ItemText(menu->items[i]), lower, sizeof lower));
}
}  // namespace

// Takes gaps and widths afresh from the present screen size and fonts. Slides under way are
// dropped, as their offsets were made of the old widths.
void FrontEnd_MeasureCarousels() {
  for (MenuCarousel& r : gaMenuCarousels) {
    r.gap = X(24);
    r.offset = r.startOffset = 0;
    if (r.menu) Measure(&r);
  }
}

// Both cursors start on the menu's own, so the first update sees no move and the strip stands
// still. The menu must be stored before Measure, which reads it from the record.
void MenuCarousel_Start(MenuCarousel* record, Menu* menu) {
  record->offset = record->startOffset = 0;
  record->cursor = record->previousCursor = menu->cursor;
  record->gap = X(24);
  record->menu = menu;
  Measure(record);
  record->slideStart = FrontEnd_GetFrameTime();
}

void MenuCarousel_Update(MenuCarousel* record) {
  const Menu* menu = record->menu;
  if (!menu) return;
  const int c = menu->cursor;
  const uint32_t now = FrontEnd_GetFrameTime();
  if (c != record->cursor) {
    const int n = record->count;
    if (record->cursor != -1 && n > 0) {
      if (menu == FrontEnd_GetMainMenu()) {
        gsMainHighlight.changed = now;
        gsMainHighlight.previous = gsMainHighlight.current;
        gsMainHighlight.current = c;
      }
      const int a = record->cursor;
      // The distances round the ring in both directions. From item 0 to item 4 of five, back is -4
      // + 5 = 1 and fwd is 4, so the strip takes the short way.
      int back = a - c, fwd = c - a;
      if (back < 0) back += n;
      if (fwd < 0) fwd += n;
      // Starts from the present offset, so a move made during a slide carries on from where the
      // strip is.
      int32_t offset = record->offset;
      if (back < fwd) {
        for (int k = 1; k <= back; ++k) offset -= record->gap + record->widths[Wrap(a - k, n)];
      } else if (back > fwd) {
        // The offset puts the new item where it stood before the move. From item 1 to item 2, with
        // a gap of 24 and a width of 80, it is 104, which then shrinks to 0. Going back gives a
        // negative offset in the same way.
        for (int k = 0; k < fwd; ++k) offset += record->gap + record->widths[Wrap(a + k, n)];
      } else if (menu->lastAction & 0x01) {
        offset -= record->gap + record->widths[Wrap(a - 1, n)];
      } else {
        offset += record->gap + record->widths[Wrap(a, n)];
      }
      record->offset = record->startOffset = offset;
    }
    // Restarts the clock for the move; previousCursor must be saved before cursor is overwritten.
    record->slideStart = now;
    record->previousCursor = record->cursor;
    record->cursor = c;
  }
  if (record->cursor == -1) return;
  const uint32_t e = now - record->slideStart;
  // The time is unsigned, so a clock behind slideStart gives a huge value and ends the slide at
  // once.
  if (e >= kSlideMs + 1) {
    record->offset = record->startOffset = 0;
    return;
  }
  const int32_t s = record->startOffset;
  // Linear in time: an offset of 104 after 125 ms is 104 - 125 * 104 / 250 = 52. The two branches
  // keep the product positive for the unsigned arithmetic.
  if (s > 0) {
    record->offset = s - static_cast<int32_t>(e * static_cast<uint32_t>(s) / kSlideMs);
  } else {
    record->offset = s + static_cast<int32_t>(e * static_cast<uint32_t>(-s) / kSlideMs);
  }
}

void FrontEnd_StepCarousel(Menu*) { MenuCarousel_Update(&gaMenuCarousels[0]); }

void FrontEnd_DrawTitleBar() {
  const uint32_t t = FrontEnd_GetIdleTime();
  char clock[32];
  // Hours, minutes and seconds from milliseconds: 3725000 shows as 01:02.05.
  std::snprintf(clock, sizeof clock, "%.2d:%.2d.%.2d", static_cast<int>(t / 3600000), static_cast<int>(t / 60000 % 60),
                static_cast<int>(t / 1000 % 60));
  // The clock starts at 539 and its caption ends at 535, so the two grow away from each other.
  DrawText(3, clock, X(539), Y(38), gaMenuColours[kNormal], kLift);
  DrawText(1, Text_Get(78), X(535), Y(38), gaMenuColours[kNormal], kRightAlign | kLift);
  if (GameInfo_IsCheatOn(17)) DrawText(1, "Automode", X(635), Y(5), gaMenuColours[kNormal], kRightAlign);
}

// Returns where the next crumb begins. The last crumb has no rule after it and returns its own x.
int FrontEnd_DrawCrumb(int x, int y, uint32_t colour, int last, const char* text) {
  DrawText(1, text, x, y, colour, kLift);
  if (last) return x;
  const int x2 = x + Font_MeasureLine(1, text) + X(5);
  // The rule keeps to the height of the title bar whatever y is given.
  QueueRect(x2, Y(38) - Y(15), 1, Y(23), gaMenuColours[kNormal], 1);
  return x2 + X(5);
}

int Menu_DrawBreadcrumb(const Menu* menu, int x, int y, int last, int depth, const char* const* labels,
                        int labelIndex) {
  // A depth of -1 walks the whole chain; otherwise it is the number of menus shown, and 0 ends the
  // recursion.
  if (!menu || (depth <= 0 && depth != -1)) return x;
  // The chain starts at the main menu, though its own parent is the quit question; the
  // walk stops at a loop of parents too.
  static int nesting = 0;
  if (menu->parent && menu != FrontEnd_GetMainMenu() && nesting < 93) {
    ++nesting;
    // The parents are drawn first and their end is this crumb's x. Labels are handed out backwards
    // from the immediate parent: with labelIndex 2 it gets labels[1], its own parent labels[0],
    // and menus above those their titles.
    x = Menu_DrawBreadcrumb(menu->parent, x, y, 0, depth == -1 ? -1 : depth - 1, labels,
                            last ? labelIndex : labelIndex - 1);
    --nesting;
  }
  const char* text = nullptr;
  if (!last && labels && labelIndex >= 1) text = labels[labelIndex - 1];
  // A non-null userData is read as the title, so a menu drawn here must not keep anything but text
  // in it.
  if (!text) text = menu->userData ? static_cast<const char*>(menu->userData) : Text_Get(menu->title);
  return FrontEnd_DrawCrumb(x, y, gaMenuColours[last ? kSelected : kNormal], last, text);
}

void FrontEnd_DrawCrumbList(int x, int y, const char* const* texts, int count) {
  char scratch[264];
  for (int i = 0; i < count; ++i) {
    // A null text leaves no gap. If the final one is null, no crumb gets the selected colour.
    if (!texts[i]) continue;
    std::snprintf(scratch, sizeof scratch, "%s", texts[i]);
    const bool last = i == count - 1;
    x = FrontEnd_DrawCrumb(x, y, gaMenuColours[last ? kSelected : kNormal], last, scratch);
  }
}

void FrontEnd_DrawPrompt(const char* text) {
  if (!text) return;
  // Copied on each call, so the prompt follows any change of the normal colour and a value put in
  // its own entry is lost.
  gaMenuColours[kPrompt] = gaMenuColours[kNormal];
  char buffer[264];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  DrawText(1, buffer, X(102), Y(64) + Y(384), gaMenuColours[kPrompt], kLift);
}

void Menu_DrawCarousel(const Menu* menu, int highlight, const char* prompt) {
  // What appears is record 0, not the menu passed in, which only has to be non-null.
  const MenuCarousel& record = gaMenuCarousels[0];
  if (!menu || record.count <= 0) return;
  FrontEnd_DrawPrompt(prompt ? prompt : Text_Get(87));
  DrawStrip(&record, highlight != 0, false);
}

void MenuCarousel_Draw(const MenuCarousel* record, int highlight) {
  if (record) DrawStrip(record, highlight != 0, true);
}

void Menu_DrawList(const Menu* menu, const char* heading, int centreY, int xOffset, int first, int highlight) {
  if (!menu) return;
  const uint32_t* k = gaMenuColours;
  const int count = menu->itemCount < 0 ? 0 : menu->itemCount > kMenuMaxItems ? kMenuMaxItems : menu->itemCount;
  int arrowX = X(100), textX = X(122), ruleX = X(99);
  const int ruleWidth = X(282);
  // xOffset is an already scaled left edge that replaces the default X(24); the three columns
  // shift together.
  if (xOffset != -1) {
    const int shift = xOffset - X(24);
    arrowX += shift, textX += shift, ruleX += shift;
  }
  const int p = Y(36);
  // At a height of 480 the default centre is (384 + 8 + 38) / 2 = 215.
  if (centreY == -1) centreY = (Y(384) + Y(8) + Y(38)) / 2;
  int reachable = 0;
  for (int i = 0; i < count; ++i) reachable += (menu->items[i].flags & kMenuItemReachable) ? 1 : 0;
  // Hidden items take no row and a heading takes one. Four rows at a height of 480 start at 215 -
  // 36 * 4 / 2 = 143.
  const int rows = reachable - first + (heading ? 1 : 0);
  const int u = centreY - p * rows / 2;
  auto rule = [&](int y, uint32_t partner, uint32_t text) {
    QueueRect(ruleX, y, ruleWidth, 1, partner, 1);
    QueueRect(ruleX, y + 1, ruleWidth, 1, text, 1);
  };
  // The top rule goes under the heading when there is one. From here on lastRule is the upper edge
  // of the row being drawn.
  int lastRule = heading ? u + p : u;
  const bool onFirst = menu->cursor == first;
  rule(lastRule, onFirst ? k[kSelectedRule] : k[kNormalRule], onFirst ? k[kSelected] : k[kNormal]);
  int item = first < 0 ? 0 : first;
  for (int i = 0; i < rows; ++i) {
    if (i == 0 && heading) {
      QueueRect(ruleX, u, ruleWidth, p, k[kNormalRule], 4);
      DrawText(1, heading, textX, u + Y(24), k[kHeading], kLift);
      continue;
    }
    while (item < count && !(menu->items[item].flags & kMenuItemReachable)) ++item;
    if (item >= count) break;
    const MenuItem& it = menu->items[item];
    const bool cursor = highlight && menu->cursor == item;
    const uint32_t colour = cursor ? k[kSelected] : (highlight && (it.flags & kMenuItemSelectable)) ? k[kNormal] : k[kDimmed];
    // Slot 0 is the arrow of the cursor's row, slot 1 that of the others. A picture that did not
    // load leaves the row without an arrow.
    if (const TextureSurface* arrow = FrontEnd_GetArrowTexture(cursor ? 0 : 1)) {
      const Draw2DRect source{0, 0, arrow->width, arrow->height};
      const Draw2DRect dest{arrowX, u + Y(20) + p * i - arrow->height / 2, arrow->width, arrow->height};
      Draw2D_QueueSprite(&source, &dest, arrow, 1, 0, nullptr, nullptr, colour, 0);
    }
    DrawText(1, ItemText(it), textX, lastRule + Y(24), colour, kLift);
    const int below = u + p * (i + 1);
    // The rule is shared by two rows, so it lights up for the cursor on either side. The lower row
    // is taken as the next index, even if that item is hidden.
    const bool nearCursor = menu->cursor == item || menu->cursor == item + 1;
    const bool nearSelectable = (it.flags & kMenuItemSelectable) ||
                                (item + 1 < count && (menu->items[item + 1].flags & kMenuItemSelectable));
    if (nearCursor) rule(below, k[kSelectedRule], k[kSelected]);
    else if (nearSelectable) rule(below, k[kNormalRule], k[kNormal]);
    else rule(below, k[kDimmedRule], k[kDimmed]);
    lastRule = below;
    ++item;
  }
}

void FrontEnd_DisplaySimpleList(Menu* menu) {
  if (!menu) return;
  FrontEnd_DrawTitleBar();
  const int w = ScreenWidth();
  DrawText(1, Text_Get(menu->title), w / 2, 10, gaMenuColours[kSelected], kCentre);
  const int count = menu->itemCount < 0 ? 0 : menu->itemCount > kMenuMaxItems ? kMenuMaxItems : menu->itemCount;
  for (int i = 0; i < count; ++i) {
    const MenuItem& it = menu->items[i];
    if (!(it.flags & kMenuItemReachable)) continue;
    const uint32_t colour = menu->cursor == i                       ? gaMenuColours[kSelected]
                            : (it.flags & kMenuItemSelectable) ? gaMenuColours[kNormal]
                                                                     : gaMenuColours[kDimmed];
    // Placed in raw pixels by item index, so a hidden item leaves its row empty, unlike in
    // Menu_DrawList.
    DrawText(1, ItemText(it), w / 2, 100 + 20 * i, colour, kCentre);
  }
}

void FrontEnd_DrawCreditText(const char* text, int x, int y, int flags) {
  if (text) DrawText(2, text, x, y, 0xFFFFFFFFu, flags);
}

// ---- Value labels of option rows ----

void FrontEnd_DrawValueLabels(const Menu* menu, int16_t itemId, const int16_t* texts, int count) {
  if (!menu || !texts) return;
  const int items = menu->itemCount < 0 ? 0 : menu->itemCount > kMenuMaxItems ? kMenuMaxItems : menu->itemCount;
  // The row's place as Menu_DrawList lays it out without a heading.
  int reachable = 0, row = -1;
  for (int i = 0; i < items; ++i) {
    if (!(menu->items[i].flags & kMenuItemReachable)) continue;
    if (menu->items[i].itemId == itemId && row < 0) row = reachable;
    ++reachable;
  }
  // The id is missing or its item is hidden. Past this point the lookup below has an item to find.
  if (row < 0) return;
  const MenuItem& item = menu->items[Menu_FindItemIndex(menu, itemId)];
  const int p = Y(36);
  // Must match Menu_DrawList called without heading, with the default centre and first 0, or the
  // values leave their row. With three rows at a height of 480 the top is 215 - 54 = 161, and the
  // text of row 1 stands at 161 + 36 + 24 = 221.
  const int top = (Y(384) + Y(8) + Y(38)) / 2 - p * reachable / 2;
  const int y = top + p * row + Y(24);
  // The values follow the row's own label, each placed by the measured width of the one before it.
  int x = X(122) + Font_MeasureLine(1, ItemText(item));
  const bool selectable = (item.flags & kMenuItemSelectable) != 0;
  for (int i = 0; i < count; ++i) {
    x += X(10);
    const char* text = Text_Get(texts[i]);
    // A locked row dims all its values, including the chosen one.
    const uint32_t colour = !selectable ? gaMenuColours[kDimmed]
                            : item.optionIndex == i ? gaMenuColours[kSelected]
                                                    : gaMenuColours[kNormal];
    DrawText(1, text, x, y, colour, kLift);
    x += Font_MeasureLine(1, text);
  }
}

// ---- Plain pieces for the pages that lay out their own rows ----

int FrontEnd_DrawMenuText(int font, const char* text, int x, int y, uint32_t colour, int flags) {
  return DrawText(font, text, x, y, colour, flags);
}
void FrontEnd_QueueMenuRect(int x, int y, int width, int height, uint32_t colour) {
  QueueRect(x, y, width, height, colour, 1);
}
