#include "eartraining/pages/EarCourseModule.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "drawing/CompressedImageList.h"
#include "drawing/DrawGrid.h"
#include "drawing/GraphicButton.h"
#include "drawing/ImageLists.h"
#include "drawing/VolumeKnob.h"
#include "eartraining/MelodicLineExercise.h"
#include "eartraining/NoteOnChordExercise.h"
#include "eartraining/Question.h"
#include "eartraining/pages/CourseTrainerAdmin.h"
#include "eartraining/pages/DrillController.h"
#include "eartraining/pages/EarCourseAdmin.h"
#include "eartraining/pages/TrainerGUI.h"
#include "eartraining/pages/TrainingEnvelopeFrame.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "instruments/VKeyboard2.h"
#include "platform/AudioOutput.h"
#include "platform/WidgetAlign.h"
#include "shell/DataFolders.h"
#include "shell/FontSizes.h"
#include "shell/ItemGrid.h"
#include "shell/ModuleHelpers.h"
#include "shell/ShellAdmin.h"
#include "shell/TabOrder.h"
#include "shell/Theme.h"
#include "sound/BassSynth.h"
#include "sound/NoteInputTool.h"
#include "sound/PitchInput.h"
#include "sound/clips/NoteClips.h"

namespace orv {

TOrvBOLU* ActiveBoluModule = nullptr;

namespace {

constexpr int kBarHeight = 72;
constexpr int kKeySpace = 32;
constexpr int kSideBarWidth = 272;
constexpr int kSideBarMinWidth = 200;
constexpr int kHeadingPadding = 4;
constexpr int kKeyboardMinHeight = 80;
constexpr int kBarButtonWidth = 90;
constexpr int kSeparatorWidth = 9;
constexpr int kNoteInputHeight = 70;
constexpr int kKnobWidth = 50;
constexpr int kKnobHeight = 56;
constexpr int kKnobGap = 8;
// The room between a mode button's glyph and its caption, and the least it
// gives up to a word that needs it.
constexpr int kModeSpacing = 30;
constexpr int kLeastModeSpacing = 4;
constexpr int kDrillMargin = 10;
constexpr int kStopCleanupMs = 100;
const TColor kKnobColor = RGBToColor(224, 224, 224);
const TColor kBalanceKnobColor = RGBToColor(224, 224, 160);
const TColor kKnobBorder = RGBToColor(64, 64, 64);
// The least height of a bar button's glyph above its caption.
constexpr int kLeastGlyph = 24;

// The height of one row of the bar's buttons: the glyph and the caption.
int BarRowHeight(const QFont& caption) {
  return std::max(kBarHeight - 4, kLeastGlyph + QFontMetrics(caption).height() + 8);
}

// A knob as tall as a row of the bar holds, so that its face keeps what a
// taller caption leaves; in a row of the usual height, its usual height.
int KnobHeight(const QFont& caption) {
  const int row = BarRowHeight(caption);
  return row > kBarHeight - 4 ? std::max(kKnobHeight, row - 4) : kKnobHeight;
}

// A panel that fills itself with its colour.
class TColorPanel : public QWidget {
 public:
  explicit TColorPanel(QWidget* parent, TColor color) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    setPalette(palette);
  }
};

bool IsBarSeparator(int index) {
  return index == kBarLeftSeparator || index == kBarRightSeparator;
}

// A separator of the button bar; painted by the module.
class TBarSeparator : public QWidget {
 public:
  TBarSeparator(QWidget* parent, TOrvBOLU* module) : QWidget(parent), module_(module) {}

 protected:
  void paintEvent(QPaintEvent*) override { module_->PaintSep(this); }

 private:
  TOrvBOLU* module_;
};

// The button bar; lays its items out again whenever its width changes.
class TButtonBar : public QWidget {
 public:
  TButtonBar(QWidget* parent, TOrvBOLU* module) : QWidget(parent), module_(module) {}

 protected:
  void resizeEvent(QResizeEvent*) override { module_->LayoutButtonBar(); }

 private:
  TOrvBOLU* module_;
};

int ScreenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 768;
}

// The parts of Text between the places where a line may break.
QStringList UnbreakableParts(const QString& text) {
  QStringList parts;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() >= 0) {
    parts << text.mid(start, finder.position() - start).trimmed();
    start = finder.position();
  }
  return parts;
}

std::unique_ptr<TCompressedImageList> LoadTrainerPictures() {
  auto list = std::make_unique<TCompressedImageList>("img_trainers2", 128, 128);
  QFile stored(QStringLiteral(":/eartraining/img_trainers2.lst"));
  if (stored.open(QIODevice::ReadOnly)) list->ReadData(stored.readAll());
  return list;
}

}  // namespace

TOrvBOLU::TOrvBOLU(QWidget* owner) : TOrvModule(owner) {}

TOrvBOLU::~TOrvBOLU() {
  if (ActiveBoluModule == this) ActiveBoluModule = nullptr;
  // The frames own the trainers, which report to this module while they go.
  for (TfrTrainingEnvelope*& frame : Frames) {
    if (frame == nullptr) continue;
    frame->OnChange = nullptr;
    frame->Trainer()->OnQuestionFinished = nullptr;
    frame->Trainer()->Admin = nullptr;
    delete frame;
    frame = nullptr;
  }
  if (BoluAdmin != nullptr && BoluAdmin->parent() == this) BoluAdmin->Trainer = nullptr;
}

TboluAdmin* TOrvBOLU::Admin() const {
  return BoluAdmin;
}

// ---- construction ------------------------------------------------------------

