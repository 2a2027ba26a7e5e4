/*
 * Drives TOrvFrame through small derived frames that record what reaches them, so a test can set a
 * page, act on the frame and read the result from the HTML view's source or the recorded lists.
 * MakeShownFrame is the usual start, and GridFrame adds an administrator and an item grid on top
 * of it. Reloads, form hand-overs and draw-grid clicks are posted to the event loop, so a test has
 * to call RunLoopTurns before it looks for their effect. With an administrator attached the page
 * comes from the base class rather than from the test's own lines.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <stdexcept>

#include "drawing/DrawGrid.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/InstrumentDocs.h"
#include "platform/CommandEvent.h"
#include "platform/WidgetAlign.h"
#include "shell/Frame.h"
#include "shell/ItemGrid.h"
#include "shell/PageHead.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FakeShellAdmin.h"

namespace orv {
namespace {

using test::FakeAdmin;
using test::RunLoopTurns;

// A page whose text the test sets, with its commands and submitted forms recorded.
class PageFrame : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;

  std::vector<std::string> page = {"<p>start</p>"};
  std::vector<std::string> commands;
  std::vector<std::vector<std::string>> submitted;  // "name=value" per call
  std::vector<std::pair<int64_t, int64_t>> notified;
  bool scroll_pages = true;

  // The test's lines count only while no administrator is attached. Once a FakeAdmin is set, the
  // base class builds the page, which is why the grid tests find "Page 3" in the source instead of
  // "<p>start</p>".
  void BuildPage(std::vector<std::string>& lines) override {
    if (GetAdmin() != nullptr) {
      TOrvFrame::BuildPage(lines);
      return;
    }
    lines.insert(lines.end(), page.begin(), page.end());
  }
  // Claims just the scheme "test". Other schemes go on to the base class, so the link tests can
  // still see a command that nobody accepts come back as false.
  bool HandleCommand(const std::string& scheme, const std::string& arg) override {
    if (scheme != "test") return TOrvFrame::HandleCommand(scheme, arg);
    commands.push_back(arg);
    return true;
  }
  // Flattens the children of the form's "results" node. A form without that node still adds an
  // empty list, so the size of submitted stays equal to the number of calls.
  void FormSubmitted(TXMLNode* form) override {
    std::vector<std::string> fields;
    TXMLNode* results = form->FindNode("results", false);
    for (int i = 0; results != nullptr && i < results->Count(); ++i)
      fields.push_back(results->GetChild(i)->Tag() + "=" + results->GetChild(i)->GetText());
    submitted.push_back(fields);
  }
  bool CanScrollPages() override { return scroll_pages; }
  int64_t Notify(QObject*, int64_t value, int64_t code) override {
    notified.emplace_back(value, code);
    return 0;
  }
  // Counts the frame's messages that reach it, where the test keeps the count.
  int* messages_reached = nullptr;
  // The counter lives outside the frame, so a test can still read it after the frame is gone. The
  // message is counted before the base class handles it.
  bool event(QEvent* e) override {
    if (messages_reached != nullptr && e->type() == CommandEvent::EventType()) ++*messages_reached;
    return TOrvFrame::event(e);
  }
};

// A shown frame with its page view, after the reload its construction posts.
PageFrame* MakeShownFrame(int width = 400, int height = 300) {
  auto* frame = MakeFrame<PageFrame>(nullptr);
  frame->resize(width, height);
  frame->EnsureHtmlView();
  frame->ShowPage();
  (void)QTest::qWaitForWindowExposed(frame);
  // Without these turns the reload posted by construction would still be pending and could run in
  // the middle of a test, replacing its page or scroll position.
  RunLoopTurns();
  return frame;
}

// Eighty paragraphs are far taller than the 300 pixel default frame, which gives the view a scroll
// range. The title in the heading tells one load from the next.
std::vector<std::string> LongPage(const std::string& title) {
  std::vector<std::string> lines = {"<h1>" + title + "</h1>"};
  for (int i = 0; i < 80; ++i) lines.push_back("<p>line " + std::to_string(i) + "</p>");
  return lines;
}

TEST(FrameShortcuts, TagsOfThePageFillTheTable) {
  struct Case {
    std::vector<std::string> lines;
    std::string table;
  };
  // The cases fix the parsing rules: a key is stored in lower case, the href is trimmed,
  // attributes may come in either order and quoted or bare. Nothing is stored for the key "back",
  // a tag without href, an upper-case tag name or a tag that is not closed. Entries are joined as
  // "[key=href]".
  const std::vector<Case> cases = {
      {{"<shortcut key=esc href=test:a> <shortcut key=back href=test:b>"}, "[esc=test:a]"},
      {{"<shortcut key=esc>"}, ""},
      {{"<shortcut key=ESC href=' test:x '>"}, "[esc=test:x]"},
      {{"<SHORTCUT key=esc href=test:a>"}, ""},
      {{"<shortcut key=esc href=test:a"}, ""},
      {{"text <shortcut href=\"test:e\" key=\"Enter\"> more", "<shortcut key=space href=test:s>"},
       "[enter=test:e][space=test:s]"},
  };
  auto* frame = MakeFrame<PageFrame>(nullptr);
  for (const Case& c : cases) {
    // One frame serves the whole table, so a call must replace the earlier entries. The second
    // case expects an empty table right after the first one has filled it.
    frame->ParseShortcuts(c.lines);
    EXPECT_EQ(frame->Shortcuts(), c.table) << c.lines.front();
  }
  frame->ReleaseFrame();
}

TEST(FrameShortcuts, RunOnlyOnAShownFrame) {
  auto* frame = MakeShownFrame();
  frame->page = {"<shortcut key=ESC href=test:leave>", "<p>x</p>"};
  // LoadHV builds the page and reads its shortcuts again, so changing page alone would leave the
  // old table in force.
  frame->LoadHV();
  EXPECT_TRUE(frame->RunShortcut("esc"));
  EXPECT_TRUE(frame->KeyEscape());
  // RunShortcut and KeyEscape lead to the same command, hence "leave" twice.
  EXPECT_EQ(frame->commands, (std::vector<std::string>{"leave", "leave"}));
  EXPECT_FALSE(frame->RunShortcut("enter"));

  // Escape without a shortcut stops the frame.
  frame->page = {"<p>x</p>"};
  frame->LoadHV();
  frame->Start();
  EXPECT_TRUE(frame->KeyEscape());
  EXPECT_FALSE(frame->IsRunning());

  frame->page = {"<shortcut key=esc href=test:leave>"};
  frame->LoadHV();
  // The shortcut is loaded while the frame is still shown, so the refusal below comes from the
  // hidden state and not from a missing entry. The command count stays at the two from above.
  frame->HidePage();
  EXPECT_FALSE(frame->RunShortcut("esc"));
  EXPECT_EQ(frame->commands.size(), 2u);
  frame->ReleaseFrame();
}

TEST(FrameLinks, AdministratorFirstThenTheFrameThenTheApplication) {
  test::FakeShellAdmin app;
  auto* frame = MakeShownFrame();
  bool handled = false;
  frame->HvHotSpotClick(nullptr, "test:one", handled);
  EXPECT_TRUE(handled);
  // Text without a colon has no scheme for the frame to match, so it ends up in the application's
  // list.
  frame->HvHotSpotClick(nullptr, "no colon", handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(app.links, std::vector<std::string>{"no colon"});
  EXPECT_FALSE(frame->ExecuteCommand("other:thing"));

  // From here on the administrator is asked first. It takes "test:two", so the frame's own list
  // still holds just "one" from before.
  auto* admin = new FakeAdmin(frame);
  admin->handled_scheme = "test";
  EXPECT_TRUE(frame->ExecuteCommand("test:two"));
  EXPECT_EQ(admin->links, std::vector<std::string>{"test:two"});
  EXPECT_EQ(frame->commands, std::vector<std::string>{"one"});
  frame->ReleaseFrame();
}

TEST(FramePages, ThePageGoesThroughTheTemplateAndGetsItsHead) {
  test::FakeShellAdmin app;
  app.about_tags = {{"user", "Ann"}, {"hidden", "0"}};
  auto* frame = MakeShownFrame();
  // The calc tag is replaced by the value of its name, here "Ann". The value "0" counts as false,
  // so the lines between the if tags are dropped.
  frame->page = {"<p>Hello <calc user></p>", "<if hidden>", "<p>secret</p>", "</if>"};
  frame->LoadHV();
  const std::string& source = frame->htmlView()->DocumentSource();
  // Searching backwards from position 0 can match only at the start, so this is a starts-with test
  // for the page head.
  EXPECT_EQ(source.rfind(HtmlPageHead(""), 0), 0u);
  EXPECT_NE(source.find("<p>Hello Ann</p>"), std::string::npos);
  EXPECT_EQ(source.find("secret"), std::string::npos);
  EXPECT_NE(source.find("</body>\n</html>"), std::string::npos);
  frame->ReleaseFrame();
}

TEST(FrameMessages, ReloadRunsOnALaterTurnAndKeepsTheScroll) {
  auto* frame = MakeShownFrame();
  frame->page = LongPage("First");
  frame->LoadHV();
  HtmlView* view = frame->htmlView();
  // The range must reach beyond 100, or the view could not hold the position that the reload is
  // expected to keep.
  ASSERT_GT(view->VScrollMax(), 100);
  view->SetVScrollPos(100);

  frame->page = LongPage("Second");
  frame->PostReload(true);
  // PostReload has only queued the work, so the view still shows the old page until the loop
  // turns.
  EXPECT_NE(view->DocumentSource().find("First"), std::string::npos);
  RunLoopTurns();
  EXPECT_NE(view->DocumentSource().find("Second"), std::string::npos);
  EXPECT_EQ(view->VScrollPos(), 100);

  frame->page = LongPage("Third");
  frame->PostReload(false);
  RunLoopTurns();
  EXPECT_NE(view->DocumentSource().find("Third"), std::string::npos);
  EXPECT_EQ(view->VScrollPos(), 0);
  frame->ReleaseFrame();
}

// The same messages reach a frame that lives on, so the loop turns did run.
TEST(FrameMessages, AFrameFreedWithMessagesPendingIsNotReached) {
  // Plain locals, because a counter inside the released frame could not be read afterwards.
  int freed_reached = 0;
  int kept_reached = 0;
  auto* freed = MakeShownFrame();
  auto* kept = MakeShownFrame();
  freed->messages_reached = &freed_reached;
  kept->messages_reached = &kept_reached;
  // Two messages are queued per frame, the reload and the form submit, which gives the 2 expected
  // of the frame that stays.
  for (PageFrame* frame : {freed, kept}) {
    frame->PostReload(true);
    frame->htmlView()->OnFormSubmit({"act", "", "post", "", {{"name", "Ann"}}});
  }
  // Released before the loop turns, while both of its messages are still waiting.
  freed->ReleaseFrame();
  RunLoopTurns();
  EXPECT_EQ(freed_reached, 0);
  EXPECT_EQ(kept_reached, 2);
  EXPECT_EQ(kept->submitted.size(), 1u);
  kept->ReleaseFrame();
}

TEST(FrameForms, TheLastSubmitIsHandedOverOnALaterTurn) {
  auto* frame = MakeShownFrame();
  HtmlView* view = frame->htmlView();
  view->OnFormSubmit({"act1", "", "post", "", {{"name", "Ann"}, {"age", "7"}}});
  // The second submit replaces the stored form while the first message is still queued. Two
  // messages are therefore delivered, and both read "city=Rome"; name and age are gone.
  view->OnFormSubmit({"act2", "_self", "get", "text/plain", {{"city", "Rome"}}});
  EXPECT_TRUE(frame->submitted.empty());
  RunLoopTurns();
  ASSERT_EQ(frame->submitted.size(), 2u);
  EXPECT_EQ(frame->submitted[0], std::vector<std::string>{"city=Rome"});
  EXPECT_EQ(frame->submitted[1], std::vector<std::string>{"city=Rome"});
  // The form stays under the frame's temporary node after the hand-over, with the attributes of
  // the second submit.
  TXMLNode* form = frame->TempNode()->FindNode("html_form", false);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetPathText("action"), "act2");
  EXPECT_EQ(form->GetPathText("target"), "_self");
  EXPECT_EQ(form->GetPathText("method"), "get");
  EXPECT_EQ(form->GetPathText("enctype"), "text/plain");
  frame->ReleaseFrame();
}

TEST(FrameInstruments, TheOwnInstrumentIsAnInstrumentDocument) {
  auto* frame = MakeFrame<PageFrame>(nullptr);
  // The cast checks the concrete type behind the pointer. OwnInstrument must later return this
  // same object, not a copy.
  auto* instrument = dynamic_cast<TOrvInstrument*>(frame->EnsureInstrument());
  ASSERT_NE(instrument, nullptr);
  instrument->LoadDefault(24);
  EXPECT_EQ(instrument->GetFretCount(), 24);
  EXPECT_EQ(frame->OwnInstrument(), instrument);
  frame->ReleaseFrame();
}

TEST(FrameGeometry, TheNeckKeepsItsProportion) {
  struct Case {
    int width;
    int height;
    int neck;
  };
  // 1200 / 8 = 150, limited by 400 / 3; at least a seventh; at least 80.
  const std::vector<Case> cases = {{1200, 400, 133}, {1200, 2100, 300}, {300, 200, 80}};
  for (const Case& c : cases) {
    auto* frame = MakeFrame<PageFrame>(nullptr);
    auto* neck = new QWidget(frame);
    // A starting size that matches none of the expected ones, so the results must come from the
    // frame's layout.
    neck->resize(100, 30);
    frame->SetNeck(neck, true);
    frame->resize(c.width, c.height);
    frame->ShowPage();
    RunLoopTurns();
    EXPECT_EQ(neck->width(), c.width);
    EXPECT_EQ(neck->height(), c.neck) << c.width << "x" << c.height;
    EXPECT_EQ(neck->y(), 0);
    frame->ReleaseFrame();
  }
}

// The course book of the fake administrator: five pages "Page 0" to "Page 4".
test::Book FivePages() {
  return {{{"Page 0", ""}, {"Page 1", ""}, {"Page 2", ""}, {"Page 3", ""}, {"Page 4", ""}}};
}

// A frame with a grid of five pages; page 2 is a heading.
struct GridFrame {
  test::CatalogueScope catalogue;
  PageFrame* frame = nullptr;
  FakeAdmin* admin = nullptr;
  TFrameItemGrid* grid = nullptr;

  GridFrame() {
    FivePages().Install(catalogue, "fake");
    frame = MakeShownFrame();
    admin = new FakeAdmin(frame);
    // Headings and current page are set before the grid is made and the page is loaded, so that
    // rows and selection can be taken from them.
    admin->headings = {2};
    admin->page = 1;
    grid = frame->CreateItemGrid(frame, false);
    // Loads again because the page built so far came from the test's own lines, before there was
    // an administrator.
    frame->LoadHV();
  }
  // The destructor's body runs before the members are destroyed, so the catalogue is still
  // installed while the frame goes away.
  ~GridFrame() { frame->ReleaseFrame(); }
};

TEST(FrameItemGrid, IsFilledFromTheCourse) {
  GridFrame f;
  ASSERT_NE(f.grid, nullptr);
  EXPECT_EQ(f.grid->RowCount(), 5);
  EXPECT_EQ(f.grid->ItemIndex(), 1);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(f.grid->Grid()->IsSeparator(row), row == 2) << row;
  EXPECT_EQ(f.frame->Tag, 0);
  EXPECT_FALSE(f.frame->IsUpdating());
  // A background of 0 is dark: white text, lightened states.
  EXPECT_EQ(f.grid->StateFontColor(0), clWhite);
  EXPECT_EQ(f.grid->StateColor(5), clWhite);
}

TEST(FrameItemGrid, SelectingRows) {
  GridFrame f;
  EXPECT_TRUE(f.frame->SelectItem(3));
  EXPECT_EQ(f.admin->page, 3);
  EXPECT_EQ(f.grid->ItemIndex(), 3);
  // No loop turn lies between the selection and this check: SelectItem loads the new page before
  // it returns.
  EXPECT_NE(f.frame->htmlView()->DocumentSource().find("Page 3"), std::string::npos);
  // The current row again: nothing.
  EXPECT_FALSE(f.frame->SelectItem(3));
  // A heading row does not select, and the next click still works.
  EXPECT_FALSE(f.frame->SelectItem(2));
  EXPECT_EQ(f.admin->page, 3);
  // A refused selection must close the update it may have opened, just as a successful one does.
  EXPECT_FALSE(f.frame->IsUpdating());
  // The draw grid reports its click a few loop turns later.
  f.grid->MoveToRow(4);
  RunLoopTurns(12);
  EXPECT_EQ(f.admin->page, 4);
  ASSERT_FALSE(f.frame->notified.empty());
  // The pair holds the selected row and the notification code. Just the last one is compared,
  // since the earlier selections may have left pairs of their own.
  EXPECT_EQ(f.frame->notified.back(), std::make_pair(int64_t{4}, int64_t{2130}));
}

TEST(FrameItemGrid, AFrameWithoutAGridSelectsWithoutFailing) {
  auto* frame = MakeShownFrame();
  auto* admin = new FakeAdmin(frame);
  EXPECT_TRUE(frame->SelectItem(2));
  EXPECT_EQ(admin->page, 2);
  // Without a grid there is no previous row to step to, so the call reports that nothing moved.
  EXPECT_FALSE(frame->LineUp());
  frame->ReleaseFrame();
}

TEST(FrameScrolling, LinesAndPagesMoveTheViewThenTheGrid) {
  GridFrame f;
  HtmlView* view = f.frame->htmlView();
  ASSERT_GT(view->VScrollMax(), 200);
  // Position 20 is closer to the top than one line step, so LineUp stops at 0 instead of going
  // below it.
  view->SetVScrollPos(20);
  EXPECT_TRUE(f.frame->LineUp());
  EXPECT_EQ(view->VScrollPos(), 0);
  // At the top the previous row is selected.
  EXPECT_TRUE(f.frame->LineUp());
  RunLoopTurns(12);
  EXPECT_EQ(f.admin->page, 0);
  // The view is at its top and row 0 is selected, so there is nowhere left to go.
  EXPECT_FALSE(f.frame->LineUp());

  EXPECT_TRUE(f.frame->LineDown());
  EXPECT_EQ(view->VScrollPos(), 45);
  // At the end of its range the view cannot move, so paging down falls through to the grid and
  // selects row 1 after row 0.
  view->SetVScrollPos(view->VScrollMax());
  EXPECT_TRUE(f.frame->ScrollPageDown());
  RunLoopTurns(12);
  EXPECT_EQ(f.admin->page, 1);

  f.frame->scroll_pages = false;
  EXPECT_FALSE(f.frame->ScrollPageDown());
}

// A frame whose theme fails.
class FailingFrame : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  void ApplyTheme() override {
    if (fail) throw std::runtime_error("broken");
  }
  // Starts false because making a frame already applies the theme, as the count of 1 in
  // CountingFrame shows. A test sets it once the frame exists.
  bool fail = false;
};

class CountingFrame : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  void ApplyTheme() override { ++themed; }
  int themed = 0;
};

TEST(FrameList, FramesAreListedNamedAndThemedInOrder) {
  // Other frames may already be in the global list, so the test counts from here. New frames go to
  // the end, which puts the first one at index before.
  const int before = FrameList.Count();
  auto* failing = MakeFrame<FailingFrame>(nullptr);
  auto* counting = MakeFrame<CountingFrame>(nullptr);
  EXPECT_EQ(counting->themed, 1);
  EXPECT_EQ(FrameList.Count(), before + 2);
  EXPECT_EQ(FrameList.GetFrame(before), failing);
  EXPECT_TRUE(failing->objectName().startsWith("ailingFrame_"));
  EXPECT_TRUE(counting->objectName().startsWith("ountingFrame_"));
  // Object names drop the first letter of the class name. The prefixes "ailingFrame_" and
  // "ountingFrame_" are 12 and 13 characters long, so this compares the parts behind the
  // underscore.
  EXPECT_NE(failing->objectName().mid(12), counting->objectName().mid(13));
  EXPECT_FALSE(failing->isVisible());

  // The failing frame comes first in the list. The second frame still reaches a count of 2, so one
  // throwing theme must not end the loop or escape from it.
  failing->fail = true;
  ApplyThemeToAllFrames();
  EXPECT_EQ(counting->themed, 2);
  failing->ReleaseFrame();
  EXPECT_EQ(FrameList.Count(), before + 1);
  // Plain deletion must take a frame off the list just as ReleaseFrame does.
  delete counting;
  EXPECT_EQ(FrameList.Count(), before);
}

TEST(FrameColors, TheBackgroundDecidesTheTextColour) {
  auto* frame = MakeFrame<PageFrame>(nullptr);
  struct Case {
    TColor background;
    bool dark;
  };
  // Colours are written as blue, green, red from the highest byte down. The last case sits one
  // below both marked values, with blue 0xDF = 223 and green 0xCF = 207, and its full red of 255
  // does not make it light.
  for (const Case& c : std::vector<Case>{{0x000000, true},
                                         {0xE0FFFF, false},  // blue 224
                                         {0x00D000, false},  // green 208
                                         {0xDFCFFF, true}}) {
    frame->BackgroundColor = c.background;
    EXPECT_EQ(frame->IsDarkBackground(), c.dark) << std::hex << c.background;
    EXPECT_EQ(frame->ForegroundColor(), c.dark ? clWhite : clBlack);
  }
  frame->ReleaseFrame();
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The frame's item grid as the program makes it: the draw grid.
TEST(FrameDrawGrid, StepsOverHeadingsAndReportsOneClickPerSelection) {
  test::CatalogueScope catalogue;
  FivePages().Install(catalogue, "fake");
  auto* frame = MakeShownFrame();
  auto* admin = new test::FakeAdmin(frame);
  admin->headings = {2};
  admin->page = 1;
  TFrameItemGrid* grid = frame->CreateItemGrid(frame, true);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->ItemIndex(), 1);
  EXPECT_TRUE(grid->Grid()->IsSeparator(2));
  // Lets clicks from creating the grid arrive and then drops them, so that the exact counts below
  // start from zero.
  RunLoopTurns(12);
  frame->notified.clear();

  // Row 2 is a heading, so the step from row 1 lands on row 3. Passing over the heading must not
  // send a notification of its own, hence exactly one.
  EXPECT_TRUE(grid->Grid()->SelectNext());
  RunLoopTurns(12);
  EXPECT_EQ(admin->page, 3);
  EXPECT_EQ(grid->ItemIndex(), 3);
  ASSERT_EQ(frame->notified.size(), 1u);
  EXPECT_EQ(frame->notified.back(), std::make_pair(int64_t{3}, int64_t{2130}));

  grid->MoveToRow(4);
  RunLoopTurns(12);
  EXPECT_EQ(admin->page, 4);
  EXPECT_EQ(frame->notified.size(), 2u);
  grid->grab();  // the frame paints the rows
  frame->ReleaseFrame();
}

}  // namespace
}  // namespace orv
