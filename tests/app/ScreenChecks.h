#pragma once

// Checks of what a page of the real main window shows: a text inside its
// control, a control inside its page or in reach by scrolling down, a part
// of a control in sight as the page stands, and the tuner laid out whole;
// and the text size of one test.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QString>
#include <QTest>
#include <QTextBoundaryFinder>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "drawing/NumberSpinner.h"
#include "instruments/pages/HomeTuner.h"
#include "tests/app/CourseWindowTest.h"

namespace orv::test {

struct Language {
  const char* code;
  const char* name;
};

// The real main window at the smallest size the program lets the learner
// make, in the language each test chooses; English again after it.
class SmallestWindowTest : public CourseWindowTest {
 protected:
  void SetUp() override {
    CourseWindowTest::SetUp();
    StartCourseWindow();
    // The smallest window the program lets the learner make.
    form_->resize(1024, 600);
    Turns(6);
    ASSERT_EQ(form_->size(), QSize(1024, 600));
  }
  void TearDown() override {
    // The catalogue's language belongs to the process.
    if (OrvAdmin != nullptr) OrvAdmin->HandleLink("cmd:language=eng");
    Turns(4);
    CourseWindowTest::TearDown();
  }
  void Choose(const Language& language) {
    ASSERT_TRUE(OrvAdmin->HandleLink(std::string("cmd:language=") + language.code));
    Turns(10);
  }
};

inline std::string Text(const QString& text) {
  return text.toStdString();
}

// Text drawn in Font needs no more than Room pixels.
inline void ExpectFits(const QString& text, const QFont& font, int room, const std::string& what) {
  const int needed = QFontMetrics(font).horizontalAdvance(text);
  EXPECT_LE(needed, room) << what << ": \"" << Text(text) << "\" needs " << needed << " px of "
                          << room;
}

// A label's one line of text inside the label.
inline void ExpectLabelFits(const QLabel* label, const std::string& what) {
  ASSERT_NE(label, nullptr) << what;
  if (label->wordWrap()) {
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what << ": its lines";
    return;
  }
  ExpectFits(label->text(), label->font(), label->contentsRect().width(), what);
}

// Every part of Text between two places a line may break at fits in Room.
inline void ExpectWordsFit(const QString& text, const QFont& font, int room,
                           const std::string& what) {
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  for (qsizetype start = 0; breaks.toNextBoundary() >= 0; start = breaks.position())
    ExpectFits(text.mid(start, breaks.position() - start).trimmed(), font, room, what + " word");
}

// Everything of Control lies inside Page.
inline void ExpectInside(const QWidget* page, const QWidget* control, const std::string& what) {
  const QRect in_page(control->mapTo(page, QPoint(0, 0)), control->size());
  EXPECT_TRUE(page->rect().contains(in_page))
      << what << " at " << in_page.x() << "," << in_page.y() << " " << in_page.width() << "x"
      << in_page.height() << " in " << page->width() << "x" << page->height();
}

// Control is in reach on Page: inside it, or inside the content of a
// scroll area of the page that scrolls down as far as the content reaches
// and never sideways.
inline void ExpectReachable(const QWidget* page, const QWidget* control, const std::string& what) {
  const QScrollArea* scroll = nullptr;
  for (const QWidget* up = control->parentWidget(); up != nullptr && up != page;
       up = up->parentWidget())
    if (auto* area = qobject_cast<const QScrollArea*>(up)) scroll = area;
  if (scroll == nullptr || scroll->widget() == nullptr) {
    ExpectInside(page, control, what);
    return;
  }
  const QWidget* content = scroll->widget();
  ExpectInside(content, control, what + " in the scrolled content");
  ExpectInside(page, scroll, what + ": its scroll area");
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << what << ": sideways";
  EXPECT_LE(content->width(), scroll->viewport()->width()) << what;
  EXPECT_GE(scroll->verticalScrollBar()->maximum(),
            content->height() - scroll->viewport()->height())
      << what << ": the bottom of the content is out of reach";
}

inline std::string Where(const QRect& rect) {
  return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + " at " +
         std::to_string(rect.x()) + "," + std::to_string(rect.y());
}

// The part of Area (in Widget) that the window shows: what every enclosing
// widget (a scroll area's viewport among them) leaves of it, in the window.
inline QRect ShownPart(const QWidget* widget, const QRect& area) {
  QRect shown(widget->mapTo(widget->window(), area.topLeft()), area.size());
  for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    shown &= QRect(up->mapTo(up->window(), QPoint(0, 0)), up->size());
    if (up->isWindow()) break;
  }
  return shown;
}

