// The smaller places of the real main window offscreen at the largest text
// size on the smallest screen, in German and Japanese: the clip editor's
// instructions and pointer help take the learner's size and keep off the
// editor's buttons, the speed profiles' heading keeps its descenders and
// their hint reads whole once scrolled to, the translator's help on its keys
// stands whole in sight beside its lists and editors, its tree title stands
// whole and its long module names end in "…";
// the note input's set-up form speaks the learner's language at the
// learner's text size, whole on the screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Translator.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/DrawGrid.h"
#include "drawing/Painter.h"
#include "eartraining/pages/EarCourseModule.h"
#include "foundation/AppStrings.h"
#include "foundation/xml/XmlNode.h"
#include "platform/html/HtmlView.h"
#include "shell/Tabs.h"
#include "sound/clips/AudioClip.h"
#include "sound/pages/BassClipEditor.h"
#include "sound/pages/ClipActionObject.h"
#include "sound/pages/InputSetupForm.h"
#include "sound/pages/NoteInputFrame.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/KvaProgress.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "tests/app/KeyboardWalk.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/app/ScreenChecks.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

namespace ca = clip_actions;
using test::kLargestText;
using test::kLargeTextLanguages;
using test::LearnerLanguage;

std::string Where(const QRect& box) {
  return std::to_string(box.x()) + "," + std::to_string(box.y()) + " " +
         std::to_string(box.width()) + "x" + std::to_string(box.height());
}

class SmallerPlacesTest : public test::LargeTextMediaTest {
 protected:
  // The editor's header buttons that show.
  static std::vector<QRect> ShownButtons(const TBassClipEditor* editor) {
    std::vector<QRect> shown;
    for (const int id :
         {ca::kList, ca::kPlayWhole, ca::kPlayRange, ca::kPlayLoop, ca::kSpeedCurve, ca::kStop}) {
      const TActionObject* action = editor->Action(id);
      if (action->IsShown() && !action->Rect.IsEmpty())
        shown.emplace_back(action->Rect.left, action->Rect.top, action->Rect.Width(),
                           action->Rect.Height());
    }
    return shown;
  }
};

// A clip without a loop yet: the editor says how to set one at the learner's
// size, each line whole inside the editor under its buttons, and the editor
// grows to hold them.
TEST_F(SmallerPlacesTest, TheClipEditorsInstructionsTakeTheTextSize) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TBassClipEditor* editor = OpenDemoClip();
    ASSERT_NE(editor, nullptr);
    TAudioClip* clip = editor->GetClip();
    // A clip as it comes new: no range marked yet.
    for (const int mark : {kMarkClipStart, kMarkClipEnd})
      if (TXMLNode* node = clip->GetActivePreset()->FindNode(TAudioClip::GetMarkName(mark), false))
        node->SetText("0");
    ASSERT_FALSE(clip->HasClipRange());
    editor->ComputeLayout();
    editor->FitHeight();
    Turns(4);
    editor->grab();

    EXPECT_EQ(editor->InstructionsFont().pointSize(), kLargestText);
    const std::vector<QRect>& lines = editor->DrawnInstructionBoxes();
    ASSERT_EQ(lines.size(), 4u);
    const QFontMetrics metrics(editor->InstructionsFont());
    EXPECT_GE(lines.front().height(), metrics.height()) << "drawn at the text size";
    const std::vector<QRect> buttons = ShownButtons(editor);
    ASSERT_FALSE(buttons.empty());
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string what = "line " + std::to_string(i) + " at " + Where(lines[i]);
      EXPECT_TRUE(editor->rect().contains(lines[i])) << what;
      for (const QRect& button : buttons) EXPECT_FALSE(lines[i].intersects(button)) << what;
      if (i > 0) {
        EXPECT_GE(lines[i].top(), lines[i - 1].bottom()) << what;
      }
    }
    Shot(std::string("smaller_places_clip_instructions_") + language.code);
  }
}

