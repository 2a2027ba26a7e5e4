/*
 * Runs one exercise, from building its graph to asking, timing and archiving its questions. Setup
 * attaches the history, has the lines declared and builds the edges; Start archives the current
 * question, chooses an edge and lets it ask. QuestionAnswered only schedules what follows, and
 * Tick carries it out once the delay is over. ActiveEdge, ForcedEdge, Candidates and the marker
 * slot point into the graph without owning it, so they must be dropped before the edges are freed.
 */
#include "eartraining/EnvelopeTrainer.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "eartraining/AxeInterface.h"
#include "eartraining/DailyStats.h"
#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/EnvelopeHistory.h"
#include "eartraining/GraphNodes.h"
#include "eartraining/Question.h"
#include "eartraining/TrainerHistory.h"
#include "eartraining/TrainerText.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/AppHistory.h"
#include "sound/CourseSynth.h"
#include "sound/clips/NoteClips.h"

namespace orv {

namespace {

// Runs of blanks give no empty parts: "a", three blanks and "b" yield just "a" and "b".
std::vector<std::string> SplitBlanks(const std::string& text) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = text.find(' ', at);
    if (next == std::string::npos) next = text.size();
    if (next > at) parts.push_back(text.substr(at, next - at));
    at = next + 1;
  }
  return parts;
}

// A step reference in the form the line's steps are tagged.
std::string NormalizeStepRef(TLine* line, const std::string& ref) {
  std::string text = TrimText(ref);
  // Text that starts with "S" counts as a finished reference and is only trimmed, as is any text
  // when the line is missing or has no steps. Otherwise "12" becomes "S12", and "#2" becomes the
  // id of the line's second step.
  if (text.empty() || text[0] == 'S' || line == nullptr || line->GetStepCount() == 0) return text;
  if (text[0] == '#') {
    const std::string digits = text.substr(1);
    // Ten digits at most keep the number well inside long long, so stoll cannot overflow. A number
    // outside the line's steps is taken as a plain name instead: "#9" on a line of three steps
    // gives "S9".
    if (!digits.empty() && IsIntegerText(digits) && digits.size() <= 10) {
      const long long n = std::stoll(digits);
      if (n >= 1 && n <= line->GetStepCount()) return line->FindStep(text)->GetId();
    }
    return "S" + digits;
  }
  return "S" + text;
}

}  // namespace

TEnvelopeTrainer::TEnvelopeTrainer(std::string_view tag) : TXMLNode(tag) {}

// When Teardown first runs from here, the derived part of the object is already gone and the
// virtual Shutdown reaches only this class's empty version. An exercise with a Shutdown of its own
// must therefore be deleted through TTrainerDeleter, which calls Teardown while the object is
// still whole.
TEnvelopeTrainer::~TEnvelopeTrainer() {
  // Teardown normally ran through TTrainerDeleter; the tree goes with the node.
  Teardown();
}

void TTrainerDeleter::operator()(TEnvelopeTrainer* trainer) const {
  if (trainer == nullptr) return;
  trainer->Teardown();
  delete trainer;
}

// The order matters: Prepare builds edges only if BuildLevels has declared at least one line, and
// it reads the history attached first. Init comes last, so an exercise finds its graph already
// built there.
void TEnvelopeTrainer::Setup(TTrainerHistory* history) {
  AttachHistory(history);
  BuildLevels();
  Prepare(false);
  Init();
}

void TEnvelopeTrainer::Teardown() {
  // The flag is set before any work, so the second call, from the destructor after
  // TTrainerDeleter, does nothing.
  if (tornDown_) return;
  tornDown_ = true;
  // The active edge is not stopped, but nothing may reach it once it is freed:
  // no marker of its question and no pending action.
  ReleaseMarkerHandler();
  PendingDue = 0;
  ActiveEdge = nullptr;
  ForcedEdge = nullptr;
  Candidates.clear();
  // The parent may keep the display longer than the trainer lives.
  if (Gui != nullptr) {
    Gui->ReleaseTrainer();
    Gui = nullptr;
  }
  // History is still set while Shutdown runs, so an exercise can use it there; the active edge,
  // the candidates and the display are already gone. An owned history is destroyed only after
  // that.
  Shutdown();
  History = nullptr;
  try {
    ownedHistory_.reset();
  } catch (...) {
    LogError("The training history could not be closed");
  }
}

