/*
 * Keeps the string, fret, span and bend of four fingers on a neck, and moves neighbouring fingers
 * so that the hand stays in order. Parse clears the old state and picks one of two text forms. The
 * key form writes all fingers directly and then runs the ordering rules over them, while the
 * compact form places one finger at a time through SetFinger, whose setters run the rules at each
 * step. The rules walk the Lower and Upper links that the constructor sets. SpreadPositions is a
 * separate step on pixel positions, which the caller must have filled in first.
 */
#include "instruments/AxeFingers.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

namespace orv {

bool TFingerInfo::IsShadowFinger() const {
  return !IsPlaced() && Overlay != nullptr && Overlay->SS;
}

// The links point into fingers_ and Overlay points at this object, so a memberwise copy would
// still refer to the original.
TAxeFingers::TAxeFingers(int strings, int frets) : StringCount(strings), FretCount(frets) {
  for (int i = 0; i < 4; ++i) {
    TFingerInfo& f = fingers_[static_cast<size_t>(i)];
    f.Index = i + 1;
    f.Fret = i + 1;
    f.Overlay = this;
    f.Lower = i > 0 ? &fingers_[static_cast<size_t>(i - 1)] : nullptr;
    f.Upper = i < 3 ? &fingers_[static_cast<size_t>(i + 1)] : nullptr;
  }
}

TFingerInfo* TAxeFingers::GetFinger(int n) {
  return n >= 1 && n <= 4 ? &fingers_[static_cast<size_t>(n - 1)] : nullptr;
}

const TFingerInfo* TAxeFingers::GetFinger(int n) const {
  return n >= 1 && n <= 4 ? &fingers_[static_cast<size_t>(n - 1)] : nullptr;
}

// Returns whether a finger had been marked Changed before the reset. The fingers go back to string
// 1 on frets 1 to 4, written directly so that no rule runs.
bool TAxeFingers::Clear() {
  Visible = false;
  NP = false;
  bool changed = false;
  for (TFingerInfo& f : fingers_) {
    changed = changed || f.Changed;
    f.String = 1;
    f.Fret = f.Index;
    f.Span = 0;
    f.Bend = 0;
    f.Alpha = 0;
    f.Changed = false;
  }
  spec_.clear();
  return changed;
}

}  // namespace orv

