// The texts of the courses, the media bar and the tuner in the real main
// window, offscreen, at the smallest window size: in every language offered
// here each caption lies whole inside its control, the English words that
// were left over are translated, and the tuner follows the text size.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "app/admin/UserDrills.h"
#include "app/home/HomeCourses.h"
#include "app/home/HomeDrills.h"
#include "app/home/OrvHome.h"
#include "drawing/DrawGrid.h"
#include "drawing/GraphicButton.h"
#include "drawing/NumberSpinner.h"
#include "drawing/VolumeKnob.h"
#include "eartraining/Edges.h"
#include "eartraining/EnvelopeHistory.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/GraphNodes.h"
#include "eartraining/pages/DrillController.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/EarCourseModule.h"
#include "eartraining/pages/TrainerGUI.h"
#include "eartraining/pages/TrainingEnvelopeFrame.h"
#include "foundation/AppStrings.h"
#include "foundation/xml/AppHistory.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/pages/HomeTuner.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlView.h"
#include "shell/ItemGrid.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"
#include "sound/pages/NoteInputFrame.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/PageColors.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/KvaProgress.h"
#include "speedcourse/pages/KvaSettingsFrame.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "speedcourse/pages/SpeedCurveFrame.h"
#include "tests/app/CourseWindowTest.h"
#include "tests/app/ScreenChecks.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

// The smallest window on a laptop's screen: wider than 1000 pixels, where the
// speed course draws its bars at full width.
[[maybe_unused]] const bool kLaptopScreen = test::UseOffscreenScreen(1280, 800);

using test::ExpectFits;
using test::ExpectInside;
using test::ExpectLabelFits;
using test::ExpectReachable;
using test::ExpectTunerLaidOut;
using test::kUsableSliderWidth;
using test::Language;
using test::OpenHomePage;
using test::OpenTuner;
using test::Text;
using test::TextSize;

// A tool button's caption inside the button, a few pixels kept for the frame.
void ExpectToolButtonFits(const QToolButton* button, const std::string& what) {
  ExpectFits(button->text(), button->font(), button->width() - 6, what);
}

void ExpectKnobFits(const TVolumeKnob* knob, const std::string& what) {
  ASSERT_NE(knob, nullptr) << what;
  ExpectFits(QString::fromStdString(knob->Caption()), knob->LabelFont(),
             knob->Geometry().Label.Width(), what);
}

void ExpectGraphicButtonFits(const TGraphicButton* button, const std::string& what) {
  // A caption that breaks into lines stands whole in the button's height.
  if (button->WrapCaption) {
    EXPECT_LE(button->WrappedCaptionHeight(button->width() - button->CaptionLeft() - 2),
              button->height())
        << what;
    return;
  }
  ExpectFits(QString::fromStdString(button->Caption()), button->CaptionFont(0), button->width() - 4,
             what);
}

const Language kLanguages[] = {{"eng", "English"}, {"deu", "German"}, {"ja", "Japanese"}};

// Every language of the catalogue.
const Language kCatalogueLanguages[] = {{"eng", "English"},
                                        {"ita", "Italian"},
                                        {"deu", "German"},
                                        {"spa", "Spanish"},
                                        {"fra", "French"},
                                        {"dut", "Dutch"},
                                        {"por", "Portuguese"},
                                        {"rus", "Russian"},
                                        {"jap", "Japanese"},
                                        {"kor", "Korean"},
                                        {"tur", "Turkish"},
                                        {"ara", "Arabic"},
                                        {"heb", "Hebrew"},
                                        {"ron", "Romanian"},
                                        {"ch1", "Chinese (Simplified)"},
                                        {"ch2", "Chinese (Traditional)"}};

class ScreenTextsTest : public test::SmallestWindowTest {
 protected:
  // The speed course's drill of `drill` ("id;title") from the drills list.
  static void OpenDrill(TOrvKVA* kva, const std::string& drill) {
    kva->btnDrills->click();
    Turns(5);
    ASSERT_TRUE(KvaAdmin->HandleLink("kva:drills.Drill:" + drill));
  }
  // The two fretboard options of a drill's page.
  static std::map<std::string, std::string> DrillOptions(TOrvKVA* kva, const std::string& drill) {
    OpenDrill(kva, drill);
    Turns(8);
    std::map<std::string, std::string> options;
    HtmlView* view = kva->ActivePageView();
    if (view == nullptr) {
      ADD_FAILURE() << "no drill page";
      return options;
    }
    for (const char* option : {"Change starting position on the fretboard:",
                               "Automatically play up and down the fretboard:"}) {
      const std::string shown = Translate(option);
      EXPECT_NE(view->DocumentSource().find(shown), std::string::npos) << shown;
      options[std::string("drill option ") + option] = shown;
    }
    return options;
  }
  static TOrvModule* OpenTab(const std::string& code) {
    TOrvModule* module = OrvAdmin->OpenTabByName(code, true);
    Turns(6);
    return module;
  }
};

// What one screen shows that must change with the language.
using Captions = std::map<std::string, std::string>;

// The media trainer's demo clip in its list, if it is listed.
TAudioClip* DemoClip(TfrAudioSpeedCurve* media) {
  if (media->ClipsFile == nullptr) return nullptr;
  for (int i = 0; i < media->ClipsFile->GetClipCount(); ++i) {
    TAudioClip* clip = media->ClipsFile->GetClipList()->GetClip(i);
    if (clip != nullptr &&
        clip->GetFileName().ends_with(std::string("/") + TfrAudioSpeedCurve::kDemoFileName))
      return clip;
  }
  return nullptr;
}

// The words of the file dialog that a button opens: its "Look in" and "File
// name" labels, its Cancel button and its file types, read as it shows and
// closed at once.
Captions FileDialogWords(QAbstractButton* opener) {
  Captions words;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll.stop();
    for (const char* name : {"lookInLabel", "fileNameLabel"})
      if (auto* label = dialog->findChild<QLabel*>(name))
        words[std::string("file dialog ") + name] = Text(label->text());
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
      words["file dialog cancel"] = Text(buttons->button(QDialogButtonBox::Cancel)->text());
    const QStringList types = dialog->nameFilters();
    for (qsizetype i = 0; i < types.size(); ++i)
      words["file dialog type " + std::to_string(i)] = Text(types[i].section(" (", 0, 0));
    dialog->reject();
  });
  poll.start();
  opener->click();
  poll.stop();
  EXPECT_EQ(words.size(), 5u) << "the file dialog's words";
  return words;
}

// The speed course's toolbar and knobs, in the course view and in the media
// view with its media bar.
// The media bar's "•••" menu as it opens without a selection: the items that
// act on a clip are disabled and name none; with the demo selected they
// name it.
Captions MediaMenuWords(TMediaList* list, const std::string& demo_title) {
  Captions words;
  const auto items = [list] {
    list->PrepareMenu();
    std::map<int, QAction*> by_tag;
    for (QAction* action : list->PopupMenu->actions()) by_tag[action->data().toInt()] = action;
    return by_tag;
  };
  list->Refresh(nullptr, -1);
  std::map<int, QAction*> menu = items();
  words["media menu instrument"] = Text(menu[TMediaList::kTagInstrument]->text());
  for (const auto& [tag, what] : {std::pair{TMediaList::kTagRename, "media menu rename"},
                                  std::pair{TMediaList::kTagRemove, "media menu remove"}}) {
    const QString text = menu[tag]->text();
    EXPECT_FALSE(menu[tag]->isEnabled()) << what;
    EXPECT_EQ(text, text.trimmed()) << what;
    EXPECT_FALSE(text.contains('"')) << what;
    words[what] = Text(text);
  }
  list->Refresh(nullptr, 0);
  menu = items();
  for (int tag : {TMediaList::kTagRename, TMediaList::kTagRemove}) {
    EXPECT_TRUE(menu[tag]->isEnabled());
    EXPECT_TRUE(Text(menu[tag]->text()).find("\"" + demo_title + "\"") != std::string::npos)
        << Text(menu[tag]->text());
  }
  return words;
}

