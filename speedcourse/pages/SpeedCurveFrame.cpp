/*
 * Edits the tempo plan of one drill, either a fixed metronome tempo or a curve of 17 points whose
 * tempos are the base plus a row number times the step. Base, step and limits are kept in
 * hundredths of a beat per minute. Four control points shape the curve, and SetControlPoints fills
 * the row of each point from them. An edit ends in NotifyChanged, which saves the plan as node
 * attributes, copies it to the player's data and tells the host. While UpdateDepth is above zero
 * NotifyChanged does nothing, so code that brackets several changes has to notify once after the
 * last EndUpdate.
 */
#include "speedcourse/pages/SpeedCurveFrame.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "drawing/FocusMark.h"
#include "drawing/NumberSpinner.h"
#include "drawing/Slider.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/XmlNode.h"
#include "platform/CommandEvent.h"
#include "sound/SpeedCurve.h"

namespace orv {

namespace {

// Captions of the cue-beat counters: singular and plural variants.
constexpr const char* kCueBeatsInitial = "{1} cue beat (initial)||{1} cue beats (initial)";
constexpr const char* kCueBeatsLoop = "{1} cue beat (loop)||{1} cue beats (loop)";

// The wait in milliseconds between the first slider move and handing the new tempo to the player
// and the host.
constexpr int kSliderDelayMs = 120;
constexpr int kFreeSliderTimer = 1;
// A longer gap between two taps starts a new series, so the slowest tempo that can be tapped is
// 60000 / 1800, about 33 beats per minute.
constexpr int64_t kTapPauseMs = 1800;
// The permitted row distances in hundredths of a beat per minute, so 500 is 5 beats. They run from
// large to small: PlusMinusClick goes to a lower index for a wider distance.
constexpr std::array<int32_t, 4> kSteps = {1000, 500, 200, 100};

// Gives -1 for a step that is not in the table, which SetStep and PlusMinusClick use as their
// validity test.
int StepIndex(int32_t step) {
  const auto found = std::find(kSteps.begin(), kSteps.end(), step);
  return found == kSteps.end() ? -1 : static_cast<int>(found - kSteps.begin());
}

// The quotient rounded to the nearest integer, halves away from zero.
int RoundedQuotient(int numerator, int denominator) {
  return static_cast<int>(std::lround(static_cast<double>(numerator) / denominator));
}

}  // namespace

// ---- construction -------------------------------------------------------------------

TfrSpeedCurve::TfrSpeedCurve(QWidget* parent, TSpeedCurveData* data) : QWidget(parent), Data(data) {
  // Setting up the spinners and the slider fires their change handlers, which must not take
  // half-built controls for a user's edit.
  BeginUpdate();
  CreateControls();
  if (Data != nullptr) {
    Data->OnChange = [this](TSpeedCurveData*) { UpdateCursorFromData(); };
    Data->Display = this;
  }
  // The limits are whole beats per minute, unlike BaseTempo and Step. They must be set before
  // LoadDefaults and UpdateControls work with tempos.
  MinTempo = 30;
  MaxTempo = 240;
  MaxMediaTempo = 150;
  TopMargin = BottomMargin = 8;
  ShowCursorColumn = ShowCursorRow = true;
  EndUpdate();
  LoadDefaults();
  ArrangeControls(true);
  UpdateControls(true);
  CursorPoint = -1;
  for (TCustomNumberSpinner* spinner : {ns1, ns2, ns3, ns1m, ns2m, ns3m}) spinner->SetLeftMargin(8);
}

TfrSpeedCurve* TfrSpeedCurve::CreateWithData(QWidget* parent, TSpeedCurveData* data) {
  return new TfrSpeedCurve(parent, data);
}

// The callback captures this frame and Data is not deleted here, so both links are cut before the
// frame goes.
TfrSpeedCurve::~TfrSpeedCurve() {
  if (Data != nullptr) {
    Data->OnChange = nullptr;
    Data->Display = nullptr;
  }
}

void TfrSpeedCurve::SpeedPlanChanged() {
  pbGrid->update();
}

void TfrSpeedCurve::LoopNumberChanged() {
  pbGrid->update();
}

void TfrSpeedCurve::CreateControls() {
  pnlBG = new QWidget(this);
  pnlBG->setObjectName("pnlBG");
  QPalette white = pnlBG->palette();
  white.setColor(QPalette::Window, Qt::white);
  pnlBG->setPalette(white);
  pnlBG->setAutoFillBackground(true);

  const auto make_button = [this](const char* name, const char* hint) {
    // The style's own mark hides on the white face: the button draws one
    // that shows.
    auto* button = new TFocusMarkedToolButton(pnlBG);
    button->setObjectName(name);
    button->setToolTip(QString::fromStdString(Translate(hint)));
    button->setAutoRaise(true);
    // In the Tab order; a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
  };
  btnMetronome = make_button("btnMetronome", "Use standard metronome");
  btnSpeedCurve = make_button("btnSpeedCurve", "Use speed curve");
  btnUp = make_button("btnUp", "Faster -- shift speed points up");
  btnDown = make_button("btnDown", "Slower -- shift speed points down");
  btnPlus = make_button("btnPlus", "Increase distance between speed points");
  btnMinus = make_button("btnMinus", "Decrease distance between speed points");
  // Each lambda captures its own button, because the shared handlers tell the two commands of a
  // pair apart by comparing the sender.
  for (QToolButton* button : {btnMetronome, btnSpeedCurve}) {
    connect(button, &QToolButton::clicked, this, [this, button] { OnSelectMMorSC(button); });
  }
  for (QToolButton* button : {btnUp, btnDown}) {
    connect(button, &QToolButton::clicked, this, [this, button] { UpDnClick(button); });
  }
  for (QToolButton* button : {btnPlus, btnMinus}) {
    connect(button, &QToolButton::clicked, this, [this, button] { PlusMinusClick(button); });
  }

  pbGrid = CreateGridBox(pnlBG);
  pbGrid->setToolTip(QString::fromStdString(
      Translate("←/→: choose a point or an end of the run; ↑/↓: its tempo; [Ctrl]+←/→: move it "
                "sideways")));
  TapMM = CreateTapPad(pnlBG);

  lbEstTime = new QLabel(QStringLiteral("00:00"), pnlBG);
  lbEstTime->setObjectName("lbEstTime");
  lbEstTime->setToolTip(
      QString::fromStdString(Translate("Duration of speed curve drill with current settings")));
  lbEstTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  slMM = new TSlider(pnlBG);
  slMM->setObjectName("slMM");
  slMM->SetPosTop(300);
  slMM->SetPosBottom(20);
  slMM->SetPosition(60);
  slMM->OnSlideChange = [this](TSlider*, int, TSlideMode) { slMMSlideChange(); };
  slMM->OnWriteKnob = [this](TSlider*, int position, std::string) {
    return slMMWriteKnob(position);
  };

  const auto make_spinner = [this](const char* name, const char* caption, int high,
                                   const char* hint) {
    auto* spinner = new TCustomNumberSpinner(pnlBG);
    spinner->setObjectName(name);
    spinner->SetCaption(Translate(caption));
    spinner->SetNumberMin(0);
    spinner->SetNumberMax(high);
    if (hint != nullptr) spinner->setToolTip(QString::fromStdString(Translate(hint)));
    spinner->resize(spinner->width(), 22);
    spinner->OnChange = [this](QObject* sender) { NsChange(sender); };
    return spinner;
  };
  ns1 = make_spinner("ns1", kCueBeatsInitial, 4, nullptr);
  ns2 = make_spinner("ns2", kCueBeatsLoop, 4, nullptr);
  ns3 = make_spinner("ns3", "{1} loops", 100, "Loops at every speed point");
  ns1m = make_spinner("ns1m", kCueBeatsInitial, 4, nullptr);
  ns2m = make_spinner("ns2m", kCueBeatsLoop, 4, "Cue beats before each repetition");
  ns3m = make_spinner("ns3m", "{1} loops", 100, "Repetitions");
  // One cue beat is said in the singular, in every language.
  for (auto [spinner, loop] : {std::pair{ns1, false}, std::pair{ns2, true}, std::pair{ns1m, false},
                               std::pair{ns2m, true}}) {
    // The loop flag is captured by value since the loop variable is gone when the spinner writes
    // its text. The number picks the singular or plural half of the caption.
    spinner->OnCustomWrite = [loop](QObject* sender, std::string& text) {
      const auto* counted = dynamic_cast<const TCustomNumberSpinner*>(sender);
      if (counted == nullptr) return;
      text = loop ? TranslateFmt(kCueBeatsLoop, {counted->Number()})
                  : TranslateFmt(kCueBeatsInitial, {counted->Number()});
    };
  }
  for (TCustomNumberSpinner* spinner : {ns3, ns3m}) {
    spinner->OnCustomWrite = [this](QObject* sender, std::string& text) {
      NSCustomWrite(sender, text);
    };
  }

  // The bars start hidden, yet their values are still read by LoadAttributes and written by
  // SaveToNode as "grv" and "blr".
  const auto make_track_bar = [this](const char* name, const char* hint) {
    auto* bar = new QSlider(Qt::Horizontal, pnlBG);
    bar->setObjectName(name);
    bar->setRange(0, 4);
    bar->setToolTip(QString::fromStdString(Translate(hint)));
    bar->hide();
    return bar;
  };
  tbScGroovyere6 = make_track_bar("tbScGroovyere6", "Groovyere control");
  tbScBlurAhead = make_track_bar("tbScBlurAhead", "Blur next notes");
}

bool TfrSpeedCurve::IsCurveMode() const {
  return Data != nullptr && Data->SpeedCurveMode;
}

// ---- which spinners count -------------------------------------------------------------

bool TfrSpeedCurve::InitialCueInEffect() const {
  // Cue beats need both the host's permission and a plan outside media mode. SaveToNode,
  // SpinnerShown and UpdateEstimate all ask here, so they agree.
  return UseInitialCue && !MediaMode;
}

bool TfrSpeedCurve::LoopCueInEffect() const {
  return UseLoopCue && !MediaMode;
}

bool TfrSpeedCurve::LoopsInEffect() const {
  return UseLoops && Node != nullptr;
}

// Gives six captions, both wordings with 0, 1 and 4 beats: the lowest number, the singular and the
// spinners' upper limit.
std::vector<std::string> TfrSpeedCurve::CueCaptions() {
  std::vector<std::string> captions;
  for (const char* caption : {kCueBeatsInitial, kCueBeatsLoop}) {
    for (const int beats : {0, 1, 4}) captions.push_back(TranslateFmt(caption, {beats}));
  }
  return captions;
}

// Of each pair only the spinner of the current mode can be shown. In metronome mode the comparison
// for ns1m is false == false, so it counts, while ns1 gives false == true and does not.
// WriteToData relies on at most one of a pair being shown.
bool TfrSpeedCurve::SpinnerShown(const TCustomNumberSpinner* spinner) const {
  if (NoDrillMode) return false;
  const bool curve = IsCurveMode();
  if (spinner == ns1 || spinner == ns1m) {
    return InitialCueInEffect() && curve == (spinner == ns1);
  }
  if (spinner == ns2 || spinner == ns2m) return LoopCueInEffect() && curve == (spinner == ns2);
  if (spinner == ns3 || spinner == ns3m) return LoopsInEffect() && curve == (spinner == ns3);
  return false;
}

// ---- tempos ----------------------------------------------------------------------------

int TfrSpeedCurve::PointTempo(int point) const {
  // Whole beats per minute, cut down from hundredths: base 4000, row 8 and step 500 give 8000 /
  // 100 = 80. A point outside 0..16 gives 0, which UpdateEstimate skips.
  if (point < 0 || point > 16) return 0;
  return (BaseTempo + PointRows[static_cast<size_t>(point)] * Step) / 100;
}

int32_t TfrSpeedCurve::HighestTempo() const {
  return (MediaMode ? MaxMediaTempo : MaxTempo) * 100;
}

// The highest base that still keeps row 16 within the tempo limit: with a maximum of 240 and step
// 500 it is 24000 - 8000 = 16000. It depends on Step, so Step must be set first.
int32_t TfrSpeedCurve::HighestBase() const {
  return HighestTempo() - 16 * Step;
}

// ---- loading and saving -------------------------------------------------------------------

void TfrSpeedCurve::LoadFromNode(TXMLNode* node, int mode) {
  BeginUpdate();
  Node = node;
  // The marked tempo range belonged to the previous plan; the host has to set it again with
  // SetBarRange.
  BandLow = BandHigh = 0;
  if (Node != nullptr && Node->GetAttrCount() < 9) {
    LoadDefaults();
    mode = 1;
  }
  LoadAttributes();
  if (mode != 0 && Data != nullptr) Data->SpeedCurveMode = mode > 0;
  ArrangeControls(true);
  ApplyControlPoints();
  CorrectStartEnd(false);
  // LoadAttributes has already written to Data, but before ApplyControlPoints rebuilt the rows,
  // and NotifyChanged is silent inside the bracket. Without this second write the player would
  // keep the point tempos of the previous plan.
  WriteToData();
  UpdateControls(true);
  EndUpdate();
  UpdateEstimate();
}

// The normal defaults are base 4000 and step 500, so rows 4, 12 and 8 mean 60, 100 and 80 beats
// per minute. The node itself is not written, because the bracket keeps SetControlPoints from
// saving.
void TfrSpeedCurve::LoadDefaults() {
  BeginUpdate();
  StartPoint = 0;
  EndPoint = 16;
  Step = 500;
  if (MediaMode) {
    BaseTempo = 5000;
    SetDefaultCurve(true);
    slMM->SetPosition(100);
  } else {
    BaseTempo = 4000;
    SetDefaultCurve(false);
    slMM->SetPosition(60);
  }
  ns1->SetNumber(4);
  ns2->SetNumber(2);
  ns3->SetNumber(1);
  ns1m->SetNumber(4);
  ns2m->SetNumber(2);
  ns3m->SetNumber(0);
  // Without a node the metronome is selected; with one, the curve is unless "sc" is "0".
  if (Data != nullptr) Data->SpeedCurveMode = Node != nullptr && Node->GetAttr("sc") != "0";
  WriteToData();
  EndUpdate();
}

// Both shapes climb from row 4 to row 12 in column 8. The wide one falls only to row 10 and gets
// there by column 10, the other falls to row 8 by column 12.
void TfrSpeedCurve::SetDefaultCurve(bool wide) {
  SetControlPoints(4, 12, wide ? 10 : 8, 8, wide ? 10 : 12, -1);
}

// Stored numbers are clamped here, but the two ends may still lie too close and PointRows is still
// the old curve. LoadFromNode puts both right afterwards with ApplyControlPoints and
// CorrectStartEnd.
void TfrSpeedCurve::LoadAttributes() {
  if (Node == nullptr) return;
  if (Node->GetAttrCount() < 5) {
    LoadDefaults();
    return;
  }
  BeginUpdate();
  const auto read = [this](const char* name, int64_t def) {
    return static_cast<int>(Node->GetAttrInt64Def(name, def));
  };
  // The step comes first because HighestBase in the next line depends on it. The inner max keeps
  // the bounds of clamp in order: in media mode with step 1000 the highest base would be 15000 -
  // 16000 = -1000, below the lowest tempo.
  SetStep(read("step", 500));
  BaseTempo = std::clamp(read("m0", 6000), LowestTempo(), std::max(LowestTempo(), HighestBase()));
  // Start at most 13 and end at least 3 leave room for the three columns that CorrectStartEnd
  // keeps between them.
  StartPoint = std::clamp(read("beg", 0), 0, 13);
  EndPoint = std::clamp(read("end", 16), 3, 16);
  ns1->SetNumber(read("cue", 4));
  ns1m->SetNumber(read("cue_m", 4));
  ns2->SetNumber(read("lob", 2));
  ns2m->SetNumber(read("lob_m", 2));
  ns3->SetNumber(read("loop", 1));
  ns3m->SetNumber(read("loop_m", 0));
  slMM->SetPosition(read("mm", 90));
  if (Data != nullptr) Data->SpeedCurveMode = read("sc", 0) == 1;
  tbScGroovyere6->setValue(read("grv", 0));
  tbScBlurAhead->setValue(read("blr", 0));
  // Fallbacks for missing attributes, indexed by control point number; entry 0 is not read.
  static const std::array<int, 5> kRows = {0, 3, 6, 9, 12};
  static const std::array<int, 5> kColumns = {0, 0, 3, 6, 9};
  // The columns of points 1 and 4 and the row of point 4 do not last: SetControlPoints puts them
  // at column 0, at column 16 and on the row of point 3.
  for (int k = 1; k <= 4; ++k) {
    const std::string n = std::to_string(k);
    ControlPoints[static_cast<size_t>(k)].Row =
        std::clamp(read(("m" + n).c_str(), kRows[static_cast<size_t>(k)]), 0, 16);
    ControlPoints[static_cast<size_t>(k)].Column =
        std::clamp(read(("n" + n).c_str(), kColumns[static_cast<size_t>(k)]), 0, 16);
  }
  EndUpdate();
  WriteToData();
  // The plan under a running drill has just been replaced, so playback stops.
  if (Data != nullptr) Data->Stop();
}

// Returns true only when the plan differs from what the node held, and only then refreshes Data.
// With save false the attributes change in memory but the document is not saved.
bool TfrSpeedCurve::SaveToNode(bool save) {
  if (Node == nullptr) return false;
  // The attribute text is taken before the first write so that the end of the method can tell
  // whether anything changed.
  const std::string before = Node->GetAttrsText();
  const auto set = [this](const std::string& name, int64_t value) {
    Node->SetAttr(name, std::to_string(value));
  };
  // A value equal to its default is removed instead of stored. The defaults passed here must match
  // those in LoadAttributes, or a removed value would come back as another number.
  const auto set_unless = [this, &set](const char* name, int64_t value, int64_t def) {
    if (value == def) {
      Node->DeleteAttr(name);
    } else {
      set(name, value);
    }
  };
  set("mm", slMM->Position());
  Node->SetAttr("sc", IsCurveMode() ? "1" : "0");
  set("m0", BaseTempo);
  for (int k = 1; k <= 4; ++k) {
    set("m" + std::to_string(k), ControlPoints[static_cast<size_t>(k)].Row);
    set("n" + std::to_string(k), ControlPoints[static_cast<size_t>(k)].Column);
  }
  set("step", Step);
  set("beg", StartPoint);
  set("end", EndPoint);
  // Counters that are not in effect are left alone, so the node keeps its stored cue beats while,
  // for example, media mode hides them.
  if (InitialCueInEffect()) {
    set("cue", ns1->Number());
    set("cue_m", ns1m->Number());
  }
  if (LoopCueInEffect()) {
    set("lob", ns2->Number());
    set("lob_m", ns2m->Number());
  }
  if (LoopsInEffect()) {
    set_unless("loop", ns3->Number(), 1);
    set_unless("loop_m", ns3m->Number(), 0);
  }
  set_unless("grv", tbScGroovyere6->value(), 0);
  set_unless("blr", tbScBlurAhead->value(), 0);
  // MarkEdited sets "u" before this method takes its first copy of the attributes, so the
  // comparison cannot see that change; the pending flag reports it.
  const bool changed = editMarkPending_ || Node->GetAttrsText() != before;
  editMarkPending_ = false;
  if (!changed) return false;
  if (save) TXMLNode::SaveDocument(Node);
  WriteToData();
  return true;
}

// Copies the plan in the form the player reads: whole beats per minute, with 0 cue beats and 1
// loop where no spinner is shown.
void TfrSpeedCurve::WriteToData() {
  if (Data == nullptr) return;
  Data->OnChange = [this](TSpeedCurveData*) { UpdateCursorFromData(); };
  Data->Display = this;
  Data->InitialCueBeats = SpinnerShown(ns1)    ? ns1->Number()
                          : SpinnerShown(ns1m) ? ns1m->Number()
                                               : 0;
  Data->LoopCueBeats = SpinnerShown(ns2) ? ns2->Number() : SpinnerShown(ns2m) ? ns2m->Number() : 0;
  Data->Loops = SpinnerShown(ns3) ? ns3->Number() : SpinnerShown(ns3m) ? ns3m->Number() : 1;
  Data->MetronomeTempo = slMM->Position();
  Data->StartPoint = StartPoint;
  Data->EndPoint = EndPoint;
  Data->StartTempo = PointTempo(StartPoint);
  // Eighteen entries for 17 points: the last one stays 0.
  Data->PointTempos.assign(18, 0);
  for (int i = 0; i <= 16; ++i) Data->PointTempos[static_cast<size_t>(i)] = PointTempo(i);
}

// The common end of every edit. The host hears of it only if the node really changed, so without a
// node OnChange is not called.
void TfrSpeedCurve::NotifyChanged() {
  if (UpdateDepth > 0) return;
  // The tempo box of the point being played shows the edited curve's tempo,
  // which the player takes from its next bar or pass on.
  SetCurrentX(CursorPoint, CursorPass);
  if (!SaveToNode(true) || !OnChange) return;
  OnChange(this);
}

// Prefers the four digits after the first character of the tag, so a tag "X0427" gives "0427".
// Otherwise the "id" attribute is used, and the sort key when that is empty.
std::string TfrSpeedCurve::GetDrillId() const {
  if (Node == nullptr) return {};
  const std::string& tag = Node->Tag();
  if (tag.size() >= 5 &&
      std::all_of(tag.begin() + 1, tag.begin() + 5, [](char c) { return c >= '0' && c <= '9'; }))
    return tag.substr(1, 4);
  const std::string id = Node->GetAttr("id");
  return id.empty() ? Node->SortKey() : id;
}

// ---- host settings ----------------------------------------------------------------------

void TfrSpeedCurve::SetMediaMode(bool value) {
  if (MediaMode == value) return;
  MediaMode = value;
  // The slider's upper end follows the default tempo limits, 150 for media and 300 otherwise.
  slMM->SetPosTop(MediaMode ? 150 : 300);
  UpdateControls(false);
}

void TfrSpeedCurve::SetNoDrillMode(bool value) {
  if (NoDrillMode == value) return;
  NoDrillMode = value;
  UpdateControls(false);
}

// Has no early return for an unchanged value: the controls are arranged and refreshed at each
// call, as in the two setters below.
void TfrSpeedCurve::SetUseInitialCue(bool value) {
  UseInitialCue = value;
  ArrangeControls(false);
  UpdateControls(false);
}

void TfrSpeedCurve::SetUseLoopCue(bool value) {
  UseLoopCue = value;
  ArrangeControls(false);
  UpdateControls(false);
}

void TfrSpeedCurve::SetUseLoops(bool value) {
  UseLoops = value;
  ArrangeControls(false);
  UpdateControls(false);
}

void TfrSpeedCurve::SetClipLength(int64_t ms) {
  if (ClipLength == ms) return;
  ClipLength = ms;
  UpdateEstimate();
}

void TfrSpeedCurve::SetPassBeats(int beats) {
  PassBeats = beats;
  UpdateEstimate();
}

// Takes whole beats per minute and stores hundredths. A low end under 1 or a reversed range
// removes the marking.
void TfrSpeedCurve::SetBarRange(int low, int high, bool scroll) {
  if (low < 1 || high < low) {
    BandLow = BandHigh = 0;
  } else {
    BandLow = low * 100;
    BandHigh = high * 100;
    // Only a curve that still has the default shape is moved to the range; one the user has shaped
    // stays where it is.
    if (scroll && IsDefaultCurve()) ScrollToBand();
  }
  pbGrid->update();
}

// The tempo is compared as well as the position, so an edit to the point being played repaints it
// although the cursor has not moved. A point outside 0..16 counts as tempo 0.
void TfrSpeedCurve::SetCurrentX(int point, int pass) {
  const int tempo = point >= 0 && point <= 16 ? PointTempo(point) : 0;
  if (point == CursorPoint && pass == CursorPass && tempo == CursorTempo) return;
  CursorPoint = point;
  CursorPass = pass;
  CursorTempo = tempo;
  pbGrid->update();
}

// The cursor belongs to a running curve only; in any other state point -1 takes it off the grid.
void TfrSpeedCurve::UpdateCursorFromData() {
  if (Data != nullptr && Data->SpeedCurveMode && Data->Running) {
    SetCurrentX(Data->CurrentPoint, Data->PassCount);
  } else {
    SetCurrentX(-1, 0);
  }
}

// The bracket mutes NsChange, so a value set by the host is neither saved nor reported back to it.
// Loop cue beats, loop count and slider tempo are set the same way.
void TfrSpeedCurve::SetInitialCueBeats(int value) {
  BeginUpdate();
  (IsCurveMode() ? ns1 : ns1m)->SetNumber(value);
  EndUpdate();
}

void TfrSpeedCurve::SetLoopCueBeats(int value) {
  BeginUpdate();
  (IsCurveMode() ? ns2 : ns2m)->SetNumber(value);
  EndUpdate();
}

void TfrSpeedCurve::SetLoopCount(int value) {
  BeginUpdate();
  (IsCurveMode() ? ns3 : ns3m)->SetNumber(value);
  EndUpdate();
}

void TfrSpeedCurve::SetSliderTempo(int value) {
  BeginUpdate();
  slMM->SetPosition(value);
  EndUpdate();
}

// Brings visibility and enabled state in line with the mode, the node and the plan. Inside an
// update bracket it does nothing unless forced, so bracketed edits call it again after EndUpdate.
void TfrSpeedCurve::UpdateControls(bool force) {
  if (UpdateDepth > 0 && !force) return;
  BeginUpdate();
  slMM->SetPosTop(MediaMode ? 150 : 300);
  slMM->SetPosBottom(20);
  const bool curve = IsCurveMode();
  const bool editable = Node != nullptr && !NoDrillMode;
  btnMetronome->setVisible(curve && editable);
  btnSpeedCurve->setVisible(!curve && editable);
  for (QToolButton* button : {btnUp, btnDown, btnPlus, btnMinus}) {
    button->setVisible(curve && editable);
  }
  // The grid is a Tab stop while it edits a plan, as its buttons are.
  pbGrid->setFocusPolicy(editable ? Qt::TabFocus : Qt::NoFocus);
  // The outermost control points decide whether the curve can still go up or down; the points
  // between them are interpolated and cannot lie further out.
  int low_row = 16, high_row = 0;
  for (int k = 1; k <= 4; ++k) {
    low_row = std::min(low_row, ControlPoints[static_cast<size_t>(k)].Row);
    high_row = std::max(high_row, ControlPoints[static_cast<size_t>(k)].Row);
  }
  btnUp->setEnabled(RowTempo(high_row) < HighestTempo());
  btnDown->setEnabled(RowTempo(low_row) > LowestTempo());
  btnPlus->setEnabled(Step < 1000);
  btnMinus->setEnabled(Step > 100);
  if (curve) {
    TapMM->hide();
    slMM->hide();
    pbGrid->show();
    pbGrid->update();
  } else {
    lbEstTime->hide();
    pbGrid->hide();
    slMM->show();
    TapMM->setVisible(Node != nullptr);
    slMM->update();
    TapMM->update();
  }
  for (TCustomNumberSpinner* spinner : {ns1, ns2, ns3, ns1m, ns2m, ns3m}) {
    const bool shown = SpinnerShown(spinner);
    spinner->setEnabled(shown);
    spinner->setVisible(shown);
    spinner->SetLeftMargin(5);
    spinner->SetNumberPadding(0);
  }
  EndUpdate();
  // Runs after EndUpdate and only for the curve, since the metronome branch has just hidden the
  // duration label.
  if (curve) UpdateEstimate();
}

// ---- the curve -------------------------------------------------------------------------------

void TfrSpeedCurve::SetControlPoints(int r1, int r2, int r3, int c2, int c3, int selected) {
  BeginUpdate();
  r1 = std::clamp(r1, 0, 16);
  r2 = std::clamp(r2, 0, 16);
  r3 = std::clamp(r3, 0, 16);
  // These four steps, in this order, ensure 1 <= c2 < c3 <= 16, which keeps the first two segments
  // from having zero length. Columns 16 and 16 become 15 and 16; c2 = 5 with c3 = 0 becomes 1 and
  // 2.
  if (c3 > 16) c3 = 16;
  if (c2 >= c3) c2 = c3 - 1;
  if (c2 < 1) c2 = 1;
  if (c3 <= c2) c3 = c2 + 1;
  ControlPoints[1] = {0, r1};
  ControlPoints[2] = {c2, r2};
  ControlPoints[3] = {c3, r3};
  ControlPoints[4] = {16, r3};
  PointRows[0] = r1;
  // Fills the n rows after the first by integer interpolation, cutting toward row a. From row 4 to
  // 9 over 8 columns, the third gets 4 + 15 / 8 = 5, and the last lands exactly on 9. With n = 0
  // the loop does not run, so nothing is divided by zero.
  const auto segment = [this](int first, int n, int a, int b) {
    for (int j = 1; j <= n; ++j) PointRows[static_cast<size_t>(first + j)] = a + j * (b - a) / n;
  };
  segment(0, c2, r1, r2);
  segment(c2, c3 - c2, r2, r3);
  segment(c3, 16 - c3, r3, r3);
  SelectedColumn = selected;
  EndUpdate();
  NotifyChanged();
}

// Must follow any direct change to ControlPoints, because the tempos come from PointRows, which
// only SetControlPoints rebuilds.
void TfrSpeedCurve::ApplyControlPoints() {
  const auto row = [this](int k) { return std::max(0, ControlPoints[static_cast<size_t>(k)].Row); };
  const int c2 = ControlPoints[2].Column;
  int c3 = ControlPoints[3].Column;
  if (c3 <= c2 - 2) c3 = c2 + 3;
  SetControlPoints(row(1), row(2), row(3), c2, c3, SelectedColumn);
}

// Compares row differences, not the rows themselves, so a default curve moved up or down still
// counts. The wide default does not, as it falls by 2 rows and not 4. The mark "u" rules out an
// edited plan whatever its shape.
bool TfrSpeedCurve::IsDefaultCurve() const {
  if (StartPoint != 0 || EndPoint != 16 || Step != 500) return false;
  if (Node != nullptr && Node->GetAttr("u") == "1") return false;
  return ControlPoints[2].Row - ControlPoints[1].Row == 8 &&
         ControlPoints[3].Row - ControlPoints[2].Row == -4 && ControlPoints[2].Column == 8 &&
         ControlPoints[3].Column == 12;
}

void TfrSpeedCurve::SetBaseTempo(int32_t value) {
  value = std::max(value, LowestTempo());
  value = std::min(value, HighestBase());
  if (value == BaseTempo) return;
  BaseTempo = value;
  UpdateControls(false);
  NotifyChanged();
}

// An unknown step is ignored and the old one kept. Only the field changes; rows and base are left
// to the caller.
void TfrSpeedCurve::SetStep(int32_t value) {
  if (StepIndex(value) >= 0) Step = value;
}

// The end just set wins: if the run becomes too short, the other end moves.
void TfrSpeedCurve::SetStartPoint(int value) {
  StartPoint = std::clamp(value, 0, 13);
  CorrectStartEnd(true);
  UpdateEstimate();
  NotifyChanged();
}

void TfrSpeedCurve::SetEndPoint(int value) {
  EndPoint = std::clamp(value, 3, 16);
  CorrectStartEnd(false);
  UpdateEstimate();
  NotifyChanged();
}

// Keeps at least three columns between the ends. Start 12 with end 13 becomes 12 and 15 if the
// start was set, and 10 and 13 otherwise. At the edge of the grid both ends may move.
void TfrSpeedCurve::CorrectStartEnd(bool start_was_set) {
  StartPoint = std::clamp(StartPoint, 0, 13);
  EndPoint = std::clamp(EndPoint, 3, 16);
  if (EndPoint >= StartPoint + 3) return;
  if (start_was_set) {
    EndPoint = std::min(16, StartPoint + 3);
    StartPoint = EndPoint - 3;
  } else {
    StartPoint = std::max(0, EndPoint - 3);
    EndPoint = StartPoint + 3;
  }
}

// The mark is written once and stops SetBarRange from moving this curve. It is saved with the next
// NotifyChanged, which the caller has to make.
void TfrSpeedCurve::MarkEdited() {
  if (Node == nullptr || Node->GetAttr("u") == "1") return;
  Node->SetAttr("u", "1");
  editMarkPending_ = true;
}

// All control points must stay on the grid, since moving only some of them would bend the curve.
bool TfrSpeedCurve::CanShiftRows(int delta) const {
  for (int k = 1; k <= 4; ++k) {
    const int row = ControlPoints[static_cast<size_t>(k)].Row + delta;
    if (row < 0 || row > 16) return false;
  }
  return true;
}

void TfrSpeedCurve::ShiftRows(int delta) {
  for (int k = 1; k <= 4; ++k) ControlPoints[static_cast<size_t>(k)].Row += delta;
}

// Moves the curve one row, or the base one step when a control point is already at the edge.
// CentreCurve then trades rows for base: from base 4000 and rows 4, 12, 8, Up gives rows 5, 13, 9
// and then base 4500 with rows 4, 12, 8 again.
void TfrSpeedCurve::UpDnClick(QObject* sender) {
  if (Node == nullptr) return;
  const int delta = sender == btnUp ? 1 : -1;
  BeginUpdate();
  if (CanShiftRows(delta)) {
    ShiftRows(delta);
  } else {
    SetBaseTempo(BaseTempo + delta * Step);
  }
  MarkEdited();
  CentreCurve();
  ApplyControlPoints();
  EndUpdate();
  UpdateControls(false);
  NotifyChanged();
}

// Evens out the free rows below and above the curve without changing a tempo: each row shift is
// matched by an opposite step of the base.
void TfrSpeedCurve::CentreCurve() {
  int low = 16, high = 0;
  for (int k = 1; k <= 3; ++k) {
    low = std::min(low, ControlPoints[static_cast<size_t>(k)].Row);
    high = std::max(high, ControlPoints[static_cast<size_t>(k)].Row);
  }
  bool moved = false;
  // The base moves one step at a time while it stays within its limits.
  while (low > 16 - high && BaseTempo + Step <= HighestBase()) {
    ShiftRows(-1);
    --low;
    --high;
    BaseTempo += Step;
    moved = true;
  }
  // A difference of one row is tolerated. Each shift alters the difference by two, so an odd one
  // can never reach zero.
  while ((16 - high) - low > 1 && BaseTempo - Step >= LowestTempo()) {
    ShiftRows(1);
    ++low;
    ++high;
    BaseTempo -= Step;
    moved = true;
  }
  // Inside a bracket the caller applies the new rows and notifies, as UpDnClick does.
  if (!moved || UpdateDepth > 0) return;
  ApplyControlPoints();
  UpdateControls(false);
  NotifyChanged();
}

void TfrSpeedCurve::PlusMinusClick(QObject* sender) {
  if (Node == nullptr || !IsCurveMode()) return;
  const int index = StepIndex(Step);
  if (index < 0) return;
  // The table runs downward, so plus means the previous index. At either end of the table the
  // click has no effect.
  const int next = sender == btnPlus ? index - 1 : index + 1;
  if (next < 0 || next >= static_cast<int>(kSteps.size())) return;
  MarkEdited();
  RescaleStep(Step, kSteps[static_cast<size_t>(next)]);
}

// Changes the row distance while keeping the curve near its old tempos. With base 4000, rows 4,
// 12, 8 and step 500 going to 200, 60 to 100 needs 20 rows. That is trimmed to 16, giving base
// 6400 and rows 0, 16, 8: tempos 64, 96 and 80 around the same middle.
void TfrSpeedCurve::RescaleStep(int32_t old_step, int32_t new_step) {
  int low = 16, high = 0;
  for (int k = 1; k <= 3; ++k) {
    low = std::min(low, ControlPoints[static_cast<size_t>(k)].Row);
    high = std::max(high, ControlPoints[static_cast<size_t>(k)].Row);
  }
  const int32_t low_tempo = BaseTempo + low * old_step;
  const int32_t high_tempo = BaseTempo + high * old_step;
  // From here a and b are the lowest and highest row, first counted from tempo 0 and later moved
  // onto the grid.
  int a = low_tempo / new_step;
  int b = high_tempo / new_step;
  // A curve that was not flat must not become flat. When the step grows and the curve spanned more
  // than one row, two rows are kept so that a middle point still fits between.
  if (b < a + 2 && high > low) {
    b = a + 1;
    if (new_step > old_step && high > low + 1) b = a + 2;
  }
  // The span is trimmed from both sides in turn, the bottom when it is odd and the top when it is
  // even, so the middle tempo hardly moves.
  while (b - a > 16) {
    if ((b - a) % 2 != 0) {
      ++a;
    } else {
      --b;
    }
  }
  // Centres the rows on row 8. The loop for negative rows comes last and so has the final say: a
  // full span ends at 0 and 16, not at -1 and 15.
  const int middle = (a + b + 1) / 2;
  a += 8 - middle;
  b += 8 - middle;
  while (b >= 16) {
    --a;
    --b;
  }
  while (a < 0) {
    ++a;
    ++b;
  }
  const int32_t highest_base = HighestTempo() - 16 * new_step;
  // Puts the middle tempo on row 8 and cuts the base to a multiple of the new step. In the example
  // above, (8000 - 1600) / 200 * 200 = 6400.
  int32_t base = ((low_tempo + high_tempo) / 2 - 8 * new_step) / new_step * new_step;
  // Each step of the base is balanced by one row the other way, so fitting the base into its
  // limits leaves the tempos unchanged.
  while (base > highest_base) {
    base -= new_step;
    ++a;
    ++b;
  }
  while (base < LowestTempo()) {
    base += new_step;
    --a;
    --b;
  }
  for (int k = 1; k <= 4; ++k) {
    int& row = ControlPoints[static_cast<size_t>(k)].Row;
    if (row == low) {
      row = a;
    } else if (row == high) {
      row = b;
    } else {
      // A point in between keeps its relative height. The clamp holds it off both extremes, and is
      // applied only when a row lies between them, as its bounds would otherwise be reversed.
      row = a + RoundedQuotient((b - a) * (row - low), high - low);
      if (b > a + 1) row = std::clamp(row, a + 1, b - 1);
    }
  }
  BaseTempo = base;
  Step = new_step;
  BeginUpdate();
  ApplyControlPoints();
  EndUpdate();
  UpdateControls(false);
  NotifyChanged();
}

// Moves the default curve toward the middle of the marked range. For 100 to 140 with base 4000 and
// step 500, the middle 12000 lies on row 16. Eight steps bring it to row 8 with base 8000, and the
// curve of 60, 100, 80 becomes 100, 140, 120.
void TfrSpeedCurve::ScrollToBand() {
  if (BandLow < LowestTempo() || BandLow >= BandHigh) return;
  const int32_t old_base = BaseTempo;
  const auto rows_before = ControlPoints;
  int n = ((BandLow + BandHigh) / 2 - BaseTempo) / Step;
  while (n > 8) {
    // The same limit as HighestBase, tested for the base after one more step. Once it is reached
    // the rows move instead, and the loop ends when they cannot either.
    if (HighestTempo() - 17 * Step >= BaseTempo) {
      BaseTempo += Step;
    } else if (CanShiftRows(1)) {
      ShiftRows(1);
    } else {
      break;
    }
    --n;
  }
  while (n < 7) {
    ++n;
    if (BaseTempo >= LowestTempo() + Step) {
      BaseTempo -= Step;
    } else if (CanShiftRows(-1)) {
      ShiftRows(-1);
    } else {
      break;
    }
  }
  // Nothing moved, so there is nothing to save or report.
  if (BaseTempo == old_base && rows_before == ControlPoints) return;
  BeginUpdate();
  ApplyControlPoints();
  CorrectStartEnd(false);
  EndUpdate();
  UpdateControls(false);
  NotifyChanged();
}

// ---- commands ------------------------------------------------------------------------------

void TfrSpeedCurve::OnSelectMMorSC(QObject* sender) {
  if (UpdateDepth > 0) return;
  const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
  // In developer mode, a click with Ctrl and Shift shows the cursor walk and leaves the mode as it
  // is.
  if (IsDeveloperMode() && keys.testFlag(Qt::ControlModifier) && keys.testFlag(Qt::ShiftModifier)) {
    ShowCursorWalk();
    return;
  }
  // Each button selects its own mode and does not toggle, so a repeated click changes nothing.
  if (Data != nullptr) Data->SpeedCurveMode = sender == btnSpeedCurve;
  UpdateControls(false);
  NotifyChanged();
}

// Shows the playback cursor on the start point, the next one, the one before
// the end and the end, one second each.
void TfrSpeedCurve::ShowCursorWalk() {
  for (int point : {StartPoint, StartPoint + 1, EndPoint - 1, EndPoint}) {
    SetCurrentX(point, 0);
    // A false result breaks off the walk, but the cursor is still taken off the grid below.
    if (!WaitProcessing(1000)) break;
  }
  SetCurrentX(-1, 0);
}

// The plan is saved at each move, but the player gets the tempo only when the deadline passes.
// Later moves do not postpone it, so a long drag still delivers tempos on the way.
void TfrSpeedCurve::slMMSlideChange() {
  if (Node == nullptr || UpdateDepth > 0) return;
  if (sliderDeadline_ == 0) {
    sliderDeadline_ = GetTickCount64() + kSliderDelayMs;
    if (sliderTimer_ == nullptr) {
      sliderTimer_ = new QTimer(this);
      sliderTimer_->setInterval(1);
      connect(sliderTimer_, &QTimer::timeout, this, [this] { SliderTimerTick(); });
      sliderTimer_->start();
    }
  }
  NotifyChanged();
}

void TfrSpeedCurve::SliderTimerTick() {
  // A handler of OnMetronomeTempo may process events, and with them further timer ticks; the flag
  // keeps those from entering again.
  if (inSliderTick_ || sliderDeadline_ == 0 || UpdateDepth > 0) return;
  if (GetTickCount64() < sliderDeadline_) return;
  inSliderTick_ = true;
  sliderDeadline_ = 0;
  if (Data != nullptr) Data->SetMetronomeTempo(slMM->Position());
  // An exception must not escape into Qt's event loop, so it is logged here and the timer is still
  // released.
  if (OnMetronomeTempo) {
    try {
      OnMetronomeTempo(this);
    } catch (const std::exception& error) {
      LogException(std::string("speed curve metronome tempo: ") + error.what());
    } catch (...) {
      LogException("speed curve metronome tempo: unknown error");
    }
  }
  // The timer is released through a posted command, handled in event(), and not within its own
  // timeout signal.
  PostCommand(this, kFreeSliderTimer);
  inSliderTick_ = false;
}

std::string TfrSpeedCurve::slMMWriteKnob(int position) const {
  return std::to_string(position);
}

void TfrSpeedCurve::NsChange(QObject*) {
  if (UpdateDepth > 0) return;
  NotifyChanged();
  UpdateEstimate();
}

void TfrSpeedCurve::NSCustomWrite(QObject* sender, std::string& text) {
  const auto* spinner = dynamic_cast<const TCustomNumberSpinner*>(sender);
  if (spinner == nullptr) return;
  std::string word = LoopsWord(spinner->Number());
  if (!word.empty()) text = std::move(word);
}

// Has words for 0 and 1 only. The empty result for other numbers makes NSCustomWrite leave the
// spinner's own text in place.
std::string TfrSpeedCurve::LoopsWord(int loops) {
  if (loops == 0) return Translate("Non-stop");
  if (loops == 1) return Translate("1 Loop");
  return {};
}

// Turns taps into a slider tempo. taps_ holds the newest time first, and tapCount_ is the number
// of usable intervals, at most 4. The first tap after a pause only starts a series; the second one
// sets a tempo.
void TfrSpeedCurve::OnTapMM(bool ctrl) {
  // Copied from the back because source and target overlap; the oldest tap drops out.
  std::copy_backward(taps_.begin(), taps_.end() - 1, taps_.end());
  taps_[0] = GetTickCount64();
  int64_t interval = std::max<int64_t>(1, taps_[0] - taps_[1]);
  if (interval > kTapPauseMs) {
    tapCount_ = 0;
    return;
  }
  tapCount_ = std::min(4, tapCount_ + 1);
  // Each older interval is compared with the newest. One that differs by more than 15 percent ends
  // the series there, so a change of speed takes effect at once.
  for (int i = 1; i < tapCount_; ++i) {
    const double ratio =
        static_cast<double>(taps_[static_cast<size_t>(i)] - taps_[static_cast<size_t>(i + 1)]) /
        static_cast<double>(interval);
    if (ratio > 1.15 || ratio < 0.85) {
      tapCount_ = i;
      break;
    }
  }
  // With Ctrl the intervals are averaged: 500, 520 and 480 ms give 1500 / 3 = 500, so 120 beats
  // per minute. Without it the newest interval alone counts.
  if (tapCount_ > 1 && ctrl) {
    interval = std::max<int64_t>(1, (taps_[0] - taps_[static_cast<size_t>(tapCount_)]) / tapCount_);
  }
  const int tempo = static_cast<int>(60000 / interval);
  // A tempo the slider cannot show is dropped together with its series.
  if (tempo < slMM->RangeLow() || tempo > slMM->RangeHigh()) {
    tapCount_ = 0;
    return;
  }
  slMM->SetPosition(tempo);
  WriteToData();
  QCursor::setPos(TapMM->mapToGlobal(QPoint(TapMM->width() / 2, TapMM->height() / 3)));
}

// ---- estimated duration ----------------------------------------------------------------------

std::string TfrSpeedCurve::FormatDuration(double seconds) {
  const long long total = std::llrint(seconds);  // the default rounding: half to even
  const long long hours = total / 3600;
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
  }
  return text;
}

