// The SDL_GPU back end: set-up, resources and frame execution. Frames are drawn into
// offscreen textures of the mode size; SDL_GPU counts from the top-left like the device
// did, so nothing is drawn upside down. Render passes bind one target each and copies
// happen only between passes, so a batch runs everything for render targets first and
// the back buffer second.
#include "gfx/gpu/gpu_executor.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "gfx/backend/gfx_window.h"
#include "host/log.h"
#include "host/settings.h"

namespace {

// Clear pipelines live in the same map as the draw pipelines, and this bit keeps their keys apart.
// In a draw key the cull mode ends at bit 20; ten fragment program bits starting at bit 21 would
// end at bit 30 and leave bit 31 free. A clear of colour and depth gets the key 0x80000003.
constexpr uint32_t kClearKeyBit = 0x80000000u;

// Pipelines made at start-up: the states the game draws with most.
constexpr uint32_t kCommonPipelineKeys[16] = {1705049, 1705051, 1705145, 1707192, 1707193, 1707195,
                                              1713240, 1715384, 1729720, 1731752, 1731764, 1731768,
                                              664664,  666808,  683176,  683192};

// GfxBackend_Primitive reduces the type to an index, and the table has to follow the order of that
// enumeration.
SDL_GPUPrimitiveType GpuPrimitive(uint32_t type) {
  static constexpr SDL_GPUPrimitiveType kTypes[] = {
      SDL_GPU_PRIMITIVETYPE_POINTLIST, SDL_GPU_PRIMITIVETYPE_LINELIST, SDL_GPU_PRIMITIVETYPE_LINESTRIP,
      SDL_GPU_PRIMITIVETYPE_TRIANGLELIST, SDL_GPU_PRIMITIVETYPE_TRIANGLESTRIP};
  // Stops the build when a primitive is added without a table entry. It checks the count and not
  // the order.
  static_assert(std::size(kTypes) == kGfxPrimitiveCount);
  return kTypes[static_cast<int>(GfxBackend_Primitive(type))];
}

// Works like GpuPrimitive: the shared back end code turns the device's factor into an index and
// the table lists SDL's factors in that order, so the two orders must be changed together.
SDL_GPUBlendFactor GpuBlend(uint32_t factor) {
  static constexpr SDL_GPUBlendFactor kFactors[] = {
      SDL_GPU_BLENDFACTOR_ZERO,      SDL_GPU_BLENDFACTOR_ONE,
      SDL_GPU_BLENDFACTOR_SRC_COLOR, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_COLOR,
      SDL_GPU_BLENDFACTOR_SRC_ALPHA, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
      SDL_GPU_BLENDFACTOR_DST_ALPHA, SDL_GPU_BLENDFACTOR_ONE_MINUS_DST_ALPHA,
      SDL_GPU_BLENDFACTOR_DST_COLOR, SDL_GPU_BLENDFACTOR_ONE_MINUS_DST_COLOR,
      SDL_GPU_BLENDFACTOR_SRC_ALPHA_SATURATE};
  static_assert(std::size(kFactors) == kGfxBlendCount);
  return kFactors[static_cast<int>(GfxBackend_BlendFactor(factor))];
}

// The same scheme for depth comparisons. The table order has to match what GfxBackend_Compare
// returns; the assertion below guards the length alone.
SDL_GPUCompareOp GpuCompare(uint32_t comparison) {
  static constexpr SDL_GPUCompareOp kOps[] = {
      SDL_GPU_COMPAREOP_NEVER,   SDL_GPU_COMPAREOP_LESS,      SDL_GPU_COMPAREOP_EQUAL,
      SDL_GPU_COMPAREOP_LESS_OR_EQUAL, SDL_GPU_COMPAREOP_GREATER, SDL_GPU_COMPAREOP_NOT_EQUAL,
      SDL_GPU_COMPAREOP_GREATER_OR_EQUAL, SDL_GPU_COMPAREOP_ALWAYS};
  static_assert(std::size(kOps) == kGfxCompareCount);
  return kOps[static_cast<int>(GfxBackend_Compare(comparison))];
}

bool IsBlockFormat(uint32_t format) { return format == kGfxFormatDxt1 || format == kGfxFormatDxt5; }

// Vulkan refuses empty viewports and ones far outside any target.
bool ViewportUsable(const float v[6]) {
  // The six values are x, y, width, height and the depth range; the last two are not looked at
  // here because the caller clamps them. The tests are written as conditions that must hold, so a
  // NaN in the first four makes the viewport unusable. An x of 32000 with a width of 1024 ends at
  // 33024 and is refused.
  return v[2] >= 1.0f && v[3] >= 1.0f && v[0] >= -32768.0f && v[1] >= -32768.0f && v[0] + v[2] <= 32767.0f &&
         v[1] + v[3] <= 32767.0f;
}

// The scissor within the target; false when nothing of it is left.
bool ClipToTarget(int32_t x, int32_t y, int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight,
                  int32_t out[4]) {
  // The sums are made in 64 bits because x + width can pass the 32-bit range. With x -10 and width
  // 100 on a target 640 wide, the left edge becomes 0, the right edge 90 and the resulting width
  // 90.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + width, targetWidth);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + height, targetHeight);
  // Also catches rectangles whose own width or height is zero or negative. out is left untouched
  // then.
  if (x1 <= x0 || y1 <= y0) return false;
  out[0] = static_cast<int32_t>(x0);
  out[1] = static_cast<int32_t>(y0);
  out[2] = static_cast<int32_t>(x1 - x0);
  out[3] = static_cast<int32_t>(y1 - y0);
  return true;
}

}  // namespace

// The caller owns the returned set and must destroy it. 0 means that it could not be made.
SDL_PropertiesID GpuExec_MakeDeviceProperties() {
  const SDL_PropertiesID props = SDL_CreateProperties();
  if (!props) return 0;
  // SDL picks a driver that accepts a shader format named here, and the shaders are handed over as
  // SPIR-V.
  SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN, true);
  SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_MSL_BOOLEAN, false);
  SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN, Config_GetInt("video.gpu_debug") != 0);
  // A feature left on is required of the device. Those the back end does without are declined so
  // that more hardware qualifies: the pipelines clip depth instead of clamping it, and there are
  // no indirect draws.
  SDL_SetBooleanProperty(props, "SDL.gpu.device.create.feature.clip_distance", false);
  SDL_SetBooleanProperty(props, "SDL.gpu.device.create.feature.depth_clamping", false);
  SDL_SetBooleanProperty(props, "SDL.gpu.device.create.feature.indirect_draw_first_instance", false);
  // Asked for from 2 upwards, the same limit from which GetSampler turns anisotropy on. The device
  // has to be made with it before a sampler may use it.
  SDL_SetBooleanProperty(props, "SDL.gpu.device.create.feature.anisotropy", Config_GetInt("video.anisotropy") > 1);
  return props;
}

// Makes the object without a device; that comes with the first SetMode. The caller owns the
// result.
GfxExecutor* GpuExec_Create() { return new GpuExecutor(); }

GfxExecutor* GpuExec_CreateForWindow(SDL_Window* window) { return new GpuExecutor(window); }

// Packs into one number what makes two pipelines different. From bit 0: screen (1 bit), primitive
// (3), blend (1), source and destination factor (4 each), depth test (1), depth write (1), depth
// function (4), cull mode (2), then the fragment program (10). Depth write counts only with the
// test on, so states that differ in a flag without effect share a pipeline. Screen space,
// primitive 4, blending 5 and 6, no depth test, function 4 and cull 1 give 1 + 8 + 16 + 160 + 3072
// + 131072 + 524288 = 658617.
uint32_t GpuExec_EncodePipelineKey(const GpuPipelineKey& k) {
  return (k.screen ? 1u : 0u) | (k.primitive & 7) << 1 | (k.blend ? 1u : 0u) << 4 | (k.srcBlend & 15) << 5 |
         (k.destBlend & 15) << 9 | (k.depthTest ? 1u : 0u) << 13 | (k.depthTest && k.depthWrite ? 1u : 0u) << 14 |
         (k.depthFunc & 15) << 15 | (k.cullMode & 3) << 19 |
         (k.fragmentProgram & 1023) << kGpuFragmentProgramShift;
}

// Undoes the encoding. GetPipeline builds from the decoded key and not from the original state, so
// a field added to the encoder has no effect until it is read back here.
GpuPipelineKey GpuExec_DecodePipelineKey(uint32_t key) {
  GpuPipelineKey k{};
  k.screen = (key & 1) != 0;
  k.primitive = (key >> 1) & 7;
  k.blend = ((key >> 4) & 1) != 0;
  k.srcBlend = (key >> 5) & 15;
  k.destBlend = (key >> 9) & 15;
  k.depthTest = ((key >> 13) & 1) != 0;
  // Repeats the encoder's rule, so a key with bit 14 set but not bit 13 is read as one without
  // depth writes.
  k.depthWrite = k.depthTest && ((key >> 14) & 1) != 0;
  k.depthFunc = (key >> 15) & 15;
  k.cullMode = (key >> 19) & 3;
  k.fragmentProgram = (key >> kGpuFragmentProgramShift) & 1023;
  return k;
}

// Adding 1 to the primitive's index gives back a type number, which GpuPrimitive later puts
// through GfxBackend_Primitive again. A triangle list has index 3 and is stored as 4. An unknown
// type 17 is stored as 4 as well, where masking it to three bits would have left 1.
uint32_t GpuExec_PipelineKey(bool preTransformed, uint32_t primitiveType, const GfxStateBlock& s) {
  GpuPipelineKey k{};
  k.screen = preTransformed;
  // Masking an unknown type to three bits could make it points or lines; it is a list.
  k.primitive = static_cast<uint32_t>(GfxBackend_Primitive(primitiveType)) + 1;
  k.blend = s.alphaBlendEnable != 0;
  k.srcBlend = s.srcBlend;
  k.destBlend = s.destBlend;
  k.depthTest = s.zEnable != 0;
  k.depthWrite = s.zWriteEnable != 0;
  k.depthFunc = s.zFunc;
  k.cullMode = s.cullMode;
  return GpuExec_EncodePipelineKey(k);
}

// The low eight bits are for the description and the next five for the anisotropy setting. A
// setting of 16 adds 4096; 32 wraps to 0, and GetSampler masks in the same way so that key and
// sampler agree.
uint32_t GpuExec_SamplerKey(const GfxSamplerDesc& d, int32_t anisotropy) {
  return GfxBackend_SamplerBits(d) | (static_cast<uint32_t>(anisotropy) & 31) << 8;
}

// Without vsync, immediate comes first and mailbox second. *out is written even when the result is
// false, so the caller has to look at the result before using the mode.
bool GpuExec_ChoosePresentMode(bool vsync, bool immediateSupported, bool mailboxSupported, SDL_GPUPresentMode* out) {
  if (vsync) {
    *out = SDL_GPU_PRESENTMODE_VSYNC;  // every window supports it
    return true;
  }
  *out = immediateSupported ? SDL_GPU_PRESENTMODE_IMMEDIATE : SDL_GPU_PRESENTMODE_MAILBOX;
  return immediateSupported || mailboxSupported;
}

// ---- Set-up ----

GpuExecutor::~GpuExecutor() { ReleaseAll(); }

