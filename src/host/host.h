// What other subsystems may call of the host layer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Each module of the host keeps its public part in its own header; this is the one
// header other subsystems include.
#include "host/archive.h"
#include "host/atomic_save.h"
#include "host/clock.h"
#include "host/disklayout.h"
#include "host/diagnostics.h"
#include "host/events.h"
#include "host/main_loop.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "host/menu_entry.h"
#include "host/messagebox.h"
#include "host/settings.h"
#include "host/startup.h"
#include "host/util.h"
#include "host/window.h"
#include "host/wizard.h"

// ---- Host log ----
// One formatted line (at most 1023 characters) to standard error and, when open,
// to skarvold.log. The caller puts the subsystem prefix ("gfx: ") into the format.
void Log_Print(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void Log_PrintV(const char* format, va_list args);
bool Log_Open(const char* path);
void Log_Close();
