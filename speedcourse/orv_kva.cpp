/*
 * Runs the speed course's frame: a toolbar, the guitar neck, a side bar holding the item grid or
 * the speed-curve editor, and two HTML pages that share the remaining area. KvaAdmin keeps the
 * active view, the open drill and the playback state; the view buttons go through SwitchView,
 * which sets the view there and has FullRefresh arrange the widgets to match. News comes back as
 * codes in Notify and, during playback, as text markers in HandleSequenceCommand. InitFrame has to
 * create KvaAdmin before the editor, which works on its SpeedPlan.
 */
#include "speedcourse/orv_kva.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "drawing/Colors.h"
#include "foundation/process_state.h"
#include "foundation/ui/viewer_loading.h"
#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/ItemGrid.h"
#include "shell/Theme.h"
#include "sound/speed_curve.h"
#include "speedcourse/kva_colors.h"
#include "speedcourse/kva_drills.h"
#include "speedcourse/kva_profile.h"
#include "speedcourse/kva_tune.h"
#include "speedcourse/speed_curve_frame.h"

namespace orv {

namespace {

// The side bar's red ($0000D4 in blue-green-red order).
constexpr TColor kSideBarColor = 0x0000D4;
constexpr int kToolbarHeight = 64;
constexpr int kLogoWidth = 272;
constexpr int kButtonWidth = 90;
constexpr int kSideBarMinWidth = 200;
constexpr int kNeckMinHeight = 160;
// Drill ids under which LoadDrill loads the plans of the course and solo views; both have the four
// digits it asks for.
constexpr int kFingeringDrill = 1011;
constexpr int kSoloDrill = 4000;

void Fill(QWidget* widget, TColor color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget->setPalette(palette);
  // A plain child widget does not paint its Window colour unless it fills its own background.
  widget->setAutoFillBackground(true);
}

int ScreenWidth(const QWidget* widget) {
  const QScreen* screen = widget->screen();
  return screen != nullptr ? screen->geometry().width() : 1280;
}

int ScreenHeight(const QWidget* widget) {
  const QScreen* screen = widget->screen();
  return screen != nullptr ? screen->geometry().height() : 1024;
}

// Reads up to two digits of a speed point after the first "=".
int ReadPoint(const std::string& marker) {
  const size_t at = marker.find('=');
  if (at == std::string::npos) return -1;
  // Two characters at most are read: "=7;" gives 7 and "=125" gives 12. Without a digit the result
  // is -1, because 0 is a valid point.
  const std::string digits = marker.substr(at + 1, 2);
  int value = 0;
  bool any = false;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    any = true;
  }
  return any ? value : -1;
}

}  // namespace

TOrvKVA::TOrvKVA(QWidget* owner) : TOrvModule(owner) {}

TOrvKVA::~TOrvKVA() {
  // The pointer is cleared only if it still names this module, so that a newer module that has
  // taken its place stays registered.
  if (KvaModule == this) KvaModule = nullptr;
  // The editor works on the administrator's plan: it goes first.
  delete SpeedCurveFrame;
  SpeedCurveFrame = nullptr;
  // The parent test limits the delete to an administrator that belongs to this module.
  if (KvaAdmin != nullptr && KvaAdmin->parent() == this) delete KvaAdmin;
}

// ---- building ----

QToolButton* TOrvKVA::AddButton(const QString& caption, const std::function<void()>& click) {
  auto* button = new QToolButton(pnlButtons);
  button->setText(caption);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->resize(kButtonWidth, kToolbarHeight);
  button->setAutoRaise(true);
  // With this module as the context object, Qt drops the connection when the module is destroyed.
  QObject::connect(button, &QToolButton::clicked, this, [click] { click(); });
  // PlaceToolbar lays the items out in this list's order, so the order of the AddButton calls is
  // the order on screen.
  ToolbarItems.push_back(button);
  return button;
}

