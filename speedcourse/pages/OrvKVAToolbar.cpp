// The speed course module's control side: the toolbar with the course
// title, the view and playback buttons, the mixer knobs and the settings
// gear; the keys of the course; clicks on the solo score's bars; the drill
// preview under the pointer; the demo charts in pages and the snapshot of
// the progress chart.

#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "drawing/CompressedImageList.h"
#include "drawing/FocusMark.h"
#include "drawing/ImageLists.h"
#include "drawing/Painter.h"
#include "drawing/PictureHelpers.h"
#include "drawing/VolumeKnob.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/ui/Shell.h"
#include "instruments/Axe.h"
#include "platform/AudioOutput.h"
#include "platform/KeyCodes.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/FontSizes.h"
#include "shell/ModuleHelpers.h"
#include "shell/TabOrder.h"
#include "shell/Theme.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/pages/AudioSpeedCurveFrame.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/pages/KvaProgress.h"
#include "speedcourse/pages/KvaSettingsFrame.h"
#include "speedcourse/pages/MediaList.h"
#include "speedcourse/pages/OrvKVA.h"
#include "speedcourse/pages/SpeedCurveFrame.h"

namespace orv {

namespace {

constexpr TColor kSideBarColor = 0x0000D4;
constexpr int kToolbarHeight = 64;
constexpr int kButtonWidth = 90;
constexpr int kGlyphSize = 28;
constexpr int kKnobWidth = 50;
constexpr int kKnobHeight = 56;
constexpr int kKnobGap = 8;
constexpr int kSettingsWidth = 500;
constexpr int64_t kMediaVolumeDelay = 50;
// The panel's controls at 80 % of the application's font size.
constexpr int kSettingsFontPercent = 80;

// Key numbers the course reacts to.
constexpr int kKeyF2 = 113;
constexpr int kKeyF4 = 115;
constexpr int kKeyF5 = 116;
constexpr int kKeyF7 = 118;
constexpr int kKeyF8 = 119;
constexpr int kKeyF10 = 121;

// Toolbar codes of the playback buttons.
constexpr int kCodePlay = 15;
constexpr int kCodeStop = 16;
constexpr int kCodeHold = 17;
constexpr int kCodeNext = 18;

int CodeOf(const QWidget* item) {
  return item->property("tag").toInt();
}

void SetTextColor(QWidget* item, const QColor& color) {
  QPalette palette = item->palette();
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::WindowText, color);
  item->setPalette(palette);
}

// The bar's background and caption colours of the current scheme.
void SetBarColors(QWidget* item) {
  QPalette palette = item->palette();
  palette.setColor(QPalette::Button, ToQColor(SchemeBackground));
  palette.setColor(QPalette::Window, ToQColor(SchemeBackground));
  item->setPalette(palette);
  SetTextColor(item, ToQColor(SchemeText));
}

bool VisibleAndEnabled(const QToolButton* button) {
  return button != nullptr && !button->isHidden() && button->isEnabled();
}

// The bar number of a score picture source: up to three characters after
// "Bar:", cut before the first ";"; empty when there is no ";" after it.
std::string BarNumberOf(const std::string& src) {
  const size_t at = src.find("Bar:");
  if (at == std::string::npos) return {};
  const std::string rest = src.substr(at + 4);
  const size_t semicolon = rest.find(';');
  if (semicolon == std::string::npos) return {};
  std::string number = rest.substr(0, std::min<size_t>(3, semicolon));
  if (number.empty() ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  return number;
}

// The drill id a drill-menu link carries, or empty.
std::string PreviewDrillOf(const std::string& link) {
  static const std::string kPrefix = "kva:drills.Drill:";
  const size_t at = link.find(kPrefix);
  if (at == std::string::npos) return {};
  const std::string id = link.substr(at + kPrefix.size(), 4);
  if (id.size() != 4 ||
      !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  if (id[1] < '1' || id[1] > '6') return {};
  return id;
}

// Folder + Stem + ".png", or with "-2", "-3" ... before ".png" when taken.
std::string FreePngName(const std::string& folder, const std::string& stem) {
  std::string name = folder + stem + ".png";
  for (int n = 2; std::filesystem::exists(name); ++n)
    name = folder + stem + "-" + std::to_string(n) + ".png";
  return name;
}

// The width of each toolbar button when Room pixels are free for the five
// view buttons, the separator and the two playback places: the full width
// when it fits, else an equal share, no narrower than the glyph and a margin.
constexpr int kToolbarSlots = 7;
constexpr int kSeparatorWidth = 13;
constexpr int kMinButtonWidth = kGlyphSize + 20;
constexpr int kMinLogoWidth = 90;

// Every caption of the toolbar in one size.
void SetCaptionPoints(const std::vector<QWidget*>& items, int points) {
  for (QWidget* item : items) {
    auto* button = qobject_cast<QToolButton*>(item);
    if (button == nullptr) continue;
    QFont font = button->font();
    font.setPointSize(points);
    if (button->font() != font) button->setFont(font);
  }
}

// The width a button needs for its caption at Points.
int CaptionWidth(const QToolButton* button, int points) {
  constexpr int kCaptionFrame = 8;
  QFont font = button->font();
  font.setPointSize(points);
  return QFontMetrics(font).horizontalAdvance(button->text()) + kCaptionFrame;
}

// The height of one row of buttons: the glyph and one line of caption.
int ToolbarRowHeight(const QFont& caption) {
  constexpr int kRowFrame = 8;
  return std::max(kToolbarHeight, kGlyphSize + QFontMetrics(caption).lineSpacing() + kRowFrame);
}

// A mixer knob whose caption stands in Caption's font below its face, the
// knob as tall as a row of buttons holds and as wide as its caption needs.
void SizeKnob(TVolumeKnob* knob, const QFont& caption) {
  if (knob == nullptr) return;
  knob->FitCaption(caption, std::max(kKnobHeight, ToolbarRowHeight(caption) - 8), kKnobWidth);
}

int ToolbarButtonWidth(int room) {
  return std::clamp((room - kSeparatorWidth) / kToolbarSlots, kMinButtonWidth, kButtonWidth);
}

// Below the window's minimum size the logo gives up width before a button
// slides under the knobs.
int ToolbarLogoWidth(int side_bar_width, int room) {
  const int needed = kSeparatorWidth + kToolbarSlots * kMinButtonWidth;
  return std::clamp(side_bar_width - std::max(0, needed - room), kMinLogoWidth, side_bar_width);
}

// The caption size and the items' widths of the toolbar: the text size when
// the buttons fit in one row, else smaller down to the floor that follows the
// text size. A button is as wide as its caption and no narrower than its
// share of the room; the two buttons of one place share the wider width.
struct ToolbarPlan {
  int points = 0;
  std::vector<int> widths;
  int row_width = 0;
};

ToolbarPlan PlanAt(const std::vector<QWidget*>& items, int share, int points) {
  ToolbarPlan plan;
  plan.points = points;
  plan.widths.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const auto* button = qobject_cast<const QToolButton*>(items[i]);
    plan.widths[i] =
        button != nullptr ? std::max(share, CaptionWidth(button, points)) : items[i]->width();
  }
  // Play and Stop share one place, and so do Hold and Next: the pair is
  // placed as the item that follows the first of it.
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    if (!items[i]->property("sharesPlace").toBool()) continue;
    plan.widths[i] = plan.widths[i + 1] = std::max(plan.widths[i], plan.widths[i + 1]);
  }
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i]->property("sharesPlace").toBool()) plan.row_width += plan.widths[i];
  return plan;
}