// Takes down the device and what was made on it, and puts the members back to where a new SetMode
// can start. It does nothing without a device, so it can follow a failed set-up or an earlier
// release.
void GpuExecutor::ReleaseAll() {
  if (!device_) return;
  // Frames already submitted may still be using the objects released below.
  SDL_WaitForGPUIdle(device_);
  // Objects of live textures go with the device: a later back end must not find them.
  for (GfxTexture* t : gaGfxTextures) {
    // Has to happen while the device exists, because ReleaseTexture returns early without one and
    // would leave the pointer on the texture.
    if (t && t->backendData) ReleaseTexture(t);
  }
  for (ReadbackSlot& slot : readbackSlots_) {
    if (slot.fence) SDL_ReleaseGPUFence(device_, slot.fence);
    if (slot.buffer) SDL_ReleaseGPUTransferBuffer(device_, slot.buffer);
    slot = ReadbackSlot{};
  }
  for (auto& [key, pipeline] : pipelines_) {
    // The map also holds null for pipelines that could not be made, and so does the sampler map.
    if (pipeline) SDL_ReleaseGPUGraphicsPipeline(device_, pipeline);
  }
  for (auto& [key, sampler] : samplers_) {
    if (sampler) SDL_ReleaseGPUSampler(device_, sampler);
  }
  pipelines_.clear();
  samplers_.clear();
  for (SDL_GPUTexture* t : {backBufferColor_, backBufferDepth_, backdropTexture_, whiteTexture2D_, whiteTextureCube_}) {
    if (t) SDL_ReleaseGPUTexture(device_, t);
  }
  backBufferColor_ = backBufferDepth_ = backdropTexture_ = whiteTexture2D_ = whiteTextureCube_ = nullptr;
  backBufferWidth_ = backBufferHeight_ = 0;
  if (batchVertexBuffer_) SDL_ReleaseGPUBuffer(device_, batchVertexBuffer_);
  if (batchIndexBuffer_) SDL_ReleaseGPUBuffer(device_, batchIndexBuffer_);
  if (uploadBuffer_) SDL_ReleaseGPUTransferBuffer(device_, uploadBuffer_);
  if (wholeFrameBuffer_) SDL_ReleaseGPUTransferBuffer(device_, wholeFrameBuffer_);
  batchVertexBuffer_ = batchIndexBuffer_ = nullptr;
  uploadBuffer_ = wholeFrameBuffer_ = nullptr;
  wholeFrameCapacity_ = 0;
  batchVertexCapacity_ = batchIndexCapacity_ = uploadCapacity_ = 0;
  for (SDL_GPUShader*& shader : shaders_) {
    if (shader) SDL_ReleaseGPUShader(device_, shader);
    shader = nullptr;
  }
  for (SDL_GPUShader* shader : keyedShaders_) {
    if (shader) SDL_ReleaseGPUShader(device_, shader);
  }
  keyedShaders_.clear();
  keyedFailed_.clear();
  // The window's swapchain belongs to the device, so the window is let go before the device is
  // destroyed.
  if (window_) SDL_ReleaseWindowFromGPUDevice(device_, window_);
  SDL_DestroyGPUDevice(device_);
  device_ = nullptr;
  // A newly claimed window starts out with vsync on. Without this, Present could take the next
  // device's window for one that is already in the other mode.
  vsyncSet_ = 1;
  shownWidth_ = shownHeight_ = 0;
}

// The first call makes the device; later ones change the size or the window. The width and height
// must be positive and within the texture limit, or DefineBackBuffer fails.
bool GpuExecutor::SetMode(int width, int height, bool fullscreen) {
  const bool firstSetUp = !device_;
  if (firstSetUp && !CreateDevice(fullscreen)) {
    // Drop whatever was made so that a later call starts afresh.
    ReleaseAll();
    return false;
  }
  // An unchanged size keeps the textures and with them the picture. After a failed
  // DefineBackBuffer the stored size is 0 by 0, so the next call tries again.
  if (!backBufferColor_ || backBufferWidth_ != static_cast<uint32_t>(width) ||
      backBufferHeight_ != static_cast<uint32_t>(height)) {
    if (!DefineBackBuffer(width, height)) return false;
  }
  // CreateDevice has already shown the window through ShowCleared.
  if (firstSetUp) return true;
  GfxBackend_ShowWindow(window_, fullscreen);
  return true;
}

// Puts one black frame on the screen, so that the window is not left without a picture during the
// slow part of set-up.
void GpuExecutor::ShowCleared(bool fullscreen) {
  GfxBackend_ShowWindow(window_, fullscreen);
  SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
  if (!cmd) return;
  SDL_GPUTexture* swapchain = nullptr;
  // The call can succeed and still give no texture, for instance for a minimised window, so both
  // are tested.
  if (SDL_WaitAndAcquireGPUSwapchainTexture(cmd, window_, &swapchain, nullptr, nullptr) && swapchain) {
    SDL_GPUColorTargetInfo colour{};
    colour.texture = swapchain;
    colour.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
    colour.load_op = SDL_GPU_LOADOP_CLEAR;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    // The pass draws nothing: its clear load operation alone paints the texture black.
    if (SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(cmd, &colour, 1, nullptr)) SDL_EndGPURenderPass(pass);
  }
  // Submitted whether or not a texture came. A command buffer that has acquired a swapchain
  // texture may not be cancelled, and submitting it is what presents the texture.
  SDL_SubmitGPUCommandBuffer(cmd);
  if (swapchain) Gfx_NoteFirstPresent();
}

void GpuExecutor::SetFullscreen(bool fullscreen) {
  Gfx_ApplyWindowMode(window_, fullscreen);
}

// The order matters: the window must be claimed before it can show anything, the formats chosen
// before pipelines and depth textures that contain them, and the shaders made before the clear
// pipelines. Failures up to the claim are undone here; a failure after it is cleaned up by SetMode
// through ReleaseAll.
bool GpuExecutor::CreateDevice(bool fullscreen) {
  window_ = GfxBackend_TakeWindow(ownWindow_);
  if (!window_) return false;
  anisotropy_ = Config_GetInt("video.anisotropy");
  smoothScaling_ = Config_GetInt("video.smooth_scaling");

  const SDL_PropertiesID props = GpuExec_MakeDeviceProperties();
  device_ = props ? SDL_CreateGPUDeviceWithProperties(props) : nullptr;
  if (props) SDL_DestroyProperties(props);
  if (!device_) {
    // ReleaseAll does nothing without a device, so the window is forgotten here.
    window_ = nullptr;
    Log_Print("gfx: SDL_CreateGPUDevice: %s", SDL_GetError());
    return false;
  }
  shaderFormat_ = (SDL_GetGPUShaderFormats(device_) & SDL_GPU_SHADERFORMAT_SPIRV) ? SDL_GPU_SHADERFORMAT_SPIRV
                                                                                   : SDL_GPU_SHADERFORMAT_MSL;
  if (!SDL_ClaimWindowForGPUDevice(device_, window_)) {
    Log_Print("gfx: SDL_ClaimWindowForGPUDevice: %s", SDL_GetError());
    SDL_DestroyGPUDevice(device_);
    device_ = nullptr;
    window_ = nullptr;
    return false;
  }
  Log_Print("gfx: SDL_GPU driver %s", SDL_GetGPUDeviceDriver(device_));
  // The window shows its first picture before the shaders and pipelines are made.
  ShowCleared(fullscreen);

  // Some hardware has no 24-bit depth format, hence the fallback to 32-bit float. The result is
  // used for the back buffer, the render targets and each pipeline, which all have to agree on it.
  depthFormat_ = SDL_GPUTextureSupportsFormat(device_, SDL_GPU_TEXTUREFORMAT_D24_UNORM_S8_UINT, SDL_GPU_TEXTURETYPE_2D,
                                              SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET)
                     ? SDL_GPU_TEXTUREFORMAT_D24_UNORM_S8_UINT
                     : SDL_GPU_TEXTUREFORMAT_D32_FLOAT;
  // Block compression comes as a family, so asking about BC3 answers for BC1 too. GetTexture reads
  // the result when it makes a texture; textures that already exist keep their format.
  hasBc = SDL_GPUTextureSupportsFormat(device_, SDL_GPU_TEXTUREFORMAT_BC3_RGBA_UNORM, SDL_GPU_TEXTURETYPE_2D,
                                       SDL_GPU_TEXTUREUSAGE_SAMPLER)
              ? 1
              : 0;

  if (!CreateShaders() || !CreateWhiteTextures()) return false;
  // The common state pipelines wait for the presents (WarmNextPipeline): each costs tens
  // of milliseconds on a software Vulkan, which all together held back the first frame
  // by a second. The clear pipelines cost next to nothing.
  warmedPipelines_ = 0;
  GetClearPipeline(true, false);
  GetClearPipeline(false, true);
  GetClearPipeline(true, true);
  return true;
}

// Fills shaders_ for the lifetime of the device. The pipeline code looks shaders up there by the
// value of GfxShader.
bool GpuExecutor::CreateShaders() {
  struct Info {
    GfxShader shader;
    SDL_GPUShaderStage stage;
    uint32_t samplers;
  };
  // Row i is stored in shaders_[i], so the rows have to stand in the order of the enumeration.
  static constexpr Info kInfos[kGfxShaderCount] = {
      {GfxShader::kFixedFunctionVertex, SDL_GPU_SHADERSTAGE_VERTEX, 0},
      {GfxShader::kScreenVertex, SDL_GPU_SHADERSTAGE_VERTEX, 0},
      {GfxShader::kFragment, SDL_GPU_SHADERSTAGE_FRAGMENT, 7},
      {GfxShader::kClearVertex, SDL_GPU_SHADERSTAGE_VERTEX, 0},
      {GfxShader::kClearFragment, SDL_GPU_SHADERSTAGE_FRAGMENT, 0},
  };
  // A failure does not end the loop, so that one run logs each shader that cannot be made.
  bool ok = true;
  for (int i = 0; i < kGfxShaderCount; ++i) {
    const GfxSpirv code = GfxShader_Spirv(kInfos[i].shader);
    SDL_GPUShaderCreateInfo info{};
    info.code_size = code.size;
    info.code = code.bytes;
    info.entrypoint = "main";
    info.format = shaderFormat_;
    info.stage = kInfos[i].stage;
    // SDL wants the counts the shader itself declares. The fragment shader's 7 is also the number
    // of samplers ExecuteDraw binds.
    info.num_samplers = kInfos[i].samplers;
    // One block per stage, in slot 0, which is where draws and clears push their uniform data.
    info.num_uniform_buffers = 1;
    shaders_[i] = SDL_CreateGPUShader(device_, &info);
    if (!shaders_[i]) {
      Log_Print("gfx: shader: %s", SDL_GetError());
      ok = false;
    }
  }
  return ok;
}

// Gives null with a log line on failure, so callers have to be ready for a missing texture. The
// caller owns the result.
SDL_GPUTexture* GpuExecutor::CreateTexture(SDL_GPUTextureType type, SDL_GPUTextureFormat format,
                                           SDL_GPUTextureUsageFlags usage, int32_t width, int32_t height,
                                           uint32_t layers, uint32_t levels) {
  // Testing for zero and below matters because the conversion to unsigned further down would turn
  // -1 into 4294967295.
  if (width <= 0 || height <= 0 || width > kGfxMaxTextureSize || height > kGfxMaxTextureSize) {
    Log_Print("gfx: texture %dx%d: %s", width, height, "size out of range");
    return nullptr;
  }
  SDL_GPUTextureCreateInfo info{};
  info.type = type;
  info.format = format;
  info.usage = usage;
  info.width = static_cast<Uint32>(width);
  info.height = static_cast<Uint32>(height);
  info.layer_count_or_depth = layers;
  info.num_levels = levels;
  info.sample_count = SDL_GPU_SAMPLECOUNT_1;
  SDL_GPUTexture* texture = SDL_CreateGPUTexture(device_, &info);
  if (!texture) Log_Print("gfx: texture %dx%d: %s", width, height, SDL_GetError());
  return texture;
}

