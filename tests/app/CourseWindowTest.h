#pragma once

// The real main window offscreen over a fresh data folder of the test's own,
// with the resource store the build made, ready to open a course tab.

#include <gtest/gtest.h>

#include <string>

#include "app/Translator.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/Resources.h"
#include "shell/Modules.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/MainWindowTest.h"

namespace orv::test {

class CourseWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // A fresh folder per test: no course tab left open by an earlier one.
    UseFreshDataFolder();
  }
  // A new main window; a window already open closes first.
  void StartCourseWindow() {
    CloseWindow();
    StartWindow(1280, 800);
    ASSERT_NE(Resources, nullptr);
    ASSERT_TRUE(Resources->Open(std::string(ORV_BIN_DIR) + "/Resources/common.dbx"));
  }
  // Logged in, the translator's tab opened by the start page's link; its
  // module, null when it did not open.
  TOrvTtranslator* OpenTranslator() {
    if (!OrvAdmin->Login("ann")) {
      ADD_FAILURE() << "the login before the translator";
      return nullptr;
    }
    bool handled = false;
    form_->HomeHotSpotClick("cmd:translator", handled);
    Turns(10);
    TTabInfo* tab = OrvAdmin->GetActiveTabInfo();
    return tab != nullptr ? dynamic_cast<TOrvTtranslator*>(tab->Module.data()) : nullptr;
  }
};

}  // namespace orv::test