ToolbarPlan PlanToolbar(const std::vector<QWidget*>& items, int room, int text_points) {
  const int share = ToolbarButtonWidth(room);
  const int floor = std::min(text_points, CaptionFloorSize(text_points));
  for (int points = text_points; points > floor; --points) {
    ToolbarPlan plan = PlanAt(items, share, points);
    if (plan.row_width <= room) return plan;
  }
  ToolbarPlan plan = PlanAt(items, share, floor);
  for (int& width : plan.widths) width = std::min(width, std::max(share, room));
  return plan;
}

}  // namespace

// ---- building the toolbar ----

QToolButton* TOrvKVA::AddButton(int code, int glyph) {
  // The bar's colours hide the style's focus mark: it draws its own.
  auto* button = new TFocusMarkedToolButton(pnlButtons);
  button->setProperty("tag", code);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  if (TCompressedImageList* png = FindImageList("png_128"); png != nullptr) {
    const QImage picture = png->Picture(glyph);
    if (!picture.isNull())
      button->setIcon(QIcon(QPixmap::fromImage(
          picture.scaled(kGlyphSize, kGlyphSize, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
  }
  button->setIconSize(QSize(kGlyphSize, kGlyphSize));
  button->setAutoRaise(true);
  button->setAutoFillBackground(true);
  SetBarColors(button);
  button->resize(kButtonWidth, kToolbarHeight);
  QObject::connect(button, &QToolButton::clicked, this, [this, button] { BtnClick(button); });
  return button;
}

void TOrvKVA::CreateToolbar() {
  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  pnlButtons->setFixedHeight(kToolbarHeight);
  pnlButtons->move(0, 0);
  SetBarColors(pnlButtons);
  pnlButtons->setAutoFillBackground(true);
  SetAlign(pnlButtons, TAlign::alTop);
  // A new text size may make a caption too wide for its button.
  SetFontSizeRule(
      {}, pnlButtons, kFontKeyIdentity, [this](QWidget*) { PlaceToolbar(); }, 0, 0,
      [](int size) { return size; });

  auto* logo = new TPaintBox(pnlButtons);
  logo->setObjectName(QStringLiteral("pbLogo"));
  logo->setGeometry(0, 0, 272, kToolbarHeight);
  logo->OnPaint = [logo](QPainter& canvas) {
    canvas.fillRect(logo->rect(), ToQColor(kSideBarColor));
    const QString title = QStringLiteral("Kvastren");
    QFont font = logo->font();
    font.setBold(true);
    // The size is found once and kept with the box.
    int size = logo->property("tag").toInt();
    if (size <= 0) {
      for (size = 60; size > 2; size -= 2) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(title) < logo->width() * 0.9 &&
            metrics.height() < logo->height() * 0.9)
          break;
      }
      logo->setProperty("tag", size);
    }
    font.setPixelSize(size);
    canvas.setFont(font);
    canvas.setPen(Qt::white);
    canvas.drawText(logo->rect(), Qt::AlignCenter, title);
  };
  pbLogo = logo;

  btnCourse = AddButton(kvaViewCourse, 0);
  btnProfile = AddButton(kvaViewProfile, 29);
  btnDrills = AddButton(kvaViewDrills, 30);
  btnSolo = AddButton(kvaViewSolo, 31);
  btnASC = AddButton(kvaViewMedia, 32);
  auto* separator = new TPaintBox(pnlButtons);
  separator->resize(13, kToolbarHeight);
  separator->OnPaint = [this, separator](QPainter& canvas) {
    canvas.fillRect(separator->rect(), pnlButtons->palette().window());
    const int x = separator->width() / 2;
    const int y = separator->height() / 2;
    canvas.setPen(QColor(0x80, 0x80, 0x80));
    canvas.drawLine(x, y - 8, x, y + 8);
  };
  Sep1 = separator;
  btnPlay = AddButton(kCodePlay, 19);
  btnStop = AddButton(kCodeStop, 26);
  btnHold = AddButton(kCodeHold, 24);
  btnNext = AddButton(kCodeNext, 23);

  ActiveDot = new QWidget(pnlButtons);
  ActiveDot->resize(37, 2);
  QPalette dot = ActiveDot->palette();
  dot.setColor(QPalette::Window, ToQColor(kSideBarColor));
  ActiveDot->setPalette(dot);
  ActiveDot->setAutoFillBackground(true);

  // Its red hides the style's focus mark: it draws its own.
  btnSettings = new TFocusMarkedToolButton(pnlButtons);
  btnSettings->setObjectName(QStringLiteral("btnSettings"));
  btnSettings->setCheckable(true);
  btnSettings->setAutoRaise(true);
  btnSettings->resize(43, 41);
  btnSettings->setAutoFillBackground(true);
  QPalette gear = btnSettings->palette();
  gear.setColor(QPalette::Button, ToQColor(kSideBarColor));
  gear.setColor(QPalette::Window, ToQColor(kSideBarColor));
  btnSettings->setPalette(gear);
  QObject::connect(btnSettings, &QToolButton::clicked, this, [this] { btnSettingsClick(); });
  LayoutToolbar();
}

void TOrvKVA::LayoutToolbar() {
  ToolbarItems.clear();
  int x = pbLogo->x() + pbLogo->width() + 1;
  for (QWidget* item :
       std::initializer_list<QWidget*>{btnCourse, btnProfile, btnDrills, btnSolo, btnASC, Sep1,
                                       btnPlay, btnStop, btnHold, btnNext}) {
    item->move(x, 0);
    // Play and Stop share one place, and so do Hold and Next.
    item->setProperty("sharesPlace", item == btnPlay || item == btnHold);
    if (item != btnPlay && item != btnHold) x += item->width();
    ToolbarItems.push_back(item);
  }
}

void TOrvKVA::PlaceToolbar() {
  if (pbLogo == nullptr) return;
  // The gear and the knobs keep the right end; the buttons share what is
  // left between them and the logo, narrower in a narrow window.
  const int text_points = QFontInfo(pnlButtons->font()).pointSize();
  // The knobs' captions in the buttons' size: first the text size, then the
  // size the buttons' plan settles on, where the narrower knobs leave it.
  int knobs_left = PlaceMixer(text_points);
  const int side = pnlSideBar != nullptr ? pnlSideBar->width() : pbLogo->width();
  int logo = 0;
  ToolbarPlan plan;
  const auto plan_toolbar = [&] {
    const int available = knobs_left - kKnobGap - pbLogo->x();
    logo = ToolbarLogoWidth(side, available - side);
    plan = PlanToolbar(ToolbarItems, available - logo, text_points);
    // Captions at their floor that still need more room: the logo gives up
    // width before the buttons take another row.
    if (plan.row_width > available - logo) {
      logo = kMinLogoWidth;
      plan = PlanToolbar(ToolbarItems, available - logo, text_points);
      logo = std::clamp(available - plan.row_width, kMinLogoWidth, side);
    }
  };
  plan_toolbar();
  if (plan.points < text_points) {
    knobs_left = PlaceMixer(plan.points);
    plan_toolbar();
  }
  if (pbLogo->width() != logo) {
    pbLogo->resize(logo, pbLogo->height());
    pbLogo->setProperty("tag", 0);
  }
  const int left = pbLogo->x() + pbLogo->width();
  const int right = knobs_left - kKnobGap;
  SetCaptionPoints(ToolbarItems, plan.points);
  QFont caption = pnlButtons->font();
  caption.setPointSize(plan.points);
  const int row_height = ToolbarRowHeight(caption);
  // Buttons that no longer fit beside the logo go on to another row, while
  // the room holds more than one of them (a tab not laid out yet holds none).
  const int widest = *std::max_element(plan.widths.begin(), plan.widths.end());
  const bool wraps = right - left >= 2 * widest;
  int x = left;
  int y = 0;
  bool shares_place = false;
  for (size_t i = 0; i < ToolbarItems.size() && i < 20; ++i) {
    QWidget* item = ToolbarItems[i];
    if (item == nullptr) break;
    const int item_width = plan.widths[i];
    if (wraps && !shares_place && x > left && x + item_width > right) {
      x = left;
      y += row_height;
    }
    item->setGeometry(x, y, item_width, row_height);
    shares_place = item->property("sharesPlace").toBool();
    if (!shares_place) x += item_width;
  }
  const int bar_height = y + row_height;
  if (pbLogo->height() != bar_height) {
    pbLogo->resize(pbLogo->width(), bar_height);
    pbLogo->setProperty("tag", 0);
  }
  if (pnlButtons->height() != bar_height) {
    pnlButtons->setFixedHeight(bar_height);
    ArrangeAligned(this);
  }
  WalkToolbarAsItReads();
  MarkActiveView();
  // The panel keeps to the page's right edge and, where the page got
  // shorter, ends at its bottom.
  if (SettingsFrame != nullptr && SettingsFrame->isVisible()) {
    SettingsFrame->move(width() - kSettingsWidth, SettingsFrame->y());
    SettingsFrame->ArrangeSettings(1);
  }
}

void TOrvKVA::TranslatePage() {
  TOrvModule::TranslatePage();
  const std::pair<QToolButton*, std::string> captions[] = {
      {btnCourse, Translate("Course")}, {btnProfile, Translate("Profile")},
      {btnDrills, Translate("Drills")}, {btnSolo, Translate("Solo")},
      {btnASC, Translate("Media")},     {btnPlay, Translate("Play")},
      {btnStop, Translate("Stop")},     {btnHold, Translate("Hold")},
      {btnNext, Translate("Next")}};
  for (const auto& [button, caption] : captions)
    if (button != nullptr) button->setText(QString::fromStdString(caption));
  const std::pair<TVolumeKnob*, std::string> knobs[] = {{MediaKnob, Translate("Media")},
                                                        {MetronomeKnob, Translate("MM")},
                                                        {LeadKnob, Translate("Lead")}};
  for (const auto& [knob, caption] : knobs)
    if (knob != nullptr) knob->SetCaption(caption);
  if (auto* media = dynamic_cast<TfrAudioSpeedCurve*>(MediaTrainer.get())) media->TranslateTexts();
  if (SettingsFrame != nullptr) SettingsFrame->TranslateTexts();
  // The profile's instructions take as many lines as the new words need.
  if (ProgressChart != nullptr) ProgressChart->updateGeometry();
  PlaceToolbar();
}

// ---- the buttons ----

void TOrvKVA::UpdateButtons() {
  if (KvaAdmin == nullptr || btnPlay == nullptr) return;
  if (IsPlaying()) {
    btnPlay->setVisible(false);
    btnStop->setVisible(true);
    const bool held = KvaAdmin->GetActiveView() == kvaViewMedia && MediaTrainer
                          ? MediaTrainer->IsHolding()
                          : KvaAdmin->IsHolding();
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
  // The bar follows the colour scheme; a disabled button's caption is greyed,
  // still dark enough to read.
  SetBarColors(pnlButtons);
  const QColor greyed =
      ToQColor(ReadableOn(BlendColors(SchemeText, SchemeBackground, 0.25), SchemeBackground));
  for (QWidget* item : ToolbarItems) {
    SetBarColors(item);
    if (!item->isEnabled()) SetTextColor(item, greyed);
  }
}

void TOrvKVA::MarkActiveView() {
  if (KvaAdmin == nullptr || ActiveDot == nullptr) return;
  const int view = KvaAdmin->GetActiveView();
  for (QWidget* item : ToolbarItems) {
    if (item->isHidden() || CodeOf(item) != view) continue;
    ActiveDot->move(item->x() + (item->width() - ActiveDot->width()) / 2,
                    item->y() + item->height() - ActiveDot->height() - 1);
    ActiveDot->raise();
    return;
  }
}

void TOrvKVA::BtnClick(QToolButton* sender) {
  if (KvaAdmin == nullptr) return;
  // In an open drill, Drills returns to the drill menu.
  if (sender == btnDrills && KvaAdmin->CloseDrill()) return;
  HideSettings();
  switch (CodeOf(sender)) {
    case kCodePlay:
      KvaAdmin->Start();
      UpdateButtons();
      if (IsPlaying() && audio::GetOutputInfo().kind != audio::OutputKind::Device)
        SetNoticeText(lbNotice,
                      Translate("No audio output device: the exercise plays without sound."));
      break;
    case kCodeStop:
      Stop();
      break;
    case kCodeHold:
      SetHoldMode(true);
      break;
    case kCodeNext:
      SetHoldMode(false);
      break;
    default:
      SwitchView(CodeOf(sender), false);
      break;
  }
}

void TOrvKVA::SetHoldMode(bool flag) {
  if (KvaAdmin == nullptr) return;
  if (KvaAdmin->GetActiveView() == kvaViewMedia && MediaTrainer)
    MediaTrainer->SetHold(flag);
  else
    KvaAdmin->SetHold(flag);
  UpdateButtons();
  if (SpeedCurveFrame != nullptr) SpeedCurveFrame->update();
}

void TOrvKVA::SwitchView(int view, bool force) {
  if (KvaAdmin == nullptr) return;
  const int active = KvaAdmin->GetActiveView();
  // Drills clicked in an open drill returns to the menu; the tab opening
  // again (a restart) keeps the drill open.
  if (!force && view == kvaViewDrills && active == kvaViewDrills && KvaAdmin->DrillId > 3000 &&
      KvaAdmin->DrillId < 4000) {
    ++ReentryCount;
    KvaAdmin->Stop();
    KvaAdmin->CloseDrill();
    ShowBarHighlight(-2, 0, false);
    --ReentryCount;
    return;
  }
  ++ReentryCount;
  bool skip = view == active && !force;
  if (view != active && MediaTrainer) MediaTrainer->StopPlayback(true);
  if (view == kvaViewDrills && KvaAdmin->DrillId > 3000) {
    KvaAdmin->Stop();
    ShowBarHighlight(-2, 0, false);
    skip = false;
  }
  if (!skip) {
    if (view != active) SetNoticeText(lbNotice, {});
    if (view != active && htmlView() != nullptr) htmlView()->Clear();
    KvaAdmin->SetActiveView(view);
    Notify(this, 0, 0);
    PostFrameCode(kFrameReload);
    ShowBarHighlight(-2, 0, false);
  }
  --ReentryCount;
  if (view == kvaViewProfile) KvaAdmin->GetProfile()->CloseProfile();
}

// ---- the settings panel ----

void TOrvKVA::CreateSettingsPanel() {
  SettingsFrame = new TfrKvaSettings(this, KvaAdmin);
  SettingsFrame->setVisible(false);
  // The theme leaves the panel's own colours alone.
  SetThemeMode(SettingsFrame, 2);
  SettingsFrame->LoadSettings(AxeView);
  AddFontSizeRuleProc(SettingsFrame, kFontKeyIdentity, kSettingsFontPercent,
                      [panel = QPointer(SettingsFrame)](QWidget*) {
                        if (panel) panel->ArrangeSettings(1);
                      });
  // The page's links under the open panel are no stops of Tab.
  for (HtmlView* view : {SoloView, htmlView()})
    if (view != nullptr) view->SetCover(SettingsFrame);
}

void TOrvKVA::PlaceSettingsInTabChain() {
  if (btnSettings == nullptr || !(btnSettings->focusPolicy() & Qt::TabFocus)) return;
  std::vector<QWidget*> stops;
  QWidget* const start = window();
  QWidget* widget = start;
  do {
    if (SettingsFrame->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
      stops.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != nullptr && widget != start);
  QWidget* previous = btnSettings;
  for (QWidget* stop : stops) {
    QWidget::setTabOrder(previous, stop);
    previous = stop;
  }
}

void TOrvKVA::FollowStopsUnderSettings(bool shown) {
  for (const auto& [control, policy] : covered_stops_)
    if (control) control->setFocusPolicy(policy);
  covered_stops_.clear();
  if (!shown || SettingsFrame == nullptr) return;
  const QRect cover = SettingsFrame->geometry();
  for (QWidget* control : findChildren<QWidget*>()) {
    if (control == SettingsFrame || SettingsFrame->isAncestorOf(control) ||
        control->isAncestorOf(SettingsFrame))
      continue;
    if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisible()) continue;
    if (!cover.contains(QRect(control->mapTo(this, QPoint(0, 0)), control->size()))) continue;
    covered_stops_.emplace_back(control, control->focusPolicy());
    control->setFocusPolicy(Qt::NoFocus);
  }
}

void TOrvKVA::btnSettingsClick() {
  if (ReentryCount > 0) {
    btnSettings->setChecked(SettingsFrame != nullptr && SettingsFrame->isVisible());
    return;
  }
  if (SettingsFrame != nullptr && SettingsFrame->isVisible())
    HideSettings();
  else
    ShowSettings();
}

void TOrvKVA::ShowSettings() {
  if (SettingsFrame == nullptr) return;
  Stop();
  ++ReentryCount;
  TfrKvaSettings* panel = SettingsFrame;
  if (panel->parentWidget() != this) panel->setParent(this);
  const int top = (AxeView != nullptr ? AxeView->y() : kToolbarHeight) + 0 + 15;
  panel->setGeometry(width() - kSettingsWidth, top, kSettingsWidth, panel->height());
  SettingsFrame->ArrangeSettings(0);
  panel->setVisible(true);
  panel->raise();
  PlaceSettingsInTabChain();
  SettingsFrame->TouchActivity();
  if (KvaAdmin != nullptr) KvaAdmin->WakeTimer();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  SettingsFrame->ArrangeSettings(0);
  FollowStopsUnderSettings(true);
  btnSettings->setChecked(true);
  --ReentryCount;
}

void TOrvKVA::HideSettings() {
  ++ReentryCount;
  if (SettingsFrame != nullptr) SettingsFrame->setVisible(false);
  FollowStopsUnderSettings(false);
  if (btnSettings != nullptr) btnSettings->setChecked(false);
  --ReentryCount;
}

void TOrvKVA::DrawSettingsGlyph() {
  if (btnSettings == nullptr) return;
  const int side =
      static_cast<int>(std::lround(0.8 * std::min(btnSettings->width(), btnSettings->height())));
  if (side < 4) return;
  QImage glyph(side, side, QImage::Format_ARGB32_Premultiplied);
  glyph.fill(Qt::transparent);
  QPainter canvas(&glyph);
  canvas.setRenderHint(QPainter::Antialiasing);
  const double top = side / 12.0;
  const double bottom = side - side / 12.0;
  const double length = bottom - top;
  const double stroke = std::max(3.0, length / 10.0);
  canvas.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap));
  canvas.setBrush(Qt::white);
  const double centre = side / 2.0;
  const double xs[] = {centre - 0.3 * side, centre, centre + 0.3 * side};
  const double knobs[] = {0.7, 0.3, 0.6};
  for (int i = 0; i < 3; ++i) {
    canvas.drawLine(QPointF(xs[i], top), QPointF(xs[i], bottom));
    const QPointF knob(xs[i], top + knobs[i] * length);
    canvas.drawEllipse(knob, stroke * 1.1, stroke * 1.1);
  }
  canvas.end();
  btnSettings->setIcon(QIcon(QPixmap::fromImage(glyph)));
  btnSettings->setIconSize(QSize(side, side));
}

// ---- the mixer ----

void TOrvKVA::CreateMixer() {
  ++ReentryCount;
  const auto make = [this](const char* name, const std::string& caption, int volume) {
    auto* knob = new TVolumeKnob(pnlButtons);
    knob->setObjectName(QString::fromLatin1(name));
    knob->resize(kKnobWidth, kKnobHeight);
    knob->SetMarginPercent(4);
    knob->SetLabelHeightPercent(25);
    knob->SetCaption(caption);
    knob->SetMax1(100);
    knob->SetColor1(0xE0E0E0);
    knob->SetColorBorder(0x404040);
    knob->SetPosition1(volume);
    knob->OnChange = [this](TVolumeKnob* sender) { KnobChanged(sender); };
    return knob;
  };
  MediaKnob = make("MediaKnob", Translate("Media"), KvaAdmin->GetAudioVolume());
  MetronomeKnob = make("MetronomeKnob", Translate("MM"), KvaAdmin->GetMetronomeVolume());
  LeadKnob = make("LeadKnob", Translate("Lead"), KvaAdmin->GetLeadVolume());
  WalkToolbarAsItReads();
  --ReentryCount;
}

void TOrvKVA::WalkToolbarAsItReads() {
  std::vector<QWidget*> stops;
  std::vector<QWidget*> second_row;
  for (QWidget* item : ToolbarItems)
    if (item != nullptr) (item->y() == 0 ? stops : second_row).push_back(item);
  // The knobs stand right to left from the mixer's button.
  stops.insert(stops.end(), {LeadKnob, MetronomeKnob, MediaKnob, btnSettings});
  stops.insert(stops.end(), second_row.begin(), second_row.end());
  TabWalksInOrder(stops);
  if (SettingsFrame != nullptr && SettingsFrame->isVisible()) PlaceSettingsInTabChain();
}

int TOrvKVA::PlaceMixer(int caption_points) {
  int knobs_left = width();
  if (btnSettings == nullptr) return knobs_left;
  // The strip spans the module: its right edge is the module's.
  const int right = width() - 8 - 2;
  btnSettings->setGeometry(right - btnSettings->width(), 4, btnSettings->width(),
                           kToolbarHeight - 8);
  knobs_left = btnSettings->x();
  QFont caption = pnlButtons->font();
  caption.setPointSize(caption_points);
  for (TVolumeKnob* knob : {MediaKnob, MetronomeKnob, LeadKnob}) {
    if (knob == nullptr) continue;
    SizeKnob(knob, caption);
    knobs_left -= kKnobGap + knob->width();
    knob->move(knobs_left, 4);
  }
  return knobs_left;
}

void TOrvKVA::KnobChanged(TVolumeKnob* knob) {
  if (ReentryCount > 0 || KvaAdmin == nullptr) return;
  if (knob == LeadKnob) KvaAdmin->SetLeadVolume(LeadKnob->GetPosition1());
  if (knob == MetronomeKnob) KvaAdmin->SetMetronomeVolume(MetronomeKnob->GetPosition1());
  if (knob == MediaKnob) {
    MediaVolumeDue = GetTickCount64() + kMediaVolumeDelay;
    KvaAdmin->WakeTimer();
  }
  if (KvaAdmin->Player) KvaAdmin->Player->ApplyVolumes();
}

void TOrvKVA::ApplyMediaVolume() {
  MediaVolumeDue = 0;
  if (KvaAdmin == nullptr || MediaKnob == nullptr) return;
  const int volume = std::max(2, MediaKnob->GetPosition1());
  KvaAdmin->SetAudioVolume(volume);
  if (MediaTrainer) MediaTrainer->SetVolume(volume);
}

bool TOrvKVA::HasTimedWork() {
  return MediaVolumeDue != 0 || (SettingsFrame != nullptr && SettingsFrame->isVisible());
}

void TOrvKVA::TimerTick() {
  if (MediaVolumeDue != 0 && GetTickCount64() >= MediaVolumeDue) ApplyMediaVolume();
  if (SettingsFrame != nullptr && SettingsFrame->isVisible()) {
    SettingsFrame->ReleaseFocus();
    if (SettingsFrame->IsIdle()) HideSettings();
  }
}

// ---- keys ----

bool TOrvKVA::ClickFirst(std::initializer_list<QToolButton*> buttons) {
  for (QToolButton* button : buttons) {
    if (!VisibleAndEnabled(button)) continue;
    button->click();
    return true;
  }
  return false;
}

bool TOrvKVA::KeyArrowDown() {
  return CanScrollPages() && LineDown();
}

bool TOrvKVA::KeyArrowUp() {
  return CanScrollPages() && LineUp();
}

bool TOrvKVA::KeyPageDown() {
  return CanScrollPages() && ScrollPageDown();
}

bool TOrvKVA::KeyPageUp() {
  return CanScrollPages() && ScrollPageUp();
}

bool TOrvKVA::KeyEnter() {
  if (KvaAdmin == nullptr) return false;
  const bool handled = KvaAdmin->ProfileMark();
  UpdateButtons();
  return handled;
}

bool TOrvKVA::KeySpace() {
  if (KvaAdmin == nullptr) return false;
  switch (KvaAdmin->GetActiveView()) {
    case kvaViewCourse:
      if (ClickFirst({btnHold, btnNext})) return true;
      if (ScrollPageDown()) return true;
      break;
    case kvaViewDrills:
    case kvaViewSolo:
    case kvaViewMedia:
      if (ClickFirst({btnPlay, btnHold, btnNext, btnStop})) return true;
      break;
    default:
      break;
  }
  return KvaAdmin->ProfileStartOrRaise();
}

bool TOrvKVA::KeyEscape() {
  if (KvaAdmin == nullptr) return false;
  bool handled = MediaTrainer && MediaTrainer->StopPlayback(false);
  if (!handled) handled = KvaAdmin->StepBack();
  if (SettingsFrame != nullptr && SettingsFrame->isVisible()) {
    HideSettings();
    handled = true;
  }
  if (VisibleAndEnabled(btnStop)) {
    btnStop->click();
    handled = true;
  }
  if (!handled) handled = KvaAdmin->CloseDrill();
  UpdateButtons();
  return handled;
}

bool TOrvKVA::KeyBack() {
  return KeyEscape();
}

bool TOrvKVA::ShortCutKey(QKeyEvent* key) {
  if (KvaAdmin != nullptr && key != nullptr && KvaAdmin->GetActiveView() == kvaViewSolo) {
    const int code = VirtualKeyFromQt(key->key());
    std::string link;
    if (code == kKeyF2 || code == kKeyF4 || code == kKeyF8) {
      link = "kva:bar_click_@";
      if (key->modifiers().testFlag(Qt::ShiftModifier)) link += "-";
      link += code == kKeyF2 ? "2" : code == kKeyF4 ? "4" : "8";
    } else if (code == kKeyF10) {
      link = "kva:bar_click_OFF";
    }
    if (!link.empty() && KvaAdmin->HandleLink(link)) return true;
  }
  return TOrvModule::ShortCutKey(key);
}

bool TOrvKVA::KeyEvent(int key, bool is_key_up) {
  if (KvaAdmin == nullptr) return false;
  if (is_key_up && key == 'H' && ClickFirst({btnHold})) return false;
  if (is_key_up && key == 'N' && ClickFirst({btnNext})) return false;
  if (MediaTrainer && MediaTrainer->HasClipEditor()) MediaTrainer->ClipEditorKey(key, is_key_up);
  if (is_key_up && KvaAdmin->GetActiveView() == kvaViewProfile && key >= kKeyF5 && key <= kKeyF7) {
    const std::string name = SaveSnapshot(key);
    SetNoticeText(lbNotice, name.empty() ? Translate("The picture could not be saved.")
                                         : Translate("Picture saved:") + " " + name);
  }
  return false;
}

std::string TOrvKVA::SaveSnapshot(int key) {
  if (ProgressChart == nullptr) return {};
  const QImage picture = ProgressChart->CreateSnapshotBitmap(key);
  if (picture.isNull()) return {};
  const std::string folder = GetScreenshotsFolder() + "Speed profiles/";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // One name per second: a second picture in the same second gets "-2".
  const std::string name = FreePngName(folder, FormatYMDHNS("-"));
  if (!SaveAsPng(picture, name)) return {};
  ShowInExplorer(folder, name);
  return name;
}

// ---- the page's pictures and links ----

void TOrvKVA::HvImageDown(QObject* sender, const HtmlImageEvent& image) {
  if (KvaAdmin == nullptr || KvaAdmin->GetActiveView() != kvaViewSolo || image.x <= 0) return;
  if (sender != SoloView && sender != htmlView()) return;
  // A source without a bar number sends nothing.
  const std::string bar = BarNumberOf(image.src);
  if (bar.empty()) return;
  const bool other = (image.modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier |
                                         Qt::MetaModifier)) != 0 ||
                     image.button != Qt::LeftButton;
  const int scroll = SoloView->VScrollPos();
  KvaAdmin->HandleLink("kva:bar_click_" + std::string(other ? "right" : "left") + "=" + bar);
  SoloView->SetVScrollPos(scroll);
}

