/*
 * Lays out a tree of painter nodes in rectangles, draws the tree into an off-screen image and
 * copies that image to a canvas; it also routes mouse presses and timed changes to the nodes. The
 * root holds the state shared by the tree: image, drawing surface, log, captured item and pending
 * hide. A change calls Invalidate, which climbs to the root and asks the paint box for an update;
 * Paint on the root then arranges the nodes, draws them from parent to child and drops the image.
 * Drawing and measuring therefore work only inside that pass. CheckTimers has to be called from
 * time to time on the root.
 */
#include "drawing/Painter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "drawing/ScanLines.h"
#include "foundation/Clock.h"

namespace orv {
namespace {

constexpr TScanColor kWhite = TScanColor::Rgba(255, 255, 255);

bool IsEmptyRect(const TRect& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

// An inverted rectangle collapses onto its left or top edge, so width and height are not negative
// afterwards.
TRect Normalized(TRect r) {
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

std::string RectText(const TRect& r) {
  return std::to_string(r.left) + "." + std::to_string(r.top) + "." + std::to_string(r.right) +
         "." + std::to_string(r.bottom);
}

// Rectangles that do not meet give an empty one, not an inverted one: 0..10 and 20..30 yield left
// 20 and right 10, which Normalized turns into 20..20.
TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
  return Normalized(r);
}

// Right and bottom are exclusive, so two neighbours that share an edge cannot both claim a point
// on it.
bool Contains(const TRect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The product is formed in 64 bits before the division, which drops the fraction: 10 percent of
// 333 is 33.
int64_t Scaled(int64_t base, int value, int per) {
  return base * value / per;
}

}  // namespace

void InitPaintBox(TPaintSpacing& spacing, TSizeMetric kind, int value) {
  spacing.Kind = kind;
  spacing.Left = spacing.Top = spacing.Right = spacing.Bottom = value;
}

void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  if (OnPaint) OnPaint(canvas);
}

// ---- tree --------------------------------------------------------------------------

TPainter::TPainter(QObject* owner) : QObject(owner) {
  Parent = dynamic_cast<TPainter*>(owner);
  if (Parent) {
    PaintBox = Parent->PaintBox;
  } else {
    // A root starts hidden and has to be shown explicitly. Visible is written directly here, so
    // nothing is invalidated before the paint box is known.
    Visible = false;
    FindPaintBox();
  }
}

TPainter::~TPainter() = default;

// The owner's own paint box wins; else the first paint box among the
// components of the owner, depth first. An owner that is no widget (an
// administrator) is stepped over to its own owner.
void TPainter::FindPaintBox() {
  // Climbs past painters to the first owner that is none. If the topmost object is itself a
  // painter, the search below returns at once and the paint box becomes null.
  QObject* c = parent();
  while (auto* p = dynamic_cast<TPainter*>(c)) {
    if (!p->parent()) break;
    c = p->parent();
  }
  if (c && !c->isWidgetType() && !dynamic_cast<TPainter*>(c)) c = c->parent();
  if (!c) {
    PaintBox = nullptr;
    return;
  }
  int depth = 0;
  TPaintBox* found = nullptr;
  // Depth is 1 only for the starting object. Painters are skipped with all they own, so a paint
  // box below one of them is not found.
  std::function<void(QObject*)> search = [&](QObject* o) {
    if (dynamic_cast<TPainter*>(o)) return;
    ++depth;
    if (auto* box = dynamic_cast<TPaintBox*>(o); box && (!found || depth == 1)) found = box;
    for (QObject* child : o->children()) search(child);
    --depth;
  };
  search(c);
  SetPaintBoxDown(found);
}

// A child copies the pointer when it is constructed, so a later change has to be pushed through
// the whole subtree.
void TPainter::SetPaintBoxDown(TPaintBox* box) {
  PaintBox = box;
  for (TPainter* child : Children()) child->SetPaintBoxDown(box);
}

// Builds a new list on each call, in the order of the QObject children; that order also decides
// docking, painting and which hit is collected first.
std::vector<TPainter*> TPainter::Children() const {
  std::vector<TPainter*> list;
  for (QObject* o : children())
    if (auto* p = dynamic_cast<TPainter*>(o)) list.push_back(p);
  return list;
}

TPainter* TPainter::GetRoot() {
  TPainter* p = this;
  while (p->Parent) p = p->Parent;
  return p;
}

TPainter* TPainter::GetChild(int n) const {
  auto list = Children();
  return n >= 0 && n < static_cast<int>(list.size()) ? list[n] : nullptr;
}

int TPainter::GetChildCount() const {
  return static_cast<int>(Children().size());
}

// The root makes the image in Paint and drops it at the end, so callers outside a paint pass get
// null. The same holds for GetScanLines.
QImage* TPainter::GetBitmap() {
  return GetRoot()->bitmap_.get();
}

TScanLines* TPainter::GetScanLines() {
  return GetRoot()->scanLines_.get();
}

// A node's own flag is not enough: one hidden ancestor hides the whole branch. IsActive applies
// the same rule to Enabled on top of this.
bool TPainter::IsShown() const {
  for (const TPainter* p = this; p; p = p->Parent)
    if (!p->Visible) return false;
  return true;
}

bool TPainter::IsActive() const {
  if (!IsShown()) return false;
  for (const TPainter* p = this; p; p = p->Parent)
    if (!p->Enabled) return false;
  return true;
}

void TPainter::Log(const std::string& line) {
  GetRoot()->LogList.push_back(line);
}

void TPainter::SetEnabled(bool value) {
  if (value == Enabled) return;
  Enabled = value;
  if (IsShown()) Invalidate();
}

// Invalidates without asking IsShown, unlike SetEnabled: after hiding, IsShown is already false,
// yet the area still has to be repainted.
void TPainter::SetVisible(bool value) {
  if (value == Visible) return;
  Visible = value;
  Invalidate();
}

void TPainter::Invalidate() {
  if (Parent) {
    Parent->Invalidate();
    return;
  }
  // Dirty is set on the root even when the paint box is hidden and no update is requested. It
  // stays set until Paint, and CheckTimers tries again while it is.
  Dirty = true;
  if (PaintBox && PaintBox->isVisible()) PaintBox->update();
}

// Returns true if the node was not shown before the call. With a child given, that child becomes
// the only visible one; null leaves the children as they are. Ancestors are not touched, so the
// node can still be hidden by one of them.
bool TPainter::ShowChild(TPainter* child) {
  bool result = !IsShown();
  SetVisible(true);
  if (child)
    for (TPainter* c : Children()) c->SetVisible(c == child);
  return result;
}

bool TPainter::Hide() {
  bool result = IsShown();
  SetVisible(false);
  return result;
}

void TPainter::Notify(TPainter* item) {
  if (Parent) Parent->Notify(item);
}

// Offers the cancel to the children in order and stops at the first that takes it. This base
// version takes nothing itself; TAppVeil does by hiding.
bool TPainter::HandleCancel() {
  if (!Enabled || !IsShown()) return false;
  for (TPainter* child : Children())
    if (child->HandleCancel()) return true;
  return false;
}

// ---- layout --------------------------------------------------------------------------

int TPainter::ResolveSize(TSizeMetric kind, int v, int which, int d, int w, int h) const {
  // Turns a metric into pixels. A negative w or h stands for the parent's content size, or the
  // root's own layout size. The argument which tells whose side is asked for: 0 a width, 1 a
  // height, anything else neither, and then the side metrics work from d.
  if (w < 0 || h < 0) {
    TRect base = Parent ? Parent->ContentRect : LayoutRect;
    if (w < 0) w = base.Width();
    if (h < 0) h = base.Height();
  }
  // Plain percent depends on the dock. For 10 percent of 400 x 200, a node docked left or right
  // gets 40, one docked top or bottom gets 20, and any other gets 10 percent of the mean side, 600
  // * 10 / 200 = 30.
  bool horizontal = Dock == kDockLeft || Dock == kDockRight;
  bool vertical = Dock == kDockTop || Dock == kDockBottom;
  auto myside = [&](bool other) -> int64_t {
    if (which == 0) return other ? h : w;
    if (which == 1) return other ? w : h;
    return d;
  };
  switch (kind) {
    case TSizeMetric::smExact:
      return v;
    case TSizeMetric::smPercent:
    case TSizeMetric::smPermil: {
      int per = kind == TSizeMetric::smPercent ? 100 : 1000;
      if (horizontal) return int(Scaled(w, v, per));
      if (vertical) return int(Scaled(h, v, per));
      return int(Scaled(int64_t(w) + h, v, 2 * per));
    }
    case TSizeMetric::smWidthPercent:
      return int(Scaled(w, v, 100));
    case TSizeMetric::smWidthPermil:
      return int(Scaled(w, v, 1000));
    case TSizeMetric::smHeightPercent:
      return int(Scaled(h, v, 100));
    case TSizeMetric::smHeightPermil:
      return int(Scaled(h, v, 1000));
    case TSizeMetric::smLongsidePercent:
      return int(Scaled(std::max(w, h), v, 100));
    case TSizeMetric::smLongsidePermil:
      return int(Scaled(std::max(w, h), v, 1000));
    case TSizeMetric::smShortsidePercent:
      return int(Scaled(std::min(w, h), v, 100));
    case TSizeMetric::smShortsidePermil:
      return int(Scaled(std::min(w, h), v, 1000));
    case TSizeMetric::smMysidePercent:
      return int(Scaled(myside(false), v, 100));
    case TSizeMetric::smMysidePermil:
      return int(Scaled(myside(false), v, 1000));
    case TSizeMetric::smOthersidePercent:
      return int(Scaled(myside(true), v, 100));
    case TSizeMetric::smOthersidePermil:
      return int(Scaled(myside(true), v, 1000));
    case TSizeMetric::smAreaPercent:
    // The value is a share of the area, turned back into a length. 10 percent of 400 x 200 is
    // 8000: docked left that makes 8000 / 200 = 40 wide, undocked it is the side of a square, the
    // root of 8000, about 89. An area of 0 falls back to d.
    case TSizeMetric::smAreaPermil: {
      int64_t a = int64_t(w) * h * v / 100;
      if (kind == TSizeMetric::smAreaPermil) a /= 10;
      if (a == 0) return d;
      if (horizontal) return h ? int(a / h) : d;
      if (vertical) return w ? int(a / w) : d;
      return int(std::lround(std::sqrt(double(a))));
    }
    case TSizeMetric::smZero:
      return 0;
    default:
      return d;
  }
}

// Reports the four widths beside the inner rectangle because ArrangeLayer and the aspect
// correction need them later. An empty r comes back unchanged with zero widths. Since which is 2
// and d is 0, side metrics give no spacing. Spacing wider than r leaves an inverted result, which
// IsEmptyRect counts as empty.
TRect TPainter::Inset(const TRect& r, const TPaintSpacing& s, std::array<int, 4>& widths) const {
  widths = {0, 0, 0, 0};
  int w = r.Width(), h = r.Height();
  if (w <= 0 || h <= 0) return r;
  widths = {ResolveSize(s.Kind, s.Left, 2, 0, w, h), ResolveSize(s.Kind, s.Top, 2, 0, w, h),
            ResolveSize(s.Kind, s.Right, 2, 0, w, h), ResolveSize(s.Kind, s.Bottom, 2, 0, w, h)};
  return {r.left + widths[0], r.top + widths[1], r.right - widths[2], r.bottom - widths[3]};
}

// The parent must have set LayoutRect and OuterRect before this runs; only the root derives
// OuterRect itself. From there the rectangles nest: margin gives BoxRect, padding gives
// ContentRect. A hidden node returns at once, keeps its old rectangles and does not arrange its
// children.
void TPainter::Arrange() {
  if (!Visible) return;
  Notify(this);
  Log(Name() + ".CM.B=" + RectText(LayoutRect));
  LayoutRect = Normalized(LayoutRect);
  if (!Parent) {
    OuterRect = LayoutRect;
    RowPosition = 0;
  }
  OuterRect = Normalized(OuterRect);
  BoxRect = Inset(OuterRect, Margin, MarginWidths);
  // Both limits must be positive to take effect. A 100 x 100 box with MinAspect 2 has ratio 1, so
  // the height becomes 100 * 1 / 2 = 50, centred at 25..75. The 50 pixels cut off are added to the
  // margins, 25 each, because ArrangeLayer computes the children's room from those widths.
  if (MinAspect > 0 && MaxAspect > 0 && BoxRect.Height() > 0) {
    double r = double(BoxRect.Width()) / BoxRect.Height();
    if (r < MinAspect) {
      int h = RoundEven(BoxRect.Height() * r / MinAspect);
      int cut = BoxRect.Height() - h;
      BoxRect.top = (BoxRect.top + BoxRect.bottom - h) / 2;
      BoxRect.bottom = BoxRect.top + h;
      MarginWidths[1] += cut / 2;
      MarginWidths[3] += cut - cut / 2;
    }
    if (r > MaxAspect) {
      int w = RoundEven(BoxRect.Width() * MaxAspect / r);
      int cut = BoxRect.Width() - w;
      BoxRect.left = (BoxRect.left + BoxRect.right - w) / 2;
      BoxRect.right = BoxRect.left + w;
      MarginWidths[0] += cut / 2;
      MarginWidths[2] += cut - cut / 2;
    }
  }
  ContentRect = Inset(BoxRect, Padding, PaddingWidths);
  TextRect = ContentRect;
  Log(Name() + ".CM.PR=" + RectText(ContentRect));
  ArrangeChildren();
}

// Runs layer 0 and then each higher layer in use. For layers 0, 3 and 5, the pass over 0 reports
// 3, that over 3 reports 5, and the pass over 5 leaves INT32_MAX, which ends the loop. Each layer
// starts with the full room again, so layers overlap instead of sharing space.
void TPainter::ArrangeChildren() {
  int layer = 0;
  while (true) {
    int next = INT32_MAX;
    ArrangeLayer(layer, next);
    if (next == INT32_MAX) break;
    layer = next;
  }
}

void TPainter::ArrangeLayer(int layer, int& nextLayer) {
  // These edges count from the node's own top left corner, not from the paint box; OuterRect is
  // added further down. Spacing that crosses over collapses to the middle: left 60 and right 40
  // both become 50.
  int left = MarginWidths[0] + PaddingWidths[0];
  int top = MarginWidths[1] + PaddingWidths[1];
  int right = LayoutRect.Width() - PaddingWidths[2] - MarginWidths[2];
  int bottom = LayoutRect.Height() - PaddingWidths[3] - MarginWidths[3];
  if (left > right) left = right = (left + right) / 2;
  if (top > bottom) top = bottom = (top + bottom) / 2;
  // The first child docked to an edge decides whether the layer is a row or a column. A later
  // child docked across that direction becomes a fill.
  enum { kNone, kHorizontal, kVertical } orientation = kNone;
  int fills = 0, lefts = 0, rights = 0, tops = 0, bottoms = 0;
  bool hasSize = LayoutRect.Width() > 0 && LayoutRect.Height() > 0;
  std::vector<TPainter*> mine;
  for (TPainter* child : Children()) {
    if (child->Layer != layer) {
      if (child->Layer > layer) nextLayer = std::min(nextLayer, child->Layer);
      continue;
    }
    if (!child->Visible) continue;
    mine.push_back(child);
    child->RowPosition = 0;
    // A reference, so a dock changed to kDockFill below stays changed in the child for later
    // passes too.
    uint8_t& dock = child->Dock;
    // An undocked child keeps the LayoutRect it was given. Docks 7 to 19 are placed by PlaceChild
    // after the row or column is done.
    if (dock == kDockNone || (dock >= 7 && dock <= 19)) continue;
    child->LayoutRect = {left, top, right, bottom};
    if (!hasSize) continue;
    if (dock == kDockLeft || dock == kDockRight) {
      if (orientation == kNone) orientation = kHorizontal;
      if (orientation == kVertical) {
        dock = kDockFill;
        ++fills;
        continue;
      }
      // The -1 arguments make percentages refer to the whole content, not to what earlier children
      // left. The result is cut to the remaining room: in 200 pixels, a child of 150 followed by
      // one of 100 leaves the second with 50 and a third with 0.
      int s = child->ResolveSize(child->WidthMetric.Kind, child->WidthMetric.Value, 0, 0, -1, -1);
      if (dock == kDockLeft) {
        // RowPosition tells a child's place in the run: 1 first, 2 between and 3 last in a row; 4,
        // 5 and 6 mean the same in a column. Of several children docked right, the first one is
        // outermost and so gets 3.
        child->RowPosition = lefts++ == 0 ? 1 : 2;
        child->LayoutRect.left = left;
        left += std::min(s, right - left);
        child->LayoutRect.right = left;
      } else {
        child->RowPosition = rights++ == 0 ? 3 : 2;
        child->LayoutRect.right = right;
        right -= std::min(s, right - left);
        child->LayoutRect.left = right;
      }
    } else if (dock == kDockTop || dock == kDockBottom) {
      if (orientation == kNone) orientation = kVertical;
      if (orientation == kHorizontal) {
        dock = kDockFill;
        ++fills;
        continue;
      }
      int s = child->ResolveSize(child->HeightMetric.Kind, child->HeightMetric.Value, 1, 0, -1, -1);
      if (dock == kDockTop) {
        child->RowPosition = tops++ == 0 ? 4 : 5;
        child->LayoutRect.top = top;
        top += std::min(s, bottom - top);
        child->LayoutRect.bottom = top;
      } else {
        child->RowPosition = bottoms++ == 0 ? 6 : 5;
        child->LayoutRect.bottom = bottom;
        bottom -= std::min(s, bottom - top);
        child->LayoutRect.top = bottom;
      }
    } else {
      dock = kDockFill;
      ++fills;
    }
  }
  // Fills share what the docked children left, whatever their order among them. Without a docked
  // child they stand side by side. Each edge is computed from the total, so rounding does not add
  // up: 100 pixels for three fills give 0..33, 33..66 and 66..100.
  if (fills > 0) {
    int fw = right - left, fh = bottom - top, i = 0;
    for (TPainter* child : mine) {
      if (child->Dock != kDockFill) continue;
      bool last = i == fills - 1;
      if (orientation != kVertical) {
        child->LayoutRect = {left + i * fw / fills, top,
                             std::min(right, left + (i + 1) * fw / fills), bottom};
        // With nothing docked left, the first fill opens the row; raising lefts keeps the next
        // fill from claiming that place. A single fill therefore gets 1, not 3.
        if (lefts == 0) {
          child->RowPosition = 1;
          ++lefts;
        } else {
          child->RowPosition = rights == 0 && last ? 3 : 2;
        }
      } else {
        child->LayoutRect = {left, top + i * fh / fills, right,
                             std::min(bottom, top + (i + 1) * fh / fills)};
        if (tops == 0) {
          child->RowPosition = 4;
          ++tops;
        } else {
          child->RowPosition = bottoms == 0 && last ? 6 : 5;
        }
      }
      ++i;
    }
  }
  for (TPainter* child : mine) {
    if (child->Dock >= 7 && child->Dock <= 19) PlaceChild(child);
    const TRect& l = child->LayoutRect;
    // Shifts the child from coordinates relative to this node to those of the paint box and clips
    // it to this node. LayoutRect itself stays relative and unclipped.
    child->OuterRect = Intersect({l.left + OuterRect.left, l.top + OuterRect.top,
                                  l.right + OuterRect.left, l.bottom + OuterRect.top},
                                 OuterRect);
  }
  for (TPainter* child : mine) child->Arrange();
}

void TPainter::PlaceChild(TPainter* child) {
  int w0 = ContentRect.Width(), h0 = ContentRect.Height();
  // Without room the child gets a rectangle of zero width or height, which the drawing methods
  // skip.
  auto collapse = [&](bool noWidth, bool noHeight) {
    child->LayoutRect = LayoutRect;
    if (noWidth) child->LayoutRect.right = child->LayoutRect.left;
    if (noHeight) child->LayoutRect.bottom = child->LayoutRect.top;
  };
  if (w0 <= 0 || h0 <= 0) {
    collapse(w0 <= 0, h0 <= 0);
    return;
  }
  int w = std::min(
      child->ResolveSize(child->WidthMetric.Kind, child->WidthMetric.Value, 0, 0, w0, h0), w0);
  int h = std::min(
      child->ResolveSize(child->HeightMetric.Kind, child->HeightMetric.Value, 1, 0, w0, h0), h0);
  if (w <= 0 || h <= 0) {
    collapse(w <= 0, h <= 0);
    return;
  }
  // The dock is read as an hour on a clock face, which names the edge or corner. For a 50 x 20
  // child in 200 x 100, hour 3 gives x 150 and y 40 (right, centred), and hour 7 gives x 0 and y
  // 80 (bottom left).
  int hour = child->Dock - kDockPlaced;  // 0 centre, 1..12
  int x = w0 / 2 - w / 2, y = h0 / 2 - h / 2;
  if (hour >= 7 && hour <= 11) x = 0;
  if (hour >= 1 && hour <= 5) x = w0 - w;
  if (hour == 1 || hour == 2 || hour == 10 || hour == 11 || hour == 12) y = 0;
  if (hour >= 4 && hour <= 8) y = h0 - h;
  child->LayoutRect = {x, y, x + w, y + h};
}

// ---- paint pass --------------------------------------------------------------------------

void TPainter::Paint(QPainter* canvas) {
  // Only the root clears the log, owns the surface and uses the canvas; children are called with
  // null and draw on the root's surface.
  if (!Parent) {
    LogList.clear();
    Log(Name() + ".Visible=" + (Visible ? "1" : "0"));
    Log(Name() + "#" + std::to_string(PaintCount));
  }
  Dirty = false;
  ++PaintCount;
  if (!Parent) {
    // The first Arrange yields BoxRect, which sets the size of the image. The second runs with the
    // surface in place: MeasureText returns an empty rectangle without one, so text measured
    // during layout has a size only then. The image is at least 1 x 1 because a QImage without
    // size is null.
    Arrange();
    bitmap_ = std::make_unique<QImage>(std::max(1, BoxRect.Width()), std::max(1, BoxRect.Height()),
                                       QImage::Format_ARGB32);
    scanLines_ = TScanLines::Create(*bitmap_);
    scanLines_->Fill(kWhite);
    Arrange();
  }
  // The order sets what covers what: the node itself, then its children over it, then the OnPaint
  // handler over both.
  PaintSelf();
  for (TPainter* child : Children())
    if (child->Visible) child->Paint(nullptr);
  if (OnPaint) OnPaint(this);
  if (!Parent) {
    scanLines_->EndUpdate();
    if (canvas && !IsEmptyRect(BoxRect))
      scanLines_->DrawToRect(*canvas, BoxRect, {0, 0, BoxRect.Width(), BoxRect.Height()});
    // The scan lines were created on the image, so they go first.
    scanLines_.reset();
    bitmap_.reset();
  }
}

// Layout works in paint box coordinates, while the image begins at the root's BoxRect. With that
// box at 10,20, the point 15,25 becomes 5,5.
TRect TPainter::MapRect(const TRect& r) {
  const TRect& base = GetRoot()->BoxRect;
  return {r.left - base.left, r.top - base.top, r.right - base.left, r.bottom - base.top};
}

TPoint TPainter::MapPoint(TPoint p) {
  const TRect& base = GetRoot()->BoxRect;
  return {p.x - base.left, p.y - base.top};
}

void TPainter::PaintShape() {
  // A radius from 1 to 100 is a percentage; any other value draws square corners.
  if (CornerRadius >= 1 && CornerRadius <= 100) {
    DrawRoundBoxPercent(BoxRect, CornerRadius, FillColor, BorderColor);
  } else {
    DrawFrameRect(BoxRect, FillColor, BorderColor);
  }
}

void TPainter::PaintText() {
  std::string text = DisplayText();
  if (text.empty()) return;
  TRect r;
  // The text is centred in OuterRect, while its automatic size is fitted to TextRect, which lies
  // inside margin and padding.
  TPoint centre{(OuterRect.left + OuterRect.right) / 2, (OuterRect.top + OuterRect.bottom) / 2};
  DrawTextCentred(text, FontSize > 0 ? FontSize : CalcFontSize(true), TextColor, centre, 0, r);
}

// ---- text ----------------------------------------------------------------------------------

void TPainter::GetText(std::string& s) {
  s = Text;
  if (OnGetText) OnGetText(this, s);
}

// Drops a leading "[=]". A byte below 10, such as a tab, discards the rest of its line but keeps
// the line break: "A", tab, "B", line feed, "C" becomes "A", line feed, "C". The unsigned cast
// keeps UTF-8 bytes above 127 from counting as negative and thus as below 10.
std::string TPainter::DisplayText() {
  std::string s;
  GetText(s);
  if (s.rfind("[=]", 0) == 0) s.erase(0, 3);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) < 10) {
      size_t lf = s.find('\n', i);
      if (lf == std::string::npos) break;
      i = lf - 1;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Size 0 means FontSize; if the result is still not positive, the surface's current font is used.
// The font belongs to the surface shared by the whole tree, so its size is put back afterwards.
TRect TPainter::MeasureText(const std::string& text, int size) {
  TScanLines* surface = GetScanLines();
  if (text.empty() || !surface) return {};
  if (size == 0) size = FontSize;
  int saved = surface->Font().pointSize();
  if (size > 0) surface->SetFontSize(size);
  TRect r = surface->DrawText({0, 0}, 4, text, TScanColor{}, false, true, true);
  surface->SetFontSize(saved);
  return {0, 0, r.Width(), r.Height()};
}

// Climbs in steps of 5 to the first size that does not fit, then goes down by 1. If 20 is the
// largest that fits, it tries 2, 7, 12, 17, 22, then 21 and 20. The descent gives up below 5, so
// the result may not fit a very small room; 501 is the upper end. Empty text is measured as "10".
int TPainter::FitFontSize(const std::string& text, int maxWidth, int maxHeight) {
  const std::string measured = text.empty() ? "10" : text;
  auto fits = [&](int size) {
    TRect r = MeasureText(measured, size);
    return r.Width() <= maxWidth && r.Height() <= maxHeight;
  };
  int size = 2;
  while (fits(size) && size <= 500) size += 5;
  do {
    --size;
  } while (!fits(size) && size >= 5);
  return size;
}

// Items of one FontGroup share the smallest size that any of them needs. The others are asked with
// useGroup false, as they would otherwise ask back without end. Hidden branches, empty texts and
// items with no text width do not count; a group below 1 means none.
int TPainter::CalcFontSize(bool useGroup) {
  std::string text = DisplayText();
  int size = FitFontSize(text, TextRect.Width(), TextRect.Height());
  if (FontGroup < 1 || !useGroup) return size;
  std::function<void(TPainter*)> walk = [&](TPainter* item) {
    if (!item->Visible) return;
    if (item != this && item->FontGroup == FontGroup && !item->DisplayText().empty() &&
        item->TextRect.Width() != 0) {
      int other = item->CalcFontSize(false);
      if (other > 0 && other < size) size = other;
    }
    for (TPainter* child : item->Children()) walk(child);
  };
  walk(GetRoot());
  return size;
}

// The anchor is the clock direction in which the text lies from the point: 0 centres it, 3 puts it
// to the right, 12 above. A 40 x 10 text at 100,50 with anchor 9 starts at 60,45. Anchor 100 puts
// it below, ending at the point. The result r is in paint box coordinates, and empty at the point
// when there is nothing to draw.
void TPainter::DrawText(const std::string& text, int size, TScanColor color, TPoint point,
                        TClockAnchor anchor, bool measureOnly, TRect& r) {
  r = {point.x, point.y, point.x, point.y};
  if (size == 0) size = FontSize;
  if (text.empty() || IsEmptyRect(OuterRect) || size == 0) return;
  TRect m = MeasureText(text, size);
  int w = m.Width(), h = m.Height();
  int x = point.x, y = point.y;
  if (anchor == 0 || anchor == 6 || anchor == 12) x -= w / 2;
  if ((anchor >= 7 && anchor <= 11) || anchor == 100) x -= w;
  if (anchor == 0 || anchor == 3 || anchor == 9) y -= h / 2;
  if (anchor == 1 || anchor == 2 || anchor == 10 || anchor == 11 || anchor == 12) y -= h;
  r = {x, y, x + w, y + h};
  TScanLines* surface = GetScanLines();
  if (measureOnly || !surface) return;
  int saved = surface->Font().pointSize();
  if (size > 0) surface->SetFontSize(size);
  surface->DrawText(MapPoint({x, y}), 4, text, color);
  surface->SetFontSize(saved);
}

// Leaves the anchoring to the surface and returns the rectangle the surface reports for the mapped
// point. Unlike DrawText, it leaves the new font size set.
void TPainter::DrawTextCentred(const std::string& text, int size, TScanColor color, TPoint point,
                               TClockAnchor anchor, TRect& r) {
  r = {point.x, point.y, point.x, point.y};
  TScanLines* surface = GetScanLines();
  if (!surface || text.empty()) return;
  if (size > 0) surface->SetFontSize(size);
  TPoint p = MapPoint(point);
  r = surface->DrawText(p, anchor, text, color);
}

void TPainter::DrawFrameRect(const TRect& r, TScanColor fill, TScanColor border) {
  TScanLines* surface = GetScanLines();
  if (!surface || IsEmptyRect(r)) return;
  surface->DrawBox(MapRect(r), 1, border, fill);
}

// The surface takes one radius, so the two given are averaged.
void TPainter::DrawRoundBox(const TRect& r, TScanColor fill, int radiusX, int radiusY,
                            TScanColor border) {
  TScanLines* surface = GetScanLines();
  if (!surface || IsEmptyRect(r)) return;
  surface->DrawRoundRect(MapRect(r), RoundEven((radiusX + radiusY) * 0.5), 1, 0, border, fill);
}

void TPainter::DrawRoundBoxPercent(const TRect& r, int percent, TScanColor fill,
                                   TScanColor border) {
  // The percentage refers to half the shorter side, hence 200: 30 percent on 100 x 40 gives 40 *
  // 30 / 200 = 6, and 100 percent gives 20, fully round ends.
  double radius = std::min(r.Width(), r.Height()) * percent / 200.0;
  int rounded = RoundEven(radius);
  DrawRoundBox(r, fill, rounded, rounded, border);
}

void TPainter::DrawPolygon(const std::vector<TPoint>& points, TScanColor fill, TScanColor border) {
  TScanLines* surface = GetScanLines();
  if (!surface || points.size() < 3) return;
  std::vector<TPoint> mapped;
  for (TPoint p : points) mapped.push_back(MapPoint(p));
  surface->Polygon(mapped, border, fill);
}

std::vector<TPoint> TPainter::ShapePoints(const std::string& text) const {
  std::string spec = text.substr(0, 1000);
  size_t at = spec.find('@');
  if (at != std::string::npos) {
    // The scale does not change the drawing; one that is no number is ignored.
    spec.erase(at);
  }
  // Dots separate entries just as commas and spaces do, except for one in the first position,
  // which stays part of its entry.
  for (size_t i = 1; i < spec.size(); ++i)
    if (spec[i] == '.') spec[i] = ',';
  for (char& c : spec) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> entries;
  std::string current;
  for (char c : spec) {
    if (c == ',' || c == ' ') {
      if (!current.empty()) entries.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) entries.push_back(current);
  std::vector<TPoint> points;
  // Fewer than three entries make no area, so the list stays empty and DrawPolygon draws nothing.
  if (entries.size() <= 2) return points;
  const TRect& c = ContentRect;
  struct Word {
    const char* text;
    int axis;  // 0 x, 1 y
    int value;
  };
  // The order matters: words are erased from the entry as they are found, so the long ones must
  // come before the letters they contain. With "t" first, "center" would count as top.
  const Word words[] = {{"top", 1, c.top},
                        {"middle", 1, (c.top + c.bottom) / 2},
                        {"mid", 1, (c.top + c.bottom) / 2},
                        {"bottom", 1, c.bottom},
                        {"btm", 1, c.bottom},
                        {"left", 0, c.left},
                        {"lx", 0, c.left},
                        {"center", 0, (c.left + c.right) / 2},
                        {"centre", 0, (c.left + c.right) / 2},
                        {"right", 0, c.right},
                        {"rx", 0, c.right},
                        {"t", 1, c.top},
                        {"m", 1, (c.top + c.bottom) / 2},
                        {"b", 1, c.bottom},
                        {"l", 0, c.left},
                        {"c", 0, (c.left + c.right) / 2},
                        {"r", 0, c.right}};
  // Words of the same axis are averaged, and an axis that is not named gets the middle. In a
  // content of 0,0 to 100,50, "topleft" is 0,0, while "lc" has x (0 + 50) / 2 = 25 and y 25.
  // Letters that match no word are ignored.
  for (std::string entry : entries) {
    int64_t sum[2] = {0, 0};
    int count[2] = {0, 0};
    for (const Word& w : words) {
      size_t pos;
      std::string word = w.text;
      while ((pos = entry.find(word)) != std::string::npos) {
        entry.erase(pos, word.size());
        sum[w.axis] += w.value;
        ++count[w.axis];
      }
    }
    TPoint p{count[0] ? int(sum[0] / count[0]) : (c.left + c.right) / 2,
             count[1] ? int(sum[1] / count[1]) : (c.top + c.bottom) / 2};
    points.push_back(p);
  }
  return points;
}

// Returns true when the text is a shape description, even if "none" or an empty one draws nothing;
// the button then skips its normal box and text.
bool TPainter::DrawShapeSpec() {
  std::string text;
  GetText(text);
  if (text.rfind("shape=", 0) != 0) return false;
  std::string spec = text.substr(6);
  if (spec.empty() || spec == "none") return true;
  DrawPolygon(ShapePoints(spec), FillColor, BorderColor);
  return true;
}

// ---- hits, mouse and timers ------------------------------------------------------------------

void TPainter::CollectHits(int x, int y, bool onlyShown, std::vector<TPainter*>& hits) {
  if ((onlyShown && !IsShown()) || !Contains(BoxRect, x, y)) return;
  size_t before = hits.size();
  for (TPainter* child : Children()) child->CollectHits(x, y, onlyShown, hits);
  if (hits.size() == before) hits.push_back(this);
}

TPainter* TPainter::HitTest(int x, int y, bool onlyShown) {
  if (onlyShown && !Visible) return nullptr;
  std::vector<TPainter*> hits;
  CollectHits(x, y, onlyShown, hits);
  auto chain = [](TPainter* p) {
    std::vector<TPainter*> up;
    for (; p; p = p->Parent) up.insert(up.begin(), p);
    return up;
  };
  // Compares two hits where their paths from the root part. The second wins only with a higher
  // Layer at that place; otherwise the one collected earlier stays. Each round removes one hit, so
  // the loop ends.
  while (hits.size() > 1) {
    auto a = chain(hits[0]), b = chain(hits[1]);
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    bool secondWins = i < a.size() && i < b.size() && b[i]->Layer > a[i]->Layer;
    hits.erase(hits.begin() + (secondWins ? 0 : 1));
  }
  return hits.empty() ? nullptr : hits[0];
}

// Below the root this only reports the node's link on a press (action 1). The root finds the item
// and remembers it in Captured; later actions reach that item only while the pointer is still over
// it, and action 3 releases it.
void TPainter::MouseAction(int x, int y, std::string& link, const std::string& text, int action) {
  link = action == 1 ? Link : std::string();
  if (Parent) return;
  TPainter* hit = HitTest(x, y, true);
  if (action == 1) {
    Captured = hit;
  } else if (hit != Captured) {
    hit = nullptr;
  }
  if (hit && hit != this) hit->MouseAction(x, y, link, text, action);
  if (action == 3) Captured = nullptr;
}

void TPainter::WalkButtons(const std::function<void(TAppButton*)>& visit) {
  for (TPainter* child : Children()) {
    // A button is not searched further, so buttons nested inside another one are not visited.
    if (auto* button = dynamic_cast<TAppButton*>(child)) {
      visit(button);
    } else {
      child->WalkButtons(visit);
    }
  }
}

void TPainter::CheckTimers() {
  // HideAt 0 means nothing is pending. It is cleared before hiding, so the command runs once.
  if (HideAt != 0 && GetTickCount64() >= HideAt) {
    HideAt = 0;
    if (HideCommand == "hide" && HideTarget) HideTarget->Hide();
  }
  WalkButtons([](TAppButton* b) { b->EndHighlight(false); });
  if (Dirty) Invalidate();
}

// The root holds a single pending hide, so a second call replaces the first, even for another
// item.
void TPainter::HideAfter(int64_t milliseconds) {
  TPainter* root = GetRoot();
  root->HideAt = GetTickCount64() + milliseconds;
  root->HideCommand = "hide";
  root->HideTarget = this;
}

// ---- items --------------------------------------------------------------------------------

void TAppPanel::PaintSelf() {
  PaintShape();
  PaintText();
}

TAppVeil::TAppVeil(QObject* owner) : TPainter(owner) {
  Visible = false;
  FillColor = TScanColor::FromValue(0xFF808080);
}

void TAppVeil::SetVisible(bool value) {
  // Each call with true restarts the time, even if the veil is already visible and the base method
  // does nothing.
  ShownAt = value ? GetTickCount64() : 0;
  TPainter::SetVisible(value);
}

void TAppVeil::PaintSelf() {
  // Runs after the parent and earlier siblings have been drawn and before the veil's own children,
  // which therefore appear over it.
  if (TScanLines* surface = GetScanLines()) surface->GrayOut(MapRect(BoxRect), 80, 150, 50);
}

// Veils or other takers further down get the cancel first, so one cancel closes one level. Hide
// returns false if the veil was not shown, and the search goes on.
bool TAppVeil::HandleCancel() {
  if (TPainter::HandleCancel()) return true;
  if (!Enabled) return false;
  return Hide();
}

void TAppVeil::MouseAction(int, int, std::string& link, const std::string&, int action) {
  link.clear();
  // A press closes the veil and reports its own command instead of Link; without Closable the
  // press has no effect and the link stays empty.
  if (action == 1 && Visible && Closable) {
    link = "cmd:veil_off";
    SetVisible(false);
    Invalidate();
  }
}

TAppButton::TAppButton(QObject* owner) : TAppPanel(owner) {
  CornerRadius = 30;
  // The padding follows the height on all four sides: a button 40 high has 4 pixels each.
  InitPaintBox(Padding, TSizeMetric::smHeightPercent, 10);
  FillColor = TScanColor::FromValue(0xFFC0C0C0);
  BorderColor = TScanColor::FromValue(0xFF808080);
  TextColor = TScanColor::FromValue(0xFF000000);
}

void TAppButton::PaintSelf() {
  // With a handler set, the whole look is left to it; Paint calls it after this method.
  if (OnPaint) return;
  if (DrawShapeSpec()) return;
  TScanColor stored = FillColor;
  // PaintShape reads FillColor, so the pressed colour is put there for the time of drawing and
  // taken back after. The test is only for nonzero: the highlight lasts until EndHighlight clears
  // it, not until the exact time.
  if (HighlightUntil != 0) FillColor = PressedColor;
  PaintShape();
  PaintText();
  FillColor = stored;
}

// A press is refused within Debounce ms of the last accepted press.
void TAppButton::MouseAction(int, int, std::string& link, const std::string&, int action) {
  link.clear();
  if (action != 1 || !IsActive() || !IsShown()) return;
  int64_t now = GetTickCount64();
  // LastPress 0 means no press yet. With Debounce 300 and a press at 1000, one at 1200 is refused
  // and one at 1300 accepted. A refused press does not move LastPress, so repeated clicking does
  // not prolong the wait.
  if (LastPress != 0 && LastPress + Debounce > now) return;
  link = Link;
  if (FirstPress == 0) FirstPress = now;
  LastPress = now;
  if (HighlightTime > 0) HighlightUntil = now + HighlightTime;
  // Only one button of a group stays highlighted. The others are reset without a call of their
  // own, since the Invalidate below repaints the whole tree.
  GetRoot()->WalkButtons([this](TAppButton* other) {
    if (other != this && other->ButtonGroup == ButtonGroup && other->HighlightUntil > 0)
      other->HighlightUntil = 0;
  });
  Invalidate();
}

// Returns true only if a highlight was ended by this call. With force it ends before its time.
bool TAppButton::EndHighlight(bool force) {
  if (HighlightUntil == 0 || (!force && GetTickCount64() < HighlightUntil)) return false;
  HighlightUntil = 0;
  Invalidate();
  return true;
}

}  // namespace orv
