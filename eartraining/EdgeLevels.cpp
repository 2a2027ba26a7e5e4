// Measurements of a built graph: fork masks, levels with their groups,
// nicknames, the order of the edges and their placement for the display.

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/TrainerHistory.h"
#include "eartraining/TrainerText.h"
#include "foundation/Codecs.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"

namespace orv {

namespace {

// Turns a linked set of edges into levels, nicknames, a sort order and screen rectangles. Fork
// masks are written on the steps and levels on the edges; nicknames and sorting read both, so they
// must run after them. Levels come from repeated raising rounds, first without and then with
// weights, and are finally replaced by their rank. The two layout routines share one count of
// edges per level and place each level as a column. The chosen sort mode is kept in the trainer's
// history.
std::string LetterCount(int64_t n) {
  std::string letters;
  // The loop body runs before the test, so 0 still yields "A". The digits are plain base 26 with A
  // as zero: 25 gives "Z" and 26 gives "BA", not "AA".
  do {
    letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  } while (n > 0);
  return letters;
}

}  // namespace

std::string SortModeName(int mode) {
  if (mode == 0) return "original";
  if (mode == 1) return "level";
  return {};
}

// Gives each branch its own bit and ORs the bits into every step reachable through it. If a root
// has two dependents, they get 1 and 2, and a step that both lead to ends with 3. Old masks are
// deleted first because the walk only adds bits.
void TEdges::ComputeForks() {
  TEnvelopeTrainer* trainer = GetTrainer();
  TLines* lines = trainer == nullptr ? nullptr : trainer->GetLines();
  if (lines == nullptr) return;
  for (int l = 0; l < lines->Count(); ++l) {
    TLine* line = lines->GetLine(l);
    if (line == nullptr) continue;
    line->GetRoot()->DeleteAttr("fork");
    for (TStep* step : line->CollectSteps()) step->DeleteAttr("fork");
  }
  int64_t mask = 0;
  int64_t nextBit = 1;
  // Holds only the steps on the current path, not all visited ones. A cycle is therefore cut,
  // while a step reached by a second path is walked again and collects that path's bit too.
  std::unordered_set<TStep*> onPath;
  std::function<void(TStep*)> visit = [&](TStep* step) {
    if (!onPath.insert(step).second) return;
    step->SetAttrInt64("fork", step->GetAttrInt64("fork") | mask);
    const int count = step->GetRequiredByCount();
    for (int i = 0; i < count; ++i) {
      TStep* dependent = step->GetRequiredBy(i);
      if (dependent == nullptr) continue;
      // A single dependent continues the branch with the current mask; only a real fork uses up
      // new bits. nextBit is not reset between lines, so branches of different lines never share a
      // bit.
      if (count > 1) {
        mask = nextBit;
        nextBit *= 2;
      }
      visit(dependent);
    }
    onPath.erase(step);
  };
  for (int l = 0; l < lines->Count(); ++l) {
    TLine* line = lines->GetLine(l);
    if (line == nullptr) continue;
    mask = 0;
    visit(line->GetRoot());
  }
}

// Raises each edge to the larger of its summed step levels and the level of its highest
// requirement plus levelStep. Steps of 10 and 20 give 30; a requirement at 40 with a levelStep of
// 10 lifts that to 50. The result tells RunLevelPass whether another round is needed.
bool TEdges::FixLevelsRound(int levelStep) {
  bool changed = false;
  for (int i = 0; i < Count(); ++i) {
    TEdge* edge = GetEdge(i);
    int64_t target = 0;
    for (int s = 0; s < edge->GetStepCount(); ++s) {
      if (TStep* step = edge->GetStep(s)) target += step->GetLevel();
    }
    for (int r = 0; r < edge->GetRequiredCount(); ++r) {
      if (TEdge* required = edge->GetRequired(r)) {
        target = std::max<int64_t>(target, required->GetAttrInt64("level") + levelStep);
      }
    }
    if (edge->GetAttrInt64("level") < target) {
      edge->SetAttrInt64("level", target);
      changed = true;
    }
  }
  return changed;
}

void TEdges::RunLevelPass(int levelStep, int weightFactor) {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (TLines* lines = trainer == nullptr ? nullptr : trainer->GetLines()) {
    for (int l = 0; l < lines->Count(); ++l) {
      if (TLine* line = lines->GetLine(l)) line->ComputeStepLevels(levelStep, weightFactor);
    }
  }
  // Levels only rise, so an acyclic graph settles within as many rounds as
  // it has edges; the bound keeps a malformed graph from looping for ever.
  const int limit = Count() + 1;
  // The last round is the one that changes nothing, so a graph that settles at once still takes
  // two. That is why the developer warning starts above two rounds.
  int rounds = 0;
  bool changed = true;
  while (changed && rounds < limit) {
    changed = FixLevelsRound(levelStep);
    ++rounds;
  }
  if (changed) {
    LogError("Level fixing did not settle after " + std::to_string(rounds) + " rounds");
  } else if (rounds > 2 && IsDeveloperMode()) {
    LogWarning("Level fixing needed " + std::to_string(rounds) + " rounds");
  }
}

// Stores how many edges share each level, under names starting with the prefix. Levels 10, 20, 20
// give two levels and a max_group of 2, and the edges at 20 get positions 1 and 2. Positions
// follow the current child order, so a later sort does not renumber them.
void TEdges::RecordGroups(std::string_view prefix) {
  const std::string p(prefix);
  std::map<int64_t, int64_t> counts;
  for (int i = 0; i < Count(); ++i) ++counts[GetChild(i)->GetAttrInt64("level")];
  int64_t maxGroup = 0;
  for (const auto& [level, count] : counts) maxGroup = std::max(maxGroup, count);
  SetAttrInt64(p + "levels", static_cast<int64_t>(counts.size()));
  SetAttrInt64(p + "max_group", maxGroup);
  std::map<int64_t, int64_t> positions;
  for (int i = 0; i < Count(); ++i) {
    TXMLNode* edge = GetChild(i);
    const int64_t level = edge->GetAttrInt64("level");
    edge->SetAttrInt64(p + "group_size", counts[level]);
    edge->SetAttrInt64(p + "group_pos", ++positions[level]);
  }
}

void TEdges::FixLevels() {
  TEnvelopeTrainer* trainer = GetTrainer();
  const int levelStep = trainer != nullptr ? trainer->LevelStep : 10;
  // Rounds only raise levels, so values left from an earlier run would survive. They are not
  // cleared again before the weighted pass, which therefore starts from the raw levels and can
  // only add to them.
  for (int i = 0; i < Count(); ++i) GetChild(i)->DeleteAttr("level");
  RunLevelPass(levelStep, 0);
  RecordGroups("raw_");
  for (int i = 0; i < Count(); ++i) {
    TXMLNode* edge = GetChild(i);
    // The unweighted level must be copied here, before the second pass overwrites "level".
    edge->SetAttrInt64("raw_level", edge->GetAttrInt64("level"));
  }
  RunLevelPass(levelStep, 1);
  RecordGroups("");
  // Equal levels produce equal texts, so the set holds one entry per distinct level. The padding
  // makes text order agree with number order; without it "L100" would sort before "L20".
  std::set<std::string> texts;
  for (int i = 0; i < Count(); ++i)
    texts.insert("L" + Int64ToStrPad(10, GetChild(i)->GetAttrInt64("level")));
  const std::vector<std::string> sorted(texts.begin(), texts.end());
  for (int i = 0; i < Count(); ++i) {
    TXMLNode* edge = GetChild(i);
    const std::string text = "L" + Int64ToStrPad(10, edge->GetAttrInt64("level"));
    // Replaces the level by its rank among the distinct levels: 10, 20, 20, 35 become 0, 1, 1, 2.
    // The groups recorded just before stay valid because equal levels remain equal. Layout relies
    // on this gapless numbering to use the level as a column index.
    edge->SetAttrInt64("level",
                       std::lower_bound(sorted.begin(), sorted.end(), text) - sorted.begin());
  }
  SetAttrInt64("levels", static_cast<int64_t>(sorted.size()));
}

void TEdges::AssignNicknames() {
  // Ordered by level, fork mask and build position, compared as numbers, so
  // that masks wider than five digits keep their order.
  struct Entry {
    int64_t level;
    int64_t fork;
    int64_t pos;
    TEdge* edge;
  };
  std::vector<Entry> order;
  for (int i = 0; i < Count(); ++i) {
    TEdge* edge = GetEdge(i);
    order.push_back({edge->GetLevel(), edge->GetForkMask(), edge->GetPos(), edge});
  }
  std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.level, a.fork, a.pos) < std::tie(b.level, b.fork, b.pos);
  });
  // Numbers start at 1, so -1 matches no edge and the first one begins at letter A. Sorted levels
  // 0, 0, 1 give the nicknames 1A, 1B and 2A.
  int64_t level = -1;
  int64_t counter = 0;
  for (const Entry& entry : order) {
    TEdge* edge = entry.edge;
    const int64_t number = entry.level + 1;
    counter = number != level ? 0 : counter + 1;
    level = number;
    edge->FindPath("nick")->SetText(std::to_string(number) + LetterCount(counter));
  }
}

