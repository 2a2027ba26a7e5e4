// The smallest screen the program is made for (1024 x 600) at the largest
// text size, in German and Japanese, in the real main window offscreen: the
// translator's lists, the speed course's drills list, the first start's
// language list and the dialogs follow the text size, and a long notice
// stands whole on the screen, as every dialog does under a window manager
// (the test run under openbox); the media list keeps its place after a file it
// cannot read; its buttons tell their whole hint; the drawn controls show
// where the keyboard is.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/DamageNotices.h"
#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/Translator.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "drawing/DrawGrid.h"
#include "drawing/GraphicButton.h"
#include "drawing/VolumeKnob.h"
#include "foundation/AppStrings.h"
#include "foundation/UiWords.h"
#include "platform/Dialogs.h"
#include "platform/Notices.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/Modules.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipsFile.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "tests/app/CourseWindowTest.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

[[maybe_unused]] const bool kSmallScreen = test::UseOffscreenScreen(1024, 600);

constexpr int kLargestText = 32;

struct Language {
  const char* code;  // as the learner's settings keep it
  const char* name;
};

const Language kLanguages[] = {{"deu", "German"}, {"jap", "Japanese"}};

// The real main window at the smallest screen's size, started over settings
// that hold the learner's text size and, unless it is the first start, the
// language.
class SmallScreenTest : public test::CourseWindowTest {
 protected:
  void StartAt(int text_size, const std::string& language) {
    CloseWindow();
    test::UseFreshDataFolder(/*first_start=*/true);
    {
      TOrvDataLocal config(DataFolder + "config.xml");
      TXMLNode* options = config.FindNode("options", true);
      options->FindNode("font_size", true)->SetText(std::to_string(text_size));
      if (!language.empty()) options->FindNode("language", true)->SetText(language);
      config.Save("\t");
    }
    StartCourseWindow();
    form_->resize(1024, 600);
    Turns(10);
    ASSERT_EQ(form_->size(), QSize(1024, 600));
    ASSERT_EQ(OrvAdmin->GetFontSize(), text_size);
  }
  void TearDown() override {
    // The catalogue's language belongs to the process.
    if (OrvAdmin != nullptr) OrvAdmin->HandleLink("cmd:language=eng");
    Turns(4);
    CourseWindowTest::TearDown();
  }
  static TOrvModule* OpenTab(const std::string& code) {
    TOrvModule* module = OrvAdmin->OpenTabByName(code, true);
    Turns(6);
    return module;
  }
};

// ---- the translator's lists -------------------------------------------------

TEST_F(SmallScreenTest, TheTranslatorsRowsAreAsTallAsTheirText) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(kLargestText, language.code);
    TOrvTtranslator* translator = OpenTranslator();
    ASSERT_NE(translator, nullptr);
    ASSERT_TRUE(translator->isVisible());
    for (TAppDrawGrid* grid : {static_cast<TAppDrawGrid*>(translator->ModuleList()),
                               static_cast<TAppDrawGrid*>(translator->ItemList())}) {
      const std::string what = grid->objectName().toStdString();
      EXPECT_EQ(grid->FontSize(), kLargestText) << what;
      // Each row holds its line of text: the next row begins below it.
      EXPECT_GE(grid->ItemHeight(), QFontMetrics(grid->font()).height()) << what;
    }
    EXPECT_GE(translator->ModuleList()->RowCount(), 3);
    Shot(std::string("small_screen_translator_") + language.code);
  }
}

// ---- the speed course's drills list ---------------------------------------------

// The drills list in its columns: side by side where they fit, below each
// other where not, never wider than the page.
TEST_F(SmallScreenTest, TheDrillsListFitsThePageWidth) {
  const struct {
    int text_size;
    Language language;
  } cases[] = {{kLargestText, kLanguages[0]}, {kLargestText, kLanguages[1]}, {12, kLanguages[0]}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::string(entry.language.name) + " " + std::to_string(entry.text_size));
    StartAt(entry.text_size, entry.language.code);
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    ASSERT_NE(kva, nullptr);
    kva->btnDrills->click();
    Turns(8);
    HtmlView* view = kva->ActivePageView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    ASSERT_NE(view->DocumentSource().find("kva:drills.Drill:3706"), std::string::npos);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(view->DocumentSize().width(), view->viewport()->width());
    Shot("small_screen_drills_" + std::to_string(entry.text_size) + "_" + entry.language.code);
  }
}