namespace orv {

namespace {

// A * B / C rounded to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c) {
  // The product is taken in 64 bits so it cannot overflow. Doubling before the division rounds
  // halves up in magnitude: 5 * 1 / 2 gives (10 + 2) / 4 = 3, and -5 gives -3. C must be positive.
  const long long n = static_cast<long long>(a) * b;
  const long long q = (2 * (n < 0 ? -n : n) + c) / (2LL * c);
  return static_cast<int>(n < 0 ? -q : q);
}

// Succeeds only when the whole text is a number. "12x" fails although value may already hold 12,
// so callers must test the result.
bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

int TAxeFingers::ClampFret(int fret) const {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires; with no frets the answer is 1.
  return std::clamp(fret, 1, std::max(1, FretCount));
}

// Out-of-range input leaves the finger as it was. SetFingerString runs the rules even when the
// fret did not change, so the neighbours are checked each time.
void TAxeFingers::SetFinger(int n, int string_no, int span, int fret) {
  TFingerInfo* finger = GetFinger(n);
  if (finger == nullptr || string_no < 1 || string_no > StringCount || fret < 1 || fret > FretCount)
    return;
  finger->Span = std::clamp(span, 0, string_no);
  finger->Changed = true;
  SetFingerFret(*finger, fret);
  SetFingerString(*finger, string_no);
  finger->Bend = 0;
}

void TAxeFingers::SetFingerFret(TFingerInfo& finger, int fret) {
  fret = ClampFret(fret);
  // An unchanged fret ends the chain here; the rules call back into this method, and this return
  // stops them from bouncing between neighbours.
  if (fret == finger.Fret) return;
  finger.Fret = fret;
  finger.Changed = true;
  RuleUpward(finger);
  RuleDownward(finger);
}

void TAxeFingers::SetFingerString(TFingerInfo& finger, int string_no) {
  finger.String = std::clamp(string_no, 1, std::max(1, StringCount));
  finger.Changed = true;
  RuleUpward(finger);
  RuleDownward(finger);
}

bool TAxeFingers::AnyPlacedAbove(const TFingerInfo& finger) const {
  for (const TFingerInfo* f = finger.Upper; f != nullptr; f = f->Upper)
    if (f->IsPlaced()) return true;
  return false;
}

bool TAxeFingers::AnyPlacedBelow(const TFingerInfo& finger) const {
  for (const TFingerInfo* f = finger.Lower; f != nullptr; f = f->Lower)
    if (f->IsPlaced()) return true;
  return false;
}

void TAxeFingers::RuleUpward(TFingerInfo& p) {
  TFingerInfo* q = p.Upper;
  if (q == nullptr) return;
  // With a placed finger further up, only the next finger is corrected, and only where it
  // conflicts. It may not lie on a lower fret, on the same fret it needs a lower string number,
  // and it may be at most 3 frets away: from fret 5, a neighbour on 9 comes back to 6.
  if (AnyPlacedAbove(p)) {
    if (q->Fret < p.Fret) {
      q->Span = 0;
      q->Fret = p.Fret;
    }
    if (q->Fret == p.Fret && q->String >= p.String) {
      q->Span = 0;
      if (p.String > 1)
        q->String = p.String - 1;
      else
        q->Fret = ClampFret(p.Fret + 1);
    }
    if (q->Fret > p.Fret + 3) {
      q->Span = 0;
      q->Fret = ClampFret(p.Fret + 1);
    }
    // Tests whether finger 4 would still land below the last fret at one fret per finger. Finger 2
    // on fret 5 puts finger 4 on 7, so the whole row is laid out when FretCount is above 7.
    q->Changed = true;
  } else if (p.Fret - p.Index + 4 < FretCount) {
    for (TFingerInfo* f = q; f != nullptr; f = f->Upper) SetFingerFret(*f, f->Lower->Fret + 1);
  } else {
    SetFingerFret(*q, p.Fret + 1);
  }
}

void TAxeFingers::RuleDownward(TFingerInfo& p) {
  TFingerInfo* q = p.Lower;
  if (q == nullptr) return;
  // The mirror of the upward rule: on a shared fret the lower finger takes the higher string
  // number, or the fret below when P is already on the last string.
  if (AnyPlacedBelow(p)) {
    if (q->Fret > p.Fret) {
      q->Span = 0;
      q->Fret = p.Fret;
    }
    if (q->Fret == p.Fret && p.String >= q->String) {
      q->Span = 0;
      if (p.String < StringCount)
        q->String = p.String + 1;
      else
        q->Fret = ClampFret(p.Fret - 1);
    }
    if (q->Fret < p.Fret - 3) {
      q->Span = 0;
      q->Fret = ClampFret(p.Fret - 1);
    }
    q->Changed = true;
  } else if (FretCount < p.Index) {
    // Too few frets for a finger per fret: the fingers below share the
    // lowest frets, never a fret below the first.
    for (TFingerInfo* f = q; f != nullptr; f = f->Lower) {
      // Written directly, so no rule starts again from these fingers. On a neck with 2 frets,
      // finger 4 on fret 2 puts fingers 3, 2 and 1 on fret 1.
      f->Fret = ClampFret(f->Upper->Fret - 1);
      f->Changed = true;
    }
  } else {
    SetFingerFret(*q, p.Fret - 1);
  }
}

void TAxeFingers::Parse(std::string_view spec) {
  Clear();
  spec_ = std::string(spec);
  if (spec.empty()) return;
  if (spec[0] == ',' || spec[0] == ':' || spec[0] == 'F')
    ParseKeyForm(spec);
  else
    ParseCompactForm(spec);
}

void TAxeFingers::ParseKeyForm(std::string_view spec) {
  std::map<std::string, std::string, std::less<>> values;
  size_t pos = 0;
  while (pos <= spec.size()) {
    size_t comma = spec.find(',', pos);
    if (comma == std::string_view::npos) comma = spec.size();
    const std::string_view pair = spec.substr(pos, comma - pos);
    pos = comma + 1;
    const size_t eq = pair.find('=');
    // Pieces without an equals sign are skipped, and a repeated key keeps its last value.
    if (eq != std::string_view::npos)
      values[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
  }
  auto number = [&](const std::string& key, int fallback) {
    const auto it = values.find(key);
    int value = 0;
    return it != values.end() && ParseInt(it->second, value) ? value : fallback;
  };
  Visible = number("E", 0) == 1;
  SS = number("SS", 0) == 1;
  NP = number("NP", 0) == 1;
  Alpha = number("ALPHA", 255);
  const int ds = number("DS", 0);
  const int df = number("DF", 0);
  for (TFingerInfo& f : fingers_) {
    const std::string key = "F" + std::to_string(f.Index);
    // DS and DF shift the whole hand before clamping, so F1F=3 with DF=2 gives fret 5. String
    // comes before Span because it is the span's upper limit.
    f.String = std::clamp(number(key + "S", 1) + ds, 1, std::max(1, StringCount));
    f.Fret = ClampFret(number(key + "F", 0) + df);
    f.Span = std::clamp(number(key + "P", 0), 0, f.String);
    const int bend = number(key + "B", 0);
    if (bend >= 0 && bend <= 5) f.Bend = bend;
    f.Alpha = std::clamp(number(key + "A", 0), 0, 255);
    f.Changed = true;
  }
  // One finger at most keeps a bend: the lowest-numbered one that has it.
  for (TFingerInfo& f : fingers_) {
    if (f.Bend == 0) continue;
    for (TFingerInfo& other : fingers_)
      if (&other != &f) other.Bend = 0;
    break;
  }
  // The rules wait until all fingers are read, since they compare neighbours; they run from finger
  // 1 up, then from finger 4 down.
  for (TFingerInfo& f : fingers_) RuleUpward(f);
  for (auto it = fingers_.rbegin(); it != fingers_.rend(); ++it) RuleDownward(*it);
}

// Reads a letter, a string number, x and a fret: "a5x3" is finger 1 on string 5, fret 3. Slot 5,
// for t, is read but not applied to a finger.
void TAxeFingers::ParseCompactForm(std::string_view spec) {
  if (spec.size() < 5) return;
  Visible = true;
  std::array<int, 6> kind{}, strings{}, frets{};
  enum { kNone, kString, kFret, kIgnored } mode = kNone;
  int current = 0;
  int digits = 0;
  for (char c : spec) {
    if (c >= '0' && c <= '9') {
      if (current < 1 || current > 5) continue;
      const auto slot = static_cast<size_t>(current);
      // The digit limits keep long numbers from overflowing an int.
      if (mode == kString && digits < 3)
        strings[slot] = strings[slot] * 10 + (c - '0');
      else if (mode == kFret && digits < 4)
        frets[slot] = frets[slot] * 10 + (c - '0');
      ++digits;
      continue;
    }
    digits = 0;
    switch (c) {
      case 'a':
      case 'b':
      case 'c':
      case 'd':
      case 't':
        current = c == 't' ? 5 : c - 'a' + 1;
        // A kind set earlier by H or R survives when the same letter comes again.
        if (kind[static_cast<size_t>(current)] == 0) kind[static_cast<size_t>(current)] = 1;
        strings[static_cast<size_t>(current)] = 0;
        mode = kString;
        break;
      case 'x':
        if (mode == kString && current >= 1) {
          frets[static_cast<size_t>(current)] = 0;
          mode = kFret;
        }
        break;
      case '+':
      case '-':
      case '/':
      case 'A':
      case 'B':
      case 'C':
      case 'D':
        // Digits after these characters are dropped until the next finger letter.
        mode = kIgnored;
        break;
      case 'H':
      case 'h':
        if (current >= 1) kind[static_cast<size_t>(current)] = 2;
        break;
      case 'R':
      case 'r':
        if (current >= 1) kind[static_cast<size_t>(current)] = 5;
        break;
      default:
        break;
    }
  }
  for (int n = 1; n <= 4; ++n) {
    const auto slot = static_cast<size_t>(n);
    // A plain finger spans 1, R spans as many as its string number, and H gives 0. SetFinger then
    // rejects a string or fret left at 0.
    const int span = kind[slot] == 1 ? 1 : kind[slot] == 5 ? strings[slot] : 0;
    if (kind[slot] != 0) SetFinger(n, strings[slot], span, frets[slot]);
  }
}

void TAxeFingers::SpreadPositions(int direction, bool keep_groups) {
  auto at = [&](int n) -> TFingerInfo& { return fingers_[static_cast<size_t>(n - 1)]; };
  // Pushes knuckles apart to 120 percent of the two tip radii together: radii of 10 and 10 need
  // 24. Finger 4 stays fixed here, and finger 1 in the next loop.
  for (int n = 4; n >= 2; --n) {
    const int g = MulDivRound(at(n).TipRadius + at(n - 1).TipRadius, 120, 100);
    if (std::abs(at(n).KnuckleX - at(n - 1).KnuckleX) < g)
      at(n - 1).KnuckleX = direction == 1 ? at(n).KnuckleX - g : at(n).KnuckleX + g;
  }
  for (int i = 1; i <= 3; ++i) {
    // The widest gap allowed is the larger of two limits: radii of 10 and 10 give 34, a cell 40
    // wide gives 52, so 52 holds.
    const int h = std::max(MulDivRound(std::abs(at(i).TipRadius + at(i + 1).TipRadius), 170, 100),
                           MulDivRound(at(i + 1).CellWidth, 130, 100));
    if (std::abs(at(i + 1).KnuckleX - at(i).KnuckleX) > h)
      at(i + 1).KnuckleX = direction == 1 ? at(i).KnuckleX + h : at(i).KnuckleX - h;
  }
  if (keep_groups) return;
  for (TFingerInfo& f : fingers_) f.Group = 0;
  bool paired = false;
  for (int k = 1; k <= 3; ++k) {
    if (at(k + 1).Fret != at(k).Fret || at(k + 1).String != at(k).String - 1) continue;
    paired = true;
    ++at(k).Group;
    at(k + 1).Group = at(k).Group;
    if (k == 3) ++at(4).Group;
  }
  if (!paired) return;
  for (int top = 4; top >= 1;) {
    if (at(top).Group == 0) {
      --top;
      continue;
    }
    const int add = 10 * at(top).Group;
    int n = top;
    for (; n >= 1 && at(n).Group != 0; --n) at(n).Group += add;
    top = n;
  }
  // Fans out tips that share a fret on adjacent strings. With all four in one run the groups are
  // 41 to 44, and the tips move by -30, -10, 10 and 30 percent of their cell width. The shift is
  // added to TipX, so a second call needs fresh positions.
  for (TFingerInfo& f : fingers_) {
    int percent = 0;
    switch (f.Group) {
      case 21:
      case 42:
        percent = -10;
        break;
      case 22:
      case 43:
        percent = 10;
        break;
      case 31:
        percent = -20;
        break;
      case 33:
        percent = 20;
        break;
      case 41:
        percent = -30;
        break;
      case 44:
        percent = 30;
        break;
      default:
        break;
    }
    f.TipX += MulDivRound(f.CellWidth, percent, 100);
  }
}

}  // namespace orv