void TOrvKVA::CreateToolbar() {
  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  pnlButtons->setFixedHeight(kToolbarHeight);
  pnlButtons->move(0, 0);
  SetAlign(pnlButtons, TAlign::alTop);
  pbLogo = new QLabel(QStringLiteral("Kvastren"), pnlButtons);
  QFont font = pbLogo->font();
  font.setPointSize(18);
  font.setBold(true);
  pbLogo->setFont(font);
  pbLogo->setGeometry(8, 0, kLogoWidth - 8, kToolbarHeight);
  btnCourse = AddButton(QStringLiteral("Course"), [this] { SwitchView(kvaViewCourse, false); });
  btnProfile = AddButton(QStringLiteral("Profile"), [this] { SwitchView(kvaViewProfile, false); });
  btnDrills = AddButton(QStringLiteral("Drills"), [this] {
    // In an open drill the button returns to the drill menu.
    if (KvaAdmin != nullptr && KvaAdmin->CloseDrill()) return;
    SwitchView(kvaViewDrills, false);
  });
  btnSolo = AddButton(QStringLiteral("Solo"), [this] { SwitchView(kvaViewSolo, false); });
  btnASC = AddButton(QStringLiteral("Media"), [this] { SwitchView(kvaViewMedia, false); });
  // An empty item in the same list makes the gap between the view buttons and the playback
  // buttons.
  Sep1 = new QWidget(pnlButtons);
  Sep1->resize(13, kToolbarHeight);
  ToolbarItems.push_back(Sep1);
  btnPlay = AddButton(QStringLiteral("Play"), [this] {
    if (KvaAdmin != nullptr) KvaAdmin->Start();
    UpdateButtons();
  });
  btnStop = AddButton(QStringLiteral("Stop"), [this] { Stop(); });
  btnHold = AddButton(QStringLiteral("Hold"), [this] {
    if (KvaAdmin != nullptr) KvaAdmin->SetHold(true);
    UpdateButtons();
  });
  btnNext = AddButton(QStringLiteral("Next"), [this] {
    if (KvaAdmin != nullptr) KvaAdmin->SetHold(false);
    UpdateButtons();
  });
  ActiveDot = new QWidget(pnlButtons);
  ActiveDot->resize(37, 2);
  Fill(ActiveDot, kSideBarColor);
}

void TOrvKVA::PlaceToolbar() {
  if (pbLogo == nullptr) return;
  // right() is the last pixel inside the rectangle, so the next free one is one further: a logo at
  // 8 with width 264 ends at 271 and the first button starts at 272.
  int x = pbLogo->geometry().right() + 1;
  for (QWidget* item : ToolbarItems) {
    item->move(x, 0);
    // Play and Stop share one place, and so do Hold and Next.
    if (item != btnPlay && item != btnHold) x += item->width();
  }
}

void TOrvKVA::CreateNeckUnderToolbar() {
  auto* instrument = dynamic_cast<TOrvInstrument*>(EnsureInstrument());
  if (instrument != nullptr) instrument->LoadDefault(24);
  AxeView = CreateNeck(nullptr, false);
  AxeView->move(0, kToolbarHeight);
  AxeView->SkinName = "DARK01";
  AxeView->OuterBand.Height = 0;
  for (TAxeBand* band : {&AxeView->BandAbove, &AxeView->BandBelow}) {
    band->Height = 15;
    band->GradientRows = 15;
  }
  SetAlign(AxeView, TAlign::alTop);
  // Stands in for the neck when UpdateNeckVisibility hides it.
  NeckPlaceholder = new QWidget(this);
  NeckPlaceholder->move(0, kToolbarHeight + 1);
  Fill(NeckPlaceholder, 0);
  NeckPlaceholder->setVisible(false);
  SetAlign(NeckPlaceholder, TAlign::alTop);
}

void TOrvKVA::CreatePanels() {
  pnlSideBar = new QWidget(this);
  pnlSideBar->setObjectName(QStringLiteral("pnlSideBar"));
  pnlSideBar->resize(272, 400);
  Fill(pnlSideBar, kSideBarColor);
  SetAlign(pnlSideBar, TAlign::alLeft);
  pnlClient = new QWidget(this);
  pnlClient->setObjectName(QStringLiteral("pnlClient"));
  SetAlign(pnlClient, TAlign::alClient);
  // The bar mark and the cue number are overlays on the page; they stay hidden until
  // ShowBarHighlight places them.
  pnlHiBar = new QWidget(pnlClient);
  pnlHiBar->setObjectName(QStringLiteral("pnlHiBar"));
  pnlHiBar->resize(170, 5);
  Fill(pnlHiBar, kSideBarColor);
  pnlHiBar->setVisible(false);
  pnlCue = new QLabel(pnlClient);
  pnlCue->setObjectName(QStringLiteral("pnlCue"));
  pnlCue->resize(32, 30);
  pnlCue->setAlignment(Qt::AlignCenter);
  QFont font = pnlCue->font();
  font.setBold(true);
  pnlCue->setFont(font);
  Fill(pnlCue, kSideBarColor);
  QPalette palette = pnlCue->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  pnlCue->setPalette(palette);
  pnlCue->setVisible(false);
}

