#include "host/env.h"

#include <SDL3/SDL.h>

#include <cstdlib>

bool Host_SetEnv(const char* name, const char* value) {
  if (!name || !value) return false;
#if defined(_WIN32)
  const bool set = _putenv_s(name, value) == 0;
#else
  const bool set = setenv(name, value, 1) == 0;
#endif
  // SDL reads its own copy of the environment once it has made one (starting a process
  // makes it): the copy has to hear of the change too.
  if (set) SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
  return set;
}