Captions CheckSpeedCourse(TOrvKVA* kva) {
  Captions captions;
  for (int view : {kvaViewCourse, kvaViewMedia}) {
    kva->SwitchView(view, false);
    QCoreApplication::processEvents();
    for (QWidget* item : kva->ToolbarItems)
      if (auto* button = qobject_cast<QToolButton*>(item); button != nullptr && !button->isHidden())
        ExpectToolButtonFits(button, "toolbar button " + Text(button->text()));
    for (const TVolumeKnob* knob : {kva->LeadKnob, kva->MetronomeKnob, kva->MediaKnob})
      ExpectKnobFits(knob, "knob " + knob->objectName().toStdString());
  }
  // The speed curve's count-in and loop rows: each caption ends before its
  // minus button, or stands above its buttons.
  kva->SwitchView(kvaViewSolo, false);
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
  int spinners = 0;
  const TfrSpeedCurve* curve = kva->SpeedCurveFrame;
  for (TCustomNumberSpinner* spinner :
       {curve->ns1, curve->ns2, curve->ns3, curve->ns1m, curve->ns2m, curve->ns3m}) {
    if (!spinner->isVisible()) continue;
    ++spinners;
    const std::string what = "speed curve row " + spinner->objectName().toStdString();
    if (spinner->ButtonsBelow()) {
      // Its buttons under it: each word fits the row's width, above them.
      test::ExpectWordsFit(spinner->WrappedCaption(), spinner->font(),
                           spinner->CaptionRect().width(), what);
      EXPECT_LT(spinner->CaptionRect().bottom(), spinner->MinusButton()->y()) << what;
      continue;
    }
    const QString caption = QString::fromStdString(spinner->GetCaptionText());
    ExpectFits(caption, spinner->font(),
               spinner->MinusButton()->x() - spinner->TextLeft() - spinner->LeftMargin(), what);
  }
  EXPECT_EQ(spinners, 3);
  captions["lead knob"] = kva->LeadKnob->Caption();
  captions["metronome knob"] = kva->MetronomeKnob->Caption();
  auto* media = dynamic_cast<TfrAudioSpeedCurve*>(kva->MediaTrainer.get());
  EXPECT_NE(media, nullptr);
  if (media == nullptr || media->MediaList == nullptr) return captions;
  TMediaList* list = media->MediaList;
  for (int tag : {TMediaList::kTagAdd, TMediaList::kTagOpen})
    ExpectToolButtonFits(list->Button(tag), "media bar button " + Text(list->Button(tag)->text()));
  list->ShowHint(1);
  ExpectLabelFits(list->HintLabel, "media bar hint");
  if (TAudioClip* demo = DemoClip(media)) captions["media demo title"] = demo->GetTitle();
  EXPECT_EQ(captions.count("media demo title"), 1u) << "the media list offers the demo";
  captions.merge(MediaMenuWords(list, captions["media demo title"]));
  captions["media bar add"] = Text(list->Button(TMediaList::kTagAdd)->text());
  captions["media bar hint"] = Text(list->HintText());
  captions["drill fingering"] = KvaAdmin->ResolvePageTag("DrillFingeringYesNo");
  kva->SwitchView(kvaViewMedia, false);
  QCoreApplication::processEvents();
  captions.merge(FileDialogWords(list->Button(TMediaList::kTagAdd)));
  return captions;
}

// The step titles beside the automatic mode's step table: every title of
// each row's line ("All keys", ...) inside the row's title room, where a
// pointed edge of the graph shows it; at rest the first and the last, in
// their smaller size, end before the graph.
void CheckStepTitles(TTrainerGUI* gui) {
  const QFont font = gui->font();
  QFont small = font;
  small.setPointSize(font.pointSize() * 82 / 100);
  ASSERT_FALSE(gui->Strips.empty());
  for (const TStepStrip& strip : gui->Strips) {
    ASSERT_NE(strip.Line, nullptr);
    EXPECT_LT(strip.InfoRect.right, gui->LevelMapArea.left);
    const std::vector<TStep*> steps = strip.Line->CollectSteps();
    for (const TStep* step : steps) {
      const QString title = QString::fromStdString(Translate(step->GetTitle()));
      ExpectFits(title, font, strip.InfoRect.Width() - 2, "step title");
      if (step == steps.front() || step == steps.back()) {
        EXPECT_LE(strip.InfoRect.left + 2 + QFontMetrics(small).horizontalAdvance(title),
                  gui->LevelMapArea.left)
            << Text(title) << " runs into the graph";
      }
    }
  }
}

// The exercise's own display: in the automatic mode its heading stands
// above the step table and the graph; in the manual mode the presets' label
// lies whole inside the display.
void CheckTrainerDisplay(TOrvBOLU* bolu) {
  TfrTrainingEnvelope* frame = bolu->GetActiveFrame();
  ASSERT_NE(frame, nullptr);
  TTrainerGUI* gui = frame->Display();
  ASSERT_NE(gui, nullptr);
  // A damaged progress record is named as the learner knows the exercise.
  const auto* history = dynamic_cast<const TAppHistory*>(frame->Trainer()->History);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->Title, frame->Trainer()->GetPathText("title"));
  EXPECT_EQ(history->Title.find("bolu_"), std::string::npos) << history->Title;
  for (int mode : {tmAuto, tmManual}) {
    TGraphicButton* button = bolu->ModeButtons[mode];
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QCoreApplication::processEvents();
    gui->grab();  // lays the display out as it paints
    QFont bold = gui->font();
    bold.setBold(true);
    if (mode == tmAuto) {
      QFont heading = bold;
      heading.setPointSizeF(bold.pointSizeF() * 1.4);
      const QString caption = QString::fromStdString(TTrainerGUI::GetTrainerSectionCaption(mode));
      const int below = 20 + QFontMetrics(heading).height();
      EXPECT_GE(gui->StripsArea.top, below) << "the step table under " << Text(caption);
      EXPECT_GE(gui->LevelMapArea.top, below) << "the graph under " << Text(caption);
      ExpectFits(caption, heading, gui->width() - 20, "display heading");
      CheckStepTitles(gui);
      // A fresh learner has no days to chart: the chart says so, whole.
      ExpectFits(QString::fromStdString(Translate("Not enough data yet for daily progress chart")),
                 gui->font(), gui->ChartArea.Width() - 30, "daily chart");
    } else {
      // Every choice of every row ("All keys", ...) inside its button, the
      // button inside the display.
      size_t choices = 0;
      for (const TStepStrip& strip : gui->Strips)
        for (const TStepCell& cell : strip.Cells) {
          ++choices;
          ExpectFits(QString::fromStdString(cell.Caption), bold, cell.Rect.Width(),
                     "choice " + cell.Caption);
          EXPECT_LE(cell.Rect.right, gui->width()) << cell.Caption;
        }
      EXPECT_GT(choices, 0u);
      ASSERT_FALSE(gui->PresetRects.empty());
      const TRect& label = gui->PresetRects.front();
      EXPECT_GE(label.left, 0);
      ExpectFits(QString::fromStdString(Translate("Presets")), bold, label.Width(), "presets");
    }
  }
}