// Needs KvaAdmin with its SpeedPlan and the side bar, so InitFrame calls it after both exist.
void TOrvKVA::CreateSpeedCurve() {
  KvaAdmin->SpeedPlan->SpeedCurveMode = true;
  SpeedCurveFrame = TfrSpeedCurve::CreateWithData(pnlSideBar, KvaAdmin->SpeedPlan.get());
  SpeedCurveFrame->MinTempo = 30;
  SpeedCurveFrame->MaxTempo = 200;
  SpeedCurveFrame->setVisible(false);
  SpeedCurveFrame->move(10, 10);
  SpeedCurveFrame->resize(SpeedCurveFrame->width(), 600);
  SpeedCurveFrame->SetUseInitialCue(true);
  SpeedCurveFrame->SetUseLoopCue(true);
  SpeedCurveFrame->SetUseLoops(true);
  // Each edit is passed on for storing, but StoreDrillPlan acts only for an open drill or the solo
  // view.
  SpeedCurveFrame->OnChange = [this](QObject*) { StoreDrillPlan(); };
  SpeedCurveFrame->OnMetronomeTempo = [](QObject*) {
    if (KvaAdmin != nullptr && KvaAdmin->Player) KvaAdmin->Player->ApplyTempo();
  };
  SpeedCurveFrame->AutoHeight = true;
  SpeedCurveFrame->AutoWidth = true;
  ArrangeSpeedCurve();
}

void TOrvKVA::InitFrame() {
  BackgroundColor = SchemeBackground;
  KvaModule = this;
  CreateKvaAdmin(this);
  CreateToolbar();
  CreateNeckUnderToolbar();
  CreatePanels();
  CreateItemGrid(pnlSideBar, true);
  // Two viewers are made: this one is kept for the solo view, and the other views use the one
  // behind htmlView().
  SoloView = CreateHtmlView();
  CreateHtmlView();
  for (HtmlView* view : {SoloView, htmlView()}) {
    view->setParent(pnlClient);
    SetAlign(view, TAlign::alClient);
  }
  SoloView->setVisible(false);
  // Giving the viewers a new parent puts them on top of their siblings, so without raising them
  // again the overlays would be covered by the page.
  pnlHiBar->raise();
  pnlCue->raise();
  // The theme leaves the red parts and the toolbar alone.
  for (QWidget* part : {pnlButtons, pnlSideBar, pnlHiBar, static_cast<QWidget*>(pnlCue)})
    SetThemeMode(part, 2);
  CreateSpeedCurve();
  TOrvModule::InitFrame();
  FrameResized();
}

void TOrvKVA::DoneFrame() {
  // Playback ends before the base class finishes the frame, because Stop still clears the neck
  // marks and the bar highlight. A module that is no longer the current one leaves the playback
  // alone.
  if (KvaModule == this) Stop();
  if (KvaModule == this) KvaModule = nullptr;
  TOrvModule::DoneFrame();
}

// ---- layout ----

void TOrvKVA::ArrangeSpeedCurve() {
  if (SpeedCurveFrame == nullptr || AppClosingFlag) return;
  SpeedCurveFrame->CellSize = 8;
  const int width = pnlSideBar->width();
  if (width > kSideBarMinWidth) {
    // The cells grow by one pixel for every 26 pixels of side bar above 200, up to 16: a width of
    // 330 gives 8 + 5 = 13 with margins of 15, and from 408 on the size stays 16.
    SpeedCurveFrame->CellSize = 8 + std::min(8, (width - kSideBarMinWidth) / 26);
    SpeedCurveFrame->TopMargin = SpeedCurveFrame->CellSize + 2;
    SpeedCurveFrame->BottomMargin = SpeedCurveFrame->CellSize + 2;
  }
  SpeedCurveFrame->ArrangeControls(true);
  QWidget* parent = SpeedCurveFrame->parentWidget();
  // Centred after ArrangeControls, so that the width used is the one the arranged controls leave.
  SpeedCurveFrame->move((parent->width() - SpeedCurveFrame->width()) / 2, 10);
}

