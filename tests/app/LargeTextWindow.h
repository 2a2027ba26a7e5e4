#pragma once

// The real main window offscreen on the smallest screen the program is made
// for, started over settings that hold the largest text size and the
// learner's language; English again after each test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/DrawGrid.h"
#include "foundation/xml/XmlNode.h"
#include "shell/DataFolders.h"
#include "shell/Modules.h"
#include "sound/clips/AudioClip.h"
#include "sound/pages/BassClipEditor.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "tests/app/CourseWindowTest.h"
#include "tests/shell/ShellTestSupport.h"

namespace orv::test {

inline constexpr int kLargestText = 32;

struct LearnerLanguage {
  const char* code;  // as the learner's settings keep it
  const char* name;
};

inline constexpr LearnerLanguage kLargeTextLanguages[] = {{"deu", "German"}, {"jap", "Japanese"}};

class LargeTextWindowTest : public CourseWindowTest {
 protected:
  void StartAt(const LearnerLanguage& language) {
    CloseWindow();
    UseFreshDataFolder(/*first_start=*/true);
    {
      TOrvDataLocal config(DataFolder + "config.xml");
      TXMLNode* options = config.FindNode("options", true);
      options->FindNode("font_size", true)->SetText(std::to_string(kLargestText));
      options->FindNode("language", true)->SetText(language.code);
      config.Save("\t");
    }
    StartCourseWindow();
    form_->resize(1024, 600);
    Turns(10);
    ASSERT_EQ(form_->size(), QSize(1024, 600));
    ASSERT_EQ(OrvAdmin->GetFontSize(), kLargestText);
    QApplication::setActiveWindow(form_.get());
  }
  void TearDown() override {
    // The catalogue's language belongs to the process.
    if (OrvAdmin != nullptr) OrvAdmin->HandleLink("cmd:language=eng");
    Turns(4);
    CourseWindowTest::TearDown();
  }
  static TOrvModule* OpenTab(const std::string& code) {
    TOrvModule* module = OrvAdmin->OpenTabByName(code, true);
    Turns(8);
    return module;
  }
  // The speed course's media view, as its toolbar button opens it.
  static TfrAudioSpeedCurve* OpenMediaView() {
    auto* kva = dynamic_cast<TOrvKVA*>(OpenTab("KVA"));
    if (kva == nullptr) return nullptr;
    kva->btnASC->click();
    Turns(8);
    return dynamic_cast<TfrAudioSpeedCurve*>(kva->MediaTrainer.get());
  }
  // Waits while the media view loads its clip; answers whether it finished.
  static bool WaitForLoad(TfrAudioSpeedCurve* media) {
    for (int turn = 0; turn < 30000 && media->IsLoadingFile(); ++turn) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Turns(4);
    return !media->IsLoadingFile();
  }
};

// The speed course's media view at the largest text size on the smallest
// screen. The clip editor takes its hover from the pointer: the pointer
// stands off the window while the test runs.
class LargeTextMediaTest : public LargeTextWindowTest {
 protected:
  void SetUp() override {
    LargeTextWindowTest::SetUp();
    pointer_ = QCursor::pos();
    QCursor::setPos(-1000, -1000);
  }
  void TearDown() override {
    if (media_ != nullptr) media_->StopPlayback(false);
    LargeTextWindowTest::TearDown();
    QCursor::setPos(pointer_);
  }
  // The media view with the demo clip, the list's first, opened by the
  // list's Open button; the clip editor, null unless it holds the clip with
  // its media.
  TBassClipEditor* OpenDemoClip() {
    media_ = OpenMediaView();
    if (media_ == nullptr) return nullptr;
    kva_ = nullptr;
    for (QObject* up = media_->parent(); up != nullptr && kva_ == nullptr; up = up->parent())
      kva_ = dynamic_cast<TOrvKVA*>(up);
    media_->MediaList->Grid->SetItemIndex(0);
    media_->MediaList->UpdateButtons();
    media_->MediaList->ButtonAction(TMediaList::kTagOpen);
    if (!WaitForLoad(media_)) return nullptr;
    TBassClipEditor* editor = media_->ClipEditor;
    return editor != nullptr && editor->GetClip() != nullptr && editor->GetClip()->HasMedia()
               ? editor
               : nullptr;
  }

  TfrAudioSpeedCurve* media_ = nullptr;
  TOrvKVA* kva_ = nullptr;  // the course the media view belongs to
  QPoint pointer_;
};

// Two colours a learner tells apart at a glance: a channel differs by more
// than a third of its range.
inline bool ClearlyDifferent(const QColor& a, const QColor& b) {
  constexpr int kClearly = 256 / 3;
  return std::abs(a.red() - b.red()) > kClearly || std::abs(a.green() - b.green()) > kClearly ||
         std::abs(a.blue() - b.blue()) > kClearly;
}

// How many pixels inside Area differ clearly between two pictures.
inline int PixelsChanged(const QImage& a, const QImage& b, const QRect& area) {
  const QRect inside = area.intersected(a.rect()).intersected(b.rect());
  int changed = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      changed += ClearlyDifferent(a.pixelColor(x, y), b.pixelColor(x, y)) ? 1 : 0;
  return changed;
}

}  // namespace orv::test
