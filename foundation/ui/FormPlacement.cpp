#include "foundation/ui/FormPlacement.h"

#include <QWidget>
#include <cstdint>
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

bool IsMaximized(const QWidget& form) {
  return (form.windowState() & Qt::WindowMaximized) != 0;
}

void SetMaximized(QWidget& form, bool maximized) {
  Qt::WindowStates state = form.windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen);
  state.setFlag(Qt::WindowMaximized, maximized);
  form.setWindowState(state);
}

void WriteBounds(TXMLNode& entry, const std::string& prefix, const QPoint& frame_origin,
                 const QSize& size) {
  entry.SetAttrInt64(prefix + "lx", frame_origin.x());
  entry.SetAttrInt64(prefix + "ty", frame_origin.y());
  entry.SetAttrInt64(prefix + "wx", size.width());
  entry.SetAttrInt64(prefix + "hy", size.height());
}

void WritePlacementEntry(TXMLNode& entry, TXMLNode& placement, const QWidget& form,
                         const std::string& layout) {
  const bool maximized = IsMaximized(form);
  const std::string prefix = maximized ? "mx_" : "";
  const QRect frame = form.frameGeometry();
  entry.SetAttr("mx", maximized ? "1" : "0");
  WriteBounds(entry, prefix, frame.topLeft(), form.size());
  // A maximized window also keeps the bounds it returns to: where nothing
  // maximizes it again (no window manager), it reopens at that size.
  const QRect normal = form.normalGeometry();
  if (maximized && normal.isValid()) {
    const QPoint frame_offset = frame.topLeft() - form.geometry().topLeft();
    WriteBounds(entry, "", normal.topLeft() + frame_offset, normal.size());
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

// The primary monitor's work area less a margin on every side.
void PlaceInWorkArea(QWidget& form, bool can_resize) {
  if (IsMaximized(form)) SetMaximized(form, false);
  const TRect work = GetPrimaryMonitor().work_area;
  const TRect area{work.left + kDefaultMargin, work.top + kDefaultMargin,
                   work.right - kDefaultMargin, work.bottom - kDefaultMargin};
  form.move(area.left, area.top);
  if (!can_resize) return;
  if (form.minimumWidth() > area.Width()) form.setMinimumWidth(area.Width());
  if (form.minimumHeight() > area.Height()) form.setMinimumHeight(area.Height());
  form.resize(area.Width(), area.Height());
}

int Restore(TXMLNode& node, QWidget& form, bool fit_to_screen, int default_percent,
            bool can_resize) {
  int result = kPlacementNone;
  if (!node.GetChildOrAttr("lx").empty()) {
    if (IsMaximized(form)) SetMaximized(form, false);
    const TMonitorInfo primary = GetPrimaryMonitor();
    form.move(ReadInt(node, "lx", 0), ReadInt(node, "ty", 0));
    if (can_resize) {
      form.resize(ReadInt(node, "wx", primary.bounds.Width()),
                  ReadInt(node, "hy", primary.bounds.Height()));
    }
    result = kPlacementRestored;
  }
  if (can_resize && node.GetChildOrAttr("mx") == "1") {
    // Without stored normal bounds the window still gets a size of its own
    // before it is maximized, for when nothing maximizes it.
    if (result == kPlacementNone) PlaceInWorkArea(form, true);
    SetMaximized(form, true);
    return kPlacementMaximized;
  }
  if (result == kPlacementNone && default_percent > 0) {
    PlaceInWorkArea(form, can_resize);
    if (can_resize) SetMaximized(form, default_percent >= 90);
    return default_percent;
  }
  if (fit_to_screen && GetVisiblePercent(&form) < kFullyVisible) {
    FitFormToMonitor(&form);
    return kPlacementFitted;
  }
  SetMaximized(form, false);
  return result;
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

}  // namespace orv
