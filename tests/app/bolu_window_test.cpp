// The ear course in the real main window, offscreen, playing through the real
// synthesiser on SDL's dummy output: Home opens the course, the learner
// answers a melodic line and a note on a chord on the drawn keyboard, turns a
// knob, moves the controller and closes; a second window finds it all again.
// Then the module's own rules in the same window: sub-course changes, the
// balance knob, Space, the arrow keys, the keyboard's hover play, the
// controller's marks and a stored sub-course without a trainer.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/GraphicButton.h"
#include "drawing/VolumeKnob.h"
#include "eartraining/Edge.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/Question.h"
#include "eartraining/pages/DrillController.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "eartraining/pages/TrainingEnvelopeFrame.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "instruments/VKeyboard2.h"
#include "platform/AudioDecoder.h"
#include "platform/AudioOutput.h"
#include "platform/Dialogs.h"
#include "shell/DataFolders.h"
#include "shell/ItemGrid.h"
#include "shell/OrvHV.h"
#include "sound/PitchInput.h"
#include "sound/clips/NoteClips.h"
#include "sound/pages/InputSetupForm.h"
#include "sound/pages/NoteInputFrame.h"
#include "tests/eartraining/support/EarTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MainWindowTest.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// Qt's warnings while a test runs; a widget painted outside its paint event
// shows up here.
std::vector<std::string> Warnings;
void CollectWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) Warnings.push_back(message.toStdString());
}

class BoluWindowTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    test::UseFreshDataFolder();
    Warnings.clear();
    previous_handler_ = qInstallMessageHandler(CollectWarning);
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    qInstallMessageHandler(previous_handler_);
  }
  static int PaintsOutsidePaintEvents() {
    return static_cast<int>(
        std::count_if(Warnings.begin(), Warnings.end(), [](const std::string& w) {
          return w.find("paintEngine") != std::string::npos ||
                 w.find("QPainter::begin") != std::string::npos;
        }));
  }
  void StartUp() { StartWindow(1280, 900); }
  // Runs the event loop until Done holds or 15 seconds have passed.
  static bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > 15000) return false;
      QTest::qWait(20);
    }
    return true;
  }
  // Opens the course through Home's link and returns its module.
  TOrvBOLU* OpenCourse() {
    if (!OrvAdmin->HandleLink("orv:open_tab=BOLU")) return nullptr;
    test::RunLoopTurns(10);
    return Module();
  }
  TOrvBOLU* Module() {
    for (int i = 0; i < OrvAdmin->GetTabCount(); ++i)
      if (auto* module = dynamic_cast<TOrvBOLU*>(OrvAdmin->GetModuleOfTab(i))) return module;
    return nullptr;
  }
  static void Click(QWidget* widget, QPoint at = {}) {
    if (at.isNull()) at = widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    test::RunLoopTurns(4);
  }
  // A key as the learner types it: through the application's key filter.
  void Press(Qt::Key key) {
    QWidget* target =
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form_.get();
    QTest::keyClick(target, key);
    test::RunLoopTurns(4);
  }
  void PressSpace() { Press(Qt::Key_Space); }
  static void PlayOnKeyboard(TOrvBOLU* module, int note) {
    Click(module->BoluKeyboard, module->BoluKeyboard->KeyRect(note).center());
  }
  // Starts the selected exercise with Space and waits until it takes answers.
  TQuestion* StartAndWait(TOrvBOLU* module) {
    PressSpace();
    TEnvelopeTrainer* trainer = module->GetActiveTrainer();
    EXPECT_TRUE(WaitFor([&] {
      return trainer->ActiveEdge != nullptr && trainer->ActiveEdge->GetQuestion(false) != nullptr &&
             trainer->ActiveEdge->GetQuestion(false)->CanAnswerNow(false);
    }));
    return trainer->ActiveEdge != nullptr ? trainer->ActiveEdge->GetQuestion(false) : nullptr;
  }
  static std::string HistoryText(const std::string& name) {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(UsersFolder))
      if (entry.is_regular_file() && entry.path().string().find(name) != std::string::npos)
        text += LoadFileText(entry.path().string());
    return text;
  }

  // The history file of the exercise Name that takes the learner's answers.
  static fs::path HistoryFileOf(const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(UsersFolder)) {
      const std::string path = entry.path().string();
      if (entry.is_regular_file() && path.find(name) != std::string::npos &&
          path.ends_with(".sync"))
        return entry.path();
    }
    return {};
  }
  // The answer lines of a history text: the lines of its days.
  static std::vector<std::string> AnswerLines(const std::string& text) {
    const size_t start = text.find("<history>");
    const size_t end = text.find("</history>");
    if (start == std::string::npos || end == std::string::npos) return {};
    static const std::regex tag("<[^>]*>");
    const std::string days = std::regex_replace(text.substr(start, end - start), tag, "\n");
    std::vector<std::string> lines;
    std::string line;
    for (std::istringstream in(days); std::getline(in, line);) {
      std::erase_if(line, [](char c) { return c == '\r' || c == '\t'; });
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  QtMessageHandler previous_handler_ = nullptr;
};

TEST_F(BoluWindowTest, LinesAndNotesOnChordsAnsweredOnTheKeyboardSurviveARestart) {
  StartUp();
  TOrvBOLU* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->isVisible());
  EXPECT_EQ(ActiveBoluModule, module);

  // Lines: a phrase plays and is answered note by note.
  Click(module->BarButtons[kBoluLines]);
  ASSERT_EQ(BoluAdmin->GetActiveModule(), kBoluLines);
  EXPECT_TRUE(module->Frames[kBoluLines]->isVisible());
  TQuestion* line = StartAndWait(module);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(module->DrillController->IsShown());
  const std::string phrase = line->GetPhrase();
  ASSERT_FALSE(phrase.empty());
  for (unsigned char note : phrase) PlayOnKeyboard(module, note);
  EXPECT_TRUE(WaitFor([&] { return !module->DrillController->ScorePainter.Results.empty(); }));

  // Notes on chords: the balance knob shows, a note is answered, Q is turned.
  Click(module->BarButtons[kBoluNoc]);
  ASSERT_EQ(BoluAdmin->GetActiveModule(), kBoluNoc);
  EXPECT_FALSE(module->GetActiveFrame() == module->Frames[kBoluLines]);
  EXPECT_TRUE(module->KnobBalance->isVisible());
  TQuestion* noc = StartAndWait(module);
  ASSERT_NE(noc, nullptr);
  // The note asked for; the chord's root when the note comes first.
  const int asked = noc->GetPathBool("n2c", false) ? 60 + noc->GetPathInt("root", 0) % 12
                                                   : noc->GetPathInt("note", 0);
  PlayOnKeyboard(module, asked);
  test::RunLoopTurns(10);
  EXPECT_EQ(noc->GetResult(), "Y") << "the click answered the note asked for";
  module->KnobQuestion->SetPosition1(37);
  QWidget* panel = module->DrillController->Panel();
  ASSERT_NE(panel, nullptr);
  const QPoint start = panel->mapToGlobal(QPoint(3, 3));
  module->DrillController->MouseDown(QPoint(3, 3), start);
  module->DrillController->MouseMove(QPoint(3, 3), start + QPoint(40, 25));
  module->DrillController->MouseUp();
  const QPoint placed = panel->pos();

  Click(module->BarButtons[kBoluLines]);
  test::RunLoopTurns(4);
  fs::create_directories(ORV_TEST_OUTPUT_DIR);
  form_->grab().save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/bolu_tab.png"));
  CloseWindow();

  EXPECT_FALSE(HistoryText("bolu_lines").empty());
  const std::vector<std::string> noc_lines = AnswerLines(HistoryText("bolu_nocs"));
  EXPECT_TRUE(std::any_of(noc_lines.begin(), noc_lines.end(), [](const std::string& line) {
    return line.ends_with('Y');
  })) << "the note on a chord answered is a line of its history";

  StartUp();
  module = Module();
  ASSERT_NE(module, nullptr) << "the tab is restored";
  ASSERT_NE(BoluAdmin, nullptr);
  EXPECT_EQ(BoluAdmin->GetActiveModule(), kBoluLines);
  EXPECT_EQ(module->KnobQuestion->GetPosition1(), 37);
  EXPECT_EQ(BoluAdmin->GetQuestionVolume(), 37);
  TXMLNode* node = BoluAdmin->GetDrillControllerNode();
  EXPECT_EQ(node->GetPathInt("left", -1), placed.x());
  EXPECT_EQ(node->GetPathInt("top", -1), placed.y());
  for (int i = 0; i < OrvAdmin->GetTabCount(); ++i)
    if (OrvAdmin->GetModuleOfTab(i) == module) OrvAdmin->ShowTabModule(i);
  test::RunLoopTurns(4);
  ASSERT_NE(StartAndWait(module), nullptr);
  EXPECT_EQ(module->DrillController->Panel()->pos(), placed);
  module->Stop();
  EXPECT_EQ(PaintsOutsidePaintEvents(), 0);
}