bool GpuExecutor::CreateWhiteTextures() {
  whiteTexture2D_ = CreateTexture(SDL_GPU_TEXTURETYPE_2D, colorFormat_, SDL_GPU_TEXTUREUSAGE_SAMPLER, 1, 1, 1, 1);
  whiteTextureCube_ = CreateTexture(SDL_GPU_TEXTURETYPE_CUBE, colorFormat_, SDL_GPU_TEXTUREUSAGE_SAMPLER, 1, 1, 6, 1);
  if (!whiteTexture2D_ || !whiteTextureCube_) return false;
  SDL_GPUTransferBufferCreateInfo info{};
  info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
  // Six cube faces of one pixel at 4 bytes each. The 2D texture reads the first four bytes again.
  info.size = 24;
  SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(device_, &info);
  SDL_GPUCommandBuffer* cmd = transfer ? SDL_AcquireGPUCommandBuffer(device_) : nullptr;
  void* bytes = cmd ? SDL_MapGPUTransferBuffer(device_, transfer, false) : nullptr;
  if (!bytes) {
    Log_Print("gfx: texture %dx%d: %s", 1, 1, SDL_GetError());
    // Cancelling is allowed because this command buffer has not acquired a swapchain texture.
    if (cmd) SDL_CancelGPUCommandBuffer(cmd);
    if (transfer) SDL_ReleaseGPUTransferBuffer(device_, transfer);
    return false;
  }
  std::memset(bytes, 0xFF, 24);
  SDL_UnmapGPUTransferBuffer(device_, transfer);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cmd);
  // Rounds 0 to 5 fill the cube faces and round 6 the 2D texture. Layer 3 reads from byte 12,
  // round 6 from byte 0.
  for (uint32_t layer = 0; layer < 7; ++layer) {
    SDL_GPUTextureTransferInfo source{transfer, layer < 6 ? layer * 4 : 0, 1, 1};
    SDL_GPUTextureRegion region{};
    region.texture = layer < 6 ? whiteTextureCube_ : whiteTexture2D_;
    region.layer = layer < 6 ? layer : 0;
    region.w = region.h = region.d = 1;
    SDL_UploadToGPUTexture(copy, &source, &region, false);
  }
  SDL_EndGPUCopyPass(copy);
  SDL_SubmitGPUCommandBuffer(cmd);
  // SDL puts off the actual freeing until the submitted copy has finished, so there is no need to
  // wait.
  SDL_ReleaseGPUTransferBuffer(device_, transfer);
  return true;
}

// Replaces the offscreen textures the frames are drawn into. The old picture is lost, so callers
// should come here only when the size changes or the textures are missing.
bool GpuExecutor::DefineBackBuffer(int width, int height) {
  SDL_WaitForGPUIdle(device_);
  // std::ref makes the list hold references to the members. A list of plain pointers would hold
  // copies, and setting t to null would leave the members pointing at released textures.
  for (SDL_GPUTexture*& t : {std::ref(backBufferColor_), std::ref(backBufferDepth_), std::ref(backdropTexture_)}) {
    if (t) SDL_ReleaseGPUTexture(device_, t);
    t = nullptr;
  }
  // The size stays 0 until the three textures exist, which marks a failed attempt for SetMode.
  backBufferWidth_ = backBufferHeight_ = 0;
  backBufferColor_ = CreateTexture(SDL_GPU_TEXTURETYPE_2D, colorFormat_,
                                   SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET, width, height, 1, 1);
  backBufferDepth_ =
      CreateTexture(SDL_GPU_TEXTURETYPE_2D, depthFormat_, SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET, width, height, 1, 1);
  // Without colour target usage, since nothing is drawn into it: it is filled by copying the back
  // buffer.
  backdropTexture_ = CreateTexture(SDL_GPU_TEXTURETYPE_2D, colorFormat_, SDL_GPU_TEXTUREUSAGE_SAMPLER, width, height, 1, 1);
  if (!backBufferColor_ || !backBufferDepth_ || !backdropTexture_) return false;
  backBufferWidth_ = static_cast<uint32_t>(width);
  backBufferHeight_ = static_cast<uint32_t>(height);
  return true;
}

// Null entries are ids not drawn yet or ones that failed, so the length of the vector would be too
// high.
size_t GpuExecutor::KeyedProgramCount() const {
  return static_cast<size_t>(std::count_if(keyedShaders_.begin(), keyedShaders_.end(),
                                           [](const SDL_GPUShader* s) { return s != nullptr; }));
}

// Gives the shader specialised for one fragment program, building it at first use. Null means that
// the general shader has to be used, be it for id 0, an unknown id or a failed build.
SDL_GPUShader* GpuExecutor::KeyedShader(uint32_t id) {
  if (id == 0 || id > fragmentPrograms_.keys.size()) return nullptr;
  // Ids can arrive out of order: with two entries present, id 5 grows both vectors to five and
  // leaves ids 3 and 4 empty. The two vectors must grow together, as they share the index.
  if (keyedShaders_.size() < id) {
    keyedShaders_.resize(id, nullptr);
    keyedFailed_.resize(id, false);
  }
  if (keyedShaders_[id - 1] || keyedFailed_[id - 1]) return keyedShaders_[id - 1];
  const GfxSpirv general = GfxShader_Spirv(GfxShader::kFragment);
  std::vector<uint32_t> words;
  // The keyed program is made from the general shader's own SPIR-V and the key, so a change to the
  // general shader reaches the keyed ones by itself.
  if (GfxBackend_KeyedSpirv(general.bytes, general.size, fragmentPrograms_.keys[id - 1], &words)) {
    SDL_GPUShaderCreateInfo info{};
    info.code_size = words.size() * sizeof words[0];
    info.code = reinterpret_cast<const Uint8*>(words.data());
    info.entrypoint = "main";
    info.format = shaderFormat_;
    info.stage = SDL_GPU_SHADERSTAGE_FRAGMENT;
    // The same samplers and uniform block as the general shader, so that a draw binds its
    // resources in the same way with either.
    info.num_samplers = 7;
    info.num_uniform_buffers = 1;
    keyedShaders_[id - 1] = SDL_CreateGPUShader(device_, &info);
    if (!keyedShaders_[id - 1]) Log_Print("gfx: shader: %s", SDL_GetError());
  } else {
    Log_Print("gfx: fragment program %u could not be keyed", id);
  }
  keyedFailed_[id - 1] = keyedShaders_[id - 1] == nullptr;  // logged once; the general program draws instead
  return keyedShaders_[id - 1];
}

// ---- Pipelines and samplers ----

void GpuExecutor::WarmNextPipeline() {
  // Called once after a present, so the cost is spread over the first 16 presented frames; from
  // then on it does nothing. The counter moves on even if a pipeline fails, and one that a draw
  // has already made costs a map lookup.
  if (warmedPipelines_ < std::size(kCommonPipelineKeys)) GetPipeline(kCommonPipelineKeys[warmedPipelines_++]);
}

// Pipelines are made at first use and kept until ReleaseAll. A failed one is stored as null, so it
// is neither tried nor logged again, and callers have to test the result.
SDL_GPUGraphicsPipeline* GpuExecutor::GetPipeline(uint32_t key) {
  const auto found = pipelines_.find(key);
  if (found != pipelines_.end()) return found->second;
  if (!device_) return nullptr;
  const GpuPipelineKey k = GpuExec_DecodePipelineKey(key);
  const bool screen = k.screen;

  SDL_GPUVertexBufferDescription buffer{};
  buffer.slot = 0;
  // The strides follow from the attributes below. Screen space: 16 + 4 + 4 + 8 = 32 bytes. Model
  // space: 12 + 12 + 4 + 4 + 8 + 8 = 48. They must match the vertex structures the frame's bytes
  // are made of.
  buffer.pitch = screen ? 32 : 48;
  buffer.input_rate = SDL_GPU_VERTEXINPUTRATE_VERTEX;
  // Each row is the shader location, the buffer slot, the format and the byte offset within the
  // vertex.
  static constexpr SDL_GPUVertexAttribute kScreenAttributes[4] = {
      {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4, 0},
      {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 16},
      {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 20},
      {3, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 24},
  };
  static constexpr SDL_GPUVertexAttribute kModelAttributes[6] = {
      {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3, 0},       {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3, 12},
      {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 24}, {3, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 28},
      {4, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 32},      {5, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 40},
  };

  SDL_GPUColorTargetDescription colour{};
  colour.format = colorFormat_;
  colour.blend_state.enable_blend = k.blend;
  // The state has one pair of factors, so colour and alpha are blended alike.
  colour.blend_state.src_color_blendfactor = colour.blend_state.src_alpha_blendfactor = GpuBlend(k.srcBlend);
  colour.blend_state.dst_color_blendfactor = colour.blend_state.dst_alpha_blendfactor = GpuBlend(k.destBlend);
  colour.blend_state.color_blend_op = colour.blend_state.alpha_blend_op = SDL_GPU_BLENDOP_ADD;

  SDL_GPUGraphicsPipelineCreateInfo info{};
  info.vertex_shader = shaders_[static_cast<int>(screen ? GfxShader::kScreenVertex : GfxShader::kFixedFunctionVertex)];
  info.fragment_shader = shaders_[static_cast<int>(GfxShader::kFragment)];
  if (k.fragmentProgram != 0) {
    SDL_GPUShader* keyed = KeyedShader(k.fragmentProgram);
    // Clearing the ten program bits gives the key of the same state with the general shader. The
    // second call cannot come back to this line because its program is 0. Nothing is stored under
    // the keyed key; KeyedShader remembers the failure, so asking again costs little.
    if (!keyed) return GetPipeline(key & ~(1023u << kGpuFragmentProgramShift));  // the general program's
    info.fragment_shader = keyed;
  }
  info.vertex_input_state.vertex_buffer_descriptions = &buffer;
  info.vertex_input_state.num_vertex_buffers = 1;
  info.vertex_input_state.vertex_attributes = screen ? kScreenAttributes : kModelAttributes;
  info.vertex_input_state.num_vertex_attributes = screen ? 4 : 6;
  info.primitive_type = GpuPrimitive(k.primitive);
  info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
  const GfxCull cull = GfxBackend_Cull(k.cullMode);
  // Clockwise triangles are declared the front below, so culling the clockwise ones means culling
  // the front.
  info.rasterizer_state.cull_mode = cull == GfxCull::kClockwise          ? SDL_GPU_CULLMODE_FRONT
                                    : cull == GfxCull::kCounterClockwise ? SDL_GPU_CULLMODE_BACK
                                                                         : SDL_GPU_CULLMODE_NONE;
  info.rasterizer_state.front_face = SDL_GPU_FRONTFACE_CLOCKWISE;
  info.rasterizer_state.enable_depth_clip = true;
  info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
  info.depth_stencil_state.enable_depth_test = k.depthTest;
  info.depth_stencil_state.enable_depth_write = k.depthWrite;
  info.depth_stencil_state.compare_op = GpuCompare(k.depthFunc);
  info.target_info.color_target_descriptions = &colour;
  info.target_info.num_color_targets = 1;
  // A pipeline may only be used in a pass with the same target formats. OpenPass keeps to this by
  // refusing targets of another colour format or without depth.
  info.target_info.depth_stencil_format = depthFormat_;
  info.target_info.has_depth_stencil_target = true;
  SDL_GPUGraphicsPipeline* pipeline = nullptr;
  // A shader that could not be made is null, and then no creation is tried.
  if (info.vertex_shader && info.fragment_shader) pipeline = SDL_CreateGPUGraphicsPipeline(device_, &info);
  if (!pipeline) Log_Print("gfx: pipeline: %s", SDL_GetError());
  pipelines_.emplace(key, pipeline);
  return pipeline;
}

