// The program's notices in the real main window offscreen, on the smallest
// screen at the largest text size, in German and Japanese: a notice takes
// the keyboard from the page beneath, marks the button the keyboard is on,
// and its long text scrolls by the keys that move through a text; the
// close's question about unwritten changes says what its buttons do in
// sight of them; a notice that names a file the learner's erased training
// data held goes with it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/DamageNotices.h"
#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/FileRegistry.h"
#include "foundation/xml/XmlNode.h"
#include "online/HttpHelpers.h"
#include "platform/Notices.h"
#include "shell/DataFolders.h"
#include "shell/Tabs.h"
#include "tests/app/KeyboardWalk.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/app/ScreenChecks.h"
#include "tests/app/ServiceLogin.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/TestService.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

using test::kLargeTextLanguages;
using test::LearnerLanguage;

// The notices on screen.
std::vector<QMessageBox*> ShownBoxes() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
      boxes.push_back(box);
  return boxes;
}

std::string BoxText(const QMessageBox* box) {
  return box->text().toStdString();
}

void CloseBoxes() {
  for (QMessageBox* box : ShownBoxes()) box->close();
  test::RunLoopTurns(4);
}

// A damage note of File, with copies of earlier damages.
TDamagedFileNote DamageOf(const std::string& file) {
  TDamagedFileNote note;
  note.file = file;
  note.copy = file + ".~bad";
  note.earlier = {file + ".~bad2", file + ".~bad3"};
  return note;
}

class NoticeKeysTest : public test::LargeTextWindowTest {
 protected:
  void TearDown() override {
    CloseBoxes();
    test::LargeTextWindowTest::TearDown();
  }
};

// The ear course's Lines page in sight, whose exercise takes Space and the
// arrows whatever control has the keyboard: a long notice opens, takes the
// keyboard on its marked button, scrolls by the page keys, and Space closes
// it; the exercise heard none of those keys.
TEST_F(NoticeKeysTest, ALongNoticeTakesTheKeyboardMarksItsButtonAndScrollsByPage) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    QTest::mouseClick(bolu->BarButtons[kBoluLines], Qt::LeftButton);
    Turns(4);
    ASSERT_EQ(BoluAdmin->GetActiveModule(), kBoluLines);
    OrvTabs->TabControl()->setFocus(Qt::MouseFocusReason);
    Turns(2);

    std::vector<TDamagedFileNote> notes;
    for (const char* name : {"config.xml", "users/unreg/user.cfg",
                             "users/unreg/history/bolu/bolu_lines/C0_2026-12-15.sync"})
      notes.push_back(DamageOf(DataFolder + name));
    ShowNotice(TDamageNotices::NoticeText(notes), MessageKind::Warning);
    Turns(6);
    const std::vector<QMessageBox*> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const QPointer<QMessageBox> box = boxes[0];
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(ok))
        << "the notice takes the keyboard";

    // The button shows the keyboard's mark, round at least half its edge.
    const QImage with = ok->grab().toImage();
    ok->clearFocus();
    Turns(2);
    const QImage without = ok->grab().toImage();
    ok->setFocus(Qt::TabFocusReason);
    Turns(2);
    EXPECT_GE(test::PixelsChanged(with, without, ok->rect()), (ok->width() + ok->height()) / 2)
        << "the button shows no mark of the keyboard";

    auto* text = box->findChild<QScrollArea*>(QStringLiteral("message_text_scroll"));
    ASSERT_NE(text, nullptr) << "the text fits the screen: nothing to scroll";
    QScrollBar* bar = text->verticalScrollBar();
    const int page = bar->pageStep();
    const int end = bar->maximum();
    ASSERT_GT(end, page) << "the text is longer than two pages";
    struct Step {
      Qt::Key key;
      int at;  // where the text stands afterwards
    };
    const Step steps[] = {
        {Qt::Key_End, end},
        {Qt::Key_Home, 0},
        {Qt::Key_PageDown, page},
        {Qt::Key_PageDown, std::min(end, 2 * page)},
        {Qt::Key_PageUp, std::min(end, 2 * page) - page},
        {Qt::Key_Down, std::min(end, 2 * page) - page + bar->singleStep()},
        {Qt::Key_Up, std::min(end, 2 * page) - page},
        {Qt::Key_End, end},
    };
    for (const Step& step : steps) {
      const std::unique_ptr<char[]> key_name(QTest::toString(step.key));  // the caller's to free
      SCOPED_TRACE(key_name.get());
      test::PressKey(step.key);
      EXPECT_EQ(bar->value(), step.at);
      EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(ok))
          << "the keyboard left the button";
    }
    Shot(std::string("notice_keys_end_") + language.code);
    box->grab().save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) +
                                            "/notice_keys_box_end_" + language.code + ".png"));
    EXPECT_FALSE(bolu->IsRunning()) << "a key reached the exercise beneath";

    test::PressKey(Qt::Key_Space);
    Turns(1);
    EXPECT_TRUE(box.isNull() || !box->isVisible()) << "Space did not close the notice";
    EXPECT_FALSE(bolu->IsRunning()) << "Space reached the exercise beneath";
  }
}

