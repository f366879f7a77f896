// What other subsystems may call of the 2D layer.
#pragma once

#include "render/draw2d.h"  // the 2D queues the interface fills
#include "ui/menu.h"

struct Archive;

// Menu scaling, nested: the game frame wraps the boot and service machines in it. While
// on, the display settings hold the virtual screen of video.menu_scale (the window's
// aspect, at least the authoring width wide) and the renderer maps it onto the window.
void UiScale_BeginMenu();
void UiScale_EndMenu();
// Real screen size for a while inside menu scaling.
void UiScale_SuspendMenu();
void UiScale_ResumeMenu();
int UiScale_GetMenuDepth();  // 0 outside menu scaling
int UiScale_IsMenuActive();  // inside menu scaling and not suspended
// Real pixels per menu pixel while menu scaling is active, else 1.
extern float gfMenuPixelScale;
float UiScale_GetMenuPixelScale();
// The size 2D positions are given in: the virtual screen inside menu scaling, a HUD pass
// or an overlay, else the display's pixels.
void UiScale_GetScreenSize(int* width, int* height);
// 1024 by 768 where the display is at least 1024 wide and takes 1024-wide textures (the
// large art), else 640 by 480.
void UiScale_GetAuthoringSize(int* width, int* height);

// HUD groups: between Begin and End the screen size is the authoring screen;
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
// The virtual screen of video.menu_scale for a real size; never narrower than the
// authoring width.
void UiScale_ComputeMenuSize(int width, int height, int* virtualWidth, int* virtualHeight);
int UiScale_GetMaxMenuScale();  // percent at which the virtual width is still the authoring width
void UiScale_GetRealScreenSize(int* width, int* height);
// In-race overlays laid out on the menu's virtual screen and stretched back to the real
// one at the end; refused inside menu scaling, a HUD pass or another overlay.
void UiScale_BeginMenuOverlay();
void UiScale_EndMenuOverlay();
int UiScale_IsOverlayActive();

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