// ---- node factory ---------------------------------------------------------------

std::unique_ptr<TXMLNode> TEnvelopeTrainer::CreateChildNode(std::string_view tag,
                                                            TXMLNode* parent) {
  // The fixed tags are tested before the class of the parent, so "steps" below a line becomes
  // TSteps. For other tags the parent decides: a child of "lines" is a TLine and a child of
  // "edges" an edge.
  if (tag == "lines") return std::make_unique<TLines>(tag);
  if (tag == "steps") return std::make_unique<TSteps>(tag);
  if (tag == "edges") return std::make_unique<TEdges>(tag);
  if (tag == "qq") return std::make_unique<TQuestions>(tag);
  if (tag == "axe") return CreateAxeInterface(tag);
  if (tag == "old_q") return std::make_unique<TOldQuestions>(tag);
  if (tag == "old_e") return std::make_unique<TOldEdges>(tag);
  if (tag == "e_manual" && parent == this) return CreateEdge(tag);
  if (dynamic_cast<TQuestions*>(parent) != nullptr) return CreateQuestion(tag);
  if (dynamic_cast<TLines*>(parent) != nullptr) return std::make_unique<TLine>(tag);
  if (dynamic_cast<TSteps*>(parent) != nullptr) {
    // The step hook gets the tag of the node that holds "steps", so an exercise can choose a step
    // class for each line. Without such a node it gets an empty tag.
    TXMLNode* owner = parent->Parent();
    return CreateStep(owner == nullptr ? std::string_view() : std::string_view(owner->Tag()), tag);
  }
  if (dynamic_cast<TEdges*>(parent) != nullptr) return CreateEdge(tag);
  return TXMLNode::CreateChildNode(tag, parent);
}

std::unique_ptr<TEdge> TEnvelopeTrainer::CreateEdge(std::string_view tag) {
  return std::make_unique<TEdge>(tag);
}

std::unique_ptr<TStep> TEnvelopeTrainer::CreateStep(std::string_view, std::string_view tag) {
  return std::make_unique<TStep>(tag);
}

std::unique_ptr<TXMLNode> TEnvelopeTrainer::CreateAxeInterface(std::string_view tag) {
  return std::make_unique<TAxeInterface>(tag);
}

std::unique_ptr<TQuestion> TEnvelopeTrainer::CreateQuestion(std::string_view tag) {
  return std::make_unique<TQuestion>(tag);
}

// ---- history ------------------------------------------------------------------------

void TEnvelopeTrainer::AttachHistory(TTrainerHistory* history) {
  History = history;
  if (History == nullptr) {
    auto owned = std::make_unique<TEnvelopeHistory>(GetId(), GetHistoryFolder());
    // A damaged record is named as the learner knows the exercise.
    LoadTexts();
    // Setup comes here before BuildLevels, so an exercise's LoadTexts must cope with lines that do
    // not exist yet. An empty title leaves the history's own one in place.
    const std::string title = GetPathText("title");
    if (!title.empty()) owned->Title = title;
    ownedHistory_ = std::move(owned);
    // History points at whichever history is in use; only one made here is also held by
    // ownedHistory_, and one passed in stays the caller's.
    History = ownedHistory_.get();
  }
  if (History != nullptr) History->Reload(GetHistorySubName());
}

std::string TEnvelopeTrainer::GetHistoryFolder() {
  return GetUserClientIdText();
}

// ---- flow ----------------------------------------------------------------------------

void TEnvelopeTrainer::QuestionAnswered(TQuestion* question) {
  if (question == nullptr) return;
  const bool finished = question->IsFinished();
  if (finished && OnQuestionFinished) OnQuestionFinished(this, 5, question);
  // A wrong answer schedules a retry even if another action was waiting. A finished question moves
  // on to the next only when nothing is pending, so an action set earlier, for instance by the
  // handler called above, is kept. After a reveal or a replay the page is merely refreshed.
  const int32_t status = question->GetStatus();
  if (status == qsWrong || status == qsWrong2) {
    ScheduleAction(taRetry, RetryDelay);
  } else if (finished && status != qsReveal && status != qsReplay && PendingDue == 0) {
    ScheduleAction(taNext, NextQuestionDelay);
  } else {
    RefreshPage();
  }
}

