/*
 * Checks how the course object answers "kva:" links and builds its pages. A test puts the admin in
 * some state, sends a link or builds a page, then compares the admin's fields, the loaded tune in
 * the global KvaTune, the text saved to disk and the codes the owner recorded. Where the recorded
 * list is compared whole, an extra, missing or reordered code fails the test, so several tests
 * empty it just before the step they measure. A second fixture opens the real resource store for
 * tests that need the course book, and one test draws pages in a view to prove they are not blank.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/Resources.h"
#include "foundation/StringPages.h"
#include "platform/html/HtmlView.h"
#include "speedcourse/KvaCourse.h"
#include "tests/speedcourse/pages/KvaAdminTestSupport.h"

namespace orv::test {
namespace {

using Codes = std::vector<int64_t>;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa". The texts counted here cannot overlap themselves.
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The newline after each line keeps a searched text from matching across the end of one line and
// the start of the next.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class KvaPagesTest : public KvaAdminTest {
 protected:
  // Building a page is not passive: the profile view sends a code to the owner and the drill view
  // can load its tune again. Clear the codes before calling this when they are to be compared.
  std::string Page() {
    std::vector<std::string> lines;
    admin->BuildPage(lines);
    return Joined(lines);
  }
  void SetLoop(int from, int to) {
    admin->SetLoopFrom(from);
    admin->SetLoopTo(to);
  }
};

TEST_F(KvaPagesTest, SoloLoopLinks) {
  admin->SetActiveView(kvaViewSolo);
  // The rows show the loop rules. Naming the current start or end again opens that side, so 5-8
  // with right=8 gives 5-99. An end before the start drops the start to 0. A shift keeps the width
  // and stops at the limits: 90-97 moved by 4 would be 94-101 and becomes 92-99. A shift that
  // cannot move, OFF on a full loop, and a value that is no number change nothing.
  struct {
    int from, to;
    const char* link;
    int newFrom, newTo;
    bool changes;  // stops, applies the loop and rebuilds the page
  } const cases[] = {
      {0, 99, "kva:bar_click_left=5", 5, 99, true}, {5, 99, "kva:bar_click_left=5", 0, 99, true},
      {5, 8, "kva:bar_click_right=3", 0, 3, true},  {5, 8, "kva:bar_click_right=8", 5, 99, true},
      {2, 5, "kva:bar_click_@-4", 0, 3, true},      {2, 5, "kva:bar_click_@8", 10, 13, true},
      {90, 97, "kva:bar_click_@4", 92, 99, true},   {0, 99, "kva:bar_click_@2", 0, 99, false},
      {0, 5, "kva:bar_click_@-2", 0, 5, false},     {4, 9, "kva:bar_click_OFF", 0, 99, true},
      {0, 99, "kva:bar_click_OFF", 0, 99, false},   {4, 9, "kva:bar_click_left=x", 4, 9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " from " + std::to_string(c.from) + "-" +
                 std::to_string(c.to));
    SetLoop(c.from, c.to);
    // Emptied after SetLoop, so that what is checked below was sent by the link itself.
    owner->codes.clear();
    // The link counts as handled even in rows where it changes nothing.
    EXPECT_TRUE(admin->HandleLink(c.link));
    EXPECT_EQ(admin->GetLoopFrom(), c.newFrom);
    EXPECT_EQ(admin->GetLoopTo(), c.newTo);
    EXPECT_EQ(owner->Received(121), c.changes);
    EXPECT_EQ(owner->Received(125), c.changes) << "the editor learns the loop";
    // Rows without a change make no demand on the tune, since SetLoop alone need not reach it.
    if (c.changes) {
      EXPECT_EQ(KvaTune->BarFrom, c.newFrom);
      EXPECT_EQ(KvaTune->BarTo, c.newTo);
    }
  }
  // No link in the table produces an end of 9. The value comes from SetLoopTo in the last row,
  // whose link leaves 4-9 as it was.
  EXPECT_TRUE(Has(Disk(LocalFile()), "<fb_to>9</fb_to>")) << "saved at once";
}

TEST_F(KvaPagesTest, SoloPageShowsTheScoreOnceBesideTheHelp) {
  admin->SetActiveView(kvaViewSolo);
  const std::string page = Page();
  const std::string score = admin->GetDrillNode()->GetPathText("score");
  ASSERT_FALSE(score.empty());
  // The anchor of the first bar stands for the whole score: a second one would mean the score was
  // put in twice.
  EXPECT_EQ(CountOf(page, "<a name=\"bar0\">"), 1) << page.substr(0, 400);
  EXPECT_EQ(CountOf(page, "<li>"), 5);
  EXPECT_TRUE(Has(page, "F10 = loop OFF"));
}

TEST_F(KvaPagesTest, ToggleLinksRebuildThePageEvenWithoutADrill) {
  EXPECT_TRUE(admin->HandleLink("kva:toggle_shift_root=3"));
  EXPECT_EQ(owner->codes, (Codes{121}));
  // With no drill chosen the link is accepted and the page rebuilt, but the shift stays 0 and
  // nothing is stored for it.
  EXPECT_EQ(admin->GetShiftRoot(), 0);
  EXPECT_FALSE(Has(admin->SyncData->GetSource(), "shift_root"));

  // Unlike the shift, this setting needs no drill: it flips from on to off and is stored.
  EXPECT_TRUE(admin->HandleLink("kva:toggle_drill_fingering"));
  EXPECT_FALSE(admin->GetDrillFingering());
  EXPECT_TRUE(Has(SyncedDisk(), "<drill_fingering>0</drill_fingering>"));

  ChooseDrill(3102);
  for (const char* link : {"kva:toggle_shift_auto=4", "kva:toggle_shift_auto=x4"})
    EXPECT_NO_THROW(EXPECT_TRUE(admin->HandleLink(link))) << link;
  EXPECT_EQ(admin->GetShiftAuto(), 4) << "a value that is no number changes nothing";
  EXPECT_EQ(owner->codes, (Codes{121, 121}));
}

TEST_F(KvaPagesTest, ShiftChooserMarksTheCurrentValue) {
  const std::string off = admin->ResolvePageTag("TranspRoot");
  EXPECT_TRUE(Has(off, " <b>OFF</b>")) << off;
  // The current value is plain text and the others are links, hence twelve anchors beside the bold
  // OFF. Once +3 is current below, OFF becomes a link with value 0.
  EXPECT_EQ(CountOf(off, "<a href=\"kva:toggle_shift_root="), 12);
  EXPECT_EQ(CountOf(off, "</a>"), 12);
  EXPECT_TRUE(Has(off, "<a href=\"kva:toggle_shift_root=12\">&nbsp;+12&nbsp;</a>"));

  ChooseDrill(3101);
  admin->SetShiftAuto(3);
  const std::string three = admin->ResolvePageTag("TranspAuto");
  EXPECT_TRUE(Has(three, "<b><span style=\"background-color:yellow;\">&nbsp;+3&nbsp;</span></b>"))
      << three;
  EXPECT_TRUE(Has(three, "<a href=\"kva:toggle_shift_auto=0\">OFF</a>"));
  EXPECT_EQ(admin->ResolvePageTag("kva_version_number"), "3.0");
  EXPECT_EQ(admin->ResolvePageTag("DrillFingeringYesNo"), "YES");
}

TEST_F(KvaPagesTest, LinksOutsideTheCourseReachTheInheritedHandler) {
  EXPECT_FALSE(admin->TryOwnLink("http://example.org/", false));
  // Offered because it holds "kva:", matched by no course prefix.
  EXPECT_FALSE(admin->TryOwnLink("x kva:drills.Drill:3101;t", false));
  EXPECT_EQ(admin->DrillId, 0);
  // The text after the equals sign is stored under the name before it, even though that text
  // itself holds "kva:".
  EXPECT_TRUE(admin->TryOwnLink("data:probe=kva:1", false));
  EXPECT_EQ(admin->GetDataFile()->GetPathText("probe"), "kva:1") << "the inherited data command";
}

TEST_F(KvaPagesTest, ADrillLinkChoosesLoadsAndStoresTheDrill) {
  admin->SetActiveView(kvaViewDrills);
  owner->codes.clear();
  // The id stands between "Drill:" and the semicolon, and the title follows. The markup in the
  // title is there to test escaping.
  const std::string link = "kva:drills.Drill:3101;Zig-zag <b>pairs</b>";
  ASSERT_TRUE(admin->HandleLink(link));
  EXPECT_EQ(admin->DrillId, 3101);
  EXPECT_EQ(KvaTune->TuneID, 3101);
  EXPECT_TRUE(admin->SpeedPlan->SpeedCurveMode);
  EXPECT_EQ(owner->codes, (Codes{120, 104, kKvaRefreshButtons}));
  EXPECT_EQ(admin->GetLastDrill(), 3101);
  TXMLNode* local = admin->GetDataFile();
  EXPECT_EQ(local->GetPathText("~last_cmd"), link);
  EXPECT_EQ(local->GetPathText("last_drills_cmd"), link);
  EXPECT_TRUE(Has(Disk(LocalFile()), "<last_drill>3101</last_drill>"));
  EXPECT_FALSE(Has(Disk(LocalFile()), "~last_cmd")) << "transient";

  TXMLNode* node = admin->GetDrillNode();
  // The node keeps the title as it came; it is escaped where it goes into HTML.
  EXPECT_EQ(node->GetPathText("title"), "Zig-zag <b>pairs</b>");
  EXPECT_TRUE(Has(node->GetPathText("html"), "<h2>Zig-zag &lt;b&gt;pairs&lt;/b&gt;</h2>"));
  const std::string page = Page();
  EXPECT_TRUE(Has(page, "float:left")) << "the text beside the score, or below it";
  EXPECT_TRUE(Has(page, "Zig-zag &lt;b&gt;"));

  // Another view loads its phrase; the drill page loads the drill again.
  admin->LoadFingeringDrill();
  Page();
  EXPECT_EQ(KvaTune->TuneID, 3101);

  // An id with a letter in it, an empty id and a missing id. Such a link is still handled, but it
  // leaves no drill chosen: the first one drops 3101.
  for (const char* bad : {"kva:drills.Drill:31x2;t", "kva:drills.Drill:;t", "kva:drills.Drill"}) {
    EXPECT_NO_THROW(EXPECT_TRUE(admin->HandleLink(bad))) << bad;
    EXPECT_EQ(admin->DrillId, 0) << bad;
  }
}

TEST_F(KvaPagesTest, DrillsViewWithoutADrillShowsTheMenuThroughTheTemplatePass) {
  admin->SetActiveView(kvaViewDrills);
  // A remembered last drill is not a chosen one, so the view still shows the menu.
  admin->SetLastDrill(3102);
  const std::string page = Page();
  EXPECT_TRUE(Has(page, "kva:drills.")) << page.substr(0, 300);
  EXPECT_TRUE(Has(page, "&nbsp;&bull;"));
  EXPECT_FALSE(Has(page, "<calc")) << "placeholders are resolved";
}

TEST_F(KvaPagesTest, ProfileViewAsksForTheChartAndWritesTheReport) {
  admin->SetActiveView(kvaViewProfile);
  owner->codes.clear();
  const std::string page = Page();
  // The code comes from building the page, as the list was emptied after the view was set.
  EXPECT_EQ(owner->codes, (Codes{101}));
  EXPECT_TRUE(Has(page, "Speed Profile"));
  EXPECT_EQ(CountOf(page, "kva:profile_ready="), 5);
}

// ---- the course book ----

class KvaCourseBookTest : public KvaAdminTest {
 protected:
  // The strings and the global Resources are in place before the base fixture sets up, so the
  // admin is created with them available. TearDown goes in the reverse order.
  void SetUp() override {
    InitAppStrings(nullptr, nullptr, "", "en", 0);
    store_ = std::make_unique<TResources>();
    ASSERT_TRUE(store_->Open(std::string(ORV_BIN_DIR) + "/Resources/common.dbx"));
    saved_resources_ = Resources;
    Resources = store_.get();
    KvaAdminTest::SetUp();
  }
  void TearDown() override {
    KvaAdminTest::TearDown();
    // The global is put back while the store still exists; store_ is freed later, with the
    // fixture.
    Resources = saved_resources_;
    FreeAppStrings();
  }

 private:
  // Owns the store that the global Resources merely points to during a test.
  std::unique_ptr<TResources> store_;
  TResources* saved_resources_ = nullptr;
};

TEST_F(KvaCourseBookTest, EveryPageRendersThroughThePageAssembly) {
  ASSERT_NE(FindPageBook("kva_course"), nullptr) << Log();
  const int pages = CountBookPages("kva_course");
  EXPECT_EQ(pages, 7) << "five course pages, the media trainer's help and the language choice";
  EXPECT_NE(LocatePage("kva_course", "languages", -1).Page, nullptr);
  EXPECT_NE(LocatePage("kva_course", "asc_help", -1).Page, nullptr);
  EXPECT_TRUE(admin->IsHeadingPage(0));
  // Loaded before the pages are built, because one of them shows the first bar of the current
  // drill.
  admin->LoadFingeringDrill();
  std::string all;
  for (int i = 0; i < pages; ++i) {
    admin->SetCoursePage(i);
    std::vector<std::string> lines;
    admin->BuildPage(lines);
    const std::string page = Joined(lines);
    EXPECT_FALSE(Has(page, "<calc")) << i << page;
    EXPECT_FALSE(GetPageTitle("kva_course", i).empty()) << i;
    // Placeholders and titles are checked page by page, while the checks after the loop ask only
    // that a text appears somewhere in the book.
    all += page;
  }
  EXPECT_TRUE(Has(all, "paint:")) << "the drill's first bar";
  for (const char* link : {"kva:demo_start", "kva:demo_sc_start", "kva:demo_reset"})
    EXPECT_TRUE(Has(all, link)) << link;
  for (const char* panel : {"demo1", "demo2", "demo3"})
    EXPECT_TRUE(Has(all, std::string("<panel name=\"") + panel)) << panel;
  EXPECT_TRUE(Has(all, "Version 3.0")) << all;
  // The language block: offered on its own page, and first of all until a
  // language is chosen (here it is).
  EXPECT_TRUE(Has(all, "<h3>Select language</h3>")) << all;
  EXPECT_TRUE(Has(all, "<ok>"));
  EXPECT_TRUE(Has(all, "<a href=\"kva:demo_start\">"));
  EXPECT_EQ(GetPageOptions("kva_course", 2), "1");
  // Read last, so that it covers the rendering of all the pages.
  EXPECT_FALSE(Has(Log(), "Language resources missing")) << Log();
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// The pages in the page view, as the course's frame shows them; the pictures
// are kept in the test output for a look.
TEST_F(KvaCourseBookTest, ThePagesShowInThePageView) {
  HtmlView view;
  view.resize(900, 700);
  view.show();
  const auto shoot = [&](const std::string& name) {
    owner->RenderPage(&view, 0);
    // The view needs some rounds of the event loop to lay out and paint before it is grabbed.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QImage image = view.grab().toImage();
    std::filesystem::create_directories(ORV_TEST_OUTPUT_DIR);
    image.save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/kva_" + name + ".png"));
    int inked = 0;
    // Every fourth pixel in both directions is enough: a 900 by 700 picture gives 225 * 175 =
    // 39375 samples, of which more than 50 must be dark. This catches a blank page, not a wrong
    // one.
    for (int y = 0; y < image.height(); y += 4)
      for (int x = 0; x < image.width(); x += 4)
        if (image.pixelColor(x, y).lightness() < 128) ++inked;
    EXPECT_GT(inked, 50) << name;
  };
  admin->LoadFingeringDrill();
  admin->SetCoursePage(2);
  shoot("course_fingering");
  ChooseDrill(3102, "Four fingers per string");
  shoot("drill");
  admin->SetActiveView(kvaViewSolo);
  shoot("solo");
  admin->SetActiveView(kvaViewProfile);
  ASSERT_TRUE(admin->HandleLink("kva:profile_ready=3"));
  shoot("profile");
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST_F(KvaPagesTest, CourseLinksStartResetCloseAndRenewARandomDrill) {
  admin->LoadFingeringDrill();
  ASSERT_TRUE(admin->HandleLink("kva:demo_start"));
  EXPECT_TRUE(admin->Player->IsPlaying());
  EXPECT_EQ(owner->codes, (Codes{112, kKvaRefreshButtons, 123}));
  admin->Stop();
  owner->codes.clear();
  ASSERT_TRUE(admin->HandleLink("kva:demo_reset"));
  EXPECT_EQ(owner->codes, (Codes{127}));

  // A demo profile's node plays the demo phrase at its class-5 tempo, once.
  TXMLNode demo("demo1");
  demo.SetAttr("c5m1", "150");
  admin->PlayDemoTune(&demo);
  EXPECT_EQ(KvaTune->TuneID, 3505);
  EXPECT_EQ(KvaTune->NoteCount, 28);
  EXPECT_TRUE(admin->Player->IsPlaying());
  EXPECT_EQ(admin->SpeedPlan->MetronomeTempo, 150);
  // Playback from the call before is left running on purpose, so that a null node can be seen to
  // leave it alone.
  admin->PlayDemoTune(nullptr);
  EXPECT_TRUE(admin->Player->IsPlaying()) << "no node, nothing done";
  admin->Stop();

  ChooseDrill(3602, "Random");
  // Copied before the link is sent, because the link replaces the tune text in the node.
  const std::string cached = admin->GetDrillNode()->GetPathText("tune");
  // Playing first makes it visible that renewing the drill stops the player.
  ASSERT_TRUE(admin->Start());
  ASSERT_TRUE(admin->HandleLink("kva:random_new"));
  EXPECT_FALSE(admin->Player->IsPlaying());
  EXPECT_EQ(admin->DrillId, 3602);
  EXPECT_NE(admin->GetDrillNode()->GetPathText("tune"), cached) << "pages built anew";
  // The text kept in the node and the tune now loaded must be the same random result, not two
  // separate draws.
  EXPECT_EQ(admin->GetDrillNode()->GetPathText("tune"), KvaTune->GetDumpText(true));

  owner->codes.clear();
  ASSERT_TRUE(admin->HandleLink("kva:drills_home"));
  EXPECT_EQ(admin->DrillId, 0);
  EXPECT_EQ(owner->codes, (Codes{102, 120, 103, kKvaRefreshButtons}));
}

}  // namespace
}  // namespace orv::test