void TOrvKVA::HvHotSpotCovered(QObject* sender, const std::string& src) {
  TOrvModule::HvHotSpotCovered(sender, src);
  if (KvaAdmin == nullptr || KvaAdmin->GetActiveView() != kvaViewDrills || KvaAdmin->DrillId > 0)
    return;
  PendingDrill = PreviewDrillOf(src);
  LoadDrill();
}

// ---- the progress chart ----

void TOrvKVA::ChooseProfile(int speed_class) {
  if (KvaAdmin == nullptr || speed_class < 1 || speed_class > 5) return;
  KvaAdmin->GetProfile()->HandleCommand("kva:profile_ready=" + std::to_string(speed_class));
}

void TOrvKVA::DemoPanelCreated(const std::string& name, QWidget* panel) {
  if (panel == nullptr || name.rfind("demo", 0) != 0 || KvaAdmin == nullptr) return;
  panel->setObjectName(QString::fromStdString(name));
  auto* chart = new TKvaProgress(panel);
  chart->setObjectName(QString::fromStdString("gp" + name));
  SetAlign(chart, TAlign::alClient);
  chart->setGeometry(panel->rect());
  chart->SetChartNode(KvaAdmin->GetProfile()->LoadDemoProfiles(name));
  chart->OnChartClick = [](TKvaProgress* sender) {
    if (KvaAdmin != nullptr && sender->HoverNode() != nullptr)
      KvaAdmin->PlayDemoTune(sender->HoverNode());
  };
  chart->show();
}

void TOrvKVA::DemoPanelRemoved(const std::string& name, QWidget* panel) {
  if (panel == nullptr || name.rfind("demo", 0) != 0) return;
  const QList<TKvaProgress*> charts =
      panel->findChildren<TKvaProgress*>(QString(), Qt::FindDirectChildrenOnly);
  for (auto it = charts.rbegin(); it != charts.rend(); ++it) delete *it;
}

}  // namespace orv