void TEnvelopeTrainer::ScheduleAction(TTrainerAction action, int64_t delayMs) {
  // There is one slot for a pending action, so a new one replaces the old. The time of setting is
  // kept beside the due time because SetHeld needs it to tell how much of a hold the action has
  // lived through.
  PendingSetAt = GetTickCount64();
  PendingDue = PendingSetAt + delayMs;
  PendingAction = action;
  if (action == taNext && ActiveEdge != nullptr) ActiveEdge->DeleteChildByTag("axe_marks");
}

void TEnvelopeTrainer::SetQuestionPlaying(bool playing) {
  if (ActiveEdge != nullptr) ActiveEdge->SetQuestionPlayingFlag(playing);
  NotifyChanged(2124, 0);
}

void TEnvelopeTrainer::Start() {
  TouchActivity();
  if (History != nullptr) History->LogActivity("default", 60, false);
  // Archiving comes first because it takes the question from ActiveEdge, which the selection below
  // may replace. The candidates must likewise be ready before an edge is chosen. If no edge is
  // found, only the page is refreshed.
  ArchiveQuestion(nullptr);
  BuildCandidates();
  UpdateManualEdge();
  SelectActiveEdge();
  if (ActiveEdge != nullptr) ActiveEdge->StartQuestion();
  RefreshPage();
}

void TOrvEnvelopeTrainer::Start() {
  StopAllNoteClips();
  TEnvelopeTrainer::Start();
}

bool TEnvelopeTrainer::Stop() {
  // The pending action and the forced edge are dropped even when no edge is active, so a result of
  // false does not mean that nothing changed.
  PendingDue = 0;
  ForcedEdge = nullptr;
  ClearAllAxeMarks();
  if (ActiveEdge == nullptr) return false;
  const bool result = ActiveEdge->Stop();
  ActiveEdge = nullptr;
  // ActiveEdge is null by now, so GetActiveAxeMarks gives an empty string during this update.
  if (TAxeInterface* axe = GetAxe()) axe->UpdateMarks();
  RefreshPage();
  if (Gui != nullptr) Gui->Repaint();
  return result;
}

void TEnvelopeTrainer::Answer(std::string_view text, int source) {
  if (ActiveEdge != nullptr) ActiveEdge->Answer(text, source);
}

void TEnvelopeTrainer::Tick() {
  if (IsAppClosing()) return;
  // While held, only the display goes on; neither the idle limit nor the pending action is looked
  // at.
  if (IsHeld()) {
    if (Gui != nullptr) Gui->Tick();
    return;
  }
  // The limit is in seconds and the clock in milliseconds: with 120, the trainer stops once more
  // than 120000 ms have passed since LastActivity. Widening before the multiplication keeps a
  // large limit from overflowing 32 bits.
  const auto idleCheck = [this] {
    if (IdleLimit > 0 && ActiveEdge != nullptr &&
        GetTickCount64() > LastActivity + static_cast<int64_t>(IdleLimit) * 1000) {
      Stop();
    }
  };
  // The idle check must precede the pending action: taNext calls Start, which renews LastActivity,
  // so an exercise left alone could otherwise go on forever. Stop also clears PendingDue, so the
  // block below is then skipped.
  idleCheck();
  if (PendingDue != 0 && GetTickCount64() > PendingDue) {
    // Cleared before the action runs, because the action may schedule another one, which clearing
    // afterwards would wipe out.
    PendingDue = 0;
    if (ActiveEdge == nullptr) return;
    ActiveEdge->GetQuestion(false);
    switch (PendingAction) {
      case taRetry:
        ActiveEdge->RetryQuestion();
        break;
      case taReplay:
        ActiveEdge->ReplayAnswered();
        break;
      case taReveal:
        ActiveEdge->RevealAnswer();
        break;
      case taNext:
        Start();
        break;
      case taNone:
        break;
    }
    // A tick that runs a pending action ends here; the edge and the display get their own tick the
    // next time.
    return;
  }
  if (ActiveEdge != nullptr) ActiveEdge->Tick();
  if (Gui != nullptr) Gui->Tick();
  idleCheck();
}

