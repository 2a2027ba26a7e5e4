#pragma once

// The real main window offscreen, its machine settings pointing at a test
// service that knows Anna. The HTTP options are put back afterwards.

#include <string>

#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "online/HttpHelpers.h"
#include "shell/DataFolders.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/test_service/TestService.h"

namespace orv::test {

class OnlineWindowTest : public MainWindowTest {
 protected:
  static constexpr const char* kAnnaPassword = "anna-pass-1";

  // A fresh data folder whose settings name the service; the window is not
  // started yet.
  void SetUp() override {
    saved_options_ = GetHttpOptions();
    MainWindowTest::SetUp();
    UseFreshDataFolder();
    {
      TOrvDataLocal config(DataFolder + "config.xml");
      SetServiceUrl(config, svc_.BaseUrl());
      SetServiceCaFile(config, svc_.CaFile());
    }
    svc_.AddAccount({"U7", "anna", "Anna", "anna@example.invalid", "", kAnnaPassword, ""});
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    SetHttpOptions(saved_options_);
  }

  TestService svc_;
  THttpOptions saved_options_;
};

}  // namespace orv::test
