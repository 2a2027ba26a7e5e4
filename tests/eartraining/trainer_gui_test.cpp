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

#include "drawing/Colors.h"
#include "eartraining/daily_stats.h"
#include "eartraining/et_edge.h"
#include "eartraining/et_edges.h"
#include "eartraining/trainer_gui.h"
#include "foundation/clock.h"
#include "foundation/dates.h"
#include "foundation/process_state.h"
#include "shell/admin/AdminServices.h"
#include "shell/admin/OrvAppAdmin.h"
#include "tests/eartraining/support/EarTestSupport.h"

namespace orv::test {
namespace {

// Converts to the program's own colour type, so that expected pixels can be written as plain
// numbers such as 0xFFFFFF.
TColor At(const QImage& image, int x, int y) {
  return FromQColor(image.pixelColor(x, y));
}

void SavePicture(const QImage& image, const std::string& name) {
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  image.save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
}

QPoint Centre(const TRect& r) {
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The test exercise with a course administrator over a temporary user folder,
// its display shown offscreen in a host widget, on a manual clock.
struct DisplayTest : ::testing::Test {
  // The starting flag and the admin services are copied in the initializer list, before the body
  // changes them, so that the destructor can put the old values back.
  explicit DisplayTest(TTestExercise::Declaration declare = ChainedLines(2, 3))
      : starting(AppStartingFlag), scoped(clock), saved(GetAdminServices()) {
    AppStartingFlag = false;
    SetDeveloperMode(false);
    exercise = MakeExercise(std::move(declare), &history);
    // With LiveFlow the recorded calls also run the trainer's own code. Without it Start would
    // only be counted and no edge would become active.
    exercise->LiveFlow = true;
    exercise->Synth = &synth;
    GetAdminServices().active_user_folder = [this] { return folder.path().toStdString() + "/"; };
    admin = TAppAdmin::MakeAdmin<TOrvAppAdmin>(&host);
    exercise->Admin = admin;
    gui = exercise->GetGui(&host);
    host.resize(1000, 600);
    gui->resize(1000, 600);
    host.show();
  }
  ~DisplayTest() override {
    // The exercise goes while the services set up for it are still in place; the saved ones come
    // back afterwards.
    exercise.reset();
    GetAdminServices() = saved;
    AppStartingFlag = starting;
  }
  TEdge* Edge(int index) { return exercise->GetEdges()->GetEdge(index); }
  // Grabbing makes the widget paint. Several tests call this without using the image, so that the
  // rectangles they read next belong to the current state.
  QImage Grab() { return gui->grab().toImage(); }
  // The event is sent straight to the display and handled before sendEvent returns, so a test can
  // check the result on its next line.
  void Move(const QPoint& at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), gui->mapToGlobal(QPointF(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(gui, &event);
  }
  // Sends the press alone, with no release, so the rules under test are those that act on a press.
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
    // A day is one whole unit in this date value, so adding i moves the date by i days and keeps
    // the time at 10:00.
    date += i;
    const std::string key = FormatDateTimeCode("", date);
    // The answers alternate from X: four tests give X, Y, X, Y.
    for (int t = 0; t < tests; ++t)
      history.AddRawLine(key, "E1_1" + std::string(t % 2 ? "Y" : "X"));
    if (!pass.empty()) history.AddRawLine(key, "E" + pass + "Spass");
    if (seconds > 0) {
      // The day is worked out a second time through QDate because activity is keyed by "YYYYMMDD"
      // and not by the line's date code; i = 4 gives "20260105".
      const QDate day = QDate(2026, 1, 1).addDays(i);
      history.ActivitySeconds[day.toString("yyyyMMdd").toStdString()] = seconds;
    }
  }
  // Reads the file from disk instead of asking the document, so a match proves that the change was
  // saved. A file that cannot be opened reads as empty text.
  std::string SavedFile() {
    QFile file(QString::fromStdString(admin->GetDataFile()->FileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  // Members are built in this order and destroyed in reverse. The clock therefore outlives the
  // scope that uses it, and the history and the synthesiser outlive the exercise that points to
  // them.
  bool starting;
  ManualClock clock;
  ScopedClock scoped;
  AdminServices saved;
  TMemoryHistory history;
  TRecordingSynth synth;
  QTemporaryDir folder;
  QWidget host;
  TTestExercisePtr exercise;
  TOrvAppAdmin* admin = nullptr;
  TTrainerGUI* gui = nullptr;
};

// ---- creation, layout and strips ---------------------------------------------------------------

TEST_F(DisplayTest, GetGuiCreatesOnceAndFollowsItsParent) {
  EXPECT_EQ(exercise->Gui, gui);
  EXPECT_EQ(gui->Trainer, exercise.get());
  QWidget other;
  EXPECT_EQ(exercise->GetGui(&other), gui);
  EXPECT_EQ(gui->parentWidget(), &other);
  // The display has to return to the host before the test ends: a QWidget deletes its children, so
  // it would otherwise go together with the local widget.
  EXPECT_EQ(exercise->GetGui(&host), gui);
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
  // The height is held between 350 and 900, and the split is six tenths of the result. 300 is
  // raised to 350, which splits at 210; 1200 is cut to 900, which splits at 540; 600 leaves a
  // bottom of 598, and 358.8 rounds to 359.
  for (const Case& c : std::vector<Case>{{300, 210, 350}, {600, 359, 598}, {1200, 540, 900}}) {
    gui->resize(1000, c.height);
    // The areas are read after a paint, so that they belong to the new height.
    Grab();
    EXPECT_EQ(gui->LevelMapArea.bottom, c.split) << c.height;
    EXPECT_EQ(gui->TodayArea.top, c.split) << c.height;
    EXPECT_EQ(gui->TodayArea.bottom, c.bottom) << c.height;
    EXPECT_EQ(gui->ChartArea.bottom, c.bottom - 2) << c.height;
    EXPECT_LE(gui->StripsArea.bottom, c.split) << c.height;
    EXPECT_GE(gui->StripsArea.top, 2) << c.height;
    // Left to right: strips, then the level map; today, pie, chart.
    EXPECT_LT(gui->StripsArea.right, gui->LevelMapArea.left);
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
  // The chain is built from the middle step but covers the whole line, so three cells are expected
  // with index 1 selected.
  gui->InitChain(strip, steps[1], TRect{0, 0, 300, 20});
  EXPECT_EQ(strip.CellCount, 3);
  EXPECT_EQ(strip.SelectedIndex, 1);
  EXPECT_EQ(strip.Line, line);
  ASSERT_EQ(strip.Cells.size(), 3u);
  EXPECT_EQ(strip.Cells[2].Node, steps[2]);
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
  // The third step of the second line is chosen, so the second strip moves to index 2 and its
  // first cell loses the selection it had by default.
  EXPECT_TRUE(exercise->SelectPresetStep("p1", "L2", "S2s3"));
  SavePicture(Grab(), "trainer_display_manual");
  EXPECT_EQ(gui->Strips[1].SelectedIndex, 2);
  EXPECT_FALSE(gui->Strips[1].Cells[0].Selected);
}

// ---- mouse
// -------------------------------------------------------------------------------------------

TEST_F(DisplayTest, LevelMapHoverAndCtrlClickOnlyWhileIdle) {
  for (int i = 0; i < 5; ++i) AddDay(i, 4, 120);
  Grab();
  TEdge* target = Edge(4);
  const QPoint cell = Centre(target->CellRect);
  // Proves that the point hits the target's cell. Otherwise the missing hover during training
  // could simply come from a wrong position.
  ASSERT_EQ(exercise->FindEdgeAt({cell.x(), cell.y()}, 1), target);
  const TDailyStats& days = history.DailyStats;
  ASSERT_EQ(days.Count(), 5);
  // The middle of the third day's column, from the x1 and x2 stored on its node. They are read
  // after the Grab above.
  const QPoint day2(
      (days.GetChild(2)->GetAttrInt64("x1") + days.GetChild(2)->GetAttrInt64("x2")) / 2,
      Centre(gui->ChartArea).y());

  // Training: the map ignores the mouse, the chart does not.
  exercise->Start();
  TEdge* active = exercise->ActiveEdge;
  ASSERT_NE(active, nullptr);
  // The target must differ from the edge in training, or the Ctrl-click below could not show that
  // nothing changed.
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
  // The chart hover of day 2 is still set from the training part, so this move also shows that
  // hovering the map clears it.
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
  Click(Centre(gui->Strips[1].Cells[2].Rect));
  TXMLNode* presets = exercise->GetPresets();
  // Strip 1 is the second line and cell 2 its third step, hence "S2s3" under L2 of preset p1.
  EXPECT_EQ(presets->FindPath("p1 > L2")->GetAttr("step"), "S2s3");
  EXPECT_NE(SavedFile().find("S2s3"), std::string::npos);

  Grab();
  Move(Centre(gui->PresetRects[3]));
  EXPECT_EQ(gui->HoverPreset, 3);
  // Ctrl takes the current selections along, so p3 receives the step that was just written to p1.
  // The plain click on p2 further down leaves that preset without children.
  Click(Centre(gui->PresetRects[3]), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(exercise->GetCurrentPreset(), presets->FindPath("p3"));
  EXPECT_EQ(presets->FindPath("p3 > L2")->GetAttr("step"), "S2s3");
  EXPECT_NE(SavedFile().find("preset=\"p3\""), std::string::npos);
  // Without Ctrl the chosen preset keeps its own selections.
  Grab();
  Click(Centre(gui->PresetRects[2]));
  EXPECT_EQ(exercise->GetCurrentPreset(), presets->FindPath("p2"));
  EXPECT_EQ(presets->FindPath("p2")->Count(), 0);
}

TEST_F(DisplayTest, TwoRightClicksInTheGraphViewRestoreTheOrder) {
  exercise->SetMode(tmGraph);
  // Takes the tags in their current order, so that two snapshots can be compared after a sort.
  auto order = [this] {
    std::vector<std::string> tags;
    for (int i = 0; i < exercise->GetEdges()->Count(); ++i) tags.push_back(Edge(i)->Tag());
    return tags;
  };
  const std::vector<std::string> before = order();
  // No sort mode is stored at first. The first right click stores "0" and the second "1", and the
  // second brings back the order seen at the start.
  ASSERT_TRUE(history.GetString("sort_mode").empty());
  Click(QPoint(5, 5), Qt::RightButton);
  EXPECT_NE(order(), before);
  EXPECT_EQ(history.GetString("sort_mode"), "0");
  Click(QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(order(), before);
  EXPECT_EQ(history.GetString("sort_mode"), "1");
}

// ---- score row
// ---------------------------------------------------------------------------------------

TEST_F(DisplayTest, TheScoreRowShowsOnlyAnswerLetters) {
  // R, X and 2 are dropped here, and a text that starts with a blank and a word leaves nothing.
  EXPECT_EQ(ScoreRowLetters("10NYRX2"), "10NY");
  EXPECT_EQ(ScoreRowLetters(" pass"), "");
  exercise->Start();
  TEdge* active = exercise->ActiveEdge;
  ASSERT_NE(active, nullptr);
  const std::string key = "E" + active->GetEdgeKey();
  const std::string now = FormatDateTimeCode("", Now());
  history.AddRawLine(now, key + "Sredo");
  history.AddRawLine(now, key + "X");
  history.AddRawLine(now, key + "Y");
  // The redo mark is logged first but ends the text. The score row below must show "10" without
  // it.
  ASSERT_EQ(active->GetResultsText(true, true, true), "10 redo");
  Grab();
  EXPECT_EQ(gui->ScorePainter->Results, "10");
  EXPECT_EQ(gui->ScorePainter->Rect, gui->ScoreArea);
}

}  // namespace
}  // namespace orv::test
