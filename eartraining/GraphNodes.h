#pragma once

// The node classes of a trainer's graph: every node of the tree below an
// envelope trainer asks the trainer for the class of its children, so lines,
// steps and containers get their classes by tag and by parent.
//
// Links: a link is a child node named after its target, holding a plain
// pointer to a node of the same tree. That is sound only because a rebuild
// frees a link together with its target; nothing outside the tree keeps such
// a pointer across a rebuild.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/XmlNode.h"

namespace orv {

class TEnvelopeTrainer;
class TLine;

class TETNode : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;

  // The trainer this node belongs to (the first ancestor that is one), cached.
  TEnvelopeTrainer* GetTrainer();
  // The attribute "weight"; 0 when missing.
  virtual int64_t GetWeight() const;
  // Keyboard marks shown while this node's edge is active.
  virtual std::string GetAxeMarks();
  void SetAxeMarks(std::string_view text);

  // Gives a line or step without "id" one, then answers the "id" text.
  std::string GetId();
  void EnsureId();
  // Children by position; nil out of range.
  TXMLNode* GetNode(int index) const;
  TXMLNode* GetFirstNode() const { return GetNode(0); }
  TXMLNode* GetLastNode() const { return GetNode(Count() - 1); }
  // The child "steps", created when missing.
  TXMLNode* GetSteps();

 private:
  TEnvelopeTrainer* trainer_ = nullptr;
};

class TStep : public TETNode {
 public:
  using TETNode::TETNode;

  // "description", or the tag when that is empty.
  std::string GetDescription() const override;
  virtual std::string GetHint() { return {}; }

  // The line owning the step's container.
  TLine* GetLine();
  // Required steps: the "requires" links, or the previous sibling step.
  int GetRequiresCount();
  TStep* GetRequired(int index);
  // Dependent steps: the "required_by" links, or the next sibling.
  int GetRequiredByCount();
  TStep* GetRequiredBy(int index);

  int32_t GetLevel() const;
  int64_t GetExtraWeight() const { return GetAttrInt64("extra_weight"); }
  // The stored "fork", else the or of the required steps' masks (stored).
  int64_t GetForkMask();
};

class TLine : public TETNode {
 public:
  using TETNode::TETNode;

  TStep* AddStep(std::string_view id, std::string_view title, int64_t extraWeight);
  // Requires: step references separated by commas or blanks; empty behaves as AddStep.
  TStep* AddStepRequiring(std::string_view id, std::string_view title, int64_t extraWeight,
                          std::string_view requirement);
  TStep* AddStepWithData(std::string_view id, std::string_view title, int64_t extraWeight,
                         std::string_view requirement, std::string_view data);
  // "root"/"nil" (any case), "0", "#0": the root; "#n": the n-th step; else by id.
  TStep* FindStep(std::string_view ref);
  TStep* GetRoot();
  std::vector<TStep*> CollectSteps();
  int GetStepCount();
  // Step levels from the root along every path (see the edges' levels).
  void ComputeStepLevels(int levelStep, int weightFactor);
};

class TLines : public TETNode {
 public:
  using TETNode::TETNode;
  TLine* GetLine(int index) const;
};

class TSteps : public TETNode {
 public:
  using TETNode::TETNode;
};

class TQuestions : public TETNode {
 public:
  using TETNode::TETNode;
};

// ---- links ----------------------------------------------------------------

// Appends to List a link named after Target that points at it.
TXMLNode* AddLink(TXMLNode* list, TXMLNode* target);
// The node a link points at, nil when it holds none.
TXMLNode* LinkTarget(const TXMLNode* link);
// Compares two tags with runs of digits taken as numbers.
int CompareNatural(std::string_view a, std::string_view b);

}  // namespace orv
