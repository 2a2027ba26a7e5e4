// The tuner, the account page with its forms and the settings page in the
// real main window, offscreen, at the smallest window and the largest text
// size, in German and Japanese: every control lies inside the visible page
// or is reached by scrolling down, and no page scrolls sideways.

#include <gtest/gtest.h>

#include <QColor>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "foundation/AppStrings.h"
#include "foundation/TextEscapes.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/pages/HomeTuner.h"
#include "online/HttpHelpers.h"
#include "online/OrvApi.h"
#include "online/pages/HomeAccount.h"
#include "platform/html/HtmlView.h"
#include "tests/app/CourseWindowTest.h"
#include "tests/app/ScreenChecks.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/TestService.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kLaptopScreen = test::UseOffscreenScreen(1280, 800);

using test::Language;

const Language kLanguages[] = {{"deu", "German"}, {"ja", "Japanese"}};

class LargeTextReachTest : public test::SmallestWindowTest {
 protected:
  // The home page of Code, shown.
  template <typename Page = TOrvFrame>
  Page* ShowHomePage(int code) {
    OrvAdmin->ShowHomeItem(code);
    Turns(8);
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    return home != nullptr ? dynamic_cast<Page*>(home->Page(code)) : nullptr;
  }
  // The account page at Status ("unreg", "login_form", ...), built again.
  TOrvHomeAccount* ShowAccount(const std::string& status) {
    auto* page = ShowHomePage<TOrvHomeAccount>(kHomeAccount);
    if (page == nullptr) return nullptr;
    page->ExecuteCommand("account_status:" + status);
    Turns(10);
    return page;
  }
};

// A page view shows its document whole across: it lies inside its page, it
// never scrolls sideways, and each of its form controls lies inside its
// width and is reached by scrolling down.
void ExpectHtmlPageWhole(const QWidget* page, HtmlView* view, const std::string& what) {
  ASSERT_NE(view, nullptr) << what;
  ASSERT_TRUE(view->isVisible()) << what;
  test::ExpectInside(page, view, what + " view");
  const int width = view->viewport()->width();
  const QSize document = view->DocumentSize();
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0)
      << what << ": the page is " << document.width() << " px in " << width;
  EXPECT_LE(document.width() + 2 * view->MarginWidth(), width) << what << ": cut at the right";
  const int height = document.height() + 2 * view->MarginHeight();
  EXPECT_GE(view->VScrollMax(), height - view->viewport()->height())
      << what << ": its end is out of reach";
  for (const HtmlFormControl& control : view->FormControls()) {
    if (control.widget == nullptr) continue;
    const std::string name = what + " field " + control.name;
    const QRect at(control.widget->mapTo(view->viewport(), QPoint(0, 0)), control.widget->size());
    EXPECT_GE(at.left(), 0) << name;
    EXPECT_LE(at.right(), width - 1) << name << " ends at " << at.right() << " of " << width;
    const int top = at.top() + view->VScrollPos();
    EXPECT_GE(top, 0) << name;
    EXPECT_LE(top + at.height(), height) << name << " below the page's end";
  }
}

// The columns of the viewport's picture that hold ink of Color (exactly),
// from the first to the last; empty when there is none.
std::pair<int, int> ColumnsOf(HtmlView* view, const QColor& color) {
  view->RepaintNow();
  const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int first = -1;
  int last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == color.rgb()) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
  return {first, last};
}

TEST_F(LargeTextReachTest, TheTunersControlsAreAllInReach) {
  const test::TextSize largest(32);
  Turns(10);
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    TOrvHomeTuner* tuner = test::OpenTuner(form_.get());
    ASSERT_NE(tuner, nullptr);
    ASSERT_TRUE(tuner->isVisible());
    ASSERT_EQ(form_->size(), QSize(1024, 600));
    EXPECT_EQ(tuner->btnUtStop->font().pointSize(), 32);
    test::ExpectTunerLaidOut(tuner);
    Shot(std::string("large_text_reach_tuner_") + language.code);
    tuner->Scroller->ensureWidgetVisible(tuner->btnTunerStopRound);
    Shot(std::string("large_text_reach_tuner_repeat_") + language.code);
  }
}

