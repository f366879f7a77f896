// Shared by the game-file and archive tests: fresh roots, the host log captured to a
// file, and a message-box hook that answers the load-error box.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixtures/fixtures.h"
#include "host/host.h"
#include "support/support.h"

namespace gamefiletest {

// A user directory and a data folder, both empty, installed as the two roots.
class RootsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(user());
    std::filesystem::create_directories(data());
    Host_SetUserDir((user().string() + "/").c_str());
    Host_SetDataDir((data().string() + "/").c_str());
    GameFile_ClearDirectoryCache();
  }
  void TearDown() override {
    Host_SetUserDir(nullptr);
    Host_SetDataDir(nullptr);
    GameFile_ClearDirectoryCache();
  }
  std::filesystem::path user() const { return dir_ / "user"; }
  std::filesystem::path data() const { return dir_ / "data"; }

  testsupport::TempDir dir_;
};

// Host log lines written while it lives.
using testsupport::LogCapture;

// Answers every message box with `answer` (called with the box's title and text).
class BoxAnswer {
 public:
  explicit BoxAnswer(std::function<int(const std::string& title, const std::string& text)> answer)
      : answer_(std::move(answer)) {
    gpCurrent = this;
    Host_SetMessageBoxHook(&kHook);
  }
  ~BoxAnswer() {
    Host_SetMessageBoxHook(nullptr);
    gpCurrent = nullptr;
  }
  int calls = 0;
  std::string lastTitle, lastText;

 private:
  static bool Show(const SDL_MessageBoxData* box, int* button) {
    BoxAnswer* self = gpCurrent;
    ++self->calls;
    self->lastTitle = box->title ? box->title : "";
    self->lastText = box->message ? box->message : "";
    *button = self->answer_(self->lastTitle, self->lastText);
    return true;
  }
  static inline BoxAnswer* gpCurrent = nullptr;
  static inline const HostDialogHook kHook = {nullptr, &BoxAnswer::Show};
  std::function<int(const std::string&, const std::string&)> answer_;
};

inline std::string ToString(const void* data, size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

}  // namespace gamefiletest