// ---- the first start's language list ----------------------------------------------

// Where the view's links lie in its document, from the top of a link's first
// line to the bottom of its last, found as the pointer finds them, row by
// row over the whole page.
struct Extent {
  int top = 0;
  int bottom = 0;
};
std::map<std::string, Extent> LinkExtents(HtmlView* view) {
  std::map<std::string, Extent> links;
  std::string covered;
  auto previous = std::exchange(view->OnHotSpotCovered,
                                [&covered](const std::string& href) { covered = href; });
  QWidget* port = view->viewport();
  for (int scroll = 0;; scroll += port->height() / 2) {
    view->SetVScrollPos(scroll);
    QCoreApplication::processEvents();
    const int at = view->VScrollPos();
    for (int y = 0; y < port->height(); y += 4) {
      for (int x = 0; x < port->width(); x += 8) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), port->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &move);
        if (covered.empty()) continue;
        auto [link, fresh] = links.try_emplace(covered, Extent{at + y, at + y});
        if (!fresh) link->second.bottom = std::max(link->second.bottom, at + y);
      }
    }
    if (at >= view->VScrollMax()) break;
  }
  view->OnHotSpotCovered = std::move(previous);
  view->SetVScrollPos(0);
  return links;
}

// A newcomer finds the languages close together under a heading in every
// language, each name in its own.
TEST_F(SmallScreenTest, TheFirstStartsLanguagesStandCloseUnderAHeadingEveryoneReads) {
  StartAt(kLargestText, "");
  ASSERT_FALSE(OrvAdmin->IsLanguageChosen());
  auto* home = dynamic_cast<TOrvHome*>(HomeModule);
  ASSERT_NE(home, nullptr);
  TOrvFrame* courses = home->Page(kHomeCourses);
  ASSERT_NE(courses, nullptr);
  HtmlView* view = courses->htmlView();
  ASSERT_NE(view, nullptr);
  const std::string page = view->DocumentSource();
  for (const char* word : {"Language", "Sprache", "言語", "Язык", "언어"})
    EXPECT_NE(page.find(word), std::string::npos) << word << " in the heading";
  EXPECT_EQ(page.find(WordSelectLanguage()), std::string::npos) << "a heading in English only";
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);

  const std::map<std::string, Extent> links = LinkExtents(view);
  QFont body = view->font();
  body.setPointSize(view->DefFontSize());
  const int line = QFontMetrics(body).height();
  std::vector<int> rows;
  int languages = 0;
  for (const auto& [href, extent] : links) {
    if (!href.starts_with("languages:select=1")) continue;
    ++languages;
    EXPECT_LT(extent.bottom - extent.top, line) << href << ": its name on one line";
    if (std::find(rows.begin(), rows.end(), extent.top) == rows.end()) rows.push_back(extent.top);
  }
  EXPECT_EQ(languages, OrvAdmin->GetLanguageCount());
  std::sort(rows.begin(), rows.end());
  // One line of text apart, with no more air than a line's own.
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_LE(rows[i] - rows[i - 1], 2 * line) << "row " << i << " of the languages";
  ASSERT_TRUE(links.contains("languages:select=1jap"));
  const int english = links.at("languages:select=1eng").top;
  const int japanese = links.at("languages:select=1jap").top;
  EXPECT_LE(japanese - english, 5 * line) << "Japanese is " << japanese - english << " px below";
  Shot("small_screen_first_start");
  view->SetVScrollPos(english - line);
  Shot("small_screen_first_start_languages");
}

// ---- the home page ------------------------------------------------------------