void TOrvKVA::FrameResized() {
  TOrvModule::FrameResized();
  // A resize can arrive before InitFrame has built the panels.
  if (pnlSideBar == nullptr) return;
  // A fifth of the screen, but never below the minimum: 1920 pixels give 384, 800 pixels give 200.
  const int side = std::max(kSideBarMinWidth, ScreenWidth(this) / 5);
  pnlSideBar->resize(side, pnlSideBar->height());
  // The logo starts at 8, so this width makes the first button begin exactly at the side bar's
  // right edge. PlaceToolbar reads the logo's geometry and therefore has to follow.
  if (pbLogo != nullptr) pbLogo->setFixedWidth(side - 8);
  PlaceToolbar();
  ArrangeSpeedCurve();
  if (AxeView != nullptr) {
    AxeView->BandAbove.Split = side;
    AxeView->BandBelow.Split = side;
    // The neck takes 22 percent of the screen height: 1080 pixels give 238, and 600 pixels fall
    // back to the minimum of 160.
    const int neck =
        std::max(kNeckMinHeight, static_cast<int>(std::lround(ScreenHeight(this) * 0.22)));
    if (AxeView->height() != neck) AxeView->resize(AxeView->width(), neck);
  }
  // The marker is placed from the active button's geometry, which PlaceToolbar may just have
  // changed.
  MarkActiveView();
}

void TOrvKVA::UpdateNeckVisibility() {
  if (AxeView == nullptr || KvaAdmin == nullptr) return;
  if (KvaAdmin->IsMediaTrainerAxeHidden() && KvaAdmin->GetActiveView() == kvaViewMedia) {
    if (AxeView->isHidden() && NeckPlaceholder->isVisible()) return;
    // The placeholder takes over the neck's height, so the parts below do not move when the neck
    // disappears.
    NeckPlaceholder->setFixedHeight(AxeView->height());
    AxeView->setVisible(false);
    NeckPlaceholder->setVisible(true);
  } else if (NeckPlaceholder->isVisible() || AxeView->isHidden()) {
    NeckPlaceholder->setVisible(false);
    AxeView->setVisible(true);
  }
}

// ---- the toolbar ----

void TOrvKVA::MarkActiveView() {
  if (KvaAdmin == nullptr || ActiveDot == nullptr) return;
  // The order must follow the view numbers 1 to 5, because the active button is looked up as
  // buttons[view - 1].
  QToolButton* buttons[] = {btnCourse, btnProfile, btnDrills, btnSolo, btnASC};
  const int view = KvaAdmin->GetActiveView();
  if (view < 1 || view > 5) {
    ActiveDot->setVisible(false);
    return;
  }
  QToolButton* active = buttons[view - 1];
  const QRect r = active->geometry();
  // Centres the 37 pixel marker on the button's lower edge: a button 90 wide and 64 high puts it
  // 26 pixels in, at row 61.
  ActiveDot->setGeometry(r.left() + (r.width() - 37) / 2, r.bottom() - 2, 37, 2);
  ActiveDot->setVisible(true);
  ActiveDot->raise();
  for (QToolButton* button : buttons) {
    QFont font = button->font();
    font.setBold(button == active);
    button->setFont(font);
  }
}

// While playing, Stop is shown with Hold, or with Next once the tempo is held, and that second
// button works only in speed curve mode. Otherwise Play is shown with a disabled Hold, and Play is
// enabled only when KvaAdmin can start.
void TOrvKVA::UpdateButtons() {
  if (KvaAdmin == nullptr || btnPlay == nullptr) return;
  if (IsPlaying()) {
    btnPlay->setVisible(false);
    btnStop->setVisible(true);
    const bool held = KvaAdmin->IsHolding();
    btnHold->setVisible(!held);
    btnNext->setVisible(held);
    const bool curve = KvaAdmin->SpeedPlan && KvaAdmin->SpeedPlan->SpeedCurveMode;
    (held ? btnNext : btnHold)->setEnabled(curve);
  } else {
    btnStop->setVisible(false);
    btnNext->setVisible(false);
    btnHold->setVisible(true);
    btnHold->setEnabled(false);
    btnPlay->setVisible(true);
    btnPlay->setEnabled(KvaAdmin->CanStart());
  }
}

void TOrvKVA::SwitchView(int view, bool force) {
  if (KvaAdmin == nullptr) return;
  // Choosing the view already shown does nothing; TabOpened passes force to have it built anyway.
  if (!force && view == KvaAdmin->GetActiveView()) return;
  // Playback must stop while the old view is still active: ShowBarHighlight returns early outside
  // the drill and solo views, so stopping after the change could leave the bar mark on screen.
  if (KvaAdmin->IsRunning()) Stop();
  KvaAdmin->SetActiveView(view);
  FullRefresh();
  if (view != kvaViewMedia) LoadHV();
}