void TEdges::SortEdges(int mode) {
  sortedMode_ = mode;
  // Each maximum is the largest value plus one, which makes it a radix for the combined key.
  // Starting at 1 keeps a factor from becoming zero when all values are 0.
  int64_t maxPos = 1;
  int64_t maxWeight = 1;
  int64_t maxFork = 1;
  for (int i = 0; i < Count(); ++i) {
    TEdge* edge = GetEdge(i);
    maxPos = std::max(maxPos, edge->GetPos() + 1);
    maxWeight = std::max(maxWeight, edge->GetExtraWeight() + 1);
    maxFork = std::max(maxFork, edge->GetForkMask() + 1);
  }
  for (int i = 0; i < Count(); ++i) {
    TEdge* edge = GetEdge(i);
    int64_t value = edge->GetPos();
    // Packs level, fork mask, extra weight and position into one number, most significant first.
    // With radices 4, 3 and 2 for position, weight and fork, an edge at position 2 with weight,
    // fork and level all 1 gets 2 + 4 + 12 + 24 = 42. Other modes sort by build position alone.
    if (mode == 1) {
      value += maxPos * edge->GetExtraWeight() + maxPos * maxWeight * edge->GetForkMask() +
               maxPos * maxWeight * maxFork * edge->GetLevel();
    }
    edge->SetTagValue(value);
  }
  SortByTagValue();
  if (!IsDeveloperMode()) return;
  for (int i = 1; i < Count(); ++i) {
    TEdge* before = GetEdge(i - 1);
    TEdge* after = GetEdge(i);
    if (after->GetLevel() < before->GetLevel()) {
      LogWarning("Edge order check failed: level falls");
    } else if (after->TagValue() <= before->TagValue()) {
      LogWarning("Edge order check failed");
    }
  }
}

