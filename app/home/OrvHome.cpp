/*
 * Runs the Home tab: a left panel with the user line, the sync button and a four-row menu, beside
 * which one page at a time is shown. A table maps page codes to creators. A menu click goes
 * through LoadItem, which turns the row into a code, to OpenPage, which makes or reuses the page,
 * hides the others and records the code as current. InitFrame builds the panels first, then the
 * grid and two hidden pages, because the later steps use the earlier widgets. The user line is the
 * module's own HTML view moved into the top panel, so a render, a resize or an activation ends in
 * FitSyncPanel, which measures it again.
 */
#include "app/home/OrvHome.h"

#include <QFontMetrics>
#include <QPalette>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <map>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/HomeAbout.h"
#include "app/home/HomeCourses.h"
#include "app/home/HomeDrills.h"
#include "app/home/HomeInstruments.h"
#include "app/home/HomePages.h"
#include "app/home/HomeSettings.h"
#include "drawing/Colors.h"
#include "drawing/DrawGrid.h"
#include "drawing/GraphicButton.h"
#include "drawing/MasterVolume.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/Resources.h"
#include "foundation/TextEscapes.h"
#include "instruments/pages/HomeTuner.h"
#include "online/pages/HomeAccount.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/FontSizes.h"
#include "shell/HtmlViewList.h"

