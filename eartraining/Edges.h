#pragma once

// The edges container: builds the edges from the declared lines, links their
// requirements, adds the extra ("forced") requirements, measures levels,
// forks, nicknames and order, restores statuses from the history and lays
// the edges out for the display. Nothing of it is saved.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "eartraining/GraphNodes.h"
#include "foundation/Rect.h"

namespace orv {

class TEdge;

class TEdges : public TETNode {
 public:
  using TETNode::TETNode;

  TEdge* GetEdge(int index) const;
  int EdgeCount() const { return Count(); }
  // The edge tagged EdgeNameFromRef(Ref), else the first with that nick.
  TEdge* FindEdge(std::string_view ref);
  // Exact tag lookup.
  TEdge* FindEdgeByTag(std::string_view tag) const;
  TEdge* FindEdgeBySteps(TXMLNode* selection);

  void BuildGraph();
  void SetPositions(std::string_view attr);
  // B shall require A. Refused when A already depends on B through
  // "requires" links or the two are connected by levels: nothing is added and
  // the refusal is kept for the page to show.
  bool AddForcedRequirement(TEdge* a, TEdge* b);
  // The texts of the requirements refused since the last call, oldest first:
  // "Illegal requirement: " + A + "  " + B + "  " + the distance.
  std::vector<std::string> TakeRefusedRequirements();
  int DependencyDistance(TEdge* a, TEdge* b, int depth = 100);
  void MarkRedundantLinks(TEdge* a, TEdge* b);
  void RestoreStatuses();

  // ---- measurements -------------------------------------------------------
  void ComputeForks();
  void FixLevels();
  void AssignNicknames();
  void SortEdges(int mode);
  // The mode of the last SortEdges: the order the edges are in now.
  int SortedMode() const { return sortedMode_; }
  // The stored "sort_mode"; 0 when unset.
  int GetSortMode();
  void SetSortMode(int mode);
  int GetLevelCount() const { return static_cast<int>(GetAttrInt64("levels")); }
  int GetMaxGroup() const { return static_cast<int>(GetAttrInt64("max_group")); }
  std::string LayoutGraph(const TRect& rect);
  void LayoutCells(const TRect& rect);

 private:
  int sortedMode_ = 0;
  std::vector<std::string> refusedRequirements_;
  // One round over all edges; true when a level rose.
  bool FixLevelsRound(int levelStep);
  void RunLevelPass(int levelStep, int weightFactor);
  void RecordGroups(std::string_view prefix);
};

// "original" for 0, "level" for 1, empty otherwise.
std::string SortModeName(int mode);

}  // namespace orv