// The online sync button's caption grows with the text size, as the user
// line above it and the menu below it do, and stands whole in the button;
// the login that shows it leaves the user line whole.
TEST_F(SmallScreenTest, TheSyncButtonsCaptionFollowsTheTextSize) {
  for (const int size : {kLargestText, 8}) {
    for (const Language& language : kLanguages) {
      SCOPED_TRACE(std::string(language.name) + " " + std::to_string(size));
      StartAt(size, language.code);
      ASSERT_TRUE(OrvAdmin->Login("alice"));
      Turns(6);
      auto* home = dynamic_cast<TOrvHome*>(HomeModule);
      ASSERT_NE(home, nullptr);
      const TGraphicButton* button = home->SyncButton();
      ASSERT_TRUE(button->isVisible());
      const QFont caption = button->CaptionFont(1);
      EXPECT_EQ(caption.pointSize(), std::max(11, size * 80 / 100));
      const QRect text =
          QFontMetrics(caption).boundingRect(QString::fromStdString(Translate("Online Sync")));
      EXPECT_LE(text.width(), button->width());
      EXPECT_LE(text.height(), button->height());
      // The user line above it shows whole, with no scroll bar of its own.
      EXPECT_EQ(home->htmlView()->verticalScrollBar()->maximum(), 0);
      Shot(std::string("small_screen_home_sync_") + std::to_string(size) + "_" + language.code);
    }
  }
}

// ---- the dialogs ------------------------------------------------------------------

// What a dialog showed: the text size of its words and its place on screen.
struct ShownDialog {
  bool shown = false;
  int label_size = 0;   // the points of its text (message, prompt, file names)
  int button_size = 0;  // the points of its buttons' words
  QRect frame;
};

// Opens a dialog of kind Kind by Open, reads it once it shows, and closes
// it as its Cancel or close button would.
template <typename Kind>
ShownDialog ReadDialog(const std::string& shot, const std::function<void()>& open) {
  ShownDialog read;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<Kind*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll.stop();
    read.shown = true;
    const QList<QLabel*> labels = dialog->template findChildren<QLabel*>();
    for (const QLabel* label : labels)
      if (!label->text().isEmpty()) read.label_size = label->font().pointSize();
    if (auto* button = dialog->template findChild<QAbstractButton*>())
      read.button_size = button->font().pointSize();
    read.frame = dialog->frameGeometry();
    fs::create_directories(ORV_TEST_OUTPUT_DIR);
    dialog->grab().save(
        QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + shot + ".png"));
    dialog->reject();
  });
  poll.start();
  open();
  poll.stop();
  return read;
}

void ExpectFollowsTheTextSize(const ShownDialog& dialog, int size, const std::string& what) {
  ASSERT_TRUE(dialog.shown) << what;
  EXPECT_EQ(dialog.label_size, size) << what << ": its text";
  EXPECT_EQ(dialog.button_size, size) << what << ": its buttons";
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(dialog.frame))
      << what << " at " << dialog.frame.x() << "," << dialog.frame.y() << " "
      << dialog.frame.width() << "x" << dialog.frame.height();
}

// Messages, the rename box and the file dialog speak in the learner's text
// size, at the largest one as at the smallest.
TEST_F(SmallScreenTest, TheDialogsFollowTheTextSize) {
  for (const int size : {kLargestText, 8}) {
    for (const Language& language : kLanguages) {
      SCOPED_TRACE(std::string(language.name) + " " + std::to_string(size));
      StartAt(size, language.code);
      const auto Name = [&](const std::string& what) {
        return "small_screen_dialog_" + what + "_" + std::to_string(size) + "_" + language.code;
      };
      ExpectFollowsTheTextSize(
          ReadDialog<QMessageBox>(Name("message"), [] { ShowMessage(Translate("Proceed?")); }),
          size, "message");
      ExpectFollowsTheTextSize(
          ReadDialog<QMessageBox>(Name("question"),
                                  [] { Ask(Translate("Proceed?"), AskButtons::YesNoCancel); }),
          size, "question");
      auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
      ASSERT_NE(kva, nullptr);
      kva->btnASC->click();
      Turns(6);
      auto* media = dynamic_cast<TfrAudioSpeedCurve*>(kva->MediaTrainer.get());
      ASSERT_NE(media, nullptr);
      TMediaList* list = media->MediaList;
      ASSERT_GE(list->Grid->RowCount(), 1);
      list->Grid->SetItemIndex(0);
      ExpectFollowsTheTextSize(
          ReadDialog<QInputDialog>(Name("rename"),
                                   [list] { list->ButtonAction(TMediaList::kTagRename); }),
          size, "rename box");
      ExpectFollowsTheTextSize(
          ReadDialog<QFileDialog>(Name("file"),
                                  [list] { list->ButtonAction(TMediaList::kTagAdd); }),
          size, "file dialog");
    }
  }
}