// The help beside the pointer on the track: at the learner's size, in a box
// that keeps off the editor's buttons wherever the pointer stands.
TEST_F(SmallerPlacesTest, TheClipEditorsPointerHelpKeepsOffItsButtons) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TBassClipEditor* editor = OpenDemoClip();
    ASSERT_NE(editor, nullptr);
    const std::vector<QRect> buttons = ShownButtons(editor);
    ASSERT_FALSE(buttons.empty());
    const TEdges& track = editor->OverviewRect();
    for (const int y : {track.top + 3, track.bottom - 3}) {
      const QPoint at((track.left + track.right) / 2, y);
      QTest::mouseMove(editor, at);
      editor->grab();
      // No button is under the pointer: every box drawn is the help.
      const int below_buttons = editor->height() - editor->HeaderRect().bottom;
      bool help = false;
      for (const TBassClipEditor::TDrawnHint& hint : editor->DrawnHints()) {
        help = true;
        const std::string what = hint.Text + " at " + Where(hint.Box);
        // At the text size, or a little smaller where three lines of it
        // are higher than the room under the buttons.
        EXPECT_GE(hint.Points, kLargestText - 2) << what;
        EXPECT_LE(hint.Box.height(), below_buttons) << what;
        EXPECT_TRUE(editor->rect().contains(hint.Box)) << what;
        for (const QRect& button : buttons) EXPECT_FALSE(hint.Box.intersects(button)) << what;
      }
      EXPECT_TRUE(help) << "the pointer's help shows at " << y;
      Shot(std::string("smaller_places_pointer_help_") + language.code + "_" + std::to_string(y));
    }
  }
}

// The speed profiles' heading stands whole above the class bars: its
// descenders are not painted over. The hint below the chart reads whole.
TEST_F(SmallerPlacesTest, TheSpeedProfilesHeadingKeepsItsDescenders) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    kva->btnProfile->click();
    Turns(8);
    auto* chart = kva->findChild<TKvaProgress*>();
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->isVisible());
    chart->grab();
    ASSERT_FALSE(chart->DrawnTitle.isEmpty());
    EXPECT_GE(chart->DrawnTitle.height(), QFontMetrics(chart->font()).height())
        << "the heading at the text size";
    EXPECT_LE(chart->DrawnTitle.bottom(), chart->BarsRect.top()) << Where(chart->DrawnTitle);
    EXPECT_LE(chart->DrawnTitle.bottom(), chart->ChartRect.top()) << Where(chart->DrawnTitle);
    // The hint below the chart names the keys that measure a class too.
    const QString measure = TKvaProgress::InstructionLines().front();
    EXPECT_TRUE(measure.contains(QStringLiteral("Tab"))) << measure.toStdString();
    Shot(std::string("smaller_places_speed_profiles_") + language.code);

    // Each line of the hint reads whole once the page is scrolled to it:
    // inside the chart and in sight, never past the view's side.
    QScrollArea* scroll = kva->ProfileScroll;
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the chart reaches sideways";
    ASSERT_EQ(chart->DrawnInstructions.size(), TKvaProgress::InstructionLines().size());
    for (const QRect& line : chart->DrawnInstructions) {
      EXPECT_TRUE(chart->rect().contains(line)) << Where(line);
      scroll->ensureVisible(line.center().x(), line.center().y(), 0, line.height() / 2 + 1);
      Turns(2);
      test::ExpectInSight(chart, line, "a line of the hint at " + Where(line));
    }
    Shot(std::string("smaller_places_speed_profiles_hint_") + language.code);
  }
}

