// The course toolbars' captions and the ear course's mode buttons in the real
// main window offscreen on the smallest screen: at the largest text size, in
// German and Japanese, their size follows the text size, every caption stands
// whole inside its button (the knobs' captions too, in the buttons' size),
// the buttons keep off each other, the knobs and the page under the bar, and
// the mode buttons' captions break into lines within the side bar, between
// words; at the usual text size the bars keep their height.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/admin/OrvAdmin.h"
#include "drawing/GraphicButton.h"
#include "drawing/VolumeKnob.h"
#include "eartraining/pages/DrillController.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "instruments/Axe.h"
#include "instruments/VKeyboard2.h"
#include "shell/FontSizes.h"
#include "speedcourse/pages/OrvKVA.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

using test::kLargestText;
using test::kLargeTextLanguages;
using test::LearnerLanguage;

// The size both bars drew their captions in before they followed the text.
constexpr int kOldCaptionPoints = 11;

std::string NameOf(const QWidget* widget) {
  const QRect box = widget->geometry();
  return widget->objectName().toStdString() + " \"" +
         widget->property("caption").toString().toStdString() + "\" at " + std::to_string(box.x()) +
         "," + std::to_string(box.y()) + " " + std::to_string(box.width()) + "x" +
         std::to_string(box.height());
}

std::vector<QWidget*> Shown(const std::vector<QWidget*>& items) {
  std::vector<QWidget*> shown;
  for (QWidget* item : items)
    if (item != nullptr && !item->isHidden()) shown.push_back(item);
  return shown;
}

// The parts of Text between the places where a line may break.
QStringList Words(const QString& text) {
  QStringList words;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() >= 0) {
    words << text.mid(start, finder.position() - start).trimmed();
    start = finder.position();
  }
  return words;
}

// Items of one parent share no pixel.
void ExpectApart(const std::vector<QWidget*>& items) {
  const std::vector<QWidget*> shown = Shown(items);
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
          << NameOf(shown[i]) << " overlaps " << NameOf(shown[j]);
}

// Every item lies inside its parent.
void ExpectInside(const QWidget* parent, const std::vector<QWidget*>& items) {
  for (QWidget* item : Shown(items))
    EXPECT_TRUE(parent->rect().contains(item->geometry())) << NameOf(item) << " leaves its bar";
}

void ExpectFollowsTextSize(const QFont& caption, int text_points, const std::string& what) {
  EXPECT_GE(caption.pointSize(), CaptionFloorSize(text_points)) << what;
  EXPECT_LE(caption.pointSize(), text_points) << what;
  if (text_points > kOldCaptionPoints) {
    EXPECT_GT(caption.pointSize(), kOldCaptionPoints) << what;
  }
}

class BarCaptionsTest : public test::LargeTextWindowTest {
 protected:
  // Knobs' captions in the size of the bar's captions, whole under their knobs.
  static void ExpectKnobCaptions(const std::vector<const TVolumeKnob*>& knobs, int text_points) {
    for (const TVolumeKnob* knob : knobs) {
      const std::string name = knob->objectName().toStdString() + " \"" + knob->Caption() + "\"";
      const QFont font = knob->LabelFont();
      ExpectFollowsTextSize(font, text_points, name);
      EXPECT_LE(QFontMetrics(font).horizontalAdvance(QString::fromStdString(knob->Caption())),
                knob->Geometry().Label.Width())
          << name;
    }
  }

