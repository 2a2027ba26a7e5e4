// Two computers of one learner, each the real main window offscreen over a
// data folder of its own (beside a portable program), synchronising through
// the project's test service: what a sync brings from the other computer
// shows in the open course tabs at once, without a restart.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QToolButton>
#include <filesystem>
#include <string>

#include "app/MainForm.h"
#include "app/MainWindowCodes.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "eartraining/pages/TrainingEnvelopeFrame.h"
#include "foundation/Resources.h"
#include "foundation/xml/XmlNode.h"
#include "online/HttpHelpers.h"
#include "online/pages/SyncProgress.h"
#include "platform/CommandEvent.h"
#include "shell/DataFolders.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/KvaProgress.h"
#include "speedcourse/pages/OrvKVA.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/TestService.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

constexpr const char* kAnnaKey = "U7";
constexpr const char* kAnnaPassword = "anna-pass-1";

class SyncedViewsTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    saved_options_ = GetHttpOptions();
    MainWindowTest::SetUp();
    for (const char* computer : {"a", "b"}) fs::remove_all(ComputerFolder(computer));
    svc_.AddAccount({kAnnaKey, "anna", "Anna", "anna@example.invalid", "", kAnnaPassword, ""});
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    // The process's data folder is the one every other test uses again.
    test::UseFreshDataFolder();
    SetHttpOptions(saved_options_);
  }

  static fs::path ComputerFolder(const std::string& computer) {
    return test::TestHome() / ("portable-" + computer);
  }

  // The window of Computer over its own data folder, Anna logged in; a
  // window already open closes first.
  void UseComputer(const std::string& computer) {
    CloseWindow();
    ChooseDataFolder((ComputerFolder(computer) / "orv3").string());
    if (!fs::exists(DataFolder + "config.xml")) {
      TOrvDataLocal config(DataFolder + "config.xml");
      config.FindNode("options", true)->FindNode("language", true)->SetText("eng");
      SetServiceUrl(config, svc_.BaseUrl());
      SetServiceCaFile(config, svc_.CaFile());
      config.Save("\t");
    }
    StartWindow(1280, 800);
    ASSERT_NE(Resources, nullptr);
    ASSERT_TRUE(Resources->Open(std::string(ORV_BIN_DIR) + "/Resources/common.dbx"));
    if (OrvAdmin->GetActiveUserName() != kAnnaKey) test::LoginAnna(svc_, *OrvAdmin, kAnnaPassword);
    ASSERT_EQ(OrvAdmin->GetActiveUserName(), kAnnaKey);
  }

  // The learner's "Sync now" (a link of the account page): the run ends, then
  // its page is closed.
  void Sync() {
    const size_t requests = svc_.RequestCount();
    ASSERT_TRUE(OrvAdmin->HandleLink("cmd:sync"));
    ASSERT_GT(svc_.RequestCount(), requests) << "the sync reached the service";
    ASSERT_NE(SyncProgressPage, nullptr);
    EXPECT_TRUE(SyncProgressPage->IsComplete());
    PostCommand(form_.get(), kMsgSyncEnded, 0);
    Turns(5);
    EXPECT_EQ(SyncProgressPage, nullptr);
  }

  // ---- the speed course ----

  TOrvKVA* OpenSpeedCourse() {
    auto* module = dynamic_cast<TOrvKVA*>(OrvAdmin->OpenTabByName("KVA", true));
    Turns(5);
    return module;
  }
  // The learner clicks the course's tab again after the sync.
  TOrvKVA* BackToSpeedCourse() { return OpenSpeedCourse(); }
  // The profile view with its chart of every class.
  static void ShowProfiles(TOrvKVA* module) {
    module->btnProfile->click();
    Turns(5);
    ASSERT_EQ(KvaAdmin->GetActiveView(), kvaViewProfile);
    ASSERT_TRUE(KvaAdmin->GetProfile()->NoProfileChosen());
    ASSERT_TRUE(module->ProgressChart->isVisible());
  }
  // A measured run of Class on the profile's test page: Space raises the
  // tempo, Enter marks the clean and then the maximum speed; back to the chart.
  static void MeasureProfile(int speed_class, int clean, int max) {
    ASSERT_TRUE(KvaAdmin->HandleLink("kva:profile_ready=" + std::to_string(speed_class)));
    ASSERT_TRUE(KvaAdmin->ProfileStartOrRaise());
    ASSERT_EQ(KvaAdmin->SpeedPlan->MetronomeTempo, 30) << "a run starts slowly";
    const auto raise_to = [](int tempo) {
      while (KvaAdmin->SpeedPlan->MetronomeTempo < tempo)
        ASSERT_TRUE(KvaAdmin->ProfileStartOrRaise());
    };
    raise_to(clean);
    ASSERT_TRUE(KvaAdmin->ProfileMark());
    raise_to(max);
    ASSERT_TRUE(KvaAdmin->ProfileMark());
    ASSERT_TRUE(KvaAdmin->HandleLink("kva:profile_home"));
    Turns(5);
    ASSERT_EQ(KvaAdmin->GetProfile()->GetStoredProfile(speed_class),
              "M" + std::to_string(clean) + "," + std::to_string(max));
  }
  // The speeds of Class the chart draws on the screen now, "clean,max".
  static std::string DrawnProfile(TOrvKVA* module, int speed_class) {
    Turns(3);
    EXPECT_TRUE(module->ProgressChart->isVisible());
    module->ProgressChart->grab();
    return module->ProgressChart->ClassTexts[speed_class];
  }

  // ---- the ear course ----

  TOrvBOLU* OpenEarCourse() {
    if (!OrvAdmin->HandleLink("orv:open_tab=BOLU")) return nullptr;
    Turns(10);
    for (int i = 0; i < OrvAdmin->GetTabCount(); ++i)
      if (auto* module = dynamic_cast<TOrvBOLU*>(OrvAdmin->GetModuleOfTab(i))) return module;
    return nullptr;
  }

