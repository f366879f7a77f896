// Vectorised icon replacements for bitmap textures: no names are recognised yet.
#include "ui/ui.h"

void Icon_VectoriseTexture(const char*, GfxTexture*) {}
