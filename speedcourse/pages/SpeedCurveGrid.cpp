// The speed-curve editor's layout, its grid and tap pad drawing, and the
// mouse input on the grid.

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "drawing/Colors.h"
#include "drawing/DrawnStops.h"
#include "drawing/FocusMark.h"
#include "drawing/MouseLeave.h"
#include "drawing/NumberSpinner.h"
#include "drawing/Slider.h"
#include "drawing/VolumeKnob.h"
#include "foundation/xml/XmlNode.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/pages/SpeedCurveFrame.h"

namespace orv {

namespace {

const QColor kWhite(255, 255, 255);
const QColor kLightGrey(224, 224, 224);
const QColor kGrey(128, 128, 128);
const QColor kNoNodeGrey(192, 192, 192);
const QColor kDarkBrown(48, 32, 16);
const QColor kOffRunGrey(208, 208, 208);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kOrange(255, 165, 0);
const QColor kMarkerDragged(160, 0, 0);
const QColor kMarker(64, 64, 64);

QColor Lightened(int r, int g, int b, int percent) {
  return ToQColor(LightenColor(RGBToColor(r, g, b), percent));
}

// The texts a spinner of the editor can show: its caption at both ends of
// its range, and the loop spinners' own words for 0 and 1.
std::vector<QString> SpinnerTexts(const TCustomNumberSpinner& spinner, bool loops) {
  std::vector<QString> texts;
  for (const int number : {spinner.NumberMin(), spinner.NumberMax()}) {
    texts.push_back(QString::fromStdString(spinner.CaptionWith(std::to_string(number))));
  }
  if (loops) {
    for (const int number : {0, 1})
      texts.push_back(QString::fromStdString(TfrSpeedCurve::LoopsWord(number)));
  }
  return texts;
}

// The parts of Text between the places a line may break at (the spaces of
// a German caption, nearly every character of a Japanese one).
QStringList UnbrokenParts(const QString& text) {
  QStringList parts;
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  for (qsizetype start = 0; breaks.toNextBoundary() >= 0; start = breaks.position())
    parts.push_back(text.mid(start, breaks.position() - start).trimmed());
  return parts;
}

// Gives the spinners the font of their parent, made smaller (down to 6
// points) until every text they can show fits between the caption start and
// the minus button: a narrow grid would otherwise run the captions under the
// buttons. One size for all, so the rows look alike. The room comes from the
// width: a hidden spinner lays its buttons out only when it is shown. The
// editor's spinners have no frame and their buttons at the right. Given
// Points, the font starts at that size and only each word has to fit: the
// captions break into lines.
void FitSpinnerFonts(const std::vector<TCustomNumberSpinner*>& spinners,
                     const std::vector<QString>& texts, int points = 0) {
  if (spinners.empty()) return;
  TCustomNumberSpinner& first = *spinners.front();
  QFont font = first.parentWidget() != nullptr ? first.parentWidget()->font() : first.font();
  if (points > 0) font.setPointSize(points);
  const int room = first.CaptionRoom(std::max(first.LeftMargin(), 8));
  // Measured in the font the spinner ends up with, which its own style may
  // change from the one it is given.
  const auto widest = [&texts, &first, points](const QFont& f) {
    if (first.font() != f) first.setFont(f);
    const QFontMetrics metrics(first.font());
    int width = 0;
    for (const QString& text : texts) {
      for (const QString& part : points > 0 ? UnbrokenParts(text) : QStringList{text})
        width = std::max(width, metrics.horizontalAdvance(part));
    }
    return width;
  };
  constexpr double kSmallest = 6.0;
  if (font.pointSizeF() > 0) {
    while (widest(font) > room && font.pointSizeF() > kSmallest) {
      font.setPointSizeF(std::max(kSmallest, font.pointSizeF() - 0.5));
    }
  } else {
    while (widest(font) > room && font.pixelSize() > 8) font.setPixelSize(font.pixelSize() - 1);
  }
  for (TCustomNumberSpinner* spinner : spinners) {
    if (spinner->font() != font) spinner->setFont(font);
  }
}

// Gives the counters the learner's text size, or as near it as their words
// fit, with their buttons beside the caption or under it: whichever shows
// the caption larger, and at the same size whichever takes less height.
void FitGrownCounters(const std::vector<TCustomNumberSpinner*>& counters,
                      const std::vector<QString>& texts, int points) {
  const auto fit = [&](bool below) {
    for (TCustomNumberSpinner* counter : counters) counter->SetButtonsBelow(below);
    FitSpinnerFonts(counters, texts, points);
    int height = 0;
    for (TCustomNumberSpinner* counter : counters)
      height =
          std::max(height, counter->CaptionLinesHeight() + (below ? counter->ButtonWidth() : 0));
    return std::make_pair(counters.front()->font().pointSizeF(), -height);
  };
  const auto beside = fit(false);
  if (fit(true) < beside) fit(false);
}

// The grid: a plain widget whose painting and mouse input the frame does.
class TGridBox : public QWidget {
 public:
  TGridBox(TfrSpeedCurve& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    setObjectName("pbGrid");
    setMouseTracking(true);
    // Marked while it has the keyboard; the editor puts it in the Tab order
    // while it edits a plan. A click leaves the focus where it was.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    frame_.pbGridPaint(painter);
    if (hasFocus()) DrawFocusMark(painter, rect());
  }
  void focusInEvent(QFocusEvent* event) override {
    update();
    QWidget::focusInEvent(event);
  }
  bool event(QEvent* event) override {
    // The arrows are the grid's before the page around it scrolls.
    if (ClaimShortcutOverride(
            event, [](const QKeyEvent& key) { return TfrSpeedCurve::IsGridKey(key.key()); }))
      return true;
    return QWidget::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (frame_.GridKey(event->key(), event->modifiers().testFlag(Qt::ControlModifier)))
      return event->accept();
    QWidget::keyPressEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    update();
    QWidget::focusOutEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      frame_.GridMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    frame_.GridMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      frame_.GridMouseUp(event->position().toPoint().x(), event->position().toPoint().y());
    }
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) frame_.pbGridDblClick();
  }
  void leaveEvent(QEvent*) override { frame_.GridMouseLeft(); }

