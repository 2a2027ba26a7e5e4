/*
 * Builds and walks the graph of steps below a trainer: a step finds its neighbours through
 * "requires" and "required_by" links, or through its siblings when such a list is missing. TLine
 * adds steps, writes the links in both directions while doing so, and resolves textual references
 * to steps. Fork masks are gathered backwards along the required steps, levels forwards from the
 * root. Steps have to be added in order, because a reference is looked up among the steps already
 * in the line and an empty requirement means the step before.
 */
#include "eartraining/GraphNodes.h"

#include <cctype>
#include <functional>
#include <unordered_set>

#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/TrainerText.h"
#include "foundation/xml/CommaText.h"

namespace orv {

// ---- links ----------------------------------------------------------------

TXMLNode* AddLink(TXMLNode* list, TXMLNode* target) {
  if (list == nullptr || target == nullptr) return nullptr;
  // The link copies the target's tag at this moment, so the target needs its final tag before it
  // is linked.
  TXMLNode* link = list->AddChild(target->Tag());
  if (link != nullptr) link->SetObject(target);
  return link;
}

TXMLNode* LinkTarget(const TXMLNode* link) {
  return link == nullptr ? nullptr : link->GetObjectNode();
}

// Walks both tags side by side: "Sl9" sorts before "Sl10" because it has fewer significant digits.
// Leading zeros are skipped, so "S01" and "S1" compare equal although the texts differ.
int CompareNatural(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t i0 = i;
      size_t j0 = j;
      while (i0 < a.size() && a[i0] == '0') ++i0;
      while (j0 < b.size() && b[j0] == '0') ++j0;
      size_t i1 = i0;
      size_t j1 = j0;
      while (i1 < a.size() && digit(a[i1])) ++i1;
      while (j1 < b.size() && digit(b[j1])) ++j1;
      // Without leading zeros the longer run is the larger number, and runs of equal length order
      // like text. Nothing is converted, so a long run cannot overflow.
      if (i1 - i0 != j1 - j0) return i1 - i0 < j1 - j0 ? -1 : 1;
      int c = a.substr(i0, i1 - i0).compare(b.substr(j0, j1 - j0));
      if (c != 0) return c < 0 ? -1 : 1;
      i = i1;
      j = j1;
      continue;
    }
    if (a[i] != b[j])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// ---- TETNode ----------------------------------------------------------------

TEnvelopeTrainer* TETNode::GetTrainer() {
  // A failed search is not remembered, so a node asked before it joins the tree can still find its
  // trainer later. A found trainer is kept, so the node must not move below another one
  // afterwards.
  if (trainer_ == nullptr) {
    for (TXMLNode* node = Parent(); node != nullptr; node = node->Parent()) {
      if (auto* trainer = dynamic_cast<TEnvelopeTrainer*>(node)) {
        trainer_ = trainer;
        break;
      }
    }
  }
  return trainer_;
}

int64_t TETNode::GetWeight() const {
  return GetAttrInt64("weight");
}

std::string TETNode::GetAxeMarks() {
  return GetPathText("axe_marks");
}

void TETNode::SetAxeMarks(std::string_view text) {
  FindPath("axe_marks")->SetText(text);
}

// Without a trainer above it the node keeps an empty id, and GetId then returns empty text.
void TETNode::EnsureId() {
  if (!GetPathText("id").empty()) return;
  if (TEnvelopeTrainer* trainer = GetTrainer()) trainer->NewNodeId(this);
}

std::string TETNode::GetId() {
  EnsureId();
  return GetPathText("id");
}

TXMLNode* TETNode::GetNode(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return GetChild(index);
}

TXMLNode* TETNode::GetSteps() {
  return FindPath("steps");
}

// ---- TStep ------------------------------------------------------------------

std::string TStep::GetDescription() const {
  std::string text = GetPathText("description");
  return text.empty() ? Tag() : text;
}

TLine* TStep::GetLine() {
  for (TXMLNode* node = Parent(); node != nullptr; node = node->Parent()) {
    if (auto* line = dynamic_cast<TLine*>(node)) return line;
  }
  return nullptr;
}

int TStep::GetRequiresCount() {
  // An existing list decides alone, even when it is empty: 0 then means no required step, and the
  // sibling is not consulted.
  if (TXMLNode* links = FindNode("requires", false)) return links->Count();
  return dynamic_cast<TStep*>(GetPrevSibling()) != nullptr ? 1 : 0;
}

TStep* TStep::GetRequired(int index) {
  if (TXMLNode* links = FindNode("requires", false)) {
    if (index < 0 || index >= links->Count()) return nullptr;
    return dynamic_cast<TStep*>(LinkTarget(links->GetChild(index)));
  }
  return index == 0 ? dynamic_cast<TStep*>(GetPrevSibling()) : nullptr;
}

int TStep::GetRequiredByCount() {
  if (TXMLNode* links = FindNode("required_by", false)) return links->Count();
  // The sibling is counted without checking that it is a step, so GetRequiredBy(0) may still
  // answer nil and callers have to test for it.
  return GetNextSibling() != nullptr ? 1 : 0;
}

TStep* TStep::GetRequiredBy(int index) {
  if (TXMLNode* links = FindNode("required_by", false)) {
    if (index < 0 || index >= links->Count()) return nullptr;
    return dynamic_cast<TStep*>(LinkTarget(links->GetChild(index)));
  }
  return index == 0 ? dynamic_cast<TStep*>(GetNextSibling()) : nullptr;
}

int32_t TStep::GetLevel() const {
  return GetPathInt("level", 0);
}

// Required steps storing 1 and 4 give 5. The result is stored on this step alone, not on the steps
// walked through, and later calls return it even if the links have changed since.
int64_t TStep::GetForkMask() {
  std::string text = GetAttr("fork");
  if (IsIntegerText(text)) return GetAttrInt64("fork");
  // The walk keeps a visited set: a malformed graph must not recurse for ever.
  std::unordered_set<TStep*> visited;
  std::function<int64_t(TStep*)> mask = [&](TStep* step) -> int64_t {
    // A step met again can add 0, since its bits reach the result through the first visit.
    if (!visited.insert(step).second) return 0;
    std::string own = step->GetAttr("fork");
    if (IsIntegerText(own)) return step->GetAttrInt64("fork");
    int64_t result = 0;
    for (int i = 0; i < step->GetRequiresCount(); ++i) {
      if (TStep* required = step->GetRequired(i)) result |= mask(required);
    }
    return result;
  };
  int64_t result = mask(this);
  SetAttrInt64("fork", result);
  return result;
}

// ---- TLine ------------------------------------------------------------------

TStep* TLine::AddStep(std::string_view id, std::string_view title, int64_t extraWeight) {
  return AddStepWithData(id, title, extraWeight, {}, {});
}

TStep* TLine::AddStepRequiring(std::string_view id, std::string_view title, int64_t extraWeight,
                               std::string_view requirement) {
  return AddStepWithData(id, title, extraWeight, requirement, {});
}

TStep* TLine::AddStepWithData(std::string_view id, std::string_view title, int64_t extraWeight,
                              std::string_view requirement, std::string_view data) {
  TXMLNode* steps = GetSteps();
  std::string stepId(id);
  if (stepId.empty()) {
    // In a line "L2" that holds three steps, an empty id becomes "S2s4".
    stepId = "S" + Tag().substr(Tag().empty() ? 0 : 1) + "s" + std::to_string(steps->Count() + 1);
  } else if (stepId[0] != 'S') {
    stepId = "S" + stepId;
  }
  // Read before the insertion, so this is the step that will stand just before the new one.
  auto* last = dynamic_cast<TStep*>(steps->GetChild(-1));
  TEnvelopeTrainer* trainer = GetTrainer();
  std::unique_ptr<TStep> created =
      trainer != nullptr ? trainer->CreateStep(Tag(), stepId) : std::make_unique<TStep>(stepId);
  if (!created) return nullptr;
  TStep* step = created.get();
  step->SetTag(stepId);
  step->SetTitle(title);
  step->FindPath("id")->SetText(stepId);
  step->FindPath("data")->SetText(data);
  step->SetAttrInt64("extra_weight", extraWeight);
  std::string list(requirement);
  if (list.empty()) list = last == nullptr ? "root" : last->Tag();
  // Creates the list even if it stays empty: a step that depends on the root alone then reports no
  // required steps instead of falling back to its previous sibling.
  TXMLNode* requiresNode = step->FindPath("requires");
  for (const std::string& item : ReadCommaText(list)) {
    TStep* required = FindStep(item);
    // An unknown reference is skipped, not reported. The new step cannot refer to itself, as it is
    // not in the line yet.
    if (required == nullptr) continue;
    AddLink(required->FindPath("required_by"), step);
    if (required->Tag() != "root") {
      AddLink(requiresNode, required);
    } else if (last != nullptr) {
      // Gives the previous step a list, possibly an empty one. Without it the fallback to the next
      // sibling would make the new step its dependent.
      last->FindPath("required_by");
    }
  }
  // The links hold plain pointers to the step; handing over ownership leaves the object at the
  // same address.
  return static_cast<TStep*>(steps->InsertNode(std::move(created), -1));
}

TStep* TLine::FindStep(std::string_view ref) {
  const std::string lower = LowerAsciiText(ref);
  if (lower == "root" || lower == "nil" || lower == "0" || lower == "#0") return GetRoot();
  TXMLNode* steps = FindNode("steps", false);
  if (!ref.empty() && ref[0] == '#') {
    // At most ten digits are read, which keeps the number within the range of std::stoll. "#1" is
    // child 0, and a signed "#-1" is turned away.
    std::string digits(ref.substr(1, 10));
    if (digits.empty() || !IsIntegerText(digits) || digits[0] == '-' || digits[0] == '+')
      return nullptr;
    int64_t n = std::stoll(digits);
    if (steps == nullptr || n < 1 || n > steps->Count()) return nullptr;
    return dynamic_cast<TStep*>(steps->GetChild(static_cast<int>(n - 1)));
  }
  if (steps == nullptr) return nullptr;
  for (TXMLNode* child : *steps) {
    if (child->GetPathText("id") == ref) return dynamic_cast<TStep*>(child);
  }
  return nullptr;
}

// The root is made on first use as a child of the line itself, beside "steps", so step counts and
// "#n" references leave it out.
TStep* TLine::GetRoot() {
  if (auto* root = dynamic_cast<TStep*>(FindNode("root", false))) return root;
  TEnvelopeTrainer* trainer = GetTrainer();
  std::unique_ptr<TStep> created =
      trainer != nullptr ? trainer->CreateStep(Tag(), "root") : std::make_unique<TStep>("root");
  return static_cast<TStep*>(InsertNode(std::move(created), -1));
}

std::vector<TStep*> TLine::CollectSteps() {
  std::vector<TStep*> list;
  if (TXMLNode* steps = FindNode("steps", false)) {
    for (TXMLNode* child : *steps) {
      if (auto* step = dynamic_cast<TStep*>(child)) list.push_back(step);
    }
  }
  return list;
}

int TLine::GetStepCount() {
  TXMLNode* steps = FindNode("steps", false);
  return steps == nullptr ? 0 : steps->Count();
}

void TLine::ComputeStepLevels(int levelStep, int weightFactor) {
  // The walk can raise a level but not lower it, so values from an earlier run have to go first.
  for (TStep* step : CollectSteps()) step->DeleteChildByTag("level");
  // Every path is followed, so a step reached twice ends with the larger
  // value; the steps on the current path are remembered so that a cycle ends.
  std::unordered_set<TStep*> onPath;
  std::function<void(TStep*, int)> visit = [&](TStep* step, int level) {
    if (!onPath.insert(step).second) return;
    for (int i = 0; i < step->GetRequiredByCount(); ++i) {
      TStep* dependent = step->GetRequiredBy(i);
      if (dependent == nullptr) continue;
      // With levelStep 10 and weightFactor 1, a step right after the root without extra weight
      // gets 10, and a following one with extra weight 20 gets 10 + 10 + 20 = 40.
      int target = level + levelStep + static_cast<int>(dependent->GetExtraWeight()) * weightFactor;
      int now = dependent->GetLevel();
      if (target > now) dependent->FindPath("level")->SetAsInteger(target);
      visit(dependent, std::max(now, target));
    }
    // Leaving the path lets another route enter the step again with a higher level.
    onPath.erase(step);
  };
  visit(GetRoot(), 0);
}

// ---- TLines -----------------------------------------------------------------

TLine* TLines::GetLine(int index) const {
  return dynamic_cast<TLine*>(GetNode(index));
}

}  // namespace orv
