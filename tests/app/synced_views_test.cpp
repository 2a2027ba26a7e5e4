// Two computers of one learner, each the real main window offscreen over a
// data folder of its own (beside a portable program), synchronising through
// the project's test service: what a sync brings from the other computer
// shows in the open course tabs at once, without a restart.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/MainWindowCodes.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/TrainerHistory.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "eartraining/pages/HtmlTrainerPageView.h"
#include "eartraining/pages/TrainingEnvelopeFrame.h"
#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/Files.h"
#include "foundation/Resources.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/XmlNode.h"
#include "online/HttpHelpers.h"
#include "online/pages/HomeAccount.h"
#include "online/pages/SyncProgress.h"
#include "platform/CommandEvent.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/Frame.h"
#include "shell/Modules.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/KvaProgress.h"
#include "speedcourse/pages/KvaSettingsFrame.h"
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

// A computer's clock: its date and time set by the test and standing still,
// its millisecond tick the system's (timers and time limits run on).
class ComputerClock : public Clock {
 public:
  explicit ComputerClock(double now) : now_(now) {}
  double Now() const override { return now_.load(); }
  int64_t TickMs() const override { return SystemClock().TickMs(); }
  void Advance(int seconds) { now_ = now_.load() + seconds / 86400.0; }

 private:
  std::atomic<double> now_;
};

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
    clock_.reset();
    // The process's data folder is the one every other test uses again.
    test::UseFreshDataFolder();
    SetHttpOptions(saved_options_);
  }

  static fs::path ComputerFolder(const std::string& computer) {
    return test::TestHome() / ("portable-" + computer);
  }

  // The window of Computer over its own data folder, Anna logged in; a
  // window already open closes first. Computer's clock runs while its window
  // is open where the test gave it one.
  void UseComputer(const std::string& computer) {
    CloseWindow();
    clock_.reset();
    if (const auto found = clocks_.find(computer); found != clocks_.end())
      clock_.emplace(*found->second);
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
  // The open ear course's note-on-chord exercise, the one with a settings page.
  TEnvelopeTrainer* ChordTrainer() {
    TOrvBOLU* module = OpenEarCourse();
    if (module == nullptr) return nullptr;
    TEnvelopeTrainer* trainer = module->Frames[kBoluNoc]->Trainer();
    trainer->Prepare(false);
    return trainer;
  }
  // Both computers have the exercise's first level passed on A.
  void FirstLevelPassedOnBoth() {
    UseComputer("a");
    TEnvelopeTrainer* trainer = ChordTrainer();
    ASSERT_NE(trainer, nullptr);
    ASSERT_GT(trainer->GetEdges()->Count(), 0);
    trainer->GetEdges()->GetEdge(0)->SetState("pass");
    Sync();
    UseComputer("b");
    Sync();
    trainer = ChordTrainer();
    ASSERT_NE(trainer, nullptr);
    ASSERT_TRUE(trainer->GetEdges()->GetEdge(0)->IsPassed());
  }

  // The speed course with its settings panel shown.
  TOrvKVA* OpenSpeedCourseSettings() {
    TOrvKVA* module = OpenSpeedCourse();
    EXPECT_NE(module, nullptr);
    if (module == nullptr) return module;
    if (module->SettingsFrame == nullptr || !module->SettingsFrame->isVisible())
      module->btnSettings->click();
    Turns(3);
    EXPECT_TRUE(module->SettingsFrame != nullptr && module->SettingsFrame->isVisible());
    return module;
  }
  // The learner chooses the metronome's drum note and the instrument's
  // program in the panel (the drum list begins with the note 35).
  static void ChooseSounds(TOrvKVA* module, int drum_note, int program) {
    module->SettingsFrame->cbMetronome->setCurrentIndex(drum_note - 35);
    module->SettingsFrame->cbInstruments->setCurrentIndex(program);
    Turns(2);
    ASSERT_EQ(KvaAdmin->GetMetronomeNote(), drum_note);
    ASSERT_EQ(KvaAdmin->GetAxePatch(), program);
  }
  // Both computers hold the course's settings from A's sync. The learner
  // chooses sounds in A's settings panel and, 30 seconds later, others in
  // B's; the computers then sync in the order Order. B's later choices stand
  // on both computers, in their panels too, and on the service.
  void ExpectTheLaterChoiceEverywhere(const std::string& order) {
    UseComputer("a");
    TOrvKVA* module = OpenSpeedCourseSettings();
    ASSERT_NE(module, nullptr);
    ChooseSounds(module, 40, 30);
    Sync();
    UseComputer("b");
    ASSERT_NE(OpenSpeedCourseSettings(), nullptr);
    Sync();

    UseComputer("a");
    module = OpenSpeedCourseSettings();
    ASSERT_NE(module, nullptr);
    ChooseSounds(module, 42, 40);
    {
      const ComputerClock later(SystemClock().Now() + 30.0 / 86400.0);
      const ScopedClock on_b(later);
      UseComputer("b");
      module = OpenSpeedCourseSettings();
      ASSERT_NE(module, nullptr);
      ChooseSounds(module, 45, 50);
      CloseWindow();
    }
    for (const char computer : order) {
      UseComputer(std::string(1, computer));
      Sync();
    }
    for (const char* computer : {"a", "b"}) {
      SCOPED_TRACE(computer);
      UseComputer(computer);
      module = OpenSpeedCourseSettings();
      ASSERT_NE(module, nullptr);
      EXPECT_EQ(KvaAdmin->GetMetronomeNote(), 45);
      EXPECT_EQ(KvaAdmin->GetAxePatch(), 50);
      EXPECT_EQ(module->SettingsFrame->cbMetronome->currentIndex(), 45 - 35);
      EXPECT_EQ(module->SettingsFrame->cbInstruments->currentIndex(), 50);
    }
    bool on_the_service = false;
    for (const auto& [name, document] : svc_.Documents(kAnnaKey)) {
      if (document.xml.find("<app_data_sync") == std::string::npos) continue;
      if (document.xml.find("<patch") == std::string::npos) continue;
      on_the_service = true;
      TXMLNode read("~");
      ASSERT_TRUE(read.SetSource(document.xml));
      EXPECT_EQ(read.GetPathText("mm > note"), "45") << name;
      EXPECT_EQ(read.GetPathText("axe > patch"), "50") << name;
    }
    EXPECT_TRUE(on_the_service);
  }

#ifdef ORV_TEST_OUTPUT_DIR
  void Shot(const std::string& name) {
    Turns(4);
    fs::create_directories(ORV_TEST_OUTPUT_DIR);
    form_->grab().save(
        QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
  }
#endif

  // The scenario of the test below: A resets the ear course's history, later
  // recovers it; B's open course shows each after its sync.
  void ResetAndRecoveryShowOnTheOtherComputer();

  test::TestService svc_;
  THttpOptions saved_options_;
  // The clocks of the computers that have one of their own (one clock may
  // serve both).
  std::map<std::string, std::shared_ptr<ComputerClock>> clocks_;
  std::optional<ScopedClock> clock_;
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

// The learner erases her training data on this computer from the account
// page while course pages of hers are open: every page outside the home tab
// is closed before her folder goes (none could write a document of hers
// into it again), none stays open afterwards, and the folder stays gone.
// A chooses the metronome's sound first and syncs; B chooses its own first
// while B's sync writes A's choice (B's save waits for the end of the run).
// B's course file then holds one metronome sound, B's, and B's panel and
// course keep it; A's next sync brings B's there too, into A's open panel.
TEST_F(SyncedViewsTest, TheLaterChoiceOfSoundsStandsOnBothComputersWhenItsComputerSyncsFirst) {
  ExpectTheLaterChoiceEverywhere("bab");
}

TEST_F(SyncedViewsTest, TheLaterChoiceOfSoundsStandsOnBothComputersWhenItsComputerSyncsLast) {
  ExpectTheLaterChoiceEverywhere("aba");
}

TEST_F(SyncedViewsTest, AMetronomeChosenWhileTheSyncWritesTheOtherComputersIsOneChoice) {
  // The panel's list of drum sounds begins with the note 35.
  const auto choose = [](TOrvKVA* module, int note) {
    module->SettingsFrame->cbMetronome->setCurrentIndex(note - 35);
  };
  const auto open_settings = [this] { return OpenSpeedCourseSettings(); };
  const auto notes_in = [](const std::string& file) {
    std::vector<std::string> notes;
    const std::string text = LoadFileText(file);
    // Each "note" element's text, after its attributes (the stamp).
    for (size_t at = text.find("<note"); at != std::string::npos; at = text.find("<note", at + 1)) {
      const size_t from = text.find('>', at) + 1;
      notes.push_back(text.substr(from, text.find('<', from) - from));
    }
    return notes;
  };
  UseComputer("a");
  TOrvKVA* module = open_settings();
  ASSERT_NE(module, nullptr);
  choose(module, 40);
  ASSERT_EQ(KvaAdmin->GetMetronomeNote(), 40);
  Sync();

  UseComputer("b");
  module = open_settings();
  ASSERT_NE(module, nullptr);
  const std::string file = KvaAdmin->SyncData->FileName;
  ASSERT_TRUE(notes_in(file).empty()) << "B has chosen none yet";
  // B chooses once the run has begun (its progress page can cancel it).
  bool chosen = false;
  bool chosen_while_held = false;
  QTimer during_the_run;
  QObject::connect(&during_the_run, &QTimer::timeout, module, [&] {
    if (chosen || SyncProgressPage == nullptr || !SyncProgressPage->OnCancel) return;
    chosen = true;
    choose(module, 45);
    const std::vector<std::string> notes = notes_in(file);
    chosen_while_held = std::find(notes.begin(), notes.end(), "45") == notes.end();
  });
  during_the_run.start(0);
  Sync();
  during_the_run.stop();
  ASSERT_TRUE(chosen) << "the run ended before B chose";
  EXPECT_TRUE(chosen_while_held) << "B's choice was written while the sync held the folder";
  EXPECT_EQ(notes_in(file), std::vector<std::string>{"45"}) << LoadFileText(file);
  module = BackToSpeedCourse();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(KvaAdmin->GetMetronomeNote(), 45);
  EXPECT_EQ(module->SettingsFrame->cbMetronome->currentIndex(), 45 - 35);
  Sync();

  UseComputer("a");
  module = open_settings();
  ASSERT_NE(module, nullptr);
  Sync();
  module = BackToSpeedCourse();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(notes_in(KvaAdmin->SyncData->FileName), std::vector<std::string>{"45"});
  EXPECT_EQ(KvaAdmin->GetMetronomeNote(), 45);
  EXPECT_EQ(module->SettingsFrame->cbMetronome->currentIndex(), 45 - 35)
      << "A's panel, open across the sync, shows B's choice";
  // A's next choice in the panel (another instrument) keeps B's metronome.
  module->SettingsFrame->cbInstruments->setCurrentIndex(30);
  EXPECT_EQ(notes_in(KvaAdmin->SyncData->FileName), std::vector<std::string>{"45"});
}

TEST_F(SyncedViewsTest, TheAccountPagesEraseClosesEveryOpenPageBeforeTheFolderGoes) {
  UseComputer("b");
  ASSERT_NE(OpenEarCourse(), nullptr);
  ASSERT_NE(OpenSpeedCourse(), nullptr);
  const std::string folder = OrvAdmin->GetUserFolder();
  ASSERT_TRUE(fs::exists(folder));
  const auto outside_home = [] {
    std::vector<TOrvFrame*> frames;
    for (TOrvFrame* frame : FrameList.Frames()) {
      if (frame != HomeModule && (HomeModule == nullptr || !HomeModule->isAncestorOf(frame)))
        frames.push_back(frame);
    }
    return frames;
  };
  std::vector<QPointer<TOrvFrame>> open;
  std::vector<std::string> closed_after_the_folder;
  QObject watching;  // goes first: no call reaches the list after the test
  for (TOrvFrame* frame : outside_home()) {
    open.emplace_back(frame);
    const std::string name = frame->metaObject()->className();
    QObject::connect(frame, &QObject::destroyed, &watching,
                     [&closed_after_the_folder, folder, name] {
                       if (!fs::exists(folder)) closed_after_the_folder.push_back(name);
                     });
  }
  ASSERT_GE(open.size(), 2u) << "both courses' pages are open";

  OrvAdmin->ShowHomeItem(kHomeAccount);
  Turns(8);
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  ASSERT_NE(home, nullptr);
  auto* account = dynamic_cast<TOrvHomeAccount*>(home->Page(kHomeAccount));
  ASSERT_NE(account, nullptr);
  ScopedAnsweringDialogs dialogs;
  dialogs->answers.push_back(AskAnswer::Yes);
  ASSERT_TRUE(account->ExecuteCommand("account_status:wipe"));
  ASSERT_FALSE(OrvAdmin->IsLoggedIn());
  EXPECT_FALSE(fs::exists(folder));
  for (const QPointer<TOrvFrame>& frame : open) EXPECT_TRUE(frame.isNull()) << "still open";
  EXPECT_TRUE(closed_after_the_folder.empty()) << closed_after_the_folder.front();
  EXPECT_TRUE(outside_home().empty());
  EXPECT_EQ(OrvAdmin->GetTabCount(), 1);
  Turns(10);
  EXPECT_FALSE(fs::exists(folder)) << "written again after the erase";
}

// A resets the ignored history of the ear course, later recovers it, and
// syncs each time; B's window was opened before B's sync, its settings page
// showing. B's course shows each change after the sync: the recovery link,
// the levels as the history now counts them; and B's next pass is counted
// from the reset, not from what B's page held before the sync.
TEST_F(SyncedViewsTest, TheOpenEarCourseShowsAResetOrRecoveryOfTheOtherComputerAfterASync) {
  ResetAndRecoveryShowOnTheOtherComputer();
}

// The same while both computers' clocks stand still in one second: every
// pass, reset and recovery of either computer falls into it, and each still
// counts after what its computer had seen.
TEST_F(SyncedViewsTest, AResetOrRecoveryInTheSameSecondAsTheOtherComputersPassesShowsAfterASync) {
  double now = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, now));
  const auto clock = std::make_shared<ComputerClock>(now);
  clocks_ = {{"a", clock}, {"b", clock}};
  ResetAndRecoveryShowOnTheOtherComputer();
}