TEST_F(LargeTextReachTest, TheAccountPageAndItsFormsFitThePane) {
  const test::TextSize largest(32);
  Turns(10);
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    for (const char* status : {"unreg", "login_form", "create_form", "recover_form"}) {
      SCOPED_TRACE(status);
      TOrvHomeAccount* page = ShowAccount(status);
      ASSERT_NE(page, nullptr);
      ASSERT_EQ(page->Status(), status);
      ExpectHtmlPageWhole(page, page->htmlView(), status);
      if (status == std::string("unreg")) {
        // The first thing to do, the login, stands whole in sight as the page opens.
        HtmlView* view = page->htmlView();
        const std::vector<QRect> links = view->ElementBoxes("a");
        ASSERT_FALSE(links.empty());
        EXPECT_LE(links.front().bottom() + view->MarginHeight() - view->VScrollPos(),
                  view->viewport()->height() - 1)
            << "the login link ends below the visible part";
      }
      Shot(std::string("large_text_reach_account_") + status + "_" + language.code);
      page->htmlView()->SetVScrollPos(page->htmlView()->VScrollMax());
      Shot(std::string("large_text_reach_account_") + status + "_end_" + language.code);
    }
  }
}

// The learner who forgot the password goes by keyboard from the account
// page's link to the form and types the address at once: the cursor stands
// in the e-mail field.
TEST_F(LargeTextReachTest, TheRecoveryFormPutsTheCursorInItsEmailField) {
  const test::TextSize largest(32);
  Turns(10);
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    TOrvHomeAccount* page = ShowAccount("unreg");
    ASSERT_NE(page, nullptr);
    HtmlView* view = page->htmlView();
    view->FocusFirstLink();
    for (int i = 0; i < view->LinkCount() && view->FocusedHref() != "account_status:recover_form";
         ++i)
      QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_EQ(view->FocusedHref(), "account_status:recover_form");
    QTest::keyClick(view, Qt::Key_Return);
    Turns(12);
    ASSERT_EQ(page->Status(), "recover_form");
    QWidget* email = nullptr;
    for (const HtmlFormControl& control : view->FormControls())
      if (control.name == "email") email = control.widget;
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), email)
        << "the focus is on "
        << (QApplication::focusWidget() != nullptr
                ? QApplication::focusWidget()->metaObject()->className()
                : "nothing");
    // The learner sees where the typing goes.
    EXPECT_TRUE(email->isVisible());
    EXPECT_TRUE(view->viewport()->rect().contains(
        QRect(email->mapTo(view->viewport(), QPoint(0, 0)), email->size())))
        << "the field at " << email->mapTo(view->viewport(), QPoint(0, 0)).y() << " of "
        << view->viewport()->height();
    QTest::keyClicks(QApplication::focusWidget(), "anna@example.invalid");
    EXPECT_EQ(qobject_cast<QLineEdit*>(email)->text(), "anna@example.invalid");
  }
}

// The named field of the page's form; nil when the form has none.
QLineEdit* FormField(HtmlView* view, const std::string& name) {
  for (const HtmlFormControl& control : view->FormControls())
    if (control.name == name) return qobject_cast<QLineEdit*>(control.widget);
  return nullptr;
}

// The page says why in sight: the message lies whole inside the visible
// part, its red words are seen there, and no line of it runs past the right
// edge. The keyboard is in Field, which is in sight too.
void ExpectReasonInSightWithFocusOn(const TOrvHomeAccount* page, const std::string& field,
                                    const std::string& what) {
  SCOPED_TRACE(what);
  HtmlView* view = page->htmlView();
  ExpectHtmlPageWhole(page, view, what);
  const std::vector<QRect> messages = view->ElementBoxes("p.message");
  ASSERT_EQ(messages.size(), 1u) << view->DocumentSource();
  const int shown = view->VScrollPos() - view->MarginHeight();
  const QRect message = messages.front().translated(0, -shown);
  EXPECT_GE(message.top(), 0) << "the message starts above the visible part";
  EXPECT_LE(message.bottom(), view->viewport()->height() - 1)
      << "the message ends below the visible part";
  const auto [first, last] = ColumnsOf(view, QColor(Qt::red));
  EXPECT_GE(first, 0) << "no red words in sight";
  EXPECT_LT(last, view->viewport()->width() - view->MarginWidth())
      << "the words run to the right edge";
  QLineEdit* edit = FormField(view, field);
  ASSERT_NE(edit, nullptr) << field;
  EXPECT_EQ(QApplication::focusWidget(), edit) << "the keyboard is not in " << field;
  const QRect at(edit->mapTo(view->viewport(), QPoint(0, 0)), edit->size());
  EXPECT_TRUE(view->viewport()->rect().contains(at))
      << field << " at " << at.y() << ".." << at.bottom() << " of " << view->viewport()->height();
}

