#include "instruments/StringsMetrics.h"

#include <algorithm>
#include <cstdint>

#include "foundation/text_helpers.h"

namespace orv {
namespace {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  const int64_t half = (c > 0 ? c : -c) / 2;
  const int64_t r = p >= 0 ? (p + half) / c : (p - half) / c;
  return static_cast<int>(r);
}

// Lo + min(n - 1, Hi - Lo) when the upper-cased text begins with Prefix
// (n the digits after it), -1 when it does not.
int ParseGaugeRange(const std::string& upper, std::string_view prefix, int lo, int hi) {
  if (upper.rfind(prefix, 0) != 0) return -1;
  int n = 0;
  for (size_t i = prefix.size(); i < upper.size(); ++i)
    if (upper[i] >= '0' && upper[i] <= '9') n = std::min(n * 10 + (upper[i] - '0'), 100000);
  if (n <= 1) return lo;
  return lo + std::min(n - 1, hi - lo);
}

}  // namespace

int ParseStringGauge(std::string_view gauge) {
  const std::string upper = UpperCaseAscii(gauge);
  struct TRange {
    const char* prefix;
    int lo, hi;
  };
  static constexpr TRange kRanges[] = {{"STEEL", 1, 6}, {"NYLON", 8, 10}, {"WOUND", 12, 21},
                                       {"S", 1, 6},     {"N", 8, 10},     {"W", 12, 21}};
  for (const auto& range : kRanges) {
    const int index = ParseGaugeRange(upper, range.prefix, range.lo, range.hi);
    if (index >= 0) return index;
  }
  return 2;
}

TStringMetrics* TStringsMetrics::At(int string_no) {
  if (string_no < 1 || string_no > Count()) return nullptr;
  return &strings_[static_cast<size_t>(string_no - 1)];
}

const TStringMetrics* TStringsMetrics::At(int string_no) const {
  if (string_no < 1 || string_no > Count()) return nullptr;
  return &strings_[static_cast<size_t>(string_no - 1)];
}

void TStringsMetrics::SetCount(int count) {
  strings_.resize(static_cast<size_t>(std::clamp(count, 0, kMaxNeckStrings)));
  for (int i = 0; i < Count(); ++i) strings_[static_cast<size_t>(i)].Index = i + 1;
}

void TStringsMetrics::Layout(int count, bool above_view, int top, int bottom) {
  SetCount(count);
  const int n = Count();
  const int h = bottom - top + 1;
  for (int s = 1; s <= n; ++s) {
    TStringMetrics& m = *At(s);
    m.Previous = s > 1 ? s - 1 : 0;
    m.Next = s < n ? s + 1 : 0;
    m.Below = above_view ? m.Next : m.Previous;
    m.Above = above_view ? m.Previous : m.Next;
  }
  for (int i = 0; i < n; ++i) {
    TStringMetrics& m = *At(above_view ? i + 1 : n - i);
    m.SlotTop = top + MulDiv(h, 2 * i, 2 * n);
    m.SlotBottom = top + MulDiv(h, 2 * i + 2, 2 * n) - 1;
    m.Center = top + MulDiv(h, 2 * i + 1, 2 * n);
  }
}

void TStringsMetrics::AddBend(int string_no, int fret, int amount) {
  if (string_no < 1 || string_no > kMaxNeckStrings) return;
  auto& list = bends_[static_cast<size_t>(string_no)];
  for (auto& bend : list) {
    if (bend.Fret != fret) continue;
    bend.Amount = std::max(bend.Amount, amount);
    return;
  }
  if (static_cast<int>(list.size()) < kMaxBendsPerString) list.push_back({fret, amount});
}

void TStringsMetrics::ClearBends() {
  for (auto& list : bends_) list.clear();
}

const std::vector<TStringBend>& TStringsMetrics::Bends(int string_no) const {
  static const std::vector<TStringBend> kNone;
  if (string_no < 1 || string_no > kMaxNeckStrings) return kNone;
  return bends_[static_cast<size_t>(string_no)];
}

std::string TStringsMetrics::BendsText() const {
  std::string text;
  for (int s = 1; s <= kMaxNeckStrings; ++s)
    for (const auto& bend : bends_[static_cast<size_t>(s)]) {
      if (!text.empty()) text += ',';
      text +=
          std::to_string(s) + ":" + std::to_string(bend.Fret) + "=" + std::to_string(bend.Amount);
    }
  return text;
}

}  // namespace orv
