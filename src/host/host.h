// What other subsystems may call of the host layer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Each module of the host keeps its public part in its own header; this is the one
// header other subsystems include.
#include "host/archive.h"
#include "host/args.h"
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

#include "host/log.h"
