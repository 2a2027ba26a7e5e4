/*
 * Checks what shows while the program starts or a page loads: the splash with its messages and
 * logo, and the loading panel that follows a counter. The list of live HTML views is tested at the
 * end. Splash, panel and list exist at most once and are reached through free functions, so the
 * tests create, ask and free them that way. The tests supply the monitor data and the main window
 * themselves and reset them afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/ui/Distro.h"
#include "foundation/ui/Screen.h"
#include "shell/HtmlViewList.h"
#include "shell/LoadingPanel.h"
#include "shell/Logo.h"
#include "shell/MainFormRef.h"
#include "shell/Splash.h"

namespace orv {
namespace {

TEST(Splash, MessagesSplitIntoLabelAndValue) {
  using Split = std::pair<std::string, std::string>;
  // The slash after the label is dropped and the colon stays. A slash at the very start leaves no
  // label, so the whole text becomes the value under "Loading:". Further slashes belong to the
  // value, as in "Tuner/2".
  EXPECT_EQ(SplitSplashMessage("Finishing installation:/42%"),
            Split("Finishing installation:", "42%"));
  EXPECT_EQ(SplitSplashMessage("/x"), Split("Loading:", "/x"));
  EXPECT_EQ(SplitSplashMessage("Sound engine"), Split("Loading:", "Sound engine"));
  EXPECT_EQ(SplitSplashMessage("Reopen:/Tuner/2"), Split("Reopen:", "Tuner/2"));
}

TEST(Splash, LogoSideFollowsTheMonitorHeight) {
  // The side is not a fixed share of the height: 768 / 128 is 6, but 1080 / 192 is about 5.6. All
  // three results are multiples of 64.
  EXPECT_EQ(SplashLogoSide(1080), 192);
  EXPECT_EQ(SplashLogoSide(768), 128);
  EXPECT_EQ(SplashLogoSide(1440), 256);
}

TEST(Splash, CoversItsParentAndFollowsItsMessages) {
  // A 1080-pixel monitor: the logo's side is 192.
  SetMonitorSource([] {
    TMonitorInfo monitor;
    monitor.primary = true;
    monitor.bounds = TRect{0, 0, 1920, 1080};
    monitor.work_area = monitor.bounds;
    return std::vector<TMonitorInfo>{monitor};
  });
  QWidget form;
  form.resize(900, 600);
  form.show();
  ShowSplash(&form);
  TSplash* splash = SplashPanel();
  ASSERT_NE(splash, nullptr);
  // A second call while the splash exists must neither replace it nor put another on top.
  ShowSplash(&form);
  EXPECT_EQ(SplashPanel(), splash) << "one splash at a time";
  EXPECT_EQ(splash->Message(), "ORV engine");
  EXPECT_EQ(splash->geometry(), QRect(0, 0, 900, 600));
  EXPECT_TRUE(IsSplashVisible());
  EXPECT_GT(splash->PaintCount(), 0) << "a new message paints at once";

  SplashMessage("Finishing installation:/42%");
  EXPECT_EQ(splash->Message(), "Finishing installation:/42%");
  SplashMessage("");
  EXPECT_EQ(splash->Message(), "Finishing installation:/42%") << "an empty text keeps the message";
  form.resize(1000, 700);
  // The message is what makes the splash take its parent's new size, so it has to come after the
  // resize.
  SplashMessage("Tabs");
  EXPECT_EQ(splash->geometry(), QRect(0, 0, 1000, 700));
  // This text is a command and not a message: it hides the panel, which lives on until FreeSplash.
  SplashMessage("hide");
  EXPECT_FALSE(IsSplashVisible());
  EXPECT_EQ(SplashPanel(), splash) << "hiding keeps it";
  EXPECT_EQ(splash->LogoSide(), 192);
  FreeSplash();
  SetMonitorSource({});
  EXPECT_EQ(SplashPanel(), nullptr);
  EXPECT_FALSE(IsSplashVisible());
  // With no splash the call has to do nothing and must not create one.
  SplashMessage("nothing to show it on");
}

TEST(Splash, DistributorLogoStandsBesideTheFigure) {
  QImage distro(400, 100, QImage::Format_ARGB32);
  distro.fill(Qt::blue);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    distro.save(&buffer, "PNG");
  }
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The slash at the end is needed, as the file name is simply appended below.
  const std::string data = folder.path().toStdString() + "/";
  SaveFileText(
      "<distro><title>Music Shop</title><logo>" + png.toBase64().toStdString() + "</logo></distro>",
      data + "app_distro.xml");
  QObject owner;
  CreateDistro(&owner, data);
  ASSERT_NE(Distro, nullptr);
  ASSERT_NE(Distro->GetLogo(), nullptr);
  QWidget form;
  form.resize(800, 600);
  form.show();
  ShowSplash(&form);
  const QImage shot = SplashPanel()->grab().toImage();
  FreeSplash();
  // The distributor's picture lies right of the centre line, the figure left.
  int blue_right = 0, blue_left = 0;
  for (int y = 0; y < shot.height(); y += 2) {
    for (int x = 0; x < shot.width(); x += 2) {
      // Only pure blue counts, so blended edge pixels are ignored, and every second pixel each way
      // is enough for a picture this large. The conditional below yields the counter itself, so
      // the increment reaches the right one.
      if (shot.pixelColor(x, y) != QColor(Qt::blue)) continue;
      (x > shot.width() / 2 ? blue_right : blue_left)++;
    }
  }
  EXPECT_GT(blue_right, 0);
  EXPECT_EQ(blue_left, 0);
}

TEST(Logo, FigureIsRedOnItsBackgroundAndReadsItsTable) {
  const TLogoMaker maker;
  EXPECT_EQ(maker.Proportion("y0"), 540);
  EXPECT_EQ(maker.Proportion("baton_y"), 0);
  EXPECT_EQ(maker.Proportion("baton"), 0) << "names match whole";
  EXPECT_EQ(maker.Proportions().size(), 24u);

  const QImage figure = DrawLogo(maker, 3, 192, clWhite, 192);
  ASSERT_EQ(figure.size(), QSize(192, 192));
  EXPECT_EQ(figure.pixelColor(2, 2), QColor(255, 255, 255)) << "corner is background";
  EXPECT_EQ(figure.pixelColor(96, 150), QColor(240, 0, 0)) << "torso";
  // The head is drawn as a ring, so the background shows through its middle.
  EXPECT_EQ(figure.pixelColor(96, 55), QColor(255, 255, 255)) << "inside the head";
  EXPECT_EQ(figure.pixelColor(30, 185), QColor(255, 255, 255)) << "beside the legs";
  const QImage clear = DrawLogo(maker, 3, 64, clNone, 64);
  // With clNone the background is not painted, and the corner stays fully transparent.
  EXPECT_EQ(clear.pixelColor(1, 1).alpha(), 0);
}

// The loading panel sits on the main window; a bare widget stands in.
class LoadingPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<QWidget>();
    form_->resize(800, 500);
    form_->show();
    SetApplicationMainForm(form_.get());
    LoadingCount = 0;
  }
  void TearDown() override {
    // Takes the count back to 0 by its own amount, which also removes the panel. This comes first,
    // while the main window is still set and alive.
    UpdateLoadingPanel(-LoadingCount);
    SetApplicationMainForm(nullptr);
    AppStartingFlag = true;
  }
  std::unique_ptr<QWidget> form_;
};

TEST_F(LoadingPanelTest, CountDecidesWhetherThePanelShows) {
  AppStartingFlag = true;
  // The count goes up during the start although no panel appears, so a load begun then is not
  // forgotten.
  EXPECT_EQ(UpdateLoadingPanel(+1), 1);
  EXPECT_EQ(LoadingPanel(), nullptr) << "nothing while the program starts";
  AppStartingFlag = false;
  // Adding 0 leaves the count alone and only brings the panel into line with it; here the load
  // counted earlier becomes visible.
  EXPECT_EQ(UpdateLoadingPanel(0), 1);
  ASSERT_NE(LoadingPanel(), nullptr);
  EXPECT_EQ(UpdateLoadingPanel(-1), 0);
  EXPECT_EQ(LoadingPanel(), nullptr);

  UpdateLoadingPanel(+1);
  UpdateLoadingPanel(+1);
  // 1 + 1 - 1 leaves one load open, so the panel must still be there.
  UpdateLoadingPanel(-1);
  QLabel* panel = LoadingPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->text(), "... loading page ...");
  EXPECT_EQ(panel->y(), 4);
  EXPECT_EQ(panel->x(), (800 - panel->width()) / 2);
  EXPECT_EQ(panel->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));

  form_->resize(1000, 500);
  EXPECT_EQ(panel->x(), (800 - panel->width()) / 2) << "a resize alone does not move it";
  UpdateLoadingPanel(0);
  EXPECT_EQ(panel->x(), (1000 - panel->width()) / 2);

  // 1 - 5 would be -4, but the count stops at 0. Otherwise the next loads would have to make up
  // the difference before the panel showed again.
  EXPECT_EQ(UpdateLoadingPanel(-5), 0);
  EXPECT_EQ(LoadingPanel(), nullptr);
  EXPECT_EQ(LoadingCount, 0);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(HtmlViewListTest, HoldsLiveControlsOnlyAndIgnoresClosing) {
  RegisterHtmlView(nullptr, true);  // no list yet: nothing happens
  CreateHtmlViewList();
  auto first = std::make_unique<QWidget>();
  auto second = std::make_unique<QWidget>();
  RegisterHtmlView(first.get(), true);
  RegisterHtmlView(second.get(), true);
  // Registering a control twice keeps one entry in its old place, so the order stays first,
  // second.
  RegisterHtmlView(first.get(), true);
  EXPECT_EQ(HtmlViewList()->Items(), (std::vector<QWidget*>{first.get(), second.get()}));
  first.reset();
  EXPECT_EQ(HtmlViewList()->Items(), std::vector<QWidget*>{second.get()})
      << "a destroyed one drops out";
  RegisterHtmlView(second.get(), false);
  EXPECT_TRUE(HtmlViewList()->Items().empty());

  AppClosingFlag = true;
  RegisterHtmlView(second.get(), true);
  EXPECT_TRUE(HtmlViewList()->Items().empty()) << "no registering while closing";
  AppClosingFlag = false;
  FreeHtmlViewList();
  EXPECT_EQ(HtmlViewList(), nullptr);
  // With the list freed, registering has to do nothing again, as before it was created.
  RegisterHtmlView(second.get(), true);
}

}  // namespace
}  // namespace orv
