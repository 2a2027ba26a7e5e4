// The row of answer marks drawn into an image: order, centring, the newest
// marks when space runs short, the held-back newest mark and compact marks.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "eartraining/pages/ScorePainter.h"
#include "foundation/Clock.h"

namespace orv::test {
namespace {

// A shown widget that counts its paints, for the painter's invalidations.
class CountingWidget : public QWidget {
 public:
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++Paints; }
};

struct MarkRun {
  char kind;  // '+' green, '-' red
  int from;
  int to;  // last pixel
};

// The marks along the middle row of Rect, left to right.
std::vector<MarkRun> MarksAlong(const QImage& image, const TRect& rect) {
  std::vector<MarkRun> runs;
  const int y = rect.top + rect.Height() / 2;
  int start = -1;
  for (int x = rect.left; x <= rect.right; ++x) {
    const bool mark = x < rect.right && image.pixelColor(x, y) != QColor(Qt::white);
    if (mark && start < 0) start = x;
    if (!mark && start >= 0) {
      const QColor middle = image.pixelColor((start + x - 1) / 2, y);
      runs.push_back({middle.green() > middle.red() ? '+' : '-', start, x - 1});
      start = -1;
    }
  }
  return runs;
}

std::string Kinds(const std::vector<MarkRun>& runs) {
  std::string kinds;
  for (const MarkRun& run : runs) kinds += run.kind;
  return kinds;
}

struct ScorePainterTest : ::testing::Test {
  ScorePainterTest() : scoped(clock) {
    widget.resize(10, 10);
    widget.show();
  }
  QImage Paint(TScorePainter& painter, const TRect& rect) {
    QImage image(500, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.Paint(&widget, p, rect);
    return image;
  }
  ManualClock clock;
  ScopedClock scoped;
  CountingWidget widget;
};

TEST_F(ScorePainterTest, MarksRunNewestFirstCentredAndNewestWhenShort) {
  struct Case {
    std::string results;
    TRect rect;
    bool compact;
    std::string kinds;
  };
  const TRect wide{20, 10, 420, 30};
  for (const Case& c : std::vector<Case>{
           {"Y0X1", wide, false, "+--+"},
           {"Y?0zX1", wide, false, "+--+"},  // unknown letters take no space
           {"1ENX", wide, false, "+---"},
           {"Y0X1", {20, 10, 80, 30}, false, "+-"},  // room for two marks only
       }) {
    TScorePainter painter;
    painter.Compact = c.compact;
    painter.SetResults(c.results);
    Paint(painter, c.rect);  // the fresh newest mark is held back once
    const std::vector<MarkRun> runs = MarksAlong(Paint(painter, c.rect), c.rect);
    EXPECT_EQ(Kinds(runs), c.kinds) << c.results;
    if (runs.empty()) continue;
    const int middle = (runs.front().from + runs.back().to) / 2;
    EXPECT_NEAR(middle, (c.rect.left + c.rect.right) / 2, 2) << c.results;
  }
}

TEST_F(ScorePainterTest, CompactMarksShrinkToAQuarterOfTheRow) {
  const TRect rect{0, 10, 500, 50};  // 40 pixels high
  for (bool compact : {false, true}) {
    TScorePainter painter;
    painter.Compact = compact;
    painter.SetResults("0000000000000000000000000");
    painter.NewResult = false;
    const std::vector<MarkRun> runs = MarksAlong(Paint(painter, rect), rect);
    ASSERT_GT(runs.size(), 3u);
    EXPECT_EQ(runs.front().to - runs.front().from + 1, 41);  // 2r + 1 with r = 20
    EXPECT_EQ(runs.back().to - runs.back().from + 1, compact ? 21 : 41);
  }
}

TEST_F(ScorePainterTest, TheNewestResultShowsOnlyAfterTheHighlightTick) {
  const TRect rect{20, 10, 420, 30};
  TScorePainter painter;
  painter.SetResults("0");
  Paint(painter, rect);
  EXPECT_EQ(Kinds(MarksAlong(Paint(painter, rect), rect)), "-");

  painter.AddResult('Y');
  const std::vector<MarkRun> held = MarksAlong(Paint(painter, rect), rect);
  ASSERT_EQ(Kinds(held), "-");
  EXPECT_GT(held[0].from, (rect.left + rect.right) / 2) << "the newest place stays empty";

  QCoreApplication::processEvents();
  const int paints = widget.Paints;
  clock.Advance(249);
  painter.Tick();
  QCoreApplication::processEvents();
  EXPECT_EQ(widget.Paints, paints);
  clock.Advance(1);
  painter.Tick();
  QCoreApplication::processEvents();
  EXPECT_GT(widget.Paints, paints);
  EXPECT_EQ(painter.HighlightEnd, 0);
  EXPECT_EQ(Kinds(MarksAlong(Paint(painter, rect), rect)), "+-");
}

}  // namespace
}  // namespace orv::test