void TEnvelopeTrainer::SetHeld(bool held) {
  // A repeated call with the same value does nothing, so a second hold cannot move the start of
  // the first.
  if (held == IsHeld()) return;
  const int64_t now = GetTickCount64();
  if (held) {
    heldSince_ = now;
    return;
  }
  // Example for the pending action: the hold lasts from 5000 to 9000. One set at 4500 and due at
  // 5500 moves by the full 4000 to 9500, leaving the 500 it still had. One set at 7000 and due at
  // 8000 moves by 2000 to 10000, its whole delay after the release.
  const int64_t since = *heldSince_;
  heldSince_.reset();
  LastActivity = TimeAfterHold(LastActivity, since, now);
  // An action set while held waits its whole delay from the release: only the
  // part of the hold after it was set is added.
  if (PendingDue != 0) PendingDue += now - std::max(since, PendingSetAt);
  if (ActiveEdge != nullptr) ActiveEdge->SkipHeldTime(since, now);
}

bool TEnvelopeTrainer::HasTimedWork() const {
  // An active edge counts even with nothing pending, since both its own Tick and the idle limit
  // depend on the ticks going on.
  return ActiveEdge != nullptr || PendingDue != 0 || (Gui != nullptr && Gui->HasTimedWork());
}

// True when an edge is active and its current question is still open to a
// replay or a reveal.
static bool QuestionOpen(TEdge* edge) {
  if (edge == nullptr) return false;
  TQuestion* question = edge->GetQuestion(false);
  if (question == nullptr || question->IsFinished()) return false;
  const int32_t status = question->GetStatus();
  return status != qsReveal && status != qsReplay;
}

bool TEnvelopeTrainer::ReplayQuestion(bool testOnly) {
  // CanReplay and Replay both come through here and differ only in testOnly, so the test and the
  // action follow the same condition. TryReveal is built the same way.
  if (!QuestionOpen(ActiveEdge)) return false;
  if (!testOnly) ActiveEdge->GetQuestion(false)->Play();
  return true;
}

bool TEnvelopeTrainer::TryReveal(bool testOnly) {
  if (!QuestionOpen(ActiveEdge)) return false;
  if (!testOnly) ActiveEdge->RevealAnswer();
  return true;
}

bool TEnvelopeTrainer::ContinueEdge() {
  return ActiveEdge != nullptr && ActiveEdge->Continue();
}

bool TEnvelopeTrainer::CanAnswer() {
  return ActiveEdge != nullptr && ActiveEdge->CanAnswer();
}

bool TEnvelopeTrainer::SuggestsReveal() {
  return ActiveEdge != nullptr && ActiveEdge->SuggestsReveal();
}

bool TEnvelopeTrainer::IsRevealing() {
  return ActiveEdge != nullptr && ActiveEdge->IsRevealing();
}

bool TEnvelopeTrainer::CanAnswerWith(std::string_view text) {
  // Only the prefix is looked at: "force_" passes true to CanAnswerNow, and the rest of the text
  // plays no part.
  return ActiveEdge != nullptr && ActiveEdge->CanAnswerNow(text.starts_with("force_"));
}

void TEnvelopeTrainer::NotifyChanged(int64_t a, int64_t b) {
  // The marks are updated before the repaint is asked for, and the outside handler is told last;
  // its result is ignored.
  if (TAxeInterface* axe = GetAxe()) axe->UpdateMarks();
  if (Gui != nullptr) Gui->Repaint();
  if (OnChanged) OnChanged(this, a, b);
}

void TEnvelopeTrainer::ReleaseMarkerHandler() {
  // The slot is emptied before it is let go: a callback that has already locked it holds its own
  // reference and would otherwise still find the edge. Without a slot there is nothing to release,
  // so repeated calls do no harm.
  if (!markerSlot_) return;
  *markerSlot_ = nullptr;
  markerSlot_.reset();
  // A handler another owner installed since is not ours to remove.
  if (Synth != nullptr) Synth->ReleaseMarkerHandler(markerToken_);
  markerToken_ = 0;
}

namespace {
constexpr double kEarCourseLevelDb = 8.0;
}  // namespace

