// The merge before a save: a saved list of N siblings merged with the file
// another copy changed since both read it (MergeSavedDocument: the three
// texts read, each child known in the base, the result written), for 10 000
// and 40 000 siblings. Each side changed every tenth item, removed one in a
// hundred and added items of its own. The items are plain texts, or a name
// and two values of their own (a changed item keeps its name and changes a
// value, so the merge finds it by what it shares with the base). The peer
// does the same merge of the same list over pugixml: the three texts parsed,
// each item known in the base by its text through a hash table, the result
// printed. The ratios to the peer and the growth from 10 000 to 40 000
// siblings (goal: at most 4.5 for four times the siblings, a linear merge)
// are printed at the end. The Declared cases merge the same list in a
// document for which 20 section roles are declared (as many as the program
// declares), none of them its list's: what the declarations cost a merge
// that they do not change.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/BenchRatios.h"
#include "foundation/xml/SectionRoles.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlNode.h"

namespace {

using orv::TXMLNode;

struct Versions {
  std::string base;
  std::string mine;
  std::string theirs;
};

enum class Items { kTexts, kWithChildren };

std::string Item(Items items, int i, std::string_view change = {}) {
  if (items == Items::kTexts) return "<i>item " + std::to_string(i) + std::string(change) + "</i>";
  return "<i><n>item " + std::to_string(i) + "</n><v>" + std::to_string(i % 7) +
         std::string(change) + "</v><w>" + std::to_string(i % 3) + "</w></i>";
}

// Base: items 0..N-1. Mine changes every tenth item, removes every
// hundredth (from 1) and adds N/100 items; Theirs changes every tenth from
// 5, removes every hundredth from 50 and adds as many items of its own.
Versions MakeVersions(Items items, int count) {
  Versions v;
  v.base = v.mine = v.theirs = "<r><list>";
  for (int i = 0; i < count; ++i) {
    v.base += Item(items, i);
    if (i % 100 != 1) v.mine += Item(items, i, i % 10 == 0 ? " mine" : "");
    if (i % 100 != 50) v.theirs += Item(items, i, i % 10 == 5 ? " theirs" : "");
  }
  for (int i = 0; i < count / 100; ++i) {
    v.mine += Item(items, count + i, " new here");
    v.theirs += Item(items, count + i, " new there");
  }
  for (std::string* text : {&v.base, &v.mine, &v.theirs}) *text += "</list></r>";
  return v;
}

const Versions& VersionsOf(Items items, int count) {
  static std::map<std::pair<Items, int>, Versions> made;
  auto found = made.find({items, count});
  if (found == made.end())
    found = made.emplace(std::pair(items, count), MakeVersions(items, count)).first;
  return found->second;
}

void MergeOurs(benchmark::State& state, Items items, int count) {
  const Versions& v = VersionsOf(items, count);
  TXMLNode held("r");
  held.SetSource(v.mine);
  size_t merged_size = 0;
  for (auto _ : state) {
    const std::string merged = orv::MergeSavedDocument("list.xml", held, v.base, v.theirs);
    merged_size = merged.size();
    benchmark::DoNotOptimize(merged.data());
  }
  if (merged_size == 0) state.SkipWithError("no merged text");
  state.counters["siblings"] = count;
}

// An item's key for the peer: its text, or its children's texts one after
// the other.
std::string KeyOf(pugi::xml_node item) {
  if (!item.first_child().first_child()) return item.child_value();
  std::string key;
  for (pugi::xml_node child : item.children()) (key += child.child_value()) += '\n';
  return key;
}

// The same three-way merge of one list over pugixml.
std::string MergeWithPugixml(const Versions& v) {
  pugi::xml_document base, mine, theirs;
  base.load_buffer(v.base.data(), v.base.size());
  mine.load_buffer(v.mine.data(), v.mine.size());
  theirs.load_buffer(v.theirs.data(), v.theirs.size());
  const auto list_of = [](pugi::xml_document& doc) { return doc.child("r").child("list"); };
  // How often each text stands in the base and in theirs.
  std::unordered_map<std::string, int> in_base, in_theirs;
  for (pugi::xml_node item : list_of(base).children()) ++in_base[KeyOf(item)];
  for (pugi::xml_node item : list_of(theirs).children()) ++in_theirs[KeyOf(item)];
  std::unordered_map<std::string, int> in_mine;
  pugi::xml_node list = list_of(mine);
  for (pugi::xml_node item = list.first_child(); item;) {
    const pugi::xml_node next = item.next_sibling();
    const std::string text = KeyOf(item);
    // Unchanged here and gone there: removed.
    if (in_base.count(text) != 0 && in_theirs.count(text) == 0) {
      list.remove_child(item);
    } else {
      ++in_mine[text];
    }
    item = next;
  }
  for (pugi::xml_node item : list_of(theirs).children()) {
    const std::string text = KeyOf(item);
    // Changed or added there, and not here already.
    if (in_base.count(text) == 0 && in_mine.count(text) == 0) list.append_copy(item);
  }
  std::ostringstream out;
  mine.save(out, "", pugi::format_raw);
  return out.str();
}

void MergePeer(benchmark::State& state, Items items, int count) {
  const Versions& v = VersionsOf(items, count);
  for (auto _ : state) {
    const std::string merged = MergeWithPugixml(v);
    benchmark::DoNotOptimize(merged.data());
  }
  state.counters["siblings"] = count;
}

// Declares 20 sections of the root "r" that the merged lists do not hold
// while it lives.
class DeclaredSections {
 public:
  DeclaredSections() {
    for (int i = 0; i < 10; ++i) {
      orv::DeclareSectionRole("r", "s" + std::to_string(i) + "*", orv::TSectionRole::kNamed);
      orv::DeclareSectionRole("r", "t > u" + std::to_string(i), orv::TSectionRole::kList);
    }
  }
  ~DeclaredSections() { orv::ForgetSectionRoles("r"); }
  DeclaredSections(const DeclaredSections&) = delete;
  DeclaredSections& operator=(const DeclaredSections&) = delete;
};

void BM_MergeSinceDeclared10k_Ours(benchmark::State& state) {
  const DeclaredSections declared;
  MergeOurs(state, Items::kTexts, 10000);
}
void BM_MergeSinceDeclared40k_Ours(benchmark::State& state) {
  const DeclaredSections declared;
  MergeOurs(state, Items::kTexts, 40000);
}
void BM_MergeSinceDeclared10k_Pugixml(benchmark::State& state) {
  MergePeer(state, Items::kTexts, 10000);
}
void BM_MergeSinceDeclared40k_Pugixml(benchmark::State& state) {
  MergePeer(state, Items::kTexts, 40000);
}
void BM_MergeSince10k_Ours(benchmark::State& state) {
  MergeOurs(state, Items::kTexts, 10000);
}
void BM_MergeSince40k_Ours(benchmark::State& state) {
  MergeOurs(state, Items::kTexts, 40000);
}
void BM_MergeSince10k_Pugixml(benchmark::State& state) {
  MergePeer(state, Items::kTexts, 10000);
}
void BM_MergeSince40k_Pugixml(benchmark::State& state) {
  MergePeer(state, Items::kTexts, 40000);
}
void BM_MergeItems10k_Ours(benchmark::State& state) {
  MergeOurs(state, Items::kWithChildren, 10000);
}
void BM_MergeItems40k_Ours(benchmark::State& state) {
  MergeOurs(state, Items::kWithChildren, 40000);
}
void BM_MergeItems10k_Pugixml(benchmark::State& state) {
  MergePeer(state, Items::kWithChildren, 10000);
}
void BM_MergeItems40k_Pugixml(benchmark::State& state) {
  MergePeer(state, Items::kWithChildren, 40000);
}

}  // namespace

BENCHMARK(BM_MergeSince10k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSinceDeclared10k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSinceDeclared40k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSinceDeclared10k_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSinceDeclared40k_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSince40k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSince10k_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSince40k_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeItems10k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeItems40k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeItems10k_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeItems40k_Pugixml)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  orv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"MergeSince10k", "MergeSince40k", "MergeSinceDeclared10k",
                        "MergeSinceDeclared40k", "MergeItems10k", "MergeItems40k"},
                       "Pugixml");
  for (const char* work : {"MergeSince", "MergeItems"}) {
    const auto small = reporter.Seconds(std::string("BM_") + work + "10k_Ours");
    const auto large = reporter.Seconds(std::string("BM_") + work + "40k_Ours");
    if (small && large && *small > 0) {
      const double growth = *large / *small;
      std::printf("growth %s ours 40k / 10k = %.2f  (goal <= 4.50: %s)\n", work, growth,
                  growth <= 4.5 ? "met" : "missed");
    }
  }
  benchmark::Shutdown();
  return 0;
}
