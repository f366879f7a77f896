// Whether SDL_GPU would run on real hardware. This SDL does not know the property that
// refuses software Vulkan devices, so the answer also asks Vulkan for its device types.
#if __has_include(<vulkan/vulkan_core.h>)
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan_core.h>
#define SKV_HAVE_VULKAN_HEADERS 1
#endif

#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>

#include <vector>

#include "gfx/gpu/gpu_executor.h"

int GpuExec_VulkanHardwareDevices() {
#if SKV_HAVE_VULKAN_HEADERS
  if (!SDL_Vulkan_LoadLibrary(nullptr)) return -1;
  const auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
  const auto createInstance =
      getProc ? reinterpret_cast<PFN_vkCreateInstance>(getProc(nullptr, "vkCreateInstance")) : nullptr;
  VkInstance instance = VK_NULL_HANDLE;
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "skarvold";
  app.apiVersion = VK_API_VERSION_1_0;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  if (!createInstance || createInstance(&info, nullptr, &instance) != VK_SUCCESS) {
    SDL_Vulkan_UnloadLibrary();
    return -1;
  }
  const auto enumerate =
      reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getProc(instance, "vkEnumeratePhysicalDevices"));
  const auto properties =
      reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(getProc(instance, "vkGetPhysicalDeviceProperties"));
  const auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(getProc(instance, "vkDestroyInstance"));
  int hardware = -1;
  uint32_t count = 0;
  if (enumerate && properties && enumerate(instance, &count, nullptr) == VK_SUCCESS) {
    std::vector<VkPhysicalDevice> devices(count);
    if (count == 0 || enumerate(instance, &count, devices.data()) >= VK_SUCCESS) {
      hardware = 0;
      for (uint32_t i = 0; i < count; ++i) {
        VkPhysicalDeviceProperties p{};
        properties(devices[i], &p);
        if (p.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU) ++hardware;
      }
    }
  }
  if (destroy) destroy(instance, nullptr);
  SDL_Vulkan_UnloadLibrary();
  return hardware;
#else
  return -1;
#endif
}

bool GpuExec_IsSupported() {
  // Vulkan's own device list first: with no hardware device there, SDL's probe (another
  // instance and its drivers loaded again) cannot change the answer.
  const int hardware = GpuExec_VulkanHardwareDevices();
  if (hardware == 0) return false;
  const SDL_PropertiesID props = GpuExec_MakeDeviceProperties();
  if (!props) return false;
  SDL_SetBooleanProperty(props, "SDL.gpu.device.create.vulkan.requirehardwareacceleration", true);
  // Where Vulkan cannot be asked (no loader: Direct3D 12 or Metal), SDL's answer stands.
  const bool supported = SDL_GPUSupportsProperties(props);
  SDL_DestroyProperties(props);
  return supported;
}