// ---- the speed-curve editor ----

void TOrvKVA::StoreDrillPlan() {
  if (KvaAdmin == nullptr) return;
  const int view = KvaAdmin->GetActiveView();
  // The course and media views, and the drill menu with no drill open, have no plan to store here.
  if ((view == kvaViewDrills && KvaAdmin->DrillId > 0) || view == kvaViewSolo)
    KvaAdmin->GetDrillHistory()->StoreCurrentDrill();
}

// Finds the drill id that belongs to the active view, sets the editor's modes and pass length for
// it, and then loads the plan unless the editor already holds that id. ShowVisibleParts has to run
// first when the view changes, because the visibility of the editor decides whether anything is
// loaded.
void TOrvKVA::LoadDrill() {
  if (KvaAdmin == nullptr || SpeedCurveFrame == nullptr) return;
  std::string id;
  switch (KvaAdmin->GetActiveView()) {
    case kvaViewCourse:
      SpeedCurveFrame->SetNoDrillMode(false);
      SpeedCurveFrame->SetMediaMode(false);
      id = std::to_string(kFingeringDrill);
      SpeedCurveFrame->SetPassBeats(2);
      break;
    case kvaViewDrills:
      SpeedCurveFrame->SetMediaMode(false);
      SpeedCurveFrame->SetNoDrillMode(KvaAdmin->DrillId < 1);
      // A pending drill counts only as long as none is open; an open drill's id replaces it below.
      if (!PendingDrill.empty()) id = PendingDrill;
      if (KvaAdmin->DrillId < 1) {
        KvaAdmin->SpeedPlan->SpeedCurveMode = true;
        SpeedCurveFrame->SetPassBeats(0);
      } else {
        id = std::to_string(KvaAdmin->DrillId);
        // The phrase's length in beats, the unit the editor counts.
        SpeedCurveFrame->SetPassBeats(KvaTune->BarCount * KvaTune->BarSize);
      }
      break;
    case kvaViewSolo:
      SpeedCurveFrame->SetMediaMode(false);
      SpeedCurveFrame->SetNoDrillMode(false);
      // Both ends of the loop are included and count two beats each: from 3 to 6 gives 4 x 2 = 8.
      SpeedCurveFrame->SetPassBeats((KvaAdmin->GetLoopTo() - KvaAdmin->GetLoopFrom() + 1) * 2);
      id = std::to_string(kSoloDrill);
      break;
    case kvaViewMedia:
      SpeedCurveFrame->SetNoDrillMode(false);
      return;
    default:
      break;
  }
  // Drills and solo go on even when the editor reports itself invisible, which Qt also does while
  // a parent is not shown.
  if (!SpeedCurveFrame->isVisible() && KvaAdmin->GetActiveView() != kvaViewDrills &&
      KvaAdmin->GetActiveView() != kvaViewSolo)
    return;
  // Repeated notifications for the same drill leave the editor's contents as they are.
  if (SpeedCurveFrame->GetDrillId() == id) return;
  const bool four_digits = id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) {
                             return c >= '0' && c <= '9';
                           });
  // An id that is empty or has another form gets no history entry; the editor is loaded without a
  // node.
  if (!four_digits) {
    SpeedCurveFrame->LoadFromNode(nullptr, 1);
    return;
  }
  TXMLNode* node = KvaAdmin->GetDrillHistory()->AddRecent(id);
  SpeedCurveFrame->LoadFromNode(node, 1);
  int low = 0;
  int high = 0;
  if (id[0] == '3' && id[1] >= '1' && id[1] <= '6') {
    // The second digit of ids from 31xx to 36xx selects the class, with 6 sharing class 5: 3412
    // reads class 4 and 3605 class 5.
    const int speed_class = id[1] == '6' ? 5 : id[1] - '0';
    const std::string stored = KvaAdmin->GetProfile()->GetStoredProfile(speed_class);
    const size_t comma = stored.find(',');
    // Accepts text such as "M60,120", which gives 60 and 120. The comma must be at index 3 or
    // later, so "M5,90" is refused and both limits stay 0.
    if (stored.size() > 3 && stored[0] == 'M' && comma != std::string::npos && comma >= 3 &&
        comma + 1 < stored.size()) {
      low = ReadDecimal(stored.substr(1, comma - 1)).value_or(0);
      high = ReadDecimal(stored.substr(comma + 1, 10)).value_or(0);
    }
  }
  // Also called when no limits were found, with 0 for both.
  SpeedCurveFrame->SetBarRange(low, high, true);
}