void TOrvBOLU::InitFrame() {
  Updating updating(this);
  BackgroundColor = ModuleColor;
  pnlButtons = new TButtonBar(this, this);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  pnlButtons->setFixedHeight(kBarHeight);
  SetAlign(pnlButtons, TAlign::alTop);
  SetThemeMode(pnlButtons, 2);
  CreateButtonBar();
  // The learner's own samples first; decoding happens on the player's worker.
  InitNoteClips(CustomNotesFolder);
  CreateDrillController();
  ActiveBoluModule = this;

  CreateKeyboard(this, 24, 95);
  BoluKeyboard = dynamic_cast<TVKeyboard2*>(Keyboard());
  BoluKeyboard->setFixedHeight(ScreenHeight() / 5);
  // The pointed key turns red only while an exercise runs: at rest a red key
  // would read as a wrong answer.
  BoluKeyboard->Hover = false;
  SetAlign(BoluKeyboard, TAlign::alTop);

  sbSideBar = new QScrollArea(this);
  sbSideBar->setObjectName(QStringLiteral("sbSideBar"));
  sbSideBar->setFrameShape(QFrame::NoFrame);
  sbSideBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sbSideBar->setWidgetResizable(true);
  // Tab goes to the side bar's controls, not to the bar as a whole.
  sbSideBar->setFocusPolicy(Qt::NoFocus);
  sbSideBar->setFixedWidth(kSideBarWidth);
  SetAlign(sbSideBar, TAlign::alLeft);
  pnlSideBar = new TColorPanel(nullptr, ModuleColor);
  pnlSideBar->setObjectName(QStringLiteral("pnlSideBar"));
  SetThemeMode(pnlSideBar, 2);
  sbSideBar->setWidget(pnlSideBar);
  lbModule = new QLabel(pnlSideBar);
  lbModule->setObjectName(QStringLiteral("lbModule"));
  lbModule->setAlignment(Qt::AlignCenter);
  // A heading wider than the side bar (large text sizes) breaks into lines.
  lbModule->setWordWrap(true);
  lbModule->setStyleSheet(
      QStringLiteral("color: white; font-weight: bold; padding: %1px;").arg(kHeadingPadding));
  SetAlign(lbModule, TAlign::alTop);
  BoluNoteInput = CreateNoteInput(pnlSideBar, TAlign::alTop);
  if (BoluNoteInput != nullptr) {
    BoluNoteInput->Widget()->setFixedHeight(kNoteInputHeight);
    // Answers come from a MIDI keyboard only: a voice or microphone cannot
    // play the chords and lines this course asks for.
    BoluNoteInput->SetAllowAudio(false);
    BoluNoteInput->AllowMidi(true);
  }
  pnlModes = new QWidget(pnlSideBar);
  pnlModes->setObjectName(QStringLiteral("pnlModes"));
  SetAlign(pnlModes, TAlign::alTop);
  KeepRoomForDocked(pnlSideBar);
  pnlClient = new TColorPanel(this, clWhite);
  pnlClient->setObjectName(QStringLiteral("pnlClient"));
  SetAlign(pnlClient, TAlign::alClient);
  lbNotice = CreateNoticeLine(pnlClient);

  TboluAdmin* admin = GetBoluAdmin(this);
  admin->OnAdminEvent = [this](TAppAdmin* sender, int64_t a, int64_t b) { Notify(sender, a, b); };
  trainer_admin_ = std::make_unique<TCourseTrainerAdmin>(admin);
  CreateModeButtons();
  // The side bar's parts follow its width, which its scroll bar narrows
  // while shown.
  pnlSideBar->installEventFilter(this);
  sbSideBar->viewport()->installEventFilter(this);
  LayoutButtonBar();
  CreateItemGrid(pnlSideBar, true);
  CreateTrainers();
  CreateVolumeKnobs();
  if (HtmlView* view = CreateHtmlView()) {
    view->setParent(pnlClient);
    SetAlign(view, TAlign::alClient);
    view->show();
  }
  VolumeKnobChanged(nullptr);
  TOrvModule::InitFrame();
  FrameResized();
}

void TOrvBOLU::CreateTrainers() {
  auto lines = CreateTrainer<TETInteractiveEarTrainer>("bolu_lines", nullptr);
  Frames[kBoluLines] = CreateTrainingFrame(std::move(lines), "info_line_trainer");
  auto nocs = CreateTrainer<TEtNoteOnChord>("bolu_nocs", nullptr);
  Frames[kBoluNoc] = CreateTrainingFrame(std::move(nocs), "info_noc_trainer");
}

TfrTrainingEnvelope* TOrvBOLU::CreateTrainingFrame(TTrainerPtr<TEnvelopeTrainer> trainer,
                                                   const std::string& info_page) {
  trainer->InfoPageName = info_page;
  trainer->Admin = trainer_admin_.get();
  TfrTrainingEnvelope* frame = TfrTrainingEnvelope::CreateForTrainer(
      this, pnlClient, BoluNoteInput, BoluKeyboard, TheSynth, std::move(trainer));
  frame->hide();
  frame->OnChange = [this](QObject* sender, int64_t a, int64_t b) { return Notify(sender, a, b); };
  if (TTrainerGUI* gui = frame->Display()) gui->HighlightColor = ModuleColor;
  frame->Trainer()->OnQuestionFinished = [this](TEnvelopeTrainer*, int code, TQuestion* question) {
    QuestionFinished(code, question);
  };
  return frame;
}

// ---- button bar --------------------------------------------------------------

TGraphicButton* TOrvBOLU::BarButton(int index) const {
  return dynamic_cast<TGraphicButton*>(BarButtons[index]);
}

void TOrvBOLU::CreateButtonBar() {
  img_trainers2 = LoadTrainerPictures();
  TCompressedImageList* png = FindImageList("png_128");
  for (int index = 0; index < kBarPositions; ++index) {
    if (index == kBoluIntervals || index == kBoluScales || index == kBoluChords) continue;
    if (IsBarSeparator(index)) {
      auto* separator = new TBarSeparator(pnlButtons, this);
      separator->setProperty("tag", index);
      BarButtons[index] = separator;
      continue;
    }
    auto* button = new TGraphicButton(pnlButtons);
    button->setObjectName(QStringLiteral("btnBar%1").arg(index));
    // In the Tab order; a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setProperty("tag", index);
    for (int state = 0; state < 4; ++state) button->SetBold(state, true);
    // A pressed button is darker, not lighter: its white caption keeps reading.
    button->SetColors(ModuleColor, DarkenColor(ModuleColor, 30), clWhite, clWhite);
    // The picture above, the caption under it, which keeps its line at any
    // text size.
    button->SetLayout(3);
    button->GlyphYieldsToCaption = true;
    const bool start_or_stop = index == kBarStartButton || index == kBarStopButton;
    if (index == kBarCourseButton || start_or_stop) {
      button->SetImages(png);
      button->SetImageIndex(1, index == kBarCourseButton ? 0 : index == kBarStartButton ? 19 : 26);
      if (start_or_stop) button->SetGlyphMargin(16);
    } else {
      button->SetImages(img_trainers2.get());
      button->SetImageIndex(1, index == kBoluLines ? 1 : 4);
    }
    // The course and trainer buttons stay down one at a time.
    if (!start_or_stop) button->SetGroupIndex(1);
    button->OnClick = [this](TGraphicButton* sender) { BtnClick(sender); };
    BarButtons[index] = button;
  }
}

