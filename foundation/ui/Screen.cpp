/*
 * Measures how much of a rectangle lies in the monitors' work areas and moves windows back into
 * them. The monitor questions start from GetMonitors, which asks the installed source or Qt's
 * screens anew on each call, so a changed set-up shows at once. Shares are whole percentages per
 * work area; the visibility queries and FitFormToMonitor build on them. FitFontSize takes the
 * tallest monitor and searches over measured text widths. The installed source is the only state
 * kept.
 */
#include "foundation/ui/Screen.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/TextHelpers.h"

namespace orv {

namespace {

std::function<std::vector<TMonitorInfo>()>& MonitorSource() {
  static std::function<std::vector<TMonitorInfo>()> source;
  return source;
}

// Adds the size itself because QRect::right() is x + width - 1: a screen at 0 of width 1920 gives
// right 1920, not 1919.
TRect FromQRect(const QRect& rect) {
  return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

std::vector<TMonitorInfo> ScreenMonitors() {
  std::vector<TMonitorInfo> monitors;
  if (QGuiApplication::instance() == nullptr) return monitors;
  const QScreen* primary = QGuiApplication::primaryScreen();
  const auto screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    monitors.push_back({i, screens[i] == primary, FromQRect(screens[i]->geometry()),
                        FromQRect(screens[i]->availableGeometry())});
  }
  return monitors;
}

// Widened to 64 bits before multiplying, so large rectangles do not overflow int.
int64_t Area(const TRect& rect) {
  return std::abs(static_cast<int64_t>(rect.Width()) * rect.Height());
}

// Rectangles that do not meet give a negative width or height, which the caller must test before
// using Area, since that drops the sign.
TRect Intersection(const TRect& a, const TRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// The rectangle's share (0..100) in one work area.
int ShareIn(const TRect& rect, const TRect& work_area) {
  const TRect common = Intersection(rect, work_area);
  const int64_t area = Area(rect);
  if (common.Width() <= 0 || common.Height() <= 0 || area == 0) return 0;
  // Rounds down: a 1000 x 500 rectangle with 800 of its width inside gives 400000 * 100 / 500000 =
  // 80.
  return static_cast<int>(Area(common) * 100 / area);
}

// Rect is the outer frame. Qt's move takes the frame's corner but resize takes the client size, so
// the frame's thickness is subtracted: with a frame of 816 around a client of 800, a width of 1000
// resizes to 984.
void SetFormBounds(QWidget& form, const TRect& rect) {
  const QRect frame = form.frameGeometry();
  const QRect inner = form.geometry();
  form.move(rect.left, rect.top);
  form.resize(rect.Width() - (frame.width() - inner.width()),
              rect.Height() - (frame.height() - inner.height()));
}

}  // namespace

std::vector<TMonitorInfo> GetMonitors() {
  if (MonitorSource()) return MonitorSource()();
  return ScreenMonitors();
}

void SetMonitorSource(std::function<std::vector<TMonitorInfo>()> source) {
  MonitorSource() = std::move(source);
}

TMonitorInfo GetPrimaryMonitor() {
  const auto monitors = GetMonitors();
  for (const TMonitorInfo& monitor : monitors) {
    if (monitor.primary) return monitor;
  }
  return monitors.empty() ? TMonitorInfo{} : monitors.front();
}

int PercentOfScreenWidth(int percent) {
  return percent * GetPrimaryMonitor().bounds.Width() / 100;
}

int PercentOfScreenHeight(int percent) {
  return percent * GetPrimaryMonitor().bounds.Height() / 100;
}

std::string GetMonitorLayout() {
  std::string layout;
  for (const TMonitorInfo& monitor : GetMonitors()) {
    if (!layout.empty()) layout += ';';
    layout += '#' + std::to_string(monitor.number);
    if (monitor.primary) layout += 'P';
    layout += '=' + RectToStr(monitor.bounds) + '@' + RectToStr(monitor.work_area);
  }
  return layout;
}

TRect GetFormBounds(const QWidget& form) {
  if (form.isWindow()) {
    const QRect frame = form.frameGeometry();
    return {frame.x(), frame.y(), frame.x() + frame.width(), frame.y() + frame.height()};
  }
  const QPoint origin = form.mapToGlobal(QPoint(0, 0));
  return {origin.x(), origin.y(), origin.x() + form.width(), origin.y() + form.height()};
}

int GetVisiblePercentOfRect(const TRect& rect) {
  int sum = 0;
  for (const TMonitorInfo& monitor : GetMonitors()) sum += ShareIn(rect, monitor.work_area);
  // Overlapping work areas, as with mirrored monitors, count the same part twice; the cap keeps
  // the result within 100.
  return std::min(sum, 100);
}

int GetVisiblePercent(const QWidget* control) {
  if (control == nullptr) return 0;
  return GetVisiblePercentOfRect(GetFormBounds(*control));
}

bool FitFormToMonitor(QWidget* form) {
  const auto monitors = GetMonitors();
  if (form == nullptr || monitors.empty()) return false;
  TRect rect = GetFormBounds(*form);
  const TMonitorInfo* best = nullptr;
  int best_share = 0;
  for (const TMonitorInfo& monitor : monitors) {
    const int share = ShareIn(rect, monitor.work_area);
    // A window that is visible enough is left untouched, its maximized or minimized state
    // included, and still counts as success.
    if (share > 97) return true;
    // On equal shares the earlier monitor stays chosen. A share of 0 never wins, so a window that
    // is nowhere visible goes to the primary monitor.
    if (share > best_share) {
      best_share = share;
      best = &monitor;
    }
  }
  const TRect work = best != nullptr ? best->work_area : GetPrimaryMonitor().work_area;
  // The state is cleared first so that the move and resize below apply to a normal window.
  form->setWindowState(form->windowState() &
                       ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
  int width = std::min(rect.Width(), work.Width());
  int height = std::min(rect.Height(), work.Height());
  SetFormBounds(*form, {rect.left, rect.top, rect.left + width, rect.top + height});
  // Read back because the window's minimum size may have kept it from shrinking as asked.
  rect = GetFormBounds(*form);
  if (Area(rect) > Area(work)) {
    // Size limits keep the form larger than the work area.
    SetFormBounds(*form, {work.left + 20, work.top + 10, work.left + 20 + work.Width() - 30,
                          work.top + 10 + work.Height() - 20});
    return true;
  }
  width = rect.Width();
  height = rect.Height();
  int left = rect.left;
  int top = rect.top;
  // Right and bottom are corrected before left and top, so the top-left corner wins when both
  // cannot fit. With a work area from 0 to 1040 and a height of 1100, top becomes -60 here and
  // then 0 below.
  if (top + height > work.bottom) top = work.bottom - height;
  if (left + width > work.right) left = work.right - width;
  if (top < work.top) top = work.top;
  if (left < work.left) left = work.left;
  form->move(left, top);
  return true;
}

bool IsOnForm(const QWidget* control) {
  for (const QWidget* widget = control; widget != nullptr; widget = widget->parentWidget()) {
    if (widget->isWindow()) return true;
  }
  return false;
}

void GetOffsetInParent(const QWidget* control, const QWidget* ancestor, int& left,
                       int& space_right) {
  left = 0;
  space_right = 0;
  if (control == nullptr) return;
  const QWidget* reached = control;
  for (const QWidget* widget = control; widget != nullptr; widget = widget->parentWidget()) {
    reached = widget;
    // Tested before adding, so the ancestor's own x stays out of the sum. A control at 10, 50
    // wide, in a panel at 20 inside an ancestor 200 wide gives left 30 and space 120.
    if (widget == ancestor) break;
    left += widget->x();
  }
  space_right = std::max(0, reached->width() - control->width() - left);
}

namespace {

int MeasureWidth(const QString& font_name, double size, const QString& text) {
  QFont font(font_name);
  font.setPointSizeF(size);
  return QFontMetrics(font).horizontalAdvance(text);
}

}  // namespace

// Estimates a size from the text's width at 11 points, then steps point by point until two sizes
// enclose the wanted ratio of height to width. With a height of 1080, a width of 90 at 11 points
// and a fraction of 4, the search starts at 1080 * 11 / 90 / 4 = 33.
double FitFontSize(int fraction, const std::string& font_name, const std::string& text) {
  constexpr double kFailed = 11;
  constexpr int kMaxSize = 1000;
  if (fraction <= 0 || QGuiApplication::instance() == nullptr) return kFailed;
  int max_height = 600;
  for (const TMonitorInfo& monitor : GetMonitors()) {
    max_height = std::max(max_height, monitor.bounds.Height());
  }
  const QString name = QString::fromStdString(font_name);
  const QString sample = QString::fromStdString(text);
  const int width11 = MeasureWidth(name, 11, sample);
  if (width11 <= 0) return kFailed;
  // The ratio is an integer division, so neighbouring sizes can share one value. It falls as the
  // text gets wider; a width of 0 counts as a very large ratio.
  auto ratio_at = [&](int size) {
    const int width = MeasureWidth(name, size, sample);
    return width > 0 ? max_height / width : max_height;
  };
  int s1 = std::max(1, static_cast<int>(std::nearbyint(max_height * 11.0 / width11 / fraction)));
  int r1 = ratio_at(s1);
  while (r1 > fraction && s1 < kMaxSize) r1 = ratio_at(++s1);
  // The upward steps end at a ratio not above the fraction, or at the size limit. From there the
  // search goes down until the ratio is no longer below it.
  int s2 = s1;
  int r2 = r1;
  while (r2 < fraction && s2 > 1) r2 = ratio_at(--s2);
  if (r2 == fraction) return s2;
  if (r1 == fraction) return s1;
  // Interpolates between the two sizes. For a fraction of 10 with size 4 at ratio 8 and size 3 at
  // ratio 11, this is (1 * 4 + 2 * 3) / 3, about 3.33.
  if (r1 < r2) return (static_cast<double>(r2 - fraction) * s1 + (fraction - r1) * s2) / (r2 - r1);
  // Taken, for instance, when the ratio is still too large at the limit: both sizes are then 1000,
  // and so is the result.
  return (s1 + s2) / 2.0;
}

}  // namespace orv
