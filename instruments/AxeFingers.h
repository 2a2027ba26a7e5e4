#pragma once

// The fretting-hand overlay of a neck: four fingers, each on a string and a
// fret, pressing one or more strings or resting, with a bend and an opacity;
// the neck lays the hand out and draws it. Moving a finger moves its
// neighbours so that the hand stays playable.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

class TAxeFingers;

struct TFingerInfo {
  int Group = 0;
  int Index = 0;  // 1..4
  int String = 1;
  int Fret = 0;
  int Span = 0;   // strings pressed from String downward; 0 rests
  int Bend = 0;   // 0..5 semitones
  int Alpha = 0;  // 0: the default of the finger's state; 1 hides it
  TAxeFingers* Overlay = nullptr;
  bool Changed = false;
  TFingerInfo* Lower = nullptr;  // finger Index - 1
  TFingerInfo* Upper = nullptr;  // finger Index + 1
  int TipX = 0;                  // set by the neck's hand layout
  int TipY = 0;
  int KnuckleX = 0;
  int KnuckleY = 0;
  int16_t Thickness = 0;
  int16_t TipRadius = 0;
  int KnuckleOffset = 0;  // percent of a fret cell
  int TipOffset = 0;
  int Spare = 0;
  int CellWidth = 0;

  // On a string and pressing at least one.
  bool IsPlaced() const { return String >= 1 && Span >= 1; }
  // Not placed while the overlay shows unplaced fingers as shadows.
  bool IsShadowFinger() const;
};

class TAxeFingers {
 public:
  TAxeFingers(int strings, int frets);
  TAxeFingers(const TAxeFingers&) = delete;
  TAxeFingers& operator=(const TAxeFingers&) = delete;

  bool NP = false;  // the fingers do not press their strings
  bool SS = false;  // unplaced fingers are shadow fingers
  int Alpha = 255;
  bool Visible = false;
  int StringCount;
  int FretCount;

  void SetCounts(int strings, int frets) {
    StringCount = strings;
    FretCount = frets;
  }
  // Finger 1..4; nil outside.
  TFingerInfo* GetFinger(int n);
  const TFingerInfo* GetFinger(int n) const;
  bool IsVisible() const { return Visible; }
  // Hides the hand; every finger n goes back to string 1, fret n, resting,
  // no bend, default opacity. Answers whether any finger had changed.
  bool Clear();
  // Places finger n on String, pressing Span strings (cut to String), at
  // Fret, with no bend; ignored outside the counts.
  void SetFinger(int n, int string_no, int span, int fret);
  // The fret and string setters: clamp to the counts and move neighbours.
  void SetFingerFret(TFingerInfo& finger, int fret);
  void SetFingerString(TFingerInfo& finger, int string_no);
  // Clears the overlay and reads Spec: "E=1,F1S=2,F1F=3,F1P=1" (key form,
  // first character "," ":" or "F") or "a2x3b3x5" (compact form).
  void Parse(std::string_view spec);
  const std::string& Spec() const { return spec_; }
  // Spaces the knuckles apart and moves grouped fingertips, after the neck
  // has placed tips, knuckles, radii and cell widths.
  void SpreadPositions(int direction, bool keep_groups);

 private:
  void ParseKeyForm(std::string_view spec);
  void ParseCompactForm(std::string_view spec);
  bool AnyPlacedAbove(const TFingerInfo& finger) const;
  bool AnyPlacedBelow(const TFingerInfo& finger) const;
  void RuleUpward(TFingerInfo& p);
  void RuleDownward(TFingerInfo& p);
  int ClampFret(int fret) const;

  std::array<TFingerInfo, 4> fingers_;
  std::string spec_;
};

}  // namespace orv
