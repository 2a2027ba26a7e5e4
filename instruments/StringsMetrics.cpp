/*
 * Turns gauge names into cross-section profiles, and a neck's geometry into rows and sloped
 * segments for each string. Layout drives the work: it numbers the strings, shares the rows out,
 * rebuilds one segment tree per string, splits the trees at the stored bends and finally gives
 * each leaf its columns, offsets and shadow distances. The order matters, as bends reach into
 * neighbours' trees and offsets are measured from neighbours' rows. Nodes come from one shared
 * pool and return to it with each rebuild. Bends are stored apart from the trees and so survive a
 * new layout.
 */
#include "instruments/StringsMetrics.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/TextHelpers.h"

namespace orv {
namespace {

// ---- profiles ------------------------------------------------------------------

TScanColor Grey(int level) {
  return TScanColor::Rgba(level, level, level);
}

// Only pattern column 0 is filled, which is enough as any x modulo a period of 1 is 0. The row
// count comes from the opacity list, so the other lists need the same length, and none may exceed
// kMaxProfileRows.
TStringProfile PlainProfile(std::initializer_list<int> opacity, std::initializer_list<int> shadow,
                            std::initializer_list<TScanColor> colors) {
  TStringProfile p;
  p.Period = 1;
  p.Rows = static_cast<int>(opacity.size());
  int r = 0;
  for (int v : opacity) p.Opacity[static_cast<size_t>(r++)] = static_cast<uint8_t>(v);
  r = 0;
  for (int v : shadow) p.Shadow[static_cast<size_t>(r++)] = static_cast<uint8_t>(v);
  r = 0;
  for (TScanColor c : colors) p.Colors[static_cast<size_t>(r++)][0] = c;
  return p;
}

// Wound profile k (1..10): k + 2 rows, two pattern columns fading with depth.
TStringProfile WoundProfile(int k) {
  TStringProfile p;
  p.Period = 2;
  p.Rows = k + 2;
  const int h = p.Rows;
  for (int r = 0; r < h; ++r) {
    const bool edge = r == 0 || r == h - 1;
    p.Opacity[static_cast<size_t>(r)] = edge ? 50 : 255;
    p.Shadow[static_cast<size_t>(r)] = r == 0 ? 50 : r == h - 1 ? 30 : 100;
    // For k = 1 there are three rows, and the middle one fades to 1 - 0.5 / 3 = 0.833, so its
    // greys are 125 and 183.
    const double fade = 1.0 - 0.5 * r / h;
    p.Colors[static_cast<size_t>(r)][0] = Grey(RoundEven(150 * fade));
    p.Colors[static_cast<size_t>(r)][1] = Grey(RoundEven(220 * fade));
  }
  return p;
}

// Slots 0, 7, 11, 22 and 23 are not filled and stay empty, with no rows. The ranges in
// ParseStringGauge must match the slots filled here.
std::array<TStringProfile, kStringProfileCount> MakeProfiles() {
  std::array<TStringProfile, kStringProfileCount> t{};
  const auto g = Grey;
  t[1] = PlainProfile({35, 255, 35}, {30, 80, 30}, {g(40), g(140), g(50)});
  t[2] = PlainProfile({35, 255, 255, 35}, {30, 60, 80, 30}, {g(40), g(150), g(110), g(50)});
  t[3] = PlainProfile({35, 255, 255, 255, 35}, {10, 70, 80, 60, 20},
                      {g(50), g(140), g(170), g(110), g(50)});
  t[4] = PlainProfile({15, 255, 255, 255, 255, 15}, {10, 70, 80, 80, 60, 20},
                      {g(20), g(160), g(180), g(140), g(110), g(20)});
  t[5] = PlainProfile({15, 255, 255, 255, 255, 255, 15}, {10, 70, 80, 80, 80, 60, 20},
                      {g(20), g(150), g(170), g(190), g(160), g(120), g(20)});
  t[6] = PlainProfile({15, 255, 255, 255, 255, 255, 255, 15}, {10, 70, 80, 80, 80, 80, 60, 20},
                      {g(20), g(150), g(170), g(190), g(170), g(140), g(120), g(20)});
  const auto rgb = [](int r, int gr, int b) { return TScanColor::Rgba(r, gr, b); };
  t[8] = PlainProfile({10, 240, 240, 10}, {0, 55, 75, 0},
                      {g(0), rgb(243, 244, 238), rgb(210, 205, 200), g(0)});
  t[9] = PlainProfile({10, 240, 245, 240, 10}, {0, 55, 100, 75, 0},
                      {g(0), rgb(243, 244, 238), rgb(225, 217, 206), rgb(210, 200, 190), g(0)});
  t[10] = PlainProfile(
      {10, 240, 245, 245, 240, 10}, {0, 55, 100, 100, 75, 0},
      {g(0), rgb(243, 244, 238), rgb(210, 200, 195), rgb(215, 200, 185), rgb(205, 185, 170), g(0)});
  // Fills 12..21 with 3 to 12 rows, which stays within kMaxProfileRows.
  for (int k = 1; k <= 10; ++k) t[static_cast<size_t>(11 + k)] = WoundProfile(k);
  return t;
}

const std::array<TStringProfile, kStringProfileCount>& Profiles() {
  static const auto table = MakeProfiles();
  return table;
}

// ---- gauges --------------------------------------------------------------------

// Lo + min(n - 1, Hi - Lo) when the upper-cased text begins with Prefix
// (n the digits after it), -1 when it does not.
int ParseGaugeRange(const std::string& upper, std::string_view prefix, int lo, int hi) {
  if (upper.rfind(prefix, 0) != 0) return -1;
  int n = 0;
  // Characters that are not digits are skipped, and the cap keeps a long run of digits from
  // overflowing.
  for (size_t i = prefix.size(); i < upper.size(); ++i)
    if (upper[i] >= '0' && upper[i] <= '9') n = std::min(n * 10 + (upper[i] - '0'), 100000);
  // No digits, 0 and 1 all give Lo. W5 gives 12 + 4 = 16, and N9 is held at 8 + 2 = 10.
  if (n <= 1) return lo;
  return lo + std::min(n - 1, hi - lo);
}

// ---- the node pool -------------------------------------------------------------

class TSegmentPool {
 public:
  ~TSegmentPool() {
    for (TStringSegment* node : free_) delete node;
  }
  TStringSegment* Take() {
    if (free_.empty()) {
      ++made_;
      return new TStringSegment;
    }
    // A recycled node still has the links of its last tree. Without the reset a former inner node
    // would not count as a leaf.
    TStringSegment* node = free_.back();
    free_.pop_back();
    *node = TStringSegment{};
    return node;
  }
  // Children go back before their parent. The links stay in place, so the caller must drop its own
  // pointer, as FreeTree does.
  void GiveTree(TStringSegment* node) {
    if (node == nullptr) return;
    GiveTree(node->Left);
    GiveTree(node->Right);
    free_.push_back(node);
  }
  int Made() const { return made_; }
  int Free() const { return static_cast<int>(free_.size()); }

