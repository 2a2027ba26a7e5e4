// Building the graph from declared lines: edges, links, levels, groups,
// nicknames, order, references and extra requirements.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/GraphNodes.h"
#include "tests/eartraining/support/EarTestSupport.h"

namespace orv::test {
namespace {

// Tags in the current order of the edges, so the result changes with the sort mode.
std::vector<std::string> EdgeTags(TEdges* edges) {
  std::vector<std::string> tags;
  for (int i = 0; i < edges->Count(); ++i) tags.push_back(edges->GetEdge(i)->Tag());
  return tags;
}

// With required set, the edges that this one needs first. Otherwise the edges that need this one.
// The tags come in link order.
std::vector<std::string> LinkTags(TEdge* edge, bool required) {
  std::vector<std::string> tags;
  const int n = required ? edge->GetRequiredCount() : edge->GetRequiredByCount();
  for (int i = 0; i < n; ++i)
    tags.push_back((required ? edge->GetRequired(i) : edge->GetRequiredBy(i))->Tag());
  return tags;
}

// Keyed by tag, so that expectations do not depend on the sort order.
std::map<std::string, int64_t> Attr(TEdges* edges, const char* name) {
  std::map<std::string, int64_t> values;
  for (int i = 0; i < edges->Count(); ++i)
    values[edges->GetEdge(i)->Tag()] = edges->GetEdge(i)->GetAttrInt64(name);
  return values;
}

// Two lines of three steps each requiring the one before, optionally with an
// extra weight on the second step of the first line.
TTestExercise::Declaration TwoByThree(int64_t weight = 0) {
  // The weight is captured by value because the declaration runs after this function has returned.
  return [weight](TTestExercise& exercise) {
    for (int l = 0; l < 2; ++l) {
      TLine* line = exercise.AddLine({}, "line");
      // The weight goes to step 1s2 alone. The other five steps get 0.
      for (int s = 0; s < 3; ++s) line->AddStep({}, "step", l == 0 && s == 1 ? weight : 0);
    }
  };
}

// An edge is one combination of a step from each line, here 3 * 3. It requires the edges that are
// one step back in one of the lines, which gives 6 links along each line and 12 in all.
TEST(TrainingGraph, TwoChainedLinesGiveNineEdgesWithLinksLevelsAndGroups) {
  auto exercise = MakeExercise(TwoByThree(), nullptr);
  TEdges* edges = exercise->GetEdges();
  ASSERT_EQ(edges->Count(), 9);
  EXPECT_EQ(exercise->BuildLevelsCount, 1);
  EXPECT_EQ(exercise->InitCount, 1);

  TEdge* middle = edges->FindEdge("e_1s2_2s2");
  ASSERT_NE(middle, nullptr);
  // From 1s2_2s2 one step back in the first line is 1s1_2s2, and one step back in the second line
  // is 1s2_2s1.
  EXPECT_EQ(LinkTags(middle, true), (std::vector<std::string>{"e_1s1_2s2", "e_1s2_2s1"}));
  EXPECT_EQ(LinkTags(middle, false), (std::vector<std::string>{"e_1s2_2s3", "e_1s3_2s2"}));
  EXPECT_EQ(edges->FindEdge("e_1s1_2s1")->GetRequiredCount(), 0);
  EXPECT_EQ(LinkTags(edges->FindEdge("e_1s3_2s1"), true), (std::vector<std::string>{"e_1s2_2s1"}));

  const std::map<std::string, int64_t> raw = Attr(edges, "raw_level");
  const std::map<std::string, int64_t> level = Attr(edges, "level");
  const std::map<std::string, int64_t> groupSize = Attr(edges, "group_size");
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      const std::string tag = "e_1s" + std::to_string(i) + "_2s" + std::to_string(j);
      // Every step position adds 10. For e_1s2_2s3 the raw level is 50, the level counted from 0
      // is 3, and it shares that level with e_1s3_2s2, so its group size is 2.
      EXPECT_EQ(raw.at(tag), 10 * (i + j)) << tag;
      EXPECT_EQ(level.at(tag), i + j - 2) << tag;
      const int sizes[] = {1, 2, 3, 2, 1};
      EXPECT_EQ(groupSize.at(tag), sizes[i + j - 2]) << tag;
    }
  }
  EXPECT_EQ(edges->GetLevelCount(), 5);
  EXPECT_EQ(edges->GetMaxGroup(), 3);
  EXPECT_EQ(edges->GetAttrInt64("raw_levels"), 5);
  // A nick is the level counted from 1 and a letter for the place within the level, so 3C is the
  // third edge of the third level.
  EXPECT_EQ(edges->FindEdge("e_1s1_2s1")->GetNick(), "1A");
  EXPECT_EQ(edges->FindEdge("e_1s1_2s2")->GetNick(), "2A");
  EXPECT_EQ(edges->FindEdge("e_1s2_2s1")->GetNick(), "2B");
  // Found by nick as well as by tag.
  EXPECT_EQ(edges->FindEdge("3C"), edges->FindEdge("e_1s3_2s1"));
  EXPECT_EQ(exercise->GetPathText("~count_requires"), "12");
}

