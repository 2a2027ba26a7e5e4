// The graph side of an edge: its steps, its requirement links, its tag and
// the measurements read from its steps.

#include "eartraining/Edge.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "eartraining/Edges.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/TrainerText.h"

namespace orv {

namespace {

// Sorting makes the tag independent of the order in which the steps were gathered, so equal
// combinations meet at one tag: "S10" and "S2" give "e_2_10". The list is taken by value, which
// leaves the caller's order alone.
std::string TagFromSteps(std::vector<TStep*> steps) {
  std::stable_sort(steps.begin(), steps.end(),
                   [](TStep* a, TStep* b) { return CompareNatural(a->Tag(), b->Tag()) < 0; });
  std::string tag = "e";
  for (TStep* step : steps) {
    tag += "_";
    tag += step->Tag().substr(std::min<size_t>(1, step->Tag().size()));
  }
  return LowerAsciiText(tag);
}

}  // namespace

int TEdge::GetStepCount() {
  // The manual edge takes its steps from the trainer's current preset, so its count changes with
  // the preset and is 0 without one.
  if (IsManualEdge()) {
    TEnvelopeTrainer* trainer = GetTrainer();
    TXMLNode* preset = trainer == nullptr ? nullptr : trainer->GetCurrentPreset();
    return preset == nullptr ? 0 : preset->Count();
  }
  return GetSteps()->Count();
}

TStep* TEdge::GetStep(int index) {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (IsManualEdge()) {
    TXMLNode* preset = trainer == nullptr ? nullptr : trainer->GetCurrentPreset();
    if (preset == nullptr || index < 0 || index >= preset->Count()) return nullptr;
    TXMLNode* entry = preset->GetChild(index);
    TLine* line = trainer->FindLine(entry->Tag());
    if (line == nullptr) return nullptr;
    // The preset entry's tag names the line and its "step" attribute the step. An unknown step
    // falls back to the line's first one. The result can still be null for a valid index, which is
    // why callers test each step.
    if (TStep* step = line->FindStep(entry->GetAttr("step"))) return step;
    std::vector<TStep*> steps = line->CollectSteps();
    return steps.empty() ? nullptr : steps.front();
  }
  TXMLNode* steps = GetSteps();
  if (index < 0 || index >= steps->Count()) return nullptr;
  TXMLNode* link = steps->GetChild(index);
  auto* step = dynamic_cast<TStep*>(LinkTarget(link));
  // A link whose target is not a step is resolved by its tag, and the step found is stored in the
  // link for later calls.
  if (step == nullptr && trainer != nullptr) {
    step = trainer->FindStepInLines(link->Tag());
    if (step != nullptr) link->SetObject(step);
  }
  return step;
}

// Resolves a link as GetStep does, but can look up the tag only while this edge's parent is the
// edge container. Null means an index out of range or an edge not found.
TEdge* TEdge::LinkedEdge(TXMLNode* list, int index) {
  if (index < 0 || index >= list->Count()) return nullptr;
  TXMLNode* link = list->GetChild(index);
  auto* edge = dynamic_cast<TEdge*>(LinkTarget(link));
  if (edge == nullptr) {
    if (auto* edges = dynamic_cast<TEdges*>(Parent())) {
      edge = edges->FindEdgeByTag(link->Tag());
      if (edge != nullptr) link->SetObject(edge);
    }
  }
  return edge;
}

int TEdge::GetRequiredCount() {
  return LinkList("requires")->Count();
}

TEdge* TEdge::GetRequired(int index) {
  return LinkedEdge(LinkList("requires"), index);
}

int TEdge::GetRequiredByCount() {
  return LinkList("required_by")->Count();
}

TEdge* TEdge::GetRequiredBy(int index) {
  return LinkedEdge(LinkList("required_by"), index);
}

bool TEdge::IsForcedRequirement(int index) {
  TXMLNode* link = LinkList("requires")->GetChild(index);
  // The index is tested as well as the link because GetChild accepts -1 for the last child.
  return index >= 0 && link != nullptr && !link->GetAttr("forced").empty();
}

void TEdge::SetRequiredByRedundant(int index, bool on) {
  TXMLNode* list = LinkList("required_by");
  if (index >= 0 && index < list->Count())
    list->GetChild(index)->SetAttr("redundant", on ? "1" : "");
}

void TEdge::SetRequiresRedundant(int index, bool on) {
  TXMLNode* list = LinkList("requires");
  if (index >= 0 && index < list->Count())
    list->GetChild(index)->SetAttr("redundant", on ? "1" : "");
}

std::string TEdge::GetEdgeKey() const {
  return Tag().size() > 2 ? Tag().substr(2) : std::string();
}

void TEdge::RebuildTag() {
  std::vector<TStep*> steps;
  for (int i = 0; i < GetStepCount(); ++i) {
    // Steps that cannot be resolved are left out of the tag.
    if (TStep* step = GetStep(i)) steps.push_back(step);
  }
  SetTag(TagFromSteps(steps));
}

// Replaces one step at a time by a step it requires and looks for the edge with the resulting tag.
// If S10 requires S9, "e_2_10" links to "e_2_9". The other edges must already carry their final
// tags, or they are not found.
void TEdge::LinkRequirements(TEdges* edges) {
  if (IsManualEdge() || edges == nullptr) return;
  std::vector<TStep*> steps;
  for (int i = 0; i < GetStepCount(); ++i) {
    if (TStep* step = GetStep(i)) steps.push_back(step);
  }
  bool linked = false;
  for (size_t k = 0; k < steps.size(); ++k) {
    TStep* step = steps[k];
    for (int r = 0; r < step->GetRequiresCount(); ++r) {
      TStep* required = step->GetRequired(r);
      // The root step stands for no requirement, so it leads to no link.
      if (required == nullptr || required->Tag() == "root") continue;
      std::vector<TStep*> other = steps;
      other[k] = required;
      TEdge* edge = edges->FindEdgeByTag(TagFromSteps(other));
      if (edge == nullptr || edge == this) continue;
      // Both directions are stored together: the easier edge learns who requires it, and this edge
      // what it requires. The other edge's list is sorted at once, this edge's own once at the
      // end.
      AddLink(edge->LinkList("required_by"), this);
      AddLink(LinkList("requires"), edge);
      edge->LinkList("required_by")->SortChildren(true, false, false);
      linked = true;
    }
  }
  if (linked) LinkList("requires")->SortChildren(true, false, false);
}

int64_t TEdge::GetExtraWeight() {
  int64_t sum = 0;
  for (int i = 0; i < GetStepCount(); ++i) {
    if (TStep* step = GetStep(i)) sum += step->GetExtraWeight();
  }
  return sum;
}

int64_t TEdge::GetForkMask() {
  // The mask is computed once and kept in the attribute, so a number already there wins over the
  // steps. Otherwise the steps' bits are joined, 1 and 4 giving 5; a result of 0 is stored too.
  if (IsIntegerText(GetAttr("fork"))) return GetAttrInt64("fork");
  int64_t mask = 0;
  for (int i = 0; i < GetStepCount(); ++i) {
    if (TStep* step = GetStep(i)) mask |= step->GetForkMask();
  }
  SetAttrInt64("fork", mask);
  return mask;
}

}  // namespace orv
