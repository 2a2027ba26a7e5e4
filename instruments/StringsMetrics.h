#pragma once

// How each string of a neck looks and where it lies: the gauge profiles (a
// string's cross-section: rows, per-row opacity and shadow, a colour pattern),
// the parsing of gauge names, the per-string metrics of a neck and the
// segment tree that lets a string be pressed or bent at chosen frets.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/ScanTypes.h"

class QPainter;
class QRect;

namespace orv {

inline constexpr int kMaxNeckStrings = 12;
inline constexpr int kMaxBendsPerString = 3;
inline constexpr int kStringProfileCount = 24;
inline constexpr int kMaxProfileRows = 13;
inline constexpr int kMaxProfilePeriod = 12;

// The cross-section of a string. Period 0 marks an empty profile.
struct TStringProfile {
  int Period = 0;  // colour pattern length along the string: 1 plain, 2 wound
  int Rows = 0;    // drawn thickness
  std::array<uint8_t, kMaxProfileRows> Opacity{};
  std::array<uint8_t, kMaxProfileRows> Shadow{};
  // Colour of row r and pattern column c (opacity byte unused).
  std::array<std::array<TScanColor, kMaxProfilePeriod>, kMaxProfileRows> Colors{};
};

// Profile 0..23; an index outside answers the empty profile 0.
const TStringProfile& StringProfile(int index);

// The profile index of a gauge text ("STEEL3" 3, "N2" 9, "w5" 16); 2 when
// the text names no known gauge.
int ParseStringGauge(std::string_view gauge);

// The amount with which a bent finger presses its string: 0 for no bend
// level or no fret; otherwise a base by level scaled by a factor by fret.
// The string count and the string do not change it.
int BendStrength(int string_count, int string_no, int fret, int bend_level);

// Fills Rect on Canvas with a sample of the string that Gauge names, drawn
// across the whole width and centred vertically on a pale red ground.
void DrawStringSkinSample(QPainter& canvas, const QRect& rect, std::string_view gauge);

// A node of a string's segment tree. The leaves, chained left to right,
// cover the string from the headstock (-2) over the nut (-1), the open
// string (0) and the frets to the bridge (100) and the tail (101).
struct TStringSegment {
  TStringSegment* Owner = nullptr;
  TStringSegment* PrevLeaf = nullptr;
  TStringSegment* NextLeaf = nullptr;
  int OffsetStart = 0;  // rows added to the string's rows at XStart
  int OffsetEnd = 0;
  int XStart = 0;
  int XEnd = 0;
  int ShadowStart = 2;  // further rows of the shadow at XStart
  int ShadowEnd = 2;
  TStringSegment* Left = nullptr;
  TStringSegment* Right = nullptr;
  int From = -2;
  int To = 101;
  int Amount = 0;  // of the split made inside this node

  bool IsLeaf() const { return Left == nullptr; }
};

// Nodes come from a free list shared by every neck (GUI thread only); the
// number ever made and the number waiting in the list.
int SegmentNodesMade();
int SegmentNodesFree();

// What the strings' layout takes from the neck's geometry, in picture
// coordinates (mirrored views already mirrored).
struct TNeckLines {
  int Width = 0;
  bool NutAtLeft = true;
  bool AboveView = true;
  int BoardTop = 0;  // first and last board row
  int BoardBottom = -1;
  int SlotsTop = 0;  // the rows the strings share (board, maybe extended)
  int SlotsBottom = -1;
  std::array<int, 31> FretX{};  // FretX[-1..29] at index + 1
  std::array<int, 25> NoteX{};  // NoteX[0..24]
  bool Banjo5 = false;
};

class TStringsMetrics;

struct TStringMetrics {
  TStringMetrics() = default;
  ~TStringMetrics();
  TStringMetrics(const TStringMetrics&) = delete;
  TStringMetrics& operator=(const TStringMetrics&) = delete;

  TStringsMetrics* Owner = nullptr;
  int Index = 0;  // 1-based string number
  TStringSegment* Root = nullptr;
  int Primary = 2;
  int Secondary = 0;  // 0 for a single string
  int Previous = 0;   // neighbouring string numbers, 0 for none
  int Next = 0;
  int Above = 0;  // the neighbour drawn above and below
  int Below = 0;
  int Top = 0;  // rows of the drawn primary string
  int Center = 0;
  int Bottom = 0;
  int SecondaryTop = 0;
  int SlotTop = 0;
  int SlotBottom = 0;

  // The string's row at X: the centre row plus the offset of the leaf that
  // covers X, interpolated along the leaf.
  int YAt(int x) const;
  // The leaves of the tree from left to right (by fret).
  std::vector<const TStringSegment*> Leaves() const;
  void FreeTree();
};

struct TStringBend {
  int Fret = 0;
  int Amount = 0;
};

class TStringsMetrics {
 public:
  int Count() const { return static_cast<int>(strings_.size()); }
  // The metrics of string 1..Count; nil outside.
  TStringMetrics* At(int string_no);
  const TStringMetrics* At(int string_no) const;
  // Drops surplus strings from the end, appends new ones, renumbers all.
  void SetCount(int count);

  // Lays out Count strings: neighbours, slots and centre rows, string rows
  // by profile, segment trees with their bends, and the leaves' geometry.
  // Above views put string 1 in the top slot.
  void Layout(int count, const TNeckLines& lines);

  // Ignored outside strings 1..12; a fret already listed keeps the larger
  // amount; a fourth fret is ignored.
  void AddBend(int string_no, int fret, int amount);
  void ClearBends();
  const std::vector<TStringBend>& Bends(int string_no) const;
  // "s:f=a" per bend, joined by ",".
  std::string BendsText() const;

  // Divides the leaf of String that strictly contains Fret; amounts beyond
  // one string gap carry on to the neighbour. By a bend only inside the
  // neck (0 < Fret < 100); 12 means pressed onto the board at Fret.
  void Split(int string_no, int fret, int amount, bool by_bend = true);
  // Rows a string moves for a bend Amount (hundredths of the gap to the
  // neighbour; positive toward the next string).
  int BendOffset(int string_no, int amount) const;
  // The rows a string lies above the board at Fret (nut 6, twelfth fret 8).
  int Height(int fret) const;

  const TNeckLines& Lines() const { return lines_; }

 private:
  void LayoutRows(TStringMetrics& m) const;
  void BuildTree(TStringMetrics& m);
  void PlaceLeaves(TStringMetrics& m) const;
  int ClampAmount(int string_no, int amount) const;
  int GapBelow(int string_no) const;
  int GapAbove(int string_no) const;

  std::vector<std::unique_ptr<TStringMetrics>> strings_;
  std::array<std::vector<TStringBend>, kMaxNeckStrings + 1> bends_;
  TNeckLines lines_;
};

}  // namespace orv
