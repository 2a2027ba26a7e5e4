// The tuner page alone over a temporary "user.cfg" with a recording
// synthesiser on a manual clock, with the real synthesiser rendered offline,
// and in the real main window as a learner reaches it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "drawing/NumberSpinner.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Timer.h"
#include "instruments/VKeyboard2.h"
#include "instruments/pages/HomeTuner.h"
#include "instruments/pages/TunerSettings.h"
#include "platform/AudioOutput.h"
#include "platform/CommandEvent.h"
#include "shell/DataFolders.h"
#include "sound/AudioVolume.h"
#include "sound/BassSynth.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/RecordingSynth.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// The velocity of a reference tone.
constexpr int kOn = TOrvHomeTuner::kVelocity;

using test::TRecordedEvent;

// The tuner's settings over a "user.cfg" of the test's own, through the same
// accessors the administrator uses.
class FileTunerSettings : public TTunerSettings {
 public:
  // Opening through Reopen gives the first start and later ones the same path: the file is read
  // into a new config object each time.
  explicit FileTunerSettings(const fs::path& file) : file_(file.string()) { Reopen(); }

  // Reads the file anew, as the next start of the program would.
  void Reopen() {
    // The old object is destroyed before the new one is built. The assignment alone would
    // construct the new one first, so that two objects over the same file would be alive at once.
    config_.reset();
    config_ = std::make_unique<TOrvUserDataLocal>(file_);
  }
  TOrvUserDataLocal& Config() { return *config_; }

  // The orv:: prefix is needed here and in the accessors below: inside the class the member of the
  // same name hides the free function that takes the config.
  bool GetConcertPitch() const override { return orv::GetConcertPitch(*config_); }
  void SetConcertPitch(bool value) override {
    Store([&] { orv::SetConcertPitch(*config_, value); });
  }
  int GetTuningSemitones() const override { return orv::GetTuningSemitones(*config_); }
  void SetTuningSemitones(int value) override {
    Store([&] { orv::SetTuningSemitones(*config_, value); });
  }
  int GetTuningCents() const override { return orv::GetTuningCents(*config_); }
  void SetTuningCents(int value) override {
    Store([&] { orv::SetTuningCents(*config_, value); });
  }
  void ApplyTuning() override {
    // Only explicit requests to apply are counted. The setters save without touching this number,
    // so a test can tell storing a tuning from applying it.
    ++ApplyCount;
    orv::ApplyTuning(*config_);
  }
  std::string GetOption(std::string_view name) const override { return config_->GetOption(name); }
  void SetOption(std::string_view name, std::string_view value) override {
    // Goes through Store like the tuning setters, so an option is in the file as soon as the call
    // returns and survives a Reopen.
    Store([&] { config_->SetOption(name, value); });
  }

  int ApplyCount = 0;

 private:
  // Runs the change on the config in memory and then saves the whole file. The order matters:
  // saving first would leave the file one change behind, and Reopen would lose the last value.
  template <class F>
  void Store(F change) {
    change();
    config_->Save("\t");
  }

  std::string file_;
  std::unique_ptr<TOrvUserDataLocal> config_;
};

