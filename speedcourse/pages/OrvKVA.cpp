/*
 * Builds and runs the guitar course module: a toolbar, a neck, a side bar with the speed-curve
 * editor, and a client area where the course, profile, drill, solo and media views take turns.
 * InitFrame creates the parts in dependency order around the global KvaAdmin, which holds the
 * active view and the course data. State changes arrive in Notify as number codes and lead to a
 * partial update or to FullRefresh. One editor serves several views, so LoadDrill swaps its
 * contents and UpdateCoursePanel swaps its parent. Sequence markers drive the neck marks and the
 * curve cursor during playback, and ReentryCount keeps page reloads from nesting.
 */
#include "speedcourse/pages/OrvKVA.h"

#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "drawing/Colors.h"
#include "drawing/NumberSpinner.h"
#include "foundation/ProcessState.h"
#include "foundation/ui/ViewerLoading.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/FontSizes.h"
#include "shell/ItemGrid.h"
#include "shell/ModuleHelpers.h"
#include "shell/PageImages.h"
#include "shell/Theme.h"
#include "sound/CourseSynth.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaCourse.h"
#include "speedcourse/KvaDrills.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/PageColors.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/KvaProgress.h"
#include "speedcourse/pages/KvaSettingsFrame.h"
#include "speedcourse/pages/SpeedCurveFrame.h"

