// The host log: the one diagnostic channel of every subsystem.
#pragma once

#include <cstdarg>

// ---- Host log ----
// One formatted line (at most 1023 characters) to standard error and, when open,
// to skarvold.log. The caller puts the subsystem prefix ("gfx: ") into the format.
void Log_Print(const char* format, ...)
#if defined(__MINGW32__)  // checked against the GNU printf MinGW links, not msvcrt's
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void Log_PrintV(const char* format, va_list args);
// One watcher sees every line as written (ending in its line feed), on the thread that
// logged it; null removes it.
void Log_SetWatcher(void (*watcher)(const char* line));
bool Log_Open(const char* path);
void Log_Close();
