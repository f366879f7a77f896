// The 2D queues: four sprite layers and four triangle lists that the interface and the
// HUD fill during the frame and the view renderer draws into each view (layer 4 behind
// the scene, then 3, 2 and 1 over it). Positions are screen pixels; inside menu scaling
// the flush draws them on the 640 by 480 logical screen.
#pragma once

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
int Draw2D_ShutdownSprites();  // empties the layers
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

// The menu scaling the interface is in, as real pixels per virtual one (1 outside it):
// inside it the flush draws on the virtual screen in the display settings and magnified
// sprites take this scale.
void Draw2D_SetMenuScale(float realPerVirtual);
float Draw2D_GetMenuPixelScale();

// Bounds of everything queued since the last reset (left, top, right, bottom), kept as it
// is queued so a HUD group needs no pass over its entries. False when nothing was queued,
// or when a flush or an init emptied a queue since the reset: the caller then measures.
void Draw2D_ResetQueuedBounds();
bool Draw2D_GetQueuedBounds(float box[4]);

// v going to to + (v - from) x scale on each axis, a mapped edge rounded half away from
// zero to whole pixels.
struct Draw2DPlaneMap {
  float from[2], to[2], scale[2];
};
// Maps what each layer queued from its mark on: the triangles at once, the sprites as
// they are flushed (or read through Draw2D_GetSpriteEntries), with the same result as
// rewriting them now.
void Draw2D_MapSince(const int32_t spriteMarks[kDraw2DLayers], const int32_t triangleMarks[kDraw2DLayers],
                     const Draw2DPlaneMap& map);