namespace orv {

namespace {

// The side bar's red ($0000D4 in blue-green-red order).
constexpr TColor kSideBarColor = 0x0000D4;
// The neck is placed at this height, and its placeholder one pixel lower.
constexpr int kToolbarHeight = 64;
constexpr int kLogoWidth = 272;
constexpr int kButtonWidth = 90;
constexpr int kSideBarMinWidth = 200;
// Below the speed-curve editor, as above it.
constexpr int kEditorBottomRoom = 10;
// Floor for the neck, which otherwise takes 22 percent of the module's height; the floor wins in
// modules lower than about 727 pixels.
constexpr int kNeckMinHeight = 160;
// The drill the course view loads beside its page; UpdateCoursePanel also compares it with
// KvaTune->TuneID.
constexpr int kFingeringDrill = 1011;
// The id under which the solo view's curve is kept in the drill history.
constexpr int kSoloDrill = 4000;

// Pixels the content of `page` may take: its width inside the frame and the
// margins, less a vertical scroll bar whether or not one shows.
int ScoreRoomOf(const HtmlView* page) {
  // The scroll bar is always counted, so a bar that comes or goes does not change the room and
  // with it the score's layout. With a width of 800, no frame, a 16 pixel bar and margins of 10
  // the result is 764.
  const int scroll_bar = page->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, page);
  return page->width() - 2 * page->frameWidth() - scroll_bar - 2 * page->MarginWidth();
}

// Gives a widget a plain background. A bare child QWidget does not paint its palette colour by
// itself, so the auto-fill flag is needed as well as the palette.
void Fill(QWidget* widget, TColor color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Reads up to two digits of a speed point after the first "=".
int ReadPoint(const std::string& marker) {
  // "speed_curve_x=07" gives 7, "x=5;" gives 5 because reading stops at the first non-digit, and
  // "x=123" gives 12. Without "=" or without a digit after it the result is -1, which the caller
  // takes as no point.
  const size_t at = marker.find('=');
  if (at == std::string::npos) return -1;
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

// Takes the parts down in the reverse order of their dependence: editor and media page first, the
// administrator whose data they use last.
TOrvKVA::~TOrvKVA() {
  // Cleared only when it still points here, so that a module created later keeps its registration.
  if (KvaModule == this) KvaModule = nullptr;
  // The editor works on the administrator's plan: it goes first.
  delete SpeedCurveFrame;
  // Deleting a child widget also takes it out of its parent, so Qt does not delete it a second
  // time with the side bar or the course panel.
  SpeedCurveFrame = nullptr;
  // The media page shows clips of the administrator's clip list.
  MediaTrainer.reset();
  // An administrator that belongs to another module is left to that module.
  if (KvaAdmin != nullptr && KvaAdmin->parent() == this) delete KvaAdmin;
}

// ---- building ----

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
  ApplyNeckColors();
  SetAlign(AxeView, TAlign::alTop);
  // Stands in for the neck while the media view hides it; UpdateNeckVisibility shows one or the
  // other.
  NeckPlaceholder = new QWidget(this);
  NeckPlaceholder->move(0, kToolbarHeight + 1);
  Fill(NeckPlaceholder, 0);
  NeckPlaceholder->setVisible(false);
  SetAlign(NeckPlaceholder, TAlign::alTop);
}

// Creates the side bar at the left and the client area beside it. The bar highlight and the
// count-in label get no alignment: ShowBarHighlight places them by hand over the page.
void TOrvKVA::CreatePanels() {
  SideBarScroll = new QScrollArea(this);
  SideBarScroll->setObjectName(QStringLiteral("SideBarScroll"));
  SideBarScroll->setFrameShape(QFrame::NoFrame);
  SideBarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area stretches the panel to its viewport, so the panel scrolls only through the
  // minimum height that FitSideBarToEditor sets.
  SideBarScroll->setWidgetResizable(true);
  // Tab goes to the side bar's controls, and the scroll follows them.
  SideBarScroll->setFocusPolicy(Qt::NoFocus);
  SideBarScroll->resize(272, 400);
  SetAlign(SideBarScroll, TAlign::alLeft);
  // Created without a parent because setWidget below takes ownership of it.
  pnlSideBar = new QWidget(nullptr);
  pnlSideBar->setObjectName(QStringLiteral("pnlSideBar"));
  Fill(pnlSideBar, kSideBarColor);
  SideBarScroll->setWidget(pnlSideBar);
  pnlClient = new QWidget(this);
  pnlClient->setObjectName(QStringLiteral("pnlClient"));
  SetAlign(pnlClient, TAlign::alClient);
  lbNotice = CreateNoticeLine(pnlClient);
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

// Needs the administrator and the side bar, so it runs after both exist. The editor starts hidden,
// and ShowVisibleParts or UpdateCoursePanel shows it.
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
  SpeedCurveFrame->OnChange = [this](QObject*) { StoreDrillPlan(); };
  // Goes through the global and tests it at each call, since the player need not exist when the
  // tempo changes.
  SpeedCurveFrame->OnMetronomeTempo = [](QObject*) {
    if (KvaAdmin != nullptr && KvaAdmin->Player) KvaAdmin->Player->ApplyTempo();
  };
  SpeedCurveFrame->AutoHeight = true;
  SpeedCurveFrame->AutoWidth = true;
  // The side bar keeps room for the editor as it grows and shrinks.
  SpeedCurveFrame->installEventFilter(this);
  // Sets the cell size and centres the editor, replacing the provisional position and size above.
  ArrangeSpeedCurve();
}

// Gives the side bar the least height that holds the editor, which is what makes it scroll in a
// low window. An editor at y 10 with height 600 has its bottom at 609, so the least height is 609
// + 1 + 10 = 620. When the editor is hidden or sits in the course panel the height falls back to 0
// and the side bar needs no scrolling.
void TOrvKVA::FitSideBarToEditor() {
  if (pnlSideBar == nullptr) return;
  // isHidden looks at the editor's own flag, so the room is also right while the whole module is
  // out of sight; isVisible would be false then.
  const bool beside = SpeedCurveFrame != nullptr && !SpeedCurveFrame->isHidden() &&
                      SpeedCurveFrame->parentWidget() == pnlSideBar;
  const int least = beside ? SpeedCurveFrame->geometry().bottom() + 1 + kEditorBottomRoom : 0;
  if (pnlSideBar->minimumHeight() != least) pnlSideBar->setMinimumHeight(least);
}

void TOrvKVA::CreateProgressChart() {
  ProfileScroll = new QScrollArea(pnlClient);
  ProfileScroll->setObjectName(QStringLiteral("ProfileScroll"));
  ProfileScroll->setFrameShape(QFrame::NoFrame);
  ProfileScroll->setWidgetResizable(true);
  ProfileScroll->setVisible(false);
  SetAlign(ProfileScroll, TAlign::alClient);
  ProgressChart = new TKvaProgress(ProfileScroll);
  ProgressChart->setObjectName(QStringLiteral("ProgressChart"));
  ProfileScroll->setWidget(ProgressChart);
  ProgressChart->setVisible(false);
  TKvaProfile* profile = KvaAdmin->GetProfile();
  if (TXMLNode* chart = profile->GetChartNode()) chart->SetAttr("w1", "520");
  ProgressChart->SetChartNode(profile->GetChartNode());
  // A click takes the class under the mouse and a key the class it names; both end in
  // ChooseProfile.
  ProgressChart->OnChartClick = [this](TKvaProgress* chart) { ChooseProfile(chart->HoverClass); };
  ProgressChart->OnClassKey = [this](TKvaProgress*, int speed_class) {
    ChooseProfile(speed_class);
  };
  // The chart takes the keyboard itself, a stop for each class.
  ProfileScroll->setFocusPolicy(Qt::NoFocus);
  profile->GetCurrentProfile();
}

// Runs after the editor and the neck are created, because the media page borrows both. Its
// notifications go through the module's own Notify.
void TOrvKVA::CreateMediaPage() {
  auto trainer = std::make_unique<TfrAudioSpeedCurve>(pnlClient, KvaAdmin->ClipList.get());
  trainer->OnNotify = [this](QObject* sender, int64_t arg, int64_t code) {
    return Notify(sender, arg, code);
  };
  MediaTrainer = std::move(trainer);
  QWidget* page = MediaTrainer->Widget();
  page->setObjectName(QStringLiteral("MediaTrainer"));
  page->setVisible(false);
  SetAlign(page, TAlign::alClient);
  MediaTrainer->AttachSpeedCurve(SpeedCurveFrame);
  MediaTrainer->SetNeck(AxeView);
}

// The order here matters: the administrator comes before everything that reads its plan, profile
// or clip list, and the panels come before the pages and the editor placed in them.
void TOrvKVA::InitFrame() {
  BackgroundColor = SchemeBackground;
  KvaModule = this;
  // Bar pictures cached for an earlier module would reach the new phrase
  // without their widths, which only drawing records: draw them again.
  ClearImageCache();
  CreateKvaAdmin(this);
  CreateToolbar();
  CreateNeckUnderToolbar();
  CreatePanels();
  CreateItemGrid(pnlSideBar, true);
  CreateMixer();
  // The first view made is kept for the solo view; the other views share the one reached through
  // htmlView().
  SoloView = CreateHtmlView();
  CreateHtmlView();
  for (HtmlView* view : {SoloView, htmlView()}) {
    view->setParent(pnlClient);
    SetAlign(view, TAlign::alClient);
    // The filter watches for a change of width, after which the score may need another number of
    // bars per row.
    view->installEventFilter(this);
  }
  htmlView()->OnPanelCreated = [this](const std::string& name, QWidget* panel) {
    DemoPanelCreated(name, panel);
  };
  htmlView()->OnPanelRemoved = [this](const std::string& name, QWidget* panel) {
    DemoPanelRemoved(name, panel);
  };
  SoloView->setVisible(false);
  // The theme leaves the red parts and the toolbar alone.
  for (QWidget* part : {pnlButtons, pnlSideBar, pnlHiBar, static_cast<QWidget*>(pnlCue)})
    SetThemeMode(part, 2);
  CreateSpeedCurve();
  CreateSettingsPanel();
  CreateProgressChart();
  CreateMediaPage();
  // The pages were created after these two overlays and would cover them, so both are raised
  // again.
  pnlHiBar->raise();
  pnlCue->raise();
  DrawSettingsGlyph();
  TOrvModule::InitFrame();
  FrameResized();
}

// Ends the module while its widgets still exist. Playback is stopped only when this is the current
// module, because Stop works on the shared administrator.
void TOrvKVA::DoneFrame() {
  // The view's destructor reports its panels: the charts go with the module.
  if (htmlView() != nullptr) htmlView()->OnPanelRemoved = nullptr;
  if (KvaModule == this) Stop();
  if (SettingsFrame != nullptr)
    SetFontSizeRule({}, SettingsFrame, kFontKeyIdentity, nullptr, 0, 0, nullptr);
  // Cleared only after Stop above, whose test relies on it; the destructor repeats the test for a
  // module that never came through here.
  if (KvaModule == this) KvaModule = nullptr;
  TOrvModule::DoneFrame();
}

// Gives the bands above and below the neck two pairs of colours. FrameResized sets their Split to
// the side bar's width, so the change of colour lines up with the side bar's edge.
void TOrvKVA::ApplyNeckColors() {
  if (AxeView == nullptr) return;
  const QColor panel = ToQColor(SchemePanelBackground);
  const QColor panel_dark = ToQColor(DarkenColor(SchemePanelBackground, 30));
  const QColor back = ToQColor(BackgroundColor);
  const QColor back_dark = ToQColor(DarkenColor(BackgroundColor, 30));
  for (TAxeBand* band : {&AxeView->BandAbove, &AxeView->BandBelow}) {
    band->Color1 = panel;
    band->Color2 = panel_dark;
    band->SplitColor1 = back;
    band->SplitColor2 = back_dark;
  }
  AxeView->update();
}

// ---- layout ----

void TOrvKVA::ArrangeSpeedCurve() {
  if (SpeedCurveFrame == nullptr || AppClosingFlag) return;
  SpeedCurveFrame->CellSize = 8;
  // The whole side bar's width, its scroll bar or not: the editor keeps its
  // size as the bar comes and goes.
  const int width = SideBarScroll->width();
  if (width > kSideBarMinWidth) {
    // Cells grow by one pixel for each 26 pixels of extra width, up to 16. A side bar of 272 gives
    // 8 + 72 / 26 = 10 with margins of 12, and the limit is reached at 408.
    SpeedCurveFrame->CellSize = 8 + std::min(8, (width - kSideBarMinWidth) / 26);
    SpeedCurveFrame->TopMargin = SpeedCurveFrame->CellSize + 2;
    SpeedCurveFrame->BottomMargin = SpeedCurveFrame->CellSize + 2;
  }
  // The controls are arranged first because this can change the editor's width, which the centring
  // below uses.
  SpeedCurveFrame->ArrangeControls(true);
  QWidget* parent = SpeedCurveFrame->parentWidget();
  SpeedCurveFrame->move((parent->width() - SpeedCurveFrame->width()) / 2, 10);
  // Called directly as well as through the event filter, since an editor that neither moved nor
  // changed size sends no event.
  FitSideBarToEditor();
}

// Shares out the module's size again; FullRefresh, TabOpened and showEvent end here too.
void TOrvKVA::FrameResized() {
  TOrvModule::FrameResized();
  // A resize can arrive before InitFrame has built the panels.
  if (pnlSideBar == nullptr) return;
  // A fifth of the tab, so that a narrow window keeps room for the toolbar;
  // more where the page titles need it.
  const int side = SideBarWidth(width(), kSideBarMinWidth);
  SideBarScroll->resize(side, SideBarScroll->height());
  if (pbLogo != nullptr && pbLogo->width() != side) {
    pbLogo->resize(side, pbLogo->height());
    pbLogo->setProperty("tag", 0);
  }
  PlaceToolbar();
  ArrangeSpeedCurve();
  if (AxeView != nullptr) {
    AxeView->BandAbove.Split = side;
    AxeView->BandBelow.Split = side;
    // A height of 1000 gives a neck of 220; a height of 600 would give 132 and is raised to 160.
    const int neck = std::max(kNeckMinHeight, static_cast<int>(std::lround(height() * 0.22)));
    if (AxeView->height() != neck) AxeView->resize(AxeView->width(), neck);
  }
  // Loads the drill and marks the active view, then updates the settings panel. Both codes must
  // keep their own cases in Notify: the default case runs FullRefresh, which ends in this method
  // and would call it without end.
  Notify(this, 0, 106);
  Notify(this, 0, 105);
}

// Hides the neck only in the media view and only when the learner's choice there says so. The
// placeholder takes over the neck's height, so the parts below keep their place.
void TOrvKVA::UpdateNeckVisibility() {
  if (AxeView == nullptr || KvaAdmin == nullptr) return;
  if (KvaAdmin->IsMediaTrainerAxeHidden() && KvaAdmin->GetActiveView() == kvaViewMedia) {
    // Already in the state wanted, so repeated refreshes cause no new layout.
    if (AxeView->isHidden() && NeckPlaceholder->isVisible()) return;
    NeckPlaceholder->setFixedHeight(AxeView->height());
    AxeView->setVisible(false);
    NeckPlaceholder->setVisible(true);
  } else if (NeckPlaceholder->isVisible() || AxeView->isHidden()) {
    NeckPlaceholder->setVisible(false);
    AxeView->setVisible(true);
  }
}

// ---- the speed-curve editor ----

void TOrvKVA::StoreDrillPlan() {
  if (KvaAdmin == nullptr) return;
  // The plan belongs to a drill only while a score or the course panel is shown. In the media view
  // the same editor works for the clips, and its changes must not reach the drill history.
  const bool course_panel = KvaAdmin->GetActiveView() == kvaViewCourse && CoursePanel != nullptr &&
                            CoursePanel->isVisible();
  if (ShowsScore() || course_panel) KvaAdmin->GetDrillHistory()->StoreCurrentDrill();
}

// Brings the shared editor in line with the active view: sets its mode and pass length, chooses a
// drill id, then loads that drill's node from the history. It is called at every resize, so it
// returns early when the id is already loaded.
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
      // The pending drill counts only while none is open; an open drill replaces the id below.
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
      // Both ends of the loop count: from 3 to 6 gives 4 * 2 = 8 beats. Notification 125 uses the
      // same formula when the loop changes.
      SpeedCurveFrame->SetPassBeats((KvaAdmin->GetLoopTo() - KvaAdmin->GetLoopFrom() + 1) * 2);
      id = std::to_string(kSoloDrill);
      break;
    case kvaViewMedia:
      SpeedCurveFrame->SetNoDrillMode(false);
      if (MediaTrainer) MediaTrainer->AttachSpeedCurve(SpeedCurveFrame);
      // The media page fills the editor itself, so nothing is read from the drill history.
      return;
    default:
      break;
  }
  // A hidden editor is not loaded, except in the drill and solo views, where ShowVisibleParts
  // shows it later in the same refresh. For the course view the editor must therefore be visible
  // before this method is called.
  if (SpeedCurveFrame->isHidden() && KvaAdmin->GetActiveView() != kvaViewDrills &&
      KvaAdmin->GetActiveView() != kvaViewSolo)
    return;
  // Loading the same drill again would replace what the editor holds with the stored node.
  if (SpeedCurveFrame->GetDrillId() == id) return;
  // Only a four-digit id names a stored drill. The test also covers the empty id of a drill view
  // with nothing open, and makes the reads of id[0] and id[1] below valid.
  const bool four_digits = id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) {
                             return c >= '0' && c <= '9';
                           });
  if (!four_digits) {
    SpeedCurveFrame->LoadFromNode(nullptr, 1);
    return;
  }
  TXMLNode* node = KvaAdmin->GetDrillHistory()->AddRecent(id);
  SpeedCurveFrame->LoadFromNode(node, 1);
  int low = 0;
  int high = 0;
  // The second digit gives the speed class, with 6 counted as class 5: "3214" belongs to class 2
  // and "3601" to class 5. Other ids keep the range 0 to 0.
  if (id[0] == '3' && id[1] >= '1' && id[1] <= '6') {
    const int speed_class = id[1] == '6' ? 5 : id[1] - '0';
    const std::string stored = KvaAdmin->GetProfile()->GetStoredProfile(speed_class);
    const size_t comma = stored.find(',');
    // The stored text has the form "M80,120", which gives low 80 and high 120. The comma must
    // stand at position 3 or later, so the first number needs at least two characters; "M5,90"
    // leaves both at 0.
    if (stored.size() > 3 && stored[0] == 'M' && comma != std::string::npos && comma >= 3 &&
        comma + 1 < stored.size()) {
      low = ReadDecimal(stored.substr(1, comma - 1)).value_or(0);
      high = ReadDecimal(stored.substr(comma + 1, 10)).value_or(0);
    }
  }
  SpeedCurveFrame->SetBarRange(low, high, true);
  if (KvaAdmin->GetActiveView() == kvaViewCourse && node != nullptr && node->GetAttr("u") != "1") {
    // The course's own values: one pass on the curve, or four beats in.
    const std::pair<TCustomNumberSpinner*, int> values[] = {
        {SpeedCurveFrame->ns1, 0},  {SpeedCurveFrame->ns2, 0},  {SpeedCurveFrame->ns3, 1},
        {SpeedCurveFrame->ns1m, 4}, {SpeedCurveFrame->ns2m, 2}, {SpeedCurveFrame->ns3m, 0}};
    for (const auto& [spinner, value] : values) spinner->SetNumber(value);
    // The values go into the node first, then the history stores the drill, so that the next load
    // finds them.
    SpeedCurveFrame->SaveToNode(true);
    KvaAdmin->GetDrillHistory()->StoreCurrentDrill();
  }
}

