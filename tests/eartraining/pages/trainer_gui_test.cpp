// The trainer display offscreen on the test exercise: its layout, the step
// strips, the level map, the pie and the daily chart, the graph view, the
// mouse rules and the score row. One picture per mode goes to the test
// output folder.

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cmath>

#include "drawing/Colors.h"
#include "eartraining/DailyStats.h"
#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/pages/CourseTrainerAdmin.h"
#include "eartraining/pages/TrainerGUI.h"
#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/ProcessState.h"
#include "shell/admin/OrvAppAdmin.h"
#include "tests/eartraining/support/EarTestSupport.h"
#include "tests/support/FakeShellAdmin.h"

namespace orv::test {
namespace {

// TColor holds blue in the high byte and red in the low one, so the tests below write red as
// 0x0000FF, blue as 0xFF0000 and orange as 0x00A5FF.
TColor At(const QImage& image, int x, int y) {
  return FromQColor(image.pixelColor(x, y));
}

// The pictures are for people to look at; no test here reads one back.
void SavePicture(const QImage& image, const std::string& name) {
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  image.save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
}

// Halves with integer division, so the point may lie half a pixel off the true centre.
QPoint Centre(const TRect& r) {
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The test exercise with a course administrator over a temporary user folder,
// its display shown offscreen in a host widget, on a manual clock.
struct DisplayTest : ::testing::Test {
  // By default the exercise has two lines of three steps each, which the strip tests rely on.
  DisplayTest() : DisplayTest(ChainedLines(2, 3)) {}
  // The two process-wide flags are saved before the body changes them, and the destructor puts
  // them back so that later tests see the old values. Members are initialised in the order of
  // their declaration, so the clock exists before the scoped clock takes it.
  explicit DisplayTest(TTestExercise::Declaration declare)
      : starting(AppStartingFlag), developer(IsDeveloperMode()), scoped(clock) {
    AppStartingFlag = false;
    SetDeveloperMode(false);
    // The exercise gets plain pointers to the fixture's history, synth and course administrator,
    // so it must be destroyed before them.
    exercise = MakeExercise(std::move(declare), &history);
    exercise->LiveFlow = true;
    exercise->Synth = &synth;
    // QTemporaryDir gives its path without a closing slash, so one is added here.
    shellAdmin.user_folder = folder.path().toStdString() + "/";
    admin = TAppAdmin::MakeAdmin<TOrvAppAdmin>(&host);
    trainerAdmin = std::make_unique<TCourseTrainerAdmin>(admin);
    exercise->Admin = trainerAdmin.get();
    gui = GetTrainerGui(*exercise, &host);
    host.resize(1000, 600);
    gui->resize(1000, 600);
    host.show();
  }
  ~DisplayTest() override {
    // Members are destroyed in reverse order, which would take the course administrator away
    // before the exercise that points to it. Resetting the exercise first avoids this, and the
    // display outlives its trainer with a null Trainer.
    exercise.reset();
    AppStartingFlag = starting;
    SetDeveloperMode(developer);
  }
  TEdge* Edge(int index) { return exercise->GetEdges()->GetEdge(index); }
  // Grabbing paints the whole display, which also lays out its areas and stores the cell, node and
  // day positions. Tests therefore call this before they read a rectangle or aim the mouse, even
  // when they ignore the image.
  QImage Grab() { return gui->grab().toImage(); }
  // Sends the event straight to the display and returns after it is handled, so the hover fields
  // can be checked at once. No real mouse pointer is involved.
  void Move(const QPoint& at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), gui->mapToGlobal(QPointF(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(gui, &event);
  }
  // Sends a press without a release, so whatever the tests see after a click comes from the press
  // alone.
  void Click(const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), gui->mapToGlobal(QPointF(at)), button,
                      button, modifiers);
    QCoreApplication::sendEvent(gui, &event);
  }
  // Day I (from 1 Jan 2026) with Tests answers, Seconds of activity and,
  // when Pass names an edge key, that edge's pass.
  void AddDay(int i, int tests, int seconds, const std::string& pass = {}) {
    double date = 0;
    EXPECT_TRUE(TryEncodeDateTime({2026, 1, 1, 10, 0, 0, 0}, date));
    date += i;
    const std::string key = FormatDateTimeCode("", date);
    // Answers alternate and begin with X, so 3 tests write X, Y, X, all for the edge with key 1_1.
    for (int t = 0; t < tests; ++t)
      history.AddRawLine(key, "E1_1" + std::string(t % 2 ? "Y" : "X"));
    if (!pass.empty()) history.AddRawLine(key, "E" + pass + "Spass");
    // Zero seconds leave the day without an activity entry. A second call for the same day adds to
    // its lines but replaces its seconds, unless the new value is zero.
    if (seconds > 0) {
      const QDate day = QDate(2026, 1, 1).addDays(i);
      history.ActivitySeconds[day.toString("yyyyMMdd").toStdString()] = seconds;
    }
  }
  // Reads the data file from disk, so it shows what has really been written. A file that can't be
  // opened gives an empty string, and a search in it then fails the test.
  std::string SavedFile() {
    QFile file(QString::fromStdString(admin->GetDataFile()->FileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  bool starting;
  bool developer;
  // Must stay declared before the scoped clock, which is built from it and destroyed first.
  ManualClock clock;
  ScopedClock scoped;
  test::FakeShellAdmin shellAdmin;
  TMemoryHistory history;
  TRecordingSynth synth;
  QTemporaryDir folder;
  QWidget host;
  TTestExercisePtr exercise;
  TOrvAppAdmin* admin = nullptr;
  std::unique_ptr<TCourseTrainerAdmin> trainerAdmin;
  TTrainerGUI* gui = nullptr;
};

// ---- creation, layout and strips --------------------------------------------

TEST_F(DisplayTest, GetGuiCreatesOnceAndFollowsItsParent) {
  EXPECT_EQ(exercise->Gui, gui);
  EXPECT_EQ(gui->Trainer, exercise.get());
  QWidget other;
  // Asking again with another parent moves the same display there instead of making a second one.
  EXPECT_EQ(GetTrainerGui(*exercise, &other), gui);
  EXPECT_EQ(gui->parentWidget(), &other);
  // The display must return to the host before the local widget goes out of scope, because a Qt
  // parent deletes its children.
  EXPECT_EQ(GetTrainerGui(*exercise, &host), gui);
  EXPECT_EQ(gui->parentWidget(), &host);
  // The pages' modes hide the display.
  exercise->SetMode(tmSettings);
  EXPECT_FALSE(gui->isVisible());
  exercise->SetMode(tmAuto);
  EXPECT_TRUE(gui->isVisible());
  // The trainer goes first: the display stays, blank.
  exercise.reset();
  EXPECT_EQ(gui->Trainer, nullptr);
  const QImage image = Grab();
  EXPECT_EQ(At(image, 500, 300), 0xFFFFFFu);
  EXPECT_EQ(At(image, 30, 30), 0xFFFFFFu);
}

TEST_F(DisplayTest, BandsSplitAtSixTenthsOfTheClampedHeight) {
  struct Case {
    int height;
    int split;
    int bottom;
  };
  // The height used is the display's height less 2, kept between 350 and 900, and the split is six
  // tenths of it. 300 is raised to 350 and splits at 210; 600 gives 598, and 358.8 rounds to 359;
  // 1200 is cut to 900 and splits at 540.
  for (const Case& c : std::vector<Case>{{300, 210, 350}, {600, 359, 598}, {1200, 540, 900}}) {
    gui->resize(1000, c.height);
    Grab();
    EXPECT_EQ(gui->LevelMapArea.bottom, c.split) << c.height;
    EXPECT_EQ(gui->TodayArea.top, c.split) << c.height;
    EXPECT_EQ(gui->TodayArea.bottom, c.bottom) << c.height;
    EXPECT_EQ(gui->ChartArea.bottom, c.bottom - 2) << c.height;
    EXPECT_LE(gui->StripsArea.bottom, c.split) << c.height;
    EXPECT_GE(gui->StripsArea.top, 2) << c.height;
    // Left to right: strips, then the level map; today, pie, chart.
    EXPECT_LT(gui->StripsArea.right, gui->LevelMapArea.left);
    // The right edge keeps 30 pixels free of the 1000 pixel width, for the map as for the chart
    // below it.
    EXPECT_EQ(gui->LevelMapArea.right, 970);
    EXPECT_EQ(gui->PieArea.left, gui->TodayArea.right + 20);
    EXPECT_EQ(gui->ChartArea.left, gui->PieArea.right + 20);
    EXPECT_EQ(gui->ChartArea.right, 970);
    EXPECT_GT(gui->PieArea.top, c.split);
    EXPECT_LT(gui->PieArea.bottom, c.bottom);
  }
  // The score row is centred on the main window.
  EXPECT_EQ(gui->ScoreArea, (TRect{400, 2, 600, 20}));
}

TEST_F(DisplayTest, ChainAndLineStripsSelectTheirSteps) {
  TLine* line = exercise->FindLine("L1");
  const std::vector<TStep*> steps = line->CollectSteps();
  TStepStrip strip;
  // Starts from the middle step to show that the strip still holds the whole chain and only the
  // selection follows the given step.
  gui->InitChain(strip, steps[1], TRect{0, 0, 300, 20});
  EXPECT_EQ(strip.CellCount, 3);
  EXPECT_EQ(strip.SelectedIndex, 1);
  EXPECT_EQ(strip.Line, line);
  ASSERT_EQ(strip.Cells.size(), 3u);
  EXPECT_EQ(strip.Cells[2].Node, steps[2]);
  // The cells fill the space between the label and the info text, with 8 pixels after the label
  // and 1 before the info.
  EXPECT_EQ(strip.Cells[0].Rect.left, strip.LabelRect.right + 8);
  EXPECT_EQ(strip.Cells[2].Rect.right, strip.InfoRect.left - 1);

  exercise->SetMode(tmManual);
  Grab();
  ASSERT_EQ(gui->Strips.size(), 2u);
  for (const TStepStrip& row : gui->Strips) {
    ASSERT_EQ(row.Cells.size(), 3u);
    EXPECT_TRUE(row.Cells[0].Selected);
    EXPECT_EQ(row.SelectedIndex, 0);
    EXPECT_EQ(row.Node, row.Cells[0].Node);
  }
  // S2s3 is the third step of L2, so the second strip's selection moves from index 0 to 2 at the
  // next paint.
  EXPECT_TRUE(exercise->SelectPresetStep("p1", "L2", "S2s3"));
  SavePicture(Grab(), "trainer_display_manual");
  EXPECT_EQ(gui->Strips[1].SelectedIndex, 2);
  EXPECT_FALSE(gui->Strips[1].Cells[0].Selected);
}

// ---- mouse ------------------------------------------------------------------

TEST_F(DisplayTest, LevelMapHoverAndCtrlClickOnlyWhileIdle) {
  // The chart needs at least two days before it draws columns; five give the hover test a day in
  // the middle.
  for (int i = 0; i < 5; ++i) AddDay(i, 4, 120);
  Grab();
  TEdge* target = Edge(4);
  const QPoint cell = Centre(target->CellRect);
  ASSERT_EQ(exercise->FindEdgeAt({cell.x(), cell.y()}, 1), target);
  const TDailyStats& days = history.DailyStats;
  ASSERT_EQ(days.Count(), 5);
  // The chart writes each column's left and right ends into its day node while painting, so the
  // point is taken from there.
  const QPoint day2(
      (days.GetChild(2)->GetAttrInt64("x1") + days.GetChild(2)->GetAttrInt64("x2")) / 2,
      Centre(gui->ChartArea).y());

  // Training: the map ignores the mouse, the chart does not.
  exercise->Start();
  TEdge* active = exercise->ActiveEdge;
  ASSERT_NE(active, nullptr);
  // Were the target already the active edge, the check that Ctrl-click leaves the active edge
  // alone would prove nothing.
  ASSERT_NE(active, target);
  Move(cell);
  EXPECT_EQ(gui->HoverEdge, nullptr);
  Move(day2);
  EXPECT_EQ(gui->HoverDay, 2);
  Click(cell, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(exercise->ActiveEdge, active);
  EXPECT_EQ(exercise->ForcedEdge, nullptr);
  SavePicture(Grab(), "trainer_display_auto");

  // Idle: hovering shows the cell's edge and clears the day; Ctrl-click forces it.
  exercise->Stop();
  Move(cell);
  EXPECT_EQ(gui->HoverEdge, target);
  EXPECT_EQ(gui->HoverDay, -1);
  EXPECT_EQ(gui->GetShownEdge(), target);
  Click(cell, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(exercise->ForcedEdge, target);
  // Leaving the display forgets the hovered edge.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(gui, &leave);
  EXPECT_EQ(gui->HoverEdge, nullptr);
}

TEST_F(DisplayTest, ManualClicksWriteTheStepAndCtrlCopiesThePreset) {
  exercise->SetMode(tmManual);
  Grab();
  // The third cell of the second strip is step S2s3 of line L2. The click stores it under p1, the
  // preset in use, and the file on disk has it at once.
  Click(Centre(gui->Strips[1].Cells[2].Rect));
  TXMLNode* presets = exercise->GetPresets();
  EXPECT_EQ(presets->FindPath("p1 > L2")->GetAttr("step"), "S2s3");
  EXPECT_NE(SavedFile().find("S2s3"), std::string::npos);

  Grab();
  Move(Centre(gui->PresetRects[3]));
  EXPECT_EQ(gui->HoverPreset, 3);
  // With Ctrl the selections of the preset in use go along to the chosen one, so p3 gets the step
  // just picked in p1.
  Click(Centre(gui->PresetRects[3]), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(exercise->GetCurrentPreset(), presets->FindPath("p3"));
  EXPECT_EQ(presets->FindPath("p3 > L2")->GetAttr("step"), "S2s3");
  EXPECT_NE(SavedFile().find("preset=\"p3\""), std::string::npos);
  // Without Ctrl the chosen preset keeps its own selections.
  Grab();
  Click(Centre(gui->PresetRects[2]));
  EXPECT_EQ(exercise->GetCurrentPreset(), presets->FindPath("p2"));
  // No selection was ever made in p2, and a plain click copies none into it.
  EXPECT_EQ(presets->FindPath("p2")->Count(), 0);
}

TEST_F(DisplayTest, TwoRightClicksInTheGraphViewRestoreTheOrder) {
  exercise->SetMode(tmGraph);
  auto order = [this] {
    std::vector<std::string> tags;
    for (int i = 0; i < exercise->GetEdges()->Count(); ++i) tags.push_back(Edge(i)->Tag());
    return tags;
  };
  const std::vector<std::string> before = order();
  // With no stored sort mode the edges stand in the order that mode 1 gives. The first right click
  // therefore stores 0 and changes the order, and the second stores 1 and brings it back.
  ASSERT_TRUE(history.GetString("sort_mode").empty());
  Click(QPoint(5, 5), Qt::RightButton);
  EXPECT_NE(order(), before);
  EXPECT_EQ(history.GetString("sort_mode"), "0");
  Click(QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(order(), before);
  EXPECT_EQ(history.GetString("sort_mode"), "1");
}

// ---- daily chart, panels and pie --------------------------------------------

// Draws one of the display's drawings into a white image of the display's size.
template <class Draw>
QImage Drawn(TTrainerGUI* gui, Draw draw) {
  // The image has the display's size, so positions in it match those of the display's own areas.
  QImage image(gui->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // A painter on an image doesn't take the widget's font by itself, and the text checks measure
  // with that font.
  painter.setFont(gui->font());
  draw(painter);
  return image;
}

TEST_F(DisplayTest, ChartColumnsFollowTheDaysAndTheHoverTest) {
  struct Case {
    int days;
    int colW;
    int penW;
  };
  // 404 pixels over 200 days leave 2 whole pixels a column. Over 10 days there would be room for
  // 40, but the column stops at 12.
  for (const Case& c : std::vector<Case>{{200, 2, 1}, {10, 12, 7}}) {
    // Both cases share one fixture, so the 200 days of the first must go before the 10 of the
    // second are added.
    history.Lines.clear();
    history.ActivitySeconds.clear();
    history.DailyStats.Columns = -1;
    for (int i = 0; i < c.days; ++i) AddDay(i, 2, 300);
    // Set by hand and drawn on its own, because a full paint would lay the areas out again and
    // overwrite this one.
    gui->ChartArea = TRect{10, 10, 414, 210};  // 404 pixels wide
    const QImage image = Drawn(gui, [this](QPainter& p) { gui->PaintDailyChart(p); });
    const TDailyStats& days = history.DailyStats;
    ASSERT_EQ(days.Count(), c.days);
    const TXMLNode* day5 = days.GetChild(5);
    const int x1 = static_cast<int>(day5->GetAttrInt64("x1"));
    const int x2 = static_cast<int>(day5->GetAttrInt64("x2"));
    EXPECT_EQ(x2 - x1, c.colW) << c.days;
    // The time bar, in blue, is PenW wide within its column.
    int blue = 0;
    // The row lies 20 pixels above the base line, which is 8 above the area's bottom: 210 - 8 - 20
    // = 182. The bar has to be at least that tall to be counted.
    for (int x = x1; x < x2; ++x) blue += At(image, x, 210 - 8 - 20) == 0xFF0000u ? 1 : 0;
    EXPECT_EQ(blue, c.penW) << c.days;
    // The hover test finds the columns the chart stored.
    for (int i : {1, 5, c.days - 1}) {
      const TXMLNode* day = days.GetChild(i);
      const int left = static_cast<int>(day->GetAttrInt64("x1"));
      const int right = static_cast<int>(day->GetAttrInt64("x2"));
      // A column takes in its left end x1 but not x2, so the last pixel that belongs to the day is
      // x2 - 1.
      EXPECT_EQ(exercise->FindChartDayAt(gui->ChartArea, {left, 100}), i);
      EXPECT_EQ(exercise->FindChartDayAt(gui->ChartArea, {right - 1, 100}), i);
    }
    EXPECT_EQ(exercise->FindChartDayAt(gui->ChartArea, {x1, 10}), -1) << "on the border";
  }
}

TEST_F(DisplayTest, ZeroTotalsDrawNothingBelowTheBaseLine) {
  // For days 0 and 3 the remainder is 0, so AddDay writes nothing for them; the other days get one
  // or two tests.
  for (int i = 0; i < 6; ++i) AddDay(i, i % 3, 0);  // no time at all, some days without tests
  gui->ChartArea = TRect{10, 10, 414, 210};
  const QImage image = Drawn(gui, [this](QPainter& p) { gui->PaintDailyChart(p); });
  const int base = 210 - 8;
  // The base line is at 202, so rows 203 to 209 must stay white across the whole chart.
  for (int y = base + 1; y < 210; ++y) {
    for (int x = 10; x < 414; ++x) ASSERT_EQ(At(image, x, y), 0xFFFFFFu) << x << "," << y;
  }
  int red = 0;
  for (int x = 10; x < 414; ++x) red += At(image, x, base - 2) == 0x0000FFu ? 1 : 0;
  EXPECT_GT(red, 0) << "the test bars stand on the base line";
}

TEST_F(DisplayTest, OneDayIsNotEnoughForTheChartOrThePanels) {
  AddDay(0, 3, 60);
  // Lays out the areas that the separate drawings below paint into.
  Grab();
  const QImage blank = Drawn(gui, [](QPainter&) {});
  const QImage panels = Drawn(gui, [this](QPainter& p) {
    gui->PaintToday(p, true);
    gui->PaintToday(p, false);
  });
  EXPECT_EQ(panels, blank);
  const QImage chart = Drawn(gui, [this](QPainter& p) { gui->PaintDailyChart(p); });
  const TRect& area = gui->ChartArea;
  // The message that replaces the chart starts a third of the way down. Any pixel that isn't white
  // within one text line counts as ink, so the test doesn't depend on the wording.
  const int textTop = area.top + area.Height() / 3;
  const int textH = QFontMetrics(gui->font()).height();
  int ink = 0;
  for (int y = textTop; y < textTop + textH; ++y) {
    for (int x = area.left + 30; x < area.right; ++x) ink += At(chart, x, y) != 0xFFFFFFu;
  }
  EXPECT_GT(ink, 0);
  // Two days: both panels, the hovered day's beside today's.
  AddDay(1, 3, 60);
  // Sets the hovered day directly, without the mouse, so that the second panel has a day to show.
  gui->HoverDay = 0;
  Grab();
  const QImage today = Drawn(gui, [this](QPainter& p) { gui->PaintToday(p, true); });
  const QImage both = Drawn(gui, [this](QPainter& p) {
    gui->PaintToday(p, true);
    gui->PaintToday(p, false);
  });
  EXPECT_NE(today, blank);
  EXPECT_NE(both, today);
}

struct PieTest : DisplayTest {
  PieTest() : DisplayTest(ChainedLines(3, 2)) {}  // eight edges
  // The pie's colour at a clock hour, halfway out, for a pie in {0, 0, 210, 200}.
  static TColor AtHour(const QImage& image, double hour) {
    // Twelve hours make a full turn from the top. Hour 1.5 is 45 degrees, and 50 * 0.707 cut to 35
    // gives the pixel (140, 65). The cosine is subtracted because y grows downwards.
    const double angle = hour / 12.0 * 2 * 3.14159265358979;
    return At(image, 105 + static_cast<int>(50 * std::sin(angle)),
              100 - static_cast<int>(50 * std::cos(angle)));
  }
};

TEST_F(PieTest, PassedEdgesSweepClockwiseFromTwelve) {
  ASSERT_EQ(exercise->GetEdges()->Count(), 8);
  const TRect area{0, 0, 210, 200};
  auto pie = [&] { return Drawn(gui, [&](QPainter& p) { gui->PaintPie(p, area); }); };
  QImage image = pie();
  EXPECT_EQ(AtHour(image, 1.5), 0xC0C0C0u);

  // A hovered day's pass count drives the pie: 4 of 8 is half of it.
  AddDay(0, 1, 0, "a");
  // These calls add pass lines without answers, which brings day 0 to four passed edges.
  for (const char* key : {"b", "c", "d"}) AddDay(0, 0, 0, key);
  // Nothing in this test paints the chart, so the day totals are built here, after the lines are
  // added and before the pie reads them.
  history.DailyStats.GetDailyTotals(history, 100);
  gui->HoverDay = 0;
  image = pie();
  // Half a pie runs from 12 to 6 o'clock, so 1.5 and 4.5 are green and 7.5 is still grey.
  EXPECT_EQ(AtHour(image, 1.5), 0x00FF00u);
  EXPECT_EQ(AtHour(image, 4.5), 0x00FF00u);
  EXPECT_EQ(AtHour(image, 7.5), 0xC0C0C0u);
  // With no day hovered the pie goes by the edges' own states.
  gui->HoverDay = -1;

  // Two of eight make a quarter, up to 3 o'clock. The passed edges are neither first nor adjacent,
  // so the sweep shows their number and not their places.
  Edge(2)->SetState("pass");
  Edge(5)->SetState("pass");
  image = pie();
  SavePicture(image, "trainer_display_pie");
  EXPECT_EQ(AtHour(image, 1.5), 0x00FF00u);
  for (double hour : {4.5, 7.5, 10.5}) EXPECT_EQ(AtHour(image, hour), 0xC0C0C0u) << hour;

  // One edge makes no pie.
  auto single = MakeExercise(ChainedLines(1, 1), nullptr);
  TTrainerGUI lone(nullptr);
  lone.resize(gui->size());
  lone.SetTrainer(single.get());
  const QImage none = Drawn(&lone, [&](QPainter& p) { lone.PaintPie(p, area); });
  EXPECT_EQ(none, Drawn(&lone, [](QPainter&) {}));
  // Lets go of the trainer before the two locals are destroyed.
  lone.SetTrainer(nullptr);
}

// ---- graph view -------------------------------------------------------------

TEST_F(DisplayTest, GraphViewMarksTheHoveredNodeItsNeighboursAndTheActiveEdge) {
  exercise->SetMode(tmGraph);
  // Set by hand without starting the training, so that both marks appear on known nodes.
  exercise->ActiveEdge = Edge(0);
  exercise->ForcedEdge = Edge(8);
  // The first paint gives the nodes their rectangles; the hover is drawn only by the grab after
  // the move.
  Grab();
  TEdge* hovered = Edge(4);
  const TRect node = hovered->GraphRect;
  Move(Centre(node));
  ASSERT_EQ(gui->HoverGraphEdge, hovered);
  const QImage image = Grab();
  SavePicture(image, "trainer_display_graph");
  const QPoint c = Centre(node);
  EXPECT_EQ(At(image, c.x(), c.y()), 0x00A5FFu);
  // The outline is centred on the rectangle's edge, so 2 of its 4 pixels fall inside: left + 1 is
  // still black and left + 3 already has the orange fill.
  EXPECT_EQ(At(image, node.left + 1, c.y()), 0x000000u) << "a 4-pixel outline";
  EXPECT_EQ(At(image, node.left + 3, c.y()), 0x00A5FFu);
  ASSERT_GT(hovered->GetRequiredCount(), 0);
  const QPoint n = Centre(hovered->GetRequired(0)->GraphRect);
  EXPECT_EQ(At(image, n.x(), n.y()), 0x00FFFFu);
  // The active edge's red ring lies 10 pixels outside its rectangle.
  const TRect active = Edge(0)->GraphRect;
  const int y = Centre(active).y();
  int red = 0;
  // Looks across 5 pixels around the expected place, so the ring's exact width doesn't matter. The
  // check at 4 pixels makes sure that the ring stands clear of the node.
  for (int x = active.right + 8; x <= active.right + 12; ++x) red += At(image, x, y) == 0x0000FFu;
  EXPECT_GT(red, 0);
  EXPECT_NE(At(image, active.right + 4, y), 0x0000FFu);
  // The forced edge carries a white disc with a black dot.
  const TRect forced = Edge(8)->GraphRect;
  const int size = forced.Width();
  // The disc's centre lies a quarter of the node's width up and left of the node's centre. For a
  // width of 40 that is 10 pixels each way, with white expected 5 pixels right of the black dot.
  const QPoint disc = Centre(forced) - QPoint(size / 4, size / 4);
  EXPECT_EQ(At(image, disc.x(), disc.y()), 0x000000u);
  EXPECT_EQ(At(image, disc.x() + size / 8, disc.y()), 0xFFFFFFu);

  // A rebuild frees the edges: the display holds none of them.
  exercise->ActiveEdge = nullptr;
  exercise->ForcedEdge = nullptr;
  exercise->Prepare(true);
  EXPECT_EQ(gui->HoverGraphEdge, nullptr);
  EXPECT_EQ(gui->HoverEdge, nullptr);
  EXPECT_EQ(gui->HoverNode, nullptr);
  EXPECT_TRUE(gui->Strips.empty());
  EXPECT_LE(gui->HoverRect.left, 0);
  // Paints once more to show that the display manages after the rebuild without the old edges.
  Grab();
}

struct SmallGraphTest : DisplayTest {
  SmallGraphTest() : DisplayTest(ChainedLines(2, 5)) {}
};

TEST_F(SmallGraphTest, WithNicksALabelHitsItsNode) {
  exercise->SetMode(tmGraph);
  gui->resize(250, 300);
  // Lays the graph out without nicks first, to have the bare node's rectangle for comparison.
  exercise->GetEdges()->LayoutGraph(TRect{0, 0, 250, 300});
  const TRect plain = Edge(0)->GraphRect;
  gui->ShowNicks = true;
  Grab();
  const TRect labelled = Edge(0)->GraphRect;
  ASSERT_LT(labelled.left, plain.left) << "the label is wider than the node";
  // The point is on the label's left end and outside the bare node, so a hit there can only come
  // from the widened rectangle.
  const QPoint onLabel(labelled.left, Centre(plain).y());
  EXPECT_EQ(exercise->FindEdgeAt({onLabel.x(), onLabel.y()}, 0), Edge(0));
  Move(onLabel);
  EXPECT_EQ(gui->HoverGraphEdge, Edge(0));
}

// ---- score row --------------------------------------------------------------

TEST_F(DisplayTest, TheScoreRowShowsOnlyAnswerLetters) {
  // Keeps 1, 0, N and Y, while R, X and 2 get no mark.
  EXPECT_EQ(ScoreRowLetters("10NYRX2"), "10NY");
  EXPECT_EQ(ScoreRowLetters(" pass"), "");
  exercise->Start();
  TEdge* active = exercise->ActiveEdge;
  ASSERT_NE(active, nullptr);
  const std::string key = "E" + active->GetEdgeKey();
  const std::string now = FormatDateTimeCode("", Now());
  // The three lines share one time, so their order is the order of adding. The results text puts
  // the newest first and writes Y as 1 and X as 0, which gives 10 followed by the state word.
  history.AddRawLine(now, key + "Sredo");
  history.AddRawLine(now, key + "X");
  history.AddRawLine(now, key + "Y");
  ASSERT_EQ(active->GetResultsText(true, true, true), "10 redo");
  Grab();
  // The paint hands the row just the answer letters, so the word redo leaves no marks.
  EXPECT_EQ(gui->ScorePainter->Results, "10");
  EXPECT_EQ(gui->ScorePainter->Rect, gui->ScoreArea);
}

}  // namespace
}  // namespace orv::test
