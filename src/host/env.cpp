#include "host/env.h"

#include <cstdlib>

bool Host_SetEnv(const char* name, const char* value) {
  if (!name || !value) return false;
#if defined(_WIN32)
  return _putenv_s(name, value) == 0;
#else
  return setenv(name, value, 1) == 0;
#endif
}