// Moves the one editor between the side bar and a panel beside the course page, which is made at
// first need. It shows the panel only for course pages that carry option '1'. On any other page or
// view the editor goes back to the side bar.
void TOrvKVA::UpdateCoursePanel() {
  if (KvaAdmin == nullptr || SpeedCurveFrame == nullptr || htmlView() == nullptr) return;
  const bool wanted = KvaAdmin->GetActiveView() == kvaViewCourse && KvaAdmin->HasPageOption('1');
  if (wanted) {
    QWidget* host = htmlView()->parentWidget();
    if (CoursePanel == nullptr) {
      CoursePanel = new QWidget(host);
      CoursePanel->setObjectName(QStringLiteral("CoursePanel"));
      CoursePanel->setVisible(false);
      CoursePanel->setAutoFillBackground(true);
      SetAlign(CoursePanel, TAlign::alLeft);
    }
    // The page shows the drill's first bar, but it was written before the
    // drill was loaded the first time: write it again once the drill is there.
    const bool drill_shown =
        KvaTune != nullptr && KvaTune->TuneID == kFingeringDrill && KvaTune->BarCount > 0;
    // The test above must be taken before this call, which puts the fingering drill into KvaTune.
    KvaAdmin->LoadFingeringDrill();
    if (!drill_shown) PostReload(true);
    if (SpeedCurveFrame->parentWidget() != CoursePanel) SpeedCurveFrame->setParent(CoursePanel);
    // In Qt a change of parent hides the widget and resets its position, so it is placed and shown
    // again after the move.
    SpeedCurveFrame->move(10, 10);
    SpeedCurveFrame->setVisible(true);
    // The editor is visible by now, which matters: LoadDrill skips a hidden editor in the course
    // view.
    if (SpeedCurveFrame->GetDrillId() != std::to_string(kFingeringDrill)) LoadDrill();
    SpeedCurveFrame->WriteToData();
    SpeedCurveFrame->UpdateControls(true);
    // Ten pixels on either side of the editor, matching its position at x 10.
    CoursePanel->setFixedWidth(SpeedCurveFrame->width() + 20);
    QPalette palette = CoursePanel->palette();
    palette.setColor(QPalette::Window, ToQColor(SchemePanelBackground));
    CoursePanel->setPalette(palette);
    CoursePanel->setVisible(true);
    return;
  }
  if (CoursePanel != nullptr && CoursePanel->isVisible()) CoursePanel->setVisible(false);
  if (SpeedCurveFrame->parentWidget() == CoursePanel && CoursePanel != nullptr) {
    // The editor returns to the side bar hidden. ShowVisibleParts, which FullRefresh runs after
    // this method, decides whether the new view shows it.
    SpeedCurveFrame->setVisible(false);
    SpeedCurveFrame->setParent(pnlSideBar);
    ArrangeSpeedCurve();
  }
}

