/*
 * Checks how monitors, forms, painter fonts, the busy cursor and message boxes behave together
 * with Qt. A FakeMonitors object supplies a fixed monitor list while it is in scope, so the
 * expected pixels follow from its rectangles. The font stack, busy count, main form and sub-file
 * question live outside the tests, so the tests that use them set them or bring them back to
 * empty. Message boxes are answered either by a timer queued before the blocking call or by
 * installed dialogs that give scripted answers.
 */
#include "foundation/ui/Screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <filesystem>

#include "foundation/ui/CanvasState.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/xml/XmlNode.h"
#include "platform/Dialogs.h"
#include "tests/foundation/ui/fake_monitors.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::FakeMonitors;
using test::TwoMonitors;

TEST(Screen, MonitorLayoutAndPrimary) {
  // Each entry is number, primary flag, full bounds, work area. The layout text keeps that order:
  // the bounds stand before the @ and the work area after it, with P marking the primary monitor.
  FakeMonitors monitors({{0, false, {-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}},
                         {1, true, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}}});
  EXPECT_EQ(GetMonitorLayout(), "#0=-1280,0,0,1024@-1280,0,0,1024;#1P=0,0,1920,1080@0,0,1920,1040");
  EXPECT_EQ(GetPrimaryMonitor().number, 1);
  EXPECT_EQ(PercentOfScreenWidth(50), 960);
  // Percentages are taken from the full bounds of the primary monitor: 10 % of 1080 is 108, where
  // the work area's 1040 would give 104.
  EXPECT_EQ(PercentOfScreenHeight(10), 108);
}

// Without a FakeMonitors object the list comes from the real platform, so only facts that hold on
// any machine are checked, such as numbering that starts at 0.
TEST(Screen, RealScreensAreListed) {
  const auto monitors = GetMonitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_TRUE(GetPrimaryMonitor().bounds.Width() > 0);
  EXPECT_EQ(GetMonitorLayout().rfind("#0", 0), 0u);
}