void TfrSpeedCurve::UpdateEstimate() {
  if (Node == nullptr) {
    lbEstTime->hide();
    return;
  }
  // The blank stays when the duration is unknown: no clip length in media mode, or no beats per
  // pass otherwise.
  std::string text = " ";
  if (MediaMode) {
    if (ClipLength > 0 && Data != nullptr) {
      const int64_t seconds = Data->EstimateDuration(ClipLength);
      if (seconds >= 1) text = FormatDuration(static_cast<double>(seconds));
    }
  } else if (PassBeats > 0) {
    double total = 0;
    if (IsCurveMode()) {
      // Each point of the run plays its loops at its own tempo, and the cue beats are counted with
      // every loop. Sixteen beats and 2 cue beats at 120 take 18 * 60 / 120 = 9 seconds.
      for (int i = StartPoint; i <= EndPoint; ++i) {
        const int tempo = PointTempo(i);
        if (tempo <= 0) continue;
        int cue = 0;
        if (i == StartPoint) {
          if (InitialCueInEffect()) cue = ns1->Number();
        } else if (LoopCueInEffect()) {
          cue = ns2->Number();
        }
        total += static_cast<double>(PassBeats + cue) * ns3->Number() * 60.0 / tempo;
      }
    } else if (slMM->Position() > 0) {
      const double tempo = slMM->Position();
      total = (PassBeats + (InitialCueInEffect() ? ns1m->Number() : 0)) * 60.0 / tempo;
      // The first pass has the initial cue and the others the loop cue: 16 beats with cues of 4
      // and 2 at tempo 60 and 3 loops take 20 + 2 * 18 = 56 seconds. Non-stop, stored as 0, counts
      // as a single pass.
      if (LoopsInEffect() && ns3m->Number() > 1) {
        total += (PassBeats + (LoopCueInEffect() ? ns2m->Number() : 0)) * 60.0 / tempo *
                 (ns3m->Number() - 1);
      }
    }
    text = FormatDuration(total);
  }
  const QString label = QString::fromStdString(text);
  if (lbEstTime->text() != label) lbEstTime->setText(label);
  lbEstTime->adjustSize();
  // The label is right-aligned to column 16 of the grid, so it has to be moved again whenever its
  // width changes.
  const int right = pbGrid->x() + GridLeft + 16 * ColWidth;
  lbEstTime->move(right - lbEstTime->width(), lbEstTime->y());
  lbEstTime->setVisible(!NoDrillMode);
}