// ---- the playback display ----

HtmlView* TOrvKVA::ActivePageView() {
  // The solo view has a page of its own; the other views share the main one.
  if (KvaAdmin != nullptr && KvaAdmin->GetActiveView() == kvaViewSolo) return SoloView;
  return htmlView();
}

// Acts on a text marker from the running sequence: neck marks, the end, or a point on the speed
// curve. It returns true when the marker was one of these, even if the widget concerned does not
// exist, and false for any other marker.
bool TOrvKVA::HandleSequenceCommand(const std::string& marker, std::int64_t) {
  if (marker.find(":axe=") != std::string::npos) {
    if (AxeView == nullptr) return true;
    if (marker.find("axe=0") != std::string::npos) {
      AxeView->ClearMarks("", false);
    } else {
      std::string marks = marker.substr(marker.find('=') + 1, 1000);
      // Works on the local copy in place, so it must come before the marks are handed to the neck.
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
    // Cut to start at the key, so that ReadPoint finds this key's "=" and not an earlier one in
    // the marker.
    const std::string rest = marker.substr(marker.find("speed_curve_x="));
    const int point = ReadPoint(rest);
    // A marker without a number leaves the cursor where it is.
    if (SpeedCurveFrame != nullptr && point >= 0) SpeedCurveFrame->SetCurrentX(point, 0);
    return true;
  }
  return false;
}

// Places the bar highlight and the count-in number over the score and scrolls the bar's row into
// view. Bars are passed counting from 1; 0 also means the first bar, -1 means the tune's starting
// bar, and anything lower hides both marks. With show false and a cue above 0 only the number
// appears.
void TOrvKVA::ShowBarHighlight(int bar, int cue, bool show) {
  if (KvaAdmin == nullptr || KvaTune == nullptr) return;
  if (!ShowsScore()) return;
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
  // From here on the bar counts from 0. A hiding call with -2 also becomes the starting bar, so
  // the scrolling below brings the page back to where playback begins.
  if (bar > 0) {
    bar -= 1;
  } else if (bar < 0) {
    bar = KvaTune->BarFrom;
  }
  const int line_size = KvaTune->BarsPerRow();
  const int bar_height = KvaTune->GetBarHeight();
  // With 4 bars per row, rows 120 high and a margin of 10, bar index 9 is in row 9 / 4 = 2 and its
  // top is 2 * 120 + 10 = 250.
  const int line_top = (bar / line_size) * bar_height + page->MarginHeight();
  const int scroll = page->VScrollPos();
  const int visible = page->viewport() != nullptr ? page->viewport()->height() : page->height();
  // The page stays still while the whole row is in view; otherwise the row moves to the top, as
  // far as the scroll range allows.
  if (line_top < scroll || line_top + bar_height > scroll + visible)
    page->SetVScrollPos(std::clamp(line_top, 0, std::max(0, page->VScrollMax())));
  if (show || cue > 0) {
    // A bar outside the tune has no width to ask for, so both marks are hidden.
    if (bar < 0 || bar > KvaTune->BarCount - 1) {
      pnlCue->setVisible(false);
      pnlHiBar->setVisible(false);
    } else {
      int x = page->MarginWidth() + KvaStripWidth;
      // Adds the widths of the bars to the left in the same row. For index 10 with 4 per row the
      // sum starts at 10 - 2 = 8 and takes bars 8 and 9.
      for (int i = bar - bar % line_size; i < bar; ++i) x += KvaTune->GetBarWidth(i);
      // The scroll position is read again because the page may just have moved.
      const int y = line_top - page->VScrollPos();
      QWidget* parent = page->parentWidget();
      if (show) {
        // The marks are siblings of the page they lie on, and a change of parent hides them, so
        // setVisible and raise follow.
        if (pnlHiBar->parentWidget() != parent) pnlHiBar->setParent(parent);
        pnlHiBar->setGeometry(page->x() + x, page->y() + y + bar_height - pnlHiBar->height(),
                              KvaTune->GetBarWidth(bar), pnlHiBar->height());
        pnlHiBar->setVisible(true);
        pnlHiBar->raise();
      }
      if (cue > 0) {
        if (pnlCue->parentWidget() != parent) pnlCue->setParent(parent);
        // The square follows the height of the label's font, so the number fits at larger text
        // sizes too.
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
  const auto set = [](QWidget* widget, bool visible) {
    if (widget != nullptr) widget->setVisible(visible);
  };
  QWidget* media = MediaTrainer ? MediaTrainer->Widget() : nullptr;
  const bool chart = view == kvaViewProfile && KvaAdmin->GetProfile()->NoProfileChosen();
  // The focus is noted before any part is hidden, because Qt takes it away from a widget that
  // disappears; PassProfileKeys restores it at the end.
  QWidget* const keys = ProfileKeys();
  switch (view) {
    case kvaViewCourse:
    case kvaViewProfile:
    case kvaViewDrills:
    case kvaViewSolo:
    case kvaViewMedia:
      set(htmlView(),
          view == kvaViewCourse || view == kvaViewDrills || (view == kvaViewProfile && !chart));
      set(SoloView, view == kvaViewSolo);
      set(ItemGrid(), view == kvaViewCourse);
      ShowProgressChart(chart);
      set(media, view == kvaViewMedia);
      break;
    default:
      break;
  }
  // The editor is handled apart from the pages: it appears in the drill, solo and media views, in
  // the course view only with its panel, and otherwise stays hidden.
  switch (view) {
    case kvaViewCourse:
      set(SpeedCurveFrame, CoursePanel != nullptr && CoursePanel->isVisible());
      break;
    case kvaViewDrills:
    case kvaViewSolo:
      set(SpeedCurveFrame, true);
      SpeedCurveFrame->UpdateControls(true);
      break;
    case kvaViewMedia:
      set(SpeedCurveFrame, true);
      MediaTrainer->AttachSpeedCurve(SpeedCurveFrame);
      break;
    default:
      set(SpeedCurveFrame, false);
      break;
  }
  if (chart) ProgressChart->update();
  PassProfileKeys(keys);
}

// Tells which of the two widgets of the profile view holds the keyboard, or null when the focus is
// elsewhere.
QWidget* TOrvKVA::ProfileKeys() {
  if (ProgressChart != nullptr && ProgressChart->hasFocus()) return ProgressChart;
  if (htmlView() != nullptr && htmlView()->hasFocus()) return htmlView();
  return nullptr;
}

// Hands the keyboard to whichever of chart and page is now shown. With null it does nothing, so a
// refresh never pulls the focus from the toolbar or the side bar.
void TOrvKVA::PassProfileKeys(QWidget* had) {
  if (had == nullptr || ProgressChart == nullptr) return;
  QWidget* shown = ProgressChart->isVisible() ? static_cast<QWidget*>(ProgressChart) : htmlView();
  if (shown != nullptr && shown->isVisible() && !shown->hasFocus())
    shown->setFocus(Qt::OtherFocusReason);
}

void TOrvKVA::ShowProgressChart(bool show) {
  if (ProgressChart == nullptr) return;
  ProgressChart->setVisible(show);
  ProfileScroll->setVisible(show);
  // Its height follows words that changed while it was hidden (a language
  // chosen meanwhile): a hidden widget's size change reaches no scroll area.
  if (show) ProgressChart->updateGeometry();
}

// Brings all parts in line with the active view without writing the page again. UpdateCoursePanel
// must run before ShowVisibleParts, which shows the editor in the course view only if the panel is
// visible.
void TOrvKVA::FullRefresh() {
  if (KvaAdmin == nullptr) return;
  LoadDrill();
  MarkActiveView();
  UpdateCoursePanel();
  UpdateNeckVisibility();
  ShowVisibleParts(KvaAdmin->GetActiveView());
  UpdateButtons();
  FrameResized();
}

// Writes the active page again and, for codes 123 and 124, puts the highlight back on it. The
// counter makes a reload that is triggered while the page is being written return at once; it also
// holds back notification 6 and FitScoreToPage.
void TOrvKVA::ReloadInsideCounter(int64_t code) {
  if (ReentryCount > 0) return;
  ++ReentryCount;
  if (KvaAdmin != nullptr && KvaAdmin->GetActiveView() == kvaViewSolo)
    RenderPage(SoloView, code == 121 ? kLoadKeepScroll : 0);
  else
    LoadHVKeepScroll(code == 121);
  if (code == 123 && KvaAdmin != nullptr && KvaAdmin->CurrentBar >= 0)
    ShowBarHighlight(KvaAdmin->CurrentBar, 0, true);
  // Unlike 123 this passes on a negative current bar, so -1 marks the tune's starting bar, and it
  // shows the count-in number as well.
  if (code == 124 && KvaAdmin != nullptr)
    ShowBarHighlight(KvaAdmin->CurrentBar, KvaAdmin->CueCount, true);
  --ReentryCount;
}

// Central dispatch for the course's notifications. A code with its own case gets a narrow update,
// and any other code is answered with a full refresh, so a new code that is sent often needs a
// case of its own.
int64_t TOrvKVA::Notify(QObject* sender, int64_t value, int64_t code) {
  if (KvaAdmin == nullptr) return TOrvModule::Notify(sender, value, code);
  // This pair of code and value switches the neck of the media view on or off.
  if (code == 1570 && value == 1120) {
    KvaAdmin->ToggleMediaTrainerAxe();
    UpdateNeckVisibility();
    return 0;
  }
  switch (code) {
    case 101:
      if (ProgressChart == nullptr) break;
      if (KvaAdmin->GetActiveView() == kvaViewProfile) {
        const bool chart = KvaAdmin->GetProfile()->NoProfileChosen();
        QWidget* const keys = ProfileKeys();
        ShowProgressChart(chart);
        htmlView()->setVisible(!chart);
        if (chart) ProgressChart->update();
        PassProfileKeys(keys);
      } else {
        ShowProgressChart(false);
      }
      break;
    case 105:
      if (SettingsFrame != nullptr) SettingsFrame->UpdateFromControls();
      break;
    case 110:
      if (MediaTrainer) MediaTrainer->PlaySpeedCurve();
      break;
    case 2130:
      UpdateCoursePanel();
      break;
    case 6:
      if (ReentryCount == 0) {
        ++ReentryCount;
        PostReload(false);
        --ReentryCount;
      }
      break;
    case 103:
    case 104:
      // Once a drill is open the pending one has served its purpose; left in place it would come
      // back when the drill is closed.
      if (KvaAdmin->DrillId > 0) PendingDrill.clear();
      LoadDrill();
      break;
    case 106:
      LoadDrill();
      MarkActiveView();
      break;
    case kKvaRefreshButtons:
      UpdateButtons();
      break;
    case 108:
      if (SpeedCurveFrame != nullptr) SpeedCurveFrame->update();
      break;
    // The display side of stopping: cursor, test notes, neck marks, sound, buttons and highlight.
    // Stop sends this code itself, so this case must not call Stop.
    case 109:
      if (SpeedCurveFrame != nullptr) SpeedCurveFrame->SetCurrentX(-1, -1);
      StopKvaTestNotes();
      if (AxeView != nullptr) AxeView->ClearMarks("", false);
      StopCourseSound();
      UpdateButtons();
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
    default:
      FullRefresh();
      break;
  }
  return 0;
}

int64_t TOrvKVA::HandleMessage(int64_t param, int64_t code) {
  if (code == kKvaRefreshButtons) {
    UpdateButtons();
    return 0;
  }
  return TOrvModule::HandleMessage(param, code);
}

// ---- the frame's hooks ----

void TOrvKVA::RenderPage(HtmlView* viewer, int flags) {
  // In the solo view the viewer passed in is replaced, so callers that hand over the main page
  // still write the right one.
  if (KvaAdmin != nullptr && KvaAdmin->GetActiveView() == kvaViewSolo) viewer = SoloView;
  // Set before the page is written, since the layout of the score depends on it.
  if (KvaAdmin != nullptr && viewer != nullptr) KvaAdmin->ScoreRoom = ScoreRoomOf(viewer);
  TOrvModule::RenderPage(viewer, flags);
}

// The drill view with a drill open and the solo view show a score.
bool TOrvKVA::ShowsScore() {
  const int view = KvaAdmin->GetActiveView();
  return view == kvaViewSolo || (view == kvaViewDrills && KvaAdmin->DrillId > 0);
}

// A drill's rows hold fewer bars where the page is too narrow for them, so
// that the score never needs sideways scrolling; the page is written again
// only when its layout changes.
void TOrvKVA::FitScoreToPage() {
  // Cleared first, also for the early returns below, so that the next change of width can queue a
  // new fit.
  ScoreFitPending = false;
  if (KvaAdmin == nullptr || KvaTune == nullptr || ReentryCount > 0) return;
  HtmlView* page = ActivePageView();
  if (page == nullptr || !page->isVisible()) return;
  KvaAdmin->ScoreRoom = ScoreRoomOf(page);
  if (!ShowsScore() || KvaAdmin->FittingScoreLayout() == KvaAdmin->ShownScoreLayout) return;
  // Noted before the reload, so that a highlight shown until now can be placed by the new layout.
  const bool highlighted = pnlHiBar->isVisible();
  ReloadInsideCounter(121);
  if (highlighted && KvaAdmin->CurrentBar >= 0) ShowBarHighlight(KvaAdmin->CurrentBar, 0, true);
}

// Watches the editor for changes that affect the side bar's height, and the two pages for a new
// width. It only observes: each event goes on to the base class.
bool TOrvKVA::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SpeedCurveFrame) {
    const QEvent::Type type = event->type();
    // The two ToParent events also come while an ancestor is hidden, which agrees with the
    // isHidden test in FitSideBarToEditor.
    if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::ShowToParent ||
        type == QEvent::HideToParent || type == QEvent::ParentChange)
      FitSideBarToEditor();
    return TOrvModule::eventFilter(watched, event);
  }
  if (event->type() == QEvent::Resize && !ScoreFitPending) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    if (resize->size().width() != resize->oldSize().width()) {
      ScoreFitPending = true;
      // Waits for the event loop, so a series of resizes leads to one fit at the final width. With
      // the module as context the call is dropped if the module is destroyed first.
      QTimer::singleShot(0, this, &TOrvKVA::FitScoreToPage);
    }
  }
  return TOrvModule::eventFilter(watched, event);
}