 private:
  TfrSpeedCurve& frame_;
};

// The tap pad: every press is one tap.
class TTapPad : public QWidget {
 public:
  TTapPad(TfrSpeedCurve& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    setObjectName("TapMM");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    frame_.TapMMPaint(painter);
  }
  void mousePressEvent(QMouseEvent* event) override {
    frame_.OnTapMM(event->modifiers().testFlag(Qt::ControlModifier));
  }

 private:
  TfrSpeedCurve& frame_;
};

// ---- label boxes -----------------------------------------------------------------

// A white box with a red border around a text in Arial 10, cached per text
// for the life of the program.
const QImage& LabelBox(const std::string& text) {
  static std::map<std::string, QImage> cache;
  auto found = cache.find(text);
  if (found != cache.end()) return found->second;
  const QFont font("Arial", 10);
  const QFontMetrics metrics(font);
  const QString label = QString::fromStdString(text);
  const int width = metrics.horizontalAdvance(label) + 12;
  const int height = metrics.height() + 8;
  QImage box(width, height, QImage::Format_RGB32);
  box.fill(Qt::white);
  QPainter painter(&box);
  painter.fillRect(0, 0, width, 3, kRed);
  painter.fillRect(0, height - 3, width, 3, kRed);
  painter.fillRect(0, 0, 3, height, kRed);
  painter.fillRect(width - 3, 0, 3, height, kRed);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(6, 4 + metrics.ascent(), label);
  painter.end();
  return cache.emplace(text, std::move(box)).first->second;
}

// ---- button glyphs ---------------------------------------------------------------------

enum class Glyph { kUp, kDown, kPlus, kMinus, kCurve, kMetronome };

QPixmap DrawGlyph(Glyph glyph, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double s = size;
  const QColor ink(48, 48, 48);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  switch (glyph) {
    case Glyph::kUp:
    case Glyph::kDown: {
      QPainterPath path;
      const double top = glyph == Glyph::kUp ? s * 0.25 : s * 0.75;
      const double base = glyph == Glyph::kUp ? s * 0.75 : s * 0.25;
      path.moveTo(s * 0.5, top);
      path.lineTo(s * 0.85, base);
      path.lineTo(s * 0.15, base);
      path.closeSubpath();
      painter.drawPath(path);
      break;
    }
    case Glyph::kPlus:
      painter.drawRect(QRectF(s * 0.42, s * 0.18, s * 0.16, s * 0.64));
      [[fallthrough]];
    case Glyph::kMinus:
      painter.drawRect(QRectF(s * 0.18, s * 0.42, s * 0.64, s * 0.16));
      break;
    case Glyph::kCurve: {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(ink, std::max(1.5, s / 12)));
      QPainterPath path;
      path.moveTo(s * 0.1, s * 0.8);
      path.cubicTo(s * 0.35, s * 0.75, s * 0.45, s * 0.15, s * 0.6, s * 0.2);
      path.cubicTo(s * 0.7, s * 0.25, s * 0.75, s * 0.45, s * 0.9, s * 0.45);
      painter.drawPath(path);
      break;
    }
    case Glyph::kMetronome: {
      QPainterPath body;
      body.moveTo(s * 0.38, s * 0.12);
      body.lineTo(s * 0.62, s * 0.12);
      body.lineTo(s * 0.8, s * 0.88);
      body.lineTo(s * 0.2, s * 0.88);
      body.closeSubpath();
      painter.drawPath(body);
      painter.setPen(QPen(Qt::white, std::max(1.5, s / 14)));
      painter.drawLine(QPointF(s * 0.5, s * 0.8), QPointF(s * 0.7, s * 0.3));
      break;
    }
  }
  return pixmap;
}