// The service out of reach, under a long host name: a failed login and a
// failed password recovery say why where the learner looks, beside the
// form, wrapped to the pane; the keyboard waits in the emptied password, or
// in the address as typed. A refused address does the same without asking
// the service.
TEST_F(LargeTextReachTest, AFailedLoginOrRecoverySaysWhyInSightWhereTheLearnerGoesOn) {
  const test::TextSize largest(32);
  Turns(10);
  test::TestService service;
  const int port = service.Port();
  service.Stop();
  // A name under "localhost" is this computer's without a name server.
  THttpOptions options = GetHttpOptions();
  options.service_url =
      "https://account-service.orvelle-training.localhost:" + std::to_string(port);
  SetHttpOptions(options);  // the window's administrator puts the options back
  OrvAdmin->Api()->PauseMs = 0;
  const auto submit = [this](TOrvHomeAccount* page, const std::string& form,
                             const std::vector<std::pair<std::string, std::string>>& fields) {
    page->PauseMs = 0;
    QLineEdit* last = nullptr;
    for (const auto& [name, value] : fields) {
      last = FormField(page->htmlView(), name);
      if (last == nullptr) return false;
      last->setText(QString::fromStdString(value));
    }
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Return);
    for (int i = 0; i < 200 && page->Status() != form; ++i) Turns(1);
    Turns(12);
    return page->Status() == form;
  };
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    TOrvHomeAccount* page = ShowAccount("login_form");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(submit(page, "login_form", {{"id", "anna"}, {"pw", "secret"}}));
    ASSERT_NE(StripTags(page->htmlView()->DocumentSource()).find(std::to_string(port)),
              std::string::npos)
        << "the host is named";
    ExpectReasonInSightWithFocusOn(page, "pw", "login");
    EXPECT_EQ(FormField(page->htmlView(), "id")->text(), "anna");
    EXPECT_EQ(FormField(page->htmlView(), "pw")->text(), "");
    Shot(std::string("large_text_reach_account_login_failed_") + language.code);

    page = ShowAccount("recover_form");
    ASSERT_TRUE(submit(page, "recover_form", {{"email", "anna@example.invalid"}}));
    ExpectReasonInSightWithFocusOn(page, "email", "recovery");
    EXPECT_EQ(FormField(page->htmlView(), "email")->text(), "anna@example.invalid");
    Shot(std::string("large_text_reach_account_recovery_failed_") + language.code);

    ASSERT_TRUE(submit(page, "recover_form", {{"email", "anna-at-example"}}));
    EXPECT_NE(page->htmlView()->DocumentSource().find(Translate("Invalid email address")),
              std::string::npos);
    ExpectReasonInSightWithFocusOn(page, "email", "a refused address");
    EXPECT_EQ(FormField(page->htmlView(), "email")->text(), "anna-at-example");
    Shot(std::string("large_text_reach_account_recovery_refused_") + language.code);
  }
}

// How many pixels of Color the screen shows in the view's pane: what the
// program last drew there, not a fresh paint.
int PixelsOnScreen(const QWidget* form, HtmlView* view, const QColor& color) {
  const QWidget* port = view->viewport();
  const QPoint at = port->mapTo(form, QPoint(0, 0));
  const QImage image =
      form->windowHandle()
          ->screen()
          ->grabWindow(form->winId(), at.x(), at.y(), port->width(), port->height())
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == color.rgb() ? 1 : 0;
  return count;
}

// Calls Then after each paint of Widget, once the paint is over.
class AfterEachPaint : public QObject {
 public:
  AfterEachPaint(QWidget* widget, std::function<void()> then) : then_(std::move(then)) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, then_);
    return false;
  }

 private:
  std::function<void()> then_;
};

// Runs the program's own event loop, as it waits for the learner, from
// Press until the screen shows red words in the page's view; no other input
// comes. Answers whether they came before the deadline.
bool RedWordsComeWithoutAnotherKey(const QWidget* form, HtmlView* view,
                                   const std::function<void()>& press) {
  constexpr int kDeadlineMs = 30000;
  QEventLoop loop;
  bool seen = false;
  AfterEachPaint painted(view->viewport(), [&] {
    seen = PixelsOnScreen(form, view, QColor(Qt::red)) > 0;
    if (seen) loop.quit();
  });
  QTimer::singleShot(0, &loop, press);
  QTimer::singleShot(kDeadlineMs, &loop, &QEventLoop::quit);
  loop.exec();
  return seen;
}