namespace orv {

namespace {

// Only the starting width: FrameResized replaces it once the menu grid exists.
constexpr int kMenuWidth = 350;
constexpr int kSyncPanelHeight = 98;
constexpr int kMinMenuWidth = 250;
constexpr int kSyncFontPercent = 80;
// The sync button's caption at the smaller text sizes (points).
constexpr int kSyncCaptionPoints = 11;
// Blue in the colour order of TColor (blue, green, red from the high byte).
constexpr TColor kBrightIconColor = 0xFF0000;

struct TMenuItem {
  int code;
  const char* icon;
};
// The order here is the order of the rows. Row 0 is also what LoadItem falls back to when no row
// is selected, so the first entry is the default page.
constexpr std::array<TMenuItem, 4> kMenu = {{
    {kHomeCourses, "blackboard"},
    {kHomeAccount, "user"},
    {kHomeSettings, "gear"},
    {kHomeAbout, "info"},
}};

// Wraps MakeFrame for one page class, so that different classes fit the one creator signature of
// the table.
template <typename T>
THomePageCreator PageOf() {
  return [](QWidget* owner) -> TOrvFrame* { return MakeFrame<T>(owner); };
}

// Built on the first call, whoever makes it, so RegisterHomePage can run before a home module
// exists. The built-in entries are entered once, and later registrations replace or remove them.
std::map<int, THomePageCreator>& HomePageClasses() {
  static std::map<int, THomePageCreator> classes = [] {
    std::map<int, THomePageCreator> table;
    table[kHomeBackup] = PageOf<TOrvHomeBackup>();
    table[kHomeCourses] = PageOf<TOrvHomeCourses>();
    table[kHomeDrills] = PageOf<TOrvHomeDrills>();
    table[kHomeHelp] = PageOf<TOrvHomeHelp>();
    table[kHomeInstruments] = PageOf<TOrvHomeInstruments>();
    table[kHomeMailbox] = PageOf<TOrvHomeMailbox>();
    // OrvAdmin is read when the page is made, not when the table is built. Without it the page
    // gets null for both arguments.
    table[kHomeAccount] = [](QWidget* owner) -> TOrvFrame* {
      return MakeFrame<TOrvHomeAccount>(owner, OrvAdmin,
                                        OrvAdmin != nullptr ? OrvAdmin->Api() : nullptr);
    };
    table[kHomeSettings] = PageOf<TOrvHomeSettings>();
    table[kHomeAbout] = PageOf<TOrvHomeAbout>();
    table[kHomeSystem] = PageOf<TOrvHomeSystem>();
    table[kHomeTools] = PageOf<TOrvHomeTools>();
    table[kHomeTutorials] = PageOf<TOrvHomeTutorials>();
    table[kHomeTuner] = [](QWidget* owner) -> TOrvFrame* {
      return TOrvHomeTuner::CreateTuner(owner);
    };
    table[kHomeVideos] = PageOf<TOrvHomeVideos>();
    return table;
  }();
  return classes;
}

// The range stays below kPageSlots, so a code that passes can index pages_ directly. It also turns
// away 0, which MenuCode returns for a row that does not exist.
bool IsPageCode(int code) {
  return code >= 1 && code <= 14;
}

}  // namespace

void RegisterHomePage(int code, THomePageCreator creator) {
  if (!IsPageCode(code)) return;
  // An empty std::function tests false and so removes the entry. Pages already made stay in their
  // slots: a new creator counts only when OpenPage finds the slot empty.
  if (creator)
    HomePageClasses()[code] = std::move(creator);
  else
    HomePageClasses().erase(code);
}

bool HasHomePage(int code) {
  return HomePageClasses().count(code) != 0;
}

void RefreshCoursesPage() {
  if (CoursesPage != nullptr && CoursesPage->IsShowing()) CoursesPage->RenderCourse(true);
}

TOrvHome::TOrvHome(QWidget* owner) : TOrvModule(owner) {}

TOrvHome::~TOrvHome() = default;

// Translated anew on each call, so the menu, which asks here both to draw and to measure its rows,
// follows a change of language.
std::string TOrvHome::GetPageTitle(int code) {
  switch (code) {
    case kHomeBackup:
      return Translate("Backup");
    case kHomeCourses:
      return Translate("Courses");
    case kHomeDrills:
      return Translate("Drills|=|Exercises");
    case kHomeHelp:
      return Translate("Help ");
    case kHomeInstruments:
      return Translate("Instruments");
    case kHomeMailbox:
      return Translate("Mailbox");
    case kHomeAccount:
      return Translate("Account");
    case kHomeSettings:
      return Translate("Settings");
    case kHomeAbout:
      return Translate("About ORV 3");
    case kHomeSystem:
      return Translate("System");
    case kHomeTools:
      return Translate("Tools");
    case kHomeTutorials:
      return Translate("Tutorials");
    case kHomeTuner:
      return Translate("Tuning");
    case kHomeVideos:
      return Translate("Videos");
    default:
      return "MISSING!";
  }
}

TOrvFrame* TOrvHome::Page(int code) const {
  if (code < 0 || code >= kPageSlots) return nullptr;
  // The slot is a QPointer: if a page was deleted elsewhere this gives null, and OpenPage makes
  // the page again.
  return pages_[static_cast<size_t>(code)];
}

int TOrvHome::MenuCode(int row) const {
  if (row < 0 || row >= static_cast<int>(menu_codes_.size())) return 0;
  return menu_codes_[static_cast<size_t>(row)];
}

// ---- start and end ----

void TOrvHome::InitFrame() {
  HomeModule = this;
  setObjectName(QStringLiteral("Home"));
  {
    // The guard ends with this block, before the first page is opened below.
    Updating updating(this);
    CreateForm();
    CreateSyncButton();
    EnsureHtmlView();
    // The view leaves the module's own area for the sync panel, so what BuildPage writes appears
    // there as the user line. The height of 100 is provisional.
    if (HtmlView* view = htmlView()) {
      view->setParent(pnlSync);
      view->setGeometry(0, 0, pnlSync->width(), 100);
      SetAlign(view, TAlign::alClient);
      view->SetMarginWidth(10);
      view->SetMarginHeight(8);
      view->show();
    }
    CreateMenuGrid();
    AddFontSizeRuleProc(btnSync, kFontKeyIdentity, kSyncFontPercent, nullptr);
    // The menu and the user line follow the text size.
    SetFontSizeRule(
        {}, this, kFontKeyIdentity, [this](QWidget*) { FrameResized(); }, 0, 0,
        [](int size) { return size; });
    PreparePages();
  }
  // A null sender marks a call from code, which LoadItem lets through even during an update. If
  // this opens the courses page, it has only to be shown, since PreparePages made it.
  LoadItem(nullptr);
  TOrvModule::InitFrame();
  // Comes after the pages are made, because it also colours the grids inside them.
  ApplyMenuColors();
  FrameResized();
}

void TOrvHome::CreateForm() {
  pnlMenu = new QWidget(this);
  pnlMenu->setObjectName(QStringLiteral("pnlMenu"));
  pnlMenu->setAutoFillBackground(true);
  pnlMenu->setGeometry(0, 0, kMenuWidth, height());
  SetAlign(pnlMenu, TAlign::alLeft);
  pnlMenu->show();
  pnlSync = new QWidget(pnlMenu);
  pnlSync->setObjectName(QStringLiteral("pnlSync"));
  pnlSync->setAutoFillBackground(true);
  pnlSync->setGeometry(0, 0, kMenuWidth, kSyncPanelHeight);
  SetAlign(pnlSync, TAlign::alTop);
  pnlSync->show();
  btnSync = new QToolButton(pnlSync);
  btnSync->setObjectName(QStringLiteral("btnSync"));
  btnSync->setText(QStringLiteral("   Online Sync"));
  btnSync->setAutoRaise(true);
  btnSync->setFixedHeight(42);
  SetAlign(btnSync, TAlign::alBottom);
  QObject::connect(btnSync, &QToolButton::clicked, this, [this] { SyncClick(); });
}

// Needs pnlSync from CreateForm. The graphic button takes the place of btnSync, which stays as a
// hidden widget with the same click action.
void TOrvHome::CreateSyncButton() {
  sync_button_ = CreateGraphicButton(pnlSync, Translate("Online Sync"), 0,
                                     [this](TGraphicButton*) { SyncClick(); });
  sync_button_->setObjectName(QStringLiteral("SyncButton"));
  // Tab reaches it; Space and Enter press it.
  sync_button_->setFocusPolicy(Qt::TabFocus);
  sync_button_->setGeometry(0, 0, pnlSync->width(), pnlSync->height() / 2);
  SetAlign(sync_button_, TAlign::alBottom);
  btnSync->hide();
}

void TOrvHome::CreateMenuGrid() {
  menu_icons_.clear();
  menu_codes_.clear();
  for (const TMenuItem& item : kMenu) {
    const std::string name = std::string("svg/main_menu/") + item.icon + ".svg";
    // Without resources an empty string is stored, which keeps menu_icons_ and menu_codes_ in
    // step: both are indexed by the row.
    menu_icons_.push_back(Resources != nullptr ? Resources->GetText(name) : std::string());
    menu_codes_.push_back(item.code);
  }
  menu_grid_ = new TOrvDrawGrid(pnlMenu);
  menu_grid_->setObjectName(QStringLiteral("DG_MainMenu"));
  menu_grid_->ListStyle = 1;
  SetAlign(menu_grid_, TAlign::alClient);
  menu_grid_->SetHotTrack(true);
  menu_grid_->OnItemDraw = [this](TAppDrawGrid* grid) { MenuDrawRow(grid); };
  menu_grid_->OnItemClick = [this](TAppDrawGrid* grid) { LoadItem(grid); };
  menu_grid_->Load(static_cast<int>(menu_codes_.size()), 0);
  const int font_size = OrvAdmin != nullptr ? OrvAdmin->GetFontSize() : 12;
  menu_grid_->ApplyFontSize(font_size);
  menu_grid_->SetFixedColor(true);
  menu_grid_->ApplyTheme(0);
  menu_grid_->ApplyFixedColor(true);
  menu_grid_->show();
  RegisterHtmlView(menu_grid_, true);
}

// Made hidden at the start, so that opening them later only shows them. The other pages wait for
// their first use.
void TOrvHome::PreparePages() {
  OpenPage(kHomeCourses, true);
  OpenPage(kHomeAccount, true);
}

void TOrvHome::DoneFrame() {
  // Cleared only if it still points here, so that another module that has taken the place keeps
  // it.
  if (HomeModule == this) HomeModule = nullptr;
  // Takes the grid out of the list while it still exists, so the list keeps no pointer to a
  // deleted widget.
  if (menu_grid_ != nullptr && HtmlViewList() != nullptr) HtmlViewList()->Remove(menu_grid_);
  menu_icons_.clear();
  TOrvModule::DoneFrame();
}

// ---- pages ----

void TOrvHome::LoadItem(QObject* sender) {
  // Keeps grid events out while ShowItemByCode moves the selection, since that method opens the
  // page itself.
  if (IsUpdating() && sender != nullptr) return;
  int row = menu_grid_ != nullptr ? menu_grid_->GetItemIndex() : -1;
  if (row < 0) row = 0;
  OpenPage(MenuCode(row), false);
}

// With create_hidden the call only fills an empty slot: the current code and the visible page stay
// as they are. Without it the page becomes current, made on the spot if its slot is empty.
void TOrvHome::OpenPage(int code, bool create_hidden) {
  if (!IsPageCode(code)) return;
  TOrvFrame* page = Page(code);
  if (!create_hidden) {
    if (code == current_code_) return;
    // A code whose page class nobody registered changes nothing.
    if (page == nullptr && !HasHomePage(code)) return;
    current_code_ = code;
    // The others are hidden before the wanted page is shown, so two pages never share the area.
    for (const QPointer<TOrvFrame>& other : pages_) {
      if (other && other != page) other->HidePage();
    }
    if (page != nullptr) {
      page->ShowPage();
      // The courses page is re-rendered only while it shows, so this must follow ShowPage.
      if (code == kHomeCourses) RefreshCoursesPage();
      return;
    }
  } else if (page != nullptr) {
    // The page exists already; it is left as it is, even if it is the one on view.
    return;
  }
  const auto it = HomePageClasses().find(code);
  if (it == HomePageClasses().end()) return;
  page = it->second(this);
  if (page == nullptr) return;
  DebugText("Home.OpenPage Create: " + FrameClassName(page));
  pages_[static_cast<size_t>(code)] = page;
  page->setParent(this);
  SetAlign(page, TAlign::alClient);
  if (create_hidden) {
    page->HidePage();
  } else {
    page->ShowPage();
  }
}

void TOrvHome::ShowItemByCode(int code) {
  if (!IsPageCode(code) || menu_grid_ == nullptr) return;
  const auto found = std::find(menu_codes_.begin(), menu_codes_.end(), code);
  // Held to the end of the method, so a click event raised by the change of selection does not
  // reach OpenPage through LoadItem.
  Updating updating(this);
  if (found == menu_codes_.end()) {
    // A page without a menu row: no row stands for it, not even the one the
    // pointer rests on since it was clicked, until the pointer moves again.
    menu_grid_->SetItemIndex(-1);
    menu_grid_->SetHoverIndex(-1);
    menu_grid_->Repaint();
    OpenPage(code, false);
    return;
  }
  const int row = static_cast<int>(found - menu_codes_.begin());
  // Both must match. After a page without a row the selection is -1, so asking for Settings
  // selects row 2 and opens its page again.
  if (row == menu_grid_->GetItemIndex() && code == current_code_) return;
  menu_grid_->SetItemIndex(row);
  OpenPage(code, false);
}

void TOrvHome::SyncClick() {
  if (OrvAdmin != nullptr) OrvAdmin->DoSync();
  RefreshCoursesPage();
}

// ---- the user line ----

void TOrvHome::RenderPage(HtmlView* viewer, int flags) {
  TOrvModule::RenderPage(viewer, flags);
  // A render into some other view does not change the user line, so the panel keeps its size.
  if (viewer != nullptr && viewer != htmlView()) return;
  FitSyncPanel();
  // The user line is a stop of the keyboard only while it offers a link:
  // the learner's name alone is nothing to press.
  if (HtmlView* line = htmlView())
    line->setFocusPolicy(line->LinkCount() > 0 ? Qt::StrongFocus : Qt::NoFocus);
}

// Besides the text this sets whether the sync button is hidden, which FitSyncPanel reads to work
// out the panel's height.
void TOrvHome::BuildPage(std::vector<std::string>& lines) {
  const bool logged_in = OrvAdmin != nullptr && OrvAdmin->IsLoggedIn();
  btnSync->hide();
  if (sync_button_ != nullptr) {
    // The caption follows the interface language, which may have changed.
    sync_button_->SetCaption(Translate("Online Sync"));
    sync_button_->setVisible(logged_in);
  }
  if (logged_in) {
    // The nickname goes into HTML, so it is escaped: a "<" in it shows as a character and does not
    // open a tag.
    lines.push_back(TranslateFmt("User: {1}", {HtmlEscape(OrvAdmin->GetUserNickname())}));
  } else {
    lines.push_back(Translate("Unregistered"));
    lines.push_back("<br><a href=\"orv:home_account\">" + Translate("Login") + "</a>");
  }
}

// ---- menu ----

void TOrvHome::MenuDrawRow(TAppDrawGrid* grid) {
  const int row = grid->DrawRow;
  if (row < 0) return;
  const TColor background = grid->GetItemColor();
  const TColor text = grid->GetItemFontColor();
  // The background is filled first, because the title and the icon are drawn over it.
  grid->FillItemBackground(background);
  const int h = grid->ItemHeight();
  grid->DrawItemText(GetPageTitle(MenuCode(row)), h + 15, text, 0);
  // With a row height of 42 the inset is 6, the icon a square of 30 from 6 to 36, and the title
  // starts at 57, clear of the icon's square.
  const int inset = h / 7;
  const TRect& r = grid->DrawRect;
  const TRect icon(r.left + inset, r.top + inset, r.left + h - inset, r.top + h - inset);
  TColor icon_color = text;
  // A selected row keeps the text colour for its icon, in the bright scheme too.
  if (SchemeName == "bright" && !grid->IsDrawItemSelected()) icon_color = kBrightIconColor;
  if (row < static_cast<int>(menu_icons_.size()))
    grid->DrawSvgIcon(menu_icons_[static_cast<size_t>(row)], icon, icon_color, background);
}

void TOrvHome::ApplyMenuColors() {
  if (menu_grid_ != nullptr) {
    menu_grid_->ApplyTheme(0);
    menu_grid_->PostApplyFixedColor();
  }
  for (const QPointer<TOrvFrame>& page : pages_) {
    if (!page) continue;
    // findChildren searches the whole tree below the page, so grids nested in panels are reached.
    // Pages not yet made have an empty slot and are skipped.
    for (TAppDrawGrid* grid : page->findChildren<TAppDrawGrid*>()) {
      grid->ApplyTheme(0);
      grid->PostApplyFixedColor();
    }
  }
  // The palette colour shows because CreateForm turned on autoFillBackground for both panels.
  for (QWidget* panel : {pnlMenu, pnlSync}) {
    if (panel == nullptr) continue;
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window,
                     ToQColor(panel == pnlSync ? SchemePanelBackground : SchemeGridColors[0]));
    panel->setPalette(palette);
  }
}

