// Painting of the clip editor: the tracks with waveform, ranges, guides and
// cursors, the header title, the seam view and the drawn buttons.

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "drawing/FocusMark.h"
#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "sound/ClipVideoPlayer.h"
#include "sound/clips/AudioClip.h"
#include "sound/pages/BassClipEditor.h"
#include "sound/pages/ClipHintBox.h"

namespace orv {

namespace ca = clip_actions;

namespace {

// The gap between the waveform and the keyboard's mark round it.
constexpr int kMarkGap = 3;

const QColor kSilver(192, 192, 192);
const QColor kGray(128, 128, 128);
const QColor kDarkGreen(0, 128, 0);
const QColor kGuideYellow(245, 245, 0);
const QColor kGuideOrange(255, 165, 0);
const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 255, 0);
const QColor kGuideWave(0, 69, 0);
const QColor kLightText(240, 240, 240);
const QColor kRed(255, 0, 0);

QFont ArialFont(int points) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(points);
  return font;
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

std::string Format(const char* format, long long a, long long b, long long c = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// "m:ss".
std::string MinutesSeconds(std::int64_t ms) {
  const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
  return Format("%lld:%02lld", seconds / 60, seconds % 60);
}

// "mm:ss.mmm".
QString PositionText(std::int64_t ms) {
  ms = std::max<std::int64_t>(ms, 0);
  const std::int64_t seconds = ms / 1000;
  return Q(Format("%02lld:%02lld.%03lld", seconds / 60, seconds % 60, ms % 1000));
}

// The zone colour of an x among the four x of a range.
QColor ZoneColor(int x, const std::array<int, 4>& points) {
  if (x < points[0] || x >= points[3]) return kSilver;
  if (x < points[1] || x >= points[2]) return kYellow;
  return kGreen;
}

// The zone colour of a position among the four points of a range.
QColor PositionZoneColor(std::int64_t p, const std::array<std::int64_t, 4>& points) {
  if (p < points[0] || p >= points[3]) return kSilver;
  if (p < points[1] || p >= points[2]) return kYellow;
  return kGreen;
}

// Milliseconds as signed seconds with one decimal: "0.2", "-1.5", "12.0".
std::string AmountText(std::int64_t ms) {
  const std::int64_t tenths = ms / 100;
  std::string digits = std::to_string(std::llabs(tenths));
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  digits.insert(digits.size() - 1, ".");
  return (tenths < 0 ? "-" : "") + digits;
}

}  // namespace

void TBassClipEditor::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  ComputeLayout();
  mouseTextDrawn_ = false;
  mouseHelp_.clear();
  drawnHints_.clear();
  painter.fillRect(rect(), Qt::black);
  if (!headerText_.empty()) {
    painter.setFont(ArialFont(2 * kBaseFontSize));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, Q(headerText_));
    return;
  }
  try {
    if (clip_ != nullptr && clip_->HasMedia()) {
      PaintClip(painter);
    } else if (clip_ != nullptr && clip_->IsFileMissing()) {
      painter.setFont(ArialFont(2 * kBaseFontSize));
      painter.setPen(Qt::white);
      painter.drawText(rect(), Qt::AlignCenter,
                       Q(Translate("Media file not found: ") + clip_->GetFileName()));
    }
  } catch (...) {
    // A broken picture never stops the page.
  }
}

void TBassClipEditor::PaintClip(QPainter& painter) {
  const bool ctrl = CtrlHeld();
  for (int t = 0; t < 2; ++t) {
    TTrackState& state = trackState_[size_t(t)];
    const TEdges& rect = tracks_[size_t(t)];
    state.guideLeft = state.guideRight = 0;
    if (!simpleMode_ || !ctrl || state.mouseX < 0 || rect.IsEmpty()) continue;
    const int x = rect.left + state.mouseX;
    if (state.mouseHalf < 0) {
      state.guideLeft = x;
      state.guideRight = x > state.clipX[2] ? rect.right : state.clipX[2];
    } else {
      state.guideLeft = x < state.clipX[1] ? rect.left : state.clipX[1];
      state.guideRight = x;
    }
  }
  PaintTrack(painter, 0);
  if (showZoom_) {
    if (!tracks_[1].IsEmpty())
      PaintTrack(painter, 1);
    else
      PaintInstructions(painter);
  }
  // A title in a row of its own stays beside the pointer's position.
  if (!mouseTextDrawn_ || title_.top != header_.top) PaintHeaderTitle(painter);
  if (!simpleMode_) PaintSeamView(painter);
  PaintMouseHelp(painter);
  for (const auto& action : actions_) {
    if (action->IsShown()) action->Paint(painter);
  }
  if (GetKeyMark() == ca::kOverview) PaintKeyedEnd(painter);
  if (autoHeight_ && neededHeight_ != height()) FitHeight();
}