TEST(Screen, VisiblePercent) {
  FakeMonitors monitors(TwoMonitors());
  struct Case {
    TRect rect;
    int expected;
  };
  // The visible parts on all monitors are added up. The second rectangle has 200 of its 400
  // columns on each side of x = 1920, giving 50 + 50. The third has 40 of its 80 rows above the
  // work area's bottom at 1040.
  const Case cases[] = {
      {{-200, 100, 200, 300}, 50},    // half left of every monitor
      {{1720, 100, 2120, 300}, 100},  // split over both work areas
      {{100, 1000, 300, 1080}, 50},   // half on the task bar
      {{5000, 0, 5100, 100}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetVisiblePercentOfRect(c.rect), c.expected);

  // The inner object replaces the two monitors for the rest of the test. With no monitor there is
  // nothing to fit to, which is the case where FitFormToMonitor returns false.
  FakeMonitors none({});
  EXPECT_EQ(GetVisiblePercentOfRect({0, 0, 10, 10}), 0);
  QWidget form;
  EXPECT_FALSE(FitFormToMonitor(&form));
}

TEST(Screen, FitFormToMonitor) {
  FakeMonitors monitors(TwoMonitors());
  QWidget form;
  form.resize(500, 400);
  // The form has to be shown before its frame is measured, because Qt does not know the border's
  // size earlier.
  form.show();
  // The frame's size (the platform may add a border).
  const int w = GetFormBounds(form).Width();
  const int h = GetFormBounds(form).Height();

  // 60 % on monitor 0 and 40 % on monitor 1: moved onto monitor 0.
  const int left = 1920 - w * 6 / 10;
  form.move(left, 100);
  // Stops the test if the window system did not honour the move, since the later positions would
  // then prove nothing. With w = 500, left is 1620 and 200 columns lie beyond 1920.
  ASSERT_EQ(GetFormBounds(form), (TRect{left, 100, left + w, 100 + h}));
  EXPECT_TRUE(FitFormToMonitor(&form));
  EXPECT_EQ(GetFormBounds(form), (TRect{1920 - w, 100, 1920, 100 + h}));

  // 98 % (or more) on one monitor: left alone.
  form.move(1920 - w * 99 / 100, 100);
  // The result is true although nothing moves, so it does not tell whether the form was changed.
  EXPECT_TRUE(FitFormToMonitor(&form));
  EXPECT_EQ(GetFormBounds(form).left, 1920 - w * 99 / 100);

  // Below the task bar: moved inside the work area.
  form.move(100, 900);
  EXPECT_TRUE(FitFormToMonitor(&form));
  // Only the vertical position changes: a frame 400 high ends up with its top at 640 and its
  // bottom on the work area's edge.
  EXPECT_EQ(GetFormBounds(form), (TRect{100, 1040 - h, 100 + w, 1040}));

  // Larger than the work area: shrunk to it.
  form.move(-100, -100);
  form.resize(2500, 1500);
  EXPECT_TRUE(FitFormToMonitor(&form));
  EXPECT_EQ(GetFormBounds(form), (TRect{0, 0, 1920, 1040}));

  // A minimum size that keeps it larger: placed with a margin.
  form.setMinimumSize(2000, 1100);
  // At x = 3000 the form lies on monitor 1, which begins at 1920. It cannot shrink below its
  // minimum, so it is put 20 pixels in from the left edge and 10 from the top.
  form.move(3000, 0);
  EXPECT_TRUE(FitFormToMonitor(&form));
  EXPECT_EQ(GetFormBounds(form).left, 1940);
  EXPECT_EQ(GetFormBounds(form).top, 10);
}

TEST(Screen, OffsetInParentAndForms) {
  QWidget window;
  window.resize(400, 300);
  QWidget panel(&window);
  panel.setGeometry(30, 0, 300, 100);
  QWidget button(&panel);
  button.setGeometry(20, 5, 50, 20);
  // Starting at -1, a value no expectation accepts, shows that both output arguments are really
  // written.
  int left = -1;
  int space = -1;
  GetOffsetInParent(&button, &window, left, space);
  // Offsets are summed through the parents: 20 in the panel plus the panel's 30 in the window. The
  // space is what remains to the right of the button, 400 - 50 - 50 = 300.
  EXPECT_EQ(left, 50);
  EXPECT_EQ(space, 400 - 50 - 50);
  GetOffsetInParent(&button, &panel, left, space);
  EXPECT_EQ(left, 20);
  EXPECT_EQ(space, 300 - 50 - 20);
  EXPECT_TRUE(IsOnForm(&button));
  EXPECT_FALSE(IsOnForm(nullptr));
}

TEST(Screen, FitFontSizeMatchesTheFraction) {
  FakeMonitors monitors(TwoMonitors());
  const double size = FitFontSize(48, "Arial", "Hg");
  ASSERT_GT(size, 1);
  QFont font("Arial");
  font.setPointSizeF(size);
  const int width = QFontMetricsF(font).horizontalAdvance("Hg");
  // The text is about 1080 / 48 pixels wide at that size.
  EXPECT_NEAR(1080.0 / width, 48, 6);
  EXPECT_EQ(FitFontSize(48, "Arial", ""), 11);
  // The second number is a divisor of the screen: 24 asks for text twice as wide as 48 does, and
  // so for a larger font.
  EXPECT_GT(FitFontSize(24, "Arial", "Hg"), size);
}

TEST(CanvasState, FontStack) {
  QImage image(10, 10, QImage::Format_ARGB32);
  QPainter canvas(&image);
  QFont font = canvas.font();
  font.setPointSize(10);
  font.setItalic(true);
  canvas.setFont(font);

  // After the size come bold, italic and underline, where 1 switches on, -1 switches off and 0
  // leaves the attribute as it is. Here 150 is a percentage, 150 % of 10 points.
  PushFont(&canvas, 150, 1, -1, 0);
  EXPECT_EQ(canvas.font().pointSize(), 15);
  EXPECT_TRUE(canvas.font().bold());
  EXPECT_FALSE(canvas.font().italic());
  PushFont(&canvas, 200, 0, 0, 1);
  EXPECT_EQ(canvas.font().pointSize(), 20);  // percent of the bottom entry
  EXPECT_TRUE(canvas.font().underline());
  // A small number such as 12 is taken as the point size itself and not as a percentage.
  PushFont(&canvas, 12, -1, 0, 0);
  EXPECT_EQ(canvas.font().pointSize(), 12);

  PopFont(&canvas);
  EXPECT_EQ(canvas.font().pointSize(), 20);
  PopFont(nullptr);  // the painter of the last push
  EXPECT_EQ(canvas.font().pointSize(), 15);
  EXPECT_FALSE(canvas.font().underline());
  // The last pop brings back the whole font found before the first push, including the italic that
  // push had removed.
  PopFont(&canvas);
  EXPECT_EQ(canvas.font().pointSize(), 10);
  EXPECT_TRUE(canvas.font().italic());
  EXPECT_FALSE(canvas.font().bold());
  EXPECT_EQ(FontStackDepth(), 0);

  // An empty stack changes nothing; oversized sizes are clamped.
  PopFont(&canvas);
  EXPECT_EQ(canvas.font().pointSize(), 10);
  PushFont(&canvas, 5000, 0, 0, 0);
  EXPECT_EQ(canvas.font().pointSize(), 255);
  // Every push needs its pop: the stack is shared, and an entry left here would outlast this
  // test's painter.
  PopFont(&canvas);
  EXPECT_EQ(canvas.font().pointSize(), 10);
}

TEST(CanvasState, BusyCursor) {
  auto shape = [] {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
  };
  ChangeBusy(1, "load");
  EXPECT_TRUE(IsBusy());
  EXPECT_EQ(shape(), Qt::WaitCursor);
  // The argument is added to the count, 1 + 100 = 101, and the higher count selects another cursor
  // shape.
  ChangeBusy(100);
  EXPECT_EQ(GetBusyCount(), 101);
  EXPECT_EQ(shape(), Qt::BusyCursor);
  // Zero is a reset: it clears the whole count of 101 and removes the override cursor.
  ChangeBusy(0);
  EXPECT_FALSE(IsBusy());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The count stops at zero, so a surplus decrease leaves no debt that would swallow the next
  // increase.
  ChangeBusy(-5);
  EXPECT_EQ(GetBusyCount(), 0);
}

// Runs Check on the message box once it is shown, then answers it.
void AnswerNextBox(QMessageBox::StandardButton answer, std::function<void(QMessageBox&)> check) {
  QTimer::singleShot(0, [answer, check] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    check(*box);
    box->done(answer);
  });
}