TEST_F(BoluWindowTest, TheLearnersOwnNoteSamplesComeFirstAndDecodeWithoutBeingAsked) {
  StartUp();
  // A short middle C of the learner's own beside the program's 2.5 s samples.
  std::vector<std::int16_t> tone(44100 * 3 / 10);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 262 * i / 44100.0));
  ASSERT_TRUE(audio::WriteAudioFile(CustomNotesFolder + "60.mp3", audio::AudioFileFormat::Mp3,
                                    44100, 1, tone));
  FreeNoteClips();
  ASSERT_NE(OpenCourse(), nullptr);
  ASSERT_NE(NoteClipPlayer, nullptr);
  EXPECT_EQ(NoteClipPlayer->GetCount(), 88) << "one of the learner's, 87 of the program's";
  // The player's worker decodes every sample by itself.
  EXPECT_TRUE(WaitFor([] { return NoteClipPlayer->PendingCount() == 0; }));
  EXPECT_NEAR(NoteClipPlayer->GetClip(60, 0)->GetLengthMs(), 300, 60);
  EXPECT_GT(NoteClipPlayer->GetClip(61, 0)->GetLengthMs(), 2000);
}

// ---- the module in the window, its trainers on a recording synthesiser -------

// The same window, but the exercises play on a synthesiser that records what
// it is sent and delivers a question's markers on demand, so a question takes
// answers at once.
class BoluModuleTest : public BoluWindowTest {
 protected:
  void SetUp() override {
    BoluWindowTest::SetUp();
    StartUp();
    module = OpenCourse();
    ASSERT_NE(module, nullptr);
    for (TfrTrainingEnvelope* frame : module->Frames)
      if (frame != nullptr) frame->Trainer()->Synth = &synth;
  }
  void TearDown() override {
    // The window goes before the synthesiser the trainers point to.
    BoluWindowTest::TearDown();
  }
  void Select(int index) {
    Click(module->BarButtons[index]);
    ASSERT_EQ(BoluAdmin->GetActiveModule(), index);
  }
  // The active question once everything sent so far has sounded.
  TQuestion* Ready() {
    synth.DeliverMarkersUpTo(UINT32_MAX);
    test::RunLoopTurns(4);
    TEnvelopeTrainer* trainer = module->GetActiveTrainer();
    if (trainer == nullptr || trainer->ActiveEdge == nullptr) return nullptr;
    TQuestion* question = trainer->ActiveEdge->GetQuestion(false);
    return question != nullptr && question->CanAnswerNow(false) ? question : nullptr;
  }
  // The last volume each channel was set to at once.
  std::map<int, int> VolumesNow() const {
    std::map<int, int> volumes;
    for (const test::TRecordedEvent& event : synth.OfKind("volume_now"))
      volumes[event.channel] = event.value;
    return volumes;
  }

  test::TRecordingSynth synth;
  TOrvBOLU* module = nullptr;
};