// The text size the editor's usual look belongs to; larger text makes its
// buttons and figures grow in proportion.
constexpr int kUsualTextSize = 12;
// The buttons at the least cell size, and the room left of the grid for the
// tempo figures in single dots.
constexpr int kUsualButtonSize = 25;
constexpr int kUsualGridLeft = 22;
constexpr int kDotDigitHeight = 7;
constexpr int kDotDigitWidth = 5;
// The widest tempo figure: 240 (or 150 %).
constexpr int kFigureDigits = 3;
// Between the lone mode button and the four tool buttons.
constexpr int kButtonGap = 4;

// The counters below the grid at the usual text: their height, their
// buttons' width, and the room round their captions' lines.
constexpr int kUsualCounterHeight = 22;
constexpr int kUsualCounterButton = 20;
constexpr int kCounterLinePadding = 4;

double TextGrowth(int text_size) {
  return std::max(1.0, text_size / static_cast<double>(kUsualTextSize));
}

}  // namespace

QWidget* TfrSpeedCurve::CreateGridBox(QWidget* parent) {
  return new TGridBox(*this, parent);
}

QWidget* TfrSpeedCurve::CreateTapPad(QWidget* parent) {
  return new TTapPad(*this, parent);
}

// ---- geometry and layout ---------------------------------------------------------------

void TfrSpeedCurve::ComputeGeometry() {
  if (CellSize > 0) {
    ColWidth = CellSize;
  } else if (AutoWidth) {
    ColWidth = 8;
  } else {
    int width = this->width();
    if (!AlignedTop) width = std::min(width, height() / 2);
    ColWidth = std::max(8, width / 26);
  }
  RowHeight = ColWidth;
  const double growth = TextGrowth(TextSize);
  // The figures grow with the text, each no taller than the two rows from
  // one labelled row to the next.
  FigureScale = std::clamp(static_cast<int>(std::lround(growth)), 1,
                           std::max(1, (2 * RowHeight - 2) / kDotDigitHeight));
  // As large as the text asks; ArrangeControls keeps the row's room.
  ButtonSize = std::max(3 * ColWidth + 1, static_cast<int>(std::lround(kUsualButtonSize * growth)));
  MarkerSize = static_cast<int>(std::lround(ColWidth * 1.25));
  // The widest figure and 5 pixels before the grid.
  GridLeft = std::max(kUsualGridLeft, kFigureDigits * kDotDigitWidth * FigureScale + 5 + 2);
  GridTop = 4 + MarkerSize + 4;
  GridRect =
      QRect(QPoint(GridLeft, GridTop), QPoint(GridLeft + 16 * ColWidth, GridTop + 16 * RowHeight));
  for (int r = 0; r <= 16; ++r) RowY[static_cast<size_t>(r)] = GridRect.bottom() - r * RowHeight;
  for (int c = 0; c <= 17; ++c) ColX[static_cast<size_t>(c)] = GridLeft + c * ColWidth;
}

void TfrSpeedCurve::UpdateHitRegions() {
  const int h = std::max(3, ColWidth / 4);
  const int start_x = ColX[static_cast<size_t>(StartPoint)];
  const int end_x = ColX[static_cast<size_t>(EndPoint)];
  StartMarkerRect = QRect(start_x, 4, MarkerSize, MarkerSize);
  EndMarkerRect = QRect(end_x - MarkerSize, 4, MarkerSize, MarkerSize);
  const int top = RowY[16];
  const int bottom = RowY[0];
  StartLineRect = QRect(start_x - h, top, 2 * h, bottom - top);
  EndLineRect = QRect(end_x - h, top, 2 * h, bottom - top);
}

void TfrSpeedCurve::UpdatePointRects() {
  for (int k = 1; k <= 3; ++k) {
    const int column = std::clamp(ControlPoints[static_cast<size_t>(k)].Column, 0, 16);
    const int x = ColX[static_cast<size_t>(column)];
    const int y = RowY[static_cast<size_t>(PointRows[static_cast<size_t>(column)])];
    PointRects[static_cast<size_t>(k)] = QRect(x - 6, y - 6, 12, 12);
    const int grow = ColWidth / 4;
    HandleRects[static_cast<size_t>(k)] =
        PointRects[static_cast<size_t>(k)].adjusted(-grow, -grow, grow, grow);
  }
}