// Makes the pipelines for clears that have to be drawn. At least one of the two flags should be
// set; ExecuteClear returns before asking when neither is.
SDL_GPUGraphicsPipeline* GpuExecutor::GetClearPipeline(bool colour, bool depth) {
  const uint32_t key = kClearKeyBit + (colour ? 1u : 0u) + (depth ? 2u : 0u);
  const auto found = pipelines_.find(key);
  if (found != pipelines_.end()) return found->second;
  if (!device_) return nullptr;
  SDL_GPUColorTargetDescription target{};
  target.format = colorFormat_;
  // Without this switch SDL ignores the mask and writes all four channels, so a clear of depth
  // alone would paint over the picture.
  target.blend_state.enable_color_write_mask = true;
  target.blend_state.color_write_mask =
      colour ? SDL_GPU_COLORCOMPONENT_R | SDL_GPU_COLORCOMPONENT_G | SDL_GPU_COLORCOMPONENT_B | SDL_GPU_COLORCOMPONENT_A
             : 0;
  SDL_GPUGraphicsPipelineCreateInfo info{};
  info.vertex_shader = shaders_[static_cast<int>(GfxShader::kClearVertex)];
  info.fragment_shader = shaders_[static_cast<int>(GfxShader::kClearFragment)];
  info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
  info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
  info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
  info.rasterizer_state.front_face = SDL_GPU_FRONTFACE_CLOCKWISE;
  info.rasterizer_state.enable_depth_clip = true;
  info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
  // Depth is written only while the depth test is on. A clear of depth therefore enables the test
  // and lets it pass everywhere.
  info.depth_stencil_state.compare_op = SDL_GPU_COMPAREOP_ALWAYS;
  info.depth_stencil_state.enable_depth_test = depth;
  info.depth_stencil_state.enable_depth_write = depth;
  info.target_info.color_target_descriptions = &target;
  info.target_info.num_color_targets = 1;
  info.target_info.depth_stencil_format = depthFormat_;
  info.target_info.has_depth_stencil_target = true;
  SDL_GPUGraphicsPipeline* pipeline = nullptr;
  if (info.vertex_shader && info.fragment_shader) pipeline = SDL_CreateGPUGraphicsPipeline(device_, &info);
  if (!pipeline) Log_Print("gfx: clear pipeline: %s", SDL_GetError());
  pipelines_.emplace(key, pipeline);
  return pipeline;
}

// One sampler is made per key and shared by the draws that need it. A failure is stored as null,
// which makes ExecuteDraw skip the draws that ask for it.
SDL_GPUSampler* GpuExecutor::GetSampler(const GfxSamplerDesc& d) {
  const uint32_t key = GpuExec_SamplerKey(d, anisotropy_);
  const auto found = samplers_.find(key);
  if (found != samplers_.end()) return found->second;
  if (!device_) return nullptr;
  const GfxSamplerState state = GfxBackend_DecodeSampler(d);
  SDL_GPUSamplerCreateInfo info{};
  info.min_filter = state.minLinear ? SDL_GPU_FILTER_LINEAR : SDL_GPU_FILTER_NEAREST;
  info.mag_filter = state.magLinear ? SDL_GPU_FILTER_LINEAR : SDL_GPU_FILTER_NEAREST;
  info.mipmap_mode =
      state.mip == GfxMipMode::kLinear ? SDL_GPU_SAMPLERMIPMAPMODE_LINEAR : SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
  info.address_mode_u = state.address == GfxAddress::kClamp    ? SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE
                        : state.address == GfxAddress::kMirror ? SDL_GPU_SAMPLERADDRESSMODE_MIRRORED_REPEAT
                                                               : SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
  // The description has one address mode, which holds for the three axes.
  info.address_mode_v = info.address_mode_w = info.address_mode_u;
  info.min_lod = 0.0f;
  // Without mipmaps the level is pinned to 0, so the smaller levels are not read even if the
  // texture has them. 1000 lies above any real level and sets no limit.
  info.max_lod = state.mip == GfxMipMode::kNone ? 0.0f : 1000.0f;
  // The key keeps only five bits of the setting; so does the sampler.
  const int32_t anisotropy = anisotropy_ & 31;
  // After masking, a setting of 33 is 1 and leaves anisotropy off. It is also off for samplers
  // without mipmaps.
  info.enable_anisotropy = state.mip != GfxMipMode::kNone && anisotropy >= 2;
  info.max_anisotropy = info.enable_anisotropy ? static_cast<float>(anisotropy) : 0.0f;
  SDL_GPUSampler* sampler = SDL_CreateGPUSampler(device_, &info);
  if (!sampler) Log_Print("gfx: sampler: %s", SDL_GetError());
  samplers_.emplace(key, sampler);
  return sampler;
}

// ---- Textures and vertex buffers ----

GpuTextureObject* GpuExecutor::GetTexture(GfxTexture* texture) {
  // The object hangs on the texture itself, so later calls cost one pointer read. It is returned
  // even when its GPU texture could not be made, so callers have to check object->texture.
  if (texture->backendData) return static_cast<GpuTextureObject*>(texture->backendData);
  auto* object = new GpuTextureObject();
  const bool blocks = IsBlockFormat(texture->format);
  // S3TC is only kept for whole blocks; other sizes are decoded like on a device without it.
  const bool keepBlocks = blocks && hasBc && texture->width % 4 == 0 && texture->height % 4 == 0;
  // Set when the texture has blocks but is stored as plain pixels, which tells UploadTextures to
  // decode it. With hasBc set, an 8x8 DXT1 texture keeps its blocks and a 6x6 one is decoded.
  object->decompress = blocks && !keepBlocks ? 1 : 0;
  if (texture->format == kGfxFormatBump) {
    object->format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
  } else if (keepBlocks) {
    object->format =
        texture->format == kGfxFormatDxt1 ? SDL_GPU_TEXTUREFORMAT_BC1_RGBA_UNORM : SDL_GPU_TEXTUREFORMAT_BC3_RGBA_UNORM;
  } else {
    object->format = colorFormat_;
  }
  const auto levels = static_cast<uint32_t>(GfxBackend_LevelsForSize(texture));
  const bool target = (texture->flags & kGfxTexRenderTarget) != 0, cube = (texture->flags & kGfxTexCube) != 0;
  // A cube that is drawn into gets six separate 2D textures to draw on and the cube to sample
  // from. EndPass copies a finished face across.
  if (target && cube) {
    for (SDL_GPUTexture*& face : object->faces) {
      face = CreateTexture(SDL_GPU_TEXTURETYPE_2D, object->format, SDL_GPU_TEXTUREUSAGE_COLOR_TARGET, texture->width,
                           texture->height, 1, 1);
    }
    // The cube has the full number of levels, while the faces above have one. It needs no colour
    // target usage because drawing goes to the faces.
    object->texture = CreateTexture(SDL_GPU_TEXTURETYPE_CUBE, object->format, SDL_GPU_TEXTUREUSAGE_SAMPLER,
                                    texture->width, texture->height, 6, levels);
  } else {
    SDL_GPUTextureUsageFlags usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
    if (target) usage |= SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    object->texture = CreateTexture(cube ? SDL_GPU_TEXTURETYPE_CUBE : SDL_GPU_TEXTURETYPE_2D, object->format, usage,
                                    texture->width, texture->height, cube ? 6 : 1, levels);
  }
  if (target) {
    // One depth texture serves the six faces of a cube, since a pass draws into one face at a
    // time.
    object->depth = CreateTexture(SDL_GPU_TEXTURETYPE_2D, depthFormat_, SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET,
                                  texture->width, texture->height, 1, 1);
  }
  texture->backendData = object;
  // A new texture has undefined contents, so it is marked for upload even if the data was sent to
  // an earlier object.
  texture->dirty = 1;
  return object;
}

// Works only while the device exists; ReleaseAll therefore calls it before destroying the device.
// Clearing backendData lets GetTexture make a new object later.
void GpuExecutor::ReleaseTexture(GfxTexture* texture) {
  if (!texture || !texture->backendData || !device_) return;
  auto* object = static_cast<GpuTextureObject*>(texture->backendData);
  for (SDL_GPUTexture* t : object->faces) {
    if (t) SDL_ReleaseGPUTexture(device_, t);
  }
  if (object->texture) SDL_ReleaseGPUTexture(device_, object->texture);
  if (object->depth) SDL_ReleaseGPUTexture(device_, object->depth);
  delete object;
  texture->backendData = nullptr;
}

void GpuExecutor::ReleaseVertexBuffer(GfxVertexBuffer* buffer) {
  if (!buffer || !buffer->backendData) return;
  auto* object = static_cast<GpuVertexBufferObject*>(buffer->backendData);
  // Unlike ReleaseTexture, this goes on without a device: the GPU buffer went with the device, but
  // the object is ordinary memory and still has to be deleted.
  if (device_ && object->buffer) SDL_ReleaseGPUBuffer(device_, object->buffer);
  delete object;
  buffer->backendData = nullptr;
}

// Copies level 0 of each face back into the texture's own memory and waits for the GPU, so it is
// slow. On a failure the texture's memory is left as it was.
void GpuExecutor::DownloadTexture(GfxTexture* texture) {
  if (!device_) return;
  // The texture to read can differ from the one passed in, and null means that there is nothing to
  // fetch.
  texture = GfxBackend_DownloadTarget(texture);
  if (!texture) return;
  auto* object = static_cast<GpuTextureObject*>(texture->backendData);
  if (!object->texture) return;
  const int faces = GfxBackend_FaceCount(texture);
  const uint64_t layerBytes = static_cast<uint64_t>(texture->width) * static_cast<uint64_t>(texture->height) * 4;
  // Transfer sizes and offsets are 32-bit. A 512x512 cube takes 1048576 bytes per face and 6291456
  // in all, well within the limit.
  if (layerBytes * static_cast<uint64_t>(faces) > UINT32_MAX) return;
  SDL_GPUTransferBufferCreateInfo info{};
  info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
  info.size = static_cast<Uint32>(layerBytes * static_cast<uint64_t>(faces));
  SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(device_, &info);
  SDL_GPUCommandBuffer* cmd = transfer ? SDL_AcquireGPUCommandBuffer(device_) : nullptr;
  if (!cmd) {
    Log_Print("gfx: %s", SDL_GetError());
    if (transfer) SDL_ReleaseGPUTransferBuffer(device_, transfer);
    return;
  }
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cmd);
  for (int f = 0; f < faces; ++f) {
    SDL_GPUTextureRegion region{};
    region.texture = object->texture;
    region.layer = static_cast<Uint32>(f);
    region.w = static_cast<Uint32>(texture->width);
    region.h = static_cast<Uint32>(texture->height);
    region.d = 1;
    // The two zeros tell SDL that rows and layers are tightly packed, which is what the copy by
    // layerBytes below relies on. Face 2 starts at twice layerBytes.
    SDL_GPUTextureTransferInfo destination{transfer, static_cast<Uint32>(layerBytes * static_cast<uint64_t>(f)), 0, 0};
    SDL_DownloadFromGPUTexture(copy, &region, &destination);
  }
  SDL_EndGPUCopyPass(copy);
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
  if (fence) {
    // The buffer may be mapped only when the copy is finished, or it would hold old or partial
    // pixels.
    SDL_WaitForGPUFences(device_, true, &fence, 1);
    SDL_ReleaseGPUFence(device_, fence);
  }
  const auto* bytes = static_cast<const uint8_t*>(fence ? SDL_MapGPUTransferBuffer(device_, transfer, false) : nullptr);
  if (bytes) {
    for (int f = 0; f < faces; ++f) {
      // A face without memory to receive it is skipped.
      if (uint8_t* level = GfxBackend_DownloadLevel(texture, f)) {
        std::memcpy(level, bytes + layerBytes * static_cast<uint64_t>(f), layerBytes);
      }
    }
    SDL_UnmapGPUTransferBuffer(device_, transfer);
  }
  SDL_ReleaseGPUTransferBuffer(device_, transfer);
}