// The file dialog at the largest text size lists the names whole beside
// their sizes, types and dates: the names never give way to the other
// columns while they need no more than the list's width.
TEST_F(SmallScreenTest, TheFileDialogShowsTheNamesWhole) {
  const fs::path folder = fs::path(DataFolder) / "songs";
  fs::create_directories(folder);
  const std::vector<std::string> names = {"Übung A-Dur.mp3", "練習曲.mp3", "solo.mp3"};
  for (const std::string& name : names) std::ofstream(folder / fs::u8path(name)) << "ID3";
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(kLargestText, language.code);
    int listed = 0;
    int name_width = 0;
    int names_need = 0;
    int room = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      auto* list = dialog->findChild<QTreeView*>();
      if (list == nullptr || list->model() == nullptr) return;
      listed = list->model()->rowCount(list->rootIndex());
      if (listed < static_cast<int>(names.size())) return;
      poll.stop();
      for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
      name_width = list->header()->sectionSize(0);
      names_need = static_cast<QAbstractItemView*>(list)->sizeHintForColumn(0);
      room = list->viewport()->width();
      fs::create_directories(ORV_TEST_OUTPUT_DIR);
      dialog->grab().save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) +
                                                 "/small_screen_file_columns_" + language.code +
                                                 ".png"));
      dialog->reject();
    });
    poll.start();
    EXPECT_EQ(AskOpenFile("", folder.string(), "MP3 (*.mp3)"), std::nullopt);
    poll.stop();
    ASSERT_EQ(listed, static_cast<int>(names.size()));
    ASSERT_GT(names_need, 0);
    ASSERT_LE(names_need, room) << "names longer than the test means";
    EXPECT_GE(name_width, names_need) << "the names' column in a list " << room << " px wide";
  }
}

// ---- the dialogs under a window manager --------------------------------------------

TfrAudioSpeedCurve* OpenMediaList();

// Where a dialog stood once the window manager had framed it and it had come
// to rest: its frame and its buttons, on the desktop.
struct FramedDialog {
  bool framed = false;
  QRect frame;
  QRect own;  // its own area within the frame
  std::vector<std::pair<std::string, QRect>> buttons;
};

// Opens a dialog of kind Kind by Open, reads it once it has stood still in
// its frame for a while, and closes it as its Cancel button would.
template <typename Kind>
FramedDialog ReadFramedDialog(const std::string& shot, const std::function<void()>& open) {
  FramedDialog read;
  QRect last;
  int still = 0;
  int polls = 0;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<Kind*>(QApplication::activeModalWidget());
    // Its frame is read once the window manager has mapped it.
    if (dialog == nullptr || !dialog->isVisible() || !dialog->windowHandle()->isExposed()) return;
    // The window system's own figures: a widget's frame may be read once
    // before the frame came and then kept.
    const QRect frame = dialog->windowHandle()->frameGeometry();
    read.framed = frame != dialog->windowHandle()->geometry();
    still = frame == last ? still + 1 : 0;
    last = frame;
    // At rest for 300 ms, or given up after 6 s.
    if ((!read.framed || still < 30) && ++polls < 600) return;
    poll.stop();
    read.frame = frame;
    read.own = dialog->windowHandle()->geometry();
    for (const QAbstractButton* button : dialog->template findChildren<QAbstractButton*>()) {
      if (!button->isVisibleTo(dialog)) continue;
      read.buttons.emplace_back(
          button->text().toStdString() + " " + button->toolTip().toStdString(),
          QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    }
    fs::create_directories(ORV_TEST_OUTPUT_DIR);
    dialog->grab().save(
        QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + shot + ".png"));
    dialog->reject();
  });
  poll.start();
  open();
  poll.stop();
  return read;
}

void ExpectWholeOnTheScreen(const FramedDialog& dialog, const std::string& what) {
  const auto Where = [](const QRect& rect) {
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + " at " +
           std::to_string(rect.x()) + "," + std::to_string(rect.y());
  };
  ASSERT_TRUE(dialog.framed) << what
                             << " was framed by the window manager: " << Where(dialog.frame);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(dialog.frame))
      << what << "'s frame " << Where(dialog.frame) << " around " << Where(dialog.own);
  EXPECT_FALSE(dialog.buttons.empty()) << what;
  // A button the dialog cuts off is as far out of reach as one off the screen.
  for (const auto& [name, at] : dialog.buttons) {
    EXPECT_TRUE(screen.contains(at) && dialog.frame.contains(at))
        << what << ": button \"" << name << "\" at " << at.x() << "," << at.y() << " " << at.width()
        << "x" << at.height();
  }
}

