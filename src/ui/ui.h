// What other subsystems may call of the 2D layer.
#pragma once

#include "ui/menu.h"

struct Archive;

// Menu scaling, nested by a counter: the game frame wraps the boot and service
// machines in it.
void UiScale_BeginMenu();
void UiScale_EndMenu();
// Real screen size for a while inside menu scaling.
void UiScale_SuspendMenu();
void UiScale_ResumeMenu();
int UiScale_GetMenuDepth();
int UiScale_IsMenuActive();  // inside menu scaling and not suspended
// Real pixels per menu pixel while menu scaling is active, else 1.
float UiScale_GetMenuPixelScale();
// The size 2D positions are given in: 640 by 480 while menu scaling is active, else the
// display's pixels.
void UiScale_GetScreenSize(int* width, int* height);

// HUD groups: between Begin and End the screen size is the 640 by 480 authoring screen;
// each Apply rewrites what was queued since the last one into the view's real pixels,
// one scale for both axes, anchored to the corner, edge or centre of the third of the
// view that holds the group's centre. video.hud_scale 0 or less: nothing is rewritten.
// The layout call gives the view's rectangle for the screen size of the moment.
struct ViewRect;
using UiScaleViewportFn = const ViewRect* (*)(int view);
void UiScale_BeginHud(int view, UiScaleViewportFn layout);
void UiScale_ApplyHud();
void UiScale_EndHud();
int UiScale_IsHudActive();
float UiScale_GetHudScale();  // 1 outside a HUD pass
// "w:h" as a ratio raised to 4:3; 0 for text that is not two positive numbers.
int UiScale_ParseAspect(const char* text, float* ratio);
// The authoring screen for layout code outside a HUD pass: 1 when set (or already set),
// 0 when HUD scaling is off.
int UiScale_BeginVirtualScreen();
void UiScale_EndVirtualScreen();
// The virtual screen of video.menu_scale for a real size; never narrower than 640.
void UiScale_ComputeMenuSize(int width, int height, int* virtualWidth, int* virtualHeight);
int UiScale_GetMaxMenuScale();  // percent at which the virtual width is still 640
void UiScale_GetRealScreenSize(int* width, int* height);
// In-race overlays laid out on the menu's virtual screen and stretched back to the real
// one at the end; refused inside menu scaling, a HUD pass or another overlay.
void UiScale_BeginMenuOverlay();
void UiScale_EndMenuOverlay();
int UiScale_IsOverlayActive();

// ---- 2D queues: four sprite layers and four triangle lists, flushed by the view
// renderer (layer 4 behind the scene, then 3, 2 and 1 over it). Positions are screen
// pixels; inside menu scaling the flush draws them on the 640 by 480 logical screen.
#include <cstdint>

struct GfxScreenVertex;
struct TextureSurface;
struct Draw2DRect {
  int32_t x, y, width, height;
};

inline constexpr int kDraw2DLayers = 4;
inline constexpr int kDraw2DSpritesPerLayer = 1023;
inline constexpr int kDraw2DTrianglesPerList = 1024;

struct SpriteQueueEntry {
  int16_t source[4];  // x, y, width, height in texels
  int16_t dest[4];    // x, y, width, height in screen pixels
  uint8_t userWord[8];
  const TextureSurface* texture;
  uint8_t colour[4];  // red, green, blue, alpha
  int32_t layer;
  int16_t angle;  // 4096ths of a turn
  uint8_t subPixelX, subPixelY;  // 256ths of a pixel
  int32_t centre[3];  // (-1, -1, -1): the destination's centre
  int32_t flags;      // bit 0 mirror left-right, 1 top-bottom, 2 both
};
static_assert(sizeof(void*) != 8 || sizeof(SpriteQueueEntry) == 64);

void Draw2D_InitSprites();  // empties the layers; pushes Draw2D_ShutdownSprites
int Draw2D_ShutdownSprites();
void Draw2D_InitTriangles();  // enables and empties the lists; pushes Draw2D_ShutdownTriangles
int Draw2D_ShutdownTriangles();
// 16.16 sub-pixel offset taken by the next queued sprite only.
void Draw2D_SetNextSpriteFraction(int32_t x, int32_t y);
// Colour is RGBA (red in the top byte); layer 1-4, anything else is dropped; rotation in
// whole degrees; centre (x, y, extra) and the 8-byte user word may be null. Dropped
// silently when the layer is full.
void Draw2D_QueueSprite(const Draw2DRect* source, const Draw2DRect* dest, const TextureSurface* texture, int layer,
                        int rotation, const int32_t* centre, const void* extra, uint32_t rgba, int flags);
// A run of sprites at their source's size, one entry each, sharing texture, layer, colour
// and flags, unturned and without a user word: what Draw2D_QueueSprite would queue for
// each in turn, with centre (x + width / 2, y + height / 2, 0) when `centred`, else 0s.
struct Draw2DGlyph {
  int16_t source[4];  // x, y, width, height in texels
  int32_t x, y;
};
void Draw2D_QueueGlyphs(const Draw2DGlyph* glyphs, int count, const TextureSurface* texture, int layer,
                        uint32_t rgba, int flags, bool centred);