// The translator, a text chosen: the help on the translation editor's keys
// reads in the learner's words, its lines broken within the view's width and
// every line of it in sight; the lists, the editors, the status bar and the
// tree keep room in sight beside it.
TEST_F(SmallerPlacesTest, TheTranslatorsKeysHelpIsInTheLearnersWordsWholeInSight) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TOrvTtranslator* translator = OpenTranslator();
    ASSERT_NE(translator, nullptr);
    // A module chosen by the keyboard gives its first text to the
    // translation editor; Ctrl+Down there goes on to the second.
    translator->ModuleList()->setFocus(Qt::TabFocusReason);
    Turns(3);
    test::PressKey(Qt::Key_Down);
    Turns(20);  // the list delivers the choice a few turns later
    ASSERT_TRUE(translator->TranslationEditor()->hasFocus());
    test::PressKey(Qt::Key_Down, Qt::ControlModifier);
    Turns(4);
    ASSERT_NE(translator->CurrentEntry(), nullptr) << "a text is chosen";
    HtmlView* view = translator->htmlView();
    ASSERT_NE(view, nullptr);
    for (const char* key : {"Ctrl+↑: the previous text", "Ctrl+↓: the next text",
                            "Ctrl+Enter: mark it OK and go to the next",
                            "Ctrl+Shift+Enter: mark it OK and go to the previous"}) {
      const std::string help = Translate(key);
      EXPECT_NE(help, key) << "the help is not translated";
      EXPECT_NE(view->DocumentSource().find(help), std::string::npos) << view->DocumentSource();
    }
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "the help reaches past the view";
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0)
        << "the help's lines reach " << view->DocumentSize().height() << " px down a view of "
        << view->viewport()->height();
    test::ExpectInSight(view, "the help");

    // What a learner works with keeps room beside it: the chosen row of each
    // list, a line of each editor, the status bar and the tree with its title.
    for (TAppDrawGrid* list : {static_cast<TAppDrawGrid*>(translator->ModuleList()),
                               static_cast<TAppDrawGrid*>(translator->ItemList())}) {
      const std::string name = list->objectName().toStdString();
      test::ExpectInSight(list, name);
      const int row = list->GetItemIndex();
      EXPECT_EQ(row, 1) << name;
      EXPECT_GE(row, list->TopRow()) << name << ": the chosen row out of sight";
      EXPECT_LT(row, list->TopRow() + list->VisibleRowCount())
          << name << ": the chosen row out of sight";
    }
    for (QPlainTextEdit* editor : {translator->SourceEditor(), translator->TranslationEditor()}) {
      test::ExpectInSight(editor, editor->objectName().toStdString());
      EXPECT_GE(editor->viewport()->height(), QFontMetrics(editor->font()).height())
          << editor->objectName().toStdString();
    }
    test::ExpectInSight(translator->PB, "the status bar");
    test::ExpectInSight(translator->Label1, "the tree's title");
    test::ExpectInSight(translator->TV, "the tree");
    Shot(std::string("smaller_places_translator_keys_") + language.code);
  }
}

// The translator: the tree's title whole in its label, and a module name
// wider than the list ends in "…" at the list's edge.
TEST_F(SmallerPlacesTest, TheTranslatorsTitleStandsWholeAndLongNamesEndInAnEllipsis) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    TOrvTtranslator* translator = OpenTranslator();
    ASSERT_NE(translator, nullptr);
    ASSERT_TRUE(translator->isVisible());

    const QLabel* title = translator->Label1;
    EXPECT_EQ(title->font().pointSize(), kLargestText);
    EXPECT_GE(title->contentsRect().height(), QFontMetrics(title->font()).height())
        << "the title's line in a label " << title->height() << " px high";
    EXPECT_LE(title->geometry().bottom(), translator->TV->geometry().top()) << "above the tree";

    TOrvDrawGrid* modules = translator->ModuleList();
    modules->grab();
    const QFontMetrics metrics(modules->font());
    const int room = modules->viewport()->width();
    int long_names = 0;
    for (int row = 0; row < modules->RowCount(); ++row) {
      const std::string drawn = translator->DrawnRowText(modules, row);
      if (drawn.empty()) continue;  // scrolled out of sight
      const QString shown = QString::fromStdString(drawn);
      const QString whole =
          QString::fromStdString(TOrvTtranslator::GetRowText(translator->Data()->GetChild(row)));
      EXPECT_LE(metrics.horizontalAdvance(shown), room) << drawn;
      if (metrics.horizontalAdvance(whole) <= room) {
        EXPECT_EQ(shown, whole);
        continue;
      }
      ++long_names;
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << drawn;
      EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << drawn;
    }
    EXPECT_GT(long_names, 0) << "a module name wider than the list";
    Shot(std::string("smaller_places_translator_") + language.code);
  }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The room a tab leaves its caption, as the strip paints it: the tab less
// the gap after it, the space before the text and the close button's place.
int CaptionRoom(TAtTabsBar* bar, int index) {
  const TTabMetrics& m = bar->Metrics;
  const bool closable = bar->tabButton(index, QTabBar::RightSide) != nullptr ||
                        bar->tabButton(index, QTabBar::LeftSide) != nullptr;
  return bar->tabRect(index).width() - m.space_between_tabs - m.space_before_text -
         (closable ? m.space_x_size + m.space_x_right : 0);
}