 private:
  std::vector<TStringSegment*> free_;
  int made_ = 0;
};

TSegmentPool& Pool() {
  static TSegmentPool pool;
  return pool;
}

void CollectLeaves(const TStringSegment* node, std::vector<const TStringSegment*>& out) {
  if (node == nullptr) return;
  if (node->IsLeaf()) {
    out.push_back(node);
    return;
  }
  CollectLeaves(node->Left, out);
  CollectLeaves(node->Right, out);
}

// The leaf that strictly contains Fret, nil when a boundary lies there.
TStringSegment* LeafContaining(TStringSegment* node, int fret) {
  // The children of a node meet at the split fret, so a fret equal to it matches neither side and
  // ends the search with null. Split relies on this to leave an existing boundary and its amount
  // alone.
  while (node != nullptr && !node->IsLeaf())
    node = fret < node->Left->To ? node->Left : fret > node->Right->From ? node->Right : nullptr;
  if (node == nullptr || fret <= node->From || fret >= node->To) return nullptr;
  return node;
}

// The amount of the split made at Fret, 0 when none.
int SplitAmountAt(const TStringSegment* node, int fret) {
  // A split stored with amount 0 answers the same as no split, and PlaceLeaves uses Height for
  // both.
  while (node != nullptr && !node->IsLeaf()) {
    if (node->Left->To == fret) return node->Amount;
    node = fret < node->Left->To ? node->Left : node->Right;
  }
  return 0;
}

}  // namespace

const TStringProfile& StringProfile(int index) {
  const auto& table = Profiles();
  if (index < 0 || index >= kStringProfileCount) return table[0];
  return table[static_cast<size_t>(index)];
}

// The first matching prefix wins, and a single letter takes any text that starts with it: SILK
// counts as S without a number, index 1.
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

// Level 3 at fret 5 gives 200 * 80 / 100 = 160. Levels above 6 and frets above 12 use the last
// table entry, so the result never exceeds 300.
int BendStrength(int /*string_count*/, int /*string_no*/, int fret, int bend_level) {
  if (bend_level <= 0 || fret <= 0) return 0;
  static constexpr int kBase[] = {80, 150, 200, 240, 275, 300};
  static constexpr int kFactor[] = {70, 75, 75, 80, 80, 85, 85, 90, 90, 95, 95, 100};
  const int base = kBase[std::min(bend_level, 6) - 1];
  const int factor = kFactor[std::min(fret, 12) - 1];
  return MulDiv(base, factor, 100);
}

void DrawStringSkinSample(QPainter& canvas, const QRect& rect, std::string_view gauge) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  QImage picture(rect.size(), QImage::Format_ARGB32);
  picture.fill(QColor(240, 208, 208));
  const TStringProfile& p = StringProfile(ParseStringGauge(UpperCaseAscii(gauge)));
  // Negative when the picture is lower than the string. With height 4 and 12 rows it is -4, and
  // only rows 4..7 are drawn.
  const int top = (picture.height() - p.Rows) / 2;
  for (int r = 0; r < p.Rows; ++r) {
    const int y = top + r;
    if (y < 0 || y >= picture.height()) continue;
    // The cast relies on TScanColor having the size and byte order of an ARGB32 pixel. Channels
    // 0..2 are written below, and the fourth stays as filled.
    auto* row = reinterpret_cast<TScanColor*>(picture.scanLine(y));
    const int a = p.Opacity[static_cast<size_t>(r)];
    for (int x = 0; x < picture.width(); ++x) {
      const TScanColor c = p.Colors[static_cast<size_t>(r)][static_cast<size_t>(x % p.Period)];
      // Full opacity copies the colour exactly. Otherwise both products are cut to whole numbers:
      // opacity 35 and colour 40 on ground 208 give 5 + 178 = 183.
      for (int ch = 0; ch < 3; ++ch)
        row[x][ch] =
            a == 255 ? c[ch] : static_cast<uint8_t>(c[ch] * a / 256 + row[x][ch] * (255 - a) / 256);
    }
  }
  canvas.drawImage(rect.topLeft(), picture);
}

