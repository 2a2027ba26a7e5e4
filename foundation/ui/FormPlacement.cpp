#include "foundation/ui/FormPlacement.h"

#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Codecs.h"
#include "foundation/Dates.h"
#include "foundation/ui/Screen.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

constexpr int kHistoryLimit = 30;
constexpr int kFullyVisible = 98;
constexpr int kDefaultMargin = 8;
// A title bar counts as reachable with this much of it on a work area; a frame
// without a reported top margin is taken to have a bar this high.
constexpr int kTitleBarGrip = 120;
constexpr int kTitleBarHeight = 30;
// The frame a window is given room for before its own is known: thin
// borders and a tall title bar.
constexpr QMargins kUsualFrame(8, 40, 8, 8);
// A stored frame margin above this is not believed.
constexpr int64_t kLargestFrameMargin = 200;

bool IsMaximized(const QWidget& form) {
  return (form.windowState() & Qt::WindowMaximized) != 0;
}

void SetMaximized(QWidget& form, bool maximized) {
  Qt::WindowStates state = form.windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen);
  state.setFlag(Qt::WindowMaximized, maximized);
  form.setWindowState(state);
}

// The frame's top-left corner and the client area's size.
void WriteBounds(TXMLNode& entry, const std::string& prefix, const QRect& client,
                 const QMargins& frame) {
  entry.SetAttrInt64(prefix + "lx", client.x() - frame.left());
  entry.SetAttrInt64(prefix + "ty", client.y() - frame.top());
  entry.SetAttrInt64(prefix + "wx", client.width());
  entry.SetAttrInt64(prefix + "hy", client.height());
}

QMargins FrameMargins(const QWidget& form) {
  const QRect frame = form.frameGeometry();
  const QRect client = form.geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

void WriteFrameMargins(TXMLNode& entry, const QMargins& frame) {
  entry.SetAttr("fm", std::to_string(frame.left()) + "," + std::to_string(frame.top()) + "," +
                          std::to_string(frame.right()) + "," + std::to_string(frame.bottom()));
}

// The stored frame margins; nothing when none are stored or they are no
// four small numbers.
std::optional<QMargins> ReadFrameMargins(const TXMLNode& entry) {
  const std::string text = entry.GetChildOrAttr("fm");
  if (text.empty()) return std::nullopt;
  std::array<int, 4> values{};
  size_t start = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t comma = text.find(',', start);
    if ((comma == std::string::npos) != (i + 1 == values.size())) return std::nullopt;
    const int64_t value = ParseInt64(text.substr(start, comma - start), -1);
    if (value < 0 || value > kLargestFrameMargin) return std::nullopt;
    values[i] = static_cast<int>(value);
    start = comma + 1;
  }
  return QMargins(values[0], values[1], values[2], values[3]);
}

void WritePlacementEntry(TXMLNode& entry, TXMLNode& placement, const QWidget& form,
                         const std::string& layout) {
  const bool maximized = IsMaximized(form);
  const QMargins frame = FrameMargins(form);
  entry.SetAttr("mx", maximized ? "1" : "0");
  WriteBounds(entry, maximized ? "mx_" : "", form.geometry(), frame);
  // A maximized window's frame may differ from its normal one (borders
  // dropped): the normal frame stored last stays.
  const QMargins normal_frame = maximized ? ReadFrameMargins(entry).value_or(frame) : frame;
  WriteFrameMargins(entry, normal_frame);
  if (maximized) {
    // A maximized window also keeps the bounds it returns to: where nothing
    // maximizes it again (no window manager), it reopens at that size.
    const QRect normal = form.normalGeometry();
    if (normal.isValid()) WriteBounds(entry, "", normal, normal_frame);
  }
  placement.SetTimeStamp("now");
  entry.SetAttr("sig", layout);
  for (int i = entry.Count() - 1; i >= 0; --i) {
    const std::string& tag = entry.GetChild(i)->Tag();
    if (tag != "history" && tag != "noresize") entry.DeleteChild(i);
  }
}

void AddHistoryEntry(TXMLNode& node, const QWidget& form, const std::string& layout) {
  TXMLNode* history = node.FindPath("history");
  for (int i = history->Count() - 1; i >= 0; --i) {
    if (history->GetChild(i)->GetAttr("sig") == layout) history->DeleteChild(i);
  }
  history->SortChildren(false, false, false);
  while (history->Count() > kHistoryLimit) history->DeleteChild(0);
  TXMLNode* entry = history->AddChild("T" + FormatYMDHNS(""));
  if (entry != nullptr) WritePlacementEntry(*entry, node, form, layout);
}

