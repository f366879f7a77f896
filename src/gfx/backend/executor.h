// The interface between the front end and a back end: the recorded frame a back end
// executes and the calls it answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "gfx/frontend/gfx_api.h"

// ---- Recorded frame ----

struct GfxVertexBuffer;

enum : uint32_t { kGfxCmdDraw = 0, kGfxCmdClear = 1, kGfxCmdSetRenderTarget = 2, kGfxCmdBackdrop = 3 };
// A draw recorded between Gfx_BeginWarmUp and Gfx_EndWarmUp: a back end makes the program
// (and pipeline) the draw would use and draws nothing. One with no state to read opens
// the warm-up, so that no later draw joins one before it.
enum : uint32_t { kGfxCmdWarmUp = 4 };
constexpr uint32_t kGfxNoIndices = 0xFFFFFFFFu;

struct GfxCommand {
  uint32_t kind;
  uint32_t primitiveType;  // 1 points ... 5 triangle strip; fans arrive as lists
  uint8_t preTransformed;
  GfxVertexBuffer* vertexBuffer;  // set for in-place draws
  uint32_t vertexOffset;          // bytes, a multiple of the stride
  uint32_t vertexCount;
  uint32_t indexStart;  // kGfxNoIndices without indices
  uint32_t indexCount;
  uint32_t stateIndex;
  uint32_t clearFlags;  // 1 colour, 2 depth
  uint32_t clearColor;
  float clearZ;
  GfxViewport clearViewport;
  int32_t clearLogicalWidth, clearLogicalHeight;
  GfxTexture* target;  // null: the back buffer
};
static_assert(sizeof(void*) != 8 || sizeof(GfxCommand) == 96);