int SegmentNodesMade() {
  return Pool().Made();
}

int SegmentNodesFree() {
  return Pool().Free();
}

// ---- one string ------------------------------------------------------------------

TStringMetrics::~TStringMetrics() {
  FreeTree();
}

// Clearing Root makes a second call harmless and keeps the string from reading nodes that the pool
// may hand to another tree.
void TStringMetrics::FreeTree() {
  Pool().GiveTree(Root);
  Root = nullptr;
}

std::vector<const TStringSegment*> TStringMetrics::Leaves() const {
  std::vector<const TStringSegment*> leaves;
  CollectLeaves(Root, leaves);
  return leaves;
}

// A string without a tree, and an X that no leaf covers, answer the centre row.
int TStringMetrics::YAt(int x) const {
  for (const TStringSegment* leaf = Root; leaf != nullptr;) {
    if (!leaf->IsLeaf()) {
      // Find the first leaf, then walk the chain.
      leaf = leaf->Left;
      continue;
    }
    for (; leaf != nullptr; leaf = leaf->NextLeaf) {
      const int lo = std::min(leaf->XStart, leaf->XEnd);
      const int hi = std::max(leaf->XStart, leaf->XEnd);
      if (x < lo || x > hi) continue;
      // A leaf whose ends share a column has no length to divide by.
      if (leaf->XEnd == leaf->XStart) return Center + leaf->OffsetStart;
      // With Center 50, offsets 0 to 8 and columns 100 to 140, X = 120 gives 50 + 8 * 20 / 40 =
      // 54.
      return Center + leaf->OffsetStart +
             MulDiv(leaf->OffsetEnd - leaf->OffsetStart, x - leaf->XStart,
                    leaf->XEnd - leaf->XStart);
    }
    break;
  }
  return Center;
}