// Where the strip has room for every tab with its whole caption, each
// caption stands whole; only a strip without that room narrows its tabs and
// cuts a caption, every tab still on the strip.
TEST_F(SmallerPlacesTest, TabCaptionsAreCutOnlyWhereTheStripHasNoRoom) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    ASSERT_NE(OpenTab("BOLU"), nullptr);
    ASSERT_NE(OpenTab("KVA"), nullptr);
    TAtTabsBar* bar = OrvTabs->TabControl();
    ASSERT_EQ(bar->count(), 3);
    for (int i = 0; i < bar->count(); ++i) {
      const QString caption = bar->tabText(i);
      EXPECT_GE(CaptionRoom(bar, i), bar->fontMetrics().horizontalAdvance(caption))
          << "tab " << i << " cuts \"" << caption.toStdString() << "\"";
    }
    Shot(std::string("smaller_places_tabs_") + language.code);

    const QString longest(80, QChar(u'W'));
    bar->setTabText(2, longest);
    Turns(4);
    EXPECT_LT(CaptionRoom(bar, 2), bar->fontMetrics().horizontalAdvance(longest));
    for (int i = 0; i < bar->count(); ++i)
      EXPECT_LE(bar->tabRect(i).right(), bar->width() - 1) << "tab " << i << " off the strip";
    OrvTabs->UpdateHints();
    Turns(2);
  }
}

// What the set-up form showed once it was open.
struct ShownSetup {
  bool shown = false;
  std::string title;
  std::string midi_title;
  int midi_rows = 0;
  std::vector<std::pair<std::string, int>> sizes;  // each text's points
  std::vector<std::string> outside;                // controls cut by the form
  QRect frame;
};

ShownSetup ReadSetupForm(const std::string& shot) {
  ShownSetup read;
  auto* form = dynamic_cast<TfmInputSetup*>(QApplication::activeModalWidget());
  if (form == nullptr || !form->isVisible()) return read;
  read.shown = true;
  read.title = form->windowTitle().toStdString();
  read.midi_title = form->lbTitleMidi->text().toStdString();
  read.midi_rows = form->lbMIDI->count();
  read.frame = form->frameGeometry();
  for (QWidget* control : form->findChildren<QWidget*>()) {
    if (!control->isVisibleTo(form)) continue;
    const std::string name =
        control->metaObject()->className() + std::string(" ") + control->objectName().toStdString();
    if (qobject_cast<QLabel*>(control) != nullptr || qobject_cast<QPushButton*>(control) != nullptr)
      read.sizes.emplace_back(name, control->font().pointSize());
    if (!control->isVisible()) continue;
    const QRect at(control->mapTo(form, QPoint(0, 0)), control->size());
    if (!form->rect().contains(at)) read.outside.push_back(name + " " + Where(at));
  }
  std::filesystem::create_directories(ORV_TEST_OUTPUT_DIR);
  form->grab().save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + shot + ".png"));
  return read;
}

// The ear course's note input opens its set-up form: its title in the
// learner's language, its texts at the learner's size, the form whole on the
// screen, and over an empty MIDI list the words that none was found.
TEST_F(SmallerPlacesTest, TheInputSetUpFormSpeaksTheLearnersLanguageAtTheTextSize) {
  for (const LearnerLanguage& language : kLargeTextLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    auto* strip = dynamic_cast<TfrNoteInput*>(bolu->BoluNoteInput);
    ASSERT_NE(strip, nullptr);
    ShownSetup read;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      read = ReadSetupForm(std::string("input_setup_form_") + language.code);
      if (!read.shown) return;
      poll.stop();
      QApplication::activeModalWidget()->close();
    });
    poll.start();
    strip->OpenSetup();
    poll.stop();
    ASSERT_TRUE(read.shown);
    EXPECT_EQ(read.title, Translate("ORV Input"));
    EXPECT_NE(read.title, "ORV Input") << "the title in the learner's language";
    EXPECT_EQ(read.midi_title, Translate(read.midi_rows > 0 ? "MIDI-IN device(s) detected"
                                                            : "No MIDI-IN device found"));
    ASSERT_FALSE(read.sizes.empty());
    for (const auto& [name, points] : read.sizes) EXPECT_EQ(points, kLargestText) << name;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(read.frame)) << Where(read.frame);
    EXPECT_EQ(read.outside, std::vector<std::string>{}) << "controls cut by the form";
  }
}

}  // namespace
}  // namespace orv
