// The ear course in the real main window, offscreen, playing through the real
// synthesiser on SDL's dummy output: Home opens the course, the learner
// answers a melodic line and a note on a chord on the drawn keyboard, turns a
// knob, moves the controller and closes; a second window finds it all again.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "drawing/GraphicButton.h"
#include "drawing/VolumeKnob.h"
#include "eartraining/bolu_admin.h"
#include "eartraining/drill_controller.h"
#include "eartraining/envelope_trainer.h"
#include "eartraining/et_edge.h"
#include "eartraining/et_question.h"
#include "eartraining/orv_bolu.h"
#include "eartraining/te_frame.h"
#include "foundation/files.h"
#include "foundation/process_state.h"
#include "instruments/VKeyboard2.h"
#include "shell/DataFolders.h"
#include "shell/MainForm.h"
#include "shell/admin/OrvAdmin.h"
#include "tests/shell/ShellTestSupport.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

class BoluWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppStartingFlag = true;
    AppClosingFlag = false;
    test::UseFreshDataFolder();
  }
  void TearDown() override {
    form_.reset();
    AppStartingFlag = true;
    AppClosingFlag = false;
  }
  void StartUp() {
    form_ = std::make_unique<Tfm_orv>();
    form_->setWindowState(Qt::WindowNoState);
    form_->resize(1280, 900);
    form_->show();
    form_->Timer1->SetEnabled(false);
    for (int i = 0; i < 10; ++i) form_->Timer1->Fire();
    form_->Timer1->SetEnabled(false);
    test::RunLoopTurns(10);
  }
  void Close() {
    form_.reset();
    AppStartingFlag = true;
  }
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
  void PressSpace() {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                             : form_.get();
    QTest::keyClick(target, Qt::Key_Space);
    test::RunLoopTurns(4);
  }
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

  std::unique_ptr<Tfm_orv> form_;
};

TEST_F(BoluWindowTest, LinesAndNotesOnChordsAnsweredOnTheKeyboardSurviveARestart) {
  StartUp();
  ASSERT_TRUE(OrvAdmin->HandleLink("orv:open_tab=BOLU"));
  test::RunLoopTurns(10);
  TOrvBOLU* module = Module();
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
  PlayOnKeyboard(module, noc->GetAnswerNote());
  test::RunLoopTurns(10);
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
  Close();

  EXPECT_FALSE(HistoryText("bolu_lines").empty());
  EXPECT_FALSE(HistoryText("bolu_nocs").empty());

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
}

}  // namespace
}  // namespace orv