// ---- the playback display ----

HtmlView* TOrvKVA::ActivePageView() {
  if (KvaAdmin != nullptr && KvaAdmin->GetActiveView() == kvaViewSolo) return SoloView;
  return htmlView();
}

// Returns true when the marker was meant for this display, even if the neck or editor it addresses
// does not exist, and false for markers it does not know.
bool TOrvKVA::HandleSequenceCommand(const std::string& marker, std::int64_t) {
  if (marker.find(":axe=") != std::string::npos) {
    if (AxeView == nullptr) return true;
    if (marker.find("axe=0") != std::string::npos) {
      AxeView->ClearMarks("", false);
    } else {
      std::string marks = marker.substr(marker.find('=') + 1, 1000);
      // Changes the marks in place before they reach the neck.
      if (KvaAdmin != nullptr) KvaAdmin->StripFingering(marks);
      AxeView->SetMarks(marks);
    }
    return true;
  }
  if (marker.find(":end") != std::string::npos) {
    if (AxeView != nullptr) AxeView->ClearMarks("", false);
    Stop();
    return true;
  }
  if (marker.find("speed_curve_x=") != std::string::npos) {
    // Cutting the text here makes ReadPoint find the right "=": "bar=3;speed_curve_x=12" gives 12
    // and not 3.
    const std::string rest = marker.substr(marker.find("speed_curve_x="));
    const int point = ReadPoint(rest);
    if (SpeedCurveFrame != nullptr && point >= 0) SpeedCurveFrame->SetCurrentX(point, 0);
    return true;
  }
  return false;
}

// Marks a bar of the phrase on the active page and shows the cue number on it. A positive bar
// counts from 1, 0 is the first bar, -1 stands for BarFrom and anything lower hides the mark. With
// show false and a cue above 0, only the number appears.
void TOrvKVA::ShowBarHighlight(int bar, int cue, bool show) {
  if (KvaAdmin == nullptr || KvaTune == nullptr) return;
  const int view = KvaAdmin->GetActiveView();
  if (!((view == kvaViewDrills && KvaAdmin->DrillId > 0) || view == kvaViewSolo)) return;
  HtmlView* page = ActivePageView();
  if (page == nullptr) return;
  if (cue < 1) pnlCue->setVisible(false);
  if (bar < -1) show = false;
  if (!show) {
    pnlCue->setVisible(false);
    pnlHiBar->setVisible(false);
    pnlCue->move(-1000, pnlCue->y());
    pnlHiBar->move(-1000, pnlHiBar->y());
  }
  if (bar > 0) {
    bar -= 1;
  } else if (bar < 0) {
    // A hiding call with -2 also ends up here, so the code below scrolls the page back to the row
    // of BarFrom if that is out of view.
    bar = KvaTune->BarFrom;
  }
  const int line_size = std::max<int>(1, KvaTune->LineSize);
  const int bar_height = KvaTune->GetBarHeight();
  // Integer division gives the row: bar index 9 with 4 bars per row is in row 2, so with a bar
  // height of 120 and a margin of 8 its top is at 248.
  const int line_top = (bar / line_size) * bar_height + page->MarginHeight();
  const int scroll = page->VScrollPos();
  const int visible = page->viewport() != nullptr ? page->viewport()->height() : page->height();
  // The page scrolls only when the row is not completely visible, which keeps it still while
  // playback moves along one row.
  if (line_top < scroll || line_top + bar_height > scroll + visible)
    page->SetVScrollPos(std::clamp(line_top, 0, std::max(0, page->VScrollMax())));
  if (show || cue > 0) {
    if (bar < 0 || bar > KvaTune->BarCount - 1) {
      pnlCue->setVisible(false);
      pnlHiBar->setVisible(false);
    } else {
      int x = page->MarginWidth() + KvaStripWidth;
      // Adds up the bars before this one in its row: for index 9 with 4 per row that is bar 8
      // alone. The sum starts after the strip that begins each row in a dark scheme.
      for (int i = bar - bar % line_size; i < bar; ++i) x += KvaTune->GetBarWidth(i);
      // The scroll position is read again because the lines above may have changed it.
      const int y = line_top - page->VScrollPos();
      QWidget* parent = page->parentWidget();
      if (show) {
        // The coordinates are those of the page's parent, so the mark must have the same parent.
        // setParent also hides a widget, which is why it is shown again afterwards.
        if (pnlHiBar->parentWidget() != parent) pnlHiBar->setParent(parent);
        pnlHiBar->setGeometry(page->x() + x, page->y() + y + bar_height - pnlHiBar->height(),
                              KvaTune->GetBarWidth(bar), pnlHiBar->height());
        pnlHiBar->setVisible(true);
        pnlHiBar->raise();
      }
      if (cue > 0) {
        if (pnlCue->parentWidget() != parent) pnlCue->setParent(parent);
        const int side = QFontMetrics(pnlCue->font()).height();
        pnlCue->setGeometry(page->x() + x, page->y() + page->MarginHeight() + y, side, side);
        pnlCue->setText(QString::number(cue));
        pnlCue->setVisible(true);
        pnlCue->raise();
      }
    }
  }
  if (!pnlHiBar->isVisible()) pnlHiBar->move(pnlHiBar->x(), -100);
}