void TfrSpeedCurve::RedrawGlyphs() {
  const struct {
    QToolButton* button;
    Glyph glyph;
  } glyphs[] = {
      {btnUp, Glyph::kUp},       {btnDown, Glyph::kDown},        {btnPlus, Glyph::kPlus},
      {btnMinus, Glyph::kMinus}, {btnSpeedCurve, Glyph::kCurve}, {btnMetronome, Glyph::kMetronome}};
  const int size = std::max(8, ButtonSize - 6);
  for (const auto& entry : glyphs) {
    entry.button->setText(QString());
    QPalette white = entry.button->palette();
    white.setColor(QPalette::Button, Qt::white);
    entry.button->setPalette(white);
    entry.button->setIconSize(QSize(size, size));
    entry.button->setIcon(QIcon(DrawGlyph(entry.glyph, size)));
  }
}

void TfrSpeedCurve::ArrangeControls(bool force) {
  if (UpdateDepth > 0 && !force) return;
  BeginUpdate();
  ComputeGeometry();
  UpdateHitRegions();
  constexpr int kGridBoxLeft = 1;
  const int x0 = kGridBoxLeft + GridLeft;
  const int grid_width = 16 * ColWidth;
  // The right of the grid keeps its usual margin; a wider left holds
  // larger figures.
  const int grid_box_width = GridRect.right() + 4;
  const int frame_width = AutoWidth ? kGridBoxLeft + grid_box_width + kUsualGridLeft - 2 : width();
  // The buttons stand over the grid; where the text makes them larger than
  // that holds, the row reaches across the frame, and they grow no further.
  int row_left = x0;
  int row_right = x0 + grid_width + 3;
  if (5 * ButtonSize + kButtonGap > row_right - row_left) {
    row_left = kGridBoxLeft + 2;
    row_right = std::max(row_right, frame_width - 3);
    ButtonSize =
        std::max(3 * ColWidth + 1, std::min(ButtonSize, (row_right - row_left - kButtonGap) / 5));
  }
  for (QToolButton* button : {btnMetronome, btnSpeedCurve}) {
    button->setGeometry(row_left, TopMargin, ButtonSize, ButtonSize);
  }
  const std::array<QToolButton*, 4> right_buttons = {btnMinus, btnPlus, btnDown, btnUp};
  for (size_t i = 0; i < right_buttons.size(); ++i) {
    right_buttons[i]->setGeometry(row_right - ButtonSize * static_cast<int>(i + 1), TopMargin,
                                  ButtonSize, ButtonSize);
  }
  RedrawGlyphs();
  pbGrid->setGeometry(kGridBoxLeft, TopMargin + ButtonSize + 4, grid_box_width,
                      GridRect.bottom() + 4);
  lbEstTime->adjustSize();
  lbEstTime->move(x0 + grid_width - lbEstTime->width(), pbGrid->geometry().bottom() + 1);
  slMM->setGeometry(x0, pbGrid->y() + GridTop, grid_width, 16 * RowHeight);
  TapMM->setGeometry(btnUp->x(), btnUp->y(), row_right - 3 - btnUp->x(), btnMinus->height());
  int y = lbEstTime->geometry().bottom() + 1 + 4;
  const struct {
    TCustomNumberSpinner* curve;
    TCustomNumberSpinner* metronome;
    bool offered;
  } rows[] = {{ns1, ns1m, InitialCueInEffect()},
              {ns2, ns2m, LoopCueInEffect()},
              {ns3, ns3m, LoopsInEffect()}};
  // The rows reach under the tempo labels and as far past the grid, so that
  // their captions keep a readable size in the narrow side bar.
  const int spinner_left = kGridBoxLeft + 3;
  int row_width = grid_width + (x0 - spinner_left) + (kGridBoxLeft + kUsualGridLeft - spinner_left);
  if (!AutoWidth) row_width = std::max(grid_width, std::min(row_width, width() - 2 * spinner_left));
  // Above the usual text the counters grow with it: their buttons as far as
  // the row holds them, their captions in the learner's size on as many
  // lines as they take. Where a word of a caption is too wide beside the
  // buttons, the buttons move under the caption, which then has the row's
  // whole width. The loop counters and the cue counters then each take the
  // largest size their own words fit, so that one long word does not make
  // the others small.
  const bool grown = TextSize > kUsualTextSize;
  const std::vector<TCustomNumberSpinner*> counters = {ns1, ns2, ns3, ns1m, ns2m, ns3m};
  const int counter_button = std::min(
      static_cast<int>(std::lround(kUsualCounterButton * TextGrowth(TextSize))), row_width / 5);
  for (TCustomNumberSpinner* counter : counters) {
    counter->WrapsCaption = grown;
    counter->SetButtonsBelow(false);
    counter->SetButtonWidth(counter_button);
    counter->resize(row_width, counter->height());
  }
  std::vector<QString> loop_texts;
  for (TCustomNumberSpinner* spinner : {ns3, ns3m}) {
    const std::vector<QString> own = SpinnerTexts(*spinner, true);
    loop_texts.insert(loop_texts.end(), own.begin(), own.end());
  }
  std::vector<QString> cue_texts;
  for (const std::string& caption : CueCaptions())
    cue_texts.push_back(QString::fromStdString(caption));
  if (grown) {
    FitGrownCounters({ns3, ns3m}, loop_texts, TextSize);
    FitGrownCounters({ns1, ns2, ns1m, ns2m}, cue_texts, TextSize);
  } else {
    std::vector<QString> texts = loop_texts;
    texts.insert(texts.end(), cue_texts.begin(), cue_texts.end());
    FitSpinnerFonts(counters, texts);
  }
  for (const auto& row : rows) {
    int height = kUsualCounterHeight;
    if (grown) {
      for (TCustomNumberSpinner* counter : {row.curve, row.metronome})
        height = std::max({height, counter->OneLineHeight(),
                           counter->CaptionLinesHeight() + kCounterLinePadding +
                               (counter->ButtonsBelow() ? counter_button : 0)});
    }
    row.curve->setGeometry(spinner_left, y, row_width, height);
    row.metronome->setGeometry(row.curve->geometry());
    if (row.offered) y += height + 4;
  }
  if (AutoHeight) resize(width(), BottomMargin + y);
  if (AutoWidth) resize(frame_width, height());
  arrangedSize_ = size();
  EndUpdate();
}

