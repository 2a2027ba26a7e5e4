// The first start on the smallest screen the program is made for (1024 x
// 600) at the largest text size, in the real main window offscreen, with a
// German and a Japanese system locale: the first screen shows the languages
// without scrolling, the keyboard starts on them and Tab walks them with a
// visible mark, and Enter or Space chooses the marked one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/HomeCourses.h"
#include "app/home/OrvHome.h"
#include "drawing/DrawGrid.h"
#include "foundation/AppStrings.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "tests/app/CourseWindowTest.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

constexpr int kLargestText = 32;

// The locale variables the program reads, in the order it reads them.
constexpr const char* kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// The system's locale as LANG alone says it while the object lives; the
// variables are put back as they were.
class SystemLocale {
 public:
  explicit SystemLocale(const char* lang) {
    for (const char* name : kLocaleVariables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value)
                                                 : std::optional<std::string>());
      ::unsetenv(name);
    }
    ::setenv("LANG", lang, 1);
  }
  SystemLocale(const SystemLocale&) = delete;
  SystemLocale& operator=(const SystemLocale&) = delete;
  ~SystemLocale() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Locale {
  const char* lang;      // the system's LANG
  const char* language;  // its language as the program's links name it
  Qt::Key key;           // the key that chooses it
};

const Locale kLocales[] = {{"de_DE.UTF-8", "deu", Qt::Key_Return},
                           {"ja_JP.UTF-8", "jap", Qt::Key_Space}};

std::string LinkOf(const std::string& language) {
  return "languages:select=1" + language;
}

class FirstStartTest : public test::CourseWindowTest {
 protected:
  // A first start over a fresh data folder whose settings hold only the
  // largest text size, the window at the screen's size and active.
  void StartFirstTime() {
    CloseWindow();
    test::UseFreshDataFolder(/*first_start=*/true);
    {
      TOrvDataLocal config(DataFolder + "config.xml");
      config.FindNode("options", true)
          ->FindNode("font_size", true)
          ->SetText(std::to_string(kLargestText));
      config.Save("\t");
    }
    StartCourseWindow();
    form_->resize(1024, 600);
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    Turns(10);
    ASSERT_EQ(form_->size(), QSize(1024, 600));
    ASSERT_FALSE(OrvAdmin->IsLanguageChosen());
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->CurrentCode(), kHomeCourses);
    courses_ = dynamic_cast<TOrvHomeCourses*>(home->Page(kHomeCourses));
    ASSERT_NE(courses_, nullptr);
    view_ = courses_->htmlView();
    ASSERT_NE(view_, nullptr);
    ASSERT_TRUE(view_->isVisible());
  }
  void TearDown() override {
    // The catalogue's language belongs to the process.
    if (OrvAdmin != nullptr) OrvAdmin->HandleLink("cmd:language=eng");
    Turns(4);
    CourseWindowTest::TearDown();
  }

  // The links the pointer finds in the part of the page the window shows,
  // swept row by row over the viewport as it stands.
  std::set<std::string> LinksInSight() const {
    std::set<std::string> links;
    std::string covered;
    auto previous = std::exchange(view_->OnHotSpotCovered,
                                  [&covered](const std::string& href) { covered = href; });
    QWidget* port = view_->viewport();
    // Only what the window shows of the viewport counts.
    const QRect shown =
        QRect(port->mapTo(form_.get(), QPoint(0, 0)), port->size()).intersected(form_->rect());
    for (int y = 0; y < shown.height(); y += 4) {
      for (int x = 0; x < shown.width(); x += 8) {
        const QPointF at = port->mapFrom(form_.get(), shown.topLeft() + QPoint(x, y));
        QMouseEvent move(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(port, &move);
        if (!covered.empty()) links.insert(covered);
      }
    }
    view_->OnHotSpotCovered = std::move(previous);
    return links;
  }

  // Pixels of the ring just around the marked link that differ from the same
  // place with the keyboard elsewhere.
  int PixelsOfTheMark() {
    const QRect link = view_->FocusedLinkRect();
    const QImage marked = view_->viewport()->grab().toImage();
    form_->setFocus(Qt::OtherFocusReason);
    Turns(2);
    const QImage unmarked = view_->viewport()->grab().toImage();
    view_->setFocus(Qt::OtherFocusReason);
    Turns(2);
    int changed = 0;
    const QRect ring = link.adjusted(-3, -2, 3, 2).intersected(marked.rect());
    for (int y = ring.top(); y <= ring.bottom(); ++y)
      for (int x = ring.left(); x <= ring.right(); ++x)
        if (!link.contains(x, y) && marked.pixel(x, y) != unmarked.pixel(x, y)) ++changed;
    return changed;
  }

  static void Press(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
    Turns(4);
  }

  TOrvHomeCourses* courses_ = nullptr;
  HtmlView* view_ = nullptr;
};