TEST_F(BoluModuleTest, SelectingLinesStopsTheRunningNoteOnChord) {
  Select(kBoluNoc);
  PressSpace();
  ASSERT_NE(Ready(), nullptr);
  ASSERT_TRUE(module->IsPlaying());
  const int stops = synth.StopCount;
  Select(kBoluLines);
  EXPECT_FALSE(module->Frames[kBoluNoc]->IsTrainerActive());
  EXPECT_FALSE(module->Frames[kBoluNoc]->isVisible());
  EXPECT_TRUE(module->Frames[kBoluLines]->isVisible());
  EXPECT_FALSE(module->IsRunning());
  EXPECT_GT(synth.StopCount, stops);
  EXPECT_FALSE(module->DrillController->IsShown());
  EXPECT_TRUE(module->BarButtons[kBarStartButton]->isVisible()) << "Start is offered again";
}

TEST_F(BoluModuleTest, BalanceKnobShowsOnlyOnNotesOnChordsAndSetsItsVolumesAtOnce) {
  Select(kBoluLines);
  EXPECT_FALSE(module->KnobBalance->isVisible());
  Select(kBoluNoc);
  EXPECT_TRUE(module->KnobBalance->isVisible());
  BoluAdmin->SetQuestionVolume(65);  // 82 of 127
  struct Case {
    int position, chord, note;
  } cases[] = {{0, 82, 41}, {50, 82, 82}, {100, 41, 82}, {70, 66, 82}};
  for (const Case& c : cases) {
    synth.Events.clear();
    module->KnobBalance->SetPosition1(c.position);
    const std::map<int, int> expected = {{0, c.chord}, {1, c.note}, {2, c.chord}, {3, c.note}};
    EXPECT_EQ(VolumesNow(), expected) << "position " << c.position;
    EXPECT_EQ(BoluAdmin->GetChordBalance(), c.position - 50);
  }
}

TEST_F(BoluModuleTest, QuestionKnobSetsTheVolumeOfTheMelodicLine) {
  Select(kBoluLines);
  BoluAdmin->SetChordBalance(-50);  // a note-on-chord setting: no effect here
  module->KnobQuestion->SetPosition1(50);
  PressSpace();
  ASSERT_NE(Ready(), nullptr);
  int phraseVolume = -1;
  for (const test::TRecordedEvent& event : synth.OfKind("volume"))
    if (event.channel == 0) phraseVolume = event.value;
  EXPECT_EQ(phraseVolume, 63) << "50 % of 127, after the sequence's defaults";

  synth.Events.clear();
  module->KnobQuestion->SetPosition1(100);
  EXPECT_EQ(VolumesNow()[0], 127) << "turning the knob sets it at once";
}

TEST_F(BoluModuleTest, SpaceStartsThenReplaysOrEndsTheReview) {
  Select(kBoluLines);
  PressSpace();
  EXPECT_TRUE(module->IsRunning());
  EXPECT_EQ(synth.PlayCount, 1);
  TQuestion* line = Ready();
  ASSERT_NE(line, nullptr);
  PressSpace();
  EXPECT_EQ(synth.PlayCount, 2) << "the phrase is played again";
  EXPECT_EQ(Ready(), line);

  Select(kBoluNoc);
  PressSpace();
  TQuestion* noc = Ready();
  ASSERT_NE(noc, nullptr);
  Press(Qt::Key_Down);  // the controller's reveal
  ASSERT_EQ(noc->GetStatus(), qsReveal);
  PressSpace();
  EXPECT_EQ(noc->GetStatus(), qsRightAfterErrors) << "the review ended";
  EXPECT_TRUE(module->IsRunning());
}