int ReadInt(const TXMLNode& node, const char* name, int def) {
  const int64_t value = ParseInt64(node.GetChildOrAttr(name), def);
  return value < INT32_MIN || value > INT32_MAX ? def : static_cast<int>(value);
}

int64_t AreaOf(const QRect& rect) {
  return static_cast<int64_t>(rect.width()) * rect.height();
}

QRect ToQRect(const TRect& rect) {
  return {rect.left, rect.top, rect.Width(), rect.Height()};
}

// The monitor whose work area shares most with Outer; where none does, the
// primary one (else the first).
const TMonitorInfo& MonitorSharingMost(const QRect& outer,
                                       const std::vector<TMonitorInfo>& monitors) {
  const TMonitorInfo* chosen = nullptr;
  int64_t most = 0;
  for (const TMonitorInfo& monitor : monitors) {
    const QRect common = outer.intersected(ToQRect(monitor.work_area));
    const int64_t shared = common.isEmpty() ? 0 : AreaOf(common);
    if (shared > most) {
      most = shared;
      chosen = &monitor;
    }
  }
  if (chosen != nullptr) return *chosen;
  chosen = &monitors.front();
  for (const TMonitorInfo& monitor : monitors)
    if (monitor.primary) chosen = &monitor;
  return *chosen;
}

// The frame a restored window will get: the stored one, else the one it has
// now (none before the window system framed it).
QMargins ExpectedFrame(const TXMLNode& node, const QWidget& form) {
  return ReadFrameMargins(node).value_or(FrameMargins(form));
}

// A window whose minimum is larger than Room may shrink to it: a screen
// smaller than the smallest window still shows all of it.
void LowerMinimumTo(QWidget& form, const QSize& room) {
  if (form.minimumWidth() > room.width()) form.setMinimumWidth(room.width());
  if (form.minimumHeight() > room.height()) form.setMinimumHeight(room.height());
}

// The frame at the primary monitor's work area less a margin on every side:
// its corner there and, where the window can be resized, as large as that
// area.
void PlaceInWorkArea(QWidget& form, const QMargins& known_frame, bool can_resize) {
  if (IsMaximized(form)) SetMaximized(form, false);
  // Before the window system framed the window its frame is unknown: room is
  // left for a usual one, so that the frame it gets stays on the work area.
  const QMargins frame = known_frame.isNull() ? kUsualFrame : known_frame;
  const TRect work = GetPrimaryMonitor().work_area;
  const QRect area =
      ToQRect(work).adjusted(kDefaultMargin, kDefaultMargin, -kDefaultMargin, -kDefaultMargin);
  if (!can_resize) {
    form.setGeometry(QRect(area.topLeft() + QPoint(frame.left(), frame.top()), form.size()));
    return;
  }
  const QRect client = area.marginsRemoved(frame);
  LowerMinimumTo(form, client.size());
  form.setGeometry(client);
}

int Restore(TXMLNode& node, QWidget& form, bool fit_to_screen, int default_percent,
            bool can_resize) {
  const QMargins frame = ExpectedFrame(node, form);
  int result = kPlacementNone;
  bool fitted = false;
  if (!node.GetChildOrAttr("lx").empty()) {
    if (IsMaximized(form)) SetMaximized(form, false);
    const TMonitorInfo primary = GetPrimaryMonitor();
    QRect client(ReadInt(node, "lx", 0) + frame.left(), ReadInt(node, "ty", 0) + frame.top(),
                 form.width(), form.height());
    if (can_resize) {
      // Never smaller than the window can be: it is fitted at the size it
      // will have.
      client.setSize(QSize(ReadInt(node, "wx", primary.bounds.Width()),
                           ReadInt(node, "hy", primary.bounds.Height()))
                         .expandedTo(form.minimumSize()));
    }
    // The bounds a maximized window returns to are kept as they were: they
    // are checked when it leaves the maximized state.
    const bool maximized = can_resize && node.GetChildOrAttr("mx") == "1";
    if (fit_to_screen && !maximized) {
      const QRect placed = FitWindowToWorkArea(client, frame, GetMonitors(), can_resize);
      fitted = placed != client;
      client = placed;
      if (can_resize) LowerMinimumTo(form, client.size());
    }
    form.setGeometry(client);
    result = kPlacementRestored;
  }
  if (can_resize && node.GetChildOrAttr("mx") == "1") {
    // Without stored normal bounds the window still gets a size of its own
    // before it is maximized, for when nothing maximizes it.
    if (result == kPlacementNone) PlaceInWorkArea(form, frame, true);
    SetMaximized(form, true);
    return kPlacementMaximized;
  }
  if (result == kPlacementNone && default_percent > 0) {
    PlaceInWorkArea(form, frame, can_resize);
    if (can_resize) SetMaximized(form, default_percent >= 90);
    return default_percent;
  }
  SetMaximized(form, false);
  return fitted ? kPlacementFitted : result;
}

}  // namespace