// The width of a button of the bar: wide enough for its caption at Points;
// Start and Stop, which share one place, take the wider of the two.
int TOrvBOLU::BarButtonWidth(int index, int points) const {
  constexpr int kCaptionPadding = 8;
  const auto caption_width = [this, points](int at) {
    const auto* button = dynamic_cast<const TGraphicButton*>(BarButtons[at]);
    if (button == nullptr) return 0;
    QFont font = button->CaptionFont(0);
    font.setPointSize(points);
    return QFontMetrics(font).horizontalAdvance(QString::fromStdString(button->Caption())) +
           2 * kCaptionPadding;
  };
  if (IsBarSeparator(index)) return kSeparatorWidth;
  int width = caption_width(index);
  if (index == kBarStartButton || index == kBarStopButton)
    width = std::max(caption_width(kBarStartButton), caption_width(kBarStopButton));
  return std::max(kBarButtonWidth, width);
}

// The captions take the text size, smaller down to the floor that follows it
// when the bar has no room for them in one row; then the buttons go on to
// another row and the bar grows.
void TOrvBOLU::LayoutButtonBar() {
  if (pnlButtons == nullptr) return;
  constexpr int kLeft = 4;
  const int text = std::max(1, ShellAdmin().GetFontSize());
  // The knobs keep the right end, their captions in the buttons' size.
  const auto right = [this](int points) {
    return pnlButtons->width() - VolumeKnobsWidth(BarCaptionFont(points));
  };
  const auto row_width = [this](int points) {
    int x = kLeft;
    for (int index = 0; index < kBarPositions; ++index) {
      if (BarButtons[index] == nullptr) continue;
      if (index != kBarStartButton) x += BarButtonWidth(index, points);
      if (index > kBarLeftSeparator && index < kBoluNoc) x += 4;
    }
    return x;
  };
  const int floor = std::min(text, CaptionFloorSize(text));
  int points = text;
  while (points > floor && row_width(points) > right(points)) --points;
  const int row_height = BarRowHeight(BarCaptionFont(points));
  int x = kLeft;
  int y = 2;
  for (int index = 0; index < kBarPositions; ++index) {
    QWidget* item = BarButtons[index];
    if (item == nullptr) continue;
    const int width = BarButtonWidth(index, points);
    if (index != kBarStopButton && x > kLeft && x + width > right(points)) {
      x = kLeft;
      y += row_height;
    }
    if (auto* button = dynamic_cast<TGraphicButton*>(item);
        button != nullptr && button->FontSize != points) {
      button->FontSize = points;
      button->update();
    }
    item->setGeometry(x, y, width, row_height);
    // Start and Stop share one place.
    if (index != kBarStartButton) x += width;
    if (index > kBarLeftSeparator && index < kBoluNoc) x += 4;
  }
  const int bar_height = y + row_height + 2;
  if (pnlButtons->height() != bar_height) {
    pnlButtons->setFixedHeight(bar_height);
    ArrangeAligned(this);
  }
  LayoutVolumeKnobs();
}

QFont TOrvBOLU::BarCaptionFont(int points) const {
  QFont caption = pnlButtons->font();
  caption.setPointSize(points);
  caption.setBold(true);
  return caption;
}

void TOrvBOLU::PaintSep(QWidget* separator) {
  QPainter painter(separator);
  painter.fillRect(separator->rect(), pnlButtons->palette().window());
  const int x = separator->width() / 2;
  const int y = separator->height() / 2 - 8;
  painter.setPen(ToQColor(RGBToColor(128, 128, 128)));
  painter.drawLine(x, y, x, y + 16);
}

void TOrvBOLU::BtnClick(QWidget* sender) {
  try {
    if (sender == BarButtons[kBarStartButton]) {
      PostFrameCode(kBoluStartCode);
      return;
    }
    if (sender == BarButtons[kBarStopButton]) {
      PostFrameCode(kBoluStopCode);
      return;
    }
    const int tag = sender->property("tag").toInt();
    if (tag >= kBarCourseButton && tag <= kBoluNoc)
      SelectTab(tag == kBarCourseButton ? kBoluCourse : tag);
  } catch (const std::exception& e) {
    LogException(std::string("TOrvBOLU.BtnClick: ") + e.what());
  }
}

// ---- mode buttons ------------------------------------------------------------

void TOrvBOLU::CreateModeButtons() {
  TCompressedImageList* png = FindImageList("png_128");
  const int images[] = {-1, 11, 4, 8, -1, 27, -1, -1};
  for (int tag = 1; tag <= 7; ++tag) {
    auto* button = new TGraphicButton(pnlModes);
    button->setObjectName(QStringLiteral("btnMode%1").arg(tag));
    button->setProperty("tag", tag);
    // In the Tab order, as the bar's buttons are; a click leaves the focus
    // where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->SetCaption(TTrainerGUI::GetTrainerSectionCaption(tag));
    button->SetColors(LightenColor(ModuleColor, 70), LightenColor(ModuleColor, 40), clBlack,
                      clBlack);
    button->SetImages(png);
    button->SetImageIndex(1, images[tag]);
    // The picture at the left, the caption after it.
    button->SetLayout(1);
    button->SetSpacing(kModeSpacing);
    button->SetGroupIndex(2);
    button->SetClickWhenDown(tag != 4);
    button->OnClick = [this](TGraphicButton* sender) { ModeButtonClick(sender); };
    button->hide();
    ModeButtons[tag] = button;
  }
  pnlModes->hide();
}