TEST_F(BoluModuleTest, AnExerciseThatGaveUpOnASilentLearnerStartsAgainWithSpaceOrStart) {
  Select(kBoluLines);
  PressSpace();
  ASSERT_NE(Ready(), nullptr);
  TEnvelopeTrainer* trainer = module->GetActiveTrainer();
  // Nothing is played back: every attempt runs out of time and the phrase is
  // revealed, until the trainer gives up after a few silent attempts.
  for (int attempt = 0; attempt < 10 && trainer->ActiveEdge != nullptr; ++attempt) {
    TQuestion* question = Ready();
    ASSERT_NE(question, nullptr);
    question->SetQuestionTime(GetTickCount64() - 60000);
    trainer->Tick();
  }
  ASSERT_EQ(trainer->ActiveEdge, nullptr) << "the trainer stopped by itself";
  EXPECT_TRUE(WaitFor([&] { return !module->IsRunning(); }));
  EXPECT_FALSE(module->DrillController->IsShown());
  EXPECT_TRUE(module->BarButtons[kBarStartButton]->isVisible());
  // One line over the page says why it stopped.
  EXPECT_TRUE(module->lbNotice->isVisible());
  EXPECT_NE(module->lbNotice->text().toStdString().find("without an answer"), std::string::npos);

  PressSpace();
  EXPECT_TRUE(module->IsPlaying()) << "Space starts the exercise again";
  ASSERT_NE(Ready(), nullptr);
  EXPECT_TRUE(module->DrillController->IsShown());
  EXPECT_FALSE(module->lbNotice->isVisible()) << "a new start clears the line";

  trainer->Stop();  // gives up once more, as the edge does after silent attempts
  EXPECT_TRUE(WaitFor([&] { return !module->IsRunning(); }));
  Click(module->BarButtons[kBarStartButton]);
  EXPECT_TRUE(WaitFor([&] { return module->IsPlaying(); })) << "Start starts it again";
}

// The disk fills while a line waits for its answer. The notice that says so
// stays on screen for minutes: meanwhile no attempt runs out of time, nothing
// is counted unanswered and the course does not stop. Once it is closed the
// question has the time it had left.
TEST_F(BoluModuleTest, ANoticeOnScreenCostsTheLearnerNoAnswer) {
  ManualClock clock(Now(), GetTickCount64());
  ScopedClock scoped_clock(clock);
  Select(kBoluLines);
  PressSpace();
  TQuestion* question = Ready();
  ASSERT_NE(question, nullptr);
  TEnvelopeTrainer* trainer = module->GetActiveTrainer();
  clock.Advance(5000);
  module->TimerTick();
  {
    test::FileSizeLimit full(16);
    OrvAdmin->SetTuningSemitones(3);
    test::RunLoopTurns(4);
  }
  QMessageBox* notice = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
      notice = box;
  ASSERT_NE(notice, nullptr);
  ASSERT_NE(notice->text().toStdString().find("could not be saved"), std::string::npos);
  module->TimerTick();  // the course's next tick, as its timer runs it

  for (int tick = 0; tick < 20; ++tick) {
    clock.Advance(30000);
    module->TimerTick();
  }
  EXPECT_EQ(question->GetStateText().find("[timeout]"), std::string::npos);
  EXPECT_EQ(question->GetSilentReplays(), 0);
  ASSERT_NE(trainer->ActiveEdge, nullptr) << "no idle stop";
  EXPECT_EQ(trainer->ActiveEdge->GetQuestion(false), question);
  EXPECT_TRUE(module->IsRunning());
  EXPECT_FALSE(module->lbNotice->isVisible());

  notice->button(QMessageBox::Ok)->click();
  test::RunLoopTurns(4);
  module->TimerTick();
  clock.Advance(1999);
  module->TimerTick();
  EXPECT_EQ(question->GetStateText().find("[timeout]"), std::string::npos);
  clock.Advance(1);
  module->TimerTick();
  EXPECT_NE(question->GetStateText().find("[timeout]"), std::string::npos)
      << "the time left runs on";
  EXPECT_EQ(question->GetSilentReplays(), 1);
  EXPECT_TRUE(module->IsRunning());
  CloseWindow();  // on the clock its deadlines were set by
}