void SyncedViewsTest::ResetAndRecoveryShowOnTheOtherComputer() {
  // The note-on-chord exercise, the one with a settings page.
  const auto chord_trainer = [](TOrvBOLU* module) {
    TEnvelopeTrainer* trainer = module->Frames[kBoluNoc]->Trainer();
    trainer->Prepare(false);
    return trainer;
  };
  const auto settings_page = [](TEnvelopeTrainer* trainer) {
    auto* viewer = dynamic_cast<THtmlTrainerPageView*>(trainer->SettingsViewer);
    return viewer != nullptr && viewer->View() != nullptr ? viewer->View()->DocumentSource()
                                                          : std::string();
  };
  const auto offers_recovery = [&](TEnvelopeTrainer* trainer) {
    return settings_page(trainer).find("restore_history") != std::string::npos;
  };
  // B's window, started before its sync, showing its course's settings page.
  const auto open_b = [&] {
    UseComputer("b");
    TOrvBOLU* module = OpenEarCourse();
    EXPECT_NE(module, nullptr);
    TEnvelopeTrainer* trainer = chord_trainer(module);
    trainer->SetMode(tmSettings);
    Turns(3);
    EXPECT_NE(settings_page(trainer).find("reset_history"), std::string::npos);
    return module;
  };

  // A passes the first level; both computers have it.
  UseComputer("a");
  TOrvBOLU* module = OpenEarCourse();
  ASSERT_NE(module, nullptr);
  TEnvelopeTrainer* trainer = chord_trainer(module);
  ASSERT_GT(trainer->GetEdges()->Count(), 0);
  trainer->GetEdges()->GetEdge(0)->SetState("pass");
  Sync();
  UseComputer("b");
  Sync();

  // A resets the history.
  UseComputer("a");
  trainer = chord_trainer(OpenEarCourse());
  ASSERT_TRUE(trainer->GetEdges()->GetEdge(0)->IsPassed());
  ASSERT_TRUE(trainer->ResetHistory());
  Sync();
  module = open_b();
  trainer = chord_trainer(module);
  ASSERT_TRUE(trainer->GetEdges()->GetEdge(0)->IsPassed()) << "before B's sync";
  ASSERT_FALSE(offers_recovery(trainer));
  Sync();
  ASSERT_EQ(OpenEarCourse(), module) << "the same tab, not a new one";
  trainer = chord_trainer(module);
  EXPECT_TRUE(trainer->History->IsResetRequested());
  EXPECT_TRUE(offers_recovery(trainer)) << settings_page(trainer);
  TEdge* edge = trainer->GetEdges()->GetEdge(0);
  EXPECT_FALSE(edge->IsPassed()) << "the reset, after B's sync";
  // B's next pass counts from the reset.
  edge->SetState("pass");
  EXPECT_EQ(edge->GetStatusText(), "pass");
  Sync();
  UseComputer("a");
  Sync();
  trainer = chord_trainer(OpenEarCourse());
  EXPECT_TRUE(trainer->History->IsResetRequested()) << "B wrote no earlier state back";
  EXPECT_EQ(trainer->GetEdges()->GetEdge(0)->GetStatusText(), "pass");

  // A recovers the ignored history.
  ASSERT_TRUE(trainer->RestoreHistory());
  Sync();
  module = open_b();
  trainer = chord_trainer(module);
  ASSERT_TRUE(offers_recovery(trainer)) << "before B's sync";
  Sync();
  ASSERT_EQ(OpenEarCourse(), module) << "the same tab, not a new one";
  trainer = chord_trainer(module);
  EXPECT_FALSE(trainer->History->IsResetRequested());
  EXPECT_FALSE(offers_recovery(trainer)) << settings_page(trainer);
  Shot("synced_ear_recovery_b");
}

