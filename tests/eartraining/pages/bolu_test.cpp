// The ear course's parts below the window: the administrator's settings and
// channel volumes over a real data file, the training frame around the real
// melodic-line trainer on the recording synthesiser, and the drill controller
// on a manual clock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>
#include "eartraining/MelodicLineExercise.h"
#include "eartraining/Question.h"
#include "eartraining/pages/DrillController.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/HtmlTrainerPageView.h"
#include "eartraining/pages/TrainingEnvelopeFrame.h"
#include "foundation/xml/XmlFile.h"
#include "instruments/VKeyboard2.h"
#include "platform/Dialogs.h"
#include "shell/Frame.h"
#include "sound/NoteInputTool.h"
#include "sound/PitchInput.h"
#include "sound/clips/NoteClips.h"
#include "tests/eartraining/support/EarTestSupport.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/support/FakeShellAdmin.h"

namespace orv::test {
namespace {

// ---- administrator -----------------------------------------------------------

class TNotifiedOwner : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  // One pair for each notification, in order of arrival, so a test can check both the number of
  // calls and their values.
  std::vector<std::pair<int64_t, int64_t>> calls;
  int64_t Notify(QObject*, int64_t a, int64_t b) override {
    calls.emplace_back(a, b);
    return 0;
  }
};

class BoluAdminTest : public FileTest {
 protected:
  // The order matters: the base prepares the folder that Path uses, and the user folder and client
  // id are set before Create() opens the administrator's data.
  void SetUp() override {
    FileTest::SetUp();
    shell_admin_ = std::make_unique<test::FakeShellAdmin>();
    shell_admin_->user_folder = Path("user/");
    SetClientIdTextHook([] { return std::string("17"); });
    Create();
  }
  // The owner goes first, since closing it writes the settings and this still needs the shell
  // administrator and the client id.
  void TearDown() override {
    delete owner;
    SetClientIdTextHook({});
    shell_admin_.reset();
  }
  // The owner has no parent, so the test must delete it. Calling this again after a delete opens
  // the administrator anew on the saved file.
  void Create() {
    owner = new TNotifiedOwner(nullptr);
    admin = GetBoluAdmin(owner);
  }
  // Writes the text straight into the data file and bypasses the setters, which is how values
  // outside the range get in.
  void Set(const char* key, const std::string& value) {
    admin->GetDataFile()->FindPath(key)->SetText(value);
  }