// Three 16.16 points (x0, y0, x1, y1, x2, y2); list 2-4, any other number list 1.
void Draw2D_QueueTriangle(const int32_t points[6], uint32_t rgba, int list);
// Clipped to the screen, as two triangles; the first argument is not used. Always 1.
int Draw2D_QueueRect(int unused, const Draw2DRect* rect, uint32_t rgba, int list);
void Draw2D_QueueRectOutline(const Draw2DRect* rect, uint32_t rgba);  // list 4
void Draw2D_MakeVertex(GfxScreenVertex* vertex, int32_t x, int32_t y, uint32_t rgba);
void Draw2D_FlushSprites(int layer);
void Draw2D_FlushTriangles(int list);
void Draw2D_FlushLines(int layer);
// What is queued, for scaling passes that rewrite positions before the flush.
int Draw2D_GetQueuedSpriteCount(int layer);  // 0 outside 1-4
SpriteQueueEntry* Draw2D_GetSpriteEntries(int layer);  // null outside 1-4
int Draw2D_GetQueuedTriangleCount(int list);
GfxScreenVertex* Draw2D_GetTriangleVertices(int list);  // three per triangle

// ---- Localised texts: one table of strings cut in place from the language files ----
inline constexpr const char* kTextInvalid = "INVALID TEXT STRING";
// Cuts each buffer (sizes[i] bytes, null for a language that was not found) into
// strings at runs of bytes below 32. A string that runs into the buffer's end is copied;
// ids a short buffer does not reach read as the invalid text. The buffers must outlive
// the table. False (and an empty table) when memory runs out.
bool Text_BuildTable(int languageCount, int stringsPerLanguage, uint8_t* const* buffers, const uint32_t* sizes);
void Text_SelectLanguage(int language);  // ignored outside the table
int Text_GetLanguage();
const char* Text_Get(int number);  // never null
int Text_FreeTable();              // cleanup callback
void Text_CacheFixedStrings();     // texts 208-210 of the current language
const char* Text_GetFixedString(int index);  // 0-2
const char* Text_GetCarName(int car);   // null outside the front end and the race
const char* Text_GetCarLabel(int car);
int Text_PrepareForDisplay(char* text, int flag);  // changes nothing
// Case forms of the game fonts, in place. Upper: a-z and 0xE0-0xFF move 32 down, lower:
// A-Z and 0xC0-0xDF 32 up; a few symbols move to the fonts' own code points.
char* Text_ToFontUpper(char* text);
char* Text_ToFontLower(char* text);

// ---- Bitmap fonts: a page texture and a ".pcf" glyph file per slot ----
// Font_DrawText flags: 2 centre on x, 4 right-align at x, 0x10 raise by glyph 0's
// baseline offset, 0x20 raise by the line height. Lines break at LF and '^'.
int Font_CreateTable(int slots);  // -1 when it cannot be made
int Font_FreeTable();             // cleanup callback
void Font_UnloadGlyphs(int slot);
// Page "<fonts>\<name>.tga" from the archive, else the disk; glyphs "<name>.pcf" from the
// archive only. A missing or damaged file leaves the slot unloaded.
void Font_Load(const char* name, Archive* archive, int slot);
void Font_ReloadGlyphs(const char* name, Archive* archive, int slot);
// Binds a glyph file to a slot; a buffer not from an archive becomes the slot's (freed
// with it, or at once when refused). False, with a "font: " log line, when refused.
bool Font_ParseGlyphFile(uint8_t* bytes, uint32_t size, TextureSurface* page, int slot, int fromArchive,
                         const char* label);
int Font_IsLoaded(int slot);
void Font_Select(int slot, uint32_t rgba);
void Font_SetLayer(int layer);
int Font_GetLayer();
int Font_GetLineHeight(int slot);
int Font_MeasureLine(int slot, const char* text);  // the first line's width
int Font_MeasureHeight(int slot, const char* text);
void Font_DrawGlyph(int character, int x, int y);
// Advances the game's random generator three times whatever it draws. Returns the end x
// (the start x when the slot holds no font).
int Font_DrawText(int slot, const char* text, int x, int y, uint32_t rgba, int flags);

struct GfxTexture;
struct FontGlyphRect;
// Gives a font page a distance-field replacement built from its glyph rectangles (once
// per distinct page and run; later loads take the cached page). Nothing while the
// setting video.outline_fonts is 0.
void OutlineFont_UpgradeFont(const char* name, GfxTexture* page, const FontGlyphRect* rects, int count);
// The same for the fonts loaded in the given slots (empty and unloaded slots are passed
// over), as when the fonts of a screen were loaded before the setting was turned on.
// Returns how many of them draw from a replacement afterwards.
int OutlineFont_UpgradeFonts(const int* slots, int count);
// While on, font loads compute pages not yet cached on worker threads and return at
// once; OutlineFont_InstallFinished puts the finished replacements in (main thread;
// wait = 1 waits for every worker first) and returns how many are still running.
// Drawing text waits for them, so text never shows from a page still being upgraded.
void OutlineFont_SetBackgroundUpgrade(int on);
int OutlineFont_InstallFinished(int wait);
// Runs on every texture read: icon and map bitmaps get a vectorised replacement; other
// textures are left alone.
void Icon_VectoriseTexture(const char* name, GfxTexture* texture);
