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
// Upper case of the game fonts in place: a-z and 0xE0-0xFF move 32 down.
void Text_ToFontUpper(char* text);

struct GfxTexture;
// Runs on every texture read: icon and map bitmaps get a vectorised replacement; other
// textures are left alone.
void Icon_VectoriseTexture(const char* name, GfxTexture* texture);