void TOrvBOLU::ModeButtonClick(TGraphicButton* button) {
  const int tag = button->property("tag").toInt();
  if ((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0) {
    ModeButtons[4]->setVisible(ModeButtons[4]->isHidden());
    LayoutModeButtons();
    // The click pressed its button in the group; the mode did not change.
    PressModeButton();
    return;
  }
  Stop();
  if (TEnvelopeTrainer* trainer = GetActiveTrainer())
    trainer->SetMode(static_cast<TTrainerMode>(tag));
  UpdateStartStop();
}

namespace {

// The widest part of Caption that cannot break, in Font, in whole pixels
// rounded up: a line of that width holds it as the text is laid out.
int WidestUnbreakable(const std::string& caption, const QFont& font) {
  const QFontMetricsF metrics(font);
  qreal widest = 0;
  for (const QString& part : UnbreakableParts(QString::fromStdString(caption)))
    widest = std::max(widest, metrics.horizontalAdvance(part));
  return static_cast<int>(std::ceil(widest));
}

}  // namespace

// The mode buttons' captions take the text size and break into lines beside
// the glyph, between words. A word wider than the room beside the glyph
// takes room from the space before it, then shrinks down to the floor that
// follows the text size, then takes room from the glyph; only a side bar too
// narrow for all that breaks inside the word.
void TOrvBOLU::LayoutModeButtons() {
  constexpr int kCaptionMargin = 2;
  constexpr int kGlyphPoints = 12;
  constexpr int kLeastGlyphBand = 12;
  std::vector<TGraphicButton*> shown;
  for (int tag = 1; tag <= 7; ++tag)
    // The button's own hidden state: the tab may not be on screen yet.
    if (!ModeButtons[tag]->isHidden()) shown.push_back(ModeButtons[tag]);
  const int text = std::max(1, ShellAdmin().GetFontSize());
  const int width = pnlSideBar->width();
  QFont font = ModeButtons[1]->CaptionFont(0);
  font.setPointSize(std::min(text, kGlyphPoints));
  // The glyph keeps the size it has at the usual text sizes.
  int glyph_band = 2 * QFontMetrics(font).height();
  const auto widest_word = [&shown, &font] {
    int widest = 0;
    for (const TGraphicButton* button : shown)
      widest = std::max(widest, WidestUnbreakable(button->Caption(), font));
    return widest;
  };
  const int floor = std::min(text, CaptionFloorSize(text));
  int points = text;
  font.setPointSize(points);
  const int most_room = width - kLeastModeSpacing - RoundEven(1.1 * glyph_band) - kCaptionMargin;
  while (points > floor && widest_word() > most_room) font.setPointSize(--points);
  // What the glyph and the space before the caption may take.
  const int beside = width - kCaptionMargin - widest_word();
  const int spacing =
      std::clamp(beside - RoundEven(1.1 * glyph_band), kLeastModeSpacing, kModeSpacing);
  while (glyph_band > kLeastGlyphBand && spacing + RoundEven(1.1 * glyph_band) > beside)
    --glyph_band;
  const int room = width - spacing - RoundEven(1.1 * glyph_band) - kCaptionMargin;
  int y = 0;
  for (TGraphicButton* button : shown) {
    button->FontSize = points;
    button->GlyphBand = glyph_band;
    button->SetSpacing(spacing);
    button->WrapCaption = true;
    button->FitHeightToFont(2.0);
    const int line = QFontMetrics(button->CaptionFont(0)).height();
    const int height = std::max(button->height(), button->WrappedCaptionHeight(room) + line);
    button->setGeometry(0, y, width, height);
    button->update();
    y += height + 1;
  }
  pnlModes->setFixedHeight(std::max(y, 1));
}

void TOrvBOLU::UpdateModeButtons() {
  TEnvelopeTrainer* trainer = GetActiveTrainer();
  if (trainer == nullptr) return;
  for (int tag = 1; tag <= 7; ++tag)
    ModeButtons[tag]->setVisible(tag == 1 || trainer->HasSection(tag));
  pnlModes->show();
  LayoutModeButtons();
  PressModeButton();
}

void TOrvBOLU::PressModeButton() {
  TEnvelopeTrainer* trainer = GetActiveTrainer();
  if (trainer == nullptr) return;
  int mode = trainer->GetMode();
  if (mode < 1 || mode > 7 || ModeButtons[mode]->isHidden()) {
    mode = tmAuto;
    trainer->SetMode(tmAuto);
  }
  ModeButtons[mode]->SetDown(true);
}

// ---- volumes -----------------------------------------------------------------

void TOrvBOLU::CreateVolumeKnobs() {
  ++ReloadGuard;
  Updating updating(this);
  TboluAdmin* admin = Admin();
  auto make = [this](const char* name, const char* caption, int position, TColor color) {
    auto* knob = new TVolumeKnob(pnlButtons);
    knob->setObjectName(QString::fromLatin1(name));
    knob->resize(kKnobWidth, kKnobHeight);
    knob->SetMax1(100);
    knob->SetMarginPercent(4);
    knob->SetLabelHeightPercent(25);
    knob->SetColor(clNone);  // the bar's colour around the face
    knob->SetColor1(color);
    knob->SetColorBorder(kKnobBorder);
    knob->SetCaption(caption);
    knob->SetPosition1(position);
    knob->OnChange = [this](TVolumeKnob* sender) { VolumeKnobChanged(sender); };
    knob->show();
    return knob;
  };
  KnobAnswer = make("knobAnswer", "A", admin->GetAnswerVolume(), kKnobColor);
  KnobQuestion = make("knobQuestion", "Q", admin->GetQuestionVolume(), kKnobColor);
  KnobBalance = make("knobBalance", "N/C", admin->GetChordBalance() + 50, kBalanceKnobColor);
  KnobBalance->hide();
  // They stand right to left at the bar's end; Tab walks them as they read,
  // right after the bar's last button and before what stands below the bar.
  TabWalksInOrder({BarButtons[kBarStopButton], KnobBalance, KnobQuestion, KnobAnswer});
  LayoutVolumeKnobs();
  --ReloadGuard;
}

int TOrvBOLU::VolumeKnobsWidth(const QFont& caption) const {
  int width = kKnobGap;
  for (const TVolumeKnob* knob : {KnobAnswer, KnobQuestion, KnobBalance}) {
    const int knob_width =
        knob == nullptr ? kKnobWidth
                        : knob->SizeForCaption(caption, KnobHeight(caption), kKnobWidth).width();
    width += knob_width + kKnobGap;
  }
  return width;
}

void TOrvBOLU::LayoutVolumeKnobs() {
  if (KnobAnswer == nullptr) return;
  const auto* course = dynamic_cast<const TGraphicButton*>(BarButtons[kBarCourseButton]);
  const QFont caption =
      BarCaptionFont(course != nullptr ? course->FontSize : QFontInfo(font()).pointSize());
  int right = pnlButtons->width() - kKnobGap;
  for (TVolumeKnob* knob : {KnobAnswer, KnobQuestion, KnobBalance}) {
    knob->FitCaption(caption, KnobHeight(caption), kKnobWidth);
    knob->move(right - knob->width(), 4);
    right -= knob->width() + kKnobGap;
  }
}

void TOrvBOLU::VolumeKnobChanged(TVolumeKnob* sender) {
  if (sender != nullptr && IsUpdating()) return;
  TboluAdmin* admin = Admin();
  if (admin == nullptr || KnobAnswer == nullptr) return;
  if (sender == KnobBalance) admin->SetChordBalance(KnobBalance->GetPosition1() - 50);
  if (sender == KnobQuestion) admin->SetQuestionVolume(KnobQuestion->GetPosition1());
  if (sender == KnobQuestion || sender == nullptr) {
    if (TEnvelopeTrainer* trainer = GetActiveTrainer()) trainer->ApplyVolumes(0);
  }
  if (sender == KnobAnswer) admin->SetAnswerVolume(KnobAnswer->GetPosition1());
  if ((sender == KnobAnswer || sender == nullptr) && NoteClipPlayer != nullptr)
    NoteClipPlayer->SetVolume(KnobAnswer->GetPosition1());
}

// ---- sub-courses -------------------------------------------------------------

TfrTrainingEnvelope* TOrvBOLU::GetActiveFrame() {
  if (Admin() == nullptr) return nullptr;
  const int index = Admin()->GetActiveModule();
  return index >= 0 && index < static_cast<int>(Frames.size()) ? Frames[index] : nullptr;
}

TEnvelopeTrainer* TOrvBOLU::GetActiveTrainer() {
  TfrTrainingEnvelope* frame = GetActiveFrame();
  return frame != nullptr ? frame->Trainer() : nullptr;
}

void TOrvBOLU::SelectTab(int index) {
  // Sub-courses without a frame of their own show the course pages.
  if (index < 0 || index >= static_cast<int>(Frames.size()) || Frames[index] == nullptr)
    index = kBoluCourse;
  for (int i = 0; i < static_cast<int>(Frames.size()); ++i)
    if (i != index && Frames[i] != nullptr) Frames[i]->hide();
  TboluAdmin* admin = Admin();
  if (index != admin->GetActiveModule()) {
    Stop();
    SetNoticeText(lbNotice, {});
    SwapControllerMarks(admin->GetActiveModule(), index);
    admin->SetActiveModule(index);
  }
  KnobBalance->setVisible(index == kBoluNoc);
  // The keyboard answers only on a trainer's page: there Tab stops at it, and
  // the arrows, Space and Return play it as they play the tuner's. A click
  // leaves the focus where it was, so that Space still plays the question.
  BoluKeyboard->setFocusPolicy(index == kBoluCourse ? Qt::NoFocus : Qt::TabFocus);
  TFrameItemGrid* grid = ItemGrid();
  HtmlView* view = htmlView();
  if (index == kBoluCourse) {
    lbModule->setText(QString::fromStdString(ModuleHeading(index)));
    pnlModes->hide();
    if (view != nullptr) view->show();
    if (grid != nullptr) grid->show();
    PostReload(true);
    if (TGraphicButton* button = BarButton(kBarCourseButton)) button->SetDown(true);
  } else {
    if (grid != nullptr) grid->hide();
    if (TfrTrainingEnvelope* frame = Frames[index]) {
      if (view != nullptr) view->hide();
      frame->show();
      lbModule->setText(QString::fromStdString(ModuleHeading(index)));
      UpdateModeButtons();
      if (TGraphicButton* button = BarButton(index)) button->SetDown(true);
    }
  }
  FitModuleHeading();
  PlacePageList();
  admin->Trainer = GetActiveTrainer();
  UpdateStartStop();
}

void TOrvBOLU::FitModuleHeading() {
  if (lbModule == nullptr || pnlSideBar == nullptr) return;
  // The lines break between words; a word wider than the side bar sets the
  // heading smaller than the text size rather than cut.
  QFont font = lbModule->font();
  font.setPointSize(std::max(1, ShellAdmin().GetFontSize()));
  font.setBold(true);
  const int room = pnlSideBar->width() - 2 * kHeadingPadding;
  const QStringList words = UnbreakableParts(lbModule->text());
  const auto widest = [&words](const QFont& f) {
    int width = 0;
    for (const QString& word : words)
      width = std::max(width, QFontMetrics(f).horizontalAdvance(word));
    return width;
  };
  while (font.pointSize() > 6 && widest(font) > room) font.setPointSize(font.pointSize() - 1);
  if (lbModule->font() != font) lbModule->setFont(font);
  const int height = std::max(1, lbModule->heightForWidth(pnlSideBar->width()));
  if (lbModule->height() != height) lbModule->setFixedHeight(height);
  FitNoteInput();
}

// The course's page list first in the side bar, at least five whole rows
// high, and the note-input box below it; where the side bar cannot show the
// heading above those rows (a large text in a small window), the heading
// gives way: the pressed bar button names the course. A trainer shows the
// heading, the note-input box and its mode buttons.
void TOrvBOLU::PlacePageList() {
  TFrameItemGrid* grid = ItemGrid();
  if (grid == nullptr || grid->Grid() == nullptr || lbModule == nullptr) return;
  constexpr int kLeastPageRows = 5;
  const QMargins margins = grid->contentsMargins();
  grid->setMinimumHeight(kLeastPageRows * grid->Grid()->ItemHeight() + margins.top() +
                         margins.bottom());
  const bool course = !grid->isHidden();
  if (!course) lbModule->setVisible(true);
  if (BoluNoteInput != nullptr) {
    QWidget* input = BoluNoteInput->Widget();
    if (!course && GetAlign(input) != TAlign::alTop) {
      // Back under the heading, above the mode buttons: the side bar's top
      // parts stand in the order of their places.
      lbModule->move(lbModule->x(), 0);
      input->move(input->x(), 1);
      if (pnlModes != nullptr) pnlModes->move(pnlModes->x(), 2);
    }
    if (GetAlign(input) != (course ? TAlign::alBottom : TAlign::alTop))
      SetAlign(input, course ? TAlign::alBottom : TAlign::alTop);
  }
  const int room = sbSideBar != nullptr ? sbSideBar->viewport()->height() : 0;
  if (course) lbModule->setVisible(room >= lbModule->height() + grid->minimumHeight());
}

void TOrvBOLU::FitNoteInput() {
  if (BoluNoteInput == nullptr || sbSideBar == nullptr || lbModule == nullptr) return;
  // As tall as the side bar shows: scrolled to, it stands whole.
  BoluNoteInput->SetMostHeight(std::max(1, sbSideBar->viewport()->height()));
}

// ---- start and stop ----------------------------------------------------------

bool TOrvBOLU::Start() {
  TfrTrainingEnvelope* frame = GetActiveFrame();
  if (Running || frame == nullptr || !frame->IsAutoOrManual()) return false;
  Running = true;
  if (BoluKeyboard != nullptr) BoluKeyboard->Hover = true;
  if (BoluAdmin != nullptr) BoluAdmin->WakeTimer();
  SetNoticeText(lbNotice,
                audio::GetOutputInfo().kind == audio::OutputKind::Device
                    ? std::string()
                    : Translate("No audio output device: the exercise plays without sound."));
  frame->StartTrainer();
  PlaceDrillController();
  UpdateStartStop();
  if (BoluNoteInput != nullptr && BoluNoteInput->GetAutoStart()) BoluNoteInput->StartManual();
  return false;
}

void TOrvBOLU::ClearKeyboard() {
  if (BoluKeyboard == nullptr) return;
  BoluKeyboard->ClearKeyMarks();
  BoluKeyboard->Hover = Running;
  BoluKeyboard->update();
}

bool TOrvBOLU::Stop() {
  Running = false;
  if (DrillController != nullptr) DrillController->FreePanel();
  bool stopped = false;
  if (TfrTrainingEnvelope* frame = GetActiveFrame()) stopped = frame->StopTrainer();
  ClearKeyboard();
  if (BoluNoteInput != nullptr) BoluNoteInput->StopManual();
  StopAllNoteClips();
  UpdateStartStop();
  if (stopped) {
    // A last note may still arrive from the queue: clear once more shortly after.
    QPointer<TOrvBOLU> self(this);
    QTimer::singleShot(kStopCleanupMs, [self] {
      if (!self) return;
      self->ClearKeyboard();
      StopAllNoteClips();
    });
  }
  return stopped;
}

void TOrvBOLU::UpdateStartStop() {
  TGraphicButton* start = BarButton(kBarStartButton);
  TGraphicButton* stop = BarButton(kBarStopButton);
  if (start == nullptr || stop == nullptr) return;
  TfrTrainingEnvelope* frame = GetActiveFrame();
  if (frame != nullptr && frame->IsAutoOrManual()) {
    const bool active = frame->IsTrainerActive();
    stop->setVisible(active);
    start->setVisible(!active);
    stop->setEnabled(true);
    start->setEnabled(true);
  } else {
    start->show();
    stop->hide();
    start->setEnabled(false);
    stop->setEnabled(false);
  }
}

// ---- drill controller --------------------------------------------------------

void TOrvBOLU::CreateDrillController() {
  DrillController = new TDrillController(this);
  DrillController->OnButtonPress = [this](TDrillController*, int, int index) {
    DoButtonAction(index);
  };
  DrillController->OnButtonState = [this](TDrillController*, TDrillButton& button) {
    UpdateButtons(button);
  };
  DrillController->ButtonSize = 38;
  DrillController->SetScoreCompact(true);
  DrillController->BackgroundColor = RGBToColor(175, 238, 238);
  DrillController->ScoreHeight = 27;
}

TRect TOrvBOLU::DrillArea() const {
  return {kDrillMargin, kDrillMargin, pnlClient->width() - kDrillMargin,
          pnlClient->height() - kDrillMargin};
}

TRect TOrvBOLU::FreeControllerPlace() {
  // At the right edge, level with the top of the exercise's graph and right
  // of its step table: the heading and the table stay free. Where the
  // table leaves less room than the panel's width, the panel gets narrower,
  // down to what its arrows and their captions need.
  constexpr int kWidth = 350;
  constexpr int kLeastWidth = 230;
  constexpr int kHeight = 200;
  constexpr int kGap = 6;
  int top = 30;
  int room = kWidth;
  TfrTrainingEnvelope* frame = GetActiveFrame();
  if (TTrainerGUI* gui = frame != nullptr ? frame->Display() : nullptr) {
    gui->ContentHeight();  // the display laid out at its present size
    const QPoint graph(0, gui->LevelMapArea.top);
    top = std::max(top, pnlClient->mapFromGlobal(gui->mapToGlobal(graph)).y());
    const QPoint table_end(gui->StripsArea.right, 0);
    const int table_right = pnlClient->mapFromGlobal(gui->mapToGlobal(table_end)).x();
    room = pnlClient->width() - kDrillMargin - table_right - kGap;
  }
  // Larger where the captions need it at the text size; they are set
  // smaller only where the room beside the table is less, and never below
  // the floor that follows the text size, as the bars' captions.
  QFont font = pnlClient->font();
  font.setBold(true);
  DrillController->RefreshButtons();
  const QSize needed = DrillController->NeededSize(font);
  QFont floor = font;
  floor.setPointSize(CaptionFloorSize(font.pointSize()));
  DrillController->CaptionFloorPoints = floor.pointSize();
  const int least = std::max(kLeastWidth, DrillController->NeededSize(floor, true).width());
  const int width = std::clamp(room, least, std::max({kWidth, needed.width(), least}));
  const int height = std::max(kHeight, needed.height());
  const int left = std::max(kDrillMargin, pnlClient->width() - kDrillMargin - width);
  return {left, top, left + width, top + height};
}

void TOrvBOLU::PlaceDrillController() {
  TXMLNode* node = Admin()->GetDrillControllerNode();
  DrillController->SetDefaultPlace(FreeControllerPlace());
  DrillController->Attach(pnlClient, node, DrillArea());
}

void TOrvBOLU::SwapControllerMarks(int from, int to) {
  if (DrillController == nullptr) return;
  const auto valid = [this](int index) {
    return index >= 0 && index < static_cast<int>(ControllerMarks.size());
  };
  TScorePainter& marks = DrillController->ScorePainter;
  if (valid(from)) ControllerMarks[from] = marks.Results;
  marks.SetResults(valid(to) ? ControllerMarks[to] : std::string());
  marks.NewResult = false;
}

void TOrvBOLU::DoButtonAction(int button) {
  TEnvelopeTrainer* trainer = GetActiveTrainer();
  if (trainer == nullptr) return;
  switch (button) {
    case 1:
      trainer->Replay();
      break;
    case 2:
      if (trainer->IsRevealPhase())
        trainer->Start();
      else if (trainer->CanReveal())
        trainer->Reveal();
      break;
    case 3:
      trainer->Answer("force_miss", 9);
      break;
    case 4:
      trainer->Answer("force_hit", 9);
      break;
    default:
      break;
  }
}

void TOrvBOLU::UpdateButtons(TDrillButton& button) {
  TEnvelopeTrainer* trainer = GetActiveTrainer();
  if (trainer == nullptr) {
    button.Visible = false;
    return;
  }
  button.Highlighted = false;
  button.Visible = button.Index >= 1 && button.Index <= 4;
  switch (button.Index) {
    case 1:
      button.Caption = Translate("Repeat");
      button.Enabled = trainer->CanReplay();
      button.Highlighted = trainer->CanAnswer();
      break;
    case 2:
      if (trainer->IsRevealPhase()) {
        button.Caption = Translate("Next");
        button.Enabled = true;
        button.Highlighted = trainer->IsRevealing();
      } else {
        button.Caption = Translate("Reveal");
        button.Enabled = trainer->CanReveal();
        button.Highlighted = trainer->SuggestsReveal();
      }
      break;
    case 3:
      button.Caption = Translate("Error");
      button.Enabled = trainer->CanAnswerWith("1");
      break;
    case 4:
      button.Caption = Translate("Good");
      button.Enabled = trainer->CanAnswerWith("1");
      break;
    default:
      break;
  }
}

void TOrvBOLU::QuestionFinished(int code, TQuestion* question) {
  if (code == 5 && question != nullptr && DrillController != nullptr)
    DrillController->AddResult(question->GetResultLetter());
}

// ---- frame hooks -------------------------------------------------------------

void TOrvBOLU::HvHotSpotCovered(QObject*, const std::string&) {}
void TOrvBOLU::HvImageDown(QObject*, const HtmlImageEvent&) {}

bool TOrvBOLU::KeyEvent(int key, bool is_key_up) {
  if (!ClaimsKey(key) || key == kKeySpace) return false;
  // An answer the controller does not take now (a question still playing,
  // no exercise running) is no key for the tab strip or a list either: it
  // does nothing.
  if (!is_key_up && DrillController->IsShown()) DrillController->HandleArrowKey(key);
  return true;
}

bool TOrvBOLU::ClaimsKey(int key) {
  // While an exercise's page shows, the arrows and Space are its answer
  // keys, whatever control has the focus; only a control that takes the
  // arrows itself (a volume knob) keeps them, and the drawn keyboard keeps
  // Space too, which answers with its marked key, as a focused button keeps
  // it for its press. Before the start, Space on a step or preset the
  // keyboard marks in the display chooses it.
  const bool answer_key = key == kKeySpace || TDrillController::IsArrowKey(key);
  TfrTrainingEnvelope* frame = GetActiveFrame();
  if (!answer_key || DrillController == nullptr || frame == nullptr || !frame->isVisible())
    return false;
  if (BoluKeyboard != nullptr && BoluKeyboard->hasFocus()) return false;
  if (key == kKeySpace && IsButton(QApplication::focusWidget())) return false;
  return key != kKeySpace || Running || frame->Display() == nullptr ||
         !frame->Display()->HasKeyMark();
}

bool TOrvBOLU::CanScrollPages() {
  return Admin() != nullptr && Admin()->GetActiveModule() == kBoluCourse;
}

void TOrvBOLU::TranslatePage() {
  TOrvModule::TranslatePage();
  const char* captions[kBarPositions] = {"Course", nullptr, "Intervals", "Lines", "Scales",
                                         "Chords", "NOC",   nullptr,     "Start", "Stop"};
  for (int index = 0; index < kBarPositions; ++index)
    if (TGraphicButton* button = BarButton(index))
      if (captions[index] != nullptr) button->SetCaption(Translate(captions[index]));
  if (KnobAnswer != nullptr) {
    SetControlText(KnobAnswer, Translate("Answer sound volume"));
    SetControlText(KnobQuestion, Translate("Question volume"));
    SetControlText(KnobBalance, Translate("Note/Chord volume balance"));
  }
  for (int tag = 1; tag <= 7; ++tag)
    if (ModeButtons[tag] != nullptr)
      ModeButtons[tag]->SetCaption(TTrainerGUI::GetTrainerSectionCaption(tag));
  for (TfrTrainingEnvelope* frame : Frames)
    if (frame != nullptr) frame->Trainer()->LoadTexts();
  if (lbModule != nullptr && Admin() != nullptr)
    lbModule->setText(QString::fromStdString(ModuleHeading(Admin()->GetActiveModule())));
  FitModuleHeading();
  // The captions' new widths decide the buttons' width.
  LayoutButtonBar();
}

std::string TOrvBOLU::ModuleHeading(int index) const {
  const TfrTrainingEnvelope* frame =
      index >= 0 && index < static_cast<int>(Frames.size()) ? Frames[index] : nullptr;
  if (index == kBoluCourse || frame == nullptr) return Translate("Course");
  return Translate(frame->Trainer()->GetTitle());
}

void TOrvBOLU::DoneFrame() {
  Stop();
  TOrvModule::DoneFrame();
}

void TOrvBOLU::Activate() {
  TOrvModule::Activate();
  FitModuleHeading();
  VolumeKnobChanged(nullptr);
  if (TfrTrainingEnvelope* frame = GetActiveFrame())
    if (frame->Display() != nullptr) frame->Display()->Repaint();
}

void TOrvBOLU::FrameResized() {
  TOrvModule::FrameResized();
  if (pnlSideBar == nullptr) return;
  // A fifth of the tab and a fifth of its height for the keyboard, so that a
  // small window keeps room for the page and the mode buttons.
  sbSideBar->setFixedWidth(SideBarWidth(width(), kSideBarMinWidth));
  FitModuleHeading();
  if (BoluKeyboard != nullptr && height() > 0)
    BoluKeyboard->setFixedHeight(std::max(kKeyboardMinHeight, height() / 5));
  LayoutModeButtons();
  LayoutButtonBar();
  PlacePageList();
  if (DrillController == nullptr) return;
  DrillController->SetArea(DrillArea());
  // The free place moves with the display, once its new size is laid out.
  if (DrillController->IsShown() && !DrillController->HasLearnersPlace())
    QTimer::singleShot(0, this, [this] {
      if (DrillController->IsShown()) DrillController->SetDefaultPlace(FreeControllerPlace());
    });
}

bool TOrvBOLU::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlSideBar && event->type() == QEvent::Resize) {
    FitModuleHeading();
    LayoutModeButtons();
  }
  if (sbSideBar != nullptr && watched == sbSideBar->viewport() && event->type() == QEvent::Resize) {
    FitNoteInput();
    PlacePageList();
  }
  return TOrvModule::eventFilter(watched, event);
}