// The note-input strip's hints, each line whole between its icons and
// inside the strip, and every text drawn whole; German needs three lines
// for the settings hint at the smallest window.
void CheckNoteInputStrip(TfrNoteInput* strip) {
  ASSERT_NE(strip, nullptr);
  strip->grab();
  ASSERT_FALSE(strip->DrawnLines().empty());
  QString drawn;
  for (const TfrNoteInput::DrawnLine& line : strip->DrawnLines()) {
    EXPECT_TRUE(strip->TextRoom().contains(line.rect))
        << "\"" << Text(line.text) << "\" is " << line.rect.width() << " px of "
        << strip->TextRoom().width();
    EXPECT_TRUE(strip->rect().contains(line.rect)) << Text(line.text) << ": its height";
    drawn += line.text;
  }
  QString painted;
  for (const std::string& text : strip->PaintedTexts()) painted += QString::fromStdString(text);
  painted.remove(QLatin1Char(' '));
  EXPECT_EQ(Text(drawn.remove(QLatin1Char(' '))), Text(painted)) << "nothing cut";
  EXPECT_FALSE(drawn.contains(QStringLiteral("…")));
  // A line breaks only where a line may break: every word whole on a line.
  for (const std::string& text : strip->PaintedTexts()) {
    const QString hint = QString::fromStdString(text);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, hint);
    for (qsizetype start = 0; breaks.toNextBoundary() >= 0; start = breaks.position()) {
      const QString word = hint.mid(start, breaks.position() - start).trimmed();
      const auto& lines = strip->DrawnLines();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const auto& line) { return line.text.contains(word); }))
          << "\"" << Text(word) << "\" is broken inside";
    }
  }
}

// The caption of the ninth among the Lines exercise's largest intervals, as
// its manual mode offers it.
std::string NinthChoice(TOrvBOLU* bolu) {
  const TTrainerGUI* gui = bolu->GetActiveFrame()->Display();
  for (const TStepStrip& strip : gui->Strips)
    for (const TStepCell& cell : strip.Cells)
      if (cell.Node != nullptr && cell.Node->Tag() == "Si9") return cell.Caption;
  return "";
}

// The ear course's bar, its side-bar heading, the note-input strip and the
// mode buttons of both exercises.
Captions CheckEarCourse(TOrvBOLU* bolu) {
  Captions captions;
  for (int sub_course : {kBoluCourse, kBoluLines, kBoluNoc}) {
    bolu->SelectTab(sub_course);
    QCoreApplication::processEvents();
    for (QWidget* item : bolu->BarButtons)
      if (auto* button = dynamic_cast<TGraphicButton*>(item);
          button != nullptr && !button->isHidden())
        ExpectGraphicButtonFits(button, "bar button " + button->Caption());
    ExpectLabelFits(bolu->lbModule, "side-bar heading");
    CheckNoteInputStrip(dynamic_cast<TfrNoteInput*>(bolu->BoluNoteInput));
    if (sub_course == kBoluCourse) captions["side-bar heading"] = Text(bolu->lbModule->text());
    if (sub_course == kBoluCourse) continue;
    for (TGraphicButton* button : bolu->ModeButtons)
      if (button != nullptr && !button->isHidden())
        ExpectGraphicButtonFits(button, "mode button " + button->Caption());
    CheckTrainerDisplay(bolu);
    if (sub_course == kBoluLines) captions["largest interval"] = NinthChoice(bolu);
  }
  return captions;
}

TEST_F(ScreenTextsTest, AtTheSmallestWindowEveryCaptionFitsAndNoEnglishIsLeftOver) {
  std::map<std::string, Captions> shown;
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    // The same drill in every language: its page opened before speaks the
    // language chosen since.
    Captions captions = DrillOptions(kva, "3101;Zig zag");
    captions.merge(CheckSpeedCourse(kva));
    Shot(std::string("screen_texts_speed_course_") + language.code);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    captions.merge(CheckEarCourse(bolu));
    Shot(std::string("screen_texts_ear_course_") + language.code);
    shown[language.code] = captions;
  }
  // Every caption above reads differently from the English one.
  for (const char* code : {"deu", "ja"}) {
    for (const auto& [what, english] : shown["eng"]) {
      EXPECT_NE(shown[code][what], english) << code << ": " << what;
      EXPECT_FALSE(shown[code][what].empty()) << code << ": " << what;
    }
  }
  EXPECT_EQ(shown["deu"]["side-bar heading"], "Kurs");
  EXPECT_EQ(shown["ja"]["side-bar heading"], "コース") << "after German";
  // The ninth keeps its interval's name; the German one reads like the
  // English word for nothing.
  EXPECT_EQ(shown["eng"]["largest interval"], "9th");
  EXPECT_EQ(shown["deu"]["largest interval"], "None");
  EXPECT_EQ(shown["ja"]["largest interval"], "9度");
  EXPECT_EQ(shown["deu"]["file dialog cancel"], "Abbrechen");
  EXPECT_EQ(shown["deu"]["file dialog type 0"], "Audio-/Videodateien");
  EXPECT_EQ(shown["ja"]["file dialog type 1"], "すべてのファイル");
  EXPECT_EQ(shown["deu"]["media menu rename"], "Umbenennen");
  EXPECT_EQ(shown["ja"]["media menu rename"], "名前の変更");
  EXPECT_EQ(shown["deu"]["media menu remove"], "Entfernen");
  // Shown or hidden, the course's instrument is named in the language.
  const std::map<std::string, std::set<std::string>> instrument = {
      {"deu", {"Instrument anzeigen", "Instrument ausblenden"}},
      {"ja", {"楽器を表示", "楽器を隠す"}}};
  for (const auto& [code, words] : instrument)
    EXPECT_TRUE(words.contains(shown[code]["media menu instrument"]))
        << code << ": " << shown[code]["media menu instrument"];
}

// A drill page on screen while the learner changes the language is shown
// again in the new one.
TEST_F(ScreenTextsTest, TheDrillOnScreenSpeaksTheLanguageChosenMeanwhile) {
  auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
  ASSERT_NE(kva, nullptr);
  OpenDrill(kva, "3102;String by string");
  Turns(8);
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    HtmlView* view = kva->ActivePageView();
    ASSERT_NE(view, nullptr);
    const std::string back = Translate("Back to Drills list");
    EXPECT_NE(view->DocumentSource().find(back), std::string::npos) << back;
  }
}

// The speed course's pages with a score and a text: at the smallest window
// the text moves below the score instead of past the page's right edge.
TEST_F(ScreenTextsTest, TheSpeedCoursesScorePagesNeedNoSidewaysScrolling) {
  struct Page {
    const char* name;
    std::function<void(TOrvKVA*)> open;
    const char* text;  // a caption of the text beside the score
  };
  const Page pages[] = {
      {"drill", [](TOrvKVA* kva) { OpenDrill(kva, "3102;Four fingers per string"); },
       "Back to Drills list"},
      {"wide_drill", [](TOrvKVA* kva) { OpenDrill(kva, "3104;Diagonal"); }, "Back to Drills list"},
      {"solo", [](TOrvKVA* kva) { kva->btnSolo->click(); }, "F10 = loop OFF"},
  };
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    for (const Page& page : pages) {
      SCOPED_TRACE(page.name);
      page.open(kva);
      Turns(8);
      ASSERT_EQ(form_->size(), QSize(1024, 600));
      HtmlView* view = kva->ActivePageView();
      ASSERT_NE(view, nullptr);
      ASSERT_TRUE(view->isVisible());
      EXPECT_NE(view->DocumentSource().find(Translate(page.text)), std::string::npos)
          << Translate(page.text);
      EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0)
          << "the page is " << view->horizontalScrollBar()->maximum() << " px wider than "
          << view->viewport()->width();
      Shot(std::string("screen_texts_speed_") + page.name + "_" + language.code);
    }
  }
}