bool TOrvKVA::CanScrollPages() {
  return KvaAdmin != nullptr && KvaAdmin->GetActiveView() == kvaViewCourse;
}

void TOrvKVA::Activate() {
  TOrvModule::Activate();
  ApplyMediaVolume();
}

// A page that is left keeps no timer running: playback stops, the settings
// panel closes, a turned media knob takes effect and the volumes are saved.
void TOrvKVA::Deactivate() {
  TOrvModule::Deactivate();
  HideSettings();
  // A volume change still waiting for its timer is applied now.
  if (MediaVolumeDue != 0) ApplyMediaVolume();
  if (KvaAdmin != nullptr) KvaAdmin->RestTimer();
}

// The queued bar and count-in go with the playback, and the synthesiser's
// marker timer with them. A synthesiser that another course drives with its
// own markers is left alone.
void TOrvKVA::StopCourseSound() {
  TCourseSynth* synth = KvaAdmin != nullptr ? KvaAdmin->GetSynth() : nullptr;
  if (synth == nullptr) return;
  const bool ours = KvaAdmin->Player && KvaAdmin->Player->HoldsSynthMarkers();
  if (ours || !synth->MarkerHandlerInstalled()) synth->Stop();
}

bool TOrvKVA::Stop() {
  const bool stopped = KvaAdmin != nullptr && KvaAdmin->Stop();
  // Both stops run before their results are combined; joined in one expression, a stopped course
  // would skip the media player. The method returns true when either of them had something to
  // stop.
  const bool media = MediaTrainer && MediaTrainer->StopPlayback(false);
  Notify(this, 0, 109);
  ShowBarHighlight(-2, 0, false);
  return media || stopped;
}

