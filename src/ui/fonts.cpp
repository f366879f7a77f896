// Bitmap fonts: each slot binds a page texture to a ".pcf" glyph file used in place.
// Every count and offset of the file is checked before a slot is marked loaded, so
// drawing and measuring never look outside the file.
#include <cstdio>
#include <cstring>

#include "core/cleanup.h"
#include "host/host.h"
#include "render/render.h"
#include "ui/outline.h"
#include "ui/ui.h"

namespace {

// The map holds 256 two-byte entries, so it fills bytes 24 to 535 and the glyph records start at
// 24 + 512 = 536.
constexpr uint32_t kMapOffset = 24;
constexpr uint32_t kGlyphsOffset = 536;
constexpr uint32_t kGlyphRecordSize = 16;
constexpr uint32_t kKerningPairSize = 4;

// A glyph record decoded from its 16 file bytes. The kerning pointer still points into the file,
// so the file's bytes must outlive the glyph array.
struct FontGlyph {
  int16_t x, y, width, height;
  uint8_t record8, kerningCount, baseline, record11;
  const uint8_t* kerning;  // kerningCount pairs inside the file
};

// One slot of the table. Drawing and measuring reach it through LoadedSlot, so the other fields
// count only while loaded is set; page alone outlives an unload.
struct BitmapFont {
  const uint8_t* header;
  FontGlyph* glyphs;
  TextureSurface* page;
  const uint8_t* charMap;
  uint8_t* buffer;
  uint8_t loaded;
  // Set when the slot must free buffer itself; clear when the bytes came from an archive.
  uint8_t owned;
  // Header fields, read once when the file is bound.
  uint32_t glyphCount;
  int32_t lineHeight, spaceWidth, letterSpacing, lineGap;
  int16_t map[256];
};

BitmapFont* gpFontSlots = nullptr;
int gnFontSlotCount = 0;
int gnFontSelected = 0;
uint32_t gnFontColour = 0xFFFFFFFFu;
int gnFontLayer = 1;

// Assembled byte by byte as little-endian, so the file offset needs no alignment.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }

BitmapFont* LoadedSlot(int slot) {
  if (!gpFontSlots || slot < 0 || slot >= gnFontSlotCount) return nullptr;
  BitmapFont* f = &gpFontSlots[slot];
  return f->loaded ? f : nullptr;
}

// Limits a coordinate to 2^30 either way, which leaves room to add a 16-bit glyph size in int
// without overflow.
int Clamp(int64_t v) { return static_cast<int>(v < -(1 << 30) ? -(1 << 30) : v > (1 << 30) ? (1 << 30) : v); }

// A caret in a text breaks the line just as a newline does.
bool IsBreak(unsigned char c) { return c == '\n' || c == '^'; }
bool EndsLine(unsigned char c) { return c == 0 || IsBreak(c); }

const FontGlyph* GlyphOf(const BitmapFont* f, unsigned char c) {
  // The map was checked when the file was bound: an entry is either -1, for a character without a
  // glyph, or a valid index into glyphs.
  const int16_t index = f->map[c];
  return index >= 0 ? &f->glyphs[index] : nullptr;
}

// The first pair at or after the next character decides; pairs are sorted by character.
int32_t Kerning(const FontGlyph* g, unsigned char next) {
  for (uint32_t i = 0; i < g->kerningCount; ++i) {
    const uint8_t* pair = g->kerning + i * kKerningPairSize;
    // A pair is the character in byte 0 and a signed 16-bit adjustment in bytes 2 and 3. With
    // pairs for 65 and 86, a next character of 84 stops at 86 and gets 0.
    if (pair[0] >= next) return pair[0] == next ? I16(pair + 2) : 0;
  }
  return 0;
}

// Wide sums: a hostile file's metrics times a long text must not overflow.
int64_t MeasureFrom(const BitmapFont* f, const unsigned char* p) {
  int64_t w = 0, m = 0;
  for (; !EndsLine(*p); ++p) {
    const unsigned char next = p[1];
    if (*p == ' ') {
      w += f->spaceWidth;
    } else if (const FontGlyph* g = GlyphOf(f, *p)) {
      int32_t kern = 0;
      // Kerning applies only between two characters on the same line that both have glyphs.
      if (!EndsLine(next) && GlyphOf(f, next)) kern = Kerning(g, next);
      w += f->letterSpacing + kern + g->width;
    }
    if (EndsLine(next) && w > m) m = w;
  }
  return m;
}

void QueueGlyph(const BitmapFont* f, const FontGlyph* g, int x, int y, uint32_t rgba) {
  const Draw2DRect source{g->x, g->y, g->width, g->height};
  const Draw2DRect dest{x, y, g->width, g->height};
  const int32_t centre[3] = {x + g->width / 2, y + g->height / 2, 0};  // x, y within +-2^30
  Draw2D_QueueSprite(&source, &dest, f->page, gnFontLayer, 0, centre, nullptr, rgba, 8);
}

// Frees what the slot owns and clears it to unloaded, but keeps the page so that Font_ReloadGlyphs
// can bind a new glyph file to the same texture.
void ReleaseSlot(BitmapFont* f) {
  Util_Free(f->glyphs);
  if (f->owned) Util_Free(f->buffer);
  TextureSurface* page = f->page;
  *f = BitmapFont{};
  f->page = page;
}

bool Refuse(const char* label, const char* why) {
  Log_Print("font: %s refused: %s", label ? label : "glyph file", why);
  return false;
}

// Checks the whole file and fills the slot's header fields and glyphs.
bool ReadGlyphFile(BitmapFont* f, const uint8_t* bytes, uint32_t size, const char* label) {
  if (size < kGlyphsOffset) return Refuse(label, "shorter than its header and character map");
  const uint32_t count = U32(bytes + 4);
  if (count == 0) return false;  // a font without glyphs stays unloaded
  // Indices are signed 16-bit, so at most 32768 glyphs can be named. The subtraction cannot wrap
  // because size is already at least 536: a file of 600 bytes has room for 64 / 16 = 4 records,
  // and a count of 5 is refused.
  if (count > static_cast<uint32_t>(INT16_MAX) + 1 ||
      static_cast<uint64_t>(count) * kGlyphRecordSize > static_cast<uint64_t>(size) - kGlyphsOffset)
    return Refuse(label, "glyph records reach past the end of the file");
  for (int c = 0; c < 256; ++c) {
    const int16_t index = I16(bytes + kMapOffset + c * 2);
    // -1 is the one negative value accepted, meaning no glyph.
    if (index < -1 || (index >= 0 && static_cast<uint32_t>(index) >= count))
      return Refuse(label, "the character map names a glyph the file does not hold");
    f->map[c] = index;
  }
  auto* glyphs = static_cast<FontGlyph*>(Util_Alloc(static_cast<uint64_t>(count) * sizeof(FontGlyph)));
  if (!glyphs) return Refuse(label, "out of memory");
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = bytes + kGlyphsOffset + i * kGlyphRecordSize;
    FontGlyph& g = glyphs[i];
    g.x = I16(r), g.y = I16(r + 2), g.width = I16(r + 4), g.height = I16(r + 6);
    g.record8 = r[8], g.kerningCount = r[9], g.baseline = r[10], g.record11 = r[11];
    const uint32_t offset = U32(r + 12);
    // Summed in 64 bits: an offset of 0xFFFFFFFC plus one 4-byte pair would wrap to 0 in 32 bits
    // and pass. The offset is not checked when there are no pairs, and kerning is then null.
    if (g.kerningCount > 0 &&
        static_cast<uint64_t>(offset) + static_cast<uint64_t>(g.kerningCount) * kKerningPairSize > size) {
      // The slot does not hold this array yet, so ReleaseSlot could not free it later.
      Util_Free(glyphs);
      return Refuse(label, "a kerning table lies outside the file");
    }
    g.kerning = g.kerningCount > 0 ? bytes + offset : nullptr;
  }
  // The pointers are stored only once every check has passed. The map may already be partly
  // written after a refusal, but the slot is then still unloaded and nobody reads it.
  f->header = bytes;
  f->charMap = bytes + kMapOffset;
  f->glyphs = glyphs;
  f->glyphCount = count;
  f->lineHeight = static_cast<int32_t>(U32(bytes + 8));
  f->spaceWidth = static_cast<int32_t>(U32(bytes + 12));
  f->letterSpacing = I16(bytes + 16);
  f->lineGap = static_cast<int32_t>(U32(bytes + 20));
  return true;
}

}  // namespace