// The extra 5 of step 1s2 also applies to 1s3, which builds on it. e_1s3_2s1 thus weighs 40 + 5 =
// 45 and falls level with e_1s2_2s2, while e_1s1_2s3 stays at 40, one level lower. Raw levels
// leave the weight out.
TEST(TrainingGraph, ExtraWeightRaisesWeightedLevelsOnly) {
  auto exercise = MakeExercise(TwoByThree(5), nullptr);
  TEdges* edges = exercise->GetEdges();
  const std::map<std::string, int64_t> raw = Attr(edges, "raw_level");
  const std::map<std::string, int64_t> level = Attr(edges, "level");
  // Weighted levels 20, 30, 35, 40, 45, 55, 65, renumbered from 0.
  const std::map<std::string, int64_t> expected = {
      {"e_1s1_2s1", 0}, {"e_1s1_2s2", 1}, {"e_1s2_2s1", 2}, {"e_1s1_2s3", 3}, {"e_1s2_2s2", 4},
      {"e_1s3_2s1", 4}, {"e_1s2_2s3", 5}, {"e_1s3_2s2", 5}, {"e_1s3_2s3", 6}};
  EXPECT_EQ(level, expected);
  EXPECT_EQ(raw.at("e_1s2_2s1"), 30);
  EXPECT_EQ(raw.at("e_1s3_2s3"), 60);
  // The weight splits levels that were shared before: seven weighted levels stand against five raw
  // ones.
  EXPECT_EQ(edges->GetLevelCount(), 7);
  EXPECT_EQ(edges->GetAttrInt64("raw_levels"), 5);
}

TEST(TrainingGraph, AlternativeStepsShareALevelWithOneForkBitEach) {
  auto exercise = MakeExercise(
      [](TTestExercise& e) {
        TLine* line = e.AddLine("T", "alternatives");
        // Naming root as the requirement keeps the steps independent. By default a step would
        // require the one before it and form a chain.
        for (const char* id : {"a", "b", "c"}) line->AddStepRequiring(id, id, 0, "root");
      },
      nullptr);
  TEdges* edges = exercise->GetEdges();
  ASSERT_EQ(edges->Count(), 3);
  EXPECT_EQ(edges->GetLevelCount(), 1);
  EXPECT_EQ(EdgeTags(edges), (std::vector<std::string>{"e_a", "e_b", "e_c"}));
  std::vector<std::string> nicks;
  std::vector<int64_t> forks;
  for (int i = 0; i < 3; ++i) {
    nicks.push_back(edges->GetEdge(i)->GetNick());
    forks.push_back(edges->GetEdge(i)->GetForkMask());
  }
  EXPECT_EQ(nicks, (std::vector<std::string>{"1A", "1B", "1C"}));
  // Each alternative gets a bit of its own, so a set of them can be held in one mask.
  EXPECT_EQ(forks, (std::vector<int64_t>{1, 2, 4}));
}

TEST(TrainingGraph, TwentySeventhEdgeOfALevelIsNamedWithTwoLetters) {
  // Three lines of three alternatives: 27 edges on one level.
  auto exercise = MakeExercise(
      [](TTestExercise& e) {
        for (int l = 1; l <= 3; ++l) {
          TLine* line = e.AddLine({}, "alternatives");
          // Root as the requirement puts the 3 * 3 * 3 combinations on one level, one more than
          // the alphabet has letters.
          for (int s = 1; s <= 3; ++s) line->AddStepRequiring({}, "step", 0, "root");
        }
      },
      nullptr);
  TEdges* edges = exercise->GetEdges();
  ASSERT_EQ(edges->Count(), 27);
  EXPECT_EQ(edges->GetLevelCount(), 1);
  // The letters work as digits in base 26 with A as zero. The last edge has index 26 = 1 * 26 + 0,
  // which gives BA and not AA.
  EXPECT_EQ(edges->FindEdge("e_1s3_2s3_3s3")->GetNick(), "1BA");
  EXPECT_EQ(edges->FindEdge("e_1s1_2s1_3s1")->GetNick(), "1A");
}

