// DDS and TGA decoding from arbitrary bytes: every refusal leaves no device texture and
// no decoder reads outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "render/render.h"
#include "render/scene_internal.h"

namespace {

bool SetUpDevice() {
  setenv("SKARVOLD_HEADLESS", "1", 1);
  if (!Gfx_SetMode(640, 480, false) || !Device_SetMode(640, 480, 32)) return false;
  Device_ResetRenderState();
  return true;
}

const char* const kNames[8] = {"x\\plain.tga",  "x\\carBR.tga",   "x\\wheelBU.tga", "x\\dialDIGIT.tga",
                               "x\\bodyBODF.tga", "x\\tachREVCT.tga", "x\\roofW01.tga", "short"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUpDevice();
  if (!ready) __builtin_trap();
  if (size < 1 || size > (1u << 24)) return 0;
  const uint8_t options = data[0];
  // A copy of exactly the file's bytes, so reads past its end are caught.
  const std::vector<uint8_t> file(data + 1, data + size);
  const auto fileSize = static_cast<uint32_t>(file.size());

  gsDisplaySettings.flags = (options & 0x10 ? kDisplayBumpMapping : 0u) | (options & 0x20 ? 0x01u : 0u);
  Texture_SetBodfRule(options & 0x08 ? 1 : 0);
  const uint32_t flags = (options & 0x40 ? kTexWorldGroup | kTexMipmap : 0u) | (options & 0x80 ? kTexBump : 0u);
  TextureSurface* record =
      Texture_LoadFromArchiveEntry(kNames[options & 7], file.empty() ? nullptr : file.data(), fileSize, flags);
  if (record && !record->texture) __builtin_trap();
  if (TextureSurface* bump = gsDeviceResources.textureSlots[0]) {
    Gfx_ReleaseTexture(bump->texture);
    bump->texture = nullptr;
    if (Texture_ReadTgaAsBumpMap(file.data(), fileSize, bump) && !bump->texture) __builtin_trap();
  }

  Device_ReleaseTextures();
  Device_FreeTextureRecords();
  Texture_ResetState();
  return 0;
}