// ---- notifications ----

void TOrvKVA::ShowVisibleParts(int view) {
  HtmlView* main = htmlView();
  QWidget* grid = ItemGrid();
  // Accepts null, so parts that have not been created are skipped.
  const auto set = [](QWidget* widget, bool visible) {
    if (widget != nullptr) widget->setVisible(visible);
  };
  // The grid and the editor share the side bar, so no view shows both: the course has the grid,
  // the profile neither, and the other three the editor.
  switch (view) {
    case kvaViewCourse:
      set(main, true);
      set(SoloView, false);
      set(grid, true);
      set(SpeedCurveFrame, false);
      break;
    case kvaViewProfile:
      set(main, true);
      set(SoloView, false);
      set(grid, false);
      set(SpeedCurveFrame, false);
      break;
    case kvaViewDrills:
    case kvaViewSolo:
      set(main, view == kvaViewDrills);
      set(SoloView, view == kvaViewSolo);
      set(grid, false);
      set(SpeedCurveFrame, true);
      if (SpeedCurveFrame != nullptr) SpeedCurveFrame->UpdateControls(true);
      break;
    case kvaViewMedia:
      set(main, false);
      set(SoloView, false);
      set(grid, false);
      set(SpeedCurveFrame, true);
      break;
    default:
      set(SpeedCurveFrame, false);
      break;
  }
}

// The order matters: visibility is set before LoadDrill, which checks it, and the layout comes
// last, when the editor has its contents.
void TOrvKVA::FullRefresh() {
  if (KvaAdmin == nullptr) return;
  const int view = KvaAdmin->GetActiveView();
  ShowVisibleParts(view);
  LoadDrill();
  MarkActiveView();
  UpdateNeckVisibility();
  UpdateButtons();
  FrameResized();
}

void TOrvKVA::ReloadInsideCounter(int64_t code) {
  // A reload that is requested while another one is running is dropped, not queued.
  if (ReentryCount > 0) return;
  ++ReentryCount;
  if (KvaAdmin != nullptr && KvaAdmin->GetActiveView() == kvaViewSolo)
    RenderPage(SoloView, code == 121 ? kLoadKeepScroll : 0);
  else
    LoadHVKeepScroll(code == 121);
  // Rendering comes first, so that the mark is placed on the new page. Code 123 skips a negative
  // bar; 124 passes it on, where -1 selects BarFrom, together with the cue number.
  if (code == 123 && KvaAdmin != nullptr && KvaAdmin->CurrentBar >= 0)
    ShowBarHighlight(KvaAdmin->CurrentBar, 0, true);
  if (code == 124 && KvaAdmin != nullptr)
    ShowBarHighlight(KvaAdmin->CurrentBar, KvaAdmin->CueCount, true);
  --ReentryCount;
}

