#pragma once

// The set-up frames of a drill toolbar: what a drill plays (lead and chord
// sound, octave), how its metronome clicks (beats, sounds, balance), its
// annotations and its staff. Each shows the drill's values; none edits them.
// With the speed-curve editor they make the toolbar's five item frames.

#include <QWidget>

class QCheckBox;
class QLabel;

namespace orv {

class TDrillData;
class TDrillToolbar;
class TSpeedCurveData;
class TfrSpeedCurve;

// The drill's lead sound, chord sound and octave.
class TfrSoundSetup : public QWidget {
 public:
  explicit TfrSoundSetup(QWidget* parent);
  void LoadDrill(TDrillData* drill);

  QLabel* lbLead = nullptr;
  QLabel* lbChord = nullptr;
  QLabel* lbOctave = nullptr;
};

// Which beats click, the down-beat and up-beat sounds and the balance.
class TfrMetronomeSetup : public QWidget {
 public:
  explicit TfrMetronomeSetup(QWidget* parent);
  void LoadDrill(TDrillData* drill);

  QCheckBox* cbDownBeat = nullptr;
  QCheckBox* cbUpBeat = nullptr;
  QLabel* lbDownBeatNote = nullptr;
  QLabel* lbUpBeatNote = nullptr;
  QLabel* lbBalance = nullptr;
};

// The drill's annotations, where they stand and whether they show.
class TfrAnnotations : public QWidget {
 public:
  explicit TfrAnnotations(QWidget* parent);
  void LoadDrill(TDrillData* drill);

  QLabel* lbAnnotations = nullptr;
  QLabel* lbBelow = nullptr;
  QLabel* lbVisible = nullptr;
};

// The staff set-up: nothing of the drill to show.
class TfrStaffSetup : public QWidget {
 public:
  explicit TfrStaffSetup(QWidget* parent);
  void LoadDrill(TDrillData* drill);
};

// The item frames of a drill toolbar, made on its panel (hidden until
// ShowToolbarItem shows one).
struct TDrillSetupFrames {
  TfrSoundSetup* Sound = nullptr;
  TfrMetronomeSetup* Metronome = nullptr;
  TfrSpeedCurve* SpeedCurve = nullptr;
  TfrStaffSetup* Staff = nullptr;
  TfrAnnotations* Annotations = nullptr;
};

// Makes the five item frames on the toolbar's panel (sound, metronome, speed
// curve on Plan, staff, annotations) and gives the toolbar what loads them
// with a drill. Plan is not owned and must outlive the frames.
TDrillSetupFrames CreateDrillSetupFrames(TDrillToolbar& toolbar, TSpeedCurveData* plan);

}  // namespace orv