void TBassClipEditor::PaintTrack(QPainter& painter, int track) {
  const TEdges& r = tracks_[size_t(track)];
  const TTrackState& state = trackState_[size_t(track)];
  if (r.IsEmpty()) return;
  const int middle = (r.top + r.bottom) / 2;
  painter.fillRect(r.left, r.top, r.Width(), r.Height(), Qt::black);
  painter.setPen(kGray);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
  if (clip_->HasClipRange()) {
    const int left = state.clipX[0], right = state.clipX[3];
    const int bottom = simpleMode_ ? r.bottom - 1 : middle;
    painter.fillRect(left, r.top, right - left, bottom - r.top, kDarkGreen);
  }
  if (!simpleMode_ && clip_->HasSelection()) {
    const int left = state.loopX[0], right = state.loopX[3];
    painter.fillRect(left, middle, right - left, r.bottom - middle, kDarkGreen);
  }
  if (state.guideRight > state.guideLeft) {
    const int top = r.top + 7, bottom = r.bottom - 7, half = (top + bottom) / 2;
    const int width = state.guideRight - state.guideLeft;
    painter.fillRect(state.guideLeft, top, width, half - top, kGuideYellow);
    painter.fillRect(state.guideLeft, half, width, bottom - half, kGuideOrange);
  }
  if (track == 0) {
    painter.setPen(kGray);
    for (int minute = 1; minute <= 60; ++minute) {
      const std::int64_t ms = std::int64_t{minute} * 60000;
      if (ms > clip_->GetLengthMs()) break;
      const int x = PositionToX(0, clip_->IsVideo() ? ms : clip_->MsToSamples(ms));
      if (x > r.left && x < r.right - 1) painter.drawLine(x, r.top, x, r.bottom - 1);
    }
  }
  if (clip_->IsVideo())
    PaintFilmStrip(painter, track);
  else
    PaintWaveform(painter, track);
  if (track == 0) {
    PaintTrackTexts(painter);
    if (page_ == 1 && !simpleMode_) PaintBeatGrid(painter);
  }
  PaintPlayCursor(painter, track);
  PaintMouseLine(painter, track);
}

void TBassClipEditor::PaintWaveform(QPainter& painter, int track) {
  const TEdges& r = tracks_[size_t(track)];
  const TTrackState& state = trackState_[size_t(track)];
  const auto& table = track == 0 ? clip_->GetOverview() : clip_->GetZoomTrack();
  const double scale = r.Height() / 256.0;
  const int middle = (r.top + r.bottom) / 2;
  const int columns = std::min<int>(r.Width(), static_cast<int>(table.values.size()));
  for (int i = 0; i < columns; ++i) {
    const int x = r.left + i;
    const int length = static_cast<int>(std::lround(std::abs(table.values[size_t(i)]) * scale));
    if (length <= 0) continue;
    const bool guided = x >= state.guideLeft && x < state.guideRight;
    const QColor upper = guided ? kGuideWave : ZoneColor(x, state.clipX);
    const QColor lower = guided || simpleMode_ ? upper : ZoneColor(x, state.loopX);
    painter.setPen(upper);
    painter.drawLine(x, middle, x, std::max(middle - length, r.top));
    painter.setPen(lower);
    painter.drawLine(x, middle, x, std::min(middle + length, r.bottom - 1));
  }
}

void TBassClipEditor::PaintFilmStrip(QPainter& painter, int track) {
  const TEdges& r = tracks_[size_t(track)];
  const TTrackState& state = trackState_[size_t(track)];
  const int band = r.Height() / 5;
  for (int x = r.left + 1; x < r.right - 1; ++x) {
    const QColor color = ZoneColor(x, state.clipX);
    painter.setPen(color);
    // Three bands: two perforated edges and the picture between them.
    painter.drawLine(x, r.top + band + 2, x, r.bottom - band - 3);
    if ((x - r.left) % 8 < 4) {
      painter.drawLine(x, r.top + band / 2 - 1, x, r.top + band / 2 + 1);
      painter.drawLine(x, r.bottom - band / 2 - 2, x, r.bottom - band / 2);
    }
  }
}