int TEdges::GetSortMode() {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer == nullptr || trainer->History == nullptr) return 0;
  return static_cast<int>(ParseInt64(trainer->History->GetString("sort_mode"), 0));
}

// The sort happens even without a history; then the choice just isn't remembered.
void TEdges::SetSortMode(int mode) {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer != nullptr && trainer->History != nullptr) {
    trainer->History->SetString("sort_mode", std::to_string(mode));
  }
  SortEdges(mode);
}

namespace {

struct LevelPlaces {
  std::map<int, int> counts;
  std::vector<int> indexInLevel;  // per edge, in order
  int maxCount = 0;
};

LevelPlaces CountPlaces(const TEdges& edges) {
  LevelPlaces places;
  std::map<int, int> seen;
  for (int i = 0; i < edges.Count(); ++i) ++places.counts[edges.GetEdge(i)->GetLevel()];
  // The post-increment gives zero-based places: levels 0, 1, 0 yield 0, 0, 1. The vector runs
  // parallel to the edge order, so it must be rebuilt after any sort.
  for (int i = 0; i < edges.Count(); ++i)
    places.indexInLevel.push_back(seen[edges.GetEdge(i)->GetLevel()]++);
  for (const auto& [level, count] : places.counts)
    places.maxCount = std::max(places.maxCount, count);
  return places;
}

}  // namespace

