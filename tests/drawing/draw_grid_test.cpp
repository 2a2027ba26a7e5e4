/*
 * Drives a list grid through calls, mouse, keys and wheel, and checks which row ends up selected,
 * which clicks are reported and what colours are painted. The fixture holds a window, a grid
 * inside it and a hand-set clock; the grid's click handler appends to vectors that the tests read.
 * Clicks are delivered from the event loop, so a test runs test::RunLoopTurns() before it looks
 * for them. Mouse and key input goes through the window's handle, which is fetched in Show().
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <memory>
#include <vector>

#include "drawing/DrawGrid.h"
#include "drawing/NumberSpinner.h"
#include "foundation/Clock.h"
#include "foundation/xml/XmlNode.h"
#include "tests/drawing/ListTestSupport.h"

namespace orv {
namespace {

// A list of rows named by letters, painted plainly, with every delivered
// click recorded as (index, double).
class DrawGridTest : public testing::Test {
 protected:
  void SetUp() override {
    window_.resize(260, 200);
    grid_ = new TOrvDrawGrid(&window_);
    grid_->setGeometry(10, 10, 200, 120);  // five rows of 24 pixels
    // DrawNode can be null, as for rows loaded by count alone; the row number is then drawn in
    // place of a title.
    grid_->OnItemDraw = [](TAppDrawGrid* g) {
      g->FillItemBackground(clDefault);
      g->DrawItemText(g->DrawNode ? g->GetItemText(g->DrawNode) : std::to_string(g->DrawRow), 4,
                      clDefault, 0);
    };
    // The double flag is copied while the handler runs, because ClickIsDouble is false again once
    // a double click has been delivered.
    grid_->OnItemClick = [this](TAppDrawGrid* g) {
      clicks_.push_back({g->ClickIndex, g->ClickIsDouble});
      clickNodes_.push_back(g->ClickNode());
    };
  }
  // A failed ASSERT leaves only Show(), not the calling test, and handle_ then stays null.
  void Show() {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    handle_ = window_.windowHandle();
  }
  // Gives the middle of a row in window coordinates, since events are sent to the window.
  // Unscrolled, row 2 is 2 * 24 + 12 = 60 pixels down the viewport, then shifted by the grid's
  // place in the window. The 12 suits 24-pixel rows only, and the scroll value is taken as pixels.
  QPoint RowPoint(int row) const {
    int y = row * grid_->ItemHeight() - grid_->verticalScrollBar()->value() + 12;
    return grid_->viewport()->mapTo(&window_, QPoint(40, y));
  }
  // Builds one item per letter, each with a title child, so "abc" gives three rows. The caller
  // owns the list and must keep it alive for as long as it uses the nodes.
  std::unique_ptr<TXMLNode> MakeList(const char* letters) {
    auto list = std::make_unique<TXMLNode>("list");
    for (const char* p = letters; *p; ++p)
      list->AddChild("item")->AddChildWithText("title", std::string(1, *p));
    return list;
  }

  struct Click {
    int index;
    bool isDouble;
    bool operator==(const Click&) const = default;
  };
  // Members are destroyed in reverse order, so the clock is in place before the window and grid
  // exist and outlives both. scoped_ refers to clock_ and has to follow it.
  ManualClock clock_;
  ScopedClock scoped_{clock_};
  QWidget window_;
  // Owned by window_ through Qt's parent link, so the fixture does not delete it.
  TOrvDrawGrid* grid_ = nullptr;
  QWindow* handle_ = nullptr;
  std::vector<Click> clicks_;
  // Runs parallel to clicks_: the same index means the same click.
  std::vector<TXMLNode*> clickNodes_;
};

TEST_F(DrawGridTest, SteppingPassesOverSeparatorRows) {
  // Rows 0 and 2 are separators, which leaves 1 and 3. A step up from 3 passes 2 and lands on 1,
  // and row 1 has nothing before it although row 0 exists.
  grid_->SeparatorRows = ",0,2,";
  grid_->Load(4, 3);
  EXPECT_EQ(grid_->GetItemIndex(), 3);
  EXPECT_TRUE(grid_->SelectPrior());
  EXPECT_EQ(grid_->GetItemIndex(), 1);
  EXPECT_FALSE(grid_->HasPrior());
  EXPECT_FALSE(grid_->SelectPrior());
  EXPECT_EQ(grid_->GetItemIndex(), 1);
  EXPECT_TRUE(grid_->SelectNext());
  EXPECT_EQ(grid_->GetItemIndex(), 3);
  EXPECT_FALSE(grid_->HasNext());

  // With nothing selected the search begins at the top: row 0 is a separator, so row 1 is taken.
  grid_->Load(4, -1);
  EXPECT_TRUE(grid_->SelectNext());
  EXPECT_EQ(grid_->GetItemIndex(), 1);
  grid_->SetItemIndex(2);  // a separator: steps on in the direction asked
  EXPECT_EQ(grid_->GetItemIndex(), 3);
  // From row 3 this is a move upwards, but no row lies above 0, so the selection ends on row 1
  // rather than on the separator.
  grid_->SetItemIndex(0);
  EXPECT_EQ(grid_->GetItemIndex(), 1);

  grid_->SeparatorRows = ",3,";
  grid_->Load(4, 2);
  EXPECT_FALSE(grid_->HasNext());  // only a separator lies ahead
  grid_->Load(1, 0);
  EXPECT_FALSE(grid_->SelectNext());
  EXPECT_FALSE(grid_->SelectPrior());
}

TEST_F(DrawGridTest, AButtonHeldOverThreeSecondsDoesNotStepOffASeparator) {
  grid_->SeparatorRows = ",2,";
  grid_->Load(5, 1);
  // The limit is measured from MouseDownTime. At 3001 ms the request for separator row 2 leaves
  // the selection on 1; at exactly 3000 ms it still steps on to 3.
  grid_->MouseDownTime = GetTickCount64();
  clock_.Advance(3001);
  grid_->SetItemIndex(2);
  EXPECT_EQ(grid_->GetItemIndex(), 1);
  clock_.SetTick(grid_->MouseDownTime + 3000);
  grid_->SetItemIndex(2);
  EXPECT_EQ(grid_->GetItemIndex(), 3);
}

TEST_F(DrawGridTest, SeparatorRowsAreWholeNumbersInCommas) {
  grid_->SeparatorRows = ",0,5,";
  EXPECT_TRUE(grid_->IsSeparator(0));
  EXPECT_TRUE(grid_->IsSeparator(5));
  // A plain substring search for 5 would not do, nor may 50 match because it begins with 5.
  EXPECT_FALSE(grid_->IsSeparator(50));
  EXPECT_FALSE(grid_->HasSeparatorIn(1, 4));
  EXPECT_TRUE(grid_->HasSeparatorIn(4, 6));
  // A range whose first row is greater than its last is empty, even though row 5 is one of its
  // ends.
  EXPECT_FALSE(grid_->HasSeparatorIn(6, 5));
}

TEST_F(DrawGridTest, LoadSelectsOnlyRowsThatExistAndCentresThem) {
  grid_->Load(10, 12);
  EXPECT_EQ(grid_->GetItemIndex(), -1);
  EXPECT_FALSE(grid_->HasSelection());
  // The view holds five rows, so centring row 4 shows rows 2 to 6 and makes 2 the top row.
  grid_->Load(10, 4);
  EXPECT_EQ(grid_->GetItemIndex(), 4);
  EXPECT_EQ(grid_->TopRow(), 2);
  // Selecting a row through Load is not a click, so nothing may arrive even after the loop has
  // run.
  test::RunLoopTurns();
  EXPECT_TRUE(clicks_.empty());
}

TEST_F(DrawGridTest, ReloadKeepsTheSelectedNodeAfterAReorder) {
  auto list = MakeList("abcde");
  grid_->LoadItems(list.get(), 3);
  TXMLNode* d = list->GetChild(3);
  ASSERT_EQ(grid_->GetSelectedNode(), d);
  d->MoveToFirst();
  // An index of -2 asks the grid to keep the node it had selected: d has moved from row 3 to row
  // 0, and the index follows it.
  grid_->LoadItems(list.get(), -2);
  EXPECT_EQ(grid_->GetItemIndex(), 0);
  EXPECT_EQ(grid_->GetSelectedNode(), d);
  grid_->LoadItems(nullptr, -2);
  EXPECT_EQ(grid_->RowCount(), 0);
  EXPECT_EQ(grid_->GetSelectedNode(), nullptr);
}

TEST_F(DrawGridTest, ClicksArriveLateAndOnlyForTheLastChange) {
  auto list = MakeList("abcdef");
  grid_->LoadItems(list.get(), -1);
  grid_->SetItemIndex(1);
  grid_->SetItemIndex(3);
  EXPECT_TRUE(clicks_.empty());
  // One pass over the events is too short for the delayed click; it takes the further turns of
  // RunLoopTurns().
  QCoreApplication::processEvents();
  EXPECT_TRUE(clicks_.empty());  // still counting down
  test::RunLoopTurns();
  ASSERT_EQ(clicks_, (std::vector<Click>{{3, false}}));
  EXPECT_EQ(clickNodes_[0], list->GetChild(3));
}

TEST_F(DrawGridTest, AFreedNodeOrFreedListDropsThePendingClick) {
  auto list = MakeList("abcdef");
  auto other = MakeList("xy");
  grid_->LoadItems(list.get(), -1);
  grid_->SetItemIndex(2);
  list->DeleteChild(2);
  // The pending click was for row 2, whose node is gone, and the new list has only rows 0 and 1,
  // so there is nothing left to report.
  grid_->LoadItems(other.get(), -2);
  test::RunLoopTurns();
  EXPECT_TRUE(clicks_.empty());

  grid_->LoadItems(list.get(), -1);
  // One child was deleted above, so the list now has five rows and 4 is its last.
  grid_->SetItemIndex(4);
  list.reset();
  test::RunLoopTurns();
  EXPECT_TRUE(clicks_.empty());
  EXPECT_EQ(grid_->List(), nullptr);
  EXPECT_EQ(grid_->GetSelectedNode(), nullptr);
  Show();
  grid_->grab();  // painting over a freed list draws nothing and does not crash
}

TEST_F(DrawGridTest, ACurrentItemFiresAgainOnlyWithCtrlOrAsADoubleClick) {
  grid_->Load(6, -1);
  Show();
  QTest::mouseClick(handle_, Qt::LeftButton, Qt::NoModifier, RowPoint(2));
  test::RunLoopTurns();
  ASSERT_EQ(clicks_, (std::vector<Click>{{2, false}}));
  QTest::mouseClick(handle_, Qt::LeftButton, Qt::NoModifier, RowPoint(2));
  test::RunLoopTurns();
  EXPECT_EQ(clicks_.size(), 1u);

  // Ctrl is pressed as a key and also passed as the click's modifier, then let go before
  // RunLoopTurns(), so late delivery must not depend on the key still being down.
  QTest::keyPress(handle_, Qt::Key_Control, Qt::ControlModifier);
  QTest::mouseClick(handle_, Qt::LeftButton, Qt::ControlModifier, RowPoint(2));
  QTest::keyRelease(handle_, Qt::Key_Control, Qt::NoModifier);
  test::RunLoopTurns();
  EXPECT_EQ(clicks_.size(), 2u);

  QTest::mouseDClick(handle_, Qt::LeftButton, Qt::NoModifier, RowPoint(2));
  test::RunLoopTurns();
  // The double click adds a single entry, not one for each of its two presses.
  ASSERT_EQ(clicks_.size(), 3u);
  EXPECT_EQ(clicks_.back(), (Click{2, true}));
  EXPECT_FALSE(grid_->ClickIsDouble);
}

TEST_F(DrawGridTest, KeysAndClicksStepOverSectionRows) {
  grid_->SeparatorRows = ",0,3,";
  grid_->Load(8, -1);
  Show();
  grid_->setFocus();
  QTest::mouseClick(handle_, Qt::LeftButton, Qt::NoModifier, RowPoint(3));
  test::RunLoopTurns();
  EXPECT_TRUE(clicks_.empty());  // a section row cannot be clicked
  // The loop is not run between this click and the key, so the grid sees row 2 and then row 4 (3
  // is a section) before the click is delivered.
  QTest::mouseClick(handle_, Qt::LeftButton, Qt::NoModifier, RowPoint(2));
  QTest::keyClick(handle_, Qt::Key_Down);
  test::RunLoopTurns();
  EXPECT_EQ(grid_->GetItemIndex(), 4);
  ASSERT_EQ(clicks_, (std::vector<Click>{{4, false}}));  // the two changes gave one click
  QTest::keyClick(handle_, Qt::Key_Up);
  test::RunLoopTurns();
  EXPECT_EQ(grid_->GetItemIndex(), 2);
  // Home goes to the first row that can be selected, which is 1 because row 0 is a section.
  QTest::keyClick(handle_, Qt::Key_Home);
  test::RunLoopTurns();
  EXPECT_EQ(grid_->GetItemIndex(), 1);
  EXPECT_EQ(clicks_.size(), 3u);
}

TEST_F(DrawGridTest, AKeySelectsTheCurrentRowWhenNothingIsSelected) {
  for (const int key : {Qt::Key_Home, Qt::Key_Down, Qt::Key_Up, Qt::Key_End}) {
    SCOPED_TRACE(key);
    // The grid and the vector are reused for each key, so the clicks of the previous turn have to
    // go first.
    clicks_.clear();
    grid_->Load(1, -1);  // one row, the current one, and nothing selected
    Show();
    grid_->setFocus();
    QTest::keyClick(handle_, Qt::Key(key));
    test::RunLoopTurns();
    EXPECT_EQ(grid_->GetItemIndex(), 0);
    EXPECT_EQ(clicks_, (std::vector<Click>{{0, false}}));
    QTest::keyClick(handle_, Qt::Key(key));  // a row already selected is not clicked again
    test::RunLoopTurns();
    EXPECT_EQ(clicks_.size(), 1u);
  }
}

TEST_F(DrawGridTest, TheWheelPassesEveryFifthStep) {
  TAppDrawGrid* grid = new TAppDrawGrid(&window_);
  grid->setGeometry(0, 0, 100, 96);
  grid->Load(100, 0);
  QScrollBar* bar = grid->verticalScrollBar();
  // A delta of 120 is one wheel notch and a negative one scrolls down. sendEvent returns after the
  // event is handled, so the bar can be read at once.
  auto step = [&](int delta) {
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid->viewport(), &e);
  };
  for (int i = 0; i < 4; ++i) step(-120);
  EXPECT_EQ(bar->value(), 0);
  step(-120);
  int scrolled = bar->value();
  EXPECT_GT(scrolled, 0);
  // Three steps down, one up and three down make no run of five, so the bar stays put. The two
  // steps that follow bring the last run to five and it moves.
  for (int i = 0; i < 3; ++i) step(-120);
  step(120);  // another direction starts the count again
  for (int i = 0; i < 3; ++i) step(-120);
  EXPECT_EQ(bar->value(), scrolled);
  step(-120);
  step(-120);
  EXPECT_GT(bar->value(), scrolled);
  // This is the fixture's TOrvDrawGrid, not the local TAppDrawGrid that was scrolled above.
  EXPECT_EQ(grid_->WheelThreshold, 8);
}

TEST_F(DrawGridTest, AHotRowOnTheNormalColourIsTintedTowardsTheSelection) {
  grid_->Load(6, 0);
  // Entry 4 colours the hot row. While it equals the normal white, a tint is worked out instead: a
  // tenth of the way to blue takes red and green from 255 to 229.5, seen as 230. Once it differs,
  // it is used as it is.
  grid_->SetItemColor(4, 0xFFFFFF);
  Show();
  grid_->SetHoverIndex(2);
  grid_->grab();
  QImage image = grid_->viewport()->grab().toImage();
  // The point is 3 pixels into the row and far to the right, clear of the short row number.
  QColor hot = image.pixelColor(150, 2 * 24 + 3);
  EXPECT_EQ(hot, QColor(230, 230, 255));
  QColor selected = image.pixelColor(150, 3);
  EXPECT_EQ(selected, QColor(0, 0, 255));
  QColor normal = image.pixelColor(150, 3 * 24 + 3);
  EXPECT_EQ(normal, QColor(255, 255, 255));
  // TColor keeps red in the low byte, so 0x00FFFF is yellow, not cyan.
  grid_->SetItemColor(4, 0x00FFFF);
  grid_->grab();
  image = grid_->viewport()->grab().toImage();
  EXPECT_EQ(image.pixelColor(150, 2 * 24 + 3), QColor(255, 255, 0));
}

TEST_F(DrawGridTest, ThemeTakesTheSchemeListColours) {
  // SchemeGridColors is shared by the whole program and must be put back for later tests. The
  // checks are EXPECTs, which do not leave the test, so the restore is reached even when one
  // fails.
  auto saved = SchemeGridColors;
  SchemeGridColors = {0x404040, 0xFFFFFF, 0xFFFFFF, 0xD00000, 0xFF0000, 0xFFFFFF};
  grid_->ApplyTheme(1);
  EXPECT_TRUE(grid_->FixedColor());
  EXPECT_EQ(grid_->Colors[3], 0x404040u);
  EXPECT_EQ(grid_->Colors[9], 0xFFFFFFu);
  EXPECT_EQ(grid_->Colors[4], 0xD00000u);
  EXPECT_EQ(grid_->Colors[8], BlendColors(0x404040, 0xFFFFFF, 0.65));
  EXPECT_EQ(grid_->Color(), 0x404040u);
  auto table = grid_->Colors;
  // Restoring first means a table reread from the scheme would no longer match, provided the saved
  // colours differ. ApplyTheme(-1) only drops the fixed colour and keeps the table.
  SchemeGridColors = saved;
  grid_->ApplyTheme(-1);
  EXPECT_FALSE(grid_->FixedColor());
  EXPECT_EQ(grid_->Colors, table);

  grid_->ApplyTheme(1);
  grid_->SetColor(0x123456);
  // The work is posted, so the loop has to turn before the colour set by hand gives way to the
  // scheme's.
  grid_->PostApplyFixedColor();
  test::RunLoopTurns();
  grid_->SetFixedColor(false);
  EXPECT_EQ(grid_->Color(), SchemeGridColors[0]);
  SchemeGridColors = saved;
}

TEST_F(DrawGridTest, ItemColoursForTheProductLists) {
  grid_->Load(3, 1);
  grid_->DrawRow = 0;
  // Both are passed by reference and overwritten; text starts at a value none of the cases
  // expects, so a missed write would show.
  TColor bg = 0, text = 0x111111;
  grid_->GetItemColors(bg, text, 1, 2);
  EXPECT_EQ(bg, 0xFFF5F5u);
  EXPECT_EQ(text, 0x000000u);
  grid_->GetItemColors(bg, text, 2, 3);
  EXPECT_EQ(bg, 0x303030u);
  EXPECT_EQ(text, 0x808080u);
  // Row 1 is the selected one, so it gets the selection's blue and white.
  grid_->DrawRow = 1;
  grid_->GetItemColors(bg, text, 0, 0);
  EXPECT_EQ(bg, 0xFF0000u);
  EXPECT_EQ(text, 0xFFFFFFu);
}

TEST_F(DrawGridTest, ListStyleOneFollowsItsRows) {
  grid_->ListStyle = 1;
  grid_->Load(4, 0);
  grid_->ApplyFontSize(10);
  EXPECT_EQ(grid_->FontSize(), 12);
  EXPECT_GT(grid_->ItemHeight(), 10);
  // The grid's height now follows its rows, replacing the 120 pixels set by the fixture.
  EXPECT_EQ(grid_->height(), 4 * grid_->ItemHeight());
  grid_->ListStyle = 3;
  int h = grid_->ItemHeight();
  grid_->ApplyFontSize(30);
  EXPECT_EQ(grid_->ItemHeight(), h);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A course-style page side: an item list with section rows and two
// spinners, as a new user sees them.
TEST(ListsWindow, ACourseListAndSpinnersAsShown) {
  QWidget window;
  window.resize(320, 260);
  auto* grid = new TOrvDrawGrid(&window);
  grid->setGeometry(8, 8, 200, 192);
  auto list = std::make_unique<TXMLNode>("course");
  std::string separators = ",";
  const char* titles[] = {"Basics",       "Open strings", "First frets", "Chords",
                          "Power chords", "Barre chords", "Review",      "Final test"};
  for (int i = 0; i < 8; ++i) {
    list->AddChild("page")->AddChildWithText("title", titles[i]);
    // Gives ",0,3,6,": each number needs a comma on both sides, hence the leading one.
    if (i == 0 || i == 3 || i == 6) separators += std::to_string(i) + ",";
  }
  grid->SeparatorRows = separators;
  grid->OnItemDraw = [](TAppDrawGrid* g) {
    g->FillItemBackground(clDefault);
    bool section = g->IsSeparator(g->DrawRow);
    if (section) g->SetFontBold(true);
    g->DrawItemText((section ? "" : "    ") + g->GetItemText(g->DrawNode), 4, clDefault, 0);
  };
  std::vector<int> clicks;
  grid->OnItemClick = [&](TAppDrawGrid* g) { clicks.push_back(g->ClickIndex); };
  grid->ApplyTheme(1);
  grid->LoadItems(list.get(), 1);

  auto* number = new TNumberSpinner(&window);
  number->setGeometry(8, 206, 150, 22);
  number->SetCaption("Tempo {1}%");
  number->SetNumberMin(10);
  number->SetNumberMax(200);
  number->SetNumber(100);
  number->SetBorderLine(true);
  auto* note = new TNoteSpinner(&window);
  note->setGeometry(8, 232, 150, 22);
  note->SetCaption("Lowest note {1}");
  note->SetShowOctave(true);
  note->SetNote12(40);
  note->Increment(0);

  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  grid->setFocus();
  // Starting from row 1, the keys reach 2, then 4 (3 is a section), then 5. Running the loop after
  // each key keeps the three clicks from merging into one.
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(window.windowHandle(), Qt::Key_Down);
    test::RunLoopTurns();
  }
  EXPECT_EQ(clicks, (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(note->GetCaptionText(), "Lowest note F2");
  test::RunLoopTurns();
  window.grab();
  test::SaveWidgetPng(&window, "grid_and_spinners");
}

}  // namespace
}  // namespace orv