// Under a window manager, at the largest text size on the smallest screen,
// every kind of dialog the program opens (messages, a question, a notice as
// tall as the screen, the rename box, the file dialog that adds media) stands
// with its whole frame on the screen, and each of its buttons in reach of the
// pointer.
TEST_F(SmallScreenTest, EveryDialogStandsWholeOnTheScreenUnderAWindowManager) {
  if (std::getenv("ORV_TEST_WINDOW_MANAGER") == nullptr)
    GTEST_SKIP() << "needs a window manager's frames";
  std::vector<TDamagedFileNote> notes;
  for (const char* name : {"config.xml", "users/unreg/user.cfg"}) {
    TDamagedFileNote note;
    note.file = DataFolder + name;
    note.copy = note.file + ".~bad";
    note.earlier = {note.file + ".~bad2", note.file + ".~bad3"};
    notes.push_back(note);
  }
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(kLargestText, language.code);
    form_->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->frameGeometry() != form_->geometry(); }))
        << "the window manager framed the main window";
    const auto Name = [&](const std::string& what) {
      return "framed_dialog_" + what + "_" + language.code;
    };
    ExpectWholeOnTheScreen(
        ReadFramedDialog<QMessageBox>(Name("message"), [] { ShowMessage(Translate("Proceed?")); }),
        "message");
    ExpectWholeOnTheScreen(
        ReadFramedDialog<QMessageBox>(Name("question"),
                                      [] { Ask(Translate("Proceed?"), AskButtons::YesNoCancel); }),
        "question");
    ExpectWholeOnTheScreen(
        ReadFramedDialog<QMessageBox>(
            Name("long_message"),
            [&] { ShowMessage(TDamageNotices::NoticeText(notes), MessageKind::Warning); }),
        "long message");
    TfrAudioSpeedCurve* media = OpenMediaList();
    ASSERT_NE(media, nullptr);
    TMediaList* list = media->MediaList;
    ASSERT_GE(list->Grid->RowCount(), 1);
    list->Grid->SetItemIndex(0);
    ExpectWholeOnTheScreen(
        ReadFramedDialog<QInputDialog>(Name("rename"),
                                       [list] { list->ButtonAction(TMediaList::kTagRename); }),
        "rename box");
    ExpectWholeOnTheScreen(ReadFramedDialog<QFileDialog>(
                               Name("file"), [list] { list->ButtonAction(TMediaList::kTagAdd); }),
                           "file dialog");
  }
}

// ---- the media list ---------------------------------------------------------------

// The speed course's media view with its list of files shown.
// The notice of a start that met three damaged files, each with copies of
// earlier damages, at the largest text: the box stands whole on the screen,
// its text at the learner's size and whole in it, scrolled down to its end
// where the screen has no room for all of it, its button inside.
TEST_F(SmallScreenTest, ALongNoticeStandsWholeOnTheScreen) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(kLargestText, language.code);
    std::vector<TDamagedFileNote> notes;
    for (const char* name : {"config.xml", "users/unreg/user.cfg",
                             "users/unreg/history/bolu/bolu_lines/C0_2026-12-15.sync"}) {
      TDamagedFileNote note;
      note.file = DataFolder + name;
      note.copy = note.file + ".~bad";
      note.earlier = {note.file + ".~bad2", note.file + ".~bad3"};
      note.synced = notes.size() == 2;
      notes.push_back(note);
    }
    ShowNotice(TDamageNotices::NoticeText(notes), MessageKind::Warning);
    Turns(6);
    QPointer<QMessageBox> box;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* shown = qobject_cast<QMessageBox*>(widget); shown != nullptr && shown->isVisible())
        box = shown;
    ASSERT_NE(box, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = box->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_EQ(label->font().pointSize(), kLargestText);
    auto* scroll = qobject_cast<QScrollArea*>(label->parentWidget()->parentWidget());
    if (scroll == nullptr) {
      EXPECT_TRUE(box->rect().contains(label->geometry()));
    } else {
      const QRect shown(scroll->mapTo(box.data(), QPoint(0, 0)), scroll->size());
      EXPECT_TRUE(box->rect().contains(shown)) << "the text's area";
      EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the text scrolls sideways";
      EXPECT_GE(scroll->verticalScrollBar()->maximum(),
                label->height() - scroll->viewport()->height())
          << "the text's end is out of reach";
      EXPECT_GE(scroll->viewport()->height(), 3 * label->fontMetrics().height());
    }
    const QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    const QRect button(ok->mapTo(box.data(), QPoint(0, 0)), ok->size());
    EXPECT_TRUE(box->rect().contains(button)) << button.y() << " of " << box->height();
    fs::create_directories(ORV_TEST_OUTPUT_DIR);
    box->grab().save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) +
                                            "/small_screen_long_notice_" + language.code + ".png"));
    box->close();
    Turns(4);
  }
}