#ifdef ORV_TEST_OUTPUT_DIR
  void Shot(const std::string& name) {
    Turns(4);
    fs::create_directories(ORV_TEST_OUTPUT_DIR);
    form_->grab().save(
        QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
  }
#endif

  test::TestService svc_;
  THttpOptions saved_options_;
};

TEST_F(SyncedViewsTest, EachComputersProfileViewShowsBothComputersResultsAfterItsSync) {
  // Computer A measures the single-note class and syncs.
  UseComputer("a");
  TOrvKVA* module = OpenSpeedCourse();
  ASSERT_NE(module, nullptr);
  ShowProfiles(module);
  MeasureProfile(1, 45, 60);
  EXPECT_EQ(DrawnProfile(module, 1), "45,60");
  Sync();

  // Computer B measures the chromatic class; its sync brings A's result into
  // the open profile view.
  UseComputer("b");
  module = OpenSpeedCourse();
  ASSERT_NE(module, nullptr);
  ShowProfiles(module);
  MeasureProfile(3, 70, 90);
  EXPECT_EQ(DrawnProfile(module, 1), "0,0") << "A's result is not here yet";
  EXPECT_EQ(DrawnProfile(module, 3), "70,90");
  Sync();
  ASSERT_EQ(BackToSpeedCourse(), module) << "the same tab, not a new one";
  EXPECT_EQ(DrawnProfile(module, 1), "45,60") << "A's result, after B's sync";
  EXPECT_EQ(DrawnProfile(module, 3), "70,90");
  const std::string chart_b = KvaAdmin->GetProfile()->GetChartNode()->GetPathText("C1");
  EXPECT_NE(chart_b.find(",45,60"), std::string::npos) << chart_b;
  Shot("synced_profile_b");

  // Back on A, its window opened before the sync: A's sync brings B's result.
  UseComputer("a");
  module = OpenSpeedCourse();
  ASSERT_NE(module, nullptr);
  ShowProfiles(module);
  EXPECT_EQ(DrawnProfile(module, 3), "0,0") << "B's result is not here yet";
  Sync();
  ASSERT_EQ(BackToSpeedCourse(), module) << "the same tab, not a new one";
  EXPECT_EQ(DrawnProfile(module, 1), "45,60");
  EXPECT_EQ(DrawnProfile(module, 3), "70,90") << "B's result, after A's sync";
  const std::string chart_a = KvaAdmin->GetProfile()->GetChartNode()->GetPathText("C3");
  EXPECT_NE(chart_a.find(",70,90"), std::string::npos) << chart_a;
  Shot("synced_profile_a");
}

TEST_F(SyncedViewsTest, TheEarCourseShowsTheLevelsPassedOnTheOtherComputerAfterASync) {
  // Computer A's course: its first level is not passed.
  UseComputer("a");
  TOrvBOLU* module = OpenEarCourse();
  ASSERT_NE(module, nullptr);
  TEnvelopeTrainer* trainer = module->Frames[kBoluLines]->Trainer();
  ASSERT_NE(trainer, nullptr);
  trainer->Prepare(false);
  ASSERT_GT(trainer->GetEdges()->Count(), 0);
  const std::string key = trainer->GetEdges()->GetEdge(0)->GetEdgeKey();
  ASSERT_FALSE(trainer->GetEdges()->GetEdge(0)->IsPassed());

  // Computer B passes the first level and syncs.
  UseComputer("b");
  TOrvBOLU* module_b = OpenEarCourse();
  ASSERT_NE(module_b, nullptr);
  TEnvelopeTrainer* trainer_b = module_b->Frames[kBoluLines]->Trainer();
  trainer_b->Prepare(false);
  TEdge* edge_b = trainer_b->GetEdges()->GetEdge(0);
  ASSERT_EQ(edge_b->GetEdgeKey(), key);
  edge_b->SetState("pass");
  ASSERT_TRUE(edge_b->IsPassed());
  Sync();

  // A again, its course open from the start: its sync brings the passed level.
  UseComputer("a");
  module = OpenEarCourse();
  ASSERT_NE(module, nullptr);
  trainer = module->Frames[kBoluLines]->Trainer();
  trainer->Prepare(false);
  ASSERT_FALSE(trainer->GetEdges()->GetEdge(0)->IsPassed()) << "not synced yet";
  Sync();
  ASSERT_EQ(OpenEarCourse(), module) << "the same tab, not a new one";
  trainer = module->Frames[kBoluLines]->Trainer();
  ASSERT_GT(trainer->GetEdges()->Count(), 0);
  TEdge* edge = trainer->GetEdges()->GetEdge(0);
  EXPECT_EQ(edge->GetEdgeKey(), key);
  EXPECT_TRUE(edge->IsPassed()) << "B's passed level, after A's sync";
  Shot("synced_ear_course_a");
}

}  // namespace
}  // namespace orv