// Writes one rectangle per mapped character, in character order, so rects needs room for up to
// 256. A glyph shared by several characters appears once for each. Returns 0, leaving name and
// page untouched, if the slot is not loaded or its page has no texture.
int Font_GetGlyphRects(int slot, FontGlyphRect* rects, const char** name, GfxTexture** page) {
  const BitmapFont* f = LoadedSlot(slot);
  if (!f || !f->page || !f->page->texture || !rects) return 0;
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    const int16_t index = f->map[c];
    if (index < 0 || static_cast<uint32_t>(index) >= f->glyphCount) continue;
    const FontGlyph& g = f->glyphs[index];
    rects[count++] = FontGlyphRect{static_cast<uint16_t>(c), g.x, g.y, g.width, g.height};
  }
  if (name) *name = f->page->name;
  if (page) *page = f->page->texture;
  return count;
}

// Replaces any earlier table, even when slots is not positive and the call then fails. Returns the
// result of Cleanup_Push, or -1 when there is no table.
int Font_CreateTable(int slots) {
  if (gpFontSlots) Font_FreeTable();
  if (slots <= 0) return -1;
  gpFontSlots = static_cast<BitmapFont*>(Util_Alloc(static_cast<uint64_t>(slots) * sizeof(BitmapFont)));
  if (!gpFontSlots) return -1;
  // Every slot must be cleared before use, since ReleaseSlot frees the pointers it finds and
  // LoadedSlot reads loaded.
  for (int i = 0; i < slots; ++i) gpFontSlots[i] = BitmapFont{};
  gnFontSlotCount = slots;
  gnFontLayer = 1;
  const int pushed = Cleanup_Push(Font_FreeTable);
  // A table that could not be registered for cleanup is dropped at once, so a negative result
  // means that no table exists.
  if (pushed < 0) Font_FreeTable();
  return pushed;
}