  TNotifiedOwner* owner = nullptr;
  TboluAdmin* admin = nullptr;
  std::unique_ptr<test::FakeShellAdmin> shell_admin_;
};

TEST_F(BoluAdminTest, SettingsClampAndGiveTheChannelVolumes) {
  EXPECT_EQ(BoluAdmin, admin);
  EXPECT_EQ(admin->GetCourseCode(), "bolu_course");
  // Defaults: q = 65 * 127 / 100 = 82, balance 15 takes 12 off the chord.
  EXPECT_EQ(admin->GetChannelVolume(kBoluChordChannels), 70);
  EXPECT_EQ(admin->GetChannelVolume(kBoluNoteChannels), 82);
  // A number that is no known channel group gives silence, not an error.
  EXPECT_EQ(admin->GetChannelVolume(1234), 0);
  // The limits apply when a value is read: volumes to 0..100 and the balance to -50..50. A stored
  // value out of range therefore does no harm to the reader.
  struct Case {
    const char* key;
    const char* stored;
    int expected;
  } cases[] = {{"vol_q", "200", 100},
               {"vol_q", "-3", 0},
               {"vol_a", "101", 100},
               {"bal_noc", "-80", -50},
               {"bal_noc", "51", 50}};
  for (const Case& c : cases) {
    Set(c.key, c.stored);
    // The getter is chosen by key, and any other key falls through to the balance. A new setting
    // in the table needs its own branch here.
    const int read = std::string(c.key) == "vol_q"   ? admin->GetQuestionVolume()
                     : std::string(c.key) == "vol_a" ? admin->GetAnswerVolume()
                                                     : admin->GetChordBalance();
    EXPECT_EQ(read, c.expected) << c.key << "=" << c.stored;
  }
  // The cases above left the question volume stored as -3, which reads as 0. The balance rows need
  // the default 65 back to get their 82.
  Set("vol_q", "65");
  // A positive balance lowers the chord and a negative one the note; the other side keeps the full
  // 82. At either end the loss is 82 * 50 / 100 = 41.
  struct Balance {
    int balance, chord, note;
  } balances[] = {{0, 82, 82}, {50, 82 - 41, 82}, {-50, 82, 82 - 41}};
  for (const Balance& b : balances) {
    Set("bal_noc", std::to_string(b.balance));
    EXPECT_EQ(admin->GetChannelVolume(kBoluChordChannels), b.chord) << b.balance;
    EXPECT_EQ(admin->GetChannelVolume(kBoluNoteChannels), b.note) << b.balance;
  }
}

TEST_F(BoluAdminTest, SubCourseByName) {
  EXPECT_EQ(admin->GetActiveModule(), 0);  // missing
  Set("active_module", "Banana");
  // An unknown name counts as the whole course, whereas the missing entry above gave 0.
  EXPECT_EQ(admin->GetActiveModule(), kBoluCourse);
  admin->SetActiveModule(kBoluNoc);
  EXPECT_EQ(admin->GetActiveModule(), kBoluNoc);
  // The file is read while the administrator is still open, so the setter has to save at once.
  EXPECT_NE(ReadBytes(admin->GetDataFile()->FileName).find("<active_module>NOC</active_module>"),
            std::string::npos);
}

TEST_F(BoluAdminTest, BalanceNotifiesAndVolumesReachTheFileWhenTheTabCloses) {
  admin->SetChordBalance(-20);
  // The balance is announced to the owner as soon as it is set, exactly once.
  ASSERT_EQ(owner->calls.size(), 1u);
  EXPECT_EQ(owner->calls[0], std::make_pair(kBoluBalanceChanged, kBoluBalanceValue));
  admin->SetQuestionVolume(41);
  // Copied now, because deleting the owner also destroys the administrator that holds the name.
  const std::string file = admin->GetDataFile()->FileName;
  delete owner;
  // The global pointer is cleared together with the administrator, so later code can test it for
  // null.
  EXPECT_EQ(BoluAdmin, nullptr);
  const std::string text = ReadBytes(file);
  EXPECT_NE(text.find("<vol_q>41</vol_q>"), std::string::npos) << text;
  EXPECT_NE(text.find("<bal_noc>-20</bal_noc>"), std::string::npos) << text;
  // Besides reading the file again, this gives owner a live object, which TearDown will delete.
  Create();
  EXPECT_EQ(admin->GetQuestionVolume(), 41);
  EXPECT_EQ(admin->GetChordBalance(), -20);
}

// ---- training frame ----------------------------------------------------------

class TRecordingNoteInput : public TNoteInputTool {
 public:
  // Counts the StopInput calls. The other overrides do nothing, so the count shows when the frame
  // really told the input to stop.
  int stops = 0;
  QWidget* Widget() override { return nullptr; }
  void StartInput() override {}
  void StopInput() override { ++stops; }
  void StartManual() override {}
  void StopManual() override {}
  bool GetAutoStart() override { return false; }
  void AllowMidi(bool) override {}
  void SetAllowAudio(bool) override {}
  void SetDisplayMode(int) override {}
  void SetMostHeight(int) override {}
};

class TrainingFrameTest : public testing::Test {
 protected:
  // History left by an earlier test is removed before the trainer is created, so each test starts
  // with an empty folder.
  void SetUp() override {
    std::filesystem::remove_all(folder);
    SetUserHistoryFolderHook([root = folder] { return root.string() + "/"; });
    InitNoteClips(std::string(), std::string());
    // Built here and handed over with release(): the frame owns the trainer from then on, and the
    // tests reach it through frame->Trainer().
    auto trainer = CreateTrainer<TETInteractiveEarTrainer>("bolu_lines", nullptr);
    trainer->LoadTexts();
    frame = TfrTrainingEnvelope::CreateForTrainer(nullptr, &parent, &input, nullptr, &synth,
                                                  TTrainerPtr<TEnvelopeTrainer>(trainer.release()));
    frame->OnChange = [this](QObject*, int64_t a, int64_t b) {
      changes.emplace_back(a, b);
      return 0;
    };
    // Result letters are gathered from the calls with code 5, so a test sees one letter for each
    // finished question reported that way.
    frame->Trainer()->OnQuestionFinished = [this](TEnvelopeTrainer*, int code, TQuestion* q) {
      if (code == 5) letters += q->GetResultLetter();
    };
  }
  // The frame is deleted while the synthesiser, the input and the parent widget still exist. A
  // test that deleted it already sets the pointer to null, and deleting null does nothing.
  void TearDown() override {
    delete frame;
    FreeNoteClips();
    SetUserHistoryFolderHook(nullptr);
  }
  TEnvelopeTrainer& trainer() { return *frame->Trainer(); }
  TQuestion* Question() { return trainer().ActiveEdge->GetQuestion(false); }
  // A failed ASSERT leaves this helper but not the calling test.
  void StartQuestion() {
    ASSERT_TRUE(frame->StartTrainer());
    // The highest tick delivers every waiting marker at once, so the question opens for answers
    // without waiting for its playback.
    synth.DeliverMarkersUpTo(UINT32_MAX);
    ASSERT_TRUE(Question()->CanAnswerNow(false));
  }