// A resets the ear course's history and syncs; B syncs, recovers what the
// reset ignored and syncs; A, without a sync since, passes the first level
// and resets again, then syncs. After B's sync the second reset is in force
// on both: the level counts as not passed and each offers the recovery.
TEST_F(SyncedViewsTest, AResetAskedForAgainAfterTheOtherComputersRecoveryIsInForceOnBoth) {
  double now = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, now));
  clocks_ = {{"a", std::make_shared<ComputerClock>(now)},
             {"b", std::make_shared<ComputerClock>(now)}};
  ComputerClock& clock_a = *clocks_["a"];
  ComputerClock& clock_b = *clocks_["b"];
  FirstLevelPassedOnBoth();
  if (HasFatalFailure()) return;

  clock_a.Advance(60);
  UseComputer("a");
  ASSERT_TRUE(ChordTrainer()->ResetHistory());
  Sync();
  clock_b.Advance(120);
  UseComputer("b");
  Sync();
  TEnvelopeTrainer* trainer = ChordTrainer();
  ASSERT_TRUE(trainer->History->IsResetRequested());
  ASSERT_TRUE(trainer->RestoreHistory());
  ASSERT_TRUE(trainer->GetEdges()->GetEdge(0)->IsPassed()) << "recovered on B";
  Sync();

  clock_a.Advance(180);
  UseComputer("a");
  trainer = ChordTrainer();
  ASSERT_TRUE(trainer->History->IsResetRequested()) << "A has not synced since its reset";
  trainer->GetEdges()->GetEdge(0)->SetState("pass");
  ASSERT_TRUE(trainer->ResetHistory());
  Sync();
  for (const char* computer : {"b", "a"}) {
    SCOPED_TRACE(computer);
    UseComputer(computer);
    Sync();
    trainer = ChordTrainer();
    EXPECT_TRUE(trainer->History->IsResetRequested());
    EXPECT_FALSE(trainer->GetEdges()->GetEdge(0)->IsPassed()) << "nothing before the reset counts";
  }
}

