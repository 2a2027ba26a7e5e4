#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "foundation/files.h"
#include "foundation/process_state.h"
#include "foundation/resources.h"
#include "instruments/Axe.h"
#include "platform/CommandEvent.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/ItemGrid.h"
#include "shell/MainForm.h"
#include "shell/admin/OrvAdmin.h"
#include "speedcourse/kva_admin.h"
#include "speedcourse/kva_tune.h"
#include "speedcourse/orv_kva.h"
#include "speedcourse/speed_curve_frame.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// The real main window offscreen over a data folder of the test's own, with
// the built resource store; the speed course opened in its tab.
class KvaWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppStartingFlag = true;
    AppClosingFlag = false;
    ChooseDataFolder((test::TestHome() / "usr/lib/orv3/orv3").string());
    DeleteFileIfExists(DataFolder + "config.xml");
    form_ = std::make_unique<Tfm_orv>();
    form_->resize(1280, 800);
    form_->show();
    form_->Timer1->SetEnabled(false);
    for (int i = 0; i < 10; ++i) form_->Timer1->Fire();
    QCoreApplication::sendPostedEvents(form_.get(), CommandEvent::EventType());
    ASSERT_NE(Resources, nullptr);
    ASSERT_TRUE(Resources->Open(std::string(ORV_BIN_DIR) + "/Resources/common.dbx"));
  }
  void TearDown() override {
    if (form_) form_->close();
    form_.reset();
    AppStartingFlag = true;
    AppClosingFlag = false;
  }

  TOrvKVA* OpenCourse() {
    auto* module = dynamic_cast<TOrvKVA*>(OrvAdmin->OpenTabByName("KVA", true));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return module;
  }

  void Shoot(const std::string& name) {
    fs::create_directories(ORV_TEST_OUTPUT_DIR);
    form_->grab().toImage().save(
        QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
  }

  std::unique_ptr<Tfm_orv> form_;
};

TEST_F(KvaWindowTest, TheCourseTabShowsTheSideBarTheNeckAndTheCoursePage) {
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(KvaModule, static_cast<IKvaModule*>(module));
  ASSERT_NE(KvaAdmin, nullptr);
  EXPECT_EQ(KvaAdmin->GetActiveView(), kvaViewCourse);
  ASSERT_TRUE(module->isVisible());

  // The neck sits under the toolbar, the red side bar holds the course pages.
  ASSERT_NE(module->AxeView, nullptr);
  EXPECT_TRUE(module->AxeView->isVisible());
  EXPECT_EQ(module->AxeView->y(), module->pnlButtons->geometry().bottom() + 1);
  EXPECT_GE(module->AxeView->height(), 160);
  EXPECT_TRUE(module->pnlSideBar->isVisible());
  EXPECT_GE(module->pnlSideBar->width(), 200);
  EXPECT_EQ(module->pnlSideBar->palette().color(QPalette::Window), QColor(0xD4, 0, 0));
  ASSERT_NE(module->ItemGrid(), nullptr);
  EXPECT_TRUE(module->ItemGrid()->isVisible());
  EXPECT_EQ(module->ItemGrid()->parentWidget(), module->pnlSideBar);

  // The course page in the page view beside the side bar.
  HtmlView* page = module->htmlView();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_GT(page->mapTo(module, QPoint(0, 0)).x(), module->pnlSideBar->width() - 1);
  EXPECT_FALSE(page->DocumentSource().empty());
  EXPECT_FALSE(module->SpeedCurveFrame->isVisible());
  Shoot("kva_course_view");
}

TEST_F(KvaWindowTest, ADrillShowsItsScoreAndTheBarAndFingersOfTheMarkers) {
  TOrvKVA* module = OpenCourse();
  ASSERT_NE(module, nullptr);
  module->btnDrills->click();
  EXPECT_EQ(KvaAdmin->GetActiveView(), kvaViewDrills);
  EXPECT_TRUE(module->SpeedCurveFrame->isVisible()) << "the editor in the side bar";
  ASSERT_TRUE(KvaAdmin->HandleLink("kva:drills.Drill:3102;Four fingers per string"));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(KvaAdmin->DrillId, 3102);
  ASSERT_EQ(KvaTune->TuneID, 3102);
  EXPECT_EQ(module->SpeedCurveFrame->GetDrillId(), "3102");
  EXPECT_EQ(module->SpeedCurveFrame->PassBeats, KvaTune->BarCount * KvaTune->BarSize);

  // A bar marker: the page is rebuilt and bar 3 is underlined at its width.
  KvaAdmin->CurrentBar = 3;
  module->Notify(KvaAdmin, 1101, 123);
  EXPECT_TRUE(module->pnlHiBar->isVisible());
  EXPECT_EQ(module->pnlHiBar->width(), KvaTune->GetBarWidth(2));
  // The count-in number stands on the first loop bar before any bar marker.
  module->ShowBarHighlight(-1, 3, false);
  EXPECT_TRUE(module->pnlCue->isVisible());
  EXPECT_EQ(module->pnlCue->text(), "3");

  // Fingers on the neck, and "axe=0" clears them even with marks after it.
  EXPECT_TRUE(module->HandleSequenceCommand("x:axe=[,E=1,F1S=2,F1F=1,F1P=1]", 0));
  EXPECT_FALSE(module->AxeView->Marks().SetSpec("").empty());
  Shoot("kva_drill_view");
  EXPECT_TRUE(module->HandleSequenceCommand("x:axe=0,F1S=2", 0));
  EXPECT_TRUE(module->AxeView->Marks().SetSpec("").empty());
  EXPECT_TRUE(module->HandleSequenceCommand("kva:speed_curve_x=123", 0));
  EXPECT_EQ(module->SpeedCurveFrame->CursorPoint, 12);

  // Stopping hides the underline and the count-in.
  module->Stop();
  EXPECT_FALSE(module->pnlHiBar->isVisible());
  EXPECT_FALSE(module->pnlCue->isVisible());

  // The solo view shows its own page view; the course view comes back.
  module->btnSolo->click();
  EXPECT_TRUE(module->SoloView->isVisible());
  EXPECT_FALSE(module->htmlView()->isVisible());
  module->btnCourse->click();
  EXPECT_TRUE(module->htmlView()->isVisible());
  EXPECT_FALSE(module->SoloView->isVisible());
}

}  // namespace
}  // namespace orv