// ---- all strings -----------------------------------------------------------------

TStringMetrics* TStringsMetrics::At(int string_no) {
  if (string_no < 1 || string_no > Count()) return nullptr;
  return strings_[static_cast<size_t>(string_no - 1)].get();
}

const TStringMetrics* TStringsMetrics::At(int string_no) const {
  if (string_no < 1 || string_no > Count()) return nullptr;
  return strings_[static_cast<size_t>(string_no - 1)].get();
}

void TStringsMetrics::SetCount(int count) {
  // Strings that stay keep their gauges. The bend lists are not touched, so the bends of a dropped
  // string count again when it comes back.
  const size_t n = static_cast<size_t>(std::clamp(count, 0, kMaxNeckStrings));
  while (strings_.size() > n) strings_.pop_back();
  while (strings_.size() < n) strings_.push_back(std::make_unique<TStringMetrics>());
  for (int i = 0; i < Count(); ++i) {
    strings_[static_cast<size_t>(i)]->Index = i + 1;
    strings_[static_cast<size_t>(i)]->Owner = this;
  }
}

void TStringsMetrics::Layout(int count, const TNeckLines& lines) {
  SetCount(count);
  lines_ = lines;
  const int n = Count();
  const bool above = lines.AboveView;
  for (int s = 1; s <= n; ++s) {
    TStringMetrics& m = *At(s);
    m.Previous = s > 1 ? s - 1 : 0;
    m.Next = s < n ? s + 1 : 0;
    // In above views the higher-numbered string lies lower. GapAbove and GapBelow take 0 to mean
    // the board edge.
    m.Below = above ? m.Next : m.Previous;
    m.Above = above ? m.Previous : m.Next;
  }
  const int h = lines.SlotsBottom - lines.SlotsTop + 1;
  const int top = lines.SlotsTop;
  for (int i = 0; i < n; ++i) {
    TStringMetrics& m = *At(above ? i + 1 : n - i);
    // Edges are worked out from the full height, so rounding does not add up and slots meet. With
    // 120 rows and 6 strings, slot 0 covers rows 0..19 with centre 10, and slot 1 covers 20..39
    // with centre 30.
    m.SlotTop = top + MulDiv(h, 2 * i, 2 * n);
    m.SlotBottom = top + MulDiv(h, 2 * i + 2, 2 * n) - 1;
    m.Center = top + MulDiv(h, 2 * i + 1, 2 * n);
    LayoutRows(m);
  }
  // Every tree first, as a bend carries on to a neighbour's tree.
  for (int s = 1; s <= n; ++s) BuildTree(*At(s));
  // Where a bend carried over from a neighbour has already split a tree at a fret, the string's
  // own bend there adds no second split.
  for (int s = 1; s <= n; ++s)
    for (const TStringBend& bend : Bends(s)) Split(s, bend.Fret, bend.Amount);
  for (int s = 1; s <= n; ++s) PlaceLeaves(*At(s));
}

void TStringsMetrics::LayoutRows(TStringMetrics& m) const {
  const int ha = StringProfile(m.Primary).Rows;
  const int hb = m.Secondary > 0 ? StringProfile(m.Secondary).Rows : 0;
  // The strings of a course lie two rows apart. Two profiles of 3 rows around centre 50 give
  // height 8, Top 46, Bottom 53 and SecondaryTop 51.
  const int height = m.Secondary > 0 ? ha + hb + 2 : ha;
  m.Top = m.Center - height / 2;
  m.Bottom = m.Top + height - 1;
  m.SecondaryTop = m.Top + height - hb;
}

void TStringsMetrics::BuildTree(TStringMetrics& m) {
  m.FreeTree();
  m.Root = Pool().Take();
  m.Root->From = -2;
  m.Root->To = 101;
  // The fixed boundaries pass by_bend as false, because -1, 0 and 100 would be refused for a bend.
  Split(m.Index, -1, 0, false);
  // This string gets no boundary at 0. PlaceLeaves keeps the leaf that starts at -1 on the nut's
  // columns, so without bends nothing is placed between there and fret 5.
  if (lines_.Banjo5 && m.Index == 5)
    Split(m.Index, 5, 2, false);
  else
    Split(m.Index, 0, 0, false);
  Split(m.Index, 100, 0, false);
}