// B's clock stands behind A's: by 2 minutes, or by 6 hours (another time
// zone). A resets the ear course's history and syncs; B syncs, its course
// shows the reset, and B passes the first level 30 s later by its clock: the
// pass counts on B when its course reads its history again and, after the
// syncs, on A.
class ClockBehindTest : public SyncedViewsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClockBehindTest, APassAfterTheSyncedResetCountsOnBoth) {
  double now = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, now));
  clocks_ = {{"a", std::make_shared<ComputerClock>(now)},
             {"b", std::make_shared<ComputerClock>(now - GetParam() / 86400.0)}};
  ComputerClock& clock_a = *clocks_["a"];
  ComputerClock& clock_b = *clocks_["b"];
  FirstLevelPassedOnBoth();
  if (HasFatalFailure()) return;

  clock_a.Advance(60);
  UseComputer("a");
  ASSERT_TRUE(ChordTrainer()->ResetHistory());
  Sync();
  UseComputer("b");
  Sync();
  TEnvelopeTrainer* trainer = ChordTrainer();
  ASSERT_TRUE(trainer->History->IsResetRequested());
  ASSERT_FALSE(trainer->GetEdges()->GetEdge(0)->IsPassed()) << "the reset shows on B";
  clock_b.Advance(30);
  trainer->GetEdges()->GetEdge(0)->SetState("pass");
  trainer->Prepare(true);
  EXPECT_TRUE(trainer->GetEdges()->GetEdge(0)->IsPassed()) << "B's pass, read again on B";
  Sync();
  UseComputer("a");
  Sync();
  trainer = ChordTrainer();
  EXPECT_TRUE(trainer->History->IsResetRequested());
  EXPECT_TRUE(trainer->GetEdges()->GetEdge(0)->IsPassed()) << "B's pass, on A";
}