// A drill whose rows of four bars are wider than the smallest window's page
// shows fewer bars per row there and four again on a wider window; the bar
// highlight follows the rows as shown.
TEST_F(ScreenTextsTest, AWideDrillsRowsFollowThePagesWidth) {
  auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
  ASSERT_NE(kva, nullptr);
  OpenDrill(kva, "3104;Diagonal");
  Turns(8);
  ASSERT_EQ(KvaTune->LineSize, 4);
  HtmlView* view = kva->ActivePageView();
  ASSERT_NE(view, nullptr);
  const auto expect_rows = [&](int per_row, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(KvaTune->BarsPerRow(), per_row);
    // The page shows the bar that begins the second row as a row's first.
    const std::string second_row = KvaTune->GetBarImageTag(per_row, false, true);
    EXPECT_NE(second_row.find("BOL;"), std::string::npos);
    EXPECT_NE(view->DocumentSource().find(second_row), std::string::npos);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
  };
  expect_rows(3, "1024 x 600");

  // The fifth bar stands second in the second row, one bar's width from the
  // row's start.
  kva->ShowBarHighlight(5, 0, true);
  ASSERT_TRUE(kva->pnlHiBar->isVisible());
  const int row_start = view->x() + view->MarginWidth() + KvaStripWidth;
  EXPECT_EQ(kva->pnlHiBar->x() - row_start, KvaTune->GetBarWidth(3));
  EXPECT_EQ(kva->pnlHiBar->width(), KvaTune->GetBarWidth(4));
  kva->ShowBarHighlight(-2, 0, false);

  form_->resize(1280, 800);
  Turns(10);
  ASSERT_EQ(form_->width(), 1280);
  expect_rows(4, "1280 x 800");

  form_->resize(1024, 600);
  Turns(10);
  expect_rows(3, "1024 x 600 again");
}

// The demo's title follows the language until the learner renames it.
TEST_F(ScreenTextsTest, ARenamedDemoKeepsTheLearnersTitle) {
  auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
  ASSERT_NE(kva, nullptr);
  kva->SwitchView(kvaViewMedia, false);
  Turns(6);
  auto* media = dynamic_cast<TfrAudioSpeedCurve*>(kva->MediaTrainer.get());
  ASSERT_NE(media, nullptr);
  TAudioClip* demo = DemoClip(media);
  ASSERT_NE(demo, nullptr);
  const std::string english = demo->GetTitle();
  Choose(kLanguages[1]);
  ASSERT_EQ(DemoClip(media), demo);
  EXPECT_NE(demo->GetTitle(), english) << "the program's own title follows the language";
  demo->FindPath("info > title")->SetText("My warm-up");  // as a rename leaves it
  Choose(kLanguages[2]);
  EXPECT_EQ(demo->GetTitle(), "My warm-up");
}

TEST_F(ScreenTextsTest, MessagesAreTitledWithTheWindowsName) {
  EXPECT_EQ(DefaultDialogTitle(), "Orvelle 3");
  EXPECT_EQ(form_->windowTitle().toStdString().rfind(DefaultDialogTitle(), 0), 0u);
}

// ---- the tuner ----------------------------------------------------------------

TEST_F(ScreenTextsTest, TheTunerIsWholeInEveryLanguage) {
  form_->resize(1280, 800);
  Turns(4);
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    TOrvHomeTuner* tuner = OpenTuner(form_.get());
    ASSERT_NE(tuner, nullptr);
    ASSERT_TRUE(tuner->isVisible());
    ExpectTunerLaidOut(tuner);
    // The custom caption comes from the catalogue.
    const std::string custom = Text(tuner->cbxTunerModeUser->text());
    EXPECT_EQ(custom.find("%s"), std::string::npos) << custom;
    if (std::string(language.code) != "eng") {
      EXPECT_EQ(custom.find("Custom"), std::string::npos) << custom;
    }
    Shot(std::string("screen_texts_tuner_") + language.code);
  }
}

TEST_F(ScreenTextsTest, TheTunerIsWholeAtTheSmallestWindow) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    TOrvHomeTuner* tuner = OpenTuner(form_.get());
    ASSERT_NE(tuner, nullptr);
    ASSERT_TRUE(tuner->isVisible());
    ASSERT_EQ(form_->size(), QSize(1024, 600));
    ExpectTunerLaidOut(tuner);
    Shot(std::string("screen_texts_tuner_1024_") + language.code);
  }
}

TEST_F(ScreenTextsTest, TheTunerFollowsTheLargestTextSize) {
  const int size = OrvAdmin->GetFontSize();
  form_->resize(1600, 1000);
  Turns(4);
  TOrvHomeTuner* tuner = OpenTuner(form_.get());
  ASSERT_NE(tuner, nullptr);
  const int small_heading = tuner->lbUtSettings->height();
  OrvAdmin->SetFontSize(32);
  Turns(10);
  // The page takes the size when it is shown again, as every page does.
  OrvAdmin->HandleLink("orv:open_tab=BOLU");
  Turns(6);
  tuner = OpenTuner(form_.get());
  ASSERT_NE(tuner, nullptr);
  EXPECT_EQ(tuner->btnUtStop->font().pointSize(), 32);
  EXPECT_GT(tuner->lbUtSettings->font().pointSize(), 32) << "a heading stays larger";
  EXPECT_GT(tuner->lbUtSettings->height(), small_heading);
  ExpectTunerLaidOut(tuner);
  Shot("screen_texts_tuner_size_32");
  OrvAdmin->SetFontSize(size);
  Turns(10);
}

// ---- every page whole at the smallest window and at the largest text --------

// The profile chart of the speed course with no class chosen: no sideways
// scrolling, and each instruction line whole inside the chart.
void CheckProfileChart(TOrvKVA* kva) {
  kva->SwitchView(kvaViewProfile, false);
  QCoreApplication::processEvents();
  ASSERT_TRUE(KvaAdmin->GetProfile()->NoProfileChosen());
  QScrollArea* scroll = kva->ProfileScroll;
  ASSERT_TRUE(scroll->isVisible());
  TKvaProgress* chart = kva->ProgressChart;
  chart->grab();
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
      << "the chart is " << chart->width() << " px in " << scroll->viewport()->width();
  ASSERT_EQ(chart->DrawnInstructions.size(), 4u);
  for (const QRect& line : chart->DrawnInstructions) {
    EXPECT_LE(line.right(), scroll->viewport()->width()) << "an instruction runs past the edge";
    EXPECT_LE(line.bottom(), chart->height()) << "an instruction ends at " << line.bottom()
                                              << " past the chart's bottom at " << chart->height();
  }
  ExpectReachable(kva, chart, "profile chart");
}

