#include "render/render.h"
namespace { int gbCockpitView = 0; }
int Game_IsCockpitView() { return gbCockpitView; }
void Game_SetCockpitView(int value) { gbCockpitView = value; }
