// Which edge the trainer trains next: the candidate queue, the review among
// the highest levels, the selection of the active edge and manual mode.

#include <algorithm>
#include <unordered_map>

#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/Question.h"
#include "foundation/ProcessState.h"
#include "foundation/Random.h"

namespace orv {

namespace {

// A place of 0, also the default, means the edge has not been queued yet.
int32_t QueueIndex(TEdge* edge) {
  return edge->GetPathInt("_index", 0);
}

void SetQueueIndex(TEdge* edge, int32_t value) {
  edge->FindPath("_index")->SetAsInteger(value);
}

// Sorts by "_index", equal values by the edges' places in their container.
void SortByQueueIndex(std::vector<TEdge*>& list) {
  std::stable_sort(list.begin(), list.end(), [](TEdge* a, TEdge* b) {
    const int32_t ia = QueueIndex(a);
    const int32_t ib = QueueIndex(b);
    return ia != ib ? ia < ib : a->GetIndex() < b->GetIndex();
  });
}

}  // namespace

void TEnvelopeTrainer::BuildCandidates() {
  Candidates.clear();
  TEdges* edges = GetEdges();
  if (edges == nullptr) return;
  for (int i = 0; i < edges->Count(); ++i) {
    TEdge* edge = edges->GetEdge(i);
    if (edge == nullptr) continue;
    // The first pass takes edges to train, to redo or failed at the root. Other failed edges enter
    // only when it finds none.
    if (edge->IsTrainable() || edge->IsRedo() || edge->IsFailedRoot()) {
      Candidates.push_back(edge);
      edge->SetLast(false);
    }
  }
  if (Candidates.empty()) {
    for (int i = 0; i < edges->Count(); ++i) {
      TEdge* edge = edges->GetEdge(i);
      if (edge != nullptr && edge->IsFailed()) Candidates.push_back(edge);
    }
  }
  // Newcomers are numbered behind the highest place in use, in the order of "pos2". Places 4, 0,
  // 2, 0 become 4, 5, 2, 6; after sorting they are renumbered 1 to 4, which closes the gaps left
  // by earlier picks.
  int32_t highest = 0;
  for (TEdge* edge : Candidates) highest = std::max(highest, QueueIndex(edge));
  std::stable_sort(Candidates.begin(), Candidates.end(), [](TEdge* a, TEdge* b) {
    return a->GetAttrInt64("pos2") < b->GetAttrInt64("pos2");
  });
  for (TEdge* edge : Candidates) {
    if (QueueIndex(edge) <= 0) SetQueueIndex(edge, ++highest);
  }
  SortByQueueIndex(Candidates);
  for (size_t i = 0; i < Candidates.size(); ++i)
    SetQueueIndex(Candidates[i], static_cast<int32_t>(i + 1));
}

TEdge* TEnvelopeTrainer::PickCandidateEdge() {
  if (Candidates.empty()) return nullptr;
  SortByQueueIndex(Candidates);
  TEdge* chosen = Candidates[0];
  // With five or more candidates the second in the queue is taken about one time in five, which
  // keeps the order from being fully predictable.
  if (Candidates.size() > 4 && Random(100) < 20) chosen = Candidates[1];
  // Moves the edge back without taking it out: from places 1 to 5, the first goes to 4, so those
  // at 2 and 3 now stand ahead of it.
  SetQueueIndex(chosen, QueueIndex(chosen) + 3);
  return chosen;
}

TEdge* TEnvelopeTrainer::PickReviewEdge() {
  TEdges* edges = GetEdges();
  if (edges == nullptr) return nullptr;
  std::vector<TEdge*> list;
  for (int i = 0; i < edges->Count(); ++i) {
    if (TEdge* edge = edges->GetEdge(i)) list.push_back(edge);
  }
  std::stable_sort(list.begin(), list.end(), [](TEdge* a, TEdge* b) {
    return a->GetAttrInt64("level") > b->GetAttrInt64("level");
  });
  int count = static_cast<int>(list.size());
  // The review draws from the top quarter by level, or the top half if the quarter has fewer than
  // six edges: 24 edges give 6, 20 give 10. Below four edges there is no review.
  int n = count / 4;
  if (n < 6) n = count / 2;
  if (n < 2) return nullptr;
  TOldEdges* left = GetOldEdges();
  // The edge left last is taken out so that it does not come straight back. The pool shrinks by
  // one wherever that edge stood in the list; as n was at least 2, one choice remains.
  if (left != nullptr && left->Count() > 0) {
    TEdge* last = left->GetLast();
    for (int i = count - 1; i >= 0; --i) {
      if (list[static_cast<size_t>(i)] == last) {
        list.erase(list.begin() + i);
        --n;
        break;
      }
    }
  }
  if (n == 1) return list[0];
  return list[static_cast<size_t>(Random(n))];
}

void TEnvelopeTrainer::SelectActiveEdge() {
  // Read before the active edge may be dropped below, so that "restart" becomes "1" only if
  // nothing was active on entry.
  const bool wasIdle = ActiveEdge == nullptr;
  // An active edge no longer in the queue is let go, unless it is forced. With an empty queue this
  // applies to a review edge too, so a new review pick follows.
  if (ActiveEdge != nullptr && ActiveEdge != ForcedEdge &&
      std::find(Candidates.begin(), Candidates.end(), ActiveEdge) == Candidates.end()) {
    ActiveEdge->DeleteChildByTag("axe_marks");
    ActiveEdge = nullptr;
  }
  TEdge* chosen = nullptr;
  // The first case that fits decides: a forced edge, a review when the queue is empty, the sole
  // candidate, the active edge until it has enough answers, then the queue.
  if (ForcedEdge != nullptr) {
    chosen = ForcedEdge;
  } else if (Candidates.empty()) {
    chosen = PickReviewEdge();
  } else if (Candidates.size() == 1) {
    chosen = Candidates[0];
  } else if (ActiveEdge != nullptr && ActiveEdge->NeedsMoreAnswers()) {
    chosen = ActiveEdge;
  } else {
    chosen = PickCandidateEdge();
  }
  // Removed even if the same edge goes on, so the mark does not outlast the choice that set it.
  if (ActiveEdge != nullptr) ActiveEdge->DeleteChildByTag("first_q");
  if (chosen == ActiveEdge) return;
  if (ActiveEdge != nullptr) GetOldEdges()->Add(ActiveEdge);
  ActiveEdge = chosen;
  if (chosen == nullptr) return;
  chosen->FindPath("restart")->SetText(wasIdle ? "1" : "0");
  chosen->FindPath("first_q")->SetText("1");
  if (Gui != nullptr) Gui->Repaint();
}

void TEnvelopeTrainer::UpdateManualEdge() {
  if (GetMode() == tmManual) {
    TEdges* edges = GetEdges();
    TEdge* edge = edges == nullptr ? nullptr : edges->FindEdgeBySteps(GetCurrentPreset());
    // Manual mode prefers the edge whose steps match the preset; developer mode, or no match, uses
    // "e_manual". On leaving the mode only "e_manual" is released, and another forced edge stays.
    if (IsDeveloperMode() || edge == nullptr) edge = dynamic_cast<TEdge*>(FindPath("e_manual"));
    ForcedEdge = edge;
  } else if (ForcedEdge != nullptr && ForcedEdge->IsManualEdge()) {
    ForcedEdge = nullptr;
  }
}

void TEnvelopeTrainer::ForceEdge(TEdge* edge) {
  // Ignored while an edge is active. ForcedEdge is set before Start so that it is in place when
  // training begins.
  if (ActiveEdge != nullptr || edge == nullptr) return;
  ForcedEdge = edge;
  Start();
}

}  // namespace orv