INSTANTIATE_TEST_SUITE_P(SyncedViews, ClockBehindTest, ::testing::Values(120, 6 * 3600),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 120 ? std::string("TwoMinutes")
                                                    : std::string("SixHours");
                         });

// Where a learner's history file of the ear course was cut (a full disk, a
// crash): right after <history>, inside the day's last lines, or inside
// <values>, which takes the whole day with it.
struct HistoryCut {
  const char* name;
  const char* after;  // the file is cut after the last occurrence of this
  int extra;          // characters kept beyond it
};

class CutHistoryTest : public SyncedViewsTest, public ::testing::WithParamInterface<HistoryCut> {
 protected:
  // The answers the Lines trainer of the open ear course writes to its
  // history, each the course's own line of an edge's answer.
  static void Answer(TOrvBOLU* module, const std::vector<std::string>& marks) {
    TEnvelopeTrainer* trainer = module->Frames[kBoluLines]->Trainer();
    ASSERT_NE(trainer, nullptr);
    trainer->Prepare(false);
    ASSERT_GT(trainer->GetEdges()->Count(), 0);
    const std::string key = trainer->GetEdges()->GetEdge(0)->GetEdgeKey();
    for (const std::string& mark : marks) {
      trainer->History->SetString("last_" + key, mark);
      ASSERT_TRUE(trainer->History->AddEntry("E" + key + "Y" + mark, false, true));
    }
  }

