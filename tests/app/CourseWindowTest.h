#pragma once

// The real main window offscreen over a fresh data folder of the test's own,
// with the resource store the build made, ready to open a course tab.

#include <string>

#include "foundation/Resources.h"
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
};

}  // namespace orv::test
