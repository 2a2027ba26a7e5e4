/*
 * Draws the tab strip and ties its tabs to module records that live elsewhere. TAtTabsBar paints
 * itself and stores in each tab's data a key into a map of looks, where a look holds colours plus
 * a record and its serial; keys stay right when indexes shift. TOrvTabs creates the bar, adds and
 * closes tabs, and passes selections and closes on to the administrator. A close asks
 * TabCloseQuery first and removes the tab afterwards. While the administrator is busy the bar
 * swallows input that could change the tab.
 */
#include "shell/Tabs.h"

#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "drawing/FocusMark.h"
#include "foundation/AppStrings.h"
#include "platform/WidgetAlign.h"
#include "shell/LoadingPanel.h"
#include "shell/Modules.h"
#include "shell/ShellAdmin.h"

namespace orv {

TOrvTabs* OrvTabs = nullptr;

namespace {

constexpr TColor kTabHoverColor = 0x00FFFF;

// Lowers the page-loading count when the scope ends, also by an exception.
class LoadingRaised {
 public:
  LoadingRaised() { UpdateLoadingPanel(+1); }
  ~LoadingRaised() { UpdateLoadingPanel(-1); }
  // A copy would lower the count a second time for a single raise.
  LoadingRaised(const LoadingRaised&) = delete;
  LoadingRaised& operator=(const LoadingRaised&) = delete;
};

}  // namespace

// ---- the bar ----

TAtTabsBar::TAtTabsBar(QWidget* parent) : QTabBar(parent) {
  setObjectName("TAtTabs");
  setDrawBase(false);
  setExpanding(false);
  setMovable(false);
  setUsesScrollButtons(true);
  setElideMode(Qt::ElideRight);
  setTabsClosable(true);
  // Without tracking, Qt sends mouse moves only while a button is held.
  setMouseTracking(true);
}

// Finds the look of a tab and makes a blank one where the tab has no valid key; a tab without data
// reads as 0, so 0 counts as no key. The reference ends with the next removal of any tab, because
// tabRemoved rebuilds the map from copies.
TAtTabsBar::TabLook& TAtTabsBar::Look(int index) {
  qulonglong key = tabData(index).toULongLong();
  if (key == 0 || looks_.count(key) == 0) {
    key = ++next_look_;
    setTabData(index, key);
  }
  return looks_[key];
}

// Unlike Look, this creates nothing and answers null for a bad index, a tab without a look or a
// record that is gone. The serial goes along with the pointer because a new record can be given
// the address of a freed one.
TTabInfo* TAtTabsBar::RecordAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  const auto it = looks_.find(tabData(index).toULongLong());
  if (it == looks_.end()) return nullptr;
  const TabLook& look = it->second;
  return IsLiveTabInfo(look.record, look.serial) ? look.record : nullptr;
}

// Qt calls this when the tab has already left the bar, so its key can no longer be read. The looks
// that the remaining tabs still name are kept instead, which drops the removed one.
void TAtTabsBar::tabRemoved(int index) {
  std::map<qulonglong, TabLook> kept;
  for (int i = 0; i < count(); ++i) {
    const qulonglong key = tabData(i).toULongLong();
    if (const auto it = looks_.find(key); it != looks_.end()) kept.insert(*it);
  }
  looks_.swap(kept);
  QTabBar::tabRemoved(index);
}

QSize TAtTabsBar::tabSizeHint(int index) const {
  // Wide enough for the whole caption; where the strip has no room for every
  // tab so, the bar narrows them toward their minimum and cuts captions.
  const int caption = 2 * Metrics.space_before_text +
                      fontMetrics().horizontalAdvance(tabText(index)) + CloseButtonRoom(index);
  // With a tab_width of 100 and a gap of 6, a caption needing 140 gives 146, and one needing 80
  // gives 106.
  return QSize(std::max(Metrics.tab_width, caption) + Metrics.space_between_tabs,
               Metrics.tab_height);
}

