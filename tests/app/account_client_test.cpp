/*
 * Runs the real main window against a test service and checks how the administrator's API client
 * addresses it and behaves during a slow call. The fixture writes the service's address and
 * certificate file into the settings before the window starts, so the client gets them through the
 * program's own start-up. One test leaves parameters in the client and checks that a sync drops
 * them; the other counts timer ticks while a call waits for its reply. The process-wide HTTP
 * options are saved and put back around each test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/XmlNode.h"
#include "online/HttpHelpers.h"
#include "online/OrvApi.h"
#include "platform/CommandEvent.h"
#include "shell/DataFolders.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/TestService.h"

namespace orv {
namespace {

using test::Hostile;
using test::TestService;

// The real main window started offscreen, its machine settings pointing at a
// test service of its own.
class AccountClientWindowTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    // Taken before the base set-up and the window start, either of which may change the process's
    // options.
    saved_options_ = GetHttpOptions();
    MainWindowTest::SetUp();
    ChooseDataFolder((test::TestHome() / "usr/lib/orv3/orv3").string());
    DeleteFileIfExists(LogsFolder + "debug_logs.txt");
    std::filesystem::remove_all(UsersFolder);
    DeleteFileIfExists(DataFolder + "config.xml");
    {
      // The block ends the settings object's life before StartWindow, so the window starts over
      // the finished file.
      TOrvDataLocal config(DataFolder + "config.xml");
      SetServiceUrl(config, svc_.BaseUrl());
      SetServiceCaFile(config, svc_.CaFile());
    }
    StartWindow();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    // Comes after the base teardown, so nothing done while the window closes can overwrite the
    // restored options.
    SetHttpOptions(saved_options_);
  }
  static std::string Log() { return LoadFileText(LogsFolder + "debug_logs.txt"); }

  TestService svc_;
  THttpOptions saved_options_;
};

TEST_F(AccountClientWindowTest, TheAdministratorsClientUsesTheConfiguredService) {
  ASSERT_NE(OrvAdmin, nullptr);
  TOrvAPI* api = OrvAdmin->Api();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->parent(), OrvAdmin);
  EXPECT_EQ(GetHttpOptions().ca_file, svc_.CaFile());
  // This parameter stays in the client on purpose: the sync below must not send it.
  api->GetParams()->AddChildWithText("o", "q7_recover");
  EXPECT_EQ(api->BuildUrl(), svc_.BaseUrl() + "/c/?q7api=1&o=q7_recover");

  // A sync starts from a cleared request and asks with the logged-in address.
  svc_.AddAccount({"U5", "eve", "Eve", "eve@example.invalid", "", "secret & more", ""});
  TXMLNode reply("q7api");
  reply.AddChildWithText("kn", "U5");
  ASSERT_TRUE(OrvAdmin->Login(&reply));
  reply.AddChildWithText("client_id", "41");
  reply.AddChildWithText("password", "secret & more");
  OrvAdmin->HandleApiReply(&reply, "account");
  ASSERT_NE(api->BuildUrl().find("o=q7_recover"), std::string::npos) << "left from the call above";
  svc_.ClearRequests();
  OrvAdmin->DoSync();
  EXPECT_EQ(api->Node().Count(), 0);
  const auto requests = svc_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().path, "/c/");
  // The password "secret & more" must arrive as secret%20%26%20more; a bare & would end the
  // parameter after "secret".
  const std::string address = "q7api=1&u=U5&p=secret%20%26%20more&hs=" + OrvAdmin->GetFolderHash() +
                              "&cid=41&o=q7_sync_update&";
  // Only the start is compared, so whatever the sync appends after the last & is free to vary.
  EXPECT_EQ(requests.front().query.substr(0, address.size()), address);
  for (const auto& request : requests) {
    EXPECT_EQ(request.query.find("q7_recover"), std::string::npos) << request.query;
  }
  OrvAdmin->EndSync();
}

TEST_F(AccountClientWindowTest, ASlowCallKeepsTimersRunningWithTheWindowDisabled) {
  svc_.AddAccount({"U1", "anna", "Anna", "anna@example.invalid", "", "secret-pass", ""});
  svc_.SetHostile("q7_recover", Hostile::Delay(2000), 1);
  TOrvAPI* api = OrvAdmin->Api();
  ASSERT_NE(api, nullptr);
  api->PauseMs = 0;
  api->Clear();
  api->GetParams()->AddChildWithText("o", "q7_recover");
  api->GetParams()->AddChildWithText("email", "anna@example.invalid");
  int ticks = 0;
  int disabled_ticks = 0;
  QTimer timer;
  timer.setInterval(100);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (!form_->isEnabled()) ++disabled_ticks;
  });
  timer.start();
  bool handled = false;
  // The callback holds references to locals and handled is checked right after, so Send has to
  // finish the call before it returns.
  api->Send(nullptr, [&](TOrvAPI& client) {
    handled = true;
    EXPECT_TRUE(form_->isEnabled());
    EXPECT_EQ(OrvAdmin->OnlineBusyCount(), 0);
    EXPECT_EQ(client.Node().GetPathText("q7api > result"), "1");
    EXPECT_EQ(client.Node().GetPathText("http_error"), "Error code: 200");
  });
  timer.stop();
  EXPECT_TRUE(handled);
  // Five ticks of 100 ms show the event loop ran for about half a second while the window was
  // disabled.
  EXPECT_GE(disabled_ticks, 5) << "ticks: " << ticks;
  EXPECT_TRUE(form_->isEnabled());
  // Request addresses carry "q7api=" along with the learner's parameters, so finding it would mean
  // an address was logged.
  EXPECT_EQ(Log().find("q7api="), std::string::npos);
}

}  // namespace
}  // namespace orv