void TBassClipEditor::PaintTrackTexts(QPainter& painter) {
  const TEdges& r = tracks_[0];
  painter.setFont(ArialFont(kBaseFontSize));
  const QFontMetrics metrics(painter.font());
  painter.setPen(kLightText);
  const QString length = Q(" " + MinutesSeconds(clip_->GetLengthMs()));
  painter.drawText(r.right - 3 - metrics.horizontalAdvance(length), r.top + metrics.ascent() + 2,
                   length);
  const std::int64_t ms = clip_->GetSelectionMs();
  if (ms < 1000) return;
  std::string text;
  if (ms <= 9999)
    text = Format("%lld.%03lld", ms / 1000, ms % 1000);
  else if (ms >= 60000)
    text = MinutesSeconds(ms);
  else
    text = std::to_string(ms / 1000) + "s";
  const QString label = Q(text);
  const int width = metrics.horizontalAdvance(label);
  const int x1 = PositionToX(0, clip_->GetMarkValue(kMarkClipStart));
  const int x2 = PositionToX(0, clip_->GetMarkValue(kMarkClipEnd));
  const int left = std::clamp((x1 + x2 - width) / 2, r.left, std::max(r.left, r.right - width));
  const int baseline = simpleMode_ ? r.top + metrics.ascent() / 2 : r.top - metrics.descent() - 1;
  // The label's ink stands on a black patch, no larger than the ink and a
  // pixel around: the range band and the zone colours under it are green and
  // would swallow a green label. Bright green reads on black.
  const QRect ink = metrics.tightBoundingRect(label).translated(left, baseline);
  painter.fillRect(ink.adjusted(-2, -1, 2, 1), Qt::black);
  painter.setPen(kGreen);
  painter.drawText(left, baseline, label);
}

void TBassClipEditor::PaintBeatGrid(QPainter& painter) {
  const TEdges& r = tracks_[0];
  TXMLNode* beats = clip_->GetBeatGrid(false, true);
  painter.setFont(ArialFont(10));
  const QFontMetrics metrics(painter.font());
  for (const TXMLNode* beat : *beats) {
    const int x = PositionToX(0, beat->TagValue());
    if (x < r.left || x >= r.right) continue;
    painter.setPen(kYellow);
    painter.drawLine(x - 1, r.top, x - 1, r.bottom - 1);
    painter.drawLine(x + 1, r.top, x + 1, r.bottom - 1);
    const QString number = Q(beat->GetText());
    const int width = metrics.horizontalAdvance(number);
    const QRect box(x - width / 2, r.top - metrics.height(), width, metrics.height());
    painter.fillRect(box, Qt::black);
    painter.drawText(box, Qt::AlignCenter, number);
  }
}

void TBassClipEditor::PaintPlayCursor(QPainter& painter, int track) {
  if (!IsPlaying()) return;
  const TEdges& r = tracks_[size_t(track)];
  const bool video = clip_->IsVideo();
  const std::int64_t position =
      video ? clip_->GetVideoPlayer()->GetPositionMs() : clip_->GetPlayPosSamples();
  const int x = PositionToX(track, position);
  if (track == 1 && (x < r.left + 8 || x > r.right - 8)) return;
  QPainterPath triangle;
  triangle.moveTo(x, r.top);
  triangle.lineTo(x - 8, r.top - 8);
  triangle.lineTo(x + 8, r.top - 8);
  triangle.closeSubpath();
  painter.setPen(Qt::white);
  painter.setBrush(kGreen);
  painter.drawPath(triangle);
  painter.setBrush(Qt::NoBrush);
  if (track != 0 || clip_->IsSpeedCurveRunning()) return;
  painter.setFont(ArialFont(kBaseFontSize));
  painter.setPen(kGreen);
  const std::int64_t ms = video ? position : clip_->SamplesToMs(position);
  painter.drawText(x + 10, r.top - 1, Q(MinutesSeconds(ms)));
}