std::string TEdges::LayoutGraph(const TRect& rect) {
  const int levels = GetLevelCount();
  const LevelPlaces places = CountPlaces(*this);
  const int64_t width = rect.Width();
  const int64_t height = rect.Height();
  if (levels > 0) {
    const int64_t most = std::max(1, places.maxCount);
    // The radius is limited by both directions so that circles of neighbouring columns and rows
    // keep a gap. At 400 by 300 with 2 levels and at most 3 edges per level it is min(50, 33) =
    // 33.
    const int64_t r = std::min(width / (4 * levels), height / (3 * most));
    for (int i = 0; i < Count(); ++i) {
      TEdge* edge = GetEdge(i);
      const int level = edge->GetLevel();
      const int64_t k = places.indexInLevel[static_cast<size_t>(i)];
      const int64_t n = places.counts.at(level);
      // Takes the middle between the two column borders: with width 400 and 2 levels the centres
      // lie at 100 and 300. The vertical centre is found the same way, but divided by the number
      // of edges in this level.
      const int64_t x =
          rect.left + (MulDiv64(width, level, levels) + MulDiv64(width, level + 1, levels)) / 2;
      const int64_t y = rect.top + (MulDiv64(height, k, n) + MulDiv64(height, k + 1, n)) / 2;
      edge->GraphRect = TRect{static_cast<int>(x - r), static_cast<int>(y - r),
                              static_cast<int>(x + r), static_cast<int>(y + r)};
    }
  }
  TEnvelopeTrainer* trainer = GetTrainer();
  auto trainerText = [trainer](std::string_view path) {
    return trainer == nullptr ? std::string() : trainer->GetPathText(path);
  };
  // Builds a summary such as "12 edges, (sorted by level), 14 (-3) links [5msec], 4 levels: 3, 3,
  // 4, 2". The bracketed redundant count is left out when its text is empty.
  std::string text = std::to_string(Count()) + " edges" + ", (sorted by " +
                     SortModeName(SortedMode()) + ")" + ", " + trainerText("~count_requires");
  const std::string redundant = trainerText("~count_redundant");
  if (!redundant.empty()) text += " (-" + redundant + ")";
  text += " links [" + trainerText("~time_crr") + "msec], " + std::to_string(levels) + " levels:";
  bool first = true;
  for (const auto& [level, count] : places.counts) {
    text += (first ? " " : ", ") + std::to_string(count);
    first = false;
  }
  return text;
}

void TEdges::LayoutCells(const TRect& rect) {
  const int levels = GetLevelCount();
  if (levels <= 0) return;
  const LevelPlaces places = CountPlaces(*this);
  const int64_t width = rect.Width();
  const int64_t height = rect.Height();
  const int64_t most = std::max(1, places.maxCount);
  for (int i = 0; i < Count(); ++i) {
    TEdge* edge = GetEdge(i);
    const int level = edge->GetLevel();
    const int64_t k = places.indexInLevel[static_cast<size_t>(i)];
    const int64_t n = places.counts.at(level);
    // Scaling by width - 1 and adding 1 to the right edge makes neighbours overlap by one pixel,
    // so they share a border line. Width 101 with 2 levels gives 0 to 51 and 50 to 101.
    const int64_t left = rect.left + MulDiv64(width - 1, level, levels);
    const int64_t right = rect.left + MulDiv64(width - 1, level + 1, levels) + 1;
    // Cell height stays about the same in all columns, and shorter columns are centred. With
    // height 101, 2 edges here and 4 in the fullest level, h is 50 and v is 25, so the cells span
    // 25 to 51 and 50 to 76.
    const int64_t h = MulDiv64(height - 1, n, most);
    const int64_t v = rect.top + (height - h - 1) / 2;
    const int64_t top = v + MulDiv64(h, k, n);
    const int64_t bottom = v + MulDiv64(h, k + 1, n) + 1;
    edge->CellRect = TRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                           static_cast<int>(bottom)};
  }
}

}  // namespace orv