  // The history files of the ear course on Computer: its own and those a
  // sync brought from the other computer.
  static std::vector<std::string> HistoryFiles(const std::string& computer) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(ComputerFolder(computer))) {
      const std::string path = entry.path().string();
      if (entry.path().extension() == ".sync" && path.find("/bak") == std::string::npos &&
          LoadFileText(path).find("<history>") != std::string::npos)
        files.push_back(path);
    }
    return files;
  }
  // The history file on Computer that holds the answer Mark.
  static std::string FileWith(const std::string& computer, const std::string& mark) {
    for (const std::string& file : HistoryFiles(computer))
      if (Marks(LoadFileText(file)).count(mark) != 0) return file;
    return {};
  }
  // The answers of every history file on Computer.
  static std::multiset<std::string> AllMarks(const std::string& computer) {
    std::multiset<std::string> marks;
    for (const std::string& file : HistoryFiles(computer)) marks.merge(Marks(LoadFileText(file)));
    return marks;
  }

  // The marks of every answer a history text holds ("Y" + mark at a line's end).
  static std::multiset<std::string> Marks(const std::string& text) {
    std::multiset<std::string> marks;
    size_t at = 0;
    while ((at = text.find('=', at)) != std::string::npos) {
      const size_t end = text.find_first_of("\n<", at);
      const std::string line = text.substr(at + 1, end - at - 1);
      const size_t y = line.rfind('Y');
      if (line.starts_with("E") && y != std::string::npos)
        marks.insert(TrimText(line.substr(y + 1)));
      at = end;
    }
    return marks;
  }
};