  // The speed course's toolbar in each view: captions whole under their
  // glyphs, the buttons apart from each other, the gear and the knobs, and
  // the neck under the bar.
  static void ExpectSpeedToolbar(TOrvKVA* kva, int text_points) {
    for (int view : {kvaViewCourse, kvaViewDrills, kvaViewMedia}) {
      SCOPED_TRACE("speed-course view " + std::to_string(view));
      kva->SwitchView(view, false);
      Turns(6);
      std::vector<QWidget*> bar(kva->ToolbarItems.begin(), kva->ToolbarItems.end());
      for (QWidget* item : bar) {
        auto* button = qobject_cast<QToolButton*>(item);
        if (button == nullptr || button->isHidden()) continue;
        button->setProperty("caption", button->text());
        const std::string name = NameOf(button);
        ExpectFollowsTextSize(button->font(), text_points, name);
        const QFontMetrics metrics(button->font());
        EXPECT_LE(metrics.horizontalAdvance(button->text()), button->width() - 4) << name;
        EXPECT_LE(button->iconSize().height() + metrics.height(), button->height() - 4) << name;
      }
      // The mixer's captions in the buttons' size, whole under their knobs.
      ExpectKnobCaptions({kva->MediaKnob, kva->MetronomeKnob, kva->LeadKnob}, text_points);
      for (QWidget* item :
           {static_cast<QWidget*>(kva->btnSettings), static_cast<QWidget*>(kva->MediaKnob),
            static_cast<QWidget*>(kva->MetronomeKnob), static_cast<QWidget*>(kva->LeadKnob),
            kva->pbLogo})
        bar.push_back(item);
      ExpectApart(bar);
      ExpectInside(kva->pnlButtons, bar);
      for (const QWidget* below : {static_cast<const QWidget*>(kva->AxeView),
                                   static_cast<const QWidget*>(kva->NeckPlaceholder)}) {
        if (below->isHidden()) continue;
        EXPECT_GE(below->y(), kva->pnlButtons->geometry().bottom() + 1);
      }
    }
  }

  // The ear course's bar: captions whole under their glyphs, the buttons
  // apart from each other and the knobs, the keyboard under the bar.
  static void ExpectEarBar(TOrvBOLU* bolu, int text_points) {
    std::vector<QWidget*> bar(bolu->BarButtons.begin(), bolu->BarButtons.end());
    for (QWidget* item : Shown(bar)) {
      auto* button = dynamic_cast<TGraphicButton*>(item);
      if (button == nullptr) continue;
      button->setProperty("caption", QString::fromStdString(button->Caption()));
      button->grab();  // places the glyph
      const std::string name = NameOf(button);
      const QFont font = button->CaptionFont(button->State());
      ExpectFollowsTextSize(font, text_points, name);
      const QFontMetrics metrics(font);
      EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(button->Caption())),
                button->width())
          << name;
      EXPECT_LE(button->GlyphRect().bottom + metrics.height(), button->height()) << name;
    }
    ExpectKnobCaptions({bolu->KnobAnswer, bolu->KnobQuestion, bolu->KnobBalance}, text_points);
    for (QWidget* knob :
         {static_cast<QWidget*>(bolu->KnobAnswer), static_cast<QWidget*>(bolu->KnobQuestion),
          static_cast<QWidget*>(bolu->KnobBalance)})
      bar.push_back(knob);
    ExpectApart(bar);
    ExpectInside(bolu->pnlButtons, bar);
    EXPECT_GE(bolu->BoluKeyboard->y(), bolu->pnlButtons->geometry().bottom() + 1);
  }

  // The mode buttons of the side bar: captions broken into lines beside the
  // glyph and whole inside their buttons, which stay within the side bar.
  static void ExpectModeButtons(TOrvBOLU* bolu, int text_points) {
    std::vector<QWidget*> modes(bolu->ModeButtons.begin(), bolu->ModeButtons.end());
    ASSERT_FALSE(Shown(modes).empty());
    const QScrollArea* side_bar = bolu->sbSideBar;
    EXPECT_EQ(side_bar->horizontalScrollBar()->maximum(), 0) << "the side bar scrolls sideways";
    for (QWidget* item : Shown(modes)) {
      auto* button = dynamic_cast<TGraphicButton*>(item);
      ASSERT_NE(button, nullptr);
      button->setProperty("caption", QString::fromStdString(button->Caption()));
      const std::string name = NameOf(button);
      ExpectFollowsTextSize(button->CaptionFont(button->State()), text_points, name);
      const int room = button->width() - button->CaptionLeft() - 2;
      EXPECT_GT(room, 0) << name;
      // A line breaks between words only, measured as the text is laid out.
      const QFontMetricsF metrics(button->CaptionFont(button->State()));
      for (const QString& word : Words(QString::fromStdString(button->Caption())))
        EXPECT_LE(metrics.horizontalAdvance(word), room)
            << name << ": \"" << word.toStdString() << "\" breaks inside";
      EXPECT_LE(button->WrappedCaptionHeight(room), button->height()) << name;
      EXPECT_LE(button->mapTo(side_bar->viewport(), QPoint(button->width(), 0)).x(),
                side_bar->viewport()->width())
          << name;
    }
    ExpectApart(modes);
  }
};