// A notice that names a file of an erased folder goes with it: it closes
// where it named nothing else, else it names the rest alone; a damage not
// told yet is never told.
TEST(NoticesOfErasedFilesTest, ANoticeNamesNoFileOfAnErasedFolder) {
  const std::string home = CanonicalPath(test::TestHome().string());
  const std::string erased = home + "/users/anna";
  const std::string kept = home + "/config.xml";
  const std::string in_erased = erased + "/user.cfg";
  struct Case {
    const char* what;
    std::vector<std::string> named;
    bool shown;               // the notice showed before the folder went
    bool open_after;          // the notice shows afterwards
    const char* still_named;  // a file the notice names afterwards
  };
  const Case cases[] = {
      {"a notice of the erased folder's file alone", {in_erased}, true, false, nullptr},
      {"a notice of that file and another", {in_erased, kept}, true, true, "config.xml"},
      {"a notice of another file", {kept}, true, true, "config.xml"},
      {"a damage not told yet", {in_erased}, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseBoxes();
    TDamageNotices notices(nullptr, "");
    for (const std::string& file : c.named) ReportDamagedFile(DamageOf(file));
    test::RunLoopTurns(4);
    if (c.shown) {
      notices.StartShowing();
      test::RunLoopTurns(4);
      ASSERT_EQ(ShownBoxes().size(), 1u);
    }
    notices.ForgetErased(erased);
    test::RunLoopTurns(4);
    if (!c.shown) {
      notices.StartShowing();
      test::RunLoopTurns(4);
    }
    const std::vector<QMessageBox*> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), c.open_after ? 1u : 0u);
    if (!c.open_after) continue;
    const std::string text = BoxText(boxes[0]);
    EXPECT_EQ(text.find("user.cfg"), std::string::npos) << text;
    EXPECT_NE(text.find(c.still_named), std::string::npos) << text;
  }
  CloseBoxes();
}

// Where Label draws its text from the start to the end of Part, which begins
// it and ends a paragraph, where the label's text is higher than the part
// of it the box shows: as wide as the label's text, from its top to the
// bottom of Part's last line.
QRect TextPartDrawn(const QLabel& label, const QString& part) {
  const int margin = label.margin();
  const QRect inside = label.contentsRect().adjusted(margin, margin, -margin, -margin);
  const int flags =
      Qt::TextWordWrap | static_cast<int>(label.alignment() & Qt::AlignHorizontal_Mask);
  const QRect lines =
      label.fontMetrics().boundingRect(QRect(0, 0, inside.width(), 1 << 20), flags, part);
  return {inside.left(), inside.top(), inside.width(), lines.height()};
}

