/*
 * Builds read-only forms that show a drill's sound, metronome and annotation values, and gives the
 * drill toolbar one object that refills them. CreateDrillSetupFrames makes the frames as children
 * of the toolbar's panel, hides them and stores a loader in the toolbar. A drill given to that
 * loader goes on to the sound, metronome, annotation and speed-curve frames that still exist. The
 * rows are made once in the constructors; loading only changes texts and check marks.
 */
#include "speedcourse/pages/DrillSetupFrames.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <string>

#include "foundation/AppStrings.h"
#include "instruments/PatchNames.h"
#include "shell/DrillToolbar.h"
#include "speedcourse/pages/SpeedCurveFrame.h"

namespace orv {

namespace {

// Loads the frames that are still there: they go with the toolbar's panel,
// and a toolbar that outlives them loads nothing.
class TSetupFramesLoader : public IDrillSetupFrames {
 public:
  // The staff frame is left out because its LoadDrill does nothing. The raw pointers become
  // QPointers here, which Qt clears when a frame is deleted.
  explicit TSetupFramesLoader(const TDrillSetupFrames& frames)
      : sound_(frames.Sound),
        metronome_(frames.Metronome),
        annotations_(frames.Annotations),
        curve_(frames.SpeedCurve) {}

  void LoadDrill(TDrillData* drill) override {
    if (sound_) sound_->LoadDrill(drill);
    if (metronome_) metronome_->LoadDrill(drill);
    if (annotations_) annotations_->LoadDrill(drill);
    // The drill is tested here because its curve node is read before the call; the three frames
    // above make that test themselves.
    if (curve_ && drill != nullptr) {
      curve_->LoadFromNode(drill->GetSpeedCurveNode(), 0);
      curve_->update();
    }
  }

 private:
  QPointer<TfrSoundSetup> sound_;
  QPointer<TfrMetronomeSetup> metronome_;
  QPointer<TfrAnnotations> annotations_;
  QPointer<TfrSpeedCurve> curve_;
};

QString Tr(const char* text) {
  return QString::fromStdString(Translate(text));
}

QFormLayout* MakeForm(QWidget* frame) {
  auto* form = new QFormLayout(frame);
  form->setContentsMargins(8, 8, 8, 8);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return form;
}

// Returns the empty value label for a LoadDrill to fill; the caption is translated once, as the
// row is made.
QLabel* AddRow(QFormLayout* form, QWidget* frame, const char* caption) {
  auto* value = new QLabel(frame);
  value->setWordWrap(true);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(Tr(caption), value);
  return value;
}

// A check mark the user cannot change.
QCheckBox* AddMark(QFormLayout* form, QWidget* frame, const char* caption) {
  auto* mark = new QCheckBox(Tr(caption), frame);
  // Mouse and keyboard are both kept away this way, while the mark keeps its enabled look, which
  // setEnabled(false) would grey.
  mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  mark->setFocusPolicy(Qt::NoFocus);
  form->addRow(mark);
  return mark;
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TfrSoundSetup::TfrSoundSetup(QWidget* parent) : QWidget(parent) {
  setObjectName("frSoundSetup");
  QFormLayout* form = MakeForm(this);
  lbLead = AddRow(form, this, "Lead:");
  lbChord = AddRow(form, this, "Chords:");
  lbOctave = AddRow(form, this, "Octave:");
}

void TfrSoundSetup::LoadDrill(TDrillData* drill) {
  // Without a drill the last values stay on show.
  if (drill == nullptr) return;
  lbLead->setText(Text(GetPatchName(drill->GetLeadPatch())));
  lbChord->setText(Text(GetPatchName(drill->GetChordPatch())));
  lbOctave->setText(QString::number(drill->GetOctave()));
}

TfrMetronomeSetup::TfrMetronomeSetup(QWidget* parent) : QWidget(parent) {
  setObjectName("frMetronomeSetup");
  QFormLayout* form = MakeForm(this);
  cbDownBeat = AddMark(form, this, "Down-beats");
  lbDownBeatNote = AddRow(form, this, "Down-beat sound:");
  cbUpBeat = AddMark(form, this, "Up-beats");
  lbUpBeatNote = AddRow(form, this, "Up-beat sound:");
  lbBalance = AddRow(form, this, "Balance:");
}

void TfrMetronomeSetup::LoadDrill(TDrillData* drill) {
  if (drill == nullptr) return;
  const std::string mode = drill->GetBeatMode();
  // The mode is searched for capital letters: "DU" ticks both marks, "U" only the up-beats, an
  // empty mode neither.
  cbDownBeat->setChecked(mode.find('D') != std::string::npos);
  cbUpBeat->setChecked(mode.find('U') != std::string::npos);
  lbDownBeatNote->setText(Text(GetDrumName(drill->GetDownBeatNote())));
  lbUpBeatNote->setText(Text(GetDrumName(drill->GetUpBeatNote())));
  lbBalance->setText(QString::number(drill->GetBalance()));
  // Lays the rows out at once for the new texts instead of waiting for the next layout event.
  if (layout() != nullptr) layout()->activate();
}

TfrAnnotations::TfrAnnotations(QWidget* parent) : QWidget(parent) {
  setObjectName("frAnnotations");
  QFormLayout* form = MakeForm(this);
  lbAnnotations = AddRow(form, this, "Annotations:");
  lbBelow = AddRow(form, this, "Below:");
  lbVisible = AddRow(form, this, "Visible:");
}

void TfrAnnotations::LoadDrill(TDrillData* drill) {
  if (drill == nullptr) return;
  lbAnnotations->setText(Text(drill->GetDrillText("annotations")));
  lbBelow->setText(Text(drill->GetDrillText("ann_below")));
  lbVisible->setText(Text(drill->GetDrillText("ann_visible")));
}

TfrStaffSetup::TfrStaffSetup(QWidget* parent) : QWidget(parent) {
  setObjectName("frStaffSetup");
}

void TfrStaffSetup::LoadDrill(TDrillData* /*drill*/) {}

TDrillSetupFrames CreateDrillSetupFrames(TDrillToolbar& toolbar, TSpeedCurveData* plan) {
  QWidget* panel = toolbar.Panel;
  TDrillSetupFrames frames;
  frames.Sound = new TfrSoundSetup(panel);
  frames.Metronome = new TfrMetronomeSetup(panel);
  frames.SpeedCurve = TfrSpeedCurve::CreateWithData(panel, plan);
  frames.Staff = new TfrStaffSetup(panel);
  frames.Annotations = new TfrAnnotations(panel);
  toolbar.ItemFrames = {frames.Sound, frames.Metronome, frames.SpeedCurve, frames.Staff,
                        frames.Annotations};
  for (QWidget* frame : toolbar.ItemFrames) frame->hide();
  // The loader keeps its own guarded pointers, so the caller may drop the returned struct.
  toolbar.SetupFrames = std::make_unique<TSetupFramesLoader>(frames);
  return frames;
}

}  // namespace orv