TEST(Dialogs, MessageBoxIsCentredAndAnswers) {
  // Monitors and windows within the real screen (at least 800 x 600), which
  // a box never leaves.
  FakeMonitors monitors({{0, true, {0, 0, 640, 480}, {0, 0, 640, 440}},
                         {1, false, {640, 0, 1280, 480}, {640, 0, 1280, 480}}});
  // With neither a main form nor an owner, the box has only the monitors to be centred on.
  SetMainForm(nullptr);
  QRect box_frame;
  bool on_top = false;
  AnswerNextBox(QMessageBox::Yes, [&](QMessageBox& box) {
    box_frame = box.frameGeometry();
    on_top = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  });
  EXPECT_TRUE(ConfirmYesNo("Sure?", nullptr));
  EXPECT_TRUE(on_top);
  // Centred over the first monitor.
  EXPECT_NEAR(box_frame.center().x(), 320, 2);
  // 240 is half of the full height of 480; centring in the work area would give 220.
  EXPECT_NEAR(box_frame.center().y(), 240, 2);

  QWidget form;
  form.setGeometry(150, 100, 500, 400);
  form.show();
  AnswerNextBox(QMessageBox::No, [&](QMessageBox& box) { box_frame = box.frameGeometry(); });
  EXPECT_FALSE(ConfirmYesNo("Sure?", &form));
  EXPECT_NEAR(box_frame.center().x(), form.frameGeometry().center().x(), 2);
  EXPECT_NEAR(box_frame.center().y(), form.frameGeometry().center().y(), 2);

  // Over a window that reaches beyond the screen's corner, the box stays
  // whole on the screen.
  const QRect screen = form.screen()->availableGeometry();
  // Only a corner of about 100 by 60 pixels stays on the screen, so plain centring would push most
  // of the box outside.
  form.move(screen.right() - 100, screen.bottom() - 60);
  AnswerNextBox(QMessageBox::No, [&](QMessageBox& box) { box_frame = box.frameGeometry(); });
  EXPECT_FALSE(ConfirmYesNo("Sure?", &form));
  EXPECT_TRUE(screen.contains(box_frame))
      << box_frame.x() << "," << box_frame.y() << " " << box_frame.width() << "x"
      << box_frame.height() << " on " << screen.width() << "x" << screen.height();

  AnswerNextBox(QMessageBox::Ok, [](QMessageBox&) {});
  EXPECT_EQ(ShowMessageCentered("Done", TMsgDlgType::Information, mbOK, nullptr), mrOk);
}

TEST(Dialogs, TheInstalledDialogsAnswer) {
  ScopedAnsweringDialogs dialogs;
  // The answers are used up in this order, one per question, while each question is recorded in
  // shown.
  dialogs->answers = {AskAnswer::Yes, AskAnswer::Cancel};
  EXPECT_TRUE(ConfirmYesNo("Delete?", nullptr));
  EXPECT_EQ(ShowMessageCentered("Keep?", TMsgDlgType::Warning, mbYes | mbNo | mbCancel, nullptr),
            mrCancel);
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[0].text, "Delete?");
  EXPECT_EQ(dialogs->shown[0].buttons, AskButtons::YesNo);
  EXPECT_EQ(dialogs->shown[1].buttons, AskButtons::YesNoCancel);
  EXPECT_EQ(dialogs->shown[1].kind, MessageKind::Warning);

  // The sub-file question of the document layer comes here too.
  InstallFoundationQuestions();
  fs::path folder = test::TestHome() / "question";
  // A non-empty folder stands where the sub-file big.xmlsub should be written, so the write must
  // fail and raise the question.
  fs::create_directories(folder / "_sub" / "big.xmlsub" / "blocker");
  auto doc = TXMLNode::CreateFromXml("<doc><big _sub=\"big\"><x>1</x></big></doc>");
  EXPECT_FALSE(doc->SaveFile((folder / "main.xml").string()));
  ASSERT_EQ(dialogs->shown.size(), 3u);
  EXPECT_EQ(dialogs->shown[2].text.rfind("Error (1) writing file ", 0), 0u);
  EXPECT_EQ(dialogs->shown[2].kind, MessageKind::Error);
  // Removes the installed question so that later tests do not inherit it.
  SetSubFileRetryQuestion({});
}

}  // namespace
}  // namespace orv