// Combinations gathered up to the empty line are lost, so the edges come from the third line
// alone. The empty line still takes a number, hence 3s1 and not 2s1.
TEST(TrainingGraph, ALineWithoutStepsRestartsTheCombinations) {
  auto exercise = MakeExercise(
      [](TTestExercise& e) {
        TLine* first = e.AddLine({}, "first");
        first->AddStep({}, "a", 0);
        first->AddStep({}, "b", 0);
        e.AddLine({}, "empty");
        TLine* third = e.AddLine({}, "third");
        third->AddStep({}, "c", 0);
        third->AddStep({}, "d", 0);
      },
      nullptr);
  EXPECT_EQ(EdgeTags(exercise->GetEdges()), (std::vector<std::string>{"e_3s1", "e_3s2"}));
}

TEST(TrainingGraph, SortModesOrderByBuildPositionOrByLevel) {
  TMemoryHistory history;
  auto exercise = MakeExercise(TwoByThree(), &history);
  TEdges* edges = exercise->GetEdges();
  // Within one level the edges keep their build order.
  const std::vector<std::string> byLevel = {"e_1s1_2s1", "e_1s1_2s2", "e_1s2_2s1",
                                            "e_1s1_2s3", "e_1s2_2s2", "e_1s3_2s1",
                                            "e_1s2_2s3", "e_1s3_2s2", "e_1s3_2s3"};
  // In build order the step of the last line changes fastest.
  const std::vector<std::string> byBuild = {"e_1s1_2s1", "e_1s1_2s2", "e_1s1_2s3",
                                            "e_1s2_2s1", "e_1s2_2s2", "e_1s2_2s3",
                                            "e_1s3_2s1", "e_1s3_2s2", "e_1s3_2s3"};
  EXPECT_EQ(EdgeTags(edges), byLevel);
  edges->SetSortMode(0);
  EXPECT_EQ(EdgeTags(edges), byBuild);
  // The chosen mode is stored in the history at once, as text.
  EXPECT_EQ(history.GetString("sort_mode"), "0");
  EXPECT_EQ(edges->GetSortMode(), 0);
  edges->SetSortMode(1);
  EXPECT_EQ(EdgeTags(edges), byLevel);
  EXPECT_EQ(edges->GetSortMode(), 1);
  EXPECT_EQ(SortModeName(0), "original");
  EXPECT_EQ(SortModeName(1), "level");
  // A mode without a name gives an empty text.
  EXPECT_EQ(SortModeName(2), "");
}

TEST(TrainingGraph, LayoutPlacesLevelsInColumnsAndReportsStatistics) {
  TMemoryHistory history;
  auto exercise = MakeExercise(TwoByThree(), &history);
  TEdges* edges = exercise->GetEdges();
  // Five levels divide the width of 200 into columns of 40, and the largest group of three divides
  // the height of 90 into rows of 30. The single edge of level 0 sits in the middle, at height 45,
  // so it spans 35 to 55.
  const std::string text = edges->LayoutGraph(TRect{0, 0, 200, 90});
  EXPECT_EQ(text, "9 edges, (sorted by level), 12 (-0) links [msec], 5 levels: 1, 2, 3, 2, 1");
  // Radius min(200 / 20, 90 / 9) = 10; the first level's column centre is 20.
  EXPECT_EQ(edges->FindEdge("e_1s1_2s1")->GraphRect, (TRect{10, 35, 30, 55}));
  // The integer sizes are 101 / 5 = 20 wide and 31 / 3 = 10 high. Each rectangle reaches one unit
  // further, so neighbouring cells share their border: the three cells of level 2 start at heights
  // 0, 10 and 20.
  edges->LayoutCells(TRect{0, 0, 101, 31});
  // Column of level 0: 0 to 21; one cell of height 10 centred in 31.
  EXPECT_EQ(edges->FindEdge("e_1s1_2s1")->CellRect, (TRect{0, 10, 21, 21}));
  EXPECT_EQ(edges->FindEdge("e_1s1_2s3")->CellRect, (TRect{40, 0, 61, 11}));
  EXPECT_EQ(edges->FindEdge("e_1s3_2s1")->CellRect, (TRect{40, 20, 61, 31}));
}