// The keyboard on the waveform: its mark round the overview, the end of the
// range the arrows move as a line in its half's colour on both tracks, and,
// unless the pointer shows its own, the keys' help at the learner's size (as
// far as it fits) on the taller side of the overview, which stays in sight.
void TBassClipEditor::PaintKeyedEnd(QPainter& painter) {
  const TEdges& overview = tracks_[0];
  DrawFocusMark(painter, QRect(overview.left - kMarkGap, overview.top - kMarkGap,
                               overview.Width() + 2 * kMarkGap, overview.Height() + 2 * kMarkGap));
  const std::int64_t position = clip_->GetMarkValue(keyRangeEnd_ ? kMarkClipEnd : kMarkClipStart);
  const QColor colour = keyRangeEnd_ ? kGuideOrange : kGuideYellow;
  for (int t = 0; t < 2; ++t) {
    const TEdges& r = tracks_[size_t(t)];
    if (r.IsEmpty() || !clip_->HasClipRange()) continue;
    const int x = PositionToX(t, position);
    if (x < r.left || x >= r.right) continue;
    painter.fillRect(x - 1, r.top + 1, 3, r.Height() - 2, colour);
    // A tab in the half the pointer would choose this end in.
    const int tab = std::max(4, r.Height() / 6);
    const int tabTop = keyRangeEnd_ ? r.bottom - 1 - tab : r.top + 1;
    painter.fillRect(keyRangeEnd_ ? x - tab : x, tabTop, tab + 1, tab, colour);
  }
  // The pointer's own help stands where it points.
  if (!mouseHelp_.empty() || hintAction_ != 0) return;
  const TKeyHelp help = KeyHelp();
  PaintHintBox(painter, help.Text, help.Anchor, true, help.Room);
}

TBassClipEditor::TKeyHelp TBassClipEditor::KeyHelp() const {
  const TEdges& overview = tracks_[0];
  TKeyHelp help;
  help.Text = Translate("↑/↓: the start (yellow) or the end (orange) of the loop") + "\n" +
              Translate("←/→: move it by 0.1 s, with [Ctrl] by 1 s") + "\n" +
              Translate("[Enter]: play from there");
  QRect above(kMargin, kMargin, width() - 2 * kMargin, overview.top - 2 * kMarkGap - kMargin);
  QRect below(kMargin, overview.bottom + 2 * kMarkGap, width() - 2 * kMargin,
              height() - overview.bottom - 2 * kMarkGap);
  // Next to the overview, on its taller side.
  const bool onTop = above.height() >= below.height();
  help.Room = onTop ? above : below;
  // In sight with it.
  if (const QScrollArea* area = NearestScrollArea()) {
    const int shown =
        std::max(0, area->viewport()->height() - 2 * kMarkRoom - overview.Height() - 2 * kMarkGap);
    if (help.Room.height() > shown) {
      if (onTop)
        help.Room.setTop(help.Room.bottom() + 1 - shown);
      else
        help.Room.setHeight(shown);
    }
  }
  help.Anchor = onTop ? help.Room.bottomLeft() : help.Room.topLeft();
  return help;
}

QRect TBassClipEditor::KeyHelpBox() const {
  if (GetKeyMark() != ca::kOverview || !mouseHelp_.empty() || hintAction_ != 0) return {};
  const TKeyHelp help = KeyHelp();
  return LayOutClipHint(Q(help.Text), TextPoints(), help.Room, help.Anchor).Box;
}

void TBassClipEditor::PaintMouseLine(QPainter& painter, int track) {
  const TTrackState& state = trackState_[size_t(track)];
  const TEdges& r = tracks_[size_t(track)];
  if (state.mouseX < 0 || !r.Contains(mouse_)) return;
  const int x = r.left + state.mouseX;
  painter.setPen(kRed);
  painter.drawLine(x, r.top, x, r.bottom - 1);
  const QString position = PositionText(TrackPositionMs(track, state.mouseX));
  mouseHelp_ = CtrlHeld() ? Translate(
                                "Mouse in upper half (yellow) = loop start. "
                                "Lower half (orange) = loop end. Click to save.")
                          : Translate("Click to play from here") + "\n" +
                                Translate("Keep [Ctrl] pressed and use mouse to select loop");
  const int middle = (header_.top + header_.bottom) / 2;
  painter.setFont(ArialFont(kBaseFontSize));
  QFontMetrics metrics(painter.font());
  painter.setPen(kRed);
  const int baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
  painter.drawText(header_.left + 5, baseline, position);
  mouseHelpLeft_ = header_.left + 5 + metrics.horizontalAdvance(position) + 5;
  mouseTextDrawn_ = true;
}