void TOrvKVA::TabOpened() {
  TOrvModule::TabOpened();
  if (KvaAdmin == nullptr) return;
  // The raised counter holds back nested page reloads while the grid row and the view are being
  // set.
  ++ReentryCount;
  if (TFrameItemGrid* grid = ItemGrid()) grid->SelectRow(KvaAdmin->GetCoursePage());
  SwitchView(KvaAdmin->GetActiveView(), true);
  --ReentryCount;
  FrameResized();
}

void TOrvKVA::showEvent(QShowEvent* event) {
  TOrvModule::showEvent(event);
  // Spontaneous events come from the window system, for instance when a minimised window returns,
  // and bring no new layout.
  if (!event->spontaneous()) FrameResized();
}

void TOrvKVA::ApplyTheme() {
  TOrvModule::ApplyTheme();
  UpdateKvaPageColors();
  if (CoursePanel != nullptr) {
    QPalette palette = CoursePanel->palette();
    palette.setColor(QPalette::Window, ToQColor(SchemePanelBackground));
    CoursePanel->setPalette(palette);
  }
  ApplyNeckColors();
  // The chart's cached pictures hold the old theme's colours.
  if (ProgressChart != nullptr) ProgressChart->FreeCachedImages();
}

// After a sync: the course's synced data and histories are read again, and
// every view shows them: the settings panel, the profile's chart is filled anew from the merged
// results and drawn again, the page is built again.
bool TOrvKVA::ReloadData() {
  if (KvaAdmin == nullptr) return false;
  // The synced file is read first, so that the profile and the drill history below reload from its
  // new contents.
  if (KvaAdmin->SyncData && !KvaAdmin->SyncData->FileName.empty())
    KvaAdmin->SyncData->Open(KvaAdmin->SyncData->FileName, false);
  if (KvaAdmin->Profile) {
    KvaAdmin->Profile->Reload("");
    KvaAdmin->Profile->GetCurrentProfile();
  }
  if (KvaAdmin->DrillHistory) KvaAdmin->DrillHistory->Reload("");
  if (ProgressChart != nullptr) ProgressChart->FreeCachedImages();
  // The settings panel shows what the sync brought: a later change in it
  // stores every control, so a stale one would write the old choice back.
  if (SettingsFrame != nullptr) SettingsFrame->ShowStoredSettings();
  // This updates the parts around the page but does not write the page itself.
  FullRefresh();
  ReloadInsideCounter(121);  // the page again, at its scroll position
  return true;
}

bool TOrvKVA::IsPlaying() {
  return (KvaAdmin != nullptr && KvaAdmin->IsRunning()) ||
         (MediaTrainer && MediaTrainer->ClipEditorPlays());
}

// Registers the factory under the module's name; an instance is made only when a tab asks for one.
void RegisterKvaModule() {
  RegisterModuleClass(
      "KVA", [](TTabInfo* tab_info) { return TOrvModule::CreateForTab<TOrvKVA>(tab_info); });
}

}  // namespace orv