// The farthest a string can go is past its remaining neighbours to the board edge. With 6 strings,
// string 5 may take at most 200: one gap to string 6 and one to the edge.
int TStringsMetrics::ClampAmount(int string_no, int amount) const {
  const int n = Count();
  if (amount > 100) return std::min(amount, (n - string_no + 1) * 100);
  if (amount < -100) return std::max(amount, -string_no * 100);
  return amount;
}

void TStringsMetrics::Split(int string_no, int fret, int amount, bool by_bend) {
  TStringMetrics* m = At(string_no);
  if (m == nullptr || m->Root == nullptr) return;
  if (by_bend && (fret <= 0 || fret >= 100)) return;
  if (amount == 12) amount = 0;
  amount = ClampAmount(string_no, amount);
  // An amount of 250 on string 2 of 6 also splits string 3 with 150, and that call splits string 4
  // with 50. Neighbours are split even where this string already has a boundary.
  if (amount > 100 && string_no + 1 <= Count()) Split(string_no + 1, fret, amount - 100, by_bend);
  if (amount < -100 && string_no - 1 >= 1) Split(string_no - 1, fret, amount + 100, by_bend);
  TStringSegment* leaf = LeafContaining(m->Root, fret);
  if (leaf == nullptr) return;
  TStringSegment* left = Pool().Take();
  TStringSegment* right = Pool().Take();
  left->Owner = right->Owner = leaf;
  left->From = leaf->From;
  left->To = fret;
  right->From = fret;
  right->To = leaf->To;
  // The new leaves take the old leaf's place in the chain. Its neighbours must be relinked while
  // its own links are still set; afterwards it is an inner node and leaves the chain.
  left->PrevLeaf = leaf->PrevLeaf;
  left->NextLeaf = right;
  right->PrevLeaf = left;
  right->NextLeaf = leaf->NextLeaf;
  if (leaf->PrevLeaf != nullptr) leaf->PrevLeaf->NextLeaf = left;
  if (leaf->NextLeaf != nullptr) leaf->NextLeaf->PrevLeaf = right;
  leaf->PrevLeaf = leaf->NextLeaf = nullptr;
  leaf->Left = left;
  leaf->Right = right;
  leaf->Amount = amount;
}

// A full shift leaves one free row before the neighbour: Bottom 52 and a neighbour's Top 70 give
// 16, so Bottom ends at 68. The string must exist.
int TStringsMetrics::GapBelow(int string_no) const {
  const TStringMetrics* m = At(string_no);
  if (m->Below == 0) return lines_.BoardBottom - m->Bottom;
  return At(m->Below)->Top - m->Bottom - 2;
}

int TStringsMetrics::GapAbove(int string_no) const {
  const TStringMetrics* m = At(string_no);
  if (m->Above == 0) return m->Top - lines_.BoardTop;
  return m->Top - At(m->Above)->Bottom - 2;
}

// Adds whole gaps string by string, then the rest as a share of the last gap. In an above view,
// 150 on string 2 with gaps of 16 and 20 gives 16 + 10 = 26.
int TStringsMetrics::BendOffset(int string_no, int amount) const {
  if (At(string_no) == nullptr) return 0;
  amount = ClampAmount(string_no, amount);
  const bool toward_next = amount > 0;
  int remaining = std::abs(amount);
  int offset = 0;
  int s = string_no;
  while (s >= 1 && s <= Count()) {
    const TStringMetrics* m = At(s);
    // The next string lies below in above views, above in front views.
    const bool down = toward_next == lines_.AboveView;
    const int gap = down ? GapBelow(s) : GapAbove(s);
    const int sign = down ? 1 : -1;
    if (remaining < 100) {
      offset += sign * MulDiv(gap, remaining, 100);
      break;
    }
    offset += sign * gap;
    remaining -= 100;
    const int neighbour = toward_next ? m->Next : m->Previous;
    if (neighbour == 0 || remaining == 0) break;
    s = neighbour;
  }
  return offset;
}

