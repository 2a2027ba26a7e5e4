// Building the edges from the declared lines, their requirement links, the
// extra requirements and the statuses restored from the history.

#include "eartraining/Edges.h"

#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "eartraining/Edge.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/TrainerHistory.h"

namespace orv {

// Builds the graph of edges by combining the steps of all declared lines, then links, measures,
// sorts and names them and restores their statuses. BuildGraph drives this in a fixed order, as
// later stages read what earlier ones stored. Links are kept in both directions, "requires" and
// "required_by", and the two sides must agree. Extra requirements are checked for cycles before
// they are added, and refused ones are collected until the caller takes them.
TEdge* TEdges::GetEdge(int index) const {
  return dynamic_cast<TEdge*>(GetNode(index));
}

TEdge* TEdges::FindEdgeByTag(std::string_view tag) const {
  return dynamic_cast<TEdge*>(FindFirstByTag(tag));
}

// Looks for a tag first, translated by the trainer when there is one, and only then for a
// nickname. A tag therefore wins over an equal nickname, and an unknown reference gives null.
TEdge* TEdges::FindEdge(std::string_view ref) {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer != nullptr) {
    if (TEdge* edge = FindEdgeByTag(trainer->EdgeNameFromRef(ref))) return edge;
  } else if (TEdge* edge = FindEdgeByTag(ref)) {
    return edge;
  }
  for (int i = 0; i < Count(); ++i) {
    TEdge* edge = GetEdge(i);
    if (edge != nullptr && edge->GetNick() == ref) return edge;
  }
  return nullptr;
}

// Finds the first edge that contains every selected step; it may contain others as well. Each
// selection node carries the line id as its tag and the step id in "step". An empty selection
// matches the first edge.
TEdge* TEdges::FindEdgeBySteps(TXMLNode* selection) {
  if (selection == nullptr) return nullptr;
  for (int i = 0; i < Count(); ++i) {
    TEdge* edge = GetEdge(i);
    if (edge == nullptr) continue;
    bool all = true;
    for (TXMLNode* wanted : *selection) {
      bool found = false;
      for (int s = 0; s < edge->GetStepCount() && !found; ++s) {
        TStep* step = edge->GetStep(s);
        TLine* line = step == nullptr ? nullptr : step->GetLine();
        found = line != nullptr && line->GetId() == wanted->Tag() &&
                step->GetId() == wanted->GetAttr("step");
      }
      if (!found) {
        all = false;
        break;
      }
    }
    if (all) return edge;
  }
  return nullptr;
}

// ---- building -------------------------------------------------------------------

void TEdges::BuildGraph() {
  TEnvelopeTrainer* trainer = GetTrainer();
  // The trainer has to let go of its edge pointers before the edges are deleted, or they would
  // dangle.
  if (trainer != nullptr) trainer->ReleaseEdgeReferences();
  while (Count() > 0) DeleteChild(Count() - 1);
  TLines* lines = trainer == nullptr ? nullptr : trainer->GetLines();
  for (int l = 0; lines != nullptr && l < lines->Count(); ++l) {
    TLine* line = lines->GetLine(l);
    if (line == nullptr) continue;
    const std::vector<TStep*> steps = line->CollectSteps();
    // The first line that has steps seeds the graph with one edge per step. Each later line
    // multiplies it: 2 edges and 3 steps give up to 6 edges, each holding the old edge's steps
    // plus one new one.
    if (Count() == 0) {
      for (size_t j = 0; j < steps.size(); ++j) {
        std::string tag = "e_" + steps[j]->Tag().substr(1);
        if (tag.size() > 100) tag.resize(100);
        TXMLNode* edge = AddChild(tag);
        AddLink(dynamic_cast<TETNode*>(edge)->GetSteps(), steps[j]);
        edge->SetSortKey(std::to_string(j));
      }
      continue;
    }
    // A copy of the list is needed because children are added during the loop. The old edges are
    // deleted only afterwards, as their steps, tags and sort keys are still being read.
    std::vector<TXMLNode*> previous(begin(), end());
    for (TXMLNode* old : previous) {
      for (size_t j = 0; j < steps.size(); ++j) {
        const std::string tag = old->Tag() + "_" + steps[j]->Tag().substr(1);
        // Combinations that yield the same tag share one edge, so the product can be smaller than
        // the full count.
        TXMLNode* edge = FindFirstByTag(tag);
        if (edge == nullptr) edge = AddChild(tag);
        TXMLNode* links = dynamic_cast<TETNode*>(edge)->GetSteps();
        for (TXMLNode* link : *dynamic_cast<TETNode*>(old)->GetSteps())
          AddLink(links, LinkTarget(link));
        AddLink(links, steps[j]);
        edge->SetSortKey(old->SortKey() + "." + std::to_string(j));
      }
    }
    for (TXMLNode* old : previous) DeleteChild(IndexOf(old));
  }
  SortByKey(false, false);
  SetPositions("pos");
  for (int i = 0; i < Count(); ++i) GetEdge(i)->RebuildTag();
  for (int i = 0; i < Count(); ++i) GetEdge(i)->LinkRequirements(this);
  // Extra requirements must be in place before the levels are computed, since a requirement raises
  // the level of what depends on it. Nicknames and sorting then need levels and forks, and "pos2"
  // records the sorted order next to the build order in "pos". Statuses come last, when the tags
  // they are looked up by are final.
  if (trainer != nullptr) trainer->ApplyRequirements(this);
  ComputeForks();
  FixLevels();
  AssignNicknames();
  SortEdges(1);
  SetPositions("pos2");
  RestoreStatuses();
}