// The media view's bar: every hint on its line between the add and open
// buttons and the arrows, or below them, without moving the list; every
// caption inside its button.
void CheckMediaBar(TOrvKVA* kva) {
  kva->SwitchView(kvaViewMedia, false);
  QCoreApplication::processEvents();
  auto* media = dynamic_cast<TfrAudioSpeedCurve*>(kva->MediaTrainer.get());
  ASSERT_NE(media, nullptr);
  TMediaList* list = media->MediaList;
  ASSERT_NE(list, nullptr);
  for (int tag : {TMediaList::kTagAdd, TMediaList::kTagOpen})
    ExpectToolButtonFits(list->Button(tag), "media bar button " + Text(list->Button(tag)->text()));
  // The list's rows as tall as their text: no row's text over the next.
  QFont row_font = list->Grid->font();
  row_font.setPointSize(list->Grid->FontSize());
  EXPECT_GE(list->Grid->ItemHeight(), QFontMetrics(row_font).height()) << "the media list's rows";
  const int arrows =
      std::min({list->Button(TMediaList::kTagUp)->x(), list->Button(TMediaList::kTagDown)->x(),
                list->Button(TMediaList::kTagMenu)->x()});
  list->ShowHint(0);
  QCoreApplication::processEvents();
  const auto place = [list] {
    const QRect at = list->Grid->geometry();
    return std::to_string(at.y()) + " " + std::to_string(at.height());
  };
  const std::string rows = place();
  for (int code : {1, 2, TMediaList::kTagAdd, TMediaList::kTagOpen, TMediaList::kTagUp,
                   TMediaList::kTagDown, TMediaList::kTagMenu}) {
    list->ShowHint(code);
    QCoreApplication::processEvents();
    const std::string what = "media bar hint " + std::to_string(code);
    ExpectLabelFits(list->HintLabel, what);
    EXPECT_EQ(place(), rows) << what << " moves the list (top and height)";
    const QRect open = list->Button(TMediaList::kTagOpen)->geometry();
    if (list->HintLabel->y() >= open.bottom()) {
      // Too little room beside the buttons: the hint's own line below them.
      EXPECT_LE(list->HintLabel->geometry().right(), list->ButtonPanel->width()) << what;
      EXPECT_LE(list->HintLabel->geometry().bottom(), list->ButtonPanel->height()) << what;
    } else {
      EXPECT_LE(list->HintLabel->geometry().right(), arrows) << what << " runs under the arrows";
      EXPECT_GE(list->HintLabel->x(), open.right()) << what;
    }
    ExpectReachable(kva, list->HintLabel, what);
  }
  list->ShowHint(0);
  // A row's title ends before its length: the demo's long title in this
  // language is cut with an ellipsis rather than drawn under "0:16".
  const QFontMetrics row_metrics(row_font);
  const std::string title = Translate("Audio speed curve demo");
  const TMediaList::RowParts row =
      TMediaList::LayOutRow(row_metrics, list->Grid->viewport()->width(), title, "0:16");
  EXPECT_LE(row.TitleX + row_metrics.horizontalAdvance(row.Title), row.LengthX)
      << Text(row.Title) << " runs under the length";
  EXPECT_GE(row.LengthX, row.TitleX) << "the length over the title";
  // Below the buttons, the list shows rows, or the page scrolls down to them.
  EXPECT_GE(list->Grid->height(), 2 * list->Grid->ItemHeight()) << "the media list's rows";
  ExpectReachable(kva, list->Grid, "media list");
}

// The drills page: its button and column headers whole, every row's
// trainer and time whole, and no sideways scrolling.
void CheckDrillsPage(TOrvHomeDrills* page) {
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->LV->isVisible());
  QTreeWidget* list = page->LV;
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0)
      << "the columns are " << list->header()->length() << " px in " << list->viewport()->width();
  QPushButton* button = page->Button1;
  EXPECT_GE(button->width(), button->sizeHint().width()) << Text(button->text());
  EXPECT_GE(button->height(), button->sizeHint().height()) << Text(button->text());
  ExpectInside(page, button, "new drill button");
  QHeaderView* header = list->header();
  for (int column = 0; column < list->columnCount(); ++column) {
    const std::string what = "column " + Text(list->headerItem()->text(column));
    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << what;
    for (int row = 0; row < list->topLevelItemCount() && column < 2; ++row)
      ExpectFits(list->topLevelItem(row)->text(column), list->font(),
                 header->sectionSize(column) - 8, what);
  }
  ExpectInside(page, list, "drills list");
}

// The ear course's notes-on-chords exercise, running: the floating
// controller leaves the display's heading and step table free.
void CheckControllerBesideNoc(TOrvBOLU* bolu, const std::function<void()>& shot = {}) {
  bolu->SelectTab(kBoluNoc);
  QCoreApplication::processEvents();
  TfrTrainingEnvelope* frame = bolu->GetActiveFrame();
  ASSERT_NE(frame, nullptr);
  TGraphicButton* automatic = bolu->ModeButtons[tmAuto];
  QTest::mouseClick(automatic, Qt::LeftButton, Qt::NoModifier, automatic->rect().center());
  QCoreApplication::processEvents();
  bolu->Start();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(bolu->DrillController->IsShown());
  QWidget* panel = bolu->DrillController->Panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(bolu->GetActiveFrame(), frame);
  TTrainerGUI* gui = frame->Display();
  ASSERT_NE(gui, nullptr);
  gui->grab();
  QFont heading = gui->font();
  heading.setBold(true);
  heading.setPointSizeF(heading.pointSizeF() * 1.4);
  const QRect on_display(gui->mapFromGlobal(panel->mapToGlobal(QPoint(0, 0))), panel->size());
  const QRect heading_band(0, 0, gui->width(), 20 + QFontMetrics(heading).height());
  const TRect& s = gui->StripsArea;
  const QRect strips(s.left, s.top, s.Width(), s.Height());
  EXPECT_FALSE(on_display.intersects(heading_band)) << "the controller covers the heading";
  EXPECT_FALSE(on_display.intersects(strips))
      << "the controller at " << on_display.x() << "," << on_display.y() << " "
      << on_display.width() << "x" << on_display.height() << " covers the step table at "
      << strips.x() << "," << strips.y() << " " << strips.width() << "x" << strips.height()
      << " in the " << gui->width() << "x" << gui->height() << " display";
  ExpectInside(bolu->pnlClient, panel, "drill controller");
  // Its captions whole inside it, at the text size where the room allows.
  panel->grab();
  for (int i = 1; i <= 4; ++i) {
    const QRect& caption = bolu->DrillController->CaptionRects[static_cast<size_t>(i)];
    if (caption.isEmpty()) continue;
    EXPECT_TRUE(panel->rect().contains(caption))
        << "caption " << i << " \"" << bolu->DrillController->Buttons[i].Caption << "\" at "
        << caption.x() << "," << caption.y() << " " << caption.width() << "x" << caption.height()
        << " in " << panel->width() << "x" << panel->height();
  }
  if (shot) shot();
  bolu->Stop();
  QCoreApplication::processEvents();
}

// A drill of the learner's in the list.
TOrvDrill* AddUserDrill() {
  return OrvAdmin->CreateUserDrill("Alternate picking on two strings", "", false,
                                   StandardInstrumentList->GetInstrument(0), nullptr, orvTEJ);
}

TOrvHomeDrills* OpenDrillsPage(Tfm_orv* form) {
  return OpenHomePage<TOrvHomeDrills>(form, Qt::Key_D, kHomeDrills);
}