TEST_F(BarCaptionsTest, AtTheLargestTextTheBarsCaptionsFollowItWholeAndApart) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    ExpectSpeedToolbar(kva, kLargestText);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    for (int sub_course : {kBoluCourse, kBoluLines, kBoluNoc}) {
      SCOPED_TRACE("ear sub-course " + std::to_string(sub_course));
      bolu->SelectTab(sub_course);
      Turns(6);
      ExpectEarBar(bolu, kLargestText);
      if (sub_course != kBoluCourse) ExpectModeButtons(bolu, kLargestText);
    }
  }
}

// The exercise's arrow-key panel, running: its captions follow the text
// size as the bars' do, each whole inside the panel and off the arrows, and
// the panel stays inside the page.
TEST_F(BarCaptionsTest, AtTheLargestTextTheArrowPanelsCaptionsFollowIt) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    bolu->SelectTab(kBoluNoc);
    Turns(4);
    TGraphicButton* automatic = bolu->ModeButtons[tmAuto];
    QTest::mouseClick(automatic, Qt::LeftButton, Qt::NoModifier, automatic->rect().center());
    Turns(4);
    bolu->Start();
    Turns(10);
    TDrillController* controller = bolu->DrillController;
    ASSERT_TRUE(controller->IsShown());
    QWidget* panel = controller->Panel();
    panel->grab();
    ExpectFollowsTextSize(controller->CaptionFont(), kLargestText, "the arrow panel's captions");
    for (int i = 1; i <= 4; ++i) {
      const QRect& caption = controller->CaptionRects[static_cast<size_t>(i)];
      if (caption.isEmpty()) continue;
      EXPECT_TRUE(panel->rect().contains(caption))
          << "caption " << i << " \"" << controller->Buttons[i].Caption << "\" at " << caption.x()
          << "," << caption.y() << " " << caption.width() << "x" << caption.height() << " in "
          << panel->width() << "x" << panel->height();
      for (int j = 1; j < TDrillController::kButtonCount; ++j) {
        const TRect& b = controller->Buttons[j].Rect;
        if (controller->Buttons[j].Visible) {
          EXPECT_FALSE(caption.intersects(QRect(b.left, b.top, b.Width(), b.Height())))
              << "caption " << i << " over button " << j;
        }
      }
    }
    EXPECT_TRUE(bolu->pnlClient->rect().contains(panel->geometry()));
    Shot(std::string("bar_captions_arrow_panel_") + language.code);
    bolu->Stop();
    Turns(4);
  }
}

TEST_F(BarCaptionsTest, AtTheUsualTextTheBarsKeepTheirHeightAndCaptionsTheTextSize) {
  StartCourseWindow();
  form_->resize(1024, 600);
  Turns(10);
  const int text_points = OrvAdmin->GetFontSize();
  ASSERT_LT(text_points, 16);
  auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
  ASSERT_NE(kva, nullptr);
  ExpectSpeedToolbar(kva, text_points);
  EXPECT_EQ(kva->pnlButtons->height(), 64);
  EXPECT_EQ(kva->btnCourse->font().pointSize(), text_points);
  auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
  ASSERT_NE(bolu, nullptr);
  bolu->SelectTab(kBoluLines);
  Turns(6);
  ExpectEarBar(bolu, text_points);
  EXPECT_EQ(bolu->pnlButtons->height(), 72);
  ExpectModeButtons(bolu, text_points);
}

}  // namespace
}  // namespace orv
