// The SDL_GPU back end (Vulkan, Direct3D 12 or Metal). Internal to the graphics unit (and its tests).
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gfx/backend/gfx_backend_state.h"
#include "gfx/backend/gfx_fragment_programs.h"
#include "gfx/gfx_internal.h"
#include "gfx/backend/gfx_shaders.h"

// Properties for creating the device; the caller destroys the set.
SDL_PropertiesID GpuExec_MakeDeviceProperties();

// What a draw's pipeline is made from. Packed into 32 bits as: 0 screen, 1-3 primitive,
// 4 blend, 5-8 source factor, 9-12 destination factor, 13 depth test, 14 depth write,
// 15-18 depth comparison, 19-20 cull mode, 21-30 the fragment program's id (0 the
// general one); bit 31 is never set (clear pipelines use it).
struct GpuPipelineKey {
  bool screen;
  uint32_t primitive;  // the device's type, outside 1-5 already made a triangle list (4)
  bool blend;
  uint32_t srcBlend, destBlend;
  bool depthTest, depthWrite;  // depthWrite only counts with depthTest
  uint32_t depthFunc;
  uint32_t cullMode;
  uint32_t fragmentProgram;
};
constexpr int kGpuFragmentProgramShift = 21;
static_assert(kGfxMaxFragmentPrograms < 1u << 10);
uint32_t GpuExec_EncodePipelineKey(const GpuPipelineKey& key);
GpuPipelineKey GpuExec_DecodePipelineKey(uint32_t key);
uint32_t GpuExec_PipelineKey(bool preTransformed, uint32_t primitiveType, const GfxStateBlock& state);
// Vulkan devices that are not CPU renderers; -1 when Vulkan cannot be asked.
int GpuExec_VulkanHardwareDevices();
uint32_t GpuExec_SamplerKey(const GfxSamplerDesc& desc, int32_t anisotropy);

// The present mode for a vsync flag; false when the window supports none of the candidates
// (the swapchain is then left as it is).
bool GpuExec_ChoosePresentMode(bool vsync, bool immediateSupported, bool mailboxSupported, SDL_GPUPresentMode* out);

struct GpuTextureObject {
  SDL_GPUTexture* texture = nullptr;  // sampled: 2D or cube
  SDL_GPUTexture* depth = nullptr;    // render targets
  SDL_GPUTexture* faces[6] = {};      // cube render targets: one colour target per face
  SDL_GPUTextureFormat format = SDL_GPU_TEXTUREFORMAT_INVALID;
  uint8_t decompress = 0;  // S3TC data decoded to 32-bit texels on upload
};

struct GpuVertexBufferObject {
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t capacity = 0;
  uint32_t version = 0;
};

class GpuExecutor : public GfxExecutor {
 public:
  // `window` replaces the host's window (tests draw into one of their own).
  explicit GpuExecutor(SDL_Window* window = nullptr) : ownWindow_(window) {}
  ~GpuExecutor() override;
  GpuExecutor(const GpuExecutor&) = delete;
  GpuExecutor& operator=(const GpuExecutor&) = delete;

  bool SetMode(int width, int height, bool fullscreen) override;
  void SetFullscreen(bool fullscreen) override;
  void ExecuteFrame(const GfxFrame& frame, const std::vector<GfxTexture*>& textures, GfxReadback& readback,
                    bool present, bool vsync, bool stretch) override;
  void ReleaseTexture(GfxTexture* texture) override;
  void ReleaseVertexBuffer(GfxVertexBuffer* buffer) override;
  void DownloadTexture(GfxTexture* texture) override;
  void PollReadbacks(GfxReadback& readback) override;

  SDL_GPUGraphicsPipeline* GetPipeline(uint32_t key);
  SDL_GPUGraphicsPipeline* GetClearPipeline(bool colour, bool depth);
  // Makes the next of the common state pipelines not yet made, if any: one per present,
  // so that none of them holds back the first frame.
  void WarmNextPipeline();
  GpuTextureObject* GetTexture(GfxTexture* texture);
  SDL_GPUSampler* GetSampler(const GfxSamplerDesc& desc);