void TEnvelopeTrainer::PrepareSequence(TEdge* target) {
  if (Synth == nullptr) return;
  Synth->Stop();
  if (Synth->Play(10000)) Synth->SetOrigin(Synth->GetTick(10), 0, 0);
  // The course's piano lines and chords are quiet beside the other courses'
  // sounds: raised so that they meet them at the same master volume.
  Synth->SetLevelTrim(kEarCourseLevelDb);
  Synth->TempoAtCursor(60, 0);
  Synth->ProgramAtCursor(0, 0, 0);
  // Channels 0 to 39, both included, are all set to 127.
  for (int channel = 0; channel <= 39; ++channel) Synth->VolumeAtCursor(channel, 127, 0);
  // Without a target the synthesiser is still readied, but the marker handler stays as it was.
  if (target == nullptr) return;
  ReleaseMarkerHandler();
  markerSlot_ = std::make_shared<TEdge*>(target);
  // The handler keeps only a weak reference, so the trainer's slot alone decides whether a marker
  // gets through. Once ReleaseMarkerHandler has run, the lock fails or the pointer in the slot is
  // null, and the text is dropped.
  std::weak_ptr<TEdge*> slot = markerSlot_;
  markerToken_ = Synth->SetMarkerHandler([slot](const std::string& text, int64_t) {
    if (auto edge = slot.lock(); edge && *edge != nullptr) (*edge)->HandleMessage(text);
  });
}

// ---- graph -------------------------------------------------------------------------------

TLines* TEnvelopeTrainer::GetLines() {
  // This cast and those in the getters below give null when the node is not of the expected class,
  // which ties them to the classes chosen in CreateChildNode.
  return dynamic_cast<TLines*>(FindPath("lines"));
}

TEdges* TEnvelopeTrainer::GetEdges() {
  return dynamic_cast<TEdges*>(FindPath("edges"));
}

TOldQuestions* TEnvelopeTrainer::GetOldQuestions() {
  return dynamic_cast<TOldQuestions*>(FindPath("old_q"));
}

TOldEdges* TEnvelopeTrainer::GetOldEdges() {
  return dynamic_cast<TOldEdges*>(FindPath("old_e"));
}

TAxeInterface* TEnvelopeTrainer::GetAxe() {
  return dynamic_cast<TAxeInterface*>(FindPath("axe"));
}

TQuestion* TEnvelopeTrainer::GetLastOldQuestion() {
  TOldQuestions* archive = GetOldQuestions();
  return archive == nullptr ? nullptr : archive->GetLast();
}

void TEnvelopeTrainer::Prepare(bool force) {
  TLines* lines = GetLines();
  TEdges* edges = GetEdges();
  if (lines == nullptr || edges == nullptr || lines->Count() == 0) return;
  // Existing edges are kept unless force is set, so an ordinary call after the first build costs
  // nothing.
  if (edges->Count() > 0 && !force) return;
  // The history is read again before BuildGraph, because the edges take their statuses from it.
  // With a history folder the sub-name passed is empty, otherwise it is the exercise's own.
  if (History != nullptr)
    History->Reload(History->HasFolder() ? std::string() : GetHistorySubName());
  // A rebuild frees every edge: a training edge is stopped first.
  if (ActiveEdge != nullptr) Stop();
  edges->BuildGraph();
  // The link counts and the candidates are taken from the new edges, so both steps must follow
  // BuildGraph.
  CountLinks();
  BuildCandidates();
}

TLine* TEnvelopeTrainer::AddLine(std::string_view id, std::string_view title) {
  TLines* lines = GetLines();
  std::string text(id);
  // Makes the tag from the id: "a+b" becomes "Lab", "L5" stays as it is, and an empty id on an
  // exercise with two lines becomes "L3".
  std::erase(text, '+');
  if (text.empty()) text = "L" + std::to_string(lines->Count() + 1);
  if (text[0] != 'L') text = "L" + text;
  auto* line = dynamic_cast<TLine*>(lines->AddChild(text));
  if (line == nullptr) return nullptr;
  // FindLine compares the "id" text and not the tag, so the final form is stored there too.
  line->FindPath("id")->SetText(text);
  line->SetTitle(title);
  return line;
}

void TEnvelopeTrainer::AddRequirement(std::string_view a, std::string_view b) {
  // A requirement is kept as the tag of a child node, "A___B", and has no effect until
  // ApplyRequirements reads it. That splits at the first "___", so the first name must not contain
  // three underscores in a row.
  FindPath("requirements")->AddChild(std::string(a) + "___" + std::string(b));
}