// The help follows the position in the header while one line of it at the
// learner's size fits there; otherwise it stands over the tracks in the half
// away from the mouse, so that the place pointed at stays in sight.
void TBassClipEditor::PaintMouseHelp(QPainter& painter) {
  if (mouseHelp_.empty()) return;
  QFont font = ArialFont(kBaseFontSize);
  font.setPointSize(TextPoints());
  const QFontMetrics metrics(font);
  QString line = Q(mouseHelp_);
  line.replace(QLatin1Char('\n'), QStringLiteral("  -  "));
  const QRect room(mouseHelpLeft_, header_.top, header_.right - mouseHelpLeft_, header_.Height());
  if (metrics.height() <= room.height() && metrics.horizontalAdvance(line) <= room.width()) {
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, line);
    drawnHints_.push_back({line.toStdString(), font.pointSize(), room});
    return;
  }
  // Between the header (and the title's own row) and the toolbar's
  // buttons: the box covers none.
  const int top = tracks_[0].top;
  const int bottom = toolbar_.IsEmpty() ? height() : toolbar_.top - 1;
  const QRect tracks(kMargin, top, width() - 2 * kMargin, std::max(1, bottom - top));
  const bool mouseHigh = mouse_.y() < (top + bottom) / 2;
  PaintHintBox(painter, mouseHelp_, {kMargin, mouseHigh ? bottom : top}, true, tracks);
}

void TBassClipEditor::PaintHintBox(QPainter& painter, const std::string& text, QPoint anchor,
                                   bool enabled, const QRect& area) {
  const QRect room = area.isEmpty() ? rect().adjusted(kMargin, 0, -kMargin, 0) : area;
  const QString shown = Q(text);
  const TClipHintBox hint = LayOutClipHint(shown, TextPoints(), room, anchor);
  PaintClipHint(painter, hint, shown, enabled);
  drawnHints_.push_back({text, hint.Font.pointSize(), hint.Box});
}

std::vector<std::string> TBassClipEditor::InstructionLines() {
  return {
      Translate("Keep [Ctrl] pressed and use the mouse over the track to set your practice loop:"),
      Translate("Mouse in the upper half of the track (yellow) = select loop starting position"),
      Translate("Mouse in the lower half of the track (orange) = select loop ending position"),
      Translate("Ctrl-click = save position")};
}

QFont TBassClipEditor::InstructionsFont() const {
  QFont font = ArialFont(kBaseFontSize);
  font.setPointSize(TextPoints());
  return font;
}