// Leaves the elements that resize adds uninitialised: the recorder writes them at once,
// and zeroing them first would cost as much as the copy.
template <class T>
struct GfxUninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = GfxUninitAllocator<U>;
  };
  GfxUninitAllocator() = default;
  template <class U>
  GfxUninitAllocator(const GfxUninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A growable array of plain records for the frame's hot lists. Unlike a vector, the room
// a draw adds is left uninitialised for the recorder to write, and growing within the
// capacity is a pointer bump with no call behind it, which keeps the draw path free of
// saved registers.
template <class T>
class GfxArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  GfxArray() = default;
  GfxArray(std::initializer_list<T> values) {
    for (const T& v : values) push_back(v);
  }
  GfxArray(const GfxArray& other) { CopyFrom(other); }
  GfxArray& operator=(const GfxArray& other) {
    if (this != &other) {
      clear();
      CopyFrom(other);
    }
    return *this;
  }
  GfxArray(GfxArray&& other) noexcept { Swap(other); }
  GfxArray& operator=(GfxArray&& other) noexcept {
    Swap(other);
    return *this;
  }
  ~GfxArray() { ::operator delete(begin_); }

  T* begin() { return begin_; }
  T* end() { return end_; }
  const T* begin() const { return begin_; }
  const T* end() const { return end_; }
  T* data() { return begin_; }
  const T* data() const { return begin_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  size_t capacity() const { return static_cast<size_t>(cap_ - begin_); }
  size_t room() const { return static_cast<size_t>(cap_ - end_); }
  bool empty() const { return end_ == begin_; }
  T& operator[](size_t i) { return begin_[i]; }
  const T& operator[](size_t i) const { return begin_[i]; }
  T& front() { return *begin_; }
  const T& front() const { return *begin_; }
  T& back() { return end_[-1]; }
  const T& back() const { return end_[-1]; }

  void clear() { end_ = begin_; }
  void push_back(const T& value) { *Extend(1) = value; }
  void pop_back() { --end_; }
  // n more records, uninitialised.
  T* Extend(size_t n) {
    if (room() < n) Grow(n);
    return ExtendWithin(n);
  }
  // The same where room() >= n is known.
  T* ExtendWithin(size_t n) {
    T* at = end_;
    end_ += n;
    return at;
  }
  // Back to the first n records.
  void Truncate(size_t n) { end_ = begin_ + n; }

 private:
  __attribute__((noinline)) void Grow(size_t n) {
    size_t grown = capacity() * 2;
    if (grown < size() + n) grown = size() + n;
    if (grown < 64) grown = 64;
    T* to = static_cast<T*>(::operator new(grown * sizeof(T)));
    if (!empty()) std::memcpy(static_cast<void*>(to), begin_, size() * sizeof(T));
    end_ = to + size();
    ::operator delete(begin_);
    begin_ = to;
    cap_ = to + grown;
  }
  void CopyFrom(const GfxArray& other) {
    if (other.empty()) return;
    std::memcpy(static_cast<void*>(Extend(other.size())), other.begin_, other.size() * sizeof(T));
  }
  void Swap(GfxArray& other) {
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(cap_, other.cap_);
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* cap_ = nullptr;
};

// A draw's state: which copy of each part it was recorded with.
struct GfxStateSnapshot {
  uint32_t world, transform, light, render, stage;
  bool operator==(const GfxStateSnapshot&) const = default;
};

// The frame's state snapshots. Consecutive snapshots share the parts that no setter
// touched between them; a snapshot reads back as the whole state current at its draws.
struct GfxStateList {
  std::vector<GfxStateSnapshot, GfxUninitAllocator<GfxStateSnapshot>> snapshots;
  std::vector<GfxWorldState> worlds;
  std::vector<GfxTransformState> transforms;
  std::vector<GfxLightState> lights;
  std::vector<GfxRenderState> renders;
  std::vector<GfxStageState> stages;

  size_t size() const { return snapshots.size(); }
  bool empty() const { return snapshots.empty(); }
  // Snapshot i as a whole block; i must be below size().
  GfxStateBlock operator[](size_t i) const;
  GfxStateBlock back() const { return (*this)[size() - 1]; }
  // Appends a snapshot with its own copy of every part.
  void push_back(const GfxStateBlock& state);
  void clear();
  // The parts a snapshot names.
  const GfxWorldState& World(const GfxStateSnapshot& s) const { return worlds[s.world]; }
  const GfxTransformState& Transform(const GfxStateSnapshot& s) const { return transforms[s.transform]; }
  const GfxLightState& Light(const GfxStateSnapshot& s) const { return lights[s.light]; }
  const GfxRenderState& Render(const GfxStateSnapshot& s) const { return renders[s.render]; }
  const GfxStageState& Stage(const GfxStateSnapshot& s) const { return stages[s.stage]; }
};

// A back end's whole copy of the snapshot it draws with: moving it to another snapshot
// copies only the parts that differ from the ones it holds.
class GfxStateReader {
 public:
  // Snapshot `index` of `list`, or null when there is none of that number. The block
  // stays valid until the next call.
  const GfxStateBlock* Read(const GfxStateList& list, uint32_t index);
  // Before reading a list whose contents changed since the last Read (a new frame).
  void Forget() { list_ = nullptr; }

 private:
  GfxStateBlock block_{};
  GfxStateSnapshot held_{};
  const GfxStateList* list_ = nullptr;
};

struct GfxFrame {
  GfxArray<uint8_t> vertexBytes;
  GfxArray<uint16_t> indices;
  GfxStateList states;
  GfxArray<GfxCommand> commands;
  std::vector<GfxVertexBuffer*> usedVertexBuffers;
};

struct GfxReadback {
  uint8_t requested = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint8_t ready = 0;
  int32_t resultWidth = 0, resultHeight = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
};

// ---- Back-end interface ----

// A back end. The front end owns it and calls it from the thread that records frames.
class GfxExecutor {
 public:
  virtual ~GfxExecutor() = default;
  // Sizes the back buffer (and the window) to width x height; false when it cannot draw at that size.
  virtual bool SetMode(int width, int height, bool fullscreen) = 0;
  // Switches the window between fullscreen and windowed; the back buffer keeps its size.
  virtual void SetFullscreen(bool fullscreen) = 0;
  // Uploads every dirty texture of `textures` (clearing dirty), runs the commands in order, and when `present`
  // shows the back buffer and takes up a requested read-back.
  virtual void ExecuteFrame(const GfxFrame& frame, const std::vector<GfxTexture*>& textures, GfxReadback& readback,
                            bool present, bool vsync, bool stretch) = 0;
  // Frees what the back end made for the texture and clears its backendData; the record stays.
  virtual void ReleaseTexture(GfxTexture* texture) = 0;
  // The same for a vertex buffer; by default a back end keeps nothing for them.
  virtual void ReleaseVertexBuffer(GfxVertexBuffer*) {}
  // Copies level 0 of every face of a 32-bit texture (a face stands for its cube) back into its levels.
  virtual void DownloadTexture(GfxTexture* texture) = 0;
  // Stores a finished read-back into `readback` without waiting; by default ExecuteFrame serves them.
  virtual void PollReadbacks(GfxReadback&) {}
};