// Opens the tuner page on its own, with time, settings and synthesiser under the test's control. A
// test stores its settings first, opens the page, then drives it with clicks and TickAfter and
// reads what the synthesiser recorded.
class TunerPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a folder named after itself, emptied first, so that no "user.cfg" left by an
    // earlier run can supply stored values.
    const auto folder = test::TestHome() / "tuner" /
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    settings_ = std::make_unique<FileTunerSettings>(folder / "user.cfg");
    // The page finds its settings through this pointer, which does not own them, so it must be set
    // before a page is opened.
    SetTunerSettings(settings_.get());
  }
  void TearDown() override {
    // The page goes first, then the shared pointer, then the settings object, so neither the page
    // nor the pointer outlives what it refers to.
    ClosePage();
    SetTunerSettings(nullptr);
    settings_.reset();
  }

  // Replaces a page that is already open, so a loop can call it once per case. The synthesiser is
  // set before the page is shown. With null, the render tests below expect the sound to come from
  // TheSynth.
  TOrvHomeTuner* OpenPage(TCourseSynth* synth) {
    ClosePage();
    page_ = TOrvHomeTuner::CreateTuner(nullptr);
    page_->Synth = synth;
    page_->resize(1000, 760);
    page_->show();
    QCoreApplication::processEvents();
    return page_;
  }
  // Does nothing when no page is open. The page is given up through ReleaseFrame, and the pointer
  // is cleared so that a second call cannot reach it again.
  void ClosePage() {
    if (page_ != nullptr) page_->ReleaseFrame();
    page_ = nullptr;
  }
  // Writes the file behind the page's back and applies nothing, so it has to come before OpenPage
  // and leaves ApplyCount as it was.
  void Store(bool concert, int semitones, int cents) {
    settings_->SetConcertPitch(concert);
    settings_->SetTuningSemitones(semitones);
    settings_->SetTuningCents(cents);
  }
  // The click lands 1/2 + 1/3 = 5/6 of the way down the key, where a white key is not covered by
  // its black neighbours. A failed assertion here leaves only this helper, not the calling test.
  void ClickKey(int note) {
    TVKeyboard2* keyboard = page_->KeyboardView();
    ASSERT_NE(keyboard, nullptr);
    QTest::mouseClick(
        keyboard, Qt::LeftButton, Qt::NoModifier,
        keyboard->KeyRect(note).center() + QPoint(0, keyboard->KeyRect(note).height() / 3));
  }
  // The notes sent on the channel: (key, velocity) in order.
  std::vector<std::pair<int, int>> Notes() const {
    std::vector<std::pair<int, int>> notes;
    // A velocity of 0 is the end of a note, so a complete note gives two pairs, such as {60, kOn}
    // and {60, 0}. The channel is checked here for each caller.
    for (const TRecordedEvent& e : synth_.OfKind("note")) {
      EXPECT_EQ(e.channel, TOrvHomeTuner::kChannel);
      notes.emplace_back(e.key, e.value);
    }
    return notes;
  }
  // Moves the manual clock and then fires the timer by hand, so the handler sees the new time and
  // no test waits in real time. TickAfter(0) is a tick at the present moment.
  void TickAfter(int64_t ms) {
    clock_.Advance(ms);
    page_->Timer1->Fire();
  }

  // Must stay declared before scoped_, which is built from it and, as members go in reverse order,
  // is destroyed before it.
  ManualClock clock_;
  ScopedClock scoped_{clock_};
  test::TRecordingSynth synth_;
  std::unique_ptr<FileTunerSettings> settings_;
  TOrvHomeTuner* page_ = nullptr;
};

TEST(A4Frequency, FollowsTheOffsetInSemitonesAndCents) {
  struct Case {
    int semitones, cents;
    const char* text;
  };
  // The texts follow 440 * 2^((100 * semitones + cents) / 1200). For -1 and +30 the offset is -70
  // cents, which gives 422.56.
  for (const Case c : {Case{-1, 30, "422.56"}, Case{1, 0, "466.16"}, Case{0, -50, "427.47"},
                       Case{0, 0, "440.00"}, Case{-5, -50, "320.24"}, Case{5, 50, "604.54"}}) {
    EXPECT_EQ(A4FrequencyText(c.semitones, c.cents), c.text) << c.semitones << "/" << c.cents;
  }
}

