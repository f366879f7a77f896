// What other subsystems may call of the 2D layer.
#pragma once

#include "ui/menu.h"

// Menu scaling, nested by a counter: the game frame wraps the boot and service
// machines in it.
void UiScale_BeginMenu();
void UiScale_EndMenu();
// Real screen size for a while inside menu scaling.
void UiScale_SuspendMenu();
void UiScale_ResumeMenu();
int UiScale_GetMenuDepth();
int UiScale_IsMenuActive();  // inside menu scaling and not suspended

// Lowers a text in place for the game fonts: A-Z and the accented capitals 0xC0-0xDE
// (not 0xD7) move to their small forms.
void Text_ToFontLower(char* text);

// ---- 2D queues (least forms: sprites and rectangles, drawn at their flush) ----
// Positions are authored for 640 by 480 inside menu scaling, real pixels outside it.
#include <cstdint>

struct TextureSurface;
struct Draw2DRect {
  int32_t x, y, width, height;
};
extern int32_t gnLines2DCount;  // nothing queues 2D lines yet

void Draw2D_InitSprites();    // empties the queues; pushes their cleanup once
void Draw2D_InitTriangles();
// Colour is RGBA; layer 1-4; centre and extra may be null. A null texture is skipped.
void Draw2D_QueueSprite(const Draw2DRect* source, const Draw2DRect* dest, const TextureSurface* texture, int layer,
                        int rotation, const int32_t* centre, const void* extra, uint32_t rgba, int flags);
void Draw2D_QueueRect(int queue, const Draw2DRect* rect, uint32_t rgba, int layer);
void Draw2D_FlushSprites(int layer);
void Draw2D_FlushTriangles(int layer);
void Draw2D_FlushLines(int layer);
int Draw2D_GetQueuedSpriteCount(int layer);

// ---- Fonts and texts (least forms: no font is loaded, texts are empty) ----
void Font_SetLayer(int layer);
int Font_GetLayer();
int Font_DrawText(int font, const char* text, int x, int y, uint32_t rgba, int flags);  // the end x
int Font_MeasureLine(int font, const char* text);
const char* Text_Get(int number);  // never null
// Upper case of the game fonts in place: a-z and 0xE0-0xFF move 32 down.
void Text_ToFontUpper(char* text);

struct GfxTexture;
// Runs on every texture read: icon and map bitmaps get a vectorised replacement; other
// textures are left alone.
void Icon_VectoriseTexture(const char* name, GfxTexture* texture);
