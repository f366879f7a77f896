// Shared by the tests of the world-sprite batch and the 3D queues: textures in real
// slots and the draws of the frame being recorded.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/texture_files.h"
#include "gfx/gfx_internal.h"
#include "render_test_support.h"

namespace queuetest {

// A 2 x 2 texture of one colour in the next free slot.
inline TextureSurface* MakeTexture(const char* name, uint32_t argb) {
  const fixtures::Bytes tga = fixtures::BuildTga(2, 2, 32, std::vector<uint32_t>(4, argb));
  return Texture_LoadFromArchiveEntry(name, tga.data(), static_cast<uint32_t>(tga.size()), 0);
}

struct Draw {
  const GfxCommand* command;
  std::shared_ptr<const GfxStateBlock> state;
  std::vector<GfxModelVertex> vertices;
};

// The draws recorded since `from` commands, with their states and vertices.
inline std::vector<Draw> DrawsSince(size_t from) {
  std::vector<Draw> out;
  const GfxFrame& f = gsGfxFrame;
  for (size_t i = from; i < f.commands.size(); ++i) {
    const GfxCommand& c = f.commands[i];
    if (c.kind != kGfxCmdDraw) continue;
    Draw d{&c, std::make_shared<const GfxStateBlock>(f.states[c.stateIndex]),
           std::vector<GfxModelVertex>(c.vertexCount)};
    const uint8_t* base = c.vertexBuffer ? reinterpret_cast<const uint8_t*>(c.vertexBuffer->vertices.data())
                                         : f.vertexBytes.data();
    std::memcpy(d.vertices.data(), base + c.vertexOffset, c.vertexCount * sizeof(GfxModelVertex));
    out.push_back(std::move(d));
  }
  return out;
}

inline size_t CommandCount() { return gsGfxFrame.commands.size(); }

// A camera whose world matrix is the identity, or the given rows.
inline SceneNode Camera(const int32_t matrix[16] = nullptr) {
  SceneNode n{};
  for (int i = 0; i < 16; ++i) n.worldMatrix[i] = matrix ? matrix[i] : (i % 5 == 0 ? kFxOne : 0);
  return n;
}

}  // namespace queuetest