TEST_F(ScreenTextsTest, AtTheSmallestWindowNoPageScrollsSidewaysOrHidesAText) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    ASSERT_EQ(form_->size(), QSize(1024, 600));
    {
      SCOPED_TRACE("profile");
      CheckProfileChart(kva);
      Shot(std::string("screen_texts_profile_") + language.code);
    }
    {
      SCOPED_TRACE("media bar");
      CheckMediaBar(kva);
      Shot(std::string("screen_texts_media_") + language.code);
    }
    {
      SCOPED_TRACE("notes on chords");
      auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
      ASSERT_NE(bolu, nullptr);
      CheckControllerBesideNoc(bolu);
      Shot(std::string("screen_texts_noc_controller_") + language.code);
    }
    {
      SCOPED_TRACE("drills, empty");
      TOrvHomeDrills* drills = OpenDrillsPage(form_.get());
      ASSERT_NE(drills, nullptr);
      ASSERT_EQ(drills->LV->topLevelItemCount(), 0);
      CheckDrillsPage(drills);
      Shot(std::string("screen_texts_drills_empty_") + language.code);
    }
  }
  SCOPED_TRACE("drills, with a drill");
  ASSERT_NE(AddUserDrill(), nullptr);
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    TOrvHomeDrills* drills = OpenDrillsPage(form_.get());
    ASSERT_NE(drills, nullptr);
    drills->FillList();
    ASSERT_EQ(drills->LV->topLevelItemCount(), 1);
    CheckDrillsPage(drills);
    Shot(std::string("screen_texts_drills_filled_") + language.code);
  }
}

TEST_F(ScreenTextsTest, AtTheLargestTextSizeEveryPageKeepsItsControlsWholeAndInReach) {
  const int size = OrvAdmin->GetFontSize();
  form_->resize(1600, 1000);
  Turns(4);
  OrvAdmin->SetFontSize(32);
  Turns(10);
  ASSERT_NE(AddUserDrill(), nullptr);
  {
    SCOPED_TRACE("home");
    OrvAdmin->GoHome();
    Turns(6);
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    ASSERT_NE(home, nullptr);
    HtmlView* user_line = home->htmlView();
    ASSERT_NE(user_line, nullptr);
    ASSERT_NE(user_line->DocumentSource().find("orv:home_account"), std::string::npos);
    EXPECT_EQ(user_line->VScrollMax(), 0) << "the user line scrolls";
    EXPECT_LE(user_line->DocumentSize().height(), user_line->viewport()->height())
        << "the Login link is cut";
    EXPECT_EQ(user_line->horizontalScrollBar()->maximum(), 0) << "the user line is cut";
    // The menu is as wide as its titles in the text size.
    for (int row = 0; row < 4; ++row) {
      const QString title = QString::fromStdString(TOrvHome::GetPageTitle(home->MenuCode(row)));
      EXPECT_LE(QFontMetrics(home->pnlMenu->font()).horizontalAdvance(title) + 60,
                home->pnlMenu->width())
          << Text(title);
    }
    Shot("screen_texts_size_32_home");
  }
  {
    SCOPED_TRACE("drills");
    TOrvHomeDrills* drills = OpenDrillsPage(form_.get());
    ASSERT_NE(drills, nullptr);
    drills->FillList();
    CheckDrillsPage(drills);
    Shot("screen_texts_size_32_drills");
  }
  {
    SCOPED_TRACE("tuner");
    TOrvHomeTuner* tuner = OpenTuner(form_.get());
    ASSERT_NE(tuner, nullptr);
    ExpectTunerLaidOut(tuner);
    Shot("screen_texts_size_32_tuner");
  }
  auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
  ASSERT_NE(kva, nullptr);
  {
    SCOPED_TRACE("profile");
    CheckProfileChart(kva);
    Shot("screen_texts_size_32_profile");
  }
  {
    SCOPED_TRACE("media bar");
    CheckMediaBar(kva);
    Shot("screen_texts_size_32_media");
  }
  OrvAdmin->SetFontSize(size);
  Turns(10);
}

// ---- the smallest window at the largest text size ---------------------------

// The courses page: every course's title whole in the list, and the course's
// text in the rest of the page, never wider than it.
void CheckCoursesPage(TOrvHome* home) {
  home->ShowItemByCode(kHomeCourses);
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
  auto* page = dynamic_cast<TOrvHomeCourses*>(home->Page(kHomeCourses));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->isVisible());
  TOrvDrawGrid* list = page->Grid();
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->RowCount(), 1);
  QFont font = list->font();
  for (int row = 0; row < OrvAdmin->Courses()->Count(); ++row) {
    const TOrvUserCourse* course = OrvAdmin->Courses()->GetCourse(row);
    ASSERT_NE(course, nullptr);
    font.setPointSize(course->IsInVersion3()
                          ? list->FontSize()
                          : static_cast<int>(std::lround(list->FontSize() * 0.75)));
    ExpectFits(QString::fromStdString(course->GetTitle()), font, list->viewport()->width() - 12,
               "course " + course->GetTitle());
  }
  ExpectInside(home, page, "courses page");
  HtmlView* text = page->htmlView();
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(text->isVisible());
  EXPECT_FALSE(text->geometry().intersects(list->geometry())) << "the text lies over the list";
  ExpectInside(page, text, "course text");
  EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0)
      << "the course text is " << text->DocumentSize().width() << " px in "
      << text->viewport()->width();
  EXPECT_LE(text->DocumentSize().width() + 2 * text->MarginWidth(), text->viewport()->width())
      << "the course text is cut at the right";
  EXPECT_GE(text->VScrollMax(),
            text->DocumentSize().height() + 2 * text->MarginHeight() - text->viewport()->height())
      << "the course text's end is out of reach";
}

// Every text the trainer display drew lies whole in its box and inside the
// display, in a size still read at the text size, and no two cover each
// other; the display scrolls down as far as its content reaches.
void CheckDrawnTexts(TOrvBOLU* bolu, TTrainerGUI* gui, const std::string& what) {
  ASSERT_FALSE(gui->DrawnTexts.empty()) << what;
  const int size = gui->font().pointSize();
  const std::vector<TDrawnText>& texts = gui->DrawnTexts;
  for (const TDrawnText& text : texts) {
    const std::string name = what + ": \"" + text.Text + "\"";
    EXPECT_TRUE(text.Box.contains(text.Needed))
        << name << " needs " << text.Needed.width() << "x" << text.Needed.height() << " of "
        << text.Box.width() << "x" << text.Box.height();
    EXPECT_TRUE(gui->rect().contains(text.Needed))
        << name << " at " << text.Needed.x() << "," << text.Needed.y() << " leaves the "
        << gui->width() << "x" << gui->height() << " display";
    EXPECT_GE(text.PointSize * 4, size * 3) << name << " is set at " << text.PointSize;
  }
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j)
      EXPECT_FALSE(texts[i].Needed.intersects(texts[j].Needed))
          << what << ": \"" << texts[i].Text << "\" and \"" << texts[j].Text << "\" overlap";
  EXPECT_GE(gui->height(), gui->ContentHeight()) << what << ": the display is cut at the bottom";
  ExpectReachable(bolu, gui, what + " display");
}