// The close's question about the changes a full disk kept from their files,
// at the largest text on the smallest screen: a setting and the answers of
// several exercises are named, more than the box shows at once, and what
// each button does reads in sight with the buttons, before any scrolling;
// so in English too.
TEST_F(NoticeKeysTest, TheClosesQuestionShowsWhatEachButtonDoesWithTheButtons) {
  const LearnerLanguage languages[] = {
      kLargeTextLanguages[0], kLargeTextLanguages[1], {"eng", "English"}};
  for (const LearnerLanguage& language : languages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto full = std::make_unique<test::FileSizeLimit>(16);
    OrvAdmin->SetTuningSemitones(3);
    for (const char* exercise : {"ear_trainer", "bolu_lines", "kva_profile", "kva_media"}) {
      TAppHistory history(exercise, GetUserClientIdText(), 3);
      history.AddEntry("Q3A1");
    }
    Turns(6);
    CloseBoxes();  // the notice of the first failure
    ASSERT_GE(FailingSaves().size(), 5u);

    bool asked = false;
    QImage shown;  // written once the disk has room
    test::AnswerNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      // The learner keeps the program open.
      const auto cancel_at_end = qScopeGuard([box, modal] {
        if (box != nullptr && box->button(QMessageBox::Cancel) != nullptr)
          box->button(QMessageBox::Cancel)->click();
        else
          modal->close();
      });
      ASSERT_NE(box, nullptr);
      asked = true;
      shown = box->grab().toImage();
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      EXPECT_TRUE(screen.contains(box->frameGeometry())) << "the box stands on the screen";
      const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      ASSERT_NE(label, nullptr);
      ASSERT_NE(box->findChild<QScrollArea*>(QStringLiteral("message_text_scroll")), nullptr)
          << "the files named fit the box: nothing to scroll past";
      // What the buttons do: the text from its start to the end of the
      // paragraph that names the last of them.
      const QString text = label->text();
      qsizetype named = 0;
      for (QAbstractButton* button : box->buttons()) {
        ASSERT_TRUE(box->rect().contains(QRect(button->mapTo(box, QPoint()), button->size())))
            << button->text().toStdString();
        const qsizetype at = text.indexOf(button->text());
        ASSERT_GE(at, 0) << "the text names " << button->text().toStdString() << "\n"
                         << text.toStdString();
        named = std::max(named, at + button->text().size());
      }
      const qsizetype paragraph_end = text.indexOf(QLatin1Char('\n'), named);
      const QString meaning = text.left(paragraph_end < 0 ? text.size() : paragraph_end);
      test::ExpectInSight(label, TextPartDrawn(*label, meaning), "what the buttons do");
    });
    EXPECT_FALSE(form_->close()) << "Cancel keeps the window open";
    EXPECT_TRUE(asked) << "the close asked";
    full.reset();
    shown.save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) +
                                      "/notice_keys_close_question_" + language.code + ".png"));
  }
}

// Logged in, the learner answers while the disk is full and a document of
// hers is found damaged: both notices show; she erases her training data
// from the account page, and both go with it.
TEST_F(NoticeKeysTest, TheWipeTakesTheNoticesOfTheFilesItErased) {
  test::TestService service;
  service.AddAccount({"U1", "anna", "Anna", "anna@example.invalid", "", "secret", ""});
  StartAt(kLargeTextLanguages[0]);
  ASSERT_NO_FATAL_FAILURE(test::LogInToService(service, "anna", "secret"));
  Turns(4);
  CloseBoxes();
  {
    TAppHistory history("ear_trainer", "1234", 3);
    history.Reload({});
    history.AddEntry("Y1", false);
    const test::FileSizeLimit full(16);
    history.AddEntry("A1", false);
    Turns(6);
  }
  ReportDamagedFile(DamageOf(OrvAdmin->GetUserFolder() + "user.sync"));
  Turns(6);
  ASSERT_EQ(ShownBoxes().size(), 2u) << "the full disk's and the damage's notices";
  OrvAdmin->WipeActiveUser();
  Turns(6);
  for (const QMessageBox* box : ShownBoxes()) ADD_FAILURE() << "still open: " << BoxText(box);
  EXPECT_FALSE(OrvAdmin->IsLoggedIn());
}

}  // namespace
}  // namespace orv