// Notes on chords answered, each written to the course's history at once;
// then the history file is cut while the program runs, and the window closes
// with no answer since. The close gives the file back what the program wrote
// and keeps the damaged original aside: the next start finds every answer,
// and tells the learner of the damage, with everything brought back.
TEST_F(BoluModuleTest, AnswersWrittenBeforeTheirHistoryWasCutAreThereAfterTheClose) {
  ScopedAnsweringDialogs dialogs;
  {
    ManualClock clock(Now(), GetTickCount64());
    ScopedClock scoped_clock(clock);
    Select(kBoluNoc);
    PressSpace();
    for (int answered = 0; answered < 3; ++answered) {
      TQuestion* noc = Ready();
      for (int tick = 0; noc == nullptr && tick < 20; ++tick) {
        clock.Advance(1000);  // each answer in a second of its own
        module->TimerTick();
        noc = Ready();
      }
      ASSERT_NE(noc, nullptr) << "question " << answered;
      // The note, or the chord's root where the note comes first.
      PlayOnKeyboard(module, noc->GetPathBool("n2c", false) ? 48 + noc->GetPathInt("root", 0)
                                                            : noc->GetPathInt("note", 0));
      ASSERT_EQ(noc->GetStatus(), qsRightFirstTime) << "question " << answered;
    }
    // The exercise ends: nothing opens the history any more.
    module->Stop();
    test::RunLoopTurns(4);
    const fs::path file = HistoryFileOf("bolu_nocs");
    ASSERT_FALSE(file.empty());
    const std::string whole = LoadFileText(file.string());
    const std::vector<std::string> answers = AnswerLines(whole);
    ASSERT_GE(answers.size(), 3u) << whole;
    // Inside the last answer's line.
    const size_t cut = whole.rfind(answers.back()) + 8;
    std::filesystem::resize_file(file, cut);
    clock.Advance(5000);
    module->TimerTick();
    CloseWindow();  // on the clock its deadlines were set by
    EXPECT_TRUE(fs::exists(file.string() + ".~bad")) << "the damaged original is kept aside";
    EXPECT_EQ(LoadFileText(file.string() + ".~bad"), whole.substr(0, cut));

    StartUp();
    const std::string after = LoadFileText(file.string());
    for (const std::string& answer : answers)
      EXPECT_NE(after.find(answer), std::string::npos) << answer << " in\n" << after;
    const std::string told = file.filename().string() + ".~bad";
    EXPECT_EQ(std::count_if(dialogs->shown.begin(), dialogs->shown.end(),
                            [&](const AnsweringDialogs::Shown& shown) {
                              return shown.text.find(told) != std::string::npos &&
                                     shown.text.find("Everything was brought back.") !=
                                         std::string::npos;
                            }),
              1)
        << "told once, at the next start";
  }
}

TEST_F(BoluModuleTest, ArrowKeysNeedTheController) {
  Select(kBoluLines);
  for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) Press(key);
  // The exercise's page keeps its answer keys; they do nothing yet.
  for (int key : {37, 38, 39, 40}) EXPECT_TRUE(module->KeyEvent(key, false)) << key;
  EXPECT_EQ(synth.PlayCount, 0);
  EXPECT_FALSE(module->IsPlaying());

  PressSpace();
  ASSERT_NE(Ready(), nullptr);
  ASSERT_TRUE(module->DrillController->IsShown());
  Press(Qt::Key_Up);  // the controller's repeat
  EXPECT_EQ(synth.PlayCount, 2) << "the phrase is played again";
}

TEST_F(BoluModuleTest, HoverPlayOnTheKeyboardCountsOnlyWhileAQuestionRuns) {
  Select(kBoluLines);
  struct Case {
    int kind;
    bool started;
    bool sounds;
  } cases[] = {{3, false, false}, {0, false, true}, {3, true, true}};
  for (const Case& c : cases) {
    if (c.started && !module->IsPlaying()) {
      PressSpace();
      ASSERT_NE(Ready(), nullptr);
    }
    StopAllNoteClips();
    module->KeyboardNoteEvent(module->BoluKeyboard, c.kind, 60);
    EXPECT_EQ(!SoundingNoteClips().empty(), c.sounds) << "kind " << c.kind << " " << c.started;
  }
}

TEST_F(BoluModuleTest, ControllersGoodButtonMarksTheScoreRow) {
  Select(kBoluLines);
  PressSpace();
  ASSERT_NE(Ready(), nullptr);
  QWidget* panel = module->DrillController->Panel();
  ASSERT_NE(panel, nullptr);
  const TRect good = module->DrillController->Buttons[4].Rect;
  ASSERT_GT(good.Width(), 0) << "the panel was laid out";
  Click(panel, QPoint(RectCenterX(good), RectCenterY(good)));
  EXPECT_EQ(module->DrillController->ScorePainter.Results, "Y");
}

