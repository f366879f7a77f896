// Stand-in until the SDL_GPU back end lands: it cannot be created, so Gfx_SetMode falls
// back to the null back end. The support probe is already real.
#include <SDL3/SDL.h>

#include "gfx/gfx_internal.h"

GfxExecutor* GpuExec_Create() { return nullptr; }

bool GpuExec_IsSupported() {
  const SDL_PropertiesID props = SDL_CreateProperties();
  if (!props) return false;
  SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN, true);
  SDL_SetBooleanProperty(props, "SDL.gpu.device.create.vulkan.requirehardwareacceleration", true);
  const bool supported = SDL_GPUSupportsProperties(props);
  SDL_DestroyProperties(props);
  return supported;
}