  SDL_GPUDevice* device() const { return device_; }
  size_t pipelineCount() const { return pipelines_.size(); }
  bool HasPipeline(uint32_t key) const { return pipelines_.count(key) != 0; }
  size_t samplerCount() const { return samplers_.size(); }
  SDL_GPUTextureFormat depthFormat() const { return depthFormat_; }
  uint8_t vsyncSet() const { return vsyncSet_; }
  uint32_t batchVertexCapacity() const { return batchVertexCapacity_; }
  uint32_t batchIndexCapacity() const { return batchIndexCapacity_; }
  uint32_t uploadCapacity() const { return uploadCapacity_; }
  const SDL_GPUTransferBuffer* wholeFrameBuffer() const { return wholeFrameBuffer_; }
  // The whole back buffer, waiting for the GPU (0xAARRGGBB, rows from the top); tests only.
  bool ReadBackBuffer(std::vector<uint32_t>* pixels);

  uint8_t hasBc = 1;  // tests clear it to take the decoding path
  GfxKeyedPrograms keyedPrograms = GfxKeyedPrograms::kAfterWorld;  // tests choose
  size_t KeyedProgramCount() const;  // the keyed fragment programs built so far

 private:
  struct ReadbackSlot {
    SDL_GPUTransferBuffer* buffer = nullptr;
    uint32_t capacity = 0;
    SDL_GPUFence* fence = nullptr;
    uint64_t serial = 0;
    int32_t width = 0, height = 0;
  };

  // One walk over the commands: everything that lives for a render pass or a call.
  struct Walk {
    SDL_GPUCommandBuffer* cmd = nullptr;
    SDL_GPURenderPass* pass = nullptr;
    GfxTexture* passTarget = nullptr;
    GfxTexture* target = nullptr;
    int32_t targetWidth = 0, targetHeight = 0;
    SDL_GPUGraphicsPipeline* pipeline = nullptr;
    bool viewportValid = false;
    float viewport[6] = {};
    int32_t scissor[4] = {};
    SDL_GPUTextureSamplerBinding samplers[7] = {};
    bool samplersValid = false;
    SDL_GPUBuffer* vertexBuffer = nullptr;
    bool indexBound = false;
  };

  bool CreateDevice(bool fullscreen);
  void ShowCleared(bool fullscreen);
  bool CreateShaders();
  SDL_GPUShader* KeyedShader(uint32_t id);
  bool CreateWhiteTextures();
  bool DefineBackBuffer(int width, int height);
  SDL_GPUTexture* CreateTexture(SDL_GPUTextureType type, SDL_GPUTextureFormat format, SDL_GPUTextureUsageFlags usage,
                                int32_t width, int32_t height, uint32_t layers, uint32_t levels);
  void UploadTextures(SDL_GPUCommandBuffer* cmd, const std::vector<GfxTexture*>& textures);
  void UploadVertices(SDL_GPUCommandBuffer* cmd, const GfxFrame& frame);
  void UploadVertexBuffers(SDL_GPUCommandBuffer* cmd, const GfxFrame& frame);
  void RunWalk(const GfxFrame& frame, bool renderTargets, SDL_GPUCommandBuffer* cmd);
  size_t OpenPass(const GfxFrame& frame, size_t index, Walk& w);
  void EndPass(Walk& w);
  void ExecuteClear(const GfxCommand& c, Walk& w);
  void ExecuteDraw(const GfxFrame& frame, size_t index, Walk& w);
  // The pipeline a draw takes, with its fragment block filled.
  uint32_t DrawPipelineKey(const GfxCommand& c, const GfxStateBlock& s, bool renderTarget,
                           GfxFragmentUniforms* fragment);
  // A warm-up draw: its pipeline is made and nothing drawn.
  void WarmUpDraw(const GfxFrame& frame, size_t index, const Walk& w);
  bool SetViewportAndScissor(Walk& w, const float viewport[6], const int32_t scissor[4]);
  void Present(SDL_GPUCommandBuffer* cmd, GfxReadback& readback, bool vsync, bool stretch);
  void FinishReadback(int slot, GfxReadback& readback);
  void HashFrame();
  bool DownloadBackBuffer(std::vector<uint8_t>* bgra);
  void ReleaseAll();

