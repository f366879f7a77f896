// Shared between the driver file's reader and the drivers.
#pragma once

#include "race/ai.h"

extern AiFile gsAiFile;
extern int gbAiLoaded;
extern int gnAiCarCount;  // cars of the race the drivers look at