TEST_F(TunerPageTest, StoredUserOffsetShowsItsFrequencyAndConcertPitchDisablesTheTrackBars) {
  struct Case {
    int semitones, cents;
    const char* user_caption;
    const char* a4_caption;
    const char* semitones_text;
    const char* cents_text;
  };
  // Positive offsets carry a plus sign and zero has none. With no offset the button reads "440 Hz"
  // while the mode's caption keeps its two decimals.
  for (const Case c : {Case{-1, 30, "Custom: 422.56 Hz", "422.56 Hz", "-1", "+30"},
                       Case{1, 0, "Custom: 466.16 Hz", "466.16 Hz", "+1", "0"},
                       Case{0, -50, "Custom: 427.47 Hz", "427.47 Hz", "0", "-50"},
                       Case{0, 0, "Custom: 440.00 Hz", "440 Hz", "0", "0"}}) {
    Store(false, c.semitones, c.cents);
    OpenPage(&synth_);
    EXPECT_TRUE(page_->cbxTunerModeUser->isChecked());
    EXPECT_EQ(page_->cbxTunerModeUser->text().toStdString(), c.user_caption);
    EXPECT_EQ(page_->btnA4->text().toStdString(), c.a4_caption);
    EXPECT_EQ(page_->lbSemitonesValue->text().toStdString(), c.semitones_text);
    EXPECT_EQ(page_->lbCentsValue->text().toStdString(), c.cents_text);
    EXPECT_TRUE(page_->tbSemitones->isEnabled());
    EXPECT_TRUE(page_->tbCents->isEnabled());
  }

  // An offset is stored along with concert pitch to show that it is kept but not used: the button
  // stays at 440 Hz although the track bar stands at 2.
  Store(true, 2, 10);
  OpenPage(&synth_);
  EXPECT_TRUE(page_->cbxTunerModeCP->isChecked());
  EXPECT_FALSE(page_->tbSemitones->isEnabled());
  EXPECT_FALSE(page_->tbCents->isEnabled());
  EXPECT_EQ(page_->btnA4->text().toStdString(), "440 Hz");
  EXPECT_EQ(page_->tbSemitones->value(), 2) << "the stored offset waits for the user mode";
  EXPECT_EQ(page_->lbCentsTitle->palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(settings_->ApplyCount, 0) << "opening the page changes no tuning";

  // The user mode and a track bar move are stored at once and applied.
  page_->cbxTunerModeUser->click();
  EXPECT_TRUE(page_->tbSemitones->isEnabled());
  EXPECT_EQ(page_->lbCentsTitle->palette().color(QPalette::WindowText), QColor(Qt::black));
  // The stored 2 semitones and 10 cents now count: 440 * 2^(210 / 1200) = 496.74.
  EXPECT_EQ(page_->btnA4->text().toStdString(), "496.74 Hz");
  page_->tbSemitones->setValue(-1);
  // Reading the file again proves that the changes were saved, not merely held in memory. The
  // cents were never moved and keep their 10.
  settings_->Reopen();
  EXPECT_FALSE(settings_->GetConcertPitch());
  EXPECT_EQ(settings_->GetTuningSemitones(), -1);
  EXPECT_EQ(settings_->GetTuningCents(), 10);
  // One call for the click on the user mode and one for the track bar move.
  EXPECT_EQ(settings_->ApplyCount, 2);
  EXPECT_EQ(page_->lbSemitonesValue->text().toStdString(), "-1");
}

TEST_F(TunerPageTest, RepetitionOfThreePlaysThreeNotesOfFiveSecondsThenFallsSilent) {
  OpenPage(&synth_);
  ASSERT_TRUE(page_->AutoRep->Disabled()) << "repetition is off by default";
  EXPECT_EQ(page_->AutoRep->Number(), 3);
  // Switching repetition on stores both the switch and the count, even though the count itself was
  // not changed.
  page_->AutoRep->SetDisabled(false);
  EXPECT_EQ(settings_->GetOption("TuningRep"), "1");
  EXPECT_EQ(settings_->GetOption("TuningReps"), "3");

  ClickKey(60);
  // The queue holds one char per note still to be played, its value being the key number. Right
  // after the click all three are waiting.
  EXPECT_EQ(page_->NoteQueue(), std::string(3, char(60)));
  EXPECT_TRUE(page_->Timer1->Enabled());
  EXPECT_EQ(synth_.PlayCount, 1);
  // The click selects program 0 and full volume on the tuner's channel once, not once per
  // repetition.
  ASSERT_EQ(synth_.OfKind("program").size(), 1u);
  EXPECT_EQ(synth_.OfKind("program")[0].channel, 15);
  EXPECT_EQ(synth_.OfKind("program")[0].value, 0);
  ASSERT_EQ(synth_.OfKind("volume_now").size(), 1u);
  EXPECT_EQ(synth_.OfKind("volume_now")[0].channel, 15);
  EXPECT_EQ(synth_.OfKind("volume_now")[0].value, 127);

  // The first tick takes a note from the queue without any time having passed, so the times below
  // count from here.
  TickAfter(0);
  EXPECT_EQ(Notes(), (std::vector<std::pair<int, int>>{{60, kOn}}));
  EXPECT_EQ(page_->KeyboardView()->GetKeyMark(60), TOrvHomeTuner::kMark);
  // The steps add up to 4399, 4400, 4999 and 5000 ms, testing the last moment before each change
  // and the change itself.
  TickAfter(4399);
  EXPECT_EQ(page_->KeyboardView()->GetKeyMark(60), TOrvHomeTuner::kMark);
  TickAfter(1);
  EXPECT_EQ(page_->KeyboardView()->GetKeyMark(60), 0) << "the mark goes at 4.4 s";
  EXPECT_EQ(page_->SoundingNote(), 60) << "the note still sounds";
  TickAfter(599);
  EXPECT_EQ(Notes().size(), 1u);
  TickAfter(1);
  // The tick at 5 s ends the old note before it starts the next. In the other order, the end would
  // cut off the new note on the same key.
  EXPECT_EQ(Notes(), (std::vector<std::pair<int, int>>{{60, kOn}, {60, 0}, {60, kOn}}));
  TickAfter(5000);
  TickAfter(5000);
  EXPECT_EQ(Notes(), (std::vector<std::pair<int, int>>{
                         {60, kOn}, {60, 0}, {60, kOn}, {60, 0}, {60, kOn}, {60, 0}}));
  // Zero stands for no note sounding. The third note ended at 15 s with the queue empty, so
  // nothing followed it.
  EXPECT_EQ(page_->SoundingNote(), 0);
  EXPECT_TRUE(page_->NoteQueue().empty());
  EXPECT_EQ(page_->KeyboardView()->GetKeyMark(60), 0);
  TickAfter(20000);
  EXPECT_EQ(Notes().size(), 6u) << "silent after the third note";

  // Without repetition a click plays the key once.
  page_->AutoRep->SetDisabled(true);
  EXPECT_EQ(settings_->GetOption("TuningRep"), "0");
  // Forgets the six events of the repeated notes, so that Notes() shows only what the next click
  // causes.
  synth_.Events.clear();
  ClickKey(64);
  // The first tick starts the note and the second ends it. The other three would show further
  // notes if repetition were still active.
  for (int i = 0; i < 5; ++i) TickAfter(5000);
  EXPECT_EQ(Notes(), (std::vector<std::pair<int, int>>{{64, kOn}, {64, 0}}));
}

TEST_F(TunerPageTest, StoredRepeatCountBelowTwoStartsTheSpinnerAtThree) {
  struct Case {
    const char* repeat;
    const char* reps;
    bool disabled;
    int number;
  };
  // A count of 1, an empty one and one that is not a number become 3, while 5 and 7 are taken as
  // they are. Only "1" switches repetition on; "0" and an empty option leave it off.
  for (const Case c : {Case{"1", "1", false, 3}, Case{"0", "5", true, 5}, Case{"1", "7", false, 7},
                       Case{"", "", true, 3}, Case{"1", "x", false, 3}}) {
    settings_->SetOption("TuningRep", c.repeat);
    settings_->SetOption("TuningReps", c.reps);
    OpenPage(&synth_);
    EXPECT_EQ(page_->AutoRep->Disabled(), c.disabled) << c.repeat << "/" << c.reps;
    EXPECT_EQ(page_->AutoRep->Number(), c.number) << c.repeat << "/" << c.reps;
    // The spinner may show 3 while the file still says "1" or "x": the corrected number must not
    // be written back just by opening the page.
    EXPECT_EQ(settings_->GetOption("TuningReps"), c.reps) << "loading stores nothing";
  }
}

TEST_F(TunerPageTest, CentsMoveKeepsTheNoteSoundingASemitoneMoveStopsIt) {
  Store(false, 0, 0);
  OpenPage(&synth_);
  ClickKey(57);
  TickAfter(0);
  ASSERT_EQ(page_->SoundingNote(), 57);
  // The counts are taken once the note sounds, so that whatever was sent to start it does not blur
  // the comparison.
  const int stops = synth_.StopCount;
  const size_t keys_off = synth_.OfKind("keys_off").size();

  page_->tbCents->setValue(20);
  EXPECT_EQ(page_->SoundingNote(), 57);
  EXPECT_EQ(synth_.StopCount, stops);
  EXPECT_EQ(synth_.OfKind("keys_off").size(), keys_off);
  EXPECT_EQ(settings_->GetTuningCents(), 20);

  // A semitone move ends the playing altogether: the synthesiser is stopped, the keys on the
  // tuner's channel are released, the timer is off and the key loses its mark.
  page_->tbSemitones->setValue(1);
  EXPECT_EQ(page_->SoundingNote(), 0);
  EXPECT_EQ(synth_.StopCount, stops + 1);
  EXPECT_EQ(synth_.OfKind("keys_off").size(), keys_off + 1);
  EXPECT_EQ(synth_.OfKind("keys_off").back().channel, 15);
  EXPECT_FALSE(page_->Timer1->Enabled());
  EXPECT_EQ(page_->KeyboardView()->GetKeyMark(57), 0);
}

TEST_F(TunerPageTest, A4ButtonSoundsUntilStopped) {
  OpenPage(&synth_);
  page_->btnA4->click();
  // The note is sent by the click itself. No tick has been fired, unlike with a key of the
  // keyboard.
  EXPECT_EQ(Notes(), (std::vector<std::pair<int, int>>{{69, kOn}}));
  EXPECT_EQ(page_->SoundingNote(), 69);
  EXPECT_FALSE(page_->Timer1->Enabled()) << "no timer: it sounds until stopped";
  EXPECT_EQ(page_->KeyboardView()->GetKeyMark(69), TOrvHomeTuner::kMark);
  EXPECT_EQ(synth_.Speed, 10000);

  page_->btnUtStop->click();
  EXPECT_EQ(page_->SoundingNote(), 0);
  EXPECT_EQ(page_->KeyboardView()->GetKeyMark(69), 0);
  ASSERT_FALSE(synth_.OfKind("keys_off").empty());
  EXPECT_EQ(synth_.OfKind("keys_off").back().channel, 15);
}

// ---- the real synthesiser ----

class TunerRenderTest : public TunerPageTest {
 protected:
  void SetUp() override {
    TunerPageTest::SetUp();
    // The output is freed both before this synthesiser is made and after it is gone, so no test
    // inherits an output from another.
    FreeBassOutput();
    synth_real_ = std::make_unique<TBassSynth2>(nullptr, test::SoundFontPath());
    TheSynth = synth_real_.get();
  }
  void TearDown() override {
    // The page is closed while its synthesiser still exists. The global pointer is then cleared
    // before the object is destroyed, so it never dangles.
    TunerPageTest::TearDown();
    TheSynth = nullptr;
    synth_real_.reset();
    FreeBassOutput();
  }
  // Starts the A4 and searches the offline rendering for its strongest frequency. The band from
  // 380 to 520 Hz holds both 440 and 466.16 but leaves out the octaves at 220 and 880.
  double RenderedA4() {
    page_->btnA4->click();
    const auto sound = test::RenderMs(1200);
    return test::PeakFrequency(sound, 200, 1000, 380, 520);
  }

  std::unique_ptr<TBassSynth2> synth_real_;
};

TEST_F(TunerRenderTest, A4SoundsAtConcertPitchAndASemitoneHigherForTheUser) {
  OpenPage(nullptr);
  // A semitone here is about 26 Hz, so a tolerance of 2.5 Hz cannot confuse the two tunings.
  EXPECT_NEAR(RenderedA4(), 440.0, 2.5);
  page_->cbxTunerModeUser->click();
  page_->tbSemitones->setValue(1);
  EXPECT_NEAR(RenderedA4(), 466.16, 2.5);
  // The track bar still stands at 1. Returning to concert pitch must drop the offset from the
  // sound all the same.
  page_->cbxTunerModeCP->click();
  EXPECT_NEAR(RenderedA4(), 440.0, 2.5);
  page_->btnUtStop->click();
  EXPECT_FALSE(synth_real_->IsPlaying());
}

// ---- the real main window ----

class TunerMainWindowTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The folder is chosen first, because the deletions below work on UsersFolder and DataFolder.
    // They make each test begin without stored users or configuration.
    ChooseDataFolder((test::TestHome() / "usr/lib/orv3/orv3").string());
    fs::remove_all(UsersFolder);
    DeleteFileIfExists(DataFolder + "config.xml");
  }
  void StartUp() { StartWindow(1300, 900); }
  TOrvHome* Home() const { return dynamic_cast<TOrvHome*>(HomeModule); }
  // Sends the keys to the native window, so they take the path of real shortcuts. The result is
  // null when the home module or its tuner page is not there, so callers assert on it before use.
  TOrvHomeTuner* OpenTunerByShortcut() {
    QTest::keyClick(form_->windowHandle(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    Turns(6);
    return Home() != nullptr ? dynamic_cast<TOrvHomeTuner*>(Home()->Page(kHomeTuner)) : nullptr;
  }
  void Shot(const std::string& name) { MainWindowTest::Shot("tuner_" + name); }
};

TEST_F(TunerMainWindowTest, ShortcutShowsTheTunerAndAClickedKeyPlaysThreeTimes) {
  StartUp();
  TOrvHomeTuner* tuner = OpenTunerByShortcut();
  ASSERT_NE(tuner, nullptr);
  EXPECT_TRUE(tuner->isVisible());
  EXPECT_EQ(Home()->CurrentCode(), kHomeTuner);
  EXPECT_TRUE(tuner->cbxTunerModeCP->isChecked());
  EXPECT_EQ(tuner->btnA4->text().toStdString(), "440 Hz");
  TVKeyboard2* keyboard = tuner->KeyboardView();
  ASSERT_NE(keyboard, nullptr);
  EXPECT_TRUE(keyboard->isVisible());
  EXPECT_EQ(keyboard->KeyLow(), 21);
  EXPECT_GT(keyboard->width(), 600);
  Shot("page");

  // The manual clock takes over only after the window has started and the page is open; the start
  // itself runs on the normal clock.
  ManualClock clock;
  ScopedClock scoped(clock);
  test::TRecordingSynth synth;
  tuner->Synth = &synth;
  // The learner ticks the repetition box of the spinner.
  const TRect box = tuner->AutoRep->CheckRect();
  QTest::mouseClick(tuner->AutoRep, Qt::LeftButton, Qt::NoModifier,
                    QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  ASSERT_FALSE(tuner->AutoRep->Disabled());
  // Read from the administrator's own user configuration, which shows that the page is connected
  // to it without any settings object from the test.
  EXPECT_EQ(OrvAdmin->UserConfig()->GetOption("TuningRep"), "1");

  QTest::mouseClick(keyboard, Qt::LeftButton, Qt::NoModifier,
                    keyboard->KeyRect(60).center() + QPoint(0, keyboard->KeyRect(60).height() / 3));
  // Ticks fall at 0, 5, 10 and 15 s: three start a note and the fourth ends the last one. The
  // picture is taken after the first tick, while the key is marked.
  for (int i = 0; i < 4; ++i) {
    tuner->Timer1->Fire();
    if (i == 0) Shot("playing");
    clock.Advance(5000);
  }
  int played = 0;
  for (const TRecordedEvent& e : synth.OfKind("note")) {
    EXPECT_EQ(e.channel, 15);
    EXPECT_EQ(e.key, 60);
    // Only events with the full velocity are starts; those with 0 end a note and would double the
    // count.
    if (e.value == TOrvHomeTuner::kVelocity) ++played;
  }
  EXPECT_EQ(played, 3);

  tuner->btnA4->click();
  EXPECT_EQ(synth.OfKind("note").back().key, 69);
  EXPECT_EQ(synth.OfKind("note").back().value, TOrvHomeTuner::kVelocity);
  tuner->btnUtStop->click();
  // The window outlives this local synthesiser, so the page must let go of it before the test
  // returns.
  tuner->Synth = nullptr;
}

TEST_F(TunerMainWindowTest, UserTuningIsStoredAndALaterNoteRendersASemitoneHigher) {
  StartUp();
  TOrvHomeTuner* tuner = OpenTunerByShortcut();
  ASSERT_NE(tuner, nullptr);
  // The page keeps its default here, so the note goes to the program's own synthesiser, which has
  // to exist.
  ASSERT_NE(TheSynth, nullptr);
  tuner->cbxTunerModeUser->click();
  tuner->tbSemitones->setValue(1);
  EXPECT_EQ(tuner->cbxTunerModeUser->text().toStdString(), "Custom: 466.16 Hz");
  Shot("user_tuning");

  // The device is closed so that the mixer renders here, offline.
  audio::CloseOutput();
  tuner->btnA4->click();
  const auto sound = test::RenderMs(1200);
  EXPECT_NEAR(test::PeakFrequency(sound, 200, 1000, 380, 520), 466.16, 2.5);
  tuner->btnUtStop->click();
  // Marked closed, so that the next start opens the device again.
  FreeBassOutput();

  // A new start over the same data folder keeps the tuning.
  RestartWindow(1300, 900);
  // The earlier pointer belonged to the window that was replaced, so the page must be fetched
  // again.
  tuner = OpenTunerByShortcut();
  ASSERT_NE(tuner, nullptr);
  EXPECT_TRUE(tuner->cbxTunerModeUser->isChecked());
  EXPECT_EQ(tuner->tbSemitones->value(), 1);
  EXPECT_EQ(tuner->btnA4->text().toStdString(), "466.16 Hz");
  EXPECT_TRUE(IsBassReady());
}

}  // namespace
}  // namespace orv
