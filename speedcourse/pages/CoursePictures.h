#pragma once

#include <QByteArray>
#include <QImage>
#include <string>
#include <vector>

#include "drawing/Colors.h"

namespace orv {

class TKvaTune;

// The speed course's paint handler for "paint:kva.<name>" pictures: a score
// bar ("Bar:"), the speed bars ("profile_img=", "profile_run=",
// "profile_hist="), the five-class picture ("profile5_img=") and the progress
// chart ("progress_chart=" and a chart node's reference). Everything from the
// first "#" on is ignored. Bytes stay empty for a name that is none of these.
void PaintKvaImage(const std::string& name, QByteArray& bytes);

// Options of a bar picture name; flags are words ended by ";" anywhere in the
// name, numbers follow "Bar:", "Capo:", "TranspOffset:" and "TranspStep:".
struct TKvaBarOptions {
  bool Enabled = false;
  bool Hang = false;
  bool First = false;
  bool Last = false;
  bool Staff = false;
  bool Tab = false;
  bool BOL = false;
  bool EOL = false;
  int Bar = 0;
  int Capo = 0;
  int TranspOffset = 0;
  int TranspStep = 0;
};
TKvaBarOptions ParseBarOptions(const std::string& name);

// Where one step of a bar is drawn.
struct TKvaBarStep {
  int Index = 0;  // step in the phrase
  bool InPhrase = false;
  int X = -1;           // centre column, -1 for a step that takes no room
  bool IsNote = false;  // a sounding note (drawn)
  int Position = 0;     // staff position after transposition
  int Acc = 8;          // accidental after transposition (7, 8, 9 or 16)
  int HeadX = 0;
  int HeadY = 0;
  std::string TabText;  // the fret number written on the tablature
};

struct TKvaBarLayout {
  int StepWidth = 16;
  int Width = 0;
  int Height = 0;
  int TabOffset = 0;
  std::vector<TKvaBarStep> Steps;  // every step of the bar, in order
};

// Pixels per step: 16 on a first screen narrower than 1000 pixels, else 20.
int GetBarStepWidth();
// Positions and notes of the bar that options name.
TKvaBarLayout LayoutBar(const TKvaTune& tune, const TKvaBarOptions& options, int step_width);
// A staff position and accidental moved up by offset semitones; with a
// negative step a resulting sharp is written as the flat above.
void TransposeStaffNote(int& position, int& acc, int offset, int step);

// One bar of the phrase's score; reports its width and height to the tune.
QImage DrawBarPicture(const std::string& name, TKvaTune& tune);
void DrawBarLines(QImage& image, const TKvaBarOptions& options, const TKvaBarLayout& layout);
void DrawBarNumber(QImage& image, const TKvaBarOptions& options, const TKvaBarLayout& layout);
void DrawBarNotes(QImage& image, const TKvaTune& tune, const TKvaBarOptions& options,
                  const TKvaBarLayout& layout);
// Number in the 5 x 7 dot digits: its columns X + 1 .. X + 5 x digits, rows
// Y .. Y + 6.
void DrawBarDigits(QImage& image, int number, int x, TColor color, int y);

}  // namespace orv