void TEnvelopeTrainer::ApplyRequirements(TEdges* edges) {
  TXMLNode* requirements = FindNode("requirements", false);
  if (requirements == nullptr || edges == nullptr) return;
  for (TXMLNode* requirement : *requirements) {
    const std::string& tag = requirement->Tag();
    const size_t at = tag.find("___");
    if (at == std::string::npos) continue;
    TEdge* a = edges->FindEdge(tag.substr(0, at));
    TEdge* b = edges->FindEdge(tag.substr(at + 3));
    // The first name is the edge required and the second the one that requires it. A pair with an
    // edge that cannot be found is passed over without a message.
    if (a != nullptr && b != nullptr) edges->AddForcedRequirement(a, b);
  }
}

TLine* TEnvelopeTrainer::FindLine(std::string_view id) {
  TLines* lines = GetLines();
  for (int i = 0; i < lines->Count(); ++i) {
    TLine* line = lines->GetLine(i);
    if (line != nullptr && line->GetPathText("id") == id) return line;
  }
  return nullptr;
}

TXMLNode* TEnvelopeTrainer::FindLineOrStep(std::string_view id) {
  // Lines are searched before steps, so an id used by both gives the line.
  if (TLine* line = FindLine(id)) return line;
  TLines* lines = GetLines();
  for (int i = 0; i < lines->Count(); ++i) {
    TLine* line = lines->GetLine(i);
    if (line == nullptr) continue;
    if (TStep* step = line->FindStep(id)) return step;
  }
  return nullptr;
}

TStep* TEnvelopeTrainer::FindStepInLines(std::string_view tag) {
  TLines* lines = GetLines();
  for (int i = 0; i < lines->Count(); ++i) {
    TLine* line = lines->GetLine(i);
    if (line == nullptr) continue;
    for (TStep* step : line->CollectSteps()) {
      // This search compares the tags of the steps, unlike FindLineOrStep, which leaves the
      // comparison to the line's FindStep.
      if (step->Tag() == tag) return step;
    }
  }
  return nullptr;
}

void TEnvelopeTrainer::NewNodeId(TXMLNode* node) {
  if (node == nullptr) return;
  // Counts up from 1001 to the first id that neither a line nor a step answers to: with S1001 and
  // S1002 taken, a step gets S1003. Only the "id" text changes; the node's tag stays.
  const std::string prefix = dynamic_cast<TLine*>(node) != nullptr ? "L" : "S";
  for (int n = 1001;; ++n) {
    const std::string id = prefix + std::to_string(n);
    if (FindLineOrStep(id) == nullptr) {
      node->FindPath("id")->SetText(id);
      return;
    }
  }
}

std::string TEnvelopeTrainer::EdgeNameFromRef(std::string_view ref) {
  // A reference starting with "e_" is returned trimmed, and a single word gets "e_" in front.
  // Several words are read as one step per line, in the order of the lines.
  std::string text = TrimText(ref);
  if (text.rfind("e_", 0) == 0) return text;
  if (text.find(' ') == std::string::npos) return "e_" + text;
  while (text.find("  ") != std::string::npos) text.replace(text.find("  "), 2, " ");
  const std::vector<std::string> parts = SplitBlanks(text);
  TLines* lines = GetLines();
  // With more or fewer words than lines this cannot be a list of steps, so the text comes back
  // with its double blanks reduced.
  if (static_cast<int>(parts.size()) != lines->Count()) return text;
  std::vector<std::string> normalized;
  for (size_t i = 0; i < parts.size(); ++i) {
    normalized.push_back(NormalizeStepRef(lines->GetLine(static_cast<int>(i)), parts[i]));
  }
  // Sorting makes the name independent of the order of the lines. It compares text, not numbers:
  // "7 12" on two lines with steps becomes "S7" and "S12", is sorted to "S12", "S7" and gives
  // "e_12_7".
  std::stable_sort(normalized.begin(), normalized.end(),
                   [](const std::string& a, const std::string& b) {
                     return LowerAsciiText(a) < LowerAsciiText(b);
                   });
  std::string name = "e";
  for (const std::string& part : normalized) {
    // The leading letter is left out of the name, and a part with nothing after it adds nothing.
    if (part.size() > 1) name += "_" + part.substr(1);
  }
  return name;
}