void TOrvHome::ThemeColorChanged(int scheme) {
  TOrvModule::ThemeColorChanged(scheme);
  ApplyMenuColors();
}

void TOrvHome::Activate() {
  TOrvModule::Activate();
  ApplyMenuColors();
  LoadHV();
  FitSyncPanel();
  // The module is activated before it is shown again, and the courses page
  // is re-rendered only while it shows: a course opened meanwhile has a new
  // "Last opened" day.
  QTimer::singleShot(0, this, [] { RefreshCoursesPage(); });
}

void TOrvHome::FrameResized() {
  TOrvModule::FrameResized();
  // A resize can arrive before InitFrame has made the menu, and then there is nothing to fit.
  if (menu_grid_ == nullptr || pnlMenu == nullptr) return;
  const QFontMetrics metrics(menu_grid_->font());
  const int row = menu_grid_->ItemHeight();
  int width = 200;
  int tight = 0;
  for (const int code : menu_codes_) {
    const int text = metrics.horizontalAdvance(QString::fromStdString(GetPageTitle(code)));
    width = std::max(width, text + 4 * row);
    // The icon's square, the gap before the title, the title and a margin.
    tight = std::max(tight, row + 15 + text + row / 2);
  }
  // With rows of 42 and a widest title of 100, width is 100 + 168 = 268 and tight is 42 + 15 + 100
  // + 21 = 178. In a window 700 wide, 268 exceeds the third, 233, so the menu becomes the largest
  // of 250, 233 and 178: 250.
  width = std::max(width, kMinMenuWidth);
  // A large text on a small window: the menu keeps to what its titles need,
  // and the page beside it keeps the rest.
  if (this->width() > 0 && width > this->width() / 3)
    width = std::max({kMinMenuWidth, this->width() / 3, tight});
  if (pnlMenu->width() != width) pnlMenu->resize(width, pnlMenu->height());
  // Comes after the width is set, because a narrower panel can wrap the user line and make it
  // taller.
  FitSyncPanel();
}