// Both exercises of the ear course in their automatic and manual modes:
// the side bar's heading, buttons and strip whole, and every text drawn.
void CheckEarCourseTexts(TOrvBOLU* bolu, const std::function<void(const std::string&)>& shot) {
  for (int sub_course : {kBoluLines, kBoluNoc}) {
    const std::string name = sub_course == kBoluLines ? "lines" : "noc";
    SCOPED_TRACE(name);
    bolu->SelectTab(sub_course);
    QCoreApplication::processEvents();
    ExpectLabelFits(bolu->lbModule, "side-bar heading");
    ExpectInside(bolu->pnlSideBar, bolu->lbModule, "side-bar heading");
    // Its lines break where a line may break: each part between whole.
    const QString heading = bolu->lbModule->text();
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, heading);
    for (qsizetype start = 0; breaks.toNextBoundary() >= 0; start = breaks.position())
      ExpectFits(heading.mid(start, breaks.position() - start).trimmed(), bolu->lbModule->font(),
                 bolu->lbModule->contentsRect().width(), "side-bar heading word");
    for (QWidget* item : bolu->BarButtons)
      if (auto* button = dynamic_cast<TGraphicButton*>(item);
          button != nullptr && !button->isHidden())
        ExpectGraphicButtonFits(button, "bar button " + button->Caption());
    for (TGraphicButton* button : bolu->ModeButtons)
      if (button != nullptr && !button->isHidden())
        ExpectGraphicButtonFits(button, "mode button " + button->Caption());
    TfrTrainingEnvelope* frame = bolu->GetActiveFrame();
    ASSERT_NE(frame, nullptr);
    TTrainerGUI* gui = frame->Display();
    ASSERT_NE(gui, nullptr);
    if (!gui->KeepsDrawnTexts) {
      gui->grab();
      EXPECT_TRUE(gui->DrawnTexts.empty()) << "the learner's paints keep no texts";
      gui->KeepsDrawnTexts = true;
    }
    for (int mode : {tmAuto, tmManual}) {
      TGraphicButton* button = bolu->ModeButtons[mode];
      QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
      for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
      ASSERT_TRUE(gui->isVisible());
      gui->grab();
      const std::string what = name + (mode == tmAuto ? " automatic" : " manual");
      CheckDrawnTexts(bolu, gui, what);
      shot(name + (mode == tmAuto ? "_auto" : "_manual"));
    }
  }
}

// Every language of the catalogue: the offsets' titles stand whole beside or
// above their bars at the smallest window and the largest text size.
TEST_F(ScreenTextsTest, AtTheLargestTextTheTunersOffsetTitlesAreWholeInEveryLanguage) {
  const TextSize largest(32);
  Turns(10);
  ASSERT_EQ(form_->size(), QSize(1024, 600));
  std::set<std::string> titles;
  for (const Language& language : kCatalogueLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    TOrvHomeTuner* tuner = OpenTuner(form_.get());
    ASSERT_NE(tuner, nullptr);
    ASSERT_TRUE(tuner->isVisible());
    EXPECT_EQ(tuner->btnUtStop->font().pointSize(), 32);
    for (const auto& [title, bar] : {std::pair{tuner->lbSemitonesTitle, tuner->tbSemitones},
                                     std::pair{tuner->lbCentsTitle, tuner->tbCents}}) {
      const std::string what = Text(title->text());
      ExpectLabelFits(title, what);
      const QRect label(title->mapTo(tuner, QPoint(0, 0)), title->size());
      const QRect slider(bar->mapTo(tuner, QPoint(0, 0)), bar->size());
      EXPECT_FALSE(label.intersects(slider)) << what << " runs under its bar";
    }
    titles.insert(Text(tuner->lbSemitonesTitle->text()));
    // The offsets' controls whole in the page and none over another.
    const std::vector<std::pair<QWidget*, const char*>> offsets = {
        {tuner->lbSemitonesTitle, "semitones"},
        {tuner->tbSemitones, "semitone bar"},
        {tuner->lbSemitonesValue, "semitone value"},
        {tuner->btnA4, "A4 button"},
        {tuner->lbCentsTitle, "cents"},
        {tuner->tbCents, "cent bar"},
        {tuner->lbCentsValue, "cent value"},
        {tuner->btnUtStop, "stop button"}};
    for (size_t i = 0; i < offsets.size(); ++i) {
      const auto& [control, what] = offsets[i];
      ExpectReachable(tuner, control, what);
      if (auto* slider = qobject_cast<QSlider*>(control)) {
        EXPECT_GE(slider->width(), kUsableSliderWidth) << what;
      }
      const QRect placed(control->mapTo(tuner, QPoint(0, 0)), control->size());
      for (size_t j = i + 1; j < offsets.size(); ++j) {
        const QRect other(offsets[j].first->mapTo(tuner, QPoint(0, 0)), offsets[j].first->size());
        EXPECT_FALSE(placed.intersects(other)) << what << " and " << offsets[j].second;
      }
    }
    Shot(std::string("screen_texts_size_32_1024_tuner_") + language.code);
  }
  // Each language chosen showed its own words.
  EXPECT_GE(titles.size(), 12u);
  EXPECT_TRUE(titles.contains("Halbtöne"));
  EXPECT_TRUE(titles.contains("半音"));
}

// The height of a line of the note-input strip's hints at Points.
int HintLineAt(int points) {
  return QFontMetrics(QFont("Liberation Sans", points)).height();
}

// The ear course's side bar in Japanese, German and English: the note-input
// strip is no taller than the side bar shows, so that scrolling brings all
// of it into view, and it lies over none of the side bar's other parts.
TEST_F(ScreenTextsTest, AtTheLargestTextTheEarCoursesNoteInputIsWholeInItsSideBar) {
  const TextSize largest(32);
  Turns(10);
  ASSERT_EQ(form_->size(), QSize(1024, 600));
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
    ASSERT_NE(bolu, nullptr);
    auto* strip = dynamic_cast<TfrNoteInput*>(bolu->BoluNoteInput);
    ASSERT_NE(strip, nullptr);
    QScrollArea* side_bar = bolu->sbSideBar;
    for (int sub_course : {kBoluCourse, kBoluLines, kBoluNoc}) {
      SCOPED_TRACE(sub_course);
      bolu->SelectTab(sub_course);
      Turns(4);
      ASSERT_TRUE(strip->isVisible());
      CheckNoteInputStrip(strip);
      // The hints grow with the learner's text as the side bar's other texts
      // do: at two thirds of the largest text at least, as large as each
      // word fits the strip's width.
      for (const TfrNoteInput::DrawnLine& line : strip->DrawnLines())
        EXPECT_GE(line.rect.height(), HintLineAt(32 * 2 / 3))
            << Text(line.text) << ": the hints stay small";
      const QWidget* view = side_bar->viewport();
      EXPECT_LE(strip->height(), view->height()) << "taller than the side bar shows";
      side_bar->ensureWidgetVisible(strip, 0, 0);
      Turns(2);
      const QRect shown(strip->mapTo(view, QPoint(0, 0)), strip->size());
      EXPECT_TRUE(view->rect().contains(shown))
          << "scrolled to, the strip is at " << shown.y() << ".." << shown.bottom() << " of "
          << view->height();
      for (const QWidget* part : {static_cast<const QWidget*>(bolu->lbModule),
                                  static_cast<const QWidget*>(bolu->pnlModes)})
        if (part->isVisible()) {
          EXPECT_FALSE(part->geometry().intersects(strip->geometry()))
              << part->objectName().toStdString() << " and the strip";
        }
      Shot("screen_texts_size_32_1024_note_input_" + std::to_string(sub_course) + "_" +
           language.code);
    }
  }
}