TEST_P(CutHistoryTest, EveryAnswerReachesBothComputersAndTheServiceThroughTheRepair) {
  const HistoryCut& cut = GetParam();
  // A answers and syncs, B answers and syncs: each computer's answers are on
  // the service and on the other computer. A answers twice more and closes.
  UseComputer("a");
  TOrvBOLU* module = OpenEarCourse();
  ASSERT_NE(module, nullptr);
  Answer(module, {"a1", "a2", "a3", "a4"});
  Sync();
  UseComputer("b");
  module = OpenEarCourse();
  ASSERT_NE(module, nullptr);
  Answer(module, {"b1", "b2"});
  Sync();
  UseComputer("a");
  module = OpenEarCourse();
  ASSERT_NE(module, nullptr);
  Sync();
  Answer(module, {"a5", "a6"});
  CloseWindow();

  // A's own file is cut while the program is closed.
  const std::string file = FileWith("a", "a6");
  ASSERT_FALSE(file.empty());
  const std::string whole = LoadFileText(file);
  const size_t at = whole.rfind(cut.after);
  ASSERT_NE(at, std::string::npos) << whole;
  ASSERT_TRUE(SaveFileText(whole.substr(0, at + std::string(cut.after).size() + cut.extra), file));
  const std::multiset<std::string> survived = Marks(LoadFileText(file));

  // A starts again (the repair), answers twice and syncs; then B and A sync
  // twice each.
  UseComputer("a");
  module = OpenEarCourse();
  ASSERT_NE(module, nullptr);
  Answer(module, {"n1", "n2"});
  Sync();
  for (int round = 0; round < 2; ++round) {
    UseComputer("b");
    Sync();
    UseComputer("a");
    Sync();
  }
  CloseWindow();

  std::multiset<std::string> expected = {"a1", "a2", "a3", "a4", "b1", "b2", "n1", "n2"};
  for (const std::string& mark : {"a5", "a6"})
    if (survived.count(mark) != 0) expected.insert(mark);
  EXPECT_EQ(AllMarks("a"), expected) << "A";
  EXPECT_EQ(AllMarks("b"), expected) << "B";
  std::multiset<std::string> on_service;
  for (const auto& [path, document] : svc_.Documents(kAnnaKey))
    if (document.xml.find("<history>") != std::string::npos) on_service.merge(Marks(document.xml));
  EXPECT_EQ(on_service, expected) << "the service";
}

// A's history file is cut while the program runs, after answers not yet
// synced: the next answer meets the cut, and what the program wrote before
// comes back with the repair. After both computers sync, every answer stands
// once on A, on B and on the service.
TEST_P(CutHistoryTest, EveryAnswerOfARunningProgramReachesBothComputersAndTheService) {
  const HistoryCut& cut = GetParam();
  UseComputer("a");
  TOrvBOLU* module = OpenEarCourse();
  ASSERT_NE(module, nullptr);
  Answer(module, {"a1", "a2", "a3", "a4"});
  Sync();
  UseComputer("b");
  module = OpenEarCourse();
  ASSERT_NE(module, nullptr);
  Answer(module, {"b1", "b2"});
  Sync();
  UseComputer("a");
  module = OpenEarCourse();
  ASSERT_NE(module, nullptr);
  Sync();
  Answer(module, {"a5", "a6"});

  const std::string file = FileWith("a", "a6");
  ASSERT_FALSE(file.empty());
  const std::string whole = LoadFileText(file);
  const size_t at = whole.rfind(cut.after);
  ASSERT_NE(at, std::string::npos) << whole;
  ASSERT_TRUE(SaveFileText(whole.substr(0, at + std::string(cut.after).size() + cut.extra), file));

  Answer(module, {"n1", "n2"});
  Sync();
  for (int round = 0; round < 2; ++round) {
    UseComputer("b");
    Sync();
    UseComputer("a");
    Sync();
  }
  CloseWindow();

  const std::multiset<std::string> expected = {"a1", "a2", "a3", "a4", "a5",
                                               "a6", "b1", "b2", "n1", "n2"};
  EXPECT_EQ(AllMarks("a"), expected) << "A";
  EXPECT_EQ(AllMarks("b"), expected) << "B";
  std::multiset<std::string> on_service;
  for (const auto& [path, document] : svc_.Documents(kAnnaKey))
    if (document.xml.find("<history>") != std::string::npos) on_service.merge(Marks(document.xml));
  EXPECT_EQ(on_service, expected) << "the service";
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutHistoryTest,
                         ::testing::Values(HistoryCut{"RightAfterHistory", "<history>", 0},
                                           HistoryCut{"InsideTheDaysLastLine", "Ya6", -2},
                                           HistoryCut{"InsideValues", "<values>", 6}),
                         [](const ::testing::TestParamInfo<HistoryCut>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace orv
