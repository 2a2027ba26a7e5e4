#pragma once

#include <QObject>
#include <QPointer>
#include <QTabBar>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drawing/Colors.h"

namespace orv {

class TTabInfo;

// Sizes of the strip that follow its font.
struct TTabMetrics {
  int colored_band_size = 4;
  int tab_height = 0;
  int spacer = 1;
  int space_initial = 10;
  int space_final = 0;
  int space_between_tabs = 4;
  int space_side = 8;
  int tab_width = 200;  // normal, minimal and maximal width
  int tab_width_minimal_hides_x = 55;
  int space_before_text = 5;
  int space_between_icon_caption = 0;
  int space_x_right = 12;
  int space_x_inner = 3;
  int space_x_size = 16;
  int space_x_increment_round = 4;
};

// The row of module tabs: a tab bar that paints its tabs in the strip's
// colours with a coloured band, and keeps per tab its record, image index,
// active and hover colours.
class TAtTabsBar : public QTabBar {
 public:
  explicit TAtTabsBar(QWidget* parent);

  struct TabLook {
    TTabInfo* record = nullptr;
    uint64_t serial = 0;
    int image_index = 0;
    TColor active_color = clNone;
    TColor hover_color = clNone;
  };
  // The look of the tab at index (made when the tab has none yet).
  TabLook& Look(int index);
  // The tab's record when it is still live.
  TTabInfo* RecordAt(int index);
  int TabLookCount() const { return static_cast<int>(looks_.size()); }

  TColor ColorBg = clNone;
  TColor ColorFont = clBlack;
  TColor ColorFontOver = clBlack;
  TColor ColorFontPassive = clBlack;
  TColor ColorTabActive = 0xFFFFFF;
  TColor ColorTabOver = 0xE0FFFF;
  TColor ColorTabPassive = 0xE0E0E0;
  TTabMetrics Metrics;

  // A user's selection and wheel scrolling are refused while this answers true.
  std::function<bool()> IsLocked;

 protected:
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override;
  // The room the tab's close button takes beside its caption.
  int CloseButtonRoom(int index) const;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The shown tab carries the focus mark while the keyboard is on the bar.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void tabRemoved(int index) override;

 private:
  // Looks by a number kept in each tab's data, so that they move with their
  // tab whatever order the bar reports changes in.
  std::map<qulonglong, TabLook> looks_;
  qulonglong next_look_ = 0;
};

// The strip of module tabs at the top of the main window (global OrvTabs).
// Its queries go to the application administrator (ShellAdmin()).
class TOrvTabs : public QObject {
 public:
  explicit TOrvTabs(QWidget* main_form);
  ~TOrvTabs() override;

  TAtTabsBar* TabControl() const { return tab_control_; }

  void UpdateMetrics();
  void ShowTab(TTabInfo* tab_info, bool select);
  void SelectTabAt(int index);
  int CloseActiveTab();
  // Deletes the tab at index; with allow_event the close query runs first and,
  // with with_cancel, may keep the tab. True when the tab went.
  bool CloseTabAt(int index, bool allow_event, bool with_cancel);
  bool SwitchTab(bool forward, bool wrap);
  int TabCount() const;
  int GetTabIndex() const;
  void SetFontSize(int size);
  void SetTop(int top);
  void SetVisible(bool visible);
  void SetEnabled(bool enabled);
  void UpdateHints();
  void ApplyDarkTheme();
  void TabChangeQuery(int new_index);
  void TabCloseQuery(int tab_index, bool& can_close);

  // Negative locks switching.
  int Tag = 0;
  // The three hints; the scroll buttons show the first and the last.
  std::string HintForArrowLeft;
  std::string HintForArrowMenu;
  std::string HintForArrowRight;

 private:
  void CloseRequested(int index);

  QPointer<TAtTabsBar> tab_control_;
  int applied_font_size_ = 0;
};

extern TOrvTabs* OrvTabs;

}  // namespace orv