TEST_F(ScreenTextsTest, AtTheSmallestWindowAndTheLargestTextEveryScreenIsWhole) {
  const TextSize largest(32);
  Turns(10);
  ASSERT_EQ(form_->size(), QSize(1024, 600));
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    {
      SCOPED_TRACE("home");
      OrvAdmin->GoHome();
      Turns(6);
      auto* home = dynamic_cast<TOrvHome*>(HomeModule);
      ASSERT_NE(home, nullptr);
      for (int row = 0; row < 4; ++row) {
        const QString title = QString::fromStdString(TOrvHome::GetPageTitle(home->MenuCode(row)));
        EXPECT_LE(QFontMetrics(home->pnlMenu->font()).horizontalAdvance(title) + 60,
                  home->pnlMenu->width())
            << Text(title);
      }
      CheckCoursesPage(home);
      Shot(std::string("screen_texts_size_32_1024_home_") + language.code);
    }
    {
      SCOPED_TRACE("ear course");
      auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
      ASSERT_NE(bolu, nullptr);
      CheckEarCourseTexts(bolu, [&](const std::string& screen) {
        Shot("screen_texts_size_32_1024_" + screen + "_" + language.code);
      });
      auto* strip = dynamic_cast<TfrNoteInput*>(bolu->BoluNoteInput);
      CheckNoteInputStrip(strip);
      ExpectReachable(bolu, strip, "note-input strip");
      Shot(std::string("screen_texts_size_32_1024_side_bar_") + language.code);
    }
    {
      SCOPED_TRACE("notes on chords with the controller");
      auto* bolu = dynamic_cast<TOrvBOLU*>(OpenTab("BOLU"));
      ASSERT_NE(bolu, nullptr);
      CheckControllerBesideNoc(bolu, [&] {
        Shot(std::string("screen_texts_size_32_1024_noc_controller_") + language.code);
      });
    }
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    {
      SCOPED_TRACE("speed course");
      CheckSpeedCourse(kva);
      Shot(std::string("screen_texts_size_32_1024_speed_course_") + language.code);
    }
    {
      SCOPED_TRACE("profile");
      CheckProfileChart(kva);
      Shot(std::string("screen_texts_size_32_1024_profile_") + language.code);
    }
    {
      SCOPED_TRACE("media bar");
      CheckMediaBar(kva);
      Shot(std::string("screen_texts_size_32_1024_media_") + language.code);
    }
    {
      SCOPED_TRACE("page lists");
      // Each row of a course's page list as tall as its text: none over the next.
      for (TOrvFrame* course : std::initializer_list<TOrvFrame*>{kva, OpenTab("BOLU")}) {
        ASSERT_NE(course, nullptr);
        TOrvDrawGrid* rows = course->ItemGrid()->Grid();
        EXPECT_GE(rows->ItemHeight(), QFontMetrics(rows->font()).height())
            << course->objectName().toStdString();
      }
      OpenTab("KVA");
    }
    {
      SCOPED_TRACE("speed course toolbar");
      // Its captions in one size, however long each is.
      std::set<int> sizes;
      for (QWidget* item : kva->ToolbarItems)
        if (auto* button = qobject_cast<QToolButton*>(item))
          sizes.insert(button->font().pointSize());
      EXPECT_EQ(sizes.size(), 1u) << "from " << *sizes.begin() << " to " << *sizes.rbegin();
    }
  }
}

// ---- the speed course's settings panel --------------------------------------

// The chosen entry of a list whole in the list's text field.
void ExpectChoiceFits(const QComboBox* list, const std::string& what) {
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.frame = list->hasFrame();
  const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, list);
  ExpectFits(list->currentText(), list->font(), field.width(), what);
}

// One control of the panel: its text whole inside it, whatever kind it is.
void ExpectPanelTextFits(const QWidget* control, const std::string& what) {
  if (const auto* label = qobject_cast<const QLabel*>(control)) {
    ExpectLabelFits(label, what);
  } else if (const auto* list = qobject_cast<const QComboBox*>(control)) {
    ExpectChoiceFits(list, what);
  } else if (const auto* button = qobject_cast<const QToolButton*>(control)) {
    ExpectToolButtonFits(button, what);
  } else if (const auto* item = qobject_cast<const QRadioButton*>(control)) {
    EXPECT_LE(item->sizeHint().width(), item->width()) << what << ": its mark and text";
  }
}

// The panel's controls: the lists, labels, buttons and bars of its groups.
std::vector<QWidget*> PanelControls(const TfrKvaSettings* panel) {
  std::vector<QWidget*> controls;
  for (QWidget* widget : panel->pnlBG->findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr ||
        qobject_cast<QAbstractButton*>(widget) != nullptr ||
        qobject_cast<QSlider*>(widget) != nullptr)
      controls.push_back(widget);
  }
  return controls;
}

std::string ControlName(const QWidget* control) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(control))
    return Text(button->text());
  if (const auto* label = qobject_cast<const QLabel*>(control)) return Text(label->text());
  if (const auto* list = qobject_cast<const QComboBox*>(control)) return Text(list->currentText());
  return control->metaObject()->className();
}

// The settings panel opened by its button: every group title and control
// text whole, no control over another, each in reach on the course's page.
void CheckSettingsPanel(TOrvKVA* kva) {
  TfrKvaSettings* panel = kva->SettingsFrame;
  ASSERT_NE(panel, nullptr);
  if (!panel->isVisible()) kva->btnSettings->click();
  test::RunLoopTurns(2);
  ASSERT_TRUE(panel->isVisible());
  ExpectInside(kva, panel, "the panel");
  for (const QGroupBox* box : {panel->gbSound, panel->gbTuning, panel->rgView, panel->rgDots})
    ExpectFits(box->title(), box->font(), box->width(), "group " + Text(box->title()));
  const std::vector<QWidget*> controls = PanelControls(panel);
  EXPECT_GE(controls.size(), 20u);
  for (size_t i = 0; i < controls.size(); ++i) {
    const std::string what = ControlName(controls[i]);
    ExpectPanelTextFits(controls[i], what);
    ExpectReachable(kva, controls[i], what);
    if (auto* slider = qobject_cast<QSlider*>(controls[i])) {
      EXPECT_GE(slider->width(), kUsableSliderWidth) << what;
    }
    const QRect placed(controls[i]->mapTo(panel->pnlBG, QPoint(0, 0)), controls[i]->size());
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const QRect other(controls[j]->mapTo(panel->pnlBG, QPoint(0, 0)), controls[j]->size());
      EXPECT_FALSE(placed.intersects(other)) << what << " and " << ControlName(controls[j]);
    }
  }
}

TEST_F(ScreenTextsTest, AtTheLargestTextTheSpeedCoursesSettingsPanelIsWholeInEveryLanguage) {
  const TextSize largest(32);
  Turns(10);
  ASSERT_EQ(form_->size(), QSize(1024, 600));
  std::set<std::string> titles;
  for (const Language& language : kCatalogueLanguages) {
    SCOPED_TRACE(language.name);
    Choose(language);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    CheckSettingsPanel(kva);
    titles.insert(Text(kva->SettingsFrame->btnStandardTuning->text()));
    Shot(std::string("screen_texts_size_32_1024_kva_settings_") + language.code);
    kva->HideSettings();
  }
  // Each language chosen showed its own words.
  EXPECT_GE(titles.size(), 14u);
  EXPECT_TRUE(titles.contains("Standardstimmung (Kammerton)"));
}

// Where the panel scrolls, the wheel over a list the learner has not chosen
// is left to the panel: the metronome stays as it was.
TEST_F(ScreenTextsTest, TheWheelOverAListScrollsTheCrowdedSettingsPanelAndKeepsTheChoice) {
  const TextSize largest(32);
  Turns(10);
  auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
  ASSERT_NE(kva, nullptr);
  kva->btnSettings->click();
  Turns(2);
  TfrKvaSettings* panel = kva->SettingsFrame;
  ASSERT_TRUE(panel->isVisible());
  const auto* scroll = panel->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the panel fits without scrolling";
  QComboBox* list = panel->cbMetronome;
  ASSERT_FALSE(list->hasFocus());
  const int chosen = list->currentIndex();
  for (const int delta : {-120, 120, -120}) {
    const QPointF inside(list->width() / 2.0, list->height() / 2.0);
    QWheelEvent wheel(inside, list->mapToGlobal(inside), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list, &wheel);
    EXPECT_FALSE(wheel.isAccepted()) << delta << ": the list took the wheel";
  }
  EXPECT_EQ(list->currentIndex(), chosen);
  kva->HideSettings();
}

}  // namespace
}  // namespace orv
