#pragma once

// Where each string of a neck lies and which gauge profile draws it. Holds
// the per-string profiles, the vertical slots and centre rows, and the bend
// lists; strings are straight until bends are drawn.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

inline constexpr int kMaxNeckStrings = 12;
inline constexpr int kMaxBendsPerString = 3;

// The profile index of a gauge text ("STEEL3" 3, "N2" 9, "w5" 16); 2 when
// the text names no known gauge.
int ParseStringGauge(std::string_view gauge);

struct TStringMetrics {
  int Index = 0;  // 1-based string number
  int Primary = 2;
  int Secondary = 0;  // 0 for a single string
  int SlotTop = 0;
  int SlotBottom = 0;
  int Center = 0;
  int Previous = 0;  // neighbouring string numbers, 0 for none
  int Next = 0;
  int Above = 0;  // the neighbour drawn above and below
  int Below = 0;

  // The string's row at X: its centre row while strings are straight.
  int YAt(int /*x*/) const { return Center; }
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

  // Lays out Count strings between Top and Bottom (inclusive rows, already
  // extended into the edge bands by the caller): neighbours, slots and
  // centre rows. Above views put string 1 in the top slot.
  void Layout(int count, bool above_view, int top, int bottom);

  // Ignored outside strings 1..12; a fret already listed keeps the larger
  // amount; a fourth fret is ignored.
  void AddBend(int string_no, int fret, int amount);
  void ClearBends();
  const std::vector<TStringBend>& Bends(int string_no) const;
  // "s:f=a" per bend, joined by ",".
  std::string BendsText() const;

 private:
  std::vector<TStringMetrics> strings_;
  std::array<std::vector<TStringBend>, kMaxNeckStrings + 1> bends_;
};

}  // namespace orv
