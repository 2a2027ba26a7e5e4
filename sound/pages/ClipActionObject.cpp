/*
 * Works out for one button of the clip editor whether it is visible and enabled, what it says,
 * where a click lands and how it is painted, all from its action number and the editor's state.
 * Clip, page, hover and playback are asked of the editor anew on each query, so a change there
 * needs no update here. Visibility comes first: IsVisible rules out a missing clip or missing
 * media before VisibleByRule runs, and EnabledByRule runs only for a visible button, so both rules
 * use the clip without a null test. HitTest and Paint build on these answers and need Rect placed
 * beforehand.
 */
#include "sound/pages/ClipActionObject.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "drawing/FocusMark.h"
#include "foundation/AppStrings.h"
#include "sound/clips/AudioClip.h"
#include "sound/pages/BassClipEditor.h"

namespace orv {

namespace ca = clip_actions;

namespace {

const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kGray(128, 128, 128);
const QColor kDarkGray(64, 64, 64);
const QColor kLightGray(224, 224, 224);

QFont ArialFont(int points) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(points);
  return font;
}

// Passes width and height because QRect's own right() and bottom() name the last pixel inside,
// while TEdges holds the first one outside. Edges 10 and 50 give width 40 and a right() of 49.
QRect ToQRect(const TEdges& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

// The editor becomes the QObject parent and deletes the button along with itself, so the plain
// pointer editor_ stays valid for the button's whole life.
TActionObject::TActionObject(TBassClipEditor* editor, int id)
    : QObject(editor), editor_(editor), id_(id) {}

int TActionObject::Id() const {
  // Callers see 0 while there is no clip, a number that both rules below treat as neither visible
  // nor enabled. The methods here test id_ itself, which doesn't change.
  return editor_->GetClip() != nullptr ? id_ : 0;
}

bool TActionObject::IsNudge() const {
  return id_ >= ca::kFirstNudge && id_ <= ca::kLastNudge;
}

bool TActionObject::IsShown() const {
  return IsVisible() && !Rect.IsEmpty();
}

bool TActionObject::IsVisible() const {
  TAudioClip* clip = editor_->GetClip();
  if (clip == nullptr || !clip->HasMedia()) return false;
  return VisibleByRule();
}

bool TActionObject::IsEnabled() const {
  return IsVisible() && EnabledByRule();
}

bool TActionObject::VisibleByRule() const {
  TAudioClip* clip = editor_->GetClip();
  const int page = editor_->GetPage();
  const bool loopView = clip->GetDisplayMode() == kDisplayLoop;
  switch (id_) {
    case 0:
    case 1:
    case ca::kOverview:
    case ca::kZoomTrack:
    case ca::kSeamView:
      return false;
    case ca::kMarkBegin:
    case ca::kMarkEnd:
    case ca::kZoomIn:
    case ca::kZoomOut:
      return page == 0;
    case ca::kStartPreview:
    case ca::kEndPreview:
      return !loopView;
    case ca::kJoinPreview:
      return loopView;
    case ca::kAutoZoom:
      return page == 0 && !editor_->IsZoomShown();
    case ca::kNewPreset:
    case ca::kOpenPreset:
    case ca::kManagePresets:
      return page == 3;
    case ca::kVideoLink:
      return page == 4;
    case ca::kExit:
      return editor_->IsExitAllowed();
    default:
      break;
  }
  // These ranges rest on the numbering in the header: 25 to 31 belong to page 1, 32 to 35 to page
  // 2. A new action numbered inside a range takes that page unless the switch above answers first.
  if (id_ >= ca::kBeat1Back && id_ <= ca::kBeatWizard) return page == 1;
  if (id_ >= ca::kExportClip && id_ <= ca::kClipsFolder) return page == 2;
  if (IsNudge()) {
    const int hover = editor_->GetHover();
    // Hovering a nudge counts as well as hovering the seam view; otherwise the nudges would vanish
    // as soon as the pointer moved from the view onto one of them.
    return hover == ca::kSeamView || (hover >= ca::kFirstNudge && hover <= ca::kLastNudge);
  }
  return true;
}

bool TActionObject::EnabledByRule() const {
  TAudioClip* clip = editor_->GetClip();
  switch (id_) {
    case 0:
    case 1:
    case ca::kOverview:
    case ca::kZoomTrack:
    case ca::kSeamView:
      return false;
    case ca::kPlayWhole:
      return clip->HasMedia();
    case ca::kPlayRange:
    case ca::kPlayLoop:
    case ca::kSpeedCurve:
    case ca::kExportClip:
      return clip->HasClipRange();
    case ca::kExportLoop:
      return clip->HasSelection();
    case ca::kExportFull:
      return clip->HasClipRange() && clip->HasSelection();
    case ca::kStop:
    case ca::kStop2:
    case ca::kMarkBegin:
    case ca::kMarkEnd:
    case ca::kBeat1Set:
    case ca::kBeat2Set:
      return editor_->IsPlaying();
    case ca::kAutoZoom:
      return clip->CanAutoZoom() && !editor_->IsZoomShown();
    case ca::kBeat1Back:
    case ca::kBeat1Forward:
      // The arrows need the node to be in the active preset already. The Set buttons above don't
      // look for it, so they are enabled during playback even when the preset has no such node.
      return clip->GetActivePreset()->FindNode("b1", false) != nullptr;
    case ca::kBeat2Back:
    case ca::kBeat2Forward:
      return clip->GetActivePreset()->FindNode("b2", false) != nullptr;
    // Anything not listed is enabled whenever it is visible, nudges included.
    default:
      return true;
  }
}

std::string TActionObject::GetCaption() const {
  TAudioClip* clip = editor_->GetClip();
  if (IsNudge()) {
    static const char* const kBack[] = {"<", "<<", "<<<"};
    static const char* const kForward[] = {">", ">>", ">>>"};
    // NudgeSize is 1 to 3 for a nudge, so the index stays within 0 to 2. Action 38 has direction
    // -1 and size 3 and gives "<<<".
    return (NudgeDirection() < 0 ? kBack : kForward)[NudgeSize() - 1];
  }
  switch (id_) {
    case ca::kList:
      return "=";
    case ca::kSpeedCurve:
      return "SpeedC";
    case ca::kViewToggle:
      // The null test here and the one for kAutoZoom let a caption be asked for while the editor
      // has no clip.
      return clip != nullptr && clip->GetDisplayMode() == kDisplayLoop ? "Loop" : "Clip";
    case ca::kPlayView:
      return editor_->IsPlaying() ? "Stop" : "Play";
    case ca::kMarkBegin:
      return "Beg";
    case ca::kMarkEnd:
      return "End";
    case ca::kStartPreview:
      return "LX";
    case ca::kEndPreview:
      return "RX";
    case ca::kJoinPreview:
      return "Join";
    case ca::kAutoZoom:
      return clip != nullptr && clip->GetAutoZoom() ? "(-)" : "(+)";
    case ca::kZoomIn:
      return "(+)";
    case ca::kZoomOut:
      return "(--)";
    case ca::kNewPreset:
      return "New preset";
    case ca::kOpenPreset:
      return "Open preset";
    case ca::kManagePresets:
      return "Manage presets";
    case ca::kVideoLink:
      return "YouTube";
    case ca::kBeat1Back:
    case ca::kBeat2Back:
      return "<";
    case ca::kBeat1Forward:
    case ca::kBeat2Forward:
      return ">";
    case ca::kBeat1Set:
      return "Beat 1";
    case ca::kBeat2Set:
      return "Beat 2";
    case ca::kBeatWizard:
      return "Props";
    case ca::kExportClip:
      return "WAV clip";
    case ca::kExportLoop:
      return "WAV loop";
    case ca::kExportFull:
      return "WAV full";
    case ca::kClipsFolder:
      return "Clips dir";
    case ca::kOverview:
    case ca::kZoomTrack:
    case ca::kSeamView:
      return {};
    case ca::kExit:
      return "Exit";
    default:
      return "?";
  }
}

std::string TActionObject::GetHint() const {
  TAudioClip* clip = editor_->GetClip();
  const bool video = clip != nullptr && clip->IsVideo();
  switch (id_) {
    case ca::kList:
      return video ? "Reopen list of media files" : std::string();
    case ca::kBack:
      return video ? "Back to list" : "Back";
    case ca::kPlayWhole:
      return "Play the whole track";
    case ca::kPlayRange:
      return "Play the selection";
    case ca::kPlayLoop:
      return "Play the selection in a loop";
    case ca::kSpeedCurve:
      return "Play the selection with the Speed Curve Trainer";
    case ca::kStop:
      return "Stop";
    default:
      return {};
  }
}

int TActionObject::HitTest(QPoint p) const {
  if (!IsVisible() || !Rect.Contains(p)) return kMiss;
  if (IsEnabled()) return kHit;
  // The hint text decides the answer for a disabled button: kStop while nothing plays gives
  // kHintOnly, a disabled kExportClip, which has no hint, gives kMiss.
  return GetHint().empty() ? kMiss : kHintOnly;
}

void TActionObject::Place(int left, int top, int width, int height) {
  Rect = {left, top, left + width, top + height};
}

void TActionObject::PlaceBeside(const TEdges& other, int across, int down, int dx, int dy) {
  // With other at left 10 and width 40, across 1 gives x = 53, a gap of 3 pixels; across -1 gives
  // -33. The new button takes over the other's size.
  const int x = other.left + across * (other.Width() + 3) + dx;
  const int y = other.top + down * (other.Height() + 3) + dy;
  Place(x, y, other.Width(), other.Height());
}

int TActionObject::NudgeDirection() const {
  if (!IsNudge()) return 0;
  // Back nudges are 36 to 44 and 54, 55, 58 and 59. These are literal numbers, so they must be
  // changed by hand if kFirstNudge moves.
  return (id_ >= 36 && id_ <= 44) || id_ == 54 || id_ == 55 || id_ == 58 || id_ == 59 ? -1 : 1;
}

int TActionObject::NudgeSize() const {
  if (!IsNudge()) return 0;
  // Up to 53 the sizes repeat 1, 2, 3 from kFirstNudge: 36 gives 1, 38 gives 3, 39 gives 1 again.
  // The last eight have no size 1 and follow the switch.
  if (id_ <= 53) return (id_ - ca::kFirstNudge) % 3 + 1;
  switch (id_) {
    case 55:
    case 56:
    case 59:
    case 60:
      return 2;
    default:
      return 3;
  }
}

std::int64_t TActionObject::NudgeStep(bool ctrl) const {
  static constexpr std::int64_t kSteps[] = {0, 1, 100, 10000};
  // Action 37 goes back with size 2, so it yields -100, or -1000 with Ctrl. For an action that is
  // no nudge, direction and size are both 0 and so is the step.
  return NudgeDirection() * kSteps[NudgeSize()] * (ctrl ? 10 : 1);
}

void TActionObject::Paint(QPainter& painter) const {
  // The three views 62 to 64 are not drawn as buttons. Visibility is not tested here: an invisible
  // button would come out gray, so the caller has to choose what to paint.
  if (Rect.Width() < 5 || (id_ >= ca::kOverview && id_ <= ca::kSeamView)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const bool enabled = IsEnabled();
  const bool hovered = editor_->GetHover() == id_;
  QPen pen(kGray, 1);
  QColor font = Qt::black;
  painter.setBrush(Qt::NoBrush);
  if (enabled) {
    painter.setBrush(kSilver);
    // Hover wins over the nudge style, so a hovered nudge gets a fill and black text instead of
    // white on no fill. A disabled button ignores hover.
    if (hovered) {
      pen = QPen(kRed, 2);
      painter.setBrush(editor_->IsPressPending() ? kYellow : QColor(Qt::white));
    } else if (IsNudge()) {
      painter.setBrush(Qt::NoBrush);
      pen = QPen(Qt::white, 1);
      font = Qt::white;
    }
  } else {
    font = kGray;
  }
  painter.setPen(pen);
  painter.drawRoundedRect(QRectF(ToQRect(Rect)).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  // PaintIcon takes its color from this pen and its filled shapes use this brush, so both must be
  // set after the frame is drawn.
  painter.setPen(QPen(font, 1));
  painter.setBrush(font);
  PaintIcon(painter);
  painter.restore();
  // Around the button, where the black between the buttons sets it off.
  if (editor_->GetKeyMark() == id_) DrawFocusMark(painter, ToQRect(Rect).adjusted(-2, -2, 2, 2));
  // Comes after restore, so the hint starts from the caller's painter state, and is drawn for
  // disabled buttons too.
  if (!GetHint().empty() && editor_->ShowsHintOf(id_)) PaintHint(painter);
}

void TActionObject::PaintIcon(QPainter& painter) const {
  const QRect r = ToQRect(Rect);
  const int w = r.width(), h = r.height();
  const int cx = r.left() + w / 2, cy = r.top() + h / 2;
  const QColor ink = painter.pen().color();
  switch (id_) {
    case ca::kList: {
      painter.setPen(QPen(ink, 2));
      for (int dy : {-h / 4, 0, h / 4})
        painter.drawLine(r.left() + w / 5, cy + dy, r.right() - w / 5, cy + dy);
      return;
    }
    case ca::kPlayWhole:
    case ca::kPlayRange:
    case ca::kPlayLoop: {
      // For a button 50 wide and 40 high at the origin, the range line lies at y = 30 and a and b
      // are 25 and 35; the triangle above it spans y 5 to 20.
      const int base = r.top() + h * 3 / 4;
      const int a = cx, b = cx + w / 5;
      painter.setPen(QPen(ink, 2));
      if (id_ == ca::kPlayWhole) {
        painter.drawLine(r.left() + w / 6, base, r.right() - w / 6, base);
        painter.drawLine(r.left() + w / 6, base - 3, r.left() + w / 6, base + 3);
        painter.drawLine(r.right() - w / 6, base - 3, r.right() - w / 6, base + 3);
      } else if (id_ == ca::kPlayRange) {
        painter.drawLine(r.left() + w / 6, base, r.right() - w / 6, base);
        painter.drawLine(a, base - 3, a, base + 3);
        painter.drawLine(b, base - 3, b, base + 3);
      } else {
        QPainterPath loop;
        loop.moveTo(a, base);
        loop.cubicTo(a, base + 5, b, base + 5, b, base);
        loop.cubicTo(b, base - 5, a, base - 5, a, base);
        // Only the outline of the loop is wanted; the brush is set back afterwards because the
        // triangle is filled with it.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(loop);
        painter.setBrush(ink);
      }
      painter.setPen(QPen(ink, 1));
      const int top = r.top() + h / 8, bottom = cy;
      QPainterPath triangle;
      triangle.moveTo(cx - (bottom - top) / 2, top);
      triangle.lineTo(cx + (bottom - top) / 2, (top + bottom) / 2);
      triangle.lineTo(cx - (bottom - top) / 2, bottom);
      triangle.closeSubpath();
      painter.drawPath(triangle);
      return;
    }
    case ca::kSpeedCurve: {
      painter.setPen(QPen(ink, 2));
      // Four points one fifth of the width apart, climbing by uneven shares of the height: at
      // width 50 they lie 10, 20, 30 and 40 pixels from the left.
      const int step = w / 5;
      const QPoint points[4] = {{r.left() + step, r.bottom() - h * 2 / 10},
                                {r.left() + 2 * step, r.bottom() - h * 4 / 10},
                                {r.left() + 3 * step, r.bottom() - h * 5 / 10},
                                {r.left() + 4 * step, r.bottom() - h * 8 / 10}};
      painter.drawPolyline(points, 4);
      return;
    }
    case ca::kStop: {
      // The side comes from the height alone, so the mark stays square on a wide button.
      const int side = h / 2;
      painter.fillRect(cx - side / 2, cy - side / 2, side, side, ink);
      return;
    }
    default:
      break;
  }
  painter.setFont(ArialFont(12));
  painter.drawText(r, Qt::AlignCenter, QString::fromStdString(GetCaption()));
}

void TActionObject::PaintHint(QPainter& painter) const {
  // Rect.bottom is already the first row outside, so the extra 1 leaves one free row between
  // button and box.
  editor_->PaintHintBox(painter, Translate(GetHint()), {Rect.left, Rect.bottom + 1}, IsEnabled());
}

}  // namespace orv