TEST_F(BoluModuleTest, APointedKeyIsRedOnlyWhileTheExerciseRuns) {
  TVKeyboard2* keyboard = module->BoluKeyboard;
  // A point of the white key E4 below the black keys and away from its mark.
  const auto isRed = [keyboard](int note) {
    const QRect key = keyboard->KeyRect(note);
    QPoint at(key.center().x(), key.top() + key.height() * 3 / 4);
    if (keyboard->MarkRect(note).contains(at)) at.setY(key.top() + key.height() * 2 / 3);
    return keyboard->grab().toImage().pixelColor(at * keyboard->devicePixelRatioF()) ==
           QColor(255, 0, 0);
  };
  Select(kBoluLines);
  PlayOnKeyboard(module, 64);
  EXPECT_EQ(keyboard->HoverKey(), 64);
  EXPECT_FALSE(isRed(64)) << "clicked while no exercise runs";

  PressSpace();
  ASSERT_NE(Ready(), nullptr);
  PlayOnKeyboard(module, 64);
  EXPECT_TRUE(isRed(64)) << "the pointed key while a question runs";
  Press(Qt::Key_Escape);
  ASSERT_FALSE(module->IsRunning());
  EXPECT_FALSE(isRed(64)) << "the exercise stopped with the pointer still on the key";
}

TEST_F(BoluModuleTest, TheControllerShowsOnlyTheMarksOfTheExerciseShown) {
  const auto pressGood = [this] {
    QWidget* panel = module->DrillController->Panel();
    ASSERT_NE(panel, nullptr);
    const TRect good = module->DrillController->Buttons[4].Rect;
    Click(panel, QPoint(RectCenterX(good), RectCenterY(good)));
  };
  Select(kBoluLines);
  PressSpace();
  ASSERT_NE(Ready(), nullptr);
  pressGood();
  ASSERT_EQ(module->DrillController->ScorePainter.Results, "Y");

  Select(kBoluNoc);
  PressSpace();
  ASSERT_NE(Ready(), nullptr);
  ASSERT_TRUE(module->DrillController->IsShown());
  EXPECT_EQ(module->DrillController->ScorePainter.Results, "") << "no marks of the lines";

  Select(kBoluLines);
  EXPECT_EQ(module->DrillController->ScorePainter.Results, "Y") << "the lines' marks come back";
}