QSize TAtTabsBar::minimumTabSizeHint(int) const {
  return QSize(Metrics.tab_width + Metrics.space_between_tabs, Metrics.tab_height);
}

int TAtTabsBar::CloseButtonRoom(int index) const {
  const auto side = static_cast<ButtonPosition>(
      style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
  // Room is reserved only where a button exists; the home tab has lost its own in ShowTab. The
  // style decides on which side the button sits.
  return tabButton(index, side) != nullptr ? Metrics.space_x_size + Metrics.space_x_right : 0;
}

void TAtTabsBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (ColorBg != clNone) painter.fillRect(rect(), ToQColor(ColorBg));
  const QPoint mouse = mapFromGlobal(QCursor::pos());
  for (int i = 0; i < count(); ++i) {
    // tabRect covers the gap to the next tab as well, so the gap is cut off on the right and the
    // spacer at the top before anything is filled.
    const QRect tab = tabRect(i).adjusted(0, Metrics.spacer, -Metrics.space_between_tabs, 0);
    const bool active = i == currentIndex();
    // The active tab never counts as hovered, so its own colours win under the mouse.
    const bool over = !active && underMouse() && tab.contains(mouse);
    const TabLook& look = Look(i);
    painter.fillRect(tab, ToQColor(active ? ColorTabActive
                                   : over ? ColorTabOver
                                          : ColorTabPassive));
    // A passive tab has no band; clNone means that nothing is drawn.
    const TColor band = active ? look.active_color : over ? look.hover_color : clNone;
    if (band != clNone)
      painter.fillRect(QRect(tab.left(), tab.top(), tab.width(), Metrics.colored_band_size),
                       ToQColor(band));
    QRect text_box = tab.adjusted(Metrics.space_before_text, Metrics.colored_band_size, 0, 0);
    const ButtonPosition side = static_cast<ButtonPosition>(
        style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
    // The text must not run under the close button, so the box shrinks on the side where the style
    // puts it.
    if (tabButton(i, side) != nullptr) {
      if (side == RightSide)
        text_box.setRight(text_box.right() - Metrics.space_x_size - Metrics.space_x_right);
      else
        text_box.setLeft(text_box.left() + Metrics.space_x_size + Metrics.space_x_right);
    }
    painter.setPen(ToQColor(active ? ColorFont : over ? ColorFontOver : ColorFontPassive));
    painter.setFont(font());
    // This painting replaces that of QTabBar, so the caption is cut here as well. On a very narrow
    // tab the box width can fall below 0, hence the lower bound.
    const QString caption =
        fontMetrics().elidedText(tabText(i), Qt::ElideRight, std::max(0, text_box.width()));
    painter.drawText(text_box, Qt::AlignLeft | Qt::AlignVCenter, caption);
    if (active && hasFocus()) DrawFocusMark(painter, tab);
  }
}

void TAtTabsBar::focusInEvent(QFocusEvent* event) {
  QTabBar::focusInEvent(event);
  // The focus mark is drawn in paintEvent, so gaining or losing focus needs a repaint.
  update();
}

void TAtTabsBar::focusOutEvent(QFocusEvent* event) {
  QTabBar::focusOutEvent(event);
  update();
}

void TAtTabsBar::mousePressEvent(QMouseEvent* event) {
  // Only presses on a tab are swallowed, since tabAt answers -1 beside them. Accepting the event
  // keeps it from travelling on to the parent. IsLocked is tested before the call because it may
  // be unset.
  if (IsLocked && IsLocked() && tabAt(event->position().toPoint()) >= 0) {
    event->accept();
    return;
  }
  QTabBar::mousePressEvent(event);
}

void TAtTabsBar::wheelEvent(QWheelEvent* event) {
  // The wheel can change the current tab wherever the pointer is on the bar, so here the position
  // does not matter.
  if (IsLocked && IsLocked()) {
    event->accept();
    return;
  }
  QTabBar::wheelEvent(event);
}

void TAtTabsBar::keyPressEvent(QKeyEvent* event) {
  // The arrow keys of QTabBar change the current tab too, so they wait in the same way.
  if (IsLocked && IsLocked()) {
    event->accept();
    return;
  }
  QTabBar::keyPressEvent(event);
}

// ---- the strip ----

TOrvTabs::TOrvTabs(QWidget* main_form) : QObject(main_form) {
  OrvTabs = this;
  tab_control_ = new TAtTabsBar(main_form);
  tab_control_->setVisible(false);
  tab_control_->move(0, 0);
  tab_control_->setFixedHeight(40);
  SetAlign(tab_control_, TAlign::alTop);
  // Asked again at each event, so the lock follows an administrator that registers or withdraws
  // after the strip was made.
  tab_control_->IsLocked = [] { return ShellAdmin().IsAdminBusy(); };
  connect(tab_control_, &QTabBar::currentChanged, this, [this](int index) {
    // Qt reports -1 when the last tab has gone, and there is no module to show then.
    if (index >= 0) TabChangeQuery(index);
  });
  connect(tab_control_, &QTabBar::tabCloseRequested, this,
          [this](int index) { CloseRequested(index); });
  UpdateMetrics();
  UpdateHints();
  ApplyDarkTheme();
}

TOrvTabs::~TOrvTabs() {
  // A strip made later may already have taken the global pointer, which must then stay. The bar is
  // a child of the main form and not of this object, so it is deleted here explicitly.
  if (OrvTabs == this) OrvTabs = nullptr;
  delete tab_control_.data();
}

void TOrvTabs::UpdateMetrics() {
  TTabMetrics& m = tab_control_->Metrics;
  // Starts from the default metrics so that repeated calls give the same result. A font height of
  // 20 makes tab_height the band plus 32, from 20 * 1.2 + 8; the bar adds the spacer and 2 pixels.
  m = TTabMetrics{};
  const QFontMetrics metrics(tab_control_->font());
  m.tab_height = m.colored_band_size + static_cast<int>(std::lround(metrics.height() * 1.2 + 8));
  tab_control_->setFixedHeight(m.spacer + m.tab_height + 2);
  tab_control_->updateGeometry();
  tab_control_->update();
}

// Keeps one tab per record: a record that already has a tab is at most selected, and a new one is
// appended at the end. An invalid record is ignored.
void TOrvTabs::ShowTab(TTabInfo* tab_info, bool select) {
  if (!IsValidTabInfo(tab_info)) return;
  for (int i = 0; i < tab_control_->count(); ++i) {
    // A home record matches the first tab whatever record that tab holds, so a second home tab is
    // not added.
    if (tab_control_->RecordAt(i) == tab_info || (i == 0 && tab_info->IsHome())) {
      if (i == 0 && tab_control_->RecordAt(0) != tab_info) {
        // A login or logout makes a new home record: the first tab follows
        // it, so that its caption takes a new language as the others do.
        TAtTabsBar::TabLook& look = tab_control_->Look(0);
        look.record = tab_info;
        look.serial = tab_info->Serial();
        tab_control_->setTabText(0, QString::fromStdString(tab_info->GetCaption()));
      }
      if (select) SelectTabAt(i);
      return;
    }
  }
  LoadingRaised loading;
  const int index = tab_control_->count();
  const int selected = tab_control_->currentIndex();
  {
    // The first tab becomes current inside insertTab, before its look exists:
    // the change is reported once the tab is complete.
    const QSignalBlocker blocker(tab_control_.data());
    tab_control_->insertTab(index, QString::fromStdString(tab_info->GetCaption()));
  }
  TAtTabsBar::TabLook& look = tab_control_->Look(index);
  look.record = tab_info;
  look.serial = tab_info->Serial();
  look.image_index = tab_info->GetTabVariant();
  look.active_color = ColorToRGB(clHighlight);
  look.hover_color = kTabHoverColor;
  if (tab_info->IsHome()) {
    for (auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
      // setTabButton only takes the button off the tab and leaves the widget alive, so it is
      // deleted separately. Both sides are tried because the style chooses where it sits.
      if (QWidget* button = tab_control_->tabButton(index, side)) {
        tab_control_->setTabButton(index, side, nullptr);
        button->deleteLater();
      }
    }
  }
  UpdateLoadingPanel(0);
  // Makes up for the signal blocked above: in an empty bar the index goes from -1 to 0 during the
  // insertion. The selection below then changes nothing for that tab, so it is not reported twice.
  if (tab_control_->currentIndex() != selected) TabChangeQuery(tab_control_->currentIndex());
  if (select) SelectTabAt(index);
}

void TOrvTabs::SelectTabAt(int index) {
  // The bar signals only a real change of index, and that signal leads to TabChangeQuery;
  // selecting the current tab again reports nothing.
  tab_control_->setCurrentIndex(index);
}

int TOrvTabs::CloseActiveTab() {
  const int index = tab_control_->currentIndex();
  // The home tab at 0 is left open. The answer is the index that was active beforehand, also when
  // the close was refused, and -1 for an empty bar.
  if (index > 0) CloseTabAt(index, true, true);
  return index;
}

// True means that the tab is gone, false that the index was bad or the close refused. With
// allow_event false the tab is removed without a question to the administrator.
bool TOrvTabs::CloseTabAt(int index, bool allow_event, bool) {
  if (index < 0 || index >= tab_control_->count()) return false;
  if (allow_event) {
    // A copy, not a reference: the query can remove tabs, and that rebuilds the map behind Look.
    // Record and serial then show whether the same tab still stands at this index; if not,
    // removing by index would take its neighbour.
    const TAtTabsBar::TabLook before = tab_control_->Look(index);
    bool can_close = true;
    TabCloseQuery(index, can_close);
    if (!can_close) return false;
    // The query may have closed the tab itself.
    if (index >= tab_control_->count() || tab_control_->Look(index).record != before.record ||
        tab_control_->Look(index).serial != before.serial)
      return true;
  }
  // This runs tabRemoved and, where the current tab changes, the signal that ends in
  // TabChangeQuery.
  tab_control_->removeTab(index);
  return true;
}

void TOrvTabs::CloseRequested(int index) {
  CloseTabAt(index, true, true);
}

bool TOrvTabs::SwitchTab(bool forward, bool wrap) {
  const int count = tab_control_->count();
  if (tab_control_->isHidden() || count <= 1 || Tag < 0) return false;
  // With three tabs, going forward from 2 gives 3, which wraps to 0, and going back from 0 gives
  // -1, which wraps to 2. Without wrap both answer false and the selection stays.
  int next = tab_control_->currentIndex() + (forward ? 1 : -1);
  if (next < 0 || next >= count) {
    if (!wrap) return false;
    next = forward ? 0 : count - 1;
  }
  SelectTabAt(next);
  return true;
}

int TOrvTabs::TabCount() const {
  return tab_control_->count();
}
int TOrvTabs::GetTabIndex() const {
  return tab_control_->currentIndex();
}

void TOrvTabs::SetFontSize(int size) {
  // Setting the same size again would only lay out the strip once more. Metrics depend on the
  // font, so they are worked out after it is set.
  if (size == applied_font_size_) return;
  QFont font = tab_control_->font();
  font.setPointSize(size);
  tab_control_->setFont(font);
  applied_font_size_ = size;
  UpdateMetrics();
}

void TOrvTabs::SetTop(int top) {
  tab_control_->move(tab_control_->x(), top);
  ArrangeAligned(tab_control_->parentWidget());
}

void TOrvTabs::SetVisible(bool visible) {
  tab_control_->setVisible(visible);
  ArrangeAligned(tab_control_->parentWidget());
}
void TOrvTabs::SetEnabled(bool enabled) {
  tab_control_->setEnabled(enabled);
}

// Fetches the texts again in the current language, so it has to run after a language change for
// hints and captions to follow. Qt's own scroll buttons are found by their object names.
void TOrvTabs::UpdateHints() {
  HintForArrowLeft = Translate("Scroll tabs left");
  HintForArrowMenu = Translate("Scroll tabs menu");
  HintForArrowRight = Translate("Scroll tabs right");
  for (QToolButton* button : tab_control_->findChildren<QToolButton*>()) {
    if (button->objectName() == "ScrollLeftButton")
      button->setToolTip(QString::fromStdString(HintForArrowLeft));
    else if (button->objectName() == "ScrollRightButton")
      button->setToolTip(QString::fromStdString(HintForArrowRight));
  }
  tab_control_->setElideMode(Qt::ElideRight);
  for (int i = 0; i < tab_control_->count(); ++i) {
    TTabInfo* record = tab_control_->RecordAt(i);
    // The first tab is the home tab, whose record a login or logout replaces.
    if (record == nullptr && i == 0 && HomeModule != nullptr) record = HomeModule->GetTabInfo();
    // Another tab whose record is gone keeps the caption it has.
    if (record != nullptr) {
      tab_control_->setTabText(i, QString::fromStdString(record->GetCaption()));
    } else if (i == 0) {
      // Between a logout and the next login it has none.
      tab_control_->setTabText(0, QString::fromStdString(Translate("Home")));
    }
  }
}

void TOrvTabs::ApplyDarkTheme() {
  TAtTabsBar& bar = *tab_control_;
  bar.ColorBg = SchemeBackground;
  bar.ColorFont = SchemeText;
  if (SchemeName == "dark") {
    // In the dark scheme the active tab shares the bar's background and merges with it, while
    // hovered tabs are lighter and passive ones darker. Otherwise the three tab backgrounds are
    // fixed colours that do not follow the scheme's background.
    bar.ColorTabActive = bar.ColorBg;
    bar.ColorTabOver = LightenColor(bar.ColorBg, 10);
    bar.ColorTabPassive = DarkenColor(bar.ColorTabActive, 60);
    bar.ColorFontOver = bar.ColorFont;
    bar.ColorFontPassive = DarkenColor(bar.ColorFont, 30);
  } else {
    bar.ColorTabActive = 0xFFFFFF;
    bar.ColorTabOver = 0xE0FFFF;
    bar.ColorTabPassive = 0xE0E0E0;
    bar.ColorFontPassive = LightenColor(bar.ColorFont, 20);
  }
  bar.update();
}

// While the administrator is busy the bar's selection still moves but is not passed on, so changes
// it makes itself during its work do not call back into it.
void TOrvTabs::TabChangeQuery(int new_index) {
  IShellAdmin& admin = ShellAdmin();
  if (ShellAdminExists() && !admin.IsAdminBusy()) admin.ShowTabModule(new_index);
}

void TOrvTabs::TabCloseQuery(int tab_index, bool& can_close) {
  const bool admin = ShellAdminExists();
  const bool logging_out = admin && ShellAdmin().IsLoggingOut();
  const bool busy = admin && ShellAdmin().IsAdminBusy();
  // A close while the administrator is busy would leave its record and module
  // behind, so it is refused (a logout closes everything anyway).
  can_close = (tab_index > 0 || logging_out) && (!busy || logging_out);
  // The administrator is told before CloseTabAt removes the tab, so the index still fits. During a
  // logout the close is allowed, also for the home tab at 0, but not reported. Without an
  // administrator, tabs after the first just close.
  if (can_close && admin && !busy && !logging_out) ShellAdmin().CloseTabAt(tab_index, true);
}

}  // namespace orv