// The service out of reach: after the learner's Return the spinner gives
// way to the reason and the form on the screen by itself, as the program
// waits in its own event loop with the learner's pauses; the learner
// presses no other key.
TEST_F(LargeTextReachTest, AFailedCallShowsItsReasonWithoutAnotherKey) {
  const test::TextSize largest(32);
  Turns(10);
  test::TestService service;
  const int port = service.Port();
  service.Stop();
  THttpOptions options = GetHttpOptions();
  options.service_url = "https://127.0.0.1:" + std::to_string(port);
  SetHttpOptions(options);  // the window's administrator puts the options back
  // Short pauses, still waited in loops of their own as the program's are.
  OrvAdmin->Api()->PauseMs = 50;
  struct Call {
    const char* form;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  const Call calls[] = {{"login_form", {{"id", "anna"}, {"pw", "secret"}}},
                        {"recover_form", {{"email", "anna@example.invalid"}}}};
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    for (const Call& call : calls) {
      SCOPED_TRACE(call.form);
      TOrvHomeAccount* page = ShowAccount(call.form);
      ASSERT_NE(page, nullptr);
      page->PauseMs = 50;
      HtmlView* view = page->htmlView();
      QLineEdit* last = nullptr;
      for (const auto& [name, value] : call.fields) {
        last = FormField(view, name);
        ASSERT_NE(last, nullptr) << name;
        last->setText(QString::fromStdString(value));
      }
      last->setFocus(Qt::TabFocusReason);
      Turns(4);
      ASSERT_EQ(PixelsOnScreen(form_.get(), view, QColor(Qt::red)), 0) << "red before the call";
      EXPECT_TRUE(RedWordsComeWithoutAnotherKey(form_.get(), view,
                                                [last] { QTest::keyClick(last, Qt::Key_Return); }))
          << "no reason reached the screen; the page is at " << page->Status();
      EXPECT_EQ(page->Status(), call.form);
    }
  }
}

// A learner's account: its details, what manages the account and the ways
// out stand one below the other where the pane has no room for three
// columns, and side by side where it has.
TEST_F(LargeTextReachTest, TheAccountsColumnsFitThePane) {
  const test::TextSize largest(32);
  Turns(10);
  ASSERT_TRUE(OrvAdmin->Login("alice"));
  Turns(6);
  const auto columns = [](const TOrvHomeAccount* page) {
    return page->htmlView()->DocumentSource().find("<td width=30% valign=top>") != std::string::npos
               ? 3
               : 1;
  };
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    auto* page = ShowHomePage<TOrvHomeAccount>(kHomeAccount);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->htmlView()->DocumentSource().find(Translate("LOGOUT")), std::string::npos);
    EXPECT_EQ(columns(page), 1);
    ExpectHtmlPageWhole(page, page->htmlView(), "account");
    Shot(std::string("large_text_reach_account_details_") + language.code);
    page->htmlView()->SetVScrollPos(page->htmlView()->VScrollMax());
    Shot(std::string("large_text_reach_account_details_end_") + language.code);
  }
  const test::TextSize usual(12);
  form_->resize(1600, 1000);
  Turns(12);
  auto* page = ShowHomePage<TOrvHomeAccount>(kHomeAccount);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(columns(page), 3);
  ExpectHtmlPageWhole(page, page->htmlView(), "account, wide");
}

// The account's details at the largest text size: each caption stands on
// one line, its value beside it within the pane.
TEST_F(LargeTextReachTest, TheAccountsCaptionsStandOnOneLine) {
  const test::TextSize largest(32);
  Turns(10);
  ASSERT_TRUE(OrvAdmin->Login("alice"));
  Turns(6);
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    auto* page = ShowHomePage<TOrvHomeAccount>(kHomeAccount);
    ASSERT_NE(page, nullptr);
    HtmlView* view = page->htmlView();
    view->SetVScrollPos(0);
    Shot(std::string("large_text_reach_account_captions_") + language.code);
    const std::vector<QRect> captions = view->ElementBoxes("td.caption");
    const std::vector<QRect> values = view->ElementBoxes("td.value");
    ASSERT_EQ(captions.size(), 4u);
    ASSERT_EQ(values.size(), captions.size());
    const int em = view->DefFontSize() * view->logicalDpiY() / 72;
    for (size_t i = 0; i < captions.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_LT(captions[i].height(), 2 * em) << "the caption takes more than one line";
      EXPECT_LE(captions[i].right(), values[i].left());
      EXPECT_LE(values[i].right(), view->viewport()->width() - view->MarginWidth());
    }
  }
}