// The languages are the first screen's purpose: the course list stands aside
// and every language, the current one and the system's own among them,
// stands in sight at once.
TEST_F(FirstStartTest, TheLanguagesStandInSightWithoutScrolling) {
  for (const Locale& locale : kLocales) {
    SCOPED_TRACE(locale.lang);
    SystemLocale system(locale.lang);
    StartFirstTime();
    EXPECT_FALSE(courses_->Grid()->isVisible()) << "the course list before a language";
    ASSERT_EQ(view_->VScrollPos(), 0);
    const std::set<std::string> links = LinksInSight();
    EXPECT_TRUE(links.contains(LinkOf("eng")));
    EXPECT_TRUE(links.contains(LinkOf(locale.language)));
    int languages = 0;
    for (const std::string& link : links) languages += link.starts_with("languages:select=1");
    EXPECT_EQ(languages, OrvAdmin->GetLanguageCount()) << "every language at a glance";
    Shot(std::string("first_start_") + locale.language);
  }
}

// The keyboard starts on the current language; Tab walks on to the system's
// own with a frame round the link, and its key chooses it: the language is
// kept and the course list comes back.
TEST_F(FirstStartTest, TheKeyboardWalksToALanguageAndChoosesIt) {
  for (const Locale& locale : kLocales) {
    SCOPED_TRACE(locale.lang);
    SystemLocale system(locale.lang);
    StartFirstTime();
    ASSERT_EQ(QApplication::focusWidget(), view_);
    EXPECT_EQ(view_->FocusedHref(), LinkOf("eng"));
    for (int i = 0; i < 20 && view_->FocusedHref() != LinkOf(locale.language); ++i) {
      Press(Qt::Key_Tab);
      ASSERT_EQ(QApplication::focusWidget(), view_) << "the languages end after " << i;
      EXPECT_TRUE(view_->viewport()->rect().contains(view_->FocusedLinkRect()))
          << view_->FocusedHref() << " in sight";
    }
    ASSERT_EQ(view_->FocusedHref(), LinkOf(locale.language));
    const QRect link = view_->FocusedLinkRect();
    EXPECT_GE(PixelsOfTheMark(), link.width() + link.height()) << "a frame all round";
    Shot(std::string("first_start_marked_") + locale.language);

    Press(locale.key);
    Turns(10);
    EXPECT_TRUE(OrvAdmin->IsLanguageChosen());
    EXPECT_EQ(OrvAdmin->GetLanguage(), locale.language);
    EXPECT_EQ(view_->DocumentSource().find("languages:select=1"), std::string::npos);
    EXPECT_TRUE(courses_->Grid()->isVisible()) << "the course list after the choice";
  }
}

// From elsewhere in the window, Tab reaches the languages too.
TEST_F(FirstStartTest, TabFromTheHomeMenuReachesTheLanguages) {
  StartFirstTime();
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  home->MenuGrid()->setFocus(Qt::TabFocusReason);
  std::string reached;
  for (int i = 0; i < 30 && reached.empty(); ++i) {
    Press(Qt::Key_Tab);
    if (QApplication::focusWidget() == view_ && view_->FocusedHref().starts_with("languages:"))
      reached = view_->FocusedHref();
  }
  EXPECT_EQ(reached, LinkOf("eng")) << "the walk enters the list at its first language";
}

}  // namespace
}  // namespace orv