// ---- Read-backs ----

void GpuExecutor::PollReadbacks(GfxReadback& readback) {
  if (!device_) return;
  // The first function asks whether a read-back is done without waiting for it, the second takes
  // the pixels over. Polling therefore does not hold up the frame.
  GfxBackend_PollReadbackSlots(
      readbackSlots_, [this](const ReadbackSlot& slot) { return SDL_QueryGPUFence(device_, slot.fence); },
      [&](int slot) { FinishReadback(slot, readback); });
}

// Takes one read-back over and frees its slot. It waits for the fence: when polling found it
// signalled, this returns at once, but taking a slot that is still busy for a new request stalls
// until the GPU is done.
void GpuExecutor::FinishReadback(int index, GfxReadback& readback) {
  ReadbackSlot& slot = readbackSlots_[index];
  // No fence means that nothing is under way in this slot.
  if (!slot.fence) return;
  SDL_WaitForGPUFences(device_, true, &slot.fence, 1);
  SDL_ReleaseGPUFence(device_, slot.fence);
  // Cleared before mapping, so the slot is free again even if the mapping fails. The buffer stays
  // for the next read-back.
  slot.fence = nullptr;
  const void* pixels = slot.buffer ? SDL_MapGPUTransferBuffer(device_, slot.buffer, false) : nullptr;
  if (pixels) {
    GfxBackend_StoreReadback(static_cast<const uint8_t*>(pixels), slot.width, slot.height, &readback);
    SDL_UnmapGPUTransferBuffer(device_, slot.buffer);
  }
}

// Reads the whole picture and waits for it. It submits a command buffer of its own, so drawing
// that should be in the result must have been submitted before. On failure bgra is left as it was.
bool GpuExecutor::DownloadBackBuffer(std::vector<uint8_t>* bgra) {
  if (!device_ || !backBufferColor_) return false;
  // Four bytes per pixel: 640x480 gives 1228800.
  const uint32_t size = backBufferWidth_ * backBufferHeight_ * 4;
  // Hashing reads every frame: one buffer serves them all until the mode grows.
  if (!wholeFrameBuffer_ || wholeFrameCapacity_ < size) {
    if (wholeFrameBuffer_) SDL_ReleaseGPUTransferBuffer(device_, wholeFrameBuffer_);
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    info.size = size;
    wholeFrameBuffer_ = SDL_CreateGPUTransferBuffer(device_, &info);
    // With a capacity of 0 after a failure, the next call tries to make the buffer again.
    wholeFrameCapacity_ = wholeFrameBuffer_ ? size : 0;
  }
  SDL_GPUCommandBuffer* cmd = wholeFrameBuffer_ ? SDL_AcquireGPUCommandBuffer(device_) : nullptr;
  if (!cmd) return false;
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cmd);
  SDL_GPUTextureRegion region{};
  region.texture = backBufferColor_;
  region.w = backBufferWidth_;
  region.h = backBufferHeight_;
  region.d = 1;
  SDL_GPUTextureTransferInfo destination{wholeFrameBuffer_, 0, 0, 0};
  SDL_DownloadFromGPUTexture(copy, &region, &destination);
  SDL_EndGPUCopyPass(copy);
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
  bool ok = false;
  if (fence) {
    SDL_WaitForGPUFences(device_, true, &fence, 1);
    SDL_ReleaseGPUFence(device_, fence);
    if (const auto* bytes = static_cast<const uint8_t*>(SDL_MapGPUTransferBuffer(device_, wholeFrameBuffer_, false))) {
      // The bytes are copied out because the mapped memory is gone after unmapping.
      bgra->assign(bytes, bytes + size);
      SDL_UnmapGPUTransferBuffer(device_, wholeFrameBuffer_);
      ok = true;
    }
  }
  return ok;
}

bool GpuExecutor::ReadBackBuffer(std::vector<uint32_t>* pixels) {
  std::vector<uint8_t> bgra;
  if (!DownloadBackBuffer(&bgra)) return false;
  // The byte count is a multiple of 4, so no pixel is cut off. The bytes are copied, not cast,
  // which keeps the access aligned.
  pixels->resize(bgra.size() / 4);
  std::memcpy(pixels->data(), bgra.data(), bgra.size());
  return true;
}

// Gfx_HashFrame works on 32-bit pixels, so the bytes are copied into words first. If the download
// fails, no hash is reported for this frame.
void GpuExecutor::HashFrame() {
  std::vector<uint8_t> bgra;
  if (!DownloadBackBuffer(&bgra)) return;
  std::vector<uint32_t> words(bgra.size() / 4);
  std::memcpy(words.data(), bgra.data(), bgra.size());
  Gfx_HashFrame(words.data(), static_cast<int>(backBufferWidth_), static_cast<int>(backBufferHeight_));
}

// ---- Frame execution ----

void GpuExecutor::ExecuteFrame(const GfxFrame& frame, const std::vector<GfxTexture*>& textures, GfxReadback& readback,
                               bool present, bool vsync, bool stretch) {
  // Records a batch into one command buffer: uploads first, since they need copy passes and those
  // cannot run inside a render pass, then the draws for render targets, then those for the back
  // buffer.
  if (!device_) return;
  SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
  if (!cmd) {
    Log_Print("gfx: %s", SDL_GetError());
    return;
  }

  // Gives the frame's textures their objects before the uploads. New ones are marked dirty here,
  // which would come too late once the upload has run.
  GfxBackend_ForEachFrameTexture(frame, [this](GfxTexture* t) { GetTexture(t); });
  UploadTextures(cmd, textures);
  UploadVertices(cmd, frame);
  UploadVertexBuffers(cmd, frame);

  // Pushed uniform data belongs to a command buffer, and this one is new, so the first draw must
  // push its blocks even if they equal the last ones.
  vertexBlockPushed_ = fragmentBlockPushed_ = false;
  skippedDrawLogged_ = false;
  // The reader holds a snapshot of the previous frame's states, which the indices of this frame do
  // not refer to.
  stateReader_.Forget();
  // Render targets go first so that draws into the back buffer can sample the finished textures.
  RunWalk(frame, true, cmd);
  RunWalk(frame, false, cmd);

  if (present) {
    Present(cmd, readback, vsync, stretch);
    // Comes after the submission, so making the pipeline does not delay the frame just drawn.
    WarmNextPipeline();
  } else {
    SDL_SubmitGPUCommandBuffer(cmd);
  }
}

// Goes through the textures twice: once to add up the bytes for a single transfer buffer, once to
// fill it. Both rounds must work out the same size for each level, or the offsets would run past
// the buffer.
void GpuExecutor::UploadTextures(SDL_GPUCommandBuffer* cmd, const std::vector<GfxTexture*>& textures) {
  struct Entry {
    SDL_GPUTexture* texture;
    uint32_t layer, level, width, height, offset;
  };
  uint64_t total = 0;
  std::vector<GfxTexture*> pending;
  for (GfxTexture* t : textures) {
    if (!GfxBackend_NeedsUpload(t)) continue;
    GpuTextureObject* object = GetTexture(t);
    // Without a GPU texture there is nowhere to upload to. Clearing the flag keeps the texture
    // from being looked at again in each batch.
    if (!object->texture) {
      t->dirty = 0;
      continue;
    }
    for (int face = 0; face < GfxBackend_FaceCount(t); ++face) {
      for (int level = 0; level < GfxBackend_LevelsForSize(t); ++level) {
        // Each level halves the one before and stops at 1: level 5 of a 64x16 texture is 2x1,
        // since 16 >> 5 is 0.
        const int32_t w = std::max(1, t->width >> level), h = std::max(1, t->height >> level);
        // Kept blocks take what the format needs; anything else is sent as 4 bytes per pixel, so a
        // decoded 8x8 level takes 256 bytes.
        total += IsBlockFormat(t->format) && !object->decompress ? Gfx_LevelSize(t->format, w, h, nullptr)
                                                                 : static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
      }
    }
    pending.push_back(t);
  }
  if (total == 0) return;
  // A transfer buffer's size is 32-bit. The flags are cleared, so the same textures do not fail
  // again in the next batch.
  if (total > UINT32_MAX) {
    Log_Print("gfx: %llu bytes of textures in one batch: not uploaded", static_cast<unsigned long long>(total));
    for (GfxTexture* t : pending) t->dirty = 0;
    return;
  }
  SDL_GPUTransferBufferCreateInfo info{};
  info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
  info.size = static_cast<Uint32>(total);
  SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(device_, &info);
  auto* bytes = static_cast<uint8_t*>(transfer ? SDL_MapGPUTransferBuffer(device_, transfer, false) : nullptr);
  if (!bytes) {
    // The textures stay dirty and go with a later batch.
    Log_Print("gfx: %s", SDL_GetError());
    if (transfer) SDL_ReleaseGPUTransferBuffer(device_, transfer);
    return;
  }
  std::vector<Entry> entries;
  uint32_t offset = 0;
  for (GfxTexture* t : pending) {
    const auto* object = static_cast<const GpuTextureObject*>(t->backendData);
    // Makes sure that the levels are there to be read. Gfx_LetGoTextureLevels below is its
    // counterpart and must come after the last level has been copied.
    Gfx_FillTextureLevels(t);
    for (int face = 0; face < GfxBackend_FaceCount(t); ++face) {
      for (int level = 0; level < GfxBackend_LevelsForSize(t); ++level) {
        const int32_t w = std::max(1, t->width >> level), h = std::max(1, t->height >> level);
        const bool keepBlocks = IsBlockFormat(t->format) && !object->decompress;
        const uint32_t size = keepBlocks ? Gfx_LevelSize(t->format, w, h, nullptr)
                                         : static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4;
        // The result goes into scratch_, which is used again for the next level and so has to be
        // copied out first.
        const bool converted = GfxBackend_ConvertLevel(t->format, w, h, t->levels[face][level], keepBlocks, &scratch_);
        // A level whose storage is missing or short is uploaded as zeros.
        if (converted && scratch_.size() == size) {
          std::memcpy(bytes + offset, scratch_.data(), size);
          // The converted pixels have their first and third bytes the other way round from what
          // this format needs.
          if (t->format == kGfxFormatBump) {
            // The bump texture is R8G8B8A8: du, dv, luminance in red, green, blue.
            for (uint32_t k = 0; k < size; k += 4) std::swap(bytes[offset + k], bytes[offset + k + 2]);
          }
        } else {
          std::memset(bytes + offset, 0, size);
        }
        // The copies are only noted here, because the transfer buffer has to be unmapped before a
        // copy reads from it.
        entries.push_back({object->texture, static_cast<uint32_t>(face), static_cast<uint32_t>(level),
                           static_cast<uint32_t>(w), static_cast<uint32_t>(h), offset});
        offset += size;
      }
    }
    t->dirty = 0;
    Gfx_LetGoTextureLevels(t);
  }
  SDL_UnmapGPUTransferBuffer(device_, transfer);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cmd);
  for (const Entry& e : entries) {
    SDL_GPUTextureTransferInfo source{transfer, e.offset, 0, 0};
    SDL_GPUTextureRegion region{};
    region.texture = e.texture;
    region.mip_level = e.level;
    region.layer = e.layer;
    region.w = e.width;
    region.h = e.height;
    region.d = 1;
    SDL_UploadToGPUTexture(copy, &source, &region, false);
  }
  SDL_EndGPUCopyPass(copy);
  // The copies are recorded but not yet submitted. SDL keeps the memory until the GPU has finished
  // with it.
  SDL_ReleaseGPUTransferBuffer(device_, transfer);
}