TEST(StepReferences, FindStepByPositionRootAndId) {
  auto exercise = MakeExercise(ChainedLines(2, 3), nullptr);
  TLine* line = exercise->FindLine("L2");
  ASSERT_NE(line, nullptr);
  // A number after # is a position counted from 1, with 0 for the root. Root words are matched
  // without regard to case, but ids are not, so s2s3 finds nothing. A position past the end or one
  // that is no number gives null.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#2", "S2s2"}, {"#0", "root"}, {"0", "root"},    {"ROOT", "root"}, {"nil", "root"},
      {"#x", ""},     {"#4", ""},     {"S2s3", "S2s3"}, {"s2s3", ""}};
  for (const auto& [ref, tag] : cases) {
    TStep* step = line->FindStep(ref);
    EXPECT_EQ(step == nullptr ? "" : step->Tag(), tag) << ref;
  }
}

TEST(StepReferences, IdsOfStepsLinesAndEdgeNames) {
  auto exercise = MakeExercise(
      [](TTestExercise& e) {
        TLine* first = e.AddLine("1", "first");
        first->AddStep("1001", "a", 0);
        TLine* second = e.AddLine("+2", "second");
        second->AddStep("2001", "b", 0);
        second->AddStep("2002", "c", 0);
        second->AddStep({}, "d", 0);
        second->AddStep("7", "e", 0);
        second->AddStep("S8", "f", 0);
      },
      nullptr);
  TLine* second = exercise->FindLine("L2");
  ASSERT_NE(second, nullptr);
  std::vector<std::string> tags;
  for (TStep* step : second->CollectSteps()) tags.push_back(step->Tag());
  EXPECT_EQ(tags, (std::vector<std::string>{"S2001", "S2002", "S2s3", "S7", "S8"}));
  EXPECT_EQ(exercise->EdgeNameFromRef("#1 S2002"), "e_1001_2002");
  EXPECT_EQ(exercise->EdgeNameFromRef(" e_x "), "e_x");
  EXPECT_EQ(exercise->EdgeNameFromRef("2B"), "e_2B");
  // Three references do not fit two lines, so the text comes back unchanged.
  EXPECT_EQ(exercise->EdgeNameFromRef("a b c"), "a b c");
  EXPECT_NE(exercise->GetEdges()->FindEdge("#1 S2002"), nullptr);

  // A lone plus sign takes the next free line number, here 3 after L1 and L2.
  EXPECT_EQ(exercise->AddLine("+", "T")->Tag(), "L3");
  EXPECT_EQ(exercise->AddLine("4", "T")->Tag(), "L4");

  // A step without id gets the first free number.
  TXMLNode* plain = second->GetSteps()->AddChild("Sx");
  auto* step = dynamic_cast<TStep*>(plain);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->GetId(), "S1002");
}

TEST(StepReferences, LevelStepOnlyBetweenOneAndHundred) {
  auto exercise = MakeExercise(ChainedLines(1, 1), nullptr);
  // Values outside 1 to 100 are ignored, so the default of 10 stays.
  for (int value : {0, 101, -5}) exercise->SetLevelStep(value);
  EXPECT_EQ(exercise->LevelStep, 10);
  exercise->SetLevelStep(100);
  EXPECT_EQ(exercise->LevelStep, 100);
}

// The second argument is the edge that is to require the first. Here b already depends on a, two
// links away, so one call would be superfluous and the other would close a cycle.
TEST(ForcedRequirements, RefusedWhenTheEdgesAreAlreadyChained) {
  auto exercise = MakeExercise(TwoByThree(), nullptr);
  TEdges* edges = exercise->GetEdges();
  TEdge* a = edges->FindEdge("e_1s1_2s1");
  TEdge* b = edges->FindEdge("e_1s2_2s2");
  EXPECT_FALSE(edges->AddForcedRequirement(a, b));
  EXPECT_FALSE(edges->AddForcedRequirement(b, a));
  const std::vector<std::string> refused = edges->TakeRefusedRequirements();
  ASSERT_EQ(refused.size(), 2u);
  // The number at the end is the distance between the edges, positive when the second already
  // depends on the first and negative the other way round.
  EXPECT_EQ(refused[0], "Illegal requirement: e_1s1_2s1  e_1s2_2s2  2");
  EXPECT_EQ(refused[1], "Illegal requirement: e_1s2_2s2  e_1s1_2s1  -2");
  // Taking the list also empties it, so a refusal is reported once.
  EXPECT_TRUE(edges->TakeRefusedRequirements().empty());
  // Refused requirements leave the links as they were.
  EXPECT_EQ(b->GetRequiredCount(), 2);
  EXPECT_EQ(a->GetRequiredByCount(), 2);
}