void TOrvBOLU::showEvent(QShowEvent* event) {
  TOrvModule::showEvent(event);
  if (!event->spontaneous()) FrameResized();
}

void TOrvBOLU::KeyboardNoteEvent(QObject* sender, int kind, int note) {
  TfrTrainingEnvelope* frame = GetActiveFrame();
  if (frame == nullptr) return;
  if (kind == 3 && !frame->IsTrainerActive()) return;
  frame->KeyboardNoteAnswer(sender, kind, note);
}

void TOrvBOLU::NoteInputEvent(QObject*, const TNoteInputEvent& event) {
  if (TfrTrainingEnvelope* frame = GetActiveFrame())
    frame->HandleInputEvent(event.kind, event.value, event.text);
}

bool TOrvBOLU::KeyEscape() {
  return Stop();
}

bool TOrvBOLU::KeyBack() {
  return Stop();
}

bool TOrvBOLU::KeyEnter() {
  UpdateStartStop();
  return false;
}

bool TOrvBOLU::KeySpace() {
  // A focused button takes Space as its press.
  if (IsButton(QApplication::focusWidget())) return false;
  TEnvelopeTrainer* trainer = GetActiveTrainer();
  if (!Running || trainer == nullptr) {
    Start();
    return true;
  }
  trainer->ContinueEdge();
  return true;
}

