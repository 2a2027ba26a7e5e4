/*
 * Drives an HtmlView as a user and an owner would and checks what is painted, which hooks are
 * called and where the keyboard stands. Most tests set their hooks, load a page with
 * LoadFromString, then grab a picture or send mouse and key events. Elements are often found by
 * giving them a colour of their own and asking ColorBox for its bounds in the grabbed picture,
 * whose coordinates then serve as click positions in the viewport. The keyboard tests share a
 * fixture that places the view between two buttons, so that focus can enter and leave it from both
 * sides.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <map>
#include <string>
#include <vector>

#include "platform/CommandEvent.h"
#include "tests/platform/HtmlTestSupport.h"

namespace orv {
namespace {

using test::ColorBox;
using test::Grab;
using test::MakeView;
using test::Near;

// Course buttons as the pages style them (in a light blue that text never makes), and a bordered
// table with cell padding.
const char* const kLookPage = R"(<html><head><style>
a.button_default { display:inline-block; box-sizing:border-box; text-decoration:none;
  font-family:sans-serif; text-align:center; color:#000000; background-color:#ccccff;
  border-color:#000000; padding:0.3em 0.9em; margin:0 0.3em 0.3em 0; border-radius:0.5em;
  border-width:0.1em; border-style:solid; }
a.button_default:hover { background-color:#7eb541; }
</style></head><body>
<p><a class="button_default" href="cmd:go">Go on</a></p>
<table border=1 cellpadding=10 cellspacing=0>
<tr><td bgcolor=#ff0000>Cell</td><td>Two</td></tr>
</table>
</body></html>)";

TEST(HtmlViewLook, ButtonsTableAndHover) {
  auto view = MakeView(400, 300);
  std::vector<std::string> covered;
  view->OnHotSpotCovered = [&](const std::string& href) { covered.push_back(href); };
  view->LoadFromString(kLookPage);

  const QImage normal = Grab(*view);
  test::SaveOutput(normal, "html_look_normal.png");

  const QRect button = ColorBox(normal, QColor("#ccccff"));
  // An empty box means the colour was not found, and the pixel positions below would then make no
  // sense.
  ASSERT_FALSE(button.isEmpty());
  EXPECT_GT(button.width(), 30);
  EXPECT_GT(button.height(), 10);
  // Inside the button: its grey; the outer corner is cut by the radius.
  EXPECT_TRUE(Near(normal.pixel(button.left() + 3, button.center().y()), qRgb(0xcc, 0xcc, 0xff)));
  EXPECT_FALSE(Near(normal.pixel(button.topLeft()), qRgb(0xcc, 0xcc, 0xff)));
  // The box bounds the fill inside the border, so one pixel diagonally outwards lies in the open
  // corner and shows the page.
  EXPECT_TRUE(Near(normal.pixel(button.left() - 1, button.top() - 1), qRgb(255, 255, 255)));

  // The cell: red with its padding around the text, framed by the cell border.
  const QRect cell = ColorBox(normal, QColor("#ff0000"));
  ASSERT_FALSE(cell.isEmpty());
  // 20 is the cell padding of 10 above and below; 10 more is the least a line of text must add.
  EXPECT_GT(cell.height(), 20 + 10);
  EXPECT_TRUE(Near(normal.pixel(cell.left() + 3, cell.top() + 3), qRgb(255, 0, 0)));
  // One pixel to the left stands the border, which is neither the cell's red nor the page's white,
  // so it takes two checks.
  EXPECT_FALSE(Near(normal.pixel(cell.left() - 1, cell.center().y()), qRgb(255, 0, 0)));
  EXPECT_FALSE(Near(normal.pixel(cell.left() - 1, cell.center().y()), qRgb(255, 255, 255)));
  // Outside everything: the default background.
  EXPECT_TRUE(Near(normal.pixel(normal.width() - 5, normal.height() - 5), qRgb(255, 255, 255)));

  // Moving onto the link must both restyle it and report its address through the hook.
  test::MoveTo(*view, button.center());
  const QImage hovered = Grab(*view);
  test::SaveOutput(hovered, "html_look_hover.png");
  EXPECT_TRUE(Near(hovered.pixel(button.left() + 3, button.center().y()), qRgb(0x7e, 0xb5, 0x41)));
  ASSERT_FALSE(covered.empty());
  EXPECT_EQ(covered.back(), "cmd:go");

  // Leaving a link is reported too, with an empty address, and the normal colour comes back.
  test::MoveTo(*view, QPoint(390, 290));
  EXPECT_EQ(covered.back(), "");
  EXPECT_TRUE(
      Near(Grab(*view).pixel(button.left() + 3, button.center().y()), qRgb(0xcc, 0xcc, 0xff)));
}

// The a:hover rule restyles the link and what is inside it. The image's size comes from
// attributes, its colour from a style attribute and the green from a font tag, and all of them
// must outlast that restyling.
TEST(HtmlViewLook, AttributeStylesSurviveHover) {
  auto view = MakeView(400, 200);
  view->LoadFromString(
      "<html><head><style>a:hover { color:red; }</style></head><body><p><a href=\"x:1\">"
      "<img src=\"none\" width=80 height=40 style=\"background-color:#8888ff\"> link "
      "<font color=#00ff00 size=+2>green</font></a></p></body></html>");
  const QImage before = Grab(*view);
  const QRect image = ColorBox(before, QColor("#8888ff"));
  // The image has no picture to show, so its background fills the whole 80 by 40 box.
  ASSERT_EQ(image.size(), QSize(80, 40));
  test::MoveTo(*view, image.center());
  const QImage after = Grab(*view);
  EXPECT_EQ(ColorBox(after, QColor("#8888ff")), image);
  EXPECT_FALSE(ColorBox(after, QColor("#00ff00")).isEmpty());
}

// A page in the course pages' own styles: buttons, square icon buttons, a
// toggle switch, lists, fonts and a table. Its picture is kept for a look.
TEST(HtmlViewLook, CoursePageStyles) {
  QFile file(ORV_TEST_SOURCE_DIR "/course_page.html");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  auto view = MakeView(700, 500);
  // The margins are set before the load so that the page is laid out with them.
  view->SetMarginWidth(25);
  view->SetMarginHeight(20);
  view->LoadFromString(file.readAll().toStdString());
  const QImage image = Grab(*view);
  test::SaveOutput(image, "html_course_page.png");
  for (const char* color : {"#e56e21", "#4cc417", "#44ee40", "#ddeeff"}) {
    EXPECT_FALSE(ColorBox(image, QColor(color)).isEmpty()) << color;
  }
}

// The addresses have unusual schemes, capitals, a space and several colons. They are commands to
// the owner and not web addresses, so any escaping or normalising would change their meaning.
TEST(HtmlViewLinks, HrefsReachTheClickHandlerByteForByte) {
  const std::vector<std::string> hrefs = {"CMD_DEL_TUNING:", "wiz:trainer@12",
                                          "cmd:rating.rating=4", "explore_dir:a b",
                                          "kva:drills.Drill:3101"};
  // One background colour for each link, so that each can be found in the picture by itself.
  const std::vector<QColor> colors = {QColor("#ff0001"), QColor("#00ff02"), QColor("#0003ff"),
                                      QColor("#ff04ff"), QColor("#05ffff")};
  std::string page = "<html><body>";
  for (size_t i = 0; i < hrefs.size(); ++i) {
    page += "<p><a href=\"" + hrefs[i] +
            "\" style=\"background-color:" + colors[i].name().toStdString() + "\">link number " +
            std::to_string(i) + "</a></p>";
  }
  page += "</body></html>";

  auto view = MakeView(500, 400);
  std::vector<std::string> clicked;
  view->OnHotSpotClick = [&](const std::string& href, bool& handled) {
    clicked.push_back(href);
    handled = true;
  };
  view->LoadFromString(page);
  const QImage image = Grab(*view);
  for (size_t i = 0; i < hrefs.size(); ++i) {
    const QRect box = ColorBox(image, colors[i]);
    ASSERT_FALSE(box.isEmpty()) << i;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    // Exactly one call for each click: after the third link the list holds three entries.
    ASSERT_EQ(clicked.size(), i + 1);
    EXPECT_EQ(clicked.back(), hrefs[i]);
    // Beside the link on the same line: nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(480, box.center().y()));
    // The paragraph reaches to x = 480 but the link's words do not, so the count stays the same.
    EXPECT_EQ(clicked.size(), i + 1);
  }
}

// Tab walks the page's links in document order, each marked and in sight,
// before the focus leaves the view; Shift+Tab walks back; Enter and Space
// follow the link marked. A link broken over two lines is marked on both.
TEST(HtmlViewLinks, TabWalksTheLinksAndEnterFollowsTheMarkedOne) {
  // The anchor has a name but no href, so it is no stop for Tab and LinkCount() gives 2.
  std::string page =
      "<html><body><p><a href=\"first\">first link</a> text <a name=\"x\">no link</a></p>";
  // Forty lines push the second link far below the view's 200 pixels, so reaching it needs
  // scrolling.
  for (int i = 0; i < 40; ++i) page += "<p>line " + std::to_string(i) + "</p>";
  page += "<p style=\"width:120px\"><a href=\"far\">a link far down that breaks into lines</a></p>";
  page += "</body></html>";
  QWidget window;
  window.resize(320, 260);
  // Qt's default Tab order is the order in which widgets are created: before, the view, after.
  auto* before = new QPushButton("before", &window);
  auto* view = new HtmlView(&window);
  view->setGeometry(0, 30, 320, 200);
  auto* after = new QPushButton("after", &window);
  after->move(0, 232);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  std::vector<std::string> followed;
  view->OnHotSpotClick = [&](const std::string& href, bool& handled) {
    followed.push_back(href);
    handled = true;
  };
  view->LoadFromString(page);
  ASSERT_EQ(view->LinkCount(), 2);

  // The key goes to whichever widget has the focus, as a real one would, so something must have
  // it. Qt reports Shift+Tab as Key_Backtab.
  const auto tab = [](bool forward) {
    QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
  };
  // A link has one box for each line it covers, and all must lie inside the viewport. With no link
  // marked the answer is false, not true by default.
  const auto in_sight = [&] {
    for (const QRect& line : view->FocusedLinkBoxes())
      if (!view->viewport()->rect().contains(line)) return false;
    return !view->FocusedLinkBoxes().empty();
  };
  before->setFocus(Qt::TabFocusReason);
  tab(true);
  ASSERT_TRUE(view->hasFocus());
  EXPECT_EQ(view->FocusedHref(), "first");
  EXPECT_TRUE(in_sight());
  // Kept for the end of the test, to compare with the same page without a mark.
  const QImage first_marked = test::Grab(*view);
  tab(true);
  EXPECT_EQ(view->FocusedHref(), "far");
  EXPECT_TRUE(in_sight()) << "scrolled to the link";
  EXPECT_GE(view->FocusedLinkBoxes().size(), 2u) << "one mark a line";
  QTest::keyClick(view, Qt::Key_Return);
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(followed, (std::vector<std::string>{"far", "far"}));
  tab(true);
  EXPECT_TRUE(after->hasFocus()) << "past the last link the focus moves on";
  // -1 stands for no marked link.
  EXPECT_EQ(view->FocusedLink(), -1);
  tab(false);
  EXPECT_EQ(view->FocusedHref(), "far") << "Shift+Tab comes back to the last link";
  tab(false);
  EXPECT_EQ(view->FocusedHref(), "first");
  tab(false);
  EXPECT_TRUE(before->hasFocus());

  // The mark shows only while the keyboard is on the link.
  view->SetVScrollPos(0);
  // The page is put back to its top first; left at the far link, the pictures would differ by the
  // scrolling alone.
  EXPECT_NE(test::Grab(*view), first_marked);
  // A click puts no mark.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(300, 5));
  EXPECT_EQ(view->FocusedLink(), -1);
}

// The keyboard's way through a page: a button before the view, the view, a
// button after it, in one window; keys go where the focus is.
class HtmlViewKeysTest : public ::testing::Test {
 protected:
  // Creates the widgets in the order Tab should visit them. Focus works only in an active window,
  // so the wait for activation has to come before any test sets it; if it fails, the test body is
  // not run.
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window_);
    before_ = new QPushButton("before", &window_);
    view_ = new HtmlView(&window_);
    after_ = new QPushButton("after", &window_);
    // The casts give the list one element type; pointers to three different classes would not
    // deduce.
    for (QWidget* widget : {static_cast<QWidget*>(before_), static_cast<QWidget*>(view_),
                            static_cast<QWidget*>(after_)})
      layout->addWidget(widget);
    view_->setMinimumHeight(150);
    window_.resize(400, 250);
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    view_->OnHotSpotClick = [this](const std::string& href, bool& handled) {
      followed_.push_back(href);
      handled = true;
    };
  }
  // Looks up the focused widget anew for each key. After Tab has moved the focus, the next key
  // therefore goes to the new widget, and a test can walk through the window by repeated calls.
  static void Press(int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  }
  QImage Look() { return test::Grab(*view_); }

  // The window is the Qt parent of the three widgets and deletes them, so the pointers below need
  // no cleanup.
  QWidget window_;
  QPushButton* before_ = nullptr;
  HtmlView* view_ = nullptr;
  QPushButton* after_ = nullptr;
  std::vector<std::string> followed_;
};

// Three links, the last one far below the view's height.
const char* const kKeysPage =
    "<html><body><p><a href=\"x:one\">one</a> and <a href=\"x:two\">two</a>"
    "<p style=\"height:600px\">a tall paragraph<p><a href=\"x:three\">three</a></body></html>";

// Walks forward over three links and out to the button behind, then back in and out at the front.
// Entering by Tab starts at the first link and entering by Shift+Tab at the last, so the direction
// decides the first stop.
TEST_F(HtmlViewKeysTest, TabWalksTheLinksBetweenTheWidgetsAroundTheView) {
  view_->LoadFromString(kKeysPage);
  before_->setFocus(Qt::OtherFocusReason);
  Press(Qt::Key_Tab);
  ASSERT_TRUE(view_->hasFocus());
  EXPECT_EQ(view_->FocusedHref(), "x:one");
  Press(Qt::Key_Tab);
  EXPECT_EQ(view_->FocusedHref(), "x:two");
  Press(Qt::Key_Tab);
  EXPECT_EQ(view_->FocusedHref(), "x:three");
  // The link below brought into sight.
  const QRect three = view_->FocusedLinkRect();
  // The paragraph of 600 pixels puts the third link out of sight at first, so marking it must have
  // scrolled the page.
  EXPECT_GT(view_->VScrollPos(), 0);
  EXPECT_TRUE(view_->viewport()->rect().contains(three)) << three.y() << " " << three.height();
  Press(Qt::Key_Tab);
  EXPECT_TRUE(after_->hasFocus());
  EXPECT_EQ(view_->FocusedHref(), "");
  // Back in from behind: the last link first.
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(view_->hasFocus());
  EXPECT_EQ(view_->FocusedHref(), "x:three");
  // From the third link over the second to the first.
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(view_->FocusedHref(), "x:one");
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(before_->hasFocus());
  // Walking over links only marks them; following one takes a key of its own.
  EXPECT_TRUE(followed_.empty());
}

// A control laid over the view's right half: Tab passes by the links that
// stand wholly under it, also one it brings into sight from below; hidden,
// it covers nothing and every link is a stop again.
TEST_F(HtmlViewKeysTest, TabPassesByTheLinksUnderTheCover) {
  // One link on the left and two on the right, the last of them below the view's height. The cover
  // takes the right half, so both right-aligned links end up wholly under it.
  view_->LoadFromString(
      "<html><body><p><a href=\"x:left\">left</a>"
      "<p style=\"text-align:right\"><a href=\"x:right\">right</a>"
      "<p style=\"height:600px\">a tall paragraph"
      "<p style=\"text-align:right\"><a href=\"x:far\">far</a></body></html>");
  // The cover is a child of the window and not of the view, so the view learns of it only through
  // SetCover(). raise() puts it on top of the view.
  auto* cover = new QWidget(&window_);
  cover->setAutoFillBackground(true);
  cover->setGeometry(view_->x() + view_->width() / 2, view_->y(), view_->width() / 2,
                     view_->height());
  cover->raise();
  view_->SetCover(cover);
  struct Case {
    bool covered;
    std::vector<std::string> stops;
  };
  // The far link does not count as a stop while covered, although scrolling to it would bring it
  // into the viewport.
  const Case cases[] = {{true, {"x:left"}}, {false, {"x:left", "x:right", "x:far"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.covered ? "covered" : "uncovered");
    // The page is not loaded again between the cases, so the view has to notice by itself that the
    // cover was hidden.
    cover->setVisible(c.covered);
    view_->SetVScrollPos(0);
    before_->setFocus(Qt::OtherFocusReason);
    std::vector<std::string> forward;
    // Four presses are the most a correct walk needs, three links and the button. The limit of
    // five ends the loop if the focus gets stuck.
    for (int i = 0; i < 5 && !after_->hasFocus(); ++i) {
      Press(Qt::Key_Tab);
      // The press that leaves the view adds no stop.
      if (view_->hasFocus()) forward.push_back(view_->FocusedHref());
    }
    EXPECT_EQ(forward, c.stops);
    EXPECT_TRUE(after_->hasFocus());
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    // Coming back in must pass by covered links as well: x:left while covered, x:far when not.
    EXPECT_EQ(view_->FocusedHref(), c.stops.back()) << "Shift+Tab back in";
  }
}

TEST_F(HtmlViewKeysTest, EnterAndSpaceFollowTheMarkedLinkOnly) {
  view_->LoadFromString(kKeysPage);
  // A view without a marked link: Enter follows nothing.
  view_->setFocus(Qt::OtherFocusReason);
  // Focus given by other means than Tab marks no link, so there is nothing to follow.
  Press(Qt::Key_Return);
  EXPECT_TRUE(followed_.empty());
  // Qt sets KeypadModifier on the number pad's Enter, which must count as plain Enter. Control or
  // Alt makes a key a shortcut, which is not the link's to take.
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool follows;
  } cases[] = {{Qt::Key_Return, {}, true},
               {Qt::Key_Enter, Qt::KeypadModifier, true},
               {Qt::Key_Space, {}, true},
               {Qt::Key_Return, Qt::ControlModifier, false},
               {Qt::Key_Space, Qt::AltModifier, false},
               {Qt::Key_A, {}, false}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.key);
    followed_.clear();
    // Starts each case from the button before the view, so that two Tabs end at x:two whatever the
    // last key did.
    before_->setFocus(Qt::OtherFocusReason);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    ASSERT_EQ(view_->FocusedHref(), "x:two");
    // The key is the link's: a shortcut of the window does not take it.
    QKeyEvent ask(QEvent::ShortcutOverride, entry.key, entry.modifiers);
    // A new event counts as accepted, so it is ignored first; afterwards it is accepted only if
    // the view claims it. Qt then delivers a claimed key as a normal key press instead of trying
    // the window's shortcuts.
    ask.ignore();
    QCoreApplication::sendEvent(view_, &ask);
    EXPECT_EQ(ask.isAccepted(), entry.follows);
    Press(entry.key, entry.modifiers);
    EXPECT_EQ(followed_,
              entry.follows ? std::vector<std::string>{"x:two"} : std::vector<std::string>{});
  }
}

TEST_F(HtmlViewKeysTest, TheMarkedLinkIsFramedWhileTheViewHasTheKeyboard) {
  view_->LoadFromString(kKeysPage);
  before_->setFocus(Qt::OtherFocusReason);
  // Taken before the focus enters the view, so that the mark is the difference between the two
  // pictures.
  const QImage unmarked = Look();
  Press(Qt::Key_Tab);
  const QRect one = view_->FocusedLinkRect();
  ASSERT_FALSE(one.isEmpty());
  const QImage marked = Look();
  test::SaveOutput(marked, "html_keys_marked.png");
  // The frame stands just around the link's words, where nothing was drawn.
  int changed = 0;
  // Looks 3 pixels to each side of the link and 2 above and below. The cut with the picture's own
  // rectangle keeps pixel() within range.
  const QRect frame = one.adjusted(-3, -2, 3, 2).intersected(marked.rect());
  for (int y = frame.top(); y <= frame.bottom(); ++y)
    for (int x = frame.left(); x <= frame.right(); ++x)
      if (!one.contains(x, y) && marked.pixel(x, y) != unmarked.pixel(x, y)) ++changed;
  // Asks for half of a solid frame one pixel wide, so a dotted one passes too. Around a link of 20
  // by 16 the solid frame has 76 pixels and the least allowed is 36.
  EXPECT_GE(changed, one.width() + one.height()) << "a frame all round";
  // The keyboard elsewhere: no frame.
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(before_->hasFocus());
  // Equal to the last pixel: the frame leaves nothing behind when the focus goes.
  EXPECT_EQ(Look(), unmarked);
}

// Owners may load the same page again while the user is on a link. The focus stays in the view
// throughout, so the mark has to be found again in the new page or be dropped if its address is
// gone.
TEST_F(HtmlViewKeysTest, APageMadeAgainKeepsTheKeyboardOnItsLink) {
  view_->LoadFromString(kKeysPage);
  before_->setFocus(Qt::OtherFocusReason);
  Press(Qt::Key_Tab);
  Press(Qt::Key_Tab);
  ASSERT_EQ(view_->FocusedHref(), "x:two");
  view_->LoadFromString(kKeysPage);
  EXPECT_EQ(view_->FocusedHref(), "x:two");
  // A page without that link starts again at none.
  view_->LoadFromString("<p><a href=\"x:other\">other</a>");
  EXPECT_EQ(view_->FocusedHref(), "");
  // With no mark left, Tab begins at the first link of the new page.
  Press(Qt::Key_Tab);
  EXPECT_EQ(view_->FocusedHref(), "x:other");
}

// Assistive tools read where the keyboard stands inside the page: the marked
// link's address is the view's description, kept with a page made again,
// gone with the link and with the keyboard.
TEST_F(HtmlViewKeysTest, AssistiveToolsReadTheMarkedLinksAddress) {
  view_->LoadFromString(kKeysPage);
  // QString() compares equal to an empty string, so this holds for a null or an empty description.
  EXPECT_EQ(view_->accessibleDescription(), QString());
  before_->setFocus(Qt::OtherFocusReason);
  Press(Qt::Key_Tab);
  EXPECT_EQ(view_->accessibleDescription(), QStringLiteral("x:one"));
  Press(Qt::Key_Tab);
  EXPECT_EQ(view_->accessibleDescription(), QStringLiteral("x:two"));
  view_->LoadFromString(kKeysPage);
  EXPECT_EQ(view_->accessibleDescription(), QStringLiteral("x:two"));
  view_->LoadFromString("<p><a href=\"x:other\">other</a>");
  EXPECT_EQ(view_->accessibleDescription(), QString());
  Press(Qt::Key_Tab);
  EXPECT_EQ(view_->accessibleDescription(), QStringLiteral("x:other"));
  // The page has a single link, so this Tab leaves the view and the description must go with the
  // mark.
  Press(Qt::Key_Tab);
  ASSERT_TRUE(after_->hasFocus());
  EXPECT_EQ(view_->accessibleDescription(), QString());
}

// Without links the view still takes the focus once, so that the page can be reached by keyboard,
// and the next Tab moves on.
TEST_F(HtmlViewKeysTest, APageWithoutLinksIsOneStopOfTheWalk) {
  view_->LoadFromString("<p>no links here");
  before_->setFocus(Qt::OtherFocusReason);
  Press(Qt::Key_Tab);
  EXPECT_TRUE(view_->hasFocus());
  EXPECT_EQ(view_->FocusedHref(), "");
  view_->FocusFirstLink();  // nothing to mark
  EXPECT_EQ(view_->FocusedHref(), "");
  Press(Qt::Key_Tab);
  EXPECT_TRUE(after_->hasFocus());
}

TEST(HtmlViewImages, NamesReachTheRequestUnchangedOncePerLoad) {
  const std::vector<std::string> names = {"Sharp26x43#0000FF", "paint:kva.x", "stream=3",
                                          "appimages:dot?size=20;col_fill=RED"};
  std::string page = "<html><body>";
  // Each name stands twice on the page, yet the counts below must be 1: one request serves both
  // images.
  for (const auto& name : names) page += "<img src=\"" + name + "\"> <img src=\"" + name + "\">";
  page += "<p><img src=\"Bar:7;w=30\"></p></body></html>";

  auto view = MakeView();
  std::map<std::string, int> requests;
  view->OnImageRequest = [&](const std::string& name) {
    ++requests[name];
    // The Bar image has a colour and size of its own, so it can be found in the picture for the
    // mouse events.
    return name.starts_with("Bar:") ? test::PngBytes(30, 20, QColor("#ff0000"))
                                    : test::PngBytes(8, 8, QColor("#00ff00"));
  };
  std::vector<HtmlImageEvent> downs;
  std::vector<HtmlImageEvent> clicks;
  view->OnImageDown = [&](const HtmlImageEvent& e) { downs.push_back(e); };
  view->OnImageClick = [&](const HtmlImageEvent& e) { clicks.push_back(e); };
  view->LoadFromString(page);

  for (const auto& name : names) EXPECT_EQ(requests[name], 1) << name;
  // The names and the one Bar image, nothing else. A name altered on its way would show up here as
  // an extra entry.
  EXPECT_EQ(requests.size(), names.size() + 1);

  const QRect bar = ColorBox(Grab(*view), QColor("#ff0000"));
  ASSERT_EQ(bar.size(), QSize(30, 20));
  // The press alone reports the image as down, and the click follows only with the release. Both
  // work with the right button, and the modifiers are passed on.
  QTest::mousePress(view->viewport(), Qt::RightButton, Qt::ControlModifier, bar.center());
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].src, "Bar:7;w=30");
  EXPECT_EQ(downs[0].button, Qt::RightButton);
  EXPECT_EQ(downs[0].modifiers, Qt::ControlModifier);
  EXPECT_EQ(QPoint(downs[0].x, downs[0].y), bar.center());
  QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::ControlModifier, bar.center());
  EXPECT_EQ(clicks.size(), 1u);

  view->LoadFromString(page);
  // Images are shared within one load only; loading the page again asks for them once more.
  EXPECT_EQ(requests["paint:kva.x"], 2);
}

TEST(HtmlViewImages, MissingImageIsAnEmptyBox) {
  auto view = MakeView();
  view->OnImageRequest = [](const std::string&) { return QByteArray(); };
  view->LoadFromString(
      "<html><body><img src=\"nothing\" width=40 height=30 style=\"background-color:#ff0000\">"
      "</body></html>");
  // Empty bytes mean no image, but the size from the attributes is kept and the background shows
  // through it.
  EXPECT_EQ(ColorBox(Grab(*view), QColor("#ff0000")).size(), QSize(40, 30));
}

TEST(HtmlViewImages, SvgImagesAreDrawn) {
  auto view = MakeView();
  view->OnImageRequest = [](const std::string&) {
    return QByteArray(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
        "<rect width=\"20\" height=\"10\" fill=\"#0000ff\"/></svg>");
  };
  view->LoadFromString("<p><img src=\"icon.svg\"></p>");
  // The tag gives no size, so the 20 by 10 must come from the SVG itself.
  EXPECT_EQ(ColorBox(Grab(*view), QColor("#0000ff")).size(), QSize(20, 10));
}

TEST(HtmlViewPanels, CreatedAfterLoadRemovedBeforeTheNext) {
  auto view = MakeView();
  std::vector<std::string> events;
  std::map<std::string, QWidget*> panels;
  // Records both hooks in one list, since the order between creating and removing is what the test
  // checks.
  view->OnPanelCreated = [&](const std::string& name, QWidget* panel) {
    events.push_back("created " + name);
    panels[name] = panel;
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parentWidget(), view->viewport());
  };
  view->OnPanelRemoved = [&](const std::string& name, QWidget*) {
    events.push_back("removed " + name);
  };
  view->LoadFromString(
      "<html><body><p>Charts</p><panel name=\"a\" width=120 height=60></panel>"
      "<p><panel name=\"demo1\" style=\"width:200px;height:80px\"></panel></p></body></html>");
  // The hooks have run by the time LoadFromString returns, in document order. One panel takes its
  // size from attributes, the other from its style.
  EXPECT_EQ(events, (std::vector<std::string>{"created a", "created demo1"}));
  EXPECT_EQ(panels["a"]->size(), QSize(120, 60));
  EXPECT_EQ(panels["demo1"]->size(), QSize(200, 80));
  EXPECT_TRUE(panels["demo1"]->isVisible());
  // The first panel is 60 high, so its last row is y + 59 and the second must start below it.
  EXPECT_GT(panels["demo1"]->y(), panels["a"]->y() + 59);

  // Scrolling moves the panels with the page.
  view->LoadFromString(
      "<html><body><div style=\"height:2000px\">tall</div><panel name=\"low\" width=50 "
      "height=50></panel></body></html>");
  // Panels are real widgets and not part of the painted page, so scrolling has to move them: down
  // by 100 in the page puts them 100 higher in the viewport.
  const int y = panels["low"]->y();
  view->SetVScrollPos(100);
  EXPECT_EQ(panels["low"]->y(), y - 100);

  view->Clear();
  // The second load removed the old panels before it created the new one, and Clear() removes
  // without creating.
  EXPECT_EQ(events, (std::vector<std::string>{"created a", "created demo1", "removed a",
                                              "removed demo1", "created low", "removed low"}));
}

// A cell's height is the least it takes: content taller than it makes its
// row taller instead of running over the rows below; a short one keeps it.
TEST(HtmlViewLayout, ACellsHeightIsTheLeastItTakes) {
  auto view = test::MakeView(400, 300);
  // A large font makes four lines outgrow the 100 asked for: at a size of 32 they come to 128 or
  // more.
  view->SetDefFontSize(32);
  struct Case {
    const char* content;
    bool taller;
  };
  // The link is the last line of the tall content, so a cell that contains the link contains
  // everything above it too.
  const Case cases[] = {{"a<br>b<br>c<br><a href=x>d</a>", true}, {"a", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    view->LoadFromString(
        std::string("<table cellspacing=0 cellpadding=4 width=100%>"
                    "<tr valign=center height=\"100\"><td valign=center height=\"100\">") +
        c.content + "</td></tr><tr><td>next row</td></tr></table>");
    const std::vector<QRect> cells = view->ElementBoxes("td");
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_GE(cells[0].height(), 100);
    // Neither case may let the first row run into the second.
    EXPECT_LE(cells[0].bottom(), cells[1].top());
    if (c.taller) {
      const std::vector<QRect> links = view->ElementBoxes("a");
      ASSERT_EQ(links.size(), 1u);
      EXPECT_GT(cells[0].height(), 100);
      EXPECT_TRUE(cells[0].contains(links[0]));
      EXPECT_LE(links[0].bottom(), cells[1].top());
    } else {
      // The 8 allows for the cell padding of 4 above and below being added to the height of 100.
      EXPECT_LE(cells[0].height(), 100 + 8);
    }
  }
}

TEST(HtmlViewScroll, AnchorsAndScrollRange) {
  auto view = MakeView(400, 300);
  view->LoadFromString(
      "<html><body><div style=\"height:1000px\">top</div><a name=\"here\">Here</a>"
      "<div style=\"height:1000px\"></div><p id=\"there\">There</p></body></html>");
  // Two blocks of 1000 less the view's height of about 300 leave 1700, and the lines of text add
  // some more.
  EXPECT_GT(view->VScrollMax(), 1700);
  EXPECT_EQ(view->VScrollPos(), 0);
  ASSERT_TRUE(view->ScrollToAnchor("here"));
  // The anchor stands right after the first block, so its place is 1000 plus the top margin, give
  // or take rounding.
  EXPECT_NEAR(view->VScrollPos(), 1000 + view->MarginHeight(), 2);
  ASSERT_TRUE(view->ScrollToAnchor("there"));
  // Less than a view's height follows this anchor, so it cannot be brought to the top.
  EXPECT_EQ(view->VScrollPos(), view->VScrollMax());  // the end of the page comes first
  EXPECT_FALSE(view->ScrollToAnchor("nowhere"));
}

TEST(HtmlViewSource, KeptAsGivenAndDefaultsApply) {
  auto view = MakeView(300, 200);
  // Set before the load, for a page that names no colours itself.
  view->SetDefBackground(QColor("#102030"));
  view->SetDefFontColor(QColor("#f0f0f0"));
  const std::string page = "<p>Plain <b>text</b></p>";
  view->LoadFromString(page);
  EXPECT_EQ(view->DocumentSource(), page);
  const QImage image = Grab(*view);
  // A point near the lower right corner, far from the text, shows the bare background.
  EXPECT_TRUE(Near(image.pixel(290, 190), qRgb(0x10, 0x20, 0x30)));
  EXPECT_FALSE(ColorBox(image, QColor("#f0f0f0")).isEmpty());
  view->Clear();
  EXPECT_EQ(view->DocumentSource(), "");
}

TEST(HtmlViewSource, OddInputLoadsWithoutHarm) {
  auto view = MakeView(300, 200);
  view->OnImageRequest = [](const std::string&) { return QByteArray("not an image"); };
  // Unclosed tags, missing or empty attributes, sizes of zero and below, and controls without
  // names. Each page is loaded, painted, hovered and clicked, as trouble may only show when the
  // layout is used.
  for (const char* page :
       {"", "<", "<table><td>", "<panel>", "<select></select>", "<textarea>", "<img src=\"\">",
        "<img src=\"x\">", "<font size=abc face=>x</font>", "<hr size=0 width=0>",
        "<ol><li>a<ol><li>b</ol></ol>", "<div style=\"width:-5px\">", "<a href>",
        "<form><input type=radio><input type=checkbox></form>"}) {
    SCOPED_TRACE(page);
    view->LoadFromString(page);
    // The source is returned as it was given, not as the parser repaired it.
    EXPECT_EQ(view->DocumentSource(), page);
    EXPECT_EQ(Grab(*view).size(), view->viewport()->size());
    test::MoveTo(*view, QPoint(10, 10));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
  }
  // The view is still whole: a plain page afterwards shows its link and takes a click.
  std::vector<std::string> clicked;
  // Set only after the loop, so clicks on the odd pages are not counted.
  view->OnHotSpotClick = [&](const std::string& href, bool& handled) {
    clicked.push_back(href);
    handled = true;
  };
  view->LoadFromString("<p><a href=\"x:after\" style=\"background-color:#ff0001\">after</a></p>");
  const QRect box = ColorBox(Grab(*view), QColor(0xff, 0x00, 0x01));
  ASSERT_FALSE(box.isEmpty());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_EQ(clicked, std::vector<std::string>{"x:after"});
}

// Owners rebuild their page from inside the hooks.
TEST(HtmlViewLinks, HooksMayLoadAnotherPage) {
  // Each hook replaces the page while the view is still handling the event that came from it.
  // After a hook returns, the view must not rely on elements of the old page, which may be gone.
  auto view = MakeView(300, 200);
  const std::string page =
      "<p><a href=\"x:1\" style=\"background-color:#ff0001\"><img src=\"i\" width=30 "
      "height=20>link</a></p><form><input type=submit name=s value=Go></form>";
  // Counts reloads made by hooks; the first load below does not go through reload().
  int loads = 0;
  auto reload = [&] {
    ++loads;
    view->LoadFromString(page);
  };
  view->OnImageRequest = [](const std::string&) { return test::PngBytes(30, 20, Qt::red); };
  view->OnHotSpotCovered = [&](const std::string&) { reload(); };
  view->OnImageOver = [&](const HtmlImageEvent&) { reload(); };
  view->OnImageDown = [&](const HtmlImageEvent&) { reload(); };
  view->OnImageClick = [&](const HtmlImageEvent&) { reload(); };
  view->OnMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { reload(); };
  view->OnHotSpotClick = [&](const std::string&, bool& handled) {
    handled = true;
    reload();
  };
  view->OnFormSubmit = [&](const HtmlFormSubmit&) { reload(); };
  view->LoadFromString(page);
  // Found by the red of the image and not by the link's background, so that the mouse meets both
  // the image and the link around it.
  const QRect image = ColorBox(Grab(*view), QColor("#ff0000"));
  ASSERT_FALSE(image.isEmpty());
  test::MoveTo(*view, image.center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, image.center());
  test::MoveTo(*view, QPoint(290, 190));
  for (auto* button : view->viewport()->findChildren<QPushButton*>()) {
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Submits are handed over by the event loop, so without this the last reload would be missing
  // from the count.
  QCoreApplication::processEvents();
  // A lower bound and not an exact number, since it stays open which click hooks still run once
  // the page under the pressed button was replaced.
  EXPECT_GE(loads, 5);  // covered, over, mouse down, image down, submit
}

TEST(HtmlViewCommands, PostedCommandsReachTheOwnerHook) {
  HtmlView view;
  std::vector<std::pair<int64_t, int64_t>> received;
  view.OnCommand = [&](int64_t code, int64_t param) { received.emplace_back(code, param); };
  PostCommand(&view, 234, 0);
  PostCommand(&view, 15, 7);
  // Posting only queues a command, so the hook must not run inside PostCommand(). The event loop
  // then delivers both, in the order they were posted.
  EXPECT_TRUE(received.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(received, (std::vector<std::pair<int64_t, int64_t>>{{234, 0}, {15, 7}}));
}

}  // namespace
}  // namespace orv