TEST_F(BoluModuleTest, CtrlClickOnAModeButtonTogglesTheGraphButtonAndKeepsTheModePressed) {
  Select(kBoluLines);
  TEnvelopeTrainer* trainer = module->GetActiveTrainer();
  TGraphicButton* automatic = module->ModeButtons[tmAuto];
  TGraphicButton* manual = module->ModeButtons[tmManual];
  TGraphicButton* graph = module->ModeButtons[tmGraph];
  Click(manual);
  ASSERT_EQ(trainer->GetMode(), tmManual);
  ASSERT_FALSE(graph->isVisible());

  QTest::mouseClick(automatic, Qt::LeftButton, Qt::ControlModifier, automatic->rect().center());
  test::RunLoopTurns(4);
  EXPECT_TRUE(graph->isVisible());
  EXPECT_EQ(trainer->GetMode(), tmManual);
  EXPECT_TRUE(manual->Down()) << "the pressed button is the mode still shown";
  EXPECT_FALSE(automatic->Down());

  // Hiding the graph button while its view is shown falls back to automatic.
  Click(graph);
  ASSERT_EQ(trainer->GetMode(), tmGraph);
  QTest::mouseClick(manual, Qt::LeftButton, Qt::ControlModifier, manual->rect().center());
  test::RunLoopTurns(4);
  EXPECT_FALSE(graph->isVisible());
  EXPECT_EQ(trainer->GetMode(), tmAuto);
  EXPECT_TRUE(automatic->Down());
  EXPECT_FALSE(manual->Down());

  // The application keeps the modifiers of the last input event: release Ctrl.
  QTest::mouseClick(module->lbModule, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}

TEST_F(BoluModuleTest, AnExerciseWithoutAnAudioDeviceSaysItPlaysSilently) {
  Select(kBoluLines);
  const audio::OutputInfo before = audio::GetOutputInfo();
  ASSERT_EQ(before.kind, audio::OutputKind::Device) << "the dummy driver counts as a device";
  PressSpace();
  ASSERT_TRUE(module->IsPlaying());
  EXPECT_FALSE(module->lbNotice->isVisible());
  module->Stop();

  audio::OpenNullOutput();
  PressSpace();
  EXPECT_TRUE(module->IsPlaying()) << "the exercise still runs";
  EXPECT_TRUE(module->lbNotice->isVisible());
  EXPECT_NE(module->lbNotice->text().toStdString().find("No audio output device"),
            std::string::npos);
  module->Stop();
  // The device the process had, for the tests that follow.
  ASSERT_TRUE(audio::OpenOutput(before.selected));
  Select(kBoluNoc);
  EXPECT_FALSE(module->lbNotice->isVisible()) << "another exercise clears the line";
}

TEST_F(BoluModuleTest, StoredSubCourseWithoutAFrameShowsTheCoursePages) {
  BoluAdmin->SetActiveModule(kBoluScales);
  CloseWindow();
  StartUp();
  module = Module();
  ASSERT_NE(module, nullptr);
  for (int i = 0; i < OrvAdmin->GetTabCount(); ++i)
    if (OrvAdmin->GetModuleOfTab(i) == module) OrvAdmin->ShowTabModule(i);
  test::RunLoopTurns(4);
  EXPECT_EQ(BoluAdmin->GetActiveModule(), kBoluCourse);
  ASSERT_NE(module->ItemGrid(), nullptr);
  EXPECT_TRUE(module->ItemGrid()->isVisible());
  EXPECT_TRUE(module->htmlView()->isVisible());
  for (TfrTrainingEnvelope* frame : module->Frames) {
    if (frame != nullptr) {
      EXPECT_FALSE(frame->isVisible());
    }
  }
  EXPECT_EQ(module->lbModule->text(), "Course");
  EXPECT_TRUE(dynamic_cast<TGraphicButton*>(module->BarButtons[kBarCourseButton])->Down());
  EXPECT_FALSE(module->BarButtons[kBarStartButton]->isEnabled()) << "nothing to start";
}

TEST_F(BoluModuleTest, TheNoteInputStripListensToMidiOnlyAndItsGearOffersTheMidiPage) {
  auto* strip = dynamic_cast<TfrNoteInput*>(module->BoluNoteInput);
  ASSERT_NE(strip, nullptr) << "the application installs the strip's maker";
  EXPECT_TRUE(strip->GetWaveDevice().empty()) << "no microphone for this course";
  bool lineShown = true, midiShown = false;
  QTimer::singleShot(300, [&] {
    if (auto* form = dynamic_cast<TfmInputSetup*>(QApplication::activeModalWidget())) {
      lineShown = form->PC->isTabVisible(form->PC->indexOf(form->tsLine));
      midiShown = form->PC->currentWidget() == form->tsMIDI;
      form->close();
    }
  });
  Click(strip, QPoint(strip->width() - 10, strip->height() / 2));
  EXPECT_FALSE(lineShown);
  EXPECT_TRUE(midiShown) << "the set-up form opens on the MIDI inputs";
}

TEST_F(BoluModuleTest, AKeyPressedOnAMidiKeyboardAnswersTheQuestion) {
  auto* strip = dynamic_cast<TfrNoteInput*>(module->BoluNoteInput);
  ASSERT_NE(strip, nullptr);
  Select(kBoluLines);
  PressSpace();
  TQuestion* question = Ready();
  ASSERT_NE(question, nullptr);
  const int first = static_cast<unsigned char>(question->GetPhrase()[0]);
  const std::string block =
      "<midi_in><midi>" + std::to_string(first) + "</midi><vol>100</vol></midi_in>";
  // The block arrives as the engine hands it over: on the MIDI thread.
  std::thread([&] { strip->InputEvent(PR_EVENT_XML, 0, block); }).join();
  test::RunLoopTurns(4);
  EXPECT_EQ(SoundingNoteClips(), std::string(1, static_cast<char>(first)));
  EXPECT_NE(question->GetPathText("answer").find(static_cast<char>(first)), std::string::npos);
}

}  // namespace
}  // namespace orv
