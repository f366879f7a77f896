// Stand-in until the atomic save lands.
#include "host/atomic_save.h"

#include <SDL3/SDL.h>

bool Host_SaveFileAtomic(const char*, const void*, size_t) { return SDL_SetError("atomic save not available"); }