void TOrvBOLU::TabOpened() {
  TOrvModule::TabOpened();
  {
    ++ReloadGuard;
    Updating updating(this);
    SelectTab(Admin()->GetActiveModule());
    if (TFrameItemGrid* grid = ItemGrid()) grid->SelectRow(Admin()->GetCoursePage());
    --ReloadGuard;
  }
  FrameResized();
}

int64_t TOrvBOLU::Notify(QObject* sender, int64_t a, int64_t b) {
  if (sender != nullptr && sender == Admin() && a == kBoluBalanceChanged) {
    if (TEnvelopeTrainer* trainer = GetActiveTrainer())
      trainer->ApplyVolumes(static_cast<int32_t>(b));
    return 0;
  }
  UpdateStartStop();
  if (DrillController != nullptr && DrillController->IsShown()) DrillController->Invalidate();
  if (a == TAppAdmin::kOwnerChangedCode) {
    ++ReloadGuard;
    PostReload(true);
    --ReloadGuard;
  }
  if (b == kBoluReloadPageCode && ReloadGuard == 0) PostReload(true);
  if (b == kBoluStopNotifyCode) Stop();
  if (b == kBoluStartStopCode) UpdateStartStop();
  return 0;
}

int64_t TOrvBOLU::HandleMessage(int64_t param, int64_t code) {
  switch (code) {
    case kBoluStartStopCode:
      UpdateStartStop();
      return 0;
    case kBoluStartCode:
      Start();
      return 0;
    case kBoluStopCode:
      Stop();
      return 0;
    default:
      return TOrvModule::HandleMessage(param, code);
  }
}