// ---- messages ----------------------------------------------------------------------------------

bool TfrSpeedCurve::event(QEvent* event) {
  if (event->type() == CommandEvent::EventType()) {
    const auto* command = static_cast<CommandEvent*>(event);
    if (command->Code() == kFreeSliderTimer && sliderTimer_ != nullptr) {
      sliderTimer_->stop();
      sliderTimer_->deleteLater();
      sliderTimer_ = nullptr;
    }
    return true;
  }
  return QWidget::event(event);
}

bool TfrSpeedCurve::SizeItself(int size) {
  if (size == TextSize) return true;
  TextSize = size;
  // A frame that sets its own width stays centred where it stood.
  const int before = width();
  ArrangeControls(true);
  // Half the change in width goes to each side: growing from 400 to 500 moves the frame 50 to the
  // left.
  if (AutoWidth && width() != before) move(x() + (before - width()) / 2, y());
  pbGrid->update();
  return true;
}

void TfrSpeedCurve::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  pnlBG->setGeometry(rect());
  FrameResize();
}

void TfrSpeedCurve::FrameResize() {
  // A size equal to arrangedSize_ needs no new layout, and during an update bracket the layout is
  // left to the code that opened it.
  if (UpdateDepth > 0 || size() == arrangedSize_) return;
  ArrangeControls(false);
}

}  // namespace orv