// ---- drawing -------------------------------------------------------------------------------

void TfrSpeedCurve::pbGridPaint(QPainter& painter) {
  if (!IsCurveMode()) return;
  painter.setRenderHint(QPainter::Antialiasing, false);
  UpdatePointRects();
  painter.fillRect(0, 0, pbGrid->width(), pbGrid->height(), kWhite);
  const int start = StartPoint;
  const int end = EndPoint;
  const int left = ColX[0];
  const int right = ColX[16];
  const int top = RowY[16];
  const int bottom = RowY[0];
  const auto col_x = [this](int c) { return ColX[static_cast<size_t>(c)]; };
  const auto row_y = [this](int r) { return RowY[static_cast<size_t>(r)]; };
  const auto point_y = [this, &row_y](int p) { return row_y(PointRows[static_cast<size_t>(p)]); };

  // Tempo band.
  if (Node != nullptr && BandLow > 0) {
    int low_row = -1, high_row = -1;
    for (int r = 0; r <= 16; ++r) {
      if (RowTempo(r) <= BandLow) low_row = r;
      if (RowTempo(r) <= BandHigh) high_row = r;
    }
    const int band_left = col_x(start);
    const int band_width = col_x(end) - band_left;
    const int green_top = low_row >= 0 ? row_y(low_row) : bottom;
    const int yellow_top = high_row >= 0 ? row_y(high_row) : bottom;
    painter.fillRect(band_left, green_top, band_width, bottom - green_top,
                     Lightened(0, 255, 0, 70));
    painter.fillRect(band_left, yellow_top, band_width, green_top - yellow_top,
                     Lightened(255, 255, 0, 70));
    painter.fillRect(band_left, top, band_width, yellow_top - top, Lightened(255, 0, 0, 85));
  }

  // Hover highlight; while the pointer rests elsewhere, the one the
  // keyboard has chosen.
  const bool keyed = Node != nullptr && pbGrid->hasFocus() && Hover == 0 && DragMode == 0;
  const int highlight = keyed ? KeyHover() : Hover;
  if (Node != nullptr) {
    if (highlight >= 1 && highlight <= 4 && DragMode == 0) {
      const bool start_side = highlight == 1 || highlight == 3;
      painter.fillRect(start_side ? StartMarkerRect : EndMarkerRect, kYellow);
      painter.fillRect(start_side ? StartLineRect : EndLineRect, kYellow);
    } else if (highlight >= 7 && highlight <= 9) {
      painter.fillRect(HandleRects[static_cast<size_t>(highlight - 6)],
                       DragMode > 0 ? kRed : kOrange);
    }
  }

  // Row and column lines.
  int media_row = -1;
  if (MediaMode && Step > 0) media_row = (10000 - BaseTempo) / Step;
  for (int r = 0; r <= 16; ++r) {
    const int y = row_y(r);
    if (Node == nullptr) {
      painter.fillRect(left, y, right - left + 1, 1, kNoNodeGrey);
      continue;
    }
    painter.fillRect(left, y, col_x(start) - left + 1, 1, kLightGrey);
    painter.fillRect(col_x(end), y, right - col_x(end) + 1, 1, kLightGrey);
    painter.fillRect(col_x(start), y, col_x(end) - col_x(start) + 1, 1,
                     r == media_row ? kDarkBrown : kGrey);
  }
  const auto column_colour = [&](int c) {
    if (Node == nullptr) return kNoNodeGrey;
    return c >= start && c <= end ? kGrey : kLightGrey;
  };
  for (int c = 0; c <= 16; ++c) {
    painter.fillRect(col_x(c), top, 1, bottom + 1 - top + 1, column_colour(c));
  }
  if (Node == nullptr) return;

  // Column ticks.
  for (int c = 0; c <= 16; c += 4) {
    painter.fillRect(col_x(c) - 1, top - 1, 3, 3, column_colour(c));
    painter.fillRect(col_x(c) - 1, bottom - 1, 3, 3, column_colour(c));
  }

  // Row labels.
  for (int r = 0; r <= 16; ++r) {
    const int32_t t = RowTempo(r);
    bool labelled = false;
    switch (Step) {
      case 100:
        labelled = t % 200 == 0;
        break;
      case 200:
        labelled = t % 400 == 0;
        break;
      case 500:
        labelled = t % 1000 == 0;
        break;
      case 1000:
        labelled = t % 2000 == 0;
        break;
      default:
        labelled = (t / Step) % 2 == 0;
        break;
    }
    if (!labelled) continue;
    DrawDotNumber(painter, t / 100, GridLeft - 5, row_y(r) - kDotDigitHeight * FigureScale / 2,
                  clBlack, FigureScale);
    painter.fillRect(left - 1, row_y(r) - 1, 3, 3, column_colour(0));
    painter.fillRect(right - 1, row_y(r) - 1, 3, 3, column_colour(16));
  }

  // Start and end markers.
  if (!(NoDrillMode && start == 0 && end == 16)) {
    const QColor start_colour = DragMode == -1 ? kMarkerDragged : kMarker;
    const QColor end_colour = DragMode == -2 ? kMarkerDragged : kMarker;
    painter.fillRect(col_x(start) - 1, 5, 3, MarkerSize - 1, start_colour);
    painter.fillRect(col_x(start), 4, MarkerSize, 2, start_colour);
    painter.fillRect(col_x(end) - 1, 5, 3, MarkerSize - 1, end_colour);
    painter.fillRect(col_x(end) - MarkerSize + 1, 4, MarkerSize, 2, end_colour);
  }

  // Playback cursor.
  const bool cursor_shown = CursorPoint >= 0 && CursorPoint <= 16;
  if (cursor_shown) {
    const int x = col_x(CursorPoint);
    const int y = point_y(CursorPoint);
    painter.fillRect(x - 5, y - 5, 11, 11, kRed);
    if (ShowCursorColumn) painter.fillRect(x - 1, top, 3, bottom - top + 1, kRed);
    if (ShowCursorRow) painter.fillRect(left, y - 1, right - left + 1, 3, kRed);
  }

  // The curve.
  for (int i = 0; i < 16; ++i) {
    painter.setPen(i >= start && i < end ? QColor(Qt::black) : kOffRunGrey);
    painter.drawLine(col_x(i), point_y(i), col_x(i + 1), point_y(i + 1));
  }
  for (int i = 0; i <= 16; ++i) {
    const QColor colour = i >= start && i <= end ? QColor(Qt::black) : kOffRunGrey;
    const int x = col_x(i);
    const int y = point_y(i);
    bool control = false;
    for (int k = 1; k <= 4; ++k)
      control = control || ControlPoints[static_cast<size_t>(k)].Column == i;
    if (control || i == 16) {
      painter.fillRect(x - 3, y - 3, 7, 7, control ? kBlue : colour);
    } else {
      painter.fillRect(x - 2, y - 1, 5, 3, colour);
      painter.fillRect(x - 1, y - 2, 3, 5, colour);
    }
  }

  // A point's tempo in a box at its height, on the far side of the grid;
  // answers where the box stands.
  const auto tempo_box_at = [&](int point, int tempo) {
    const QImage& box = LabelBox(std::to_string(tempo) + (MediaMode ? "%" : ""));
    const int y = std::min(point_y(point) - box.height() / 2, GridRect.bottom() - box.height());
    const int x = point < 9 ? GridRect.right() - box.width() : GridRect.left();
    painter.drawImage(x, y, box);
    return QRect(x, y, box.width(), box.height());
  };

  // Tempo and loop labels of the point being played.
  if (ShowCursorRow && CursorTempo > 9 && cursor_shown) {
    const QRect tempo_box = tempo_box_at(CursorPoint, CursorTempo);
    const std::string loop_text = Data != nullptr ? Data->GetLoopText() : std::string();
    if (!loop_text.empty()) {
      const QImage& loop_box = LabelBox(loop_text);
      const int loop_x =
          CursorPoint < 9 ? tempo_box.left() - loop_box.width() : tempo_box.right() + 1;
      painter.drawImage(loop_x, tempo_box.top() + (tempo_box.height() - loop_box.height()) / 2,
                        loop_box);
    }
  } else if (keyed && KeyHandle > 0) {
    // The tempo the arrows change.
    const int point = ControlPoints[static_cast<size_t>(KeyHandle)].Column;
    tempo_box_at(point, PointTempo(point));
  }
}