TEST(ForcedRequirements, UnrelatedEdgesGetForcedLinksAndImpliedLinksMarked) {
  auto exercise = MakeExercise(
      [](TTestExercise& e) {
        TLine* line = e.AddLine("1", "line");
        line->AddStepRequiring("p", "p", 0, "root");
        line->AddStepRequiring("q", "q", 0, "root");
        // Several requirements are given as one list separated by commas.
        line->AddStepRequiring("r", "r", 0, "Sp, Sq");
      },
      nullptr);
  TEdges* edges = exercise->GetEdges();
  TEdge* p = edges->FindEdge("e_p");
  TEdge* q = edges->FindEdge("e_q");
  TEdge* r = edges->FindEdge("e_r");
  ASSERT_TRUE(p && q && r);
  EXPECT_EQ(LinkTags(r, true), (std::vector<std::string>{"e_p", "e_q"}));
  ASSERT_TRUE(edges->AddForcedRequirement(p, q));
  EXPECT_TRUE(edges->TakeRefusedRequirements().empty());
  ASSERT_EQ(q->GetRequiredCount(), 1);
  EXPECT_TRUE(q->IsForcedRequirement(0));
  // r's link to p is now implied by r -> q -> p.
  EXPECT_EQ(r->FindPath("requires")->GetChild(0)->GetAttr("redundant"), "1");
  EXPECT_EQ(r->FindPath("requires")->GetChild(1)->GetAttr("redundant"), "");
  // A link is stored at both of its ends, and the mark must be set on both.
  EXPECT_EQ(p->FindPath("required_by")->GetChild(0)->GetAttr("redundant"), "1");
  // Renews the stored counts after the link was added: two links of r and the forced one of q, of
  // which one is redundant.
  exercise->CountLinks();
  EXPECT_EQ(exercise->GetPathText("~count_requires"), "3");
  EXPECT_EQ(exercise->GetPathText("~count_redundant"), "1");
}

TEST(ForcedRequirements, DeclaredRequirementsAreAppliedAndACycleIsRefused) {
  auto exercise = MakeExercise(
      [](TTestExercise& e) {
        TLine* line = e.AddLine("1", "line");
        line->AddStepRequiring("p", "p", 0, "root");
        line->AddStepRequiring("q", "q", 0, "root");
        line->AddStep("r", "r", 0);      // requires q
        e.AddRequirement("e_p", "e_q");  // q requires p
        e.AddRequirement("e_r", "e_p");  // p requires r: r -> q -> p closes a cycle
        // An unknown edge name is skipped without an entry in the refused list, which is why that
        // list holds one text below.
        e.AddRequirement("e_nothing", "e_p");
      },
      nullptr);
  TEdges* edges = exercise->GetEdges();
  ASSERT_EQ(edges->Count(), 3);
  EXPECT_EQ(LinkTags(edges->FindEdge("e_q"), true), (std::vector<std::string>{"e_p"}));
  EXPECT_EQ(edges->FindEdge("e_p")->GetRequiredCount(), 0);
  const std::vector<std::string> refused = edges->TakeRefusedRequirements();
  ASSERT_EQ(refused.size(), 1u);
  // Compares just the beginning, leaving the distance at the end open.
  EXPECT_EQ(refused[0].rfind("Illegal requirement: e_r  e_p  ", 0), 0u);
  // The levels settled: p, q, r on three levels.
  EXPECT_EQ(edges->FindEdge("e_p")->GetLevel(), 0);
  EXPECT_EQ(edges->FindEdge("e_r")->GetLevel(), 2);
}

TEST(ForcedRequirements, WalksAndLevelFixingEndOnALinkedCycle) {
  // Links made by hand around the checks: every walk must still end.
  auto exercise = MakeExercise(ChainedLines(1, 3), nullptr);
  TEdges* edges = exercise->GetEdges();
  TEdge* first = edges->FindEdge("e_1s1");
  TEdge* last = edges->FindEdge("e_1s3");
  // Both directions are linked by hand, as the graph expects. The first edge now requires the
  // last, which depends on it through the second.
  AddLink(first->FindPath("requires"), last);
  AddLink(last->FindPath("required_by"), first);
  edges->FixLevels();
  // A cycle has no proper levels, so the test asks only that the fixing ends and has raised at
  // least one of them.
  EXPECT_GT(first->GetLevel() + last->GetLevel(), 0);
  EXPECT_NE(edges->DependencyDistance(first, last), 0);
  edges->MarkRedundantLinks(first, last);
  edges->ComputeForks();
  EXPECT_EQ(first->GetForkMask(), 0);
}

}  // namespace
}  // namespace orv::test
