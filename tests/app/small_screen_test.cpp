// The smallest screen the program is made for (1024 x 600) at the largest
// text size, in German and Japanese, in the real main window offscreen: the
// translator's lists, the speed course's drills list, the first start's
// language list and the dialogs follow the text size; the media list keeps
// its place after a file it cannot read; its buttons tell their whole hint;
// the drawn controls show where the keyboard is.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/Translator.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/OrvHome.h"
#include "drawing/DrawGrid.h"
#include "drawing/VolumeKnob.h"
#include "foundation/AppStrings.h"
#include "platform/Dialogs.h"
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
    ASSERT_TRUE(OrvAdmin->Login("ann"));
    bool handled = false;
    form_->HomeHotSpotClick("cmd:translator", handled);
    Turns(10);
    TTabInfo* tab = OrvAdmin->GetActiveTabInfo();
    auto* translator =
        tab != nullptr ? dynamic_cast<TOrvTtranslator*>(tab->Module.data()) : nullptr;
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

}  // namespace
}  // namespace orv