// At the program's own text size, where half the pane is plainly less.
TEST_F(LargeTextReachTest, WithoutRecentUsersTheAccountTextTakesThePane) {
  Choose(kLanguages[0]);
  TOrvHomeAccount* page = ShowAccount("unreg");
  ASSERT_NE(page, nullptr);
  HtmlView* view = page->htmlView();
  // The last action's text at the page's end reaches past the pane's middle.
  view->SetVScrollPos(view->VScrollMax());
  const auto [first, last] = ColumnsOf(view, Qt::black);
  EXPECT_GT(last, view->viewport()->width() * 3 / 5)
      << "the text ends at " << last << " of " << view->viewport()->width();
  Shot("large_text_reach_account_unreg_end");
}

TEST_F(LargeTextReachTest, RecentUsersGoBelowTheAccountTextInANarrowPane) {
  const test::TextSize largest(32);
  Turns(10);
  TXMLNode* record = OrvAdmin->GetUsersNode()->FindNode("U4711", true);
  record->FindNode("login_time", true)->SetText("2026-01-02-03-04-05");
  record->SetAttr("remember", "1");
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    TOrvHomeAccount* page = ShowAccount("unreg");
    ASSERT_NE(page, nullptr);
    HtmlView* view = page->htmlView();
    ASSERT_NE(view->DocumentSource().find("account:login="), std::string::npos);
    ExpectHtmlPageWhole(page, view, "with a recent user");
    // The list's blue heading at the page's end, across the pane.
    view->SetVScrollPos(view->VScrollMax());
    const auto [first, last] = ColumnsOf(view, QColor(Qt::blue));
    EXPECT_GE(first, 0) << "no list at the end";
    EXPECT_GT(last - first, view->viewport()->width() * 3 / 5)
        << "the list's heading spans " << first << ".." << last << " of "
        << view->viewport()->width();
    Shot(std::string("large_text_reach_account_recent_") + language.code);
  }
}

TEST_F(LargeTextReachTest, TheSettingsPageFitsThePane) {
  const test::TextSize largest(32);
  Turns(10);
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    TOrvFrame* page = ShowHomePage(kHomeSettings);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->htmlView()->DocumentSource().find("cmd:BassDevice="), std::string::npos)
        << "the audio devices' table";
    ExpectHtmlPageWhole(page, page->htmlView(), "settings");
    Shot(std::string("large_text_reach_settings_") + language.code);
    page->htmlView()->SetVScrollPos(page->htmlView()->VScrollMax());
    Shot(std::string("large_text_reach_settings_end_") + language.code);
  }
}

// The device table keeps its three columns wherever the pane has room for
// them, and follows the window's width as the learner changes it.
TEST_F(LargeTextReachTest, TheDeviceTableTakesItsThreeColumnsWhereThereIsRoom) {
  const test::TextSize largest(32);
  Turns(10);
  Choose(kLanguages[0]);
  TOrvFrame* page = ShowHomePage(kHomeSettings);
  ASSERT_NE(page, nullptr);
  const auto header_columns = [page] {
    const std::string& source = page->htmlView()->DocumentSource();
    const std::string device = Translate("Device");
    const size_t at = source.find(device);
    return source.compare(at + device.size(), 9, "</td><td>") == 0 ? 3 : 2;
  };
  EXPECT_EQ(header_columns(), 2) << "the smallest window";
  for (const auto& [size, columns] : {std::pair{QSize(1600, 1000), 3}, {QSize(1024, 600), 2}}) {
    form_->resize(size);
    Turns(12);
    ASSERT_EQ(form_->size(), size);
    EXPECT_EQ(header_columns(), columns) << size.width() << " x " << size.height();
    ExpectHtmlPageWhole(page, page->htmlView(), "settings");
  }
}

}  // namespace
}  // namespace orv