TfrAudioSpeedCurve* OpenMediaList() {
  auto* kva = dynamic_cast<TOrvKVA*>(OrvAdmin->OpenTabByName("KVA", true));
  if (kva == nullptr) return nullptr;
  test::RunLoopTurns(6);
  kva->btnASC->click();
  test::RunLoopTurns(6);
  auto* media = dynamic_cast<TfrAudioSpeedCurve*>(kva->MediaTrainer.get());
  return media != nullptr && media->MediaList->isVisible() ? media : nullptr;
}

bool WaitForLoad(TfrAudioSpeedCurve* media) {
  for (int turn = 0; turn < 30000 && media->IsLoadingFile(); ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  QCoreApplication::processEvents();
  return !media->IsLoadingFile();
}

// A file Add cannot read leaves the list as the learner had it: the row
// chosen still chosen, the rows scrolled as they were, and what acts on the
// row still offered.
TEST_F(SmallScreenTest, AFailedAddKeepsTheListsSelectionAndScrolling) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(kLargestText, language.code);
    TfrAudioSpeedCurve* media = OpenMediaList();
    ASSERT_NE(media, nullptr);
    TMediaList* list = media->MediaList;
    TClipList* clips = media->ClipsFile->GetClipList();
    for (int i = 1; i <= 12; ++i) {
      TXMLNode* clip = clips->AddChild("src");
      clip->FindPath("filename")->SetText((test::TestHome() / "lesson.mp3").string());
      clip->FindPath("info > title")->SetText("Lesson " + std::to_string(i));
    }
    list->Refresh(nullptr, 10);
    Turns(4);
    const int top = list->Grid->TopRow();
    ASSERT_GT(top, 0) << "the list shows its tenth row scrolled down";
    TAudioClip* chosen = list->GetSelectedClip();
    ASSERT_NE(chosen, nullptr);

    const fs::path broken = test::TestHome() / "broken.mp3";
    std::ofstream(broken) << "this is not sound at all\n";
    ScopedAnsweringDialogs dialogs;
    dialogs->files.push_back(broken.string());
    list->ButtonAction(TMediaList::kTagAdd);
    ASSERT_TRUE(WaitForLoad(media));
    Turns(3);
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_NE(dialogs->shown.back().text.find("broken.mp3"), std::string::npos)
        << dialogs->shown.back().text;

    EXPECT_EQ(list->Grid->GetItemIndex(), 10);
    EXPECT_EQ(list->GetSelectedClip(), chosen);
    EXPECT_EQ(list->Grid->TopRow(), top);
    list->PrepareMenu();
    for (QAction* action : list->PopupMenu->actions()) {
      const int tag = action->data().toInt();
      if (tag == TMediaList::kTagRename || tag == TMediaList::kTagRemove) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
      }
    }
    Shot(std::string("small_screen_failed_add_") + language.code);
  }
}

// The Add button's hint, cut in the bar at every text size, shows whole as
// the button's tooltip, in the learner's language.
TEST_F(SmallScreenTest, TheMediaButtonsTooltipsHoldTheirWholeHint) {
  for (const int size : {kLargestText, 12}) {
    for (const Language& language : kLanguages) {
      SCOPED_TRACE(std::string(language.name) + " " + std::to_string(size));
      StartAt(size, language.code);
      TfrAudioSpeedCurve* media = OpenMediaList();
      ASSERT_NE(media, nullptr);
      TMediaList* list = media->MediaList;
      const char* english =
          "Add new media file. You can also drag and drop audio/video files here.";
      const std::string hint = Translate(english);
      ASSERT_NE(hint, english) << "the hint in the learner's language";
      list->ShowHint(TMediaList::kTagAdd);
      EXPECT_NE(list->HintLabel->text().trimmed().toStdString(), hint) << "the bar shows it whole";
      EXPECT_EQ(list->Button(TMediaList::kTagAdd)->toolTip().toStdString(), hint);
      for (int tag :
           {TMediaList::kTagOpen, TMediaList::kTagUp, TMediaList::kTagDown, TMediaList::kTagMenu})
        EXPECT_EQ(list->Button(tag)->toolTip().toStdString(), TMediaList::HintOf(tag));
    }
  }
}