void TfrSpeedCurve::TapMMPaint(QPainter& painter) {
  const QRect area(0, 0, TapMM->width(), TapMM->height());
  painter.fillRect(area, QColor(240, 240, 240));
  painter.setPen(QColor(218, 222, 218));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  QFont font = painter.font();
  font.setPointSize(11);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(area, Qt::AlignCenter, QStringLiteral("TAP MM"));
}

// ---- mouse input ----------------------------------------------------------------------------

int TfrSpeedCurve::HitTest(int x, int y) const {
  if (DragMode == -1) return 5;
  if (DragMode == -2) return 6;
  if (DragMode >= 1 && DragMode <= 3) return 6 + DragMode;
  const QPoint point(x, y);
  for (int k = 1; k <= 3; ++k) {
    if (PointRects[static_cast<size_t>(k)].contains(point)) return 6 + k;
  }
  if (StartMarkerRect.contains(point)) return 1;
  if (EndMarkerRect.contains(point)) return 2;
  if (StartLineRect.contains(point)) return 3;
  if (EndLineRect.contains(point)) return 4;
  return 0;
}

int TfrSpeedCurve::RowUnder(int y) const {
  for (int r = 0; r <= 15; ++r) {
    if (RowY[static_cast<size_t>(r)] - RowHeight / 2 < y) return r;
  }
  return 16;
}

