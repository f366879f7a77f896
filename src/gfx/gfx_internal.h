// Shared between the files of the graphics unit and its back ends; not for other subsystems.
#pragma once

#include <utility>
#include <vector>

#include "gfx/backend/executor.h"
#include "gfx/frontend/gfx_api.h"

// ---- Front-end records ----
extern GfxStateBlock gsGfxState;
extern GfxFrame gsGfxFrame;
extern std::vector<std::pair<GfxStateBlock, GfxTexture*>> gaGfxStateStack;
extern GfxTexture* gpGfxRenderTarget;
extern uint32_t gnGfxBatch;
extern uint32_t gnGfxFrame;
extern bool gbGfxStateRecorded;
// Parts of the current state changed since the last snapshot; the next one stores them again.
enum : uint32_t {
  kGfxPartWorld = 1,
  kGfxPartTransform = 2,
  kGfxPartLight = 4,
  kGfxPartRender = 8,
  kGfxPartStage = 16,
  kGfxAllParts = 31,
};
extern uint32_t gnGfxChangedParts;
// A change of the current state: the next draw takes a new snapshot.
inline void Gfx_StateChanged(uint32_t parts) {
  gnGfxChangedParts |= parts;
  gbGfxStateRecorded = false;
}
// The widest step, in bytes, with which draws copy and check their indices: 64 with
// AVX-512BW, 32 with AVX2, else 16. Tests lower it to run the narrower steps too.
extern uint32_t gnGfxIndexStep;
extern GfxReadback gsGfxReadback;
extern std::vector<GfxTexture*> gaGfxTextures;
extern int gnGfxModeWidth;
extern int gnGfxModeHeight;

// The active back end, null before the first Gfx_SetMode. Inline: every draw asks.
extern GfxExecutor* gpGfxExecutor;
inline GfxExecutor* Gfx_GetExecutor() { return gpGfxExecutor; }
// Puts another back end in place (tests watch the hand-overs through it); returns the old one,
// which the caller then owns.
GfxExecutor* Gfx_ReplaceExecutor(GfxExecutor* executor);

// The render-state defaults: after a mode set (matrices identity, viewport full size) or
// before the first one.
GfxStateBlock Gfx_DefaultState(bool afterModeSet, int width, int height);

// The choice rules of Gfx_ChooseBackend over explicit inputs; `probeGpu` is asked only
// when the choice depends on it.
int Gfx_DecideBackend(const char* headlessEnv, int32_t headlessSetting, const char* graphicsApi,
                      bool (*probeGpu)());

// A texture resolved from a face object to its cube.
inline GfxTexture* Gfx_ResolveCube(GfxTexture* texture) {
  return texture && texture->parent ? texture->parent : texture;
}

// ---- Hardware back ends ----
GfxExecutor* GlExec_Create();
GfxExecutor* GpuExec_Create();
bool GpuExec_IsSupported();
// The probe's answer, except that a machine found without a hardware device is
// remembered in the user directory (gpu-probe.txt) until its Vulkan drivers, display
// devices or driver variables change. A hardware answer is never remembered: a changed
// machine can only fall back to OpenGL, never to a device that is gone.
bool Gfx_ProbeGpuRemembered(bool (*probe)());

// Logs the start-up trace's "first frame presented" line once, whichever comes first: a
// back end's cleared window at its first mode or the first recorded frame.
void Gfx_NoteFirstPresent();

uint32_t GlExec_SetWindowAttributes();

// ---- Trace hooks ----
bool GfxTrace_Enabled();
void GfxTrace_Draw(uint32_t type, bool preTransformed, const void* vertices, uint32_t count, const uint16_t* indices,
                   uint32_t indexCount, const void* caller);
void GfxTrace_EndFrame();

// 64-bit FNV-1a, the frame hash.
uint64_t Gfx_Fnv1a64(const uint8_t* bytes, size_t size);
