// Included into every test source on Windows: the POSIX names the tests use for the
// process environment.
#pragma once

#if defined(_WIN32)
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
#endif