int TfrSpeedCurve::ColumnUnder(int x) const {
  for (int c = 0; c <= 16; ++c) {
    if (std::abs(ColX[static_cast<size_t>(c)] - x) < ColWidth / 2) return c;
  }
  return -1;
}

void TfrSpeedCurve::GridMouseDown(int x, int y) {
  if (Node == nullptr) return;
  UpdatePointRects();
  DragMode = 0;
  DownPoint = QPoint(x, y);
  const int hit = HitTest(x, y);
  if (hit == 1 || hit == 3 || hit == 2 || hit == 4) {
    const bool start = hit == 1 || hit == 3;
    Hover = start ? 5 : 6;
    DragMode = start ? -1 : -2;
    pbGrid->update();
    return;
  }
  for (int k = 1; k <= 3; ++k) {
    if (!PointRects[static_cast<size_t>(k)].contains(DownPoint)) continue;
    Hover = 6 + k;
    DragMode = k;
    SelectedColumn = ColumnUnder(x);
    pbGrid->update();
    break;
  }
  UpdateHover(x, y);
}

void TfrSpeedCurve::GridMouseMove(int x, int y) {
  if (Node == nullptr) return;
  if (DragMode >= 1 && DragMode <= 3) {
    const int k = DragMode;
    BeginUpdate();
    const bool changed = PlaceControlPoint(k, RowUnder(y), k == 1 ? -1 : ColumnUnder(x));
    SelectedColumn = ControlPoints[static_cast<size_t>(k)].Column;
    if (k == 3 && ControlPoints[3].Column <= ControlPoints[2].Column - 2) {
      SelectedColumn = ControlPoints[2].Column + 3;
    }
    EndUpdate();
    if (changed) pbGrid->update();
    UpdateEstimate();
    NotifyChanged();
  } else if (DragMode == -1 || DragMode == -2) {
    int target = 0;
    if (DragMode == -1) {
      target = 13;
      for (int i = 0; i <= 13; ++i) {
        if (ColX[static_cast<size_t>(i + 1)] >= x) {
          target = i;
          break;
        }
      }
    } else {
      target = 3;
      for (int i = 15; i >= 2; --i) {
        if (ColX[static_cast<size_t>(i)] <= x) {
          target = std::max(i + 1, 3);
          break;
        }
      }
    }
    MoveRunEnd(DragMode == -2, target);
  }
  UpdateHover(x, y);
}