// Grows with the distance from fret 1, not with the fret number. With fret 1 at column 100, fret
// 12 at 500 and the wanted fret at 300, the height is 6 + 2 * 200 / 400 = 7.
int TStringsMetrics::Height(int fret) const {
  constexpr int kNut = 6;
  constexpr int kTwelfth = 8;
  if (fret >= 100) return 2 * kTwelfth - kNut;
  if (fret <= 1) return kNut;
  if (fret == 12) return kTwelfth;
  const auto fx = [&](int f) { return lines_.FretX[static_cast<size_t>(std::min(f, 29) + 1)]; };
  const int span = std::abs(fx(12) - fx(1));
  if (span == 0) return kNut;
  return kNut + MulDiv(kTwelfth - kNut, std::abs(fx(fret) - fx(1)), span);
}

void TStringsMetrics::PlaceLeaves(TStringMetrics& m) const {
  const TNeckLines& l = lines_;
  const int w = l.Width;
  // Positions measured from the nut side; mirrored views flip them after.
  const auto fret_x = [&](int f) {
    const int x = l.FretX[static_cast<size_t>(f + 1)];
    return l.NutAtLeft ? x : w - x;
  };
  const auto note_x = [&](int f) {
    const int x = l.NoteX[static_cast<size_t>(std::clamp(f, 0, 24))];
    return l.NutAtLeft ? x : w - x;
  };
  // Both leaves at a boundary ask for the same fret, so their ends meet without a step.
  const auto end_offset = [&](int fret) {
    const int amount = SplitAmountAt(m.Root, fret);
    return amount != 0 ? BendOffset(m.Index, amount) : Height(fret);
  };
  std::vector<const TStringSegment*> leaves = m.Leaves();
  for (const TStringSegment* c : leaves) {
    auto* leaf = const_cast<TStringSegment*>(c);
    int xs = 0, xe = 0, os = 0, oe = 0, ss = 2, se = 2;
    if (leaf->From == -2) {
      xs = 0;
      // With fret 0 at column 40 the first three leaves take columns 0..34, 35..45 and 46 onward,
      // so none is shared or left out.
      xe = fret_x(0) - 6;
      os = 2;
      se = 6;
    } else if (leaf->From == -1) {
      xs = fret_x(0) - 5;
      xe = fret_x(0) + 5;
    } else if (leaf->From == 100) {
      xs = fret_x(29);
      xe = w - 1;
      oe = 2;
      ss = 8;
    } else {
      if (leaf->From == 0) {
        xs = fret_x(0) + 6;
        ss = 6;
      } else {
        xs = note_x(leaf->From);
        os = end_offset(leaf->From);
      }
      if (leaf->To == 100) {
        xe = fret_x(29) - 1;
        se = Height(100);
      } else {
        xe = note_x(leaf->To) - 1;
        oe = end_offset(leaf->To);
      }
    }
    if (l.NutAtLeft) {
      leaf->XStart = xs;
      leaf->XEnd = xe;
      leaf->OffsetStart = os;
      leaf->OffsetEnd = oe;
      leaf->ShadowStart = ss;
      leaf->ShadowEnd = se;
    } else {
      // Mirroring swaps the ends as well, so XStart stays on the left. With width 400, columns
      // 46..99 become 301..354.
      leaf->XStart = w - xe;
      leaf->XEnd = w - xs;
      leaf->OffsetStart = oe;
      leaf->OffsetEnd = os;
      leaf->ShadowStart = se;
      leaf->ShadowEnd = ss;
    }
  }
}

// The limit is kMaxNeckStrings and not Count, so bends may be added before the strings exist. They
// take effect at the next Layout.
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
  // Static, because the caller receives a reference that must outlive the call.
  static const std::vector<TStringBend> kNone;
  if (string_no < 1 || string_no > kMaxNeckStrings) return kNone;
  return bends_[static_cast<size_t>(string_no)];
}

std::string TStringsMetrics::BendsText() const {
  std::string text;
  // Strings beyond Count are listed too. Two bends may read 1:5=160,2:7=80.
  for (int s = 1; s <= kMaxNeckStrings; ++s)
    for (const auto& bend : bends_[static_cast<size_t>(s)]) {
      if (!text.empty()) text += ',';
      text +=
          std::to_string(s) + ":" + std::to_string(bend.Fret) + "=" + std::to_string(bend.Amount);
    }
  return text;
}

}  // namespace orv