// After a sync: the course's synced data and every trainer's history are
// read again, the levels are built from the merged history, and the page and
// the trainers' displays (level map, pie, daily chart) show it.
bool TOrvBOLU::ReloadData() {
  TboluAdmin* admin = Admin();
  if (admin == nullptr) return false;
  if (admin->SyncData && !admin->SyncData->FileName.empty())
    admin->SyncData->Open(admin->SyncData->FileName, false);
  if (Running) Stop();
  for (TfrTrainingEnvelope* frame : Frames) {
    if (frame != nullptr) frame->ReloadHistory();
  }
  PostReload(true);
  return true;
}

bool TOrvBOLU::IsPlaying() {
  TfrTrainingEnvelope* frame = GetActiveFrame();
  return frame != nullptr && frame->IsTrainerActive();
}

bool TOrvBOLU::HasTimedWork() {
  TfrTrainingEnvelope* frame = GetActiveFrame();
  return Running || (frame != nullptr && frame->HasTimedWork());
}

void TOrvBOLU::TimerTick() {
  TfrTrainingEnvelope* frame = GetActiveFrame();
  if (frame == nullptr) return;
  frame->Tick();
  // The trainer gives up by itself after several silent attempts: the module
  // stops too, so that Space and Start begin a new exercise.
  if (Running && !frame->IsTrainerActive()) {
    LogText("Ear course stopped after plays without an answer");
    Stop();
    SetNoticeText(
        lbNotice,
        Translate("Stopped after several plays without an answer. Press Space or Start to go on."));
  }
}

}  // namespace orv