// ---- where the keyboard is --------------------------------------------------------

// How many pixels of Control look clearly different with the keyboard's focus
// on it: a channel changed by more than a third of its range.
bool ClearlyDifferent(const QColor& a, const QColor& b) {
  constexpr int kClearly = 256 / 3;
  return std::abs(a.red() - b.red()) > kClearly || std::abs(a.green() - b.green()) > kClearly ||
         std::abs(a.blue() - b.blue()) > kClearly;
}

int PixelsMarkedByFocus(QWidget* control) {
  control->clearFocus();
  test::RunLoopTurns(3);
  control->grab();  // a list paints its rows from its second paint at a new width on
  const QImage without = control->grab().toImage();
  control->setFocus(Qt::TabFocusReason);
  test::RunLoopTurns(3);
  EXPECT_TRUE(control->hasFocus()) << control->objectName().toStdString();
  const QImage with = control->grab().toImage();
  int changed = 0;
  for (int y = 0; y < std::min(with.height(), without.height()); ++y)
    for (int x = 0; x < std::min(with.width(), without.width()); ++x)
      changed += ClearlyDifferent(with.pixelColor(x, y), without.pixelColor(x, y)) ? 1 : 0;
  return changed;
}

// The drawn controls that Tab reaches show it: the media list's row, the
// settings button and the knobs, which the arrow keys then turn.
TEST_F(SmallScreenTest, TheKeyboardsPlaceIsMarkedOnTheDrawnControls) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    StartAt(kLargestText, language.code);
    QApplication::setActiveWindow(form_.get());
    TfrAudioSpeedCurve* media = OpenMediaList();
    ASSERT_NE(media, nullptr);
    auto* kva = dynamic_cast<TOrvKVA*>(OrvAdmin->GetActiveTabInfo()->Module.data());
    ASSERT_NE(kva, nullptr);
    media->MediaList->Refresh(nullptr, 0);
    const std::vector<std::pair<QWidget*, std::string>> controls = {
        {media->MediaList->Grid, "media list"},
        {kva->btnSettings, "settings button"},
        {kva->LeadKnob, "lead knob"},
        {kva->MetronomeKnob, "metronome knob"},
        {kva->MediaKnob, "media knob"}};
    for (const auto& [control, what] : controls) {
      ASSERT_TRUE(control->isVisible()) << what;
      // A frame round it, at least half of its edge.
      const QSize size = control == media->MediaList->Grid
                             ? QSize(control->width(), media->MediaList->Grid->ItemHeight())
                             : control->size();
      EXPECT_GE(PixelsMarkedByFocus(control), size.width() + size.height()) << what;
    }
    Shot(std::string("small_screen_focus_") + language.code);

    // Tab goes round the course's controls and reaches each knob.
    std::set<QWidget*> reached;
    kva->btnCourse->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40; ++i) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      reached.insert(focus);
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (TVolumeKnob* knob : {kva->LeadKnob, kva->MetronomeKnob, kva->MediaKnob})
      EXPECT_TRUE(reached.contains(knob)) << knob->objectName().toStdString();
    TVolumeKnob* knob = kva->MetronomeKnob;
    knob->setFocus(Qt::TabFocusReason);
    const int before = knob->GetPosition1();
    QTest::keyClick(knob, Qt::Key_Down);
    EXPECT_LT(knob->GetPosition1(), before);
    QTest::keyClick(knob, Qt::Key_Up);
    EXPECT_EQ(knob->GetPosition1(), before);
    EXPECT_EQ(KvaAdmin->GetMetronomeVolume(), before) << "the turn reaches the metronome";
  }
}

}  // namespace
}  // namespace orv