// Pointer and count are reset, so a second call, such as the cleanup after an explicit free, finds
// no slots to release.
int Font_FreeTable() {
  for (int i = 0; gpFontSlots && i < gnFontSlotCount; ++i) ReleaseSlot(&gpFontSlots[i]);
  Util_Free(gpFontSlots);
  gpFontSlots = nullptr;
  gnFontSlotCount = 0;
  return 1;
}

void Font_UnloadGlyphs(int slot) {
  if (gpFontSlots && slot >= 0 && slot < gnFontSlotCount) ReleaseSlot(&gpFontSlots[slot]);
}

// With fromArchive 0 this takes over bytes: they are freed on failure, or kept until the slot is
// released. Otherwise the caller's archive keeps them and they must stay valid while the slot is
// loaded.
bool Font_ParseGlyphFile(uint8_t* bytes, uint32_t size, TextureSurface* page, int slot, int fromArchive,
                         const char* label) {
  if (!bytes) return false;
  if (!page || !gpFontSlots || slot < 0 || slot >= gnFontSlotCount) {
    if (!fromArchive) Util_Free(bytes);
    return false;
  }
  BitmapFont* f = &gpFontSlots[slot];
  // The old font goes before the new file is checked, so a refused file leaves the slot unloaded,
  // though with the new page. A bad slot or a null page returns earlier and changes nothing.
  ReleaseSlot(f);
  f->page = page;
  if (!ReadGlyphFile(f, bytes, size, label)) {
    if (!fromArchive) Util_Free(bytes);
    return false;
  }
  f->buffer = bytes;
  f->owned = fromArchive ? 0 : 1;
  f->loaded = 1;
  // The page's glyph rectangles go to the outline upgrade.
  OutlineFont_UpgradeFonts(&slot, 1);
  return true;
}

// Looks up the page first, then the glyph file. If either is missing the slot is not touched, so a
// font already there stays in use.
void Font_Load(const char* name, Archive* archive, int slot) {
  if (!name || !gpFontSlots || slot < 0 || slot >= gnFontSlotCount) return;
  char path[300];
  std::snprintf(path, sizeof path, "%s\\%s.tga", Config_GetFontsDir(), name);
  TextureSurface* page = Texture_Load(archive, path, nullptr, nullptr, 0, 0);
  if (!page) {
    Log_Print("font: the page of %s is missing", name);
    return;
  }
  std::snprintf(path, sizeof path, "%s\\%s.pcf", Config_GetFontsDir(), name);
  uint8_t found = 0;
  uint32_t size = 0;
  uint8_t* bytes = Archive_Find(archive, path, &found, &size, 0);
  if (!bytes) {
    Log_Print("font: the glyph file of %s is missing", name);
    return;
  }
  Font_ParseGlyphFile(bytes, size, page, slot, 1, name);
}

void Font_ReloadGlyphs(const char* name, Archive* archive, int slot) {
  if (!name || !gpFontSlots || slot < 0 || slot >= gnFontSlotCount) return;
  // Only the glyphs are read again; the slot's page is reused. If the file is missing the slot
  // stays unloaded but still has its page, so a later reload can succeed.
  TextureSurface* page = gpFontSlots[slot].page;
  Font_UnloadGlyphs(slot);
  char path[300];
  std::snprintf(path, sizeof path, "%s\\%s.pcf", Config_GetFontsDir(), name);
  uint8_t found = 0;
  uint32_t size = 0;
  uint8_t* bytes = Archive_Find(archive, path, &found, &size, 0);
  if (bytes) Font_ParseGlyphFile(bytes, size, page, slot, 1, name);
}

int Font_IsLoaded(int slot) { return LoadedSlot(slot) ? 1 : 0; }