  // The manual clock is declared before the scope that installs it and the objects that read it,
  // so it is destroyed after them.
  ManualClock clock{45000.5, 1000};
  ScopedClock scoped{clock};
  std::filesystem::path folder = TestHome() / "bolu_frame_users";
  TRecordingSynth synth;
  TRecordingNoteInput input;
  QWidget parent;
  TfrTrainingEnvelope* frame = nullptr;
  std::vector<std::pair<int64_t, int64_t>> changes;
  std::string letters;
};

TEST_F(TrainingFrameTest, FrameIsNamedAndOwnsItsViewsAndKeyboard) {
  EXPECT_TRUE(frame->objectName().startsWith("EtFrame"));
  EXPECT_NE(frame->Keyboard(), nullptr);
  // As a Qt child the keyboard is destroyed with the frame.
  EXPECT_EQ(frame->Keyboard()->parentWidget(), frame);
  ASSERT_NE(frame->GuidelinesView(), nullptr);
  EXPECT_TRUE(frame->GuidelinesView()->isHidden());
  ASSERT_NE(frame->GuidelinesPage(), nullptr);
  EXPECT_EQ(trainer().InfoViewer, frame->GuidelinesPage());
  // The static cast does not check the type; it relies on the frame giving its guidelines page as
  // a THtmlTrainerPageView.
  EXPECT_EQ(static_cast<THtmlTrainerPageView*>(frame->GuidelinesPage())->View(),
            frame->GuidelinesView());
  EXPECT_EQ(trainer().Synth, &synth);
  // The timer is set for one second, but the tests call Tick() themselves and move the clock by
  // hand.
  EXPECT_EQ(frame->Timer1->interval(), 1000);
}

TEST_F(TrainingFrameTest, LinkAnswerGoesToTheTrainerAndSamplesStopLater) {
  StartQuestion();
  EXPECT_TRUE(frame->ExecuteCommand("cmd:answer=force_hit"));
  EXPECT_EQ(letters, "Y");
  // An answer does not silence the samples at once but sets a time 300 ms ahead, and a later tick
  // carries it out.
  EXPECT_EQ(frame->NoteStopTime(), GetTickCount64() + 300);
  PlayNoteClip(60);  // a sample still sounding after the answer
  // At 299 ms the sample must still sound; two more milliseconds make 301, past the limit, and the
  // next tick stops it.
  clock.Advance(299);
  frame->Tick();
  EXPECT_FALSE(SoundingNoteClips().empty());
  clock.Advance(2);
  frame->Tick();
  EXPECT_TRUE(SoundingNoteClips().empty());
  // Zero means that no stop is pending.
  EXPECT_EQ(frame->NoteStopTime(), 0);
  // An unknown command is reported as not handled.
  EXPECT_FALSE(frame->ExecuteCommand("nothing:here"));
}

TEST_F(TrainingFrameTest, StopWhileIdleOnlyRepaints) {
  // While idle StopTrainer returns false, yet the command "stop" counts as handled. In neither
  // case may the note input be told to stop.
  EXPECT_FALSE(frame->StopTrainer());
  EXPECT_TRUE(frame->ExecuteCommand("stop"));
  EXPECT_EQ(input.stops, 0);
  StartQuestion();
  EXPECT_TRUE(frame->StopTrainer());
  EXPECT_EQ(input.stops, 1);
  EXPECT_FALSE(frame->IsTrainerActive());
}

TEST_F(TrainingFrameTest, KeyboardAndMidiNotesAnswer) {
  StartQuestion();
  TQuestion* question = Question();
  // The length of the stored answer is the measure: refused notes must leave it unchanged and must
  // not sound a sample either.
  const size_t before = question->GetPathText("answer").size();
  frame->KeyboardNoteAnswer(nullptr, 0, 12);          // too low
  frame->HandleInputEvent(PR_EVENT_MIDI_ON, 9, "");   // too low
  frame->HandleInputEvent(PR_EVENT_NOTE_ON, 60, "");  // a sung note never answers
  EXPECT_EQ(question->GetPathText("answer").size(), before);
  EXPECT_TRUE(SoundingNoteClips().empty());
  // The phrase is a string of note bytes. The cast through unsigned char keeps the value right
  // where char is signed.
  const int first = static_cast<unsigned char>(question->GetPhrase()[0]);
  frame->KeyboardNoteAnswer(nullptr, 0, first);
  // The sounding samples are listed as a string with one byte for each note.
  EXPECT_EQ(SoundingNoteClips(), std::string(1, static_cast<char>(first)));
  // The MIDI release ends a sample that the screen keyboard started, so both ways of playing share
  // the same sounding notes.
  frame->HandleInputEvent(PR_EVENT_MIDI_OFF, first, "");
  EXPECT_TRUE(SoundingNoteClips().empty());
  // The note reached the question as its byte.
  EXPECT_NE(Question()->GetPathText("answer").find(static_cast<char>(first)), std::string::npos);
}

// The one-second timer keeps time only while the trainer has some: it runs
// through the questions and their silent replays, rests once the exercise
// gave up by itself, and runs again however the learner starts anew.
TEST_F(TrainingFrameTest, TimerRestsAfterTheExerciseStopsByItselfAndRunsOnRestart) {
  // A way for the learner to start again, with the name shown when it fails. The whole cycle of
  // running dry and restarting is repeated for each.
  struct Restart {
    const char* name;
    std::function<void(TfrTrainingEnvelope&)> run;
  };
  const std::vector<Restart> restarts = {
      {"the course's Start", [](TfrTrainingEnvelope& f) { f.StartTrainer(); }},
      {"Space as a page command", [](TfrTrainingEnvelope& f) { f.ExecuteCommand("onkey=32"); }},
      {"a click on the display", [](TfrTrainingEnvelope& f) { f.Trainer()->Start(); }},
  };
  EXPECT_FALSE(frame->Timer1->isActive()) << "an idle exercise keeps no time";
  for (const Restart& restart : restarts) {
    SCOPED_TRACE(restart.name);
    StartQuestion();
    EXPECT_TRUE(frame->Timer1->isActive());
    TQuestion* question = Question();
    // No answer: the time-outs replay the question until the trainer stops.
    for (int second = 0; second < 100 && frame->IsTrainerActive(); ++second) {
      ASSERT_TRUE(frame->Timer1->isActive()) << "second " << second;
      clock.Advance(1000);
      frame->Tick();
      // The markers of a replay are delivered within the same second, so the question waits for an
      // answer again and can time out once more.
      synth.DeliverMarkersUpTo(UINT32_MAX);
    }
    ASSERT_FALSE(frame->IsTrainerActive());
    // The count shows that the silence ended the exercise, and not some other stop.
    EXPECT_EQ(question->GetSilentReplays(), 4) << "stopped by the silent replays";
    EXPECT_FALSE(frame->HasTimedWork());
    EXPECT_FALSE(frame->Timer1->isActive());
    clock.Advance(1000);
    // The tick is called directly, as if a last timeout were still queued. It must not start the
    // timer again.
    frame->Tick();
    EXPECT_FALSE(frame->Timer1->isActive()) << "a tick at rest does not wake it";

    restart.run(*frame);
    ASSERT_TRUE(frame->IsTrainerActive());
    EXPECT_TRUE(frame->Timer1->isActive());
    // Leaves the trainer idle, so the next row begins with a fresh start.
    frame->StopTrainer();
    EXPECT_FALSE(frame->Timer1->isActive()) << "a stop by the learner rests it too";
  }
}

// A requirement the trainer's graph refused reaches the learner as an error
// message when the frame takes the trainer over.
TEST(TrainingFrameRequirements, RefusedRequirementsAreShownAsErrors) {
  // Takes the place of the real message boxes and keeps what would have been shown.
  ScopedAnsweringDialogs dialogs;
  ManualClock clock;
  ScopedClock scoped(clock);
  // Declared before the exercise that uses it, so it is destroyed later.
  TMemoryHistory history;
  auto exercise = MakeExercise(
      [](TTestExercise& e) {
        TLine* line = e.AddLine("1", "line");
        line->AddStepRequiring("p", "p", 0, "root");
        line->AddStep("q", "q", 0);      // requires p
        e.AddRequirement("e_q", "e_p");  // p requires q: closes a cycle
      },
      &history);
  TRecordingSynth synth;
  TRecordingNoteInput input;
  QWidget parent;
  auto* frame = TfrTrainingEnvelope::CreateForTrainer(
      nullptr, &parent, &input, nullptr, &synth, TTrainerPtr<TEnvelopeTrainer>(exercise.release()));
  ASSERT_EQ(dialogs->shown.size(), 1u);
  // Searching with rfind at position 0 is a test of the beginning: the text must start with the
  // two ids, and what follows them is left open.
  EXPECT_EQ(dialogs->shown[0].text.rfind("Illegal requirement: e_q  e_p  ", 0), 0u);
  EXPECT_EQ(dialogs->shown[0].kind, MessageKind::Error);
  // Shown once: a later command brings no refusal again.
  frame->ExecuteCommand("stop");
  EXPECT_EQ(dialogs->shown.size(), 1u);
  // Deleted by hand before the parent widget leaves scope; a Qt child that is deleted first
  // removes itself from its parent.
  delete frame;
}

TEST_F(TrainingFrameTest, DestroyingTheFrameReleasesOnlyItsOwnMarkerHandler) {
  StartQuestion();
  ASSERT_TRUE(synth.HasMarkerHandler());
  delete frame;
  // Keeps TearDown, or a failed check before the next frame exists, from deleting the same object
  // twice.
  frame = nullptr;
  EXPECT_FALSE(synth.HasMarkerHandler());

  // A handler installed later by another owner survives the trainer.
  auto trainer = CreateTrainer<TETInteractiveEarTrainer>("bolu_lines", nullptr);
  frame = TfrTrainingEnvelope::CreateForTrainer(nullptr, &parent, &input, nullptr, &synth,
                                                TTrainerPtr<TEnvelopeTrainer>(trainer.release()));
  StartQuestion();
  int other = 0;
  // This replaces the handler of the running trainer, which must then recognise that the installed
  // one is no longer its own.
  synth.SetMarkerHandler([&other](const std::string&, int64_t) { ++other; });
  delete frame;
  frame = nullptr;
  // Clearing the handler without that check would have cut off the other owner here.
  EXPECT_TRUE(synth.HasMarkerHandler());
}

// ---- drill controller --------------------------------------------------------

class DrillControllerTest : public testing::Test {
 protected:
  // The callback stores the button numbers that got through, so a refused press leaves no trace in
  // the list.
  void SetUp() override {
    parent.resize(800, 600);
    controller.OnButtonPress = [this](TDrillController*, int, int index) {
      presses.push_back(index);
    };
  }
  ManualClock clock{45000.5, 1000};
  ScopedClock scoped{clock};
  QWidget parent;
  // Declared after the parent widget and therefore destroyed before it, while the panel's parent
  // still exists.
  TDrillController controller{nullptr};
  TXmlFile settings_file{"settings"};
  std::vector<int> presses;
};

TEST_F(DrillControllerTest, PressesTooCloseTogetherAreRefused) {
  // In time from this press: button 4 is refused at 159 ms, button 3 at 179, and button 3 is taken
  // at 180. A refused press does not restart the wait, or the press at 180 would fail as well.
  EXPECT_TRUE(controller.HandleArrowKey(37));  // Left: button 3
  clock.Advance(159);
  EXPECT_FALSE(controller.PressButton(4));  // another button within 160 ms
  clock.Advance(20);
  EXPECT_FALSE(controller.HandleArrowKey(37));  // the same one within 180 ms
  clock.Advance(1);
  EXPECT_TRUE(controller.PressButton(3));
  clock.Advance(159);
  // Measured from the press at 180: 159 ms later another button is still refused, one more
  // millisecond and it is taken.
  EXPECT_FALSE(controller.PressButton(1));
  clock.Advance(1);
  EXPECT_TRUE(controller.HandleArrowKey(38));  // Up: button 1
  EXPECT_FALSE(controller.HandleArrowKey(65));
  EXPECT_EQ(presses, (std::vector<int>{3, 3, 1}));
  // A full second rules out the waiting time as the reason for refusing button 5.
  clock.Advance(1000);
  EXPECT_FALSE(controller.PressButton(5));  // the close box is not pressable
}

TEST_F(DrillControllerTest, DragStopsAtTheAreaAndIsSavedOnRelease) {
  const std::string file = (TestHome() / "drill_controller.xml").string();
  std::filesystem::remove(file);
  settings_file.FileName = file;
  TXMLNode* node = settings_file.FindPath("drill_controller");
  controller.Attach(&parent, node, TRect{10, 10, 790, 590});
  QWidget* panel = controller.Panel();
  ASSERT_NE(panel, nullptr);
  // With nothing stored and no place given, the panel takes its own default. The TRect holds left,
  // top, right and bottom, the QRect left, top, width and height.
  EXPECT_EQ(panel->geometry(), QRect(100, 100, 350, 200));
  controller.MouseDown(QPoint(2, 2), QPoint(500, 500));
  EXPECT_TRUE(controller.IsDragging());
  // The first point lies in the panel, the second is the pointer's place. The pointer moved by
  // 1500 and -200, so 100,100 would become 1600,-100. The area allows a left edge of at most 790 -
  // 350 = 440 and a top of at least 10.
  controller.MouseMove(QPoint(2, 2), QPoint(2000, 300));
  EXPECT_EQ(panel->pos(), QPoint(440, 10));
  // The move counts from where the drag began, not from the stopped position: 480 - 500 = -20 and
  // 550 - 500 = 50 lead from 100,100 to 80,150.
  controller.MouseMove(QPoint(2, 2), QPoint(480, 550));
  EXPECT_EQ(panel->pos(), QPoint(80, 150));
  controller.MouseMove(QPoint(2, 2), QPoint(2000, 2000));
  // The lowest top edge is 590 - 200 = 390.
  EXPECT_EQ(panel->pos(), QPoint(440, 390));
  controller.MouseUp();
  EXPECT_FALSE(controller.IsDragging());
  EXPECT_EQ(node->GetPathInt("left", 0), 440);
  EXPECT_EQ(node->GetPathInt("top", 0), 390);
  // Releasing the mouse writes the file at once, without closing anything.
  EXPECT_NE(ReadBytes(file).find("<left>440</left>"), std::string::npos);
}

TEST_F(DrillControllerTest, TheFreePlaceIsFollowedUntilTheLearnerMovesThePanel) {
  settings_file.FileName = (TestHome() / "drill_controller_place.xml").string();
  std::filesystem::remove(settings_file.FileName);
  TXMLNode* node = settings_file.FindPath("drill_controller");
  controller.SetDefaultPlace(TRect{400, 90, 650, 290});
  controller.Attach(&parent, node, TRect{10, 10, 790, 590});
  QWidget* panel = controller.Panel();
  ASSERT_NE(panel, nullptr);
  // The place given before Attach sets the size too: 650 - 400 = 250 wide and 290 - 90 = 200 high.
  EXPECT_EQ(panel->geometry(), QRect(400, 90, 250, 200));
  // A click that moves nothing is no place of the learner's.
  controller.MouseDown(QPoint(2, 2), QPoint(500, 500));
  controller.MouseUp();
  EXPECT_FALSE(controller.HasLearnersPlace());
  controller.SetDefaultPlace(TRect{480, 120, 780, 320});
  EXPECT_EQ(panel->geometry(), QRect(480, 120, 300, 200)) << "the free place moved";
  controller.MouseDown(QPoint(2, 2), QPoint(500, 500));
  // The pointer goes 50 to the left and 20 down, which takes the panel from 480,120 to 430,140.
  controller.MouseMove(QPoint(2, 2), QPoint(450, 520));
  controller.MouseUp();
  EXPECT_TRUE(controller.HasLearnersPlace());
  controller.SetDefaultPlace(TRect{300, 90, 650, 290});
  EXPECT_EQ(panel->pos(), QPoint(430, 140)) << "the learner's place wins";
  // The panel is built again from the same node, so the position has to come from what was stored,
  // not from the widget.
  controller.FreePanel();
  controller.Attach(&parent, node, TRect{10, 10, 790, 590});
  EXPECT_EQ(controller.Panel()->pos(), QPoint(430, 140));
}

// An earlier version stored its default place (left, top, width, height) at
// the first start with no mark: that place follows the free place like no
// stored place, and a drag replaces it by a marked place of the learner's.
TEST_F(DrillControllerTest, AnUnmarkedStoredPlaceIsAnEarlierDefaultAndFollowsTheFreePlace) {
  settings_file.FileName = (TestHome() / "drill_controller_old_place.xml").string();
  std::filesystem::remove(settings_file.FileName);
  TXMLNode* node = settings_file.FindPath("drill_controller");
  // All four values are present, as in a full place, but without the mark that would make it the
  // learner's.
  node->FindPath("left")->SetAsInteger(100);
  node->FindPath("top")->SetAsInteger(100);
  node->FindPath("width")->SetAsInteger(350);
  node->FindPath("height")->SetAsInteger(200);
  controller.SetDefaultPlace(TRect{400, 90, 650, 290});
  controller.Attach(&parent, node, TRect{10, 10, 790, 590});
  EXPECT_FALSE(controller.HasLearnersPlace());
  EXPECT_EQ(controller.Panel()->geometry(), QRect(400, 90, 250, 200));
  controller.SetDefaultPlace(TRect{480, 120, 780, 320});
  EXPECT_EQ(controller.Panel()->geometry(), QRect(480, 120, 300, 200)) << "the free place moved";

  controller.MouseDown(QPoint(2, 2), QPoint(500, 500));
  controller.MouseMove(QPoint(2, 2), QPoint(450, 520));
  controller.MouseUp();
  EXPECT_TRUE(controller.HasLearnersPlace());
  const std::string saved = ReadBytes(settings_file.FileName);
  EXPECT_NE(saved.find("<left>430</left>"), std::string::npos) << saved;
  // After the drag the stored width must be gone, or it would still be read as a size that belongs
  // to the place.
  EXPECT_EQ(saved.find("<width>"), std::string::npos) << "the old default size is gone: " << saved;
  controller.SetDefaultPlace(TRect{300, 90, 650, 290});
  // The learner's place fixes the position only. The size still follows the free place, here 650 -
  // 300 = 350 wide, where it was 300 before.
  EXPECT_EQ(controller.Panel()->geometry(), QRect(430, 140, 350, 200))
      << "the learner's place wins";
}

TEST_F(DrillControllerTest, SmallAreaKeepsThePanelAtItsTopLeft) {
  // The area is 100 by 50, smaller than the panel, so no position fits. The panel is then held at
  // the area's top left corner and may reach beyond the other sides.
  controller.Attach(&parent, nullptr, TRect{20, 30, 120, 80});
  EXPECT_EQ(controller.Panel()->pos(), QPoint(20, 30));
  // The larger area contains the present position, so the panel stays and does not jump back to
  // its default place.
  controller.SetArea(TRect{5, 6, 900, 900});
  EXPECT_EQ(controller.Panel()->pos(), QPoint(20, 30));
}

TEST_F(DrillControllerTest, ButtonSizeGivesSquaresAndSteps) {
  // Set before Attach and Layout, which work out the rectangles from it.
  controller.ButtonSize = 38;
  parent.show();
  controller.Attach(&parent, nullptr, TRect{0, 0, 800, 600});
  controller.Layout();
  const TRect& up = controller.Buttons[1].Rect;
  const TRect& down = controller.Buttons[2].Rect;
  const TRect& left = controller.Buttons[3].Rect;
  const TRect& right = controller.Buttons[4].Rect;
  for (const TRect* r : {&up, &down, &left, &right}) {
    EXPECT_EQ(r->Width(), 38);
    EXPECT_EQ(r->Height(), 38);
  }
  // The distance between centres is the button's 38 plus a gap of 8. Left, down and right stand
  // side by side, and up stands one step above down.
  EXPECT_EQ(RectCenterX(right) - RectCenterX(down), 46);
  EXPECT_EQ(RectCenterX(down) - RectCenterX(left), 46);
  EXPECT_EQ(RectCenterY(down) - RectCenterY(up), 46);
  // The panel also shows the answer marks and the owner's captions.
  controller.OnButtonState = [](TDrillController*, TDrillButton& b) {
    b.Caption = "B" + std::to_string(b.Index);
  };
  controller.AddResult('Y');
  QImage image(controller.Panel()->size(), QImage::Format_ARGB32);
  // Drawing into an image forces a full paint at once, without waiting for the window system.
  controller.Panel()->render(&image);
  // The caption proves that painting asked the owner about this button.
  EXPECT_EQ(controller.Buttons[4].Caption, "B4");
}

}  // namespace
}  // namespace orv::test
