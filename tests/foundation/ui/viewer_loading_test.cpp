/*
 * Checks how pages are completed, loaded and followed up in an HtmlView. The tests watch loading
 * through the view's own hooks and state: its document source, image requests, commands, panels,
 * scroll position and focus. The text of a loaded page ends with a comment that carries the font
 * size, and the same text is not loaded twice unless this is forced. Tests that need a second load
 * therefore change the text or the size, or pass kLoadAlways.
 */
#include "foundation/ui/ViewerLoading.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <map>

#include "platform/html/HtmlView.h"

namespace orv {
namespace {

// Layout, scrolling and focus need a real window, so the view gets a fixed size and is shown. The
// caller owns it, and any hooks it sets must refer to things that outlive the view.
std::unique_ptr<HtmlView> MakeView() {
  auto view = std::make_unique<HtmlView>();
  view->resize(500, 300);
  view->show();
  (void)QTest::qWaitForWindowExposed(view.get());
  return view;
}

// A page of 3000 pixels in a view 300 high leaves room to scroll to 700; the label makes each page
// a different text.
std::string Tall(const std::string& label) {
  return "<div style=\"height:3000px\">" + label + "</div>";
}

TEST(ViewerLoading, FragmentIsCompletedWithTheDefaultHead) {
  auto view = MakeView();
  ViewerLoadHtml(view.get(), "<p>Hello</p>");
  EXPECT_EQ(view->DocumentSource(),
            "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\" />"
            "<style type=\"text/css\">li {margin-top:3pt; margin-bottom:3pt;} a "
            "{text-decoration: none;} a:hover {text-decoration:underline; color:red;} "
            ".linethrough_on_hover a:hover {text-decoration:line-through; color:red;} "
            "</style></head><body><p>Hello</p></body></html><!--12.-->");

  view->SetDefFontSize(14);
  // The tag is recognised in capitals too. As the page brings its own body, only the head goes
  // before it, and the missing end tags are added.
  ViewerLoadHtml(view.get(), "<BODY bgcolor=red>x");
  EXPECT_EQ(view->DocumentSource(),
            std::string(kDefaultPageHead) + "<BODY bgcolor=red>x</body></html><!--14.-->");
  // A page that is already complete gets nothing but the size comment.
  ViewerLoadHtml(view.get(), "<HTML><body>y</body></HTML>");
  EXPECT_EQ(view->DocumentSource(), "<HTML><body>y</body></HTML><!--14.-->");
}

TEST(ViewerLoading, SameTextLoadsOnceUnlessForced) {
  auto view = MakeView();
  int requests = 0;
  // Each load asks for the page's single image once, so the number of requests counts the loads.
  view->OnImageRequest = [&](const std::string&) {
    ++requests;
    return QByteArray();
  };
  const std::string page = "<p><img src=\"dot\"></p>";
  ViewerLoadHtml(view.get(), page);
  ViewerLoadHtml(view.get(), page);
  EXPECT_EQ(requests, 1);
  ViewerLoadHtmlEx(view.get(), page, kLoadAlways);
  EXPECT_EQ(requests, 2);
  view->SetDefFontSize(13);  // another size is another text
  ViewerLoadHtml(view.get(), page);
  EXPECT_EQ(requests, 3);
}

TEST(ViewerLoading, KeepScrollKeepsThePosition) {
  auto view = MakeView();
  ViewerLoadHtml(view.get(), Tall("one"));
  view->SetVScrollPos(700);
  ViewerLoadHtmlKeepScroll(view.get(), Tall("two"), true);
  EXPECT_EQ(view->VScrollPos(), 700);
  // Without the keep flag a new page starts at the top, which also shows that 700 was not simply
  // left over.
  ViewerLoadHtmlKeepScroll(view.get(), Tall("three"), false);
  EXPECT_EQ(view->VScrollPos(), 0);
}

TEST(ViewerLoading, PostsItsCodesInOrder) {
  auto view = MakeView();
  std::vector<int64_t> codes;
  view->OnCommand = [&](int64_t code, int64_t param) {
    codes.push_back(code);
    EXPECT_EQ(param, 0);
  };
  // The flags are given as 90 and 234, yet 234 arrives first. The 15 belongs to neither flag; it
  // comes with the page that has an input field and is absent for the page without one.
  ViewerLoadHtmlEx(view.get(), "<form><input name=a></form>", kLoadPost90 | kLoadPost234);
  ViewerLoadHtmlEx(view.get(), "<p>no fields</p>", kLoadPost90);
  // Posted codes arrive through the event queue, so it is run before the list is compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(codes, (std::vector<int64_t>{234, 15, 90, 90}));
}

TEST(ViewerLoading, PanelsAreNamedAndPlaced) {
  std::vector<std::string> events;
  std::map<std::string, QWidget*> panels;
  auto view = MakeView();  // after what its hooks write to: it reports removals when it goes
  view->OnPanelCreated = [&](const std::string& name, QWidget* panel) {
    events.push_back("created " + name);
    panels[name] = panel;
  };
  view->OnPanelRemoved = [&](const std::string& name, QWidget*) {
    events.push_back("removed " + name);
  };
  // Panels without a name are numbered in page order from name_1; the third keeps its own name and
  // uses up no number.
  const std::string page =
      "<p><panel width=100 height=40></panel></p><p><panel width=60 height=30></panel></p>"
      "<p><panel name=demo1 width=200 height=50></panel></p>";
  ViewerLoadHtml(view.get(), page);
  EXPECT_EQ(events,
            (std::vector<std::string>{"created name_1", "created name_2", "created demo1"}));
  EXPECT_EQ(panels["name_1"]->size(), QSize(100, 40));
  EXPECT_EQ(panels["demo1"]->size(), QSize(200, 50));
  EXPECT_LT(panels["name_1"]->y(), panels["name_2"]->y());
  EXPECT_LT(panels["name_2"]->y(), panels["demo1"]->y());

  events.clear();
  // A forced reload reports the removal of every old panel before the first new one is created,
  // and the numbering starts again at 1. The pointers stored from the first load must not be used
  // after this.
  ViewerLoadHtmlEx(view.get(), page, kLoadAlways);
  EXPECT_EQ(events,
            (std::vector<std::string>{"removed name_1", "removed name_2", "removed demo1",
                                      "created name_1", "created name_2", "created demo1"}));
}

TEST(ViewerLoading, FocusControlFocusesTheNamedField) {
  auto view = MakeView();
  // The window is made active so that focus changes inside it can take effect.
  QApplication::setActiveWindow(view.get());
  ViewerLoadHtml(view.get(),
                 "<form action=login_form><input name=id><input type=password name=pw></form>");
  ViewerFocusControl(view.get(), "pw");
  QWidget* pw = nullptr;
  for (const auto& control : view->FormControls()) {
    if (control.name == "pw") pw = control.widget;
  }
  // Without this check a missing field would leave pw null, and the focus comparison could pass
  // when nothing has the focus.
  ASSERT_TRUE(pw);
  EXPECT_EQ(view->window()->focusWidget(), pw);
  // The name autofocus leaves the focus where it is, here on pw.
  ViewerFocusControl(view.get(), "autofocus");
  EXPECT_EQ(view->window()->focusWidget(), pw);
  // An empty name takes the focus away from the field.
  ViewerFocusControl(view.get(), "");
  EXPECT_NE(view->window()->focusWidget(), pw);
}

}  // namespace
}  // namespace orv