bool SaveFormPlacement(TXMLNode* node, QWidget* form, bool save_file) {
  if (node == nullptr || form == nullptr) return false;
  const std::string layout = GetMonitorLayout();
  WritePlacementEntry(*node, *node, *form, layout);
  if (GetVisiblePercent(form) >= kFullyVisible) AddHistoryEntry(*node, *form, layout);
  if (save_file) TXMLNode::SaveDocument(node);
  return true;
}

int LoadFormPlacement(TXMLNode* node, QWidget* form, bool fit_to_screen, int default_percent) {
  if (node == nullptr || form == nullptr) return kPlacementNone;
  const bool can_resize = node->GetPathText("noresize") != "1";
  const std::string layout = GetMonitorLayout();
  if (node->GetAttr("sig") != layout) {
    if (TXMLNode* history = node->FindNode("history", false)) {
      for (TXMLNode* entry : *history) {
        if (entry->GetAttr("sig") == layout) {
          return Restore(*entry, *form, fit_to_screen, default_percent, can_resize);
        }
      }
    }
  }
  return Restore(*node, *form, fit_to_screen, default_percent, can_resize);
}

QRect FitWindowToWorkArea(const QRect& client, const QMargins& frame,
                          const std::vector<TMonitorInfo>& monitors, bool can_resize) {
  if (monitors.empty()) return client;
  const QRect outer = client.marginsAdded(frame);
  int64_t covered = 0;
  for (const TMonitorInfo& monitor : monitors) {
    const QRect common = outer.intersected(ToQRect(monitor.work_area));
    covered += common.isEmpty() ? 0 : AreaOf(common);
  }
  // Wholly on the work areas, across monitors or not: it stays.
  if (!outer.isEmpty() && covered >= AreaOf(outer)) return client;
  const QRect work = ToQRect(MonitorSharingMost(outer, monitors).work_area);
  QSize size = outer.size();
  if (can_resize) size = size.boundedTo(work.size());
  // Left and top edges win over right and bottom ones: the title bar and the
  // window's menu stay reachable.
  const int left = std::max(work.left(), std::min(outer.left(), work.right() + 1 - size.width()));
  const int top = std::max(work.top(), std::min(outer.top(), work.bottom() + 1 - size.height()));
  const QRect placed = QRect(QPoint(left, top), size).marginsRemoved(frame);
  return can_resize ? placed : QRect(placed.topLeft(), client.size());
}

QRect KeepTitleBarOnWorkArea(const QRect& client, const QMargins& frame,
                             const std::vector<TMonitorInfo>& monitors) {
  if (monitors.empty()) return client;
  const QRect outer = client.marginsAdded(frame);
  const int bar_height = std::max(frame.top(), kTitleBarHeight);
  const QRect bar(outer.left(), outer.top(), outer.width(), bar_height);
  const int grip = std::min(kTitleBarGrip, outer.width());
  for (const TMonitorInfo& monitor : monitors) {
    const QRect work = ToQRect(monitor.work_area);
    const QRect common = bar.intersected(work);
    // The bar's top edge on this work area and a grip of it inside: it stays.
    if (bar.top() >= work.top() && !common.isEmpty() && common.width() >= grip) return client;
  }
  const QRect work = ToQRect(MonitorSharingMost(outer, monitors).work_area);
  const int left = std::clamp(outer.left(), work.left() + grip - outer.width(),
                              std::max(work.left(), work.right() + 1 - grip));
  const int top =
      std::clamp(outer.top(), work.top(), std::max(work.top(), work.bottom() + 1 - bar_height));
  return QRect(QPoint(left, top), outer.size()).marginsRemoved(frame);
}

namespace {

bool IsPlacedByItsBounds(const QWidget* form) {
  return form != nullptr && form->isVisible() && !form->isMinimized() && !IsMaximized(*form) &&
         !form->isFullScreen();
}

}  // namespace

bool KeepWindowOnScreen(QWidget* form) {
  if (!IsPlacedByItsBounds(form)) return false;
  const QRect client = form->geometry();
  const QRect placed = KeepTitleBarOnWorkArea(client, FrameMargins(*form), GetMonitors());
  if (placed == client) return false;
  form->setGeometry(placed);
  return true;
}

bool FitWindowOnScreen(QWidget* form) {
  if (!IsPlacedByItsBounds(form)) return false;
  const QRect client = form->geometry();
  const QRect placed = FitWindowToWorkArea(client, FrameMargins(*form), GetMonitors(), true);
  if (placed == client) return false;
  LowerMinimumTo(*form, placed.size());
  form->setGeometry(placed);
  return true;
}

}  // namespace orv