int64_t TOrvKVA::Notify(QObject* sender, int64_t value, int64_t code) {
  // Without an administrator none of the codes below can be served, so the base class gets them.
  if (KvaAdmin == nullptr) return TOrvModule::Notify(sender, value, code);
  switch (code) {
    case 6:
      // Shares its counter with ReloadInsideCounter, so neither kind of reload can start inside
      // the other.
      if (ReentryCount == 0) {
        ++ReentryCount;
        PostReload(false);
        --ReentryCount;
      }
      break;
    case 103:
    case 104:
      // Once a drill is open, the pending one is used up and must not return when the drill
      // closes.
      if (KvaAdmin->DrillId > 0) PendingDrill.clear();
      LoadDrill();
      break;
    case 106:
      LoadDrill();
      MarkActiveView();
      break;
    case 107:
      UpdateButtons();
      break;
    case 108:
      if (SpeedCurveFrame != nullptr) SpeedCurveFrame->update();
      break;
    case 109:
      if (SpeedCurveFrame != nullptr) SpeedCurveFrame->SetCurrentX(-1, -1);
      if (AxeView != nullptr) AxeView->ClearMarks("", false);
      UpdateButtons();
      // The bar value -2 lies below -1 and therefore hides both overlays.
      ShowBarHighlight(-2, 0, false);
      break;
    case 112:
      if (SpeedCurveFrame != nullptr) SpeedCurveFrame->WriteToData();
      break;
    case 114:
      Stop();
      break;
    case 120:
    case 121:
    case 123:
    case 124:
      ReloadInsideCounter(code);
      break;
    case 125:
      if (SpeedCurveFrame != nullptr)
        SpeedCurveFrame->SetPassBeats((KvaAdmin->GetLoopTo() - KvaAdmin->GetLoopFrom() + 1) * 2);
      break;
    case 127:
      if (SpeedCurveFrame != nullptr) {
        // Resets the editor to a single loop without cues. WriteToData puts these values into the
        // plan before StoreDrillPlan is called.
        SpeedCurveFrame->LoadDefaults();
        KvaAdmin->SpeedPlan->SpeedCurveMode = true;
        SpeedCurveFrame->SetInitialCueBeats(0);
        SpeedCurveFrame->SetLoopCueBeats(0);
        SpeedCurveFrame->SetLoopCount(1);
        SpeedCurveFrame->WriteToData();
        SpeedCurveFrame->UpdateControls(true);
      }
      StoreDrillPlan();
      break;
    case 1021:
      FillItemGrid();
      break;
    case 2130:
    case 101:
    case 105:
    // These codes are listed so that they do not reach the default case, which would rebuild the
    // whole view.
    case 110:
      break;
    default:
      FullRefresh();
      break;
  }
  return 0;
}

int64_t TOrvKVA::HandleMessage(int64_t param, int64_t code) {
  if (code == 107) {
    UpdateButtons();
    return 0;
  }
  return TOrvModule::HandleMessage(param, code);
}

// ---- the frame's hooks ----

void TOrvKVA::RenderPage(HtmlView* viewer, int flags) {
  // In the solo view the viewer asked for is replaced, so code that renders the main page reaches
  // the visible one without knowing about SoloView.
  if (KvaAdmin != nullptr && KvaAdmin->GetActiveView() == kvaViewSolo) viewer = SoloView;
  TOrvModule::RenderPage(viewer, flags);
}

bool TOrvKVA::CanScrollPages() {
  return KvaAdmin != nullptr && KvaAdmin->GetActiveView() == kvaViewCourse;
}

void TOrvKVA::Activate() {
  TOrvModule::Activate();
}

void TOrvKVA::TimerTick() {}

bool TOrvKVA::Stop() {
  const bool stopped = KvaAdmin != nullptr && KvaAdmin->Stop();
  // Sent even if nothing was playing, so the neck, the editor's position and the buttons are reset
  // in any case; the return value tells whether playback was stopped.
  Notify(this, 0, 109);
  ShowBarHighlight(-2, 0, false);
  return stopped;
}

void TOrvKVA::TabOpened() {
  TOrvModule::TabOpened();
  if (KvaAdmin == nullptr) return;
  // The raised counter suppresses reloads requested by notifications while the row is selected and
  // the view is built, since SwitchView loads the page itself.
  ++ReentryCount;
  if (TFrameItemGrid* grid = ItemGrid()) grid->SelectRow(KvaAdmin->GetCoursePage());
  SwitchView(KvaAdmin->GetActiveView(), true);
  --ReentryCount;
  FrameResized();
}

void TOrvKVA::ApplyTheme() {
  TOrvModule::ApplyTheme();
  // ShowBarHighlight adds KvaStripWidth to a bar's position, so the colours and the strip have to
  // be updated together with the theme.
  UpdateKvaPageColors();
}

bool TOrvKVA::IsPlaying() {
  return KvaAdmin != nullptr && KvaAdmin->IsRunning();
}

void RegisterKvaModule() {
  // The function stored under this name creates the module when a tab asks for it.
  RegisterModuleClass(
      "KVA", [](TTabInfo* tab_info) { return TOrvModule::CreateForTab<TOrvKVA>(tab_info); });
}

}  // namespace orv