void TEdges::SetPositions(std::string_view attr) {
  for (int i = 0; i < Count(); ++i) {
    TXMLNode* edge = GetChild(i);
    edge->SetAttrInt64(attr, i);
    // The sort key has done its work once the order is stored as a number, so it is cleared.
    edge->SetSortKey({});
  }
}

// ---- extra requirements ------------------------------------------------------------

int TEdges::DependencyDistance(TEdge* a, TEdge* b, int depth) {
  if (a == nullptr || b == nullptr) return 0;
  // Depth-first along "required_by" from From to To; the length of the first
  // path found, 0 when none is found within Depth links.
  auto search = [depth](TEdge* from, TEdge* to) {
    std::unordered_set<TEdge*> visited;
    std::function<int(TEdge*, int)> walk = [&](TEdge* edge, int d) -> int {
      if (edge == to) return d;
      if (d >= depth || !visited.insert(edge).second) return 0;
      for (int i = 0; i < edge->GetRequiredByCount(); ++i) {
        TEdge* next = edge->GetRequiredBy(i);
        if (next == nullptr) continue;
        if (int found = walk(next, d + 1)) return found;
      }
      return 0;
    };
    return walk(from, 0);
  };
  // The sign gives the direction: positive when b depends on a, negative when a depends on b.
  // Edges on the same level return 0 without a search, because a requirement always lifts the
  // dependent above it.
  if (a->GetLevel() < b->GetLevel()) return search(a, b);
  if (b->GetLevel() < a->GetLevel()) return -search(b, a);
  return 0;
}

namespace {

// Links along "requires" from From to To (0 when To cannot be reached).
int RequiresPathLength(TEdge* from, TEdge* to) {
  std::unordered_set<TEdge*> visited;
  std::function<int(TEdge*, int)> walk = [&](TEdge* edge, int d) -> int {
    // Reaching the target at once also returns 0, the same as not found, so the caller has to
    // handle equal edges itself.
    if (edge == to) return d;
    if (!visited.insert(edge).second) return 0;
    for (int i = 0; i < edge->GetRequiredCount(); ++i) {
      TEdge* next = edge->GetRequired(i);
      if (next == nullptr) continue;
      if (int found = walk(next, d + 1)) return found;
    }
    return 0;
  };
  return walk(from, 0);
}

}  // namespace