namespace {

constexpr int kInstructionsPad = 10;
constexpr int kInstructionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

int TBassClipEditor::InstructionsHeight(int width) const {
  const QFontMetrics metrics(InstructionsFont());
  const int room = std::max(1, width - 2 * kInstructionsPad);
  int height = 2 * kInstructionsPad;
  for (const std::string& line : InstructionLines())
    height += metrics.boundingRect(QRect(0, 0, room, 1 << 20), kInstructionFlags, Q(line)).height();
  return height;
}

void TBassClipEditor::PaintInstructions(QPainter& painter) {
  painter.setFont(InstructionsFont());
  const QFontMetrics metrics(painter.font());
  painter.setPen(kLightText);
  const TEdges& slot = tracks_[1];
  const int left = tracks_[0].left + kInstructionsPad;
  const int room = std::max(1, tracks_[0].Width() - 2 * kInstructionsPad);
  int top = slot.top + kInstructionsPad;
  drawnInstructions_.clear();
  drawnInstructionBoxes_.clear();
  for (std::string& line : InstructionLines()) {
    const QString text = Q(line);
    const QRect box =
        metrics.boundingRect(QRect(left, top, room, 1 << 20), kInstructionFlags, text);
    painter.drawText(QRect(left, top, room, box.height()), kInstructionFlags, text);
    drawnInstructions_.push_back(std::move(line));
    drawnInstructionBoxes_.push_back(box);
    top += box.height();
  }
}

void TBassClipEditor::PaintHeaderTitle(QPainter& painter) {
  painter.setFont(HeaderFont());
  const QFontMetrics metrics(painter.font());
  const int room = title_.Width() - kTitleIndent;
  QString text = Q(TitleText());
  if (metrics.horizontalAdvance(text) > room) {
    QString cut = text;
    while (cut.size() > 2 && metrics.horizontalAdvance(cut + "...") > room) cut.chop(1);
    text = cut + "...";
  }
  drawnTitle_ = text.toStdString();
  painter.setPen(Qt::white);
  const int middle = (title_.top + title_.bottom) / 2;
  painter.drawText(title_.left + kTitleIndent, middle + (metrics.ascent() - metrics.descent()) / 2,
                   text);
}

void TBassClipEditor::PaintSeamView(QPainter& painter) {
  const TEdges& r = seam_;
  painter.setPen(kRed);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
  const int centre = (r.left + r.right) / 2;
  if (clip_->GetSampleCount() > 100) {
    painter.setPen(kGray);
    painter.drawLine(centre, r.top + 1, centre, r.bottom - 2);
  }
  const int half = r.Height() / 2;
  const TEdges upper{r.left + 1, r.top + 1, r.right - 1, r.top + half};
  const TEdges lower{r.left + 1, r.top + half, r.right - 1, r.bottom - 1};
  const std::int64_t start = clip_->GetMarkValue(1001), end = clip_->GetMarkValue(1002);
  if (!clip_->IsVideo()) {
    PaintSeamRow(painter, upper, start);
    PaintSeamRow(painter, lower, end);
  }
  auto ms = [this](std::int64_t value) {
    return clip_->IsVideo() ? value : clip_->SamplesToMs(value);
  };
  painter.setFont(ArialFont(13));
  QFontMetrics metrics(painter.font());
  painter.setPen(kGreen);
  painter.drawText(centre + 4, upper.bottom - metrics.descent() - 2, Q(MinutesSeconds(ms(start))));
  painter.drawText(centre + 4, lower.top + metrics.ascent() + 2, Q(MinutesSeconds(ms(end))));
  painter.setFont(ArialFont(kBaseFontSize));
  metrics = QFontMetrics(painter.font());
  painter.setPen(kYellow);
  const QString first = Q(AmountText(ms(clip_->GetMarkValue(2001))));
  const QString second = Q(AmountText(ms(clip_->GetMarkValue(2002))));
  painter.drawText(centre - metrics.horizontalAdvance(first) / 2, r.top + metrics.ascent() + 2,
                   first);
  painter.drawText(centre - metrics.horizontalAdvance(second) / 2, r.bottom - metrics.descent() - 2,
                   second);
}

void TBassClipEditor::PaintSeamRow(QPainter& painter, const TEdges& row, std::int64_t mark) {
  const int centre = (seam_.left + seam_.right) / 2;
  const int middle = (row.top + row.bottom) / 2;
  const double perUnit = seam_.Height() / 4.0 / 120.0;
  const std::array<std::int64_t, 4> points = {clip_->GetRangeStart(), clip_->GetInnerStart(),
                                              clip_->GetInnerEnd(), clip_->GetRangeEnd()};
  const int zoom = clip_->GetZoom();
  const auto samples = clip_->GetSamples();
  const auto count = static_cast<std::int64_t>(samples.size());
  auto clampY = [&row](int y) { return std::clamp(y, row.top, row.bottom - 1); };
  if (zoom <= 7) {
    const std::int64_t perPixel = std::int64_t{1} << (zoom - 1);
    int lastY = -1;
    for (int x = row.left; x < row.right; ++x) {
      const std::int64_t p = mark + (x - centre) * perPixel;
      if (p < 0 || p >= count) {
        lastY = -1;
        continue;
      }
      const int y =
          clampY(middle - static_cast<int>(std::lround(samples[size_t(p)] / 256.0 * perUnit)));
      painter.setPen(PositionZoneColor(p, points));
      if (lastY >= 0)
        painter.drawLine(x - 1, lastY, x, y);
      else
        painter.drawPoint(x, y);
      lastY = y;
    }
    return;
  }
  if (clip_->GetLevelZoom() != zoom) clip_->BuildLevelCache(8, false);
  const auto& levels = clip_->GetLevels();
  const std::int64_t block = std::int64_t{1} << std::min(zoom - 1, 62);
  for (int x = row.left; x < row.right; ++x) {
    const std::int64_t index = mark / block + (x - centre);
    if (index < 0 || index >= static_cast<std::int64_t>(levels.size())) continue;
    const int length = static_cast<int>(std::lround(levels[size_t(index)] * perUnit));
    painter.setPen(PositionZoneColor(index * block, points));
    painter.drawLine(x, clampY(middle - length), x, clampY(middle + length));
  }
}

}  // namespace orv