void TEnvelopeTrainer::ReleaseEdgeReferences() {
  // A new field that points to an edge or a question has to be cleared here as well as in
  // Teardown, or it would dangle after a rebuild. The archives are emptied first because they list
  // questions and edges of the old graph.
  if (TXMLNode* archive = FindNode("old_q", false)) archive->Clear(false);
  if (TXMLNode* archive = FindNode("old_e", false)) archive->Clear(false);
  ReleaseMarkerHandler();
  PendingDue = 0;
  ActiveEdge = nullptr;
  ForcedEdge = nullptr;
  Candidates.clear();
  if (Gui != nullptr) Gui->ReleaseEdgeReferences();
}

void TEnvelopeTrainer::CountLinks() {
  int64_t linkCount = 0;
  int64_t redundant = 0;
  TEdges* edges = GetEdges();
  for (int i = 0; i < edges->Count(); ++i) {
    TXMLNode* links = edges->GetEdge(i)->FindNode("requires", false);
    if (links == nullptr) continue;
    for (TXMLNode* link : *links) {
      ++linkCount;
      // Any non-empty "redundant" text marks a link, whatever it says. Marked links stay in the
      // total: five links with two marked give 5 and 2.
      if (!link->GetAttr("redundant").empty()) ++redundant;
    }
  }
  FindPath("~count_requires")->SetAsInt64(linkCount);
  FindPath("~count_redundant")->SetAsInt64(redundant);
}

// ---- questions and marks ---------------------------------------------------------------

void TEnvelopeTrainer::ArchiveQuestion(TQuestion* question) {
  // Null stands for the active edge's current question; with no active edge or no question there
  // is nothing to archive.
  if (question == nullptr) {
    if (ActiveEdge == nullptr) return;
    question = ActiveEdge->GetQuestion(false);
    if (question == nullptr) return;
  }
  question->SetTag("a");
  GetOldQuestions()->Add(question);
}

std::string TEnvelopeTrainer::GetActiveAxeMarks() {
  return ActiveEdge == nullptr ? std::string() : ActiveEdge->GetAxeMarks();
}

void TEnvelopeTrainer::ClearAllAxeMarks() {
  TEdges* edges = GetEdges();
  for (int i = 0; i < edges->Count(); ++i) edges->GetChild(i)->DeleteChildByTag("axe_marks");
}

void TEnvelopeTrainer::TouchActivity() {
  // The idle check in Tick measures from this moment.
  LastActivity = GetTickCount64();
}

void TEnvelopeTrainer::SetLevelStep(int32_t value) {
  // A value out of range is ignored without notice, and the former step stays in force.
  if (value >= 1 && value <= 100) LevelStep = value;
}

void TEnvelopeTrainer::SetPassFailRule(int32_t upHits, int32_t upTotal, int32_t downErrors,
                                       int32_t downTotal) {
  RuleUpHits = upHits;
  RuleUpTotal = upTotal;
  RuleDownErrors = downErrors;
  RuleDownTotal = downTotal;
}

// ---- display ---------------------------------------------------------------------------

TEdge* TEnvelopeTrainer::FindEdgeAt(const TPoint& point, int kind) {
  TEdges* edges = GetEdges();
  for (int i = 0; i < edges->Count(); ++i) {
    TEdge* edge = edges->GetEdge(i);
    const TRect& r = kind == 0 ? edge->GraphRect : edge->CellRect;
    // The left and top borders belong to the rectangle, the right and bottom ones do not, so a
    // point on a border shared by two neighbours hits just one. From 10 to 20, x = 10 hits and x =
    // 20 misses.
    if (r.left <= point.x && point.x < r.right && r.top <= point.y && point.y < r.bottom)
      return edge;
  }
  return nullptr;
}

int TEnvelopeTrainer::FindChartDayAt(const TRect& area, const TPoint& point) {
  if (point.x <= area.left || point.x >= area.right || point.y <= area.top ||
      point.y >= area.bottom)
    return -1;
  // Without a history or its daily statistics there are no columns to search, and the answer is
  // -1.
  TDailyStats* days = History == nullptr ? nullptr : History->GetDailyStats();
  if (days == nullptr) return -1;
  for (int i = 0; i < days->Count(); ++i) {
    const TXMLNode* day = days->GetChild(i);
    // Each column reaches from x1 up to but not including x2. Only x is compared, so any height
    // inside the area will do, and a point in a gap between columns gives -1.
    if (day->GetAttrInt64("x1") <= point.x && point.x < day->GetAttrInt64("x2")) return i;
  }
  return -1;
}

}  // namespace orv