// Makes b require a. Any existing dependency refuses the link: a negative distance would close a
// cycle, and a positive one means b already depends on a. The refusal is kept as text with the
// distance, and false is returned.
bool TEdges::AddForcedRequirement(TEdge* a, TEdge* b) {
  if (a == nullptr || b == nullptr) return false;
  int distance = DependencyDistance(a, b, 100);
  // A requirement that would close a cycle (A already depends on B) is
  // refused whatever the levels say; the levels are not known during a build.
  if (distance == 0) {
    if (a == b) {
      distance = -1;
    } else if (int cycle = RequiresPathLength(a, b)) {
      distance = -cycle;
    }
  }
  if (distance != 0) {
    refusedRequirements_.push_back("Illegal requirement: " + a->Tag() + "  " + b->Tag() + "  " +
                                   std::to_string(distance));
    return false;
  }
  // The link is written on both edges, since walks go in either direction, and marked as forced so
  // that MarkRedundantLinks leaves it out.
  AddLink(b->FindPath("requires"), a)->SetAttr("forced", "1");
  AddLink(a->FindPath("required_by"), b)->SetAttr("forced", "1");
  MarkRedundantLinks(a, b);
  return true;
}

std::vector<std::string> TEdges::TakeRefusedRequirements() {
  // Hands over the messages and leaves the list empty, so each refusal is reported once.
  return std::exchange(refusedRequirements_, {});
}

// Flags direct links that the new link from a to b has made unnecessary. If c is required by both
// a and b, the path from c over a to b now covers the link from c to b. Links are flagged rather
// than removed, so the dependency itself stays intact.
void TEdges::MarkRedundantLinks(TEdge* a, TEdge* b) {
  // Pairs (required edge's tag, depending edge) of the non-forced requirement
  // links of B and of every edge depending on B.
  std::vector<std::pair<std::string, TEdge*>> pairs;
  std::unordered_set<TEdge*> collected;
  std::function<void(TEdge*, TEdge*)> collect = [&](TEdge* edge, TEdge* from) {
    if (!collected.insert(edge).second) return;
    for (int i = 0; i < edge->GetRequiredCount(); ++i) {
      TEdge* required = edge->GetRequired(i);
      // The link just walked along is part of the chain, not a shortcut past it, so it is no
      // candidate.
      if (required == nullptr || required == from || edge->IsForcedRequirement(i)) continue;
      pairs.emplace_back(required->Tag(), edge);
    }
    for (int i = 0; i < edge->GetRequiredByCount(); ++i) {
      if (TEdge* dependent = edge->GetRequiredBy(i)) collect(dependent, edge);
    }
  };
  collect(b, nullptr);
  std::unordered_set<TEdge*> visited;
  // Climbs from a through its requirements and looks for pairs that start at an edge on the way. A
  // match is flagged at both ends to keep the two directions equal.
  std::function<void(TEdge*)> mark = [&](TEdge* edge) {
    if (!visited.insert(edge).second) return;
    for (const auto& [tag, dependent] : pairs) {
      if (tag != edge->Tag()) continue;
      for (int i = 0; i < edge->GetRequiredByCount(); ++i) {
        if (edge->GetRequiredBy(i) == dependent) edge->SetRequiredByRedundant(i, true);
      }
      for (int i = 0; i < dependent->GetRequiredCount(); ++i) {
        if (dependent->GetRequired(i) == edge) dependent->SetRequiresRedundant(i, true);
      }
    }
    for (int i = 0; i < edge->GetRequiredCount(); ++i) {
      if (TEdge* required = edge->GetRequired(i)) mark(required);
    }
  };
  mark(a);
}

// ---- statuses ------------------------------------------------------------------------

void TEdges::RestoreStatuses() {
  TEnvelopeTrainer* trainer = GetTrainer();
  TTrainerHistory* history = trainer == nullptr ? nullptr : trainer->History;
  if (history == nullptr) return;
  const bool resetPending = history->IsResetRequested();
  std::unordered_set<std::string> seen;
  for (int i = history->GetLineCount() - 1; i >= 0; --i) {
    const std::string line = history->GetLine(i);
    if (resetPending && line.find("=E_reset") != std::string::npos) break;
    const std::string status = history->GetLineField(line, 'S');
    const std::string key = history->GetLineField(line, 'E');
    // Reading from the newest line, the first status found for a key wins. Lines without a status
    // are rejected before the key is noted, so a newer answer does not hide an older status.
    if (status.empty() || key.empty() || !seen.insert(key).second) continue;
    TEdge* edge = FindEdge("e_" + key);
    // Writes the text directly instead of using StoreStatus, which would add a new history entry
    // on each build.
    if (edge != nullptr && edge->GetStatusText().empty()) edge->FindPath("status")->SetText(status);
  }
}

}  // namespace orv
