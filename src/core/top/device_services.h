// The services a display-mode change calls, with the music and the renderer the
// graphics device layer must not reach itself.
#pragma once

#include "gfx/device.h"

extern const DeviceModeServices kDeviceModeServicesDefault;