void TOrvHome::FitSyncPanel() {
  HtmlView* view = htmlView();
  if (pnlSync == nullptr || view == nullptr || sync_button_ == nullptr) return;
  // The sync button's caption grows with the text size as the other words
  // of the panel do, never below its own size.
  const int text_size = OrvAdmin != nullptr ? OrvAdmin->GetFontSize() : 0;
  // A text size of 16 gives 12 points; 12 gives 9, which is raised to 11. Without OrvAdmin the
  // size counts as 0 and the caption is 11 too.
  const int caption = std::max(kSyncCaptionPoints, text_size * kSyncFontPercent / 100);
  if (sync_button_->FontSize != caption) {
    sync_button_->FontSize = caption;
    sync_button_->update();
  }
  // The sync button keeps half the panel's first height, or its caption's.
  const int button =
      std::max(kSyncPanelHeight / 2, QFontMetrics(sync_button_->CaptionFont(1)).height() + 12);
  if (sync_button_->height() != button) sync_button_->setFixedHeight(button);
  const int line =
      view->DocumentSize().height() + 2 * view->MarginHeight() + 2 * view->frameWidth();
  // A user line of 60 with a button of 49 needs 109, more than the 98 the panel has at least.
  // isHidden reports an explicit hide only, so the button is counted even while the whole window
  // is not yet on screen.
  const int height = std::max(kSyncPanelHeight, line + (sync_button_->isHidden() ? 0 : button));
  // Set only on a change, so repeated calls with the same content cause no new layout.
  if (pnlSync->height() != height) pnlSync->setFixedHeight(height);
}

void TOrvHome::TimerTick() {
  if (MasterVolumeButton) MasterVolumeButton->CheckAutoHide();
}

}  // namespace orv