// Sends the batch's vertices and indices through one transfer buffer, vertices first. If it fails,
// ExecuteDraw works with whatever batch buffers are left, checking for missing ones.
void GpuExecutor::UploadVertices(SDL_GPUCommandBuffer* cmd, const GfxFrame& frame) {
  if (frame.vertexBytes.empty() && frame.indices.empty()) return;
  const uint64_t v64 = frame.vertexBytes.size(), i64 = frame.indices.size() * sizeof(uint16_t);
  // Half the 32-bit range, because the buffers grow by doubling. A buffer grows only while its
  // capacity is below the need, so twice that capacity still fits in 32 bits.
  if (v64 + i64 > UINT32_MAX / 2) {
    Log_Print("gfx: %llu bytes of vertices and indices in one batch: not drawn",
              static_cast<unsigned long long>(v64 + i64));
    return;
  }
  const auto V = static_cast<uint32_t>(v64), I = static_cast<uint32_t>(i64) & ~1u;
  // Makes the buffer hold at least need bytes and keeps it when it already does. Growing from 1000
  // bytes for a need of 1200 gives 2000, so slowly growing frames do not make a new buffer each
  // time. The old contents are dropped, which is fine since the batch is written whole.
  auto grow = [this](SDL_GPUBuffer** buffer, uint32_t* capacity, uint32_t need, SDL_GPUBufferUsageFlags usage) {
    // A buffer cannot have size 0, and a batch without indices comes through here as well.
    need = std::max(need, 4u);
    if (*buffer && *capacity >= need) return true;
    if (*buffer) SDL_ReleaseGPUBuffer(device_, *buffer);
    SDL_GPUBufferCreateInfo info{};
    info.usage = usage;
    info.size = std::max(need, *capacity * 2);
    *buffer = SDL_CreateGPUBuffer(device_, &info);
    *capacity = *buffer ? info.size : 0;
    if (!*buffer) Log_Print("gfx: buffer of %u bytes: %s", info.size, SDL_GetError());
    return *buffer != nullptr;
  };
  if (!grow(&batchVertexBuffer_, &batchVertexCapacity_, V, SDL_GPU_BUFFERUSAGE_VERTEX) ||
      !grow(&batchIndexBuffer_, &batchIndexCapacity_, I, SDL_GPU_BUFFERUSAGE_INDEX)) {
    return;
  }
  // Checked against the sum, since vertices and indices share this buffer.
  if (uploadCapacity_ < V + I) {
    if (uploadBuffer_) SDL_ReleaseGPUTransferBuffer(device_, uploadBuffer_);
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
    info.size = std::max(V + I, uploadCapacity_ * 2);
    uploadBuffer_ = SDL_CreateGPUTransferBuffer(device_, &info);
    uploadCapacity_ = uploadBuffer_ ? info.size : 0;
    if (!uploadBuffer_) {
      Log_Print("gfx: %s", SDL_GetError());
      return;
    }
  }
  // Cycling is on: if the GPU is still reading an earlier batch from this buffer, SDL hands out
  // other memory instead of letting the two overwrite each other.
  auto* bytes = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device_, uploadBuffer_, true));
  if (!bytes) {
    Log_Print("gfx: %s", SDL_GetError());
    return;
  }
  if (V) std::memcpy(bytes, frame.vertexBytes.data(), V);
  if (I) std::memcpy(bytes + V, frame.indices.data(), I);
  SDL_UnmapGPUTransferBuffer(device_, uploadBuffer_);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cmd);
  if (V) {
    SDL_GPUTransferBufferLocation source{uploadBuffer_, 0};
    SDL_GPUBufferRegion region{batchVertexBuffer_, 0, V};
    // Cycles for the same reason: draws of earlier batches keep the vertices they were submitted
    // with.
    SDL_UploadToGPUBuffer(copy, &source, &region, true);
  }
  if (I) {
    // The indices start right after the V bytes of vertices.
    SDL_GPUTransferBufferLocation source{uploadBuffer_, V};
    SDL_GPUBufferRegion region{batchIndexBuffer_, 0, I};
    SDL_UploadToGPUBuffer(copy, &source, &region, true);
  }
  SDL_EndGPUCopyPass(copy);
}

// Brings the vertex buffers used by this frame up to date, uploading those whose version has
// changed. The copy pass is opened at the first upload, so a frame with nothing to send opens
// none.
void GpuExecutor::UploadVertexBuffers(SDL_GPUCommandBuffer* cmd, const GfxFrame& frame) {
  SDL_GPUCopyPass* copy = nullptr;
  for (GfxVertexBuffer* buffer : frame.usedVertexBuffers) {
    if (!buffer) continue;
    if (!buffer->backendData) buffer->backendData = new GpuVertexBufferObject();
    auto* object = static_cast<GpuVertexBufferObject*>(buffer->backendData);
    const uint64_t bytes = buffer->vertices.size() * sizeof(GfxModelVertex);
    if (bytes > UINT32_MAX / 2) continue;
    const uint32_t L = static_cast<uint32_t>(bytes) & ~15u;
    // Skips buffers with too little data and those already uploaded in this version. A matching
    // version is not enough by itself: the GPU buffer must exist too.
    if (L < 16 || (object->version == buffer->version && object->buffer)) continue;
    // Grows to the exact size, without the doubling used for the batch buffers. A smaller need
    // keeps the larger buffer.
    if (object->capacity < L) {
      if (object->buffer) SDL_ReleaseGPUBuffer(device_, object->buffer);
      SDL_GPUBufferCreateInfo info{};
      info.usage = SDL_GPU_BUFFERUSAGE_VERTEX;
      info.size = L;
      object->buffer = SDL_CreateGPUBuffer(device_, &info);
      object->capacity = object->buffer ? L : 0;
      // The new buffer is empty. ExecuteDraw takes version 0 as having no vertices, so nothing is
      // drawn from it if the upload below fails.
      object->version = 0;
      if (!object->buffer) {
        Log_Print("gfx: buffer of %u bytes: %s", L, SDL_GetError());
        continue;
      }
    }
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
    info.size = L;
    SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(device_, &info);
    void* mapped = transfer ? SDL_MapGPUTransferBuffer(device_, transfer, false) : nullptr;
    if (!mapped) {
      if (transfer) SDL_ReleaseGPUTransferBuffer(device_, transfer);
      // The stored version stays behind, so a later batch tries again.
      continue;
    }
    std::memcpy(mapped, buffer->vertices.data(), L);
    SDL_UnmapGPUTransferBuffer(device_, transfer);
    if (!copy) copy = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTransferBufferLocation source{transfer, 0};
    SDL_GPUBufferRegion region{object->buffer, 0, L};
    SDL_UploadToGPUBuffer(copy, &source, &region, true);
    SDL_ReleaseGPUTransferBuffer(device_, transfer);
    // Set only once the copy is recorded; set earlier, a failure would pass for an upload.
    object->version = buffer->version;
  }
  if (copy) SDL_EndGPUCopyPass(copy);
}

// Goes through the commands once for the render targets or once for the back buffer and skips what
// belongs to the other walk. Passes are opened when a draw or clear needs one. The loop has no
// step of its own because OpenPass can consume several commands at once.
void GpuExecutor::RunWalk(const GfxFrame& frame, bool renderTargets, SDL_GPUCommandBuffer* cmd) {
  Walk w;
  w.cmd = cmd;
  // Until a command sets a target, drawing goes to the back buffer, so the walk starts with its
  // size.
  w.targetWidth = static_cast<int32_t>(backBufferWidth_);
  w.targetHeight = static_cast<int32_t>(backBufferHeight_);
  for (size_t i = 0; i < frame.commands.size();) {
    const GfxCommand& c = frame.commands[i];
    if (c.kind == kGfxCmdSetRenderTarget) {
      // In the back buffer walk the pass stays open. The commands for the render target are
      // skipped there, so drawing goes on in the same pass when the target is set back.
      if (renderTargets && w.pass) EndPass(w);
      w.target = c.target;
      // A cube face has its size in the cube it belongs to, so that is looked up first.
      if (GfxTexture* r = Gfx_ResolveCube(c.target)) {
        w.targetWidth = r->width;
        w.targetHeight = r->height;
      } else {
        w.targetWidth = static_cast<int32_t>(backBufferWidth_);
        w.targetHeight = static_cast<int32_t>(backBufferHeight_);
      }
      ++i;
      continue;
    }
    // Has to come after the target change above, which both walks must follow to know where a
    // command belongs.
    if ((w.target != nullptr) != renderTargets) {
      ++i;
      continue;
    }
    if (c.kind == kGfxCmdBackdrop) {
      if (!w.target) {
        // A copy cannot run inside a render pass. The next draw opens a new pass that loads the
        // picture, so nothing drawn so far is lost.
        if (w.pass) EndPass(w);
        SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cmd);
        SDL_GPUTextureLocation source{}, destination{};
        source.texture = backBufferColor_;
        destination.texture = backdropTexture_;
        SDL_CopyGPUTextureToTexture(copy, &source, &destination, backBufferWidth_, backBufferHeight_, 1, false);
        SDL_EndGPUCopyPass(copy);
      }
      ++i;
      continue;
    }
    // Needs no pass, since it makes a pipeline and draws nothing.
    if (c.kind == kGfxCmdWarmUp) {
      WarmUpDraw(frame, i, w);
      ++i;
      continue;
    }
    if (c.kind != kGfxCmdDraw && c.kind != kGfxCmdClear) {
      ++i;
      continue;
    }
    if (!w.pass) {
      const size_t next = OpenPass(frame, i, w);
      if (next != i || !w.pass) {
        // Clears taken over by the new pass are skipped: with clears at 4 and 5, OpenPass gives 6
        // and the walk goes on there. If no pass could be opened and nothing was consumed, the
        // walk moves on by one, as it would otherwise try the same command forever. A pass opened
        // without consuming anything goes on to run command i below.
        i = std::max(next, i + (w.pass ? 0 : 1));
        continue;
      }
    }
    if (c.kind == kGfxCmdClear) {
      ExecuteClear(c, w);
    } else {
      ExecuteDraw(frame, i, w);
    }
    ++i;
  }
  if (w.pass) EndPass(w);
}