  SDL_Window* ownWindow_ = nullptr;
  SDL_GPUDevice* device_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_GPUShader* shaders_[kGfxShaderCount] = {};
  SDL_GPUTexture* backBufferColor_ = nullptr;
  SDL_GPUTexture* backBufferDepth_ = nullptr;
  SDL_GPUTexture* backdropTexture_ = nullptr;
  uint32_t backBufferWidth_ = 0, backBufferHeight_ = 0;
  SDL_GPUTextureFormat colorFormat_ = SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
  SDL_GPUTextureFormat depthFormat_ = SDL_GPU_TEXTUREFORMAT_D24_UNORM_S8_UINT;
  SDL_GPUBuffer* batchVertexBuffer_ = nullptr;
  SDL_GPUBuffer* batchIndexBuffer_ = nullptr;
  uint32_t batchVertexCapacity_ = 0, batchIndexCapacity_ = 0;
  SDL_GPUTransferBuffer* uploadBuffer_ = nullptr;
  uint32_t uploadCapacity_ = 0;
  SDL_GPUTransferBuffer* wholeFrameBuffer_ = nullptr;  // whole back-buffer downloads (frame hash)
  uint32_t wholeFrameCapacity_ = 0;
  SDL_GPUTexture* whiteTexture2D_ = nullptr;
  SDL_GPUTexture* whiteTextureCube_ = nullptr;
  std::unordered_map<uint32_t, SDL_GPUGraphicsPipeline*> pipelines_;
  size_t warmedPipelines_ = 0;  // of the common state pipelines, made one per present
  std::unordered_map<uint32_t, SDL_GPUSampler*> samplers_;
  uint8_t vsyncSet_ = 1;
  int32_t anisotropy_ = 1;
  int32_t smoothScaling_ = 1;
  int32_t shownWidth_ = 0, shownHeight_ = 0;
  ReadbackSlot readbackSlots_[kGfxReadbackSlots];
  uint64_t readbackSerial_ = 0;
  SDL_GPUShaderFormat shaderFormat_ = SDL_GPU_SHADERFORMAT_SPIRV;
  bool skippedDrawLogged_ = false;

  // Uniform data lives per command buffer; these say what was pushed last in this call.
  GfxVertexBlockKey lastVertexKey_{nullptr, 0, 0, 0, false};
  GfxStateReader stateReader_;  // the snapshot of the draw being made
  bool vertexBlockPushed_ = false;
  GfxFragmentUniforms lastFragmentBlock_{};
  bool fragmentBlockPushed_ = false;
  bool worldDrawn_ = false;  // keyed programs are made only once a world draw has come
  // Keyed fragment programs by id - 1, made at their first pipeline; a failed one is null
  // and its draws keep to the general program.
  GfxFragmentProgramTable fragmentPrograms_;
  std::vector<SDL_GPUShader*> keyedShaders_;
  std::vector<bool> keyedFailed_;
  GfxFragmentUniforms lastKeyedBlock_{};
  bool lastKeyedValid_ = false;
  uint32_t lastFragmentProgram_ = 0;  // the id of lastKeyedBlock_
  std::vector<uint8_t> scratch_;
};

// Creates the executor for a window of the caller's rather than the host's.
GfxExecutor* GpuExec_CreateForWindow(SDL_Window* window);