void Font_Select(int slot, uint32_t rgba) {
  gnFontSelected = slot;
  gnFontColour = rgba;
}

void Font_SetLayer(int layer) {
  // A layer out of range is ignored and the previous one stays.
  if (layer >= 1 && layer <= kDraw2DLayers) gnFontLayer = layer;
}
int Font_GetLayer() { return gnFontLayer; }

int Font_GetLineHeight(int slot) {
  const BitmapFont* f = LoadedSlot(slot);
  return f ? f->lineHeight : 0;
}

int Font_MeasureLine(int slot, const char* text) {
  const BitmapFont* f = LoadedSlot(slot);
  if (!f || !text) return 0;
  return static_cast<int16_t>(Clamp(MeasureFrom(f, reinterpret_cast<const unsigned char*>(text))));
}

// Counts one line more than there are breaks, so null or empty text has one line. With lineHeight
// 20 and lineGap 4, two lines give 4 + 2 x 21 - 1 = 45.
int Font_MeasureHeight(int slot, const char* text) {
  const BitmapFont* f = LoadedSlot(slot);
  if (!f) return 0;
  int lines = 1;
  for (const char* p = text; p && *p; ++p)
    if (IsBreak(static_cast<unsigned char>(*p))) ++lines;
  return Clamp(f->lineGap + static_cast<int64_t>(lines) * (static_cast<int64_t>(f->lineHeight) + 1) - 1);
}

// Slot and colour come from the last Font_Select, which Font_DrawText also calls, so drawing a
// text changes them for later single glyphs.
void Font_DrawGlyph(int character, int x, int y) {
  const BitmapFont* f = LoadedSlot(gnFontSelected);
  if (!f) return;
  OutlineFont_InstallFinished(1);
  if (const FontGlyph* g = GlyphOf(f, static_cast<unsigned char>(character))) QueueGlyph(f, g, x, y, gnFontColour);
}

int Font_DrawText(int slot, const char* text, int x, int y, uint32_t rgba, int flags) {
  // Part of the game's random sequence whether or not anything is drawn.
  for (int i = 0; i < 3; ++i) Util_Random();
  const BitmapFont* f = LoadedSlot(slot);
  if (!f || !text) return x;
  OutlineFont_InstallFinished(1);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  auto lineStart = [&](const unsigned char* line) -> int64_t {
    // Narrowed just as in Font_MeasureLine, so alignment uses the same width that callers are
    // given.
    const int16_t width = static_cast<int16_t>(Clamp(MeasureFrom(f, line)));
    // Flag 2 centres the line on x and wins over flag 4, which ends it at x. Centring a width of
    // 101 on 320 starts it at 320 - 50 = 270.
    if (flags & 2) return static_cast<int64_t>(x) - width / 2;
    if (flags & 4) return static_cast<int64_t>(x) - width;
    return x;
  };
  int64_t cx = lineStart(p);
  int64_t cy = y;
  // Glyph 0 exists in any loaded slot, because a file with no glyphs is not marked loaded.
  if (flags & 0x10) cy -= f->glyphs[0].baseline;
  if (flags & 0x20) cy -= f->lineHeight;
  Font_Select(slot, rgba);
  // Laid out a batch at a time and queued as one run each: a glyph is an entry, not a call.
  Draw2DGlyph batch[64];
  int queued = 0;
  auto queueBatch = [&] {
    Draw2D_QueueGlyphs(batch, queued, f->page, gnFontLayer, rgba, 8, true);
    queued = 0;
  };
  for (; *p; ++p) {
    if (IsBreak(*p)) {
      cy += static_cast<int64_t>(f->lineHeight) + f->lineGap;
      // Each line is measured and aligned by itself, starting after the break.
      cx = lineStart(p + 1);
    } else if (*p == ' ') {
      cx += f->spaceWidth;
    } else if (const FontGlyph* g = GlyphOf(f, *p)) {
      batch[queued++] = Draw2DGlyph{{g->x, g->y, g->width, g->height}, Clamp(cx), Clamp(cy)};
      // Emptied as soon as it is full, so the next glyph has room; the call after the loop queues
      // the remainder.
      if (queued == static_cast<int>(sizeof batch / sizeof batch[0])) queueBatch();
      // Unlike in measuring, a break as the next character is not excluded, but that makes no
      // difference since the break sets cx afresh.
      const int32_t kern = (p[1] && GlyphOf(f, p[1])) ? Kerning(g, p[1]) : 0;
      cx += f->letterSpacing + kern + g->width;
    }
  }
  queueBatch();
  // The pen position after the last line, including the letter spacing after its final glyph, so
  // another text can continue from there.
  return Clamp(cx);
}