// Area of Widget is shown whole as the view stands, with no scrolling.
inline void ExpectInSight(const QWidget* widget, const QRect& area, const std::string& what) {
  ASSERT_NE(widget, nullptr) << what;
  EXPECT_TRUE(widget->isVisible()) << what;
  const QRect whole(widget->mapTo(widget->window(), area.topLeft()), area.size());
  EXPECT_EQ(ShownPart(widget, area), whole)
      << what << ": " << Where(ShownPart(widget, area)) << " shown of " << Where(whole);
}

inline void ExpectInSight(const QWidget* widget, const std::string& what) {
  ASSERT_NE(widget, nullptr) << what;
  ExpectInSight(widget, widget->rect(), what);
}

// A home page by its key (Ctrl+Shift+Key), as the learner opens it.
template <typename Page>
Page* OpenHomePage(Tfm_orv* form, Qt::Key key, int code) {
  QTest::keyClick(form->windowHandle(), key, Qt::ControlModifier | Qt::ShiftModifier);
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  return home != nullptr ? dynamic_cast<Page*>(home->Page(code)) : nullptr;
}

// The text size for one test; the learner's size comes back after it.
class TextSize {
 public:
  explicit TextSize(int size) : before_(OrvAdmin->GetFontSize()) { OrvAdmin->SetFontSize(size); }
  ~TextSize() { OrvAdmin->SetFontSize(before_); }
  TextSize(const TextSize&) = delete;
  TextSize& operator=(const TextSize&) = delete;

 private:
  int before_;
};

// ---- the tuner ----------------------------------------------------------------

inline TOrvHomeTuner* OpenTuner(Tfm_orv* form) {
  return OpenHomePage<TOrvHomeTuner>(form, Qt::Key_T, kHomeTuner);
}

// A slider the mouse can still set: a few pixels for each of its steps.
inline constexpr int kUsableSliderWidth = 120;

// Every control of the tuner inside the page, its text whole, and no two
// controls over each other.
inline void ExpectTunerLaidOut(TOrvHomeTuner* tuner) {
  const std::vector<std::pair<QWidget*, const char*>> controls = {
      {tuner->lbUtSettings, "settings heading"},
      {tuner->lbUtApplied, "settings note"},
      {tuner->lbUtA4, "A4 tuning"},
      {tuner->cbxTunerModeCP, "concert pitch"},
      {tuner->cbxTunerModeUser, "custom pitch"},
      {tuner->lbSemitonesTitle, "semitones"},
      {tuner->tbSemitones, "semitone bar"},
      {tuner->lbSemitonesValue, "semitone value"},
      {tuner->lbCentsTitle, "cents"},
      {tuner->tbCents, "cent bar"},
      {tuner->lbCentsValue, "cent value"},
      {tuner->btnA4, "A4 button"},
      {tuner->btnUtStop, "stop button"},
      {tuner->lbUtHelper, "helper heading"},
      {tuner->lbUtClick, "helper note"},
      {tuner->Panel5, "keyboard"},
      {tuner->AutoRep, "repeat spinner"},
      {tuner->btnTunerStopRound, "stop button below"},
  };
  std::vector<std::pair<QRect, const char*>> placed;
  for (const auto& [control, what] : controls) {
    ASSERT_NE(control, nullptr) << what;
    ExpectReachable(tuner, control, what);
    if (auto* slider = qobject_cast<QSlider*>(control)) {
      EXPECT_GE(slider->width(), kUsableSliderWidth) << what;
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
      ExpectLabelFits(label, what);
      // No word of a wrapped text is cut at the edges.
      if (label->wordWrap()) {
        ExpectWordsFit(label->text(), label->font(), label->contentsRect().width(), what);
      }
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      EXPECT_GE(button->width(), button->sizeHint().width())
          << what << ": " << Text(button->text());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      EXPECT_GE(button->height(), QFontMetrics(button->font()).height()) << what;
    }
    placed.emplace_back(QRect(control->mapTo(tuner, QPoint(0, 0)), control->size()), what);
  }
  // The spinner's caption ends before its buttons, on as many lines as it
  // needs, each word whole.
  TCustomNumberSpinner* spinner = tuner->AutoRep;
  const QString caption = spinner->WrappedCaption();
  const QRect room = spinner->CaptionRect();
  EXPECT_GE(room.left(), spinner->CheckRect().right) << "the caption over the check box";
  ExpectWordsFit(caption, spinner->font(), room.width(), "repeat caption");
  EXPECT_LE(spinner->CaptionLinesHeight(), room.height()) << "the repeat caption's lines";
  EXPECT_GE(spinner->height(), QFontMetrics(spinner->font()).height());
  for (size_t i = 0; i < placed.size(); ++i)
    for (size_t j = i + 1; j < placed.size(); ++j)
      EXPECT_FALSE(placed[i].first.intersects(placed[j].first))
          << placed[i].second << " and " << placed[j].second;
}

}  // namespace orv::test