// Opens a pass on the current target and takes over the clears at its start as load operations,
// which are cheaper than drawn ones. Returns the index of the first command it has not taken over.
// On failure w.pass stays null.
size_t GpuExecutor::OpenPass(const GfxFrame& frame, size_t index, Walk& w) {
  SDL_GPUColorTargetInfo colour{};
  SDL_GPUDepthStencilTargetInfo depth{};
  if (w.target) {
    GfxTexture* r = Gfx_ResolveCube(w.target);
    GpuTextureObject* object = GetTexture(r);
    const int face = w.target->parent ? std::clamp(w.target->faceIndex, 0, 5) : 0;
    // Separate face textures exist only for cubes made as render targets. Otherwise the face
    // number picks the layer of the texture, which is 0 for a plain 2D target.
    if (object->faces[face]) {
      colour.texture = object->faces[face];
    } else {
      colour.texture = object->texture;
      colour.layer_or_depth_plane = static_cast<Uint32>(face);
    }
    depth.texture = object->depth;
    // Pipelines are made for colorFormat targets with depth; nothing else can be drawn into.
    if (!colour.texture || !depth.texture || object->format != colorFormat_) {
      if (!skippedDrawLogged_) Log_Print("gfx: render target %dx%d cannot be drawn into: skipped", r->width, r->height);
      skippedDrawLogged_ = true;
      return index;
    }
  } else {
    colour.texture = backBufferColor_;
    depth.texture = backBufferDepth_;
  }
  // Loading is the starting point: a target can be passed to several times in a batch, and what
  // was drawn before must stay.
  colour.load_op = SDL_GPU_LOADOP_LOAD;
  colour.store_op = SDL_GPU_STOREOP_STORE;
  depth.load_op = depth.stencil_load_op = SDL_GPU_LOADOP_LOAD;
  depth.store_op = depth.stencil_store_op = SDL_GPU_STOREOP_STORE;
  depth.clear_depth = 0.0f;

  size_t next = index;
  while (next < frame.commands.size() && frame.commands[next].kind == kGfxCmdClear) {
    const GfxCommand& c = frame.commands[next];
    const GfxScaledRect r = GfxBackend_ScaleRect(c.clearViewport, c.clearLogicalWidth, c.clearLogicalHeight,
                                                 w.target == nullptr, w.targetWidth, w.targetHeight);
    // A load operation clears the whole target, so a clear of a part ends the run. It is left for
    // ExecuteClear, which draws it.
    if (r.x != 0 || r.y != 0 || r.width != w.targetWidth || r.height != w.targetHeight) break;
    // Bit 1 asks for colour and bit 2 for depth. In a run of clears the later ones win, as they
    // would when executed one by one.
    if (c.clearFlags & 1) {
      float rgba[4];
      GfxBackend_ColorToFloats(c.clearColor, rgba);
      colour.load_op = SDL_GPU_LOADOP_CLEAR;
      colour.clear_color = {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    if (c.clearFlags & 2) {
      depth.load_op = SDL_GPU_LOADOP_CLEAR;
      depth.clear_depth = std::clamp(c.clearZ, 0.0f, 1.0f);
    }
    ++next;
  }
  w.pass = SDL_BeginGPURenderPass(w.cmd, &colour, 1, &depth);
  if (!w.pass) {
    Log_Print("gfx: %s", SDL_GetError());
    return next == index ? index : next;
  }
  w.passTarget = w.target;
  // A new pass starts with nothing bound, so what the walk remembers of the last one must go. The
  // flags for the pushed uniform blocks stay, because that data belongs to the command buffer and
  // outlasts the pass.
  w.pipeline = nullptr;
  w.viewportValid = false;
  w.samplersValid = false;
  w.vertexBuffer = nullptr;
  w.indexBound = false;
  return next;
}

// Ends the open pass, which has to be there, and for a cube face passes the picture on to the
// cube. Until then the cube still holds that face's earlier contents.
void GpuExecutor::EndPass(Walk& w) {
  SDL_EndGPURenderPass(w.pass);
  w.pass = nullptr;
  GfxTexture* target = w.passTarget;
  w.passTarget = nullptr;
  // A cube face is drawn into its own texture; the cube gets it when the pass is done.
  if (!target || !target->parent) return;
  const auto* object = static_cast<const GpuTextureObject*>(target->parent->backendData);
  const int face = std::clamp(target->faceIndex, 0, 5);
  // Without a separate face texture the pass drew straight into the cube and there is nothing to
  // copy.
  if (!object || !object->faces[face] || !object->texture) return;
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(w.cmd);
  SDL_GPUTextureLocation source{}, destination{};
  source.texture = object->faces[face];
  destination.texture = object->texture;
  destination.layer = static_cast<Uint32>(face);
  SDL_CopyGPUTextureToTexture(copy, &source, &destination, static_cast<Uint32>(target->parent->width),
                              static_cast<Uint32>(target->parent->height), 1, false);
  SDL_EndGPUCopyPass(copy);
}

// Sends viewport and scissor only when one of them differs from what this pass last got. OpenPass
// clears viewportValid, so the first call in a pass is not skipped.
bool GpuExecutor::SetViewportAndScissor(Walk& w, const float viewport[6], const int32_t scissor[4]) {
  if (w.viewportValid && std::equal(viewport, viewport + 6, w.viewport) && std::equal(scissor, scissor + 4, w.scissor)) {
    return true;
  }
  const SDL_GPUViewport v{viewport[0], viewport[1], viewport[2], viewport[3], viewport[4], viewport[5]};
  SDL_SetGPUViewport(w.pass, &v);
  const SDL_Rect r{scissor[0], scissor[1], scissor[2], scissor[3]};
  SDL_SetGPUScissor(w.pass, &r);
  std::copy(viewport, viewport + 6, w.viewport);
  std::copy(scissor, scissor + 4, w.scissor);
  w.viewportValid = true;
  return true;
}

// Draws the clears that could not become load operations, those in the middle of a pass or of part
// of a target. It is a triangle of three vertices made by the shader, cut to size by viewport and
// scissor.
void GpuExecutor::ExecuteClear(const GfxCommand& c, Walk& w) {
  if ((c.clearFlags & 3) == 0) return;
  SDL_GPUGraphicsPipeline* pipeline = GetClearPipeline((c.clearFlags & 1) != 0, (c.clearFlags & 2) != 0);
  if (!pipeline) return;
  const GfxScaledRect r = GfxBackend_ScaleRect(c.clearViewport, c.clearLogicalWidth, c.clearLogicalHeight,
                                               w.target == nullptr, w.targetWidth, w.targetHeight);
  int32_t scissor[4];
  // Only the part inside the target can be cleared.
  if (!ClipToTarget(r.x, r.y, r.width, r.height, w.targetWidth, w.targetHeight, scissor)) return;
  // The viewport is the clipped rectangle, so it lies within the target. The depth range is the
  // full one because the depth to write comes from the uniform block.
  const float viewport[6] = {static_cast<float>(scissor[0]), static_cast<float>(scissor[1]),
                             static_cast<float>(scissor[2]), static_cast<float>(scissor[3]), 0.0f, 1.0f};
  if (w.pipeline != pipeline) {
    SDL_BindGPUGraphicsPipeline(w.pass, pipeline);
    w.pipeline = pipeline;
  }
  SetViewportAndScissor(w, viewport, scissor);
  // Elements 0 to 3 are the colour and element 4 is the depth; the rest stay 0. Both stages get
  // the same block.
  float block[8] = {};
  GfxBackend_ColorToFloats(c.clearColor, block);
  block[4] = std::clamp(c.clearZ, 0.0f, 1.0f);
  SDL_PushGPUVertexUniformData(w.cmd, 0, block, sizeof block);
  SDL_PushGPUFragmentUniformData(w.cmd, 0, block, sizeof block);
  SDL_DrawGPUPrimitives(w.pass, 3, 1, 0, 0);
  // The clear has used the uniform slots of the draws, so the next draw must push its own blocks
  // even if they have not changed.
  vertexBlockPushed_ = fragmentBlockPushed_ = false;
}

// Works out which pipeline a draw needs and fills the fragment block on the way. Draws and
// warm-ups both come through here, so a warmed pipeline is the very one the draw will ask for.
uint32_t GpuExecutor::DrawPipelineKey(const GfxCommand& c, const GfxStateBlock& s, bool renderTarget,
                                      GfxFragmentUniforms* fragment) {
  const bool pre = c.preTransformed != 0;
  GfxBackend_FillFragmentUniforms(s, renderTarget, pre, fragment);
  uint32_t pipelineKey = GpuExec_PipelineKey(pre, c.primitiveType, s);
  // Once a draw with untransformed vertices has been seen, this stays set.
  worldDrawn_ = worldDrawn_ || !pre;
  const bool keyed = keyedPrograms == GfxKeyedPrograms::kAlways ||
                     (keyedPrograms == GfxKeyedPrograms::kAfterWorld && worldDrawn_);
  if (keyed) {
    // Runs of draws often share one fragment block. Comparing it with the last one saves working
    // out the key and looking it up.
    if (!lastKeyedValid_ || std::memcmp(fragment, &lastKeyedBlock_, sizeof *fragment) != 0) {
      lastFragmentProgram_ = GfxBackend_FragmentProgramId(&fragmentPrograms_, GfxBackend_FragmentKey(*fragment));
      lastKeyedBlock_ = *fragment;
      lastKeyedValid_ = true;
    }
    // Id 0 adds nothing and leaves the general program's key.
    pipelineKey |= lastFragmentProgram_ << kGpuFragmentProgramShift;
  }
  return pipelineKey;
}

// Makes the pipeline of a draw ahead of time, so that the draw itself does not have to wait for
// it. The result is dropped because GetPipeline keeps it.
void GpuExecutor::WarmUpDraw(const GfxFrame& frame, size_t index, const Walk& w) {
  const GfxCommand& c = frame.commands[index];
  const GfxStateBlock* state = stateReader_.Read(frame.states, c.stateIndex);
  if (!state) return;
  GfxFragmentUniforms fragment;
  GetPipeline(DrawPipelineKey(c, *state, w.target != nullptr, &fragment));
}

// Runs one draw. The checks that can give it up come first and the bindings after them, so a
// skipped draw leaves the pass and what the walk remembers of it unchanged.
void GpuExecutor::ExecuteDraw(const GfxFrame& frame, size_t index, Walk& w) {
  const GfxCommand& c = frame.commands[index];
  const GfxStateBlock* state = stateReader_.Read(frame.states, c.stateIndex);
  if (!state) return;
  const GfxStateBlock& s = *state;
  const bool pre = c.preTransformed != 0;

  SDL_GPUBuffer* source = batchVertexBuffer_;
  uint64_t bufferVertices = 0;
  if (c.vertexBuffer) {
    const auto* object = static_cast<const GpuVertexBufferObject*>(c.vertexBuffer->backendData);
    source = object ? object->buffer : nullptr;
    // A buffer that has not been uploaded yet has version 0 and counts as empty.
    if (object && object->buffer && object->version != 0) {
      // The smaller number counts: the GPU buffer can lag behind the vertices, or be larger than
      // they now need.
      bufferVertices = std::min<uint64_t>(object->capacity / sizeof(GfxModelVertex), c.vertexBuffer->vertices.size());
    }
  }
  const uint64_t available = GfxBackend_AvailableVertices(frame, c, batchVertexBuffer_ != nullptr, bufferVertices);
  uint64_t base = 0;
  // Refuses draws that would read outside the buffers and works out base, the vertex the draw
  // starts from.
  if (!GfxBackend_CheckDraw(frame, index, source != nullptr, available, batchIndexBuffer_ != nullptr, &base,
                            &skippedDrawLogged_)) {
    return;
  }

  const bool renderTarget = w.target != nullptr;
  GfxFragmentUniforms fragment;
  SDL_GPUGraphicsPipeline* pipeline = GetPipeline(DrawPipelineKey(c, s, renderTarget, &fragment));
  if (!pipeline) return;

  const GfxScaledRect v =
      GfxBackend_ScaleRect(s.viewport, s.logicalWidth, s.logicalHeight, !renderTarget, w.targetWidth, w.targetHeight);
  int32_t scissor[4];
  // A viewport that lies outside the target draws nothing.
  if (!ClipToTarget(v.x, v.y, v.width, v.height, w.targetWidth, w.targetHeight, scissor)) return;
  // Pre-transformed vertices are in target coordinates already, so they get the whole target and
  // the full depth range; the scissor above still holds them to the state's viewport. Other
  // vertices are placed by the viewport itself, which may reach over the edge of the target.
  const float viewport[6] = {pre ? 0.0f : static_cast<float>(v.x),
                             pre ? 0.0f : static_cast<float>(v.y),
                             static_cast<float>(pre ? w.targetWidth : v.width),
                             static_cast<float>(pre ? w.targetHeight : v.height),
                             pre ? 0.0f : std::clamp(v.minZ, 0.0f, 1.0f),
                             pre ? 1.0f : std::clamp(v.maxZ, 0.0f, 1.0f)};
  if (!ViewportUsable(viewport)) return;

  // Samplers first: a draw without them cannot be made.
  GfxSlotBinding slots[kGfxSamplerSlots];
  GfxBackend_BindSlots(s, slots);
  SDL_GPUTextureSamplerBinding bindings[kGfxSamplerSlots];
  for (int slot = 0; slot < kGfxSamplerSlots; ++slot) {
    const GfxSlotBinding& b = slots[slot];
    // The shader reads white where a slot has no texture. The kind must fit the slot, as a cube
    // sampler cannot take a 2D texture.
    SDL_GPUTexture* texture = b.cube ? whiteTextureCube_ : whiteTexture2D_;
    if (slot == kGfxBackdropSlot) texture = backdropTexture_;
    if (b.texture) {
      if (SDL_GPUTexture* own = GetTexture(b.texture)->texture) texture = own;
    }
    bindings[slot] = {texture, GetSampler(b.sampler)};
  }
  for (const SDL_GPUTextureSamplerBinding& b : bindings) {
    if (!b.sampler) return;
  }

  if (w.pipeline != pipeline) {
    SDL_BindGPUGraphicsPipeline(w.pass, pipeline);
    w.pipeline = pipeline;
  }
  SetViewportAndScissor(w, viewport, scissor);

  // Names what the vertex block is made from. Comparing these few values is cheaper than filling
  // the block and comparing its contents.
  const GfxVertexBlockKey key{&frame.states, c.stateIndex, w.targetWidth, w.targetHeight,
                              GfxBackend_UseLogical(s, renderTarget)};
  if (!vertexBlockPushed_ || !GfxBackend_SameVertexBlock(lastVertexKey_, key)) {
    GfxVertexUniforms block;
    GfxBackend_FillVertexUniforms(s, w.targetWidth, w.targetHeight, renderTarget, &block);
    SDL_PushGPUVertexUniformData(w.cmd, 0, &block, sizeof block);
    lastVertexKey_ = key;
    vertexBlockPushed_ = true;
  }
  // Here the contents are compared, since the block had to be filled for the pipeline key anyway.
  if (!fragmentBlockPushed_ || std::memcmp(&fragment, &lastFragmentBlock_, sizeof fragment) != 0) {
    SDL_PushGPUFragmentUniformData(w.cmd, 0, &fragment, sizeof fragment);
    lastFragmentBlock_ = fragment;
    fragmentBlockPushed_ = true;
  }

  // Texture and sampler pairs are compared as a whole; one difference binds the seven again.
  if (!w.samplersValid || std::memcmp(bindings, w.samplers, sizeof bindings) != 0) {
    SDL_BindGPUFragmentSamplers(w.pass, 0, bindings, 7);
    std::memcpy(w.samplers, bindings, sizeof bindings);
    w.samplersValid = true;
  }
  if (w.vertexBuffer != source) {
    const SDL_GPUBufferBinding binding{source, 0};
    SDL_BindGPUVertexBuffers(w.pass, 0, &binding, 1);
    w.vertexBuffer = source;
  }
  // Draws without indices take their vertices in order from base on.
  if (c.indexStart == kGfxNoIndices) {
    SDL_DrawGPUPrimitives(w.pass, c.vertexCount, 1, static_cast<Uint32>(base), 0);
  } else {
    if (!w.indexBound) {
      const SDL_GPUBufferBinding binding{batchIndexBuffer_, 0};
      SDL_BindGPUIndexBuffer(w.pass, &binding, SDL_GPU_INDEXELEMENTSIZE_16BIT);
      w.indexBound = true;
    }
    // base is added to each index: with base 100, index 3 reads vertex 103. So 16-bit indices
    // still reach vertices beyond 65535 in a large batch.
    SDL_DrawGPUIndexedPrimitives(w.pass, c.indexCount, 1, c.indexStart, static_cast<Sint32>(base), 0);
  }
}

// Finishes the frame: collects old read-backs, records a new one if asked for, scales the back
// buffer onto the window and submits. The back buffer itself is not changed.
void GpuExecutor::Present(SDL_GPUCommandBuffer* cmd, GfxReadback& readback, bool vsync, bool stretch) {
  // Comes first because it can free a slot for the read-back below.
  PollReadbacks(readback);

  int issued = -1;
  GfxRect rect;
  if (GfxBackend_ReadbackRect(readback, static_cast<int32_t>(backBufferWidth_), static_cast<int32_t>(backBufferHeight_),
                              &rect)) {
    // If no slot is free, this finishes one that is still under way, which can mean waiting for
    // the GPU.
    const int index =
        GfxBackend_AcquireReadbackSlot(readbackSlots_, [&](int slot) { FinishReadback(slot, readback); });
    ReadbackSlot& slot = readbackSlots_[index];
    const uint32_t size = static_cast<uint32_t>(rect.width) * static_cast<uint32_t>(rect.height) * 4;
    // The buffer is kept between read-backs and replaced only when the rectangle no longer fits.
    if (slot.capacity < size || !slot.buffer) {
      if (slot.buffer) SDL_ReleaseGPUTransferBuffer(device_, slot.buffer);
      SDL_GPUTransferBufferCreateInfo info{};
      info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
      info.size = size;
      slot.buffer = SDL_CreateGPUTransferBuffer(device_, &info);
      slot.capacity = slot.buffer ? size : 0;
    }
    if (slot.buffer) {
      SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cmd);
      SDL_GPUTextureRegion region{};
      region.texture = backBufferColor_;
      region.x = static_cast<Uint32>(rect.x);
      region.y = static_cast<Uint32>(rect.y);
      region.w = static_cast<Uint32>(rect.width);
      region.h = static_cast<Uint32>(rect.height);
      region.d = 1;
      SDL_GPUTextureTransferInfo destination{slot.buffer, 0, 0, 0};
      SDL_DownloadFromGPUTexture(copy, &region, &destination);
      SDL_EndGPUCopyPass(copy);
      slot.width = rect.width;
      slot.height = rect.height;
      // Remembered because the fence comes into being with the submission at the end.
      issued = index;
    } else {
      Log_Print("gfx: %s", SDL_GetError());
    }
    // Cleared after a failure too, so the request is not repeated at each present.
    readback.requested = 0;
  }

  const uint8_t want = vsync ? 1 : 0;
  // Changing the swapchain is costly, so it is done only when the setting differs.
  if (want != vsyncSet_) {
    SDL_GPUPresentMode mode;
    const bool immediate = SDL_WindowSupportsGPUPresentMode(device_, window_, SDL_GPU_PRESENTMODE_IMMEDIATE);
    const bool mailbox = SDL_WindowSupportsGPUPresentMode(device_, window_, SDL_GPU_PRESENTMODE_MAILBOX);
    if (GpuExec_ChoosePresentMode(vsync, immediate, mailbox, &mode)) {
      SDL_SetGPUSwapchainParameters(device_, window_, SDL_GPU_SWAPCHAINCOMPOSITION_SDR, mode);
    }
    // Stored even if no mode was found, so the question is not asked again for each frame.
    vsyncSet_ = want;
  }

  SDL_GPUTexture* swapchain = nullptr;
  Uint32 width = 0, height = 0;
  // A minimised window can give no texture. The frame is submitted all the same, as uploads and
  // read-backs depend on it.
  if (SDL_WaitAndAcquireGPUSwapchainTexture(cmd, window_, &swapchain, &width, &height) && swapchain) {
    GfxBackend_NoteShownSize(static_cast<int32_t>(width), static_cast<int32_t>(height),
                             static_cast<int32_t>(backBufferWidth_), static_cast<int32_t>(backBufferHeight_),
                             &shownWidth_, &shownHeight_);
    const GfxRect d = GfxBackend_PresentRect(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                             static_cast<int32_t>(backBufferWidth_),
                                             static_cast<int32_t>(backBufferHeight_), stretch);
    SDL_GPUBlitInfo blit{};
    blit.source.texture = backBufferColor_;
    blit.source.w = backBufferWidth_;
    blit.source.h = backBufferHeight_;
    blit.destination.texture = swapchain;
    // The fields are unsigned, so a negative value would turn into a huge one.
    blit.destination.x = static_cast<Uint32>(std::max(d.x, 0));
    blit.destination.y = static_cast<Uint32>(std::max(d.y, 0));
    blit.destination.w = static_cast<Uint32>(std::max(d.width, 0));
    blit.destination.h = static_cast<Uint32>(std::max(d.height, 0));
    // Clearing covers the whole window texture, which makes the bars beside a picture of another
    // shape black.
    blit.load_op = SDL_GPU_LOADOP_CLEAR;
    blit.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
    blit.flip_mode = SDL_FLIP_NONE;
    blit.filter = smoothScaling_ ? SDL_GPU_FILTER_LINEAR : SDL_GPU_FILTER_NEAREST;
    if (blit.destination.w > 0 && blit.destination.h > 0) SDL_BlitGPUTexture(cmd, &blit);
  }

  if (issued >= 0) {
    ReadbackSlot& slot = readbackSlots_[issued];
    // The fence is what tells when the pixels have arrived. If there is none, FinishReadback finds
    // nothing to do in this slot.
    slot.fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    slot.serial = ++readbackSerial_;
    if (!slot.fence) Log_Print("gfx: %s", SDL_GetError());
  } else {
    SDL_SubmitGPUCommandBuffer(cmd);
  }
  // Comes after the submission: HashFrame downloads with a command buffer of its own and would
  // otherwise read the picture before this frame was drawn.
  if (Gfx_FrameCaptureWanted()) HashFrame();
  else Gfx_SkipFrameCapture();
}
