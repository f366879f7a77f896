// One front-end page opened on the null back end with keys, after the settings file and
// the game-info block are set up as a test needs.
#pragma once

#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>

#include "../core/boot_fixture.h"
#include "frontend/frontend.h"
#include "host/settings.h"
#include "ui/menu.h"

namespace pagetest {

class PageTest : public boottest::BootTest {
 protected:
  // The front end with this settings file, showing the named menu (entered as from its
  // parent); `prepare` runs once the boot has loaded the game-info block.
  void Open(const char* menuName, const std::string& ini = "", const std::function<void()>& prepare = nullptr) {
    ini_ = ini;
    std::filesystem::remove(gameInfoFile());  // a page run before in this test saved the block
    std::ofstream(user() / "skarvold.ini", std::ios::binary) << ini_;
    ASSERT_TRUE(Config_Load((testsupport::PathUtf8(user()) + "/").c_str()));
    ASSERT_EQ(StepAt(100000), 1);
    if (prepare) prepare();
    FrontEnd_InitCarousels();
    FrontEnd_BuildMenus(0, 0);
    PutInState(6);
    ASSERT_EQ(Step(), 6);
    page_ = FrontEnd_FindMenu(menuName);
    ASSERT_NE(page_, nullptr);
    Menu_GoTo(page_);
    ASSERT_EQ(Step(), 6);  // the navigator takes the switch
    ASSERT_EQ(Step(), 6);  // the page is shown and entered
    ASSERT_EQ(FrontEnd_GetCurrentMenu(), page_);
  }
  void TearDown() override {
    Config_Load((testsupport::PathUtf8(user()) + "/").c_str());  // leave no changed store behind
    BootTest::TearDown();
  }
  // A key counts again once a step has seen it let go.
  void Keys(std::initializer_list<int> keys) {
    for (int key : keys) {
      PressAt(key, t_ += 100);
      Step();
    }
  }
  int Step() { return StepAt(t_ += 100); }
  uint8_t Index(int16_t id) { return Menu_FindItem(page_, id)->optionIndex; }
  int16_t CursorId() const { return page_->items[page_->cursor].itemId; }
  std::string Shown() const { return FrontEnd_GetMenuName(FrontEnd_GetCurrentMenu()); }

  std::string ini_;
  Menu* page_ = nullptr;
  uint32_t t_ = 200000;
};

}  // namespace pagetest
