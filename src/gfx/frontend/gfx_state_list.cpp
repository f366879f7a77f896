// Reading the frame's shared state snapshots back as whole blocks.
#include "gfx/backend/executor.h"
#include "gfx/frontend/gfx_api.h"

namespace {

// Turns a snapshot, which is five indices into per-part arrays, back into one flat GfxStateBlock.
// Each cast picks one base of the block, so an assignment overwrites that part alone. Indexing a
// list copies all five parts, while GfxStateReader keeps a block and refreshes just the parts
// whose index moved.
void CopyParts(const GfxStateList& list, const GfxStateSnapshot& s, GfxStateBlock* to) {
  static_cast<GfxWorldState&>(*to) = list.World(s);
  static_cast<GfxTransformState&>(*to) = list.Transform(s);
  static_cast<GfxLightState&>(*to) = list.Light(s);
  static_cast<GfxRenderState&>(*to) = list.Render(s);
  static_cast<GfxStageState&>(*to) = list.Stage(s);
}

}  // namespace

GfxStateBlock GfxStateList::operator[](size_t i) const {
  GfxStateBlock out{};
  CopyParts(*this, snapshots[i], &out);
  return out;
}

void GfxStateList::push_back(const GfxStateBlock& state) {
  // Sizes are taken before the pushes below, so each is the index its new copy will have; with
  // three worlds stored, world is 3.
  snapshots.push_back({static_cast<uint32_t>(worlds.size()), static_cast<uint32_t>(transforms.size()),
                       static_cast<uint32_t>(lights.size()), static_cast<uint32_t>(renders.size()),
                       static_cast<uint32_t>(stages.size())});
  worlds.push_back(state);
  transforms.push_back(state);
  lights.push_back(state);
  renders.push_back(state);
  stages.push_back(state);
}

void GfxStateList::clear() {
  snapshots.clear();
  worlds.clear();
  transforms.clear();
  lights.clear();
  renders.clear();
  stages.clear();
}

const GfxStateBlock* GfxStateReader::Read(const GfxStateList& list, uint32_t index) {
  if (index >= list.size()) return nullptr;
  const GfxStateSnapshot& s = list.snapshots[index];
  // Indices from another list, or after Forget, say nothing about what block_ holds, so all five
  // parts are copied.
  if (list_ != &list) {
    CopyParts(list, s, &block_);
  } else {
    if (s.world != held_.world) static_cast<GfxWorldState&>(block_) = list.World(s);
    if (s.transform != held_.transform) static_cast<GfxTransformState&>(block_) = list.Transform(s);
    if (s.light != held_.light) static_cast<GfxLightState&>(block_) = list.Light(s);
    if (s.render != held_.render) static_cast<GfxRenderState&>(block_) = list.Render(s);
    if (s.stage != held_.stage) static_cast<GfxStageState&>(block_) = list.Stage(s);
  }
  list_ = &list;
  held_ = s;
  return &block_;
}
