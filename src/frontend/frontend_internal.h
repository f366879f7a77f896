// Shared between the front end's own files only.
#pragma once

#include <cstdint>

struct Archive;
struct Menu;
struct TextureSurface;

// The interim set-up a players menu's start item makes until the set-up screens exist:
// a single stage (or what a test aid asks for) with the first saved profile driving.
void FrontEnd_PrepareInterimStage();
// A credits line in font 2, white.
void FrontEnd_DrawCreditText(const char* text, int x, int y, int flags);
Menu* FrontEnd_GetNetLobbyMenu();
Menu* FrontEnd_GetNetResultsMenu();
Menu* FrontEnd_GetNetSessionsMenu();
// The picture when the archive holds it, else null (never a loose file).
TextureSurface* FrontEnd_LoadArchivePicture(Archive* archive, const char* path);

// The value labels (texts by index) after an option row's text, in the row layout of
// Menu_DrawList without a heading: the current one in the selected colour, all dimmed on
// a row that cannot be chosen.
void FrontEnd_DrawValueLabels(const Menu* menu, int16_t itemId, const int16_t* texts, int count);
// A text or a filled rectangle queued as the list drawing queues them (the test observer
// sees them too).
int FrontEnd_DrawMenuText(int font, const char* text, int x, int y, uint32_t colour, int flags);
void FrontEnd_QueueMenuRect(int x, int y, int width, int height, uint32_t colour);
