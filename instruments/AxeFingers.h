#pragma once

// The finger overlay of a neck: its string and fret counts and four fingers.
// Parsing a finger spec into positions comes with the overlay's drawing; the
// text is kept as given.

#include <array>
#include <string>
#include <string_view>

namespace orv {

struct TAxeFinger {
  bool Visible = false;
  int String = 0;
  int Fret = 0;
};

class TAxeFingers {
 public:
  TAxeFingers(int strings, int frets) : StringCount(strings), FretCount(frets) {}

  int StringCount;
  int FretCount;
  std::array<TAxeFinger, 4> Fingers;

  void SetCounts(int strings, int frets) {
    StringCount = strings;
    FretCount = frets;
  }
  // Hides every finger and forgets the finger text; answers whether one was shown.
  bool Clear();
  void Parse(std::string_view spec) { spec_ = spec; }
  const std::string& Spec() const { return spec_; }

 private:
  std::string spec_;
};

}  // namespace orv