bool TfrSpeedCurve::PlaceControlPoint(int k, int row, int column) {
  TSpeedControlPoint& point = ControlPoints[static_cast<size_t>(k)];
  bool changed = false;
  if (row != point.Row) {
    MarkEdited();
    point.Row = row;
    changed = true;
  }
  if (k != 1 && column >= 0) {
    column = k == 2 ? std::clamp(column, 2, 14) : std::clamp(column, 3, 15);
    if (column != point.Column) {
      point.Column = column;
      changed = true;
      if (k == 3 && column <= ControlPoints[2].Column) ControlPoints[2].Column = column - 1;
      if (k == 2 && column >= ControlPoints[3].Column) ControlPoints[3].Column = column + 1;
    }
  }
  if (changed) ApplyControlPoints();
  return changed;
}

void TfrSpeedCurve::MoveRunEnd(bool end, int target) {
  int& current = end ? EndPoint : StartPoint;
  if (target == current) return;
  BeginUpdate();
  if (end) {
    SetEndPoint(target);
  } else {
    SetStartPoint(target);
  }
  if (current == target) MarkEdited();
  EndUpdate();
  UpdateHitRegions();
  UpdateControls(false);
  NotifyChanged();
  pbGrid->update();
}

// ---- keyboard input ------------------------------------------------------------------------

// The arrows do on the grid what the pointer does there: Left and Right
// choose among the run's start, the three control points and the run's end,
// in their order across the grid; Up and Down move a chosen point one row,
// one tempo step, as a drag up or down does; Ctrl with Left or Right moves
// the chosen one a column, as a drag sideways does.

namespace {

// The handles in their order across the grid, as the drag modes name them.
constexpr std::array<int, 5> kKeyHandles = {-1, 1, 2, 3, -2};

}  // namespace

int TfrSpeedCurve::KeyHover() const {
  if (KeyHandle == -1) return 1;
  if (KeyHandle == -2) return 2;
  return 6 + KeyHandle;
}

bool TfrSpeedCurve::IsGridKey(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

bool TfrSpeedCurve::GridKey(int key, bool ctrl) {
  if (!IsGridKey(key)) return false;
  // The arrows are the grid's while it has them, also where they change
  // nothing: the side bar around it does not scroll away.
  if (Node == nullptr || !IsCurveMode() || DragMode != 0) return true;
  const int across = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
  if (across != 0 && !ctrl) {
    const auto at = std::find(kKeyHandles.begin(), kKeyHandles.end(), KeyHandle);
    const std::ptrdiff_t index = std::clamp<std::ptrdiff_t>((at - kKeyHandles.begin()) + across, 0,
                                                            std::ssize(kKeyHandles) - 1);
    KeyHandle = kKeyHandles[static_cast<size_t>(index)];
  } else if (KeyHandle < 0) {
    if (across != 0)
      MoveRunEnd(KeyHandle == -2, (KeyHandle == -2 ? EndPoint : StartPoint) + across);
  } else {
    const TSpeedControlPoint& point = ControlPoints[static_cast<size_t>(KeyHandle)];
    const int up = key == Qt::Key_Up ? 1 : key == Qt::Key_Down ? -1 : 0;
    BeginUpdate();
    const bool changed = PlaceControlPoint(KeyHandle, std::clamp(point.Row + up, 0, 16),
                                           across != 0 ? point.Column + across : -1);
    EndUpdate();
    if (changed) {
      UpdateEstimate();
      NotifyChanged();
    }
  }
  pbGrid->update();
  return true;
}

void TfrSpeedCurve::GridMouseUp(int x, int y) {
  if (Node == nullptr) return;
  if (DragMode != 0) {
    DragMode = 0;
    SelectedColumn = -1;
    NotifyChanged();
    pbGrid->update();
  }
  UpdateHover(x, y);
}

void TfrSpeedCurve::pbGridDblClick() {
  if (Node == nullptr) return;
  CentreCurve();
}

void TfrSpeedCurve::GridMouseLeft() {
  if (Hover == 0 || DragMode != 0) return;
  Hover = 0;
  pbGrid->unsetCursor();
  pbGrid->update();
}

void TfrSpeedCurve::UpdateHover(int x, int y) {
  if (!IsCurveMode()) return;
  UpdatePointRects();
  const int hit = HitTest(x, y);
  if (hit != Hover) {
    Hover = hit;
    WatchMouseLeave(pbGrid, 1, [this](QWidget*) { GridMouseLeft(); });
    pbGrid->update();
  }
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (hit >= 1 && hit <= 6) {
    shape = Qt::SizeHorCursor;
  } else if (hit >= 7 && hit <= 9) {
    shape = DragMode == hit - 6 ? Qt::ClosedHandCursor : Qt::PointingHandCursor;
  }
  if (pbGrid->cursor().shape() != shape) pbGrid->setCursor(shape);
}

}  // namespace orv
