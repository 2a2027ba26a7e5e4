/*
 * Works on a question's record, which lives in its child nodes, and reaches the trainer by
 * climbing the tree from question to container node to edge. Status and state changes are written
 * to the record first and then refresh the trainer's page, so the page sees the new value. Answers
 * given before a retry stay in the record under numbered tags, which the count of silent replays
 * later reads back. The archives hold entries that point at question and edge nodes and resolve
 * them with a checked cast, so an unsuitable entry reads as null.
 */
#include "eartraining/Question.h"

#include <cctype>

#include "eartraining/Edge.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/TrainerText.h"
#include "sound/CourseSynth.h"

namespace orv {

namespace {

// The unsigned cast keeps codes from 128 up positive where char is signed.
int LastCharCode(const std::string& text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text.back());
}

}  // namespace

void TQuestion::CheckAnswer() {
  std::string answer = LowerAsciiText(GetPathText("answer"));
  if (answer == "y_test" || answer == "force_hit") {
    // The result goes in before the status, because SetStatus refreshes the page, which would
    // otherwise still find the old result.
    SetResult("Y");
    SetStatus(qsRightFirstTime);
  } else if (answer == "x_test" || answer == "force_miss") {
    SetResult("X");
    SetStatus(qsMissed);
  }
}

int TQuestion::GetAnswerNote() {
  return LastCharCode(GetPhrase());
}

void TQuestion::StopPlaying(bool setStopped) {
  if (setStopped) SetStatus(qsStopped);
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer != nullptr && trainer->Synth != nullptr) trainer->Synth->Stop();
}

void TQuestion::SetStatus(int32_t value) {
  FindPath("status")->SetAsInteger(value);
  if (TEnvelopeTrainer* trainer = GetTrainer()) trainer->RefreshPage();
}

void TQuestion::SetStateText(std::string_view text) {
  FindPath("state")->SetText(text);
  if (TEnvelopeTrainer* trainer = GetTrainer()) trainer->RefreshPage();
}

// The source is the letter's position in kAnswerSourceLetters, so "l" gives 3. Reordering that
// string would change the meaning of stored records.
int TQuestion::GetAnswerSource() const {
  std::string letter = GetPathText("a_src");
  if (letter.size() != 1) return 0;
  size_t at = kAnswerSourceLetters.find(letter[0]);
  return at == std::string_view::npos ? 0 : static_cast<int>(at);
}

void TQuestion::SetAnswerSource(int source) {
  if (source < 0 || source > 9) return;
  FindPath("a_src")->SetText(std::string(1, kAnswerSourceLetters[static_cast<size_t>(source)]));
}

bool TQuestion::IsInputAnswer() const {
  int source = GetAnswerSource();
  return source >= 1 && source <= 6;
}

int TQuestion::GetLastAnswerNote() const {
  return LastCharCode(GetPathText("answer"));
}

char TQuestion::GetResultLetter() const {
  std::string result = GetResult();
  if (result == "Y") return 'Y';
  return result.empty() ? ' ' : 'N';
}

TEdge* TQuestion::GetEdge() const {
  TXMLNode* container = Parent();
  return container == nullptr ? nullptr : dynamic_cast<TEdge*>(container->Parent());
}

TEnvelopeTrainer* TQuestion::GetTrainer() const {
  TEdge* edge = GetEdge();
  return edge == nullptr ? nullptr : edge->GetTrainer();
}

bool TQuestion::IsFinished() const {
  int32_t status = GetStatus();
  return status == qsRightFirstTime || status == qsRightAfterErrors || status == qsMissed ||
         status == qsRevealEnded;
}

bool TQuestion::IsWrong() const {
  int32_t status = GetStatus();
  return status == qsWrong || status == qsWrong2;
}

bool TQuestion::IsReplaying() const {
  int32_t status = GetStatus();
  return status == qsReveal || status == qsReplay;
}

bool TQuestion::CanAnswerNow(bool force) const {
  int32_t status = GetStatus();
  // Force admits every unfinished status, even stopped or wrong ones; without it, a freshly asked
  // question also needs its can_answer flag.
  if (force && !IsFinished()) return true;
  if (status == qsAsked && GetPathBool("can_answer", false)) return true;
  return status == qsAskedAgain || status == qsAnswering || status == qsAnswering2;
}

TXMLNode* TQuestion::ArchiveAnswer() {
  TXMLNode* answer = FindNode("answer", false);
  if (answer == nullptr) return nullptr;
  int n = 1;
  while (FindNode("answer" + std::to_string(n), false) != nullptr) ++n;
  answer->SetTag("answer" + std::to_string(n));
  return answer;
}

void TQuestion::Restart() {
  ArchiveAnswer();
  SetStatus(qsAskedAgain);
}

int TQuestion::GetSilentReplays() const {
  int count = 0;
  for (int n = 1;; ++n) {
    const TXMLNode* answer = nullptr;
    std::string tag = "answer" + std::to_string(n);
    for (const TXMLNode* child : *this) {
      if (child->Tag() == tag) {
        answer = child;
        break;
      }
    }
    if (answer == nullptr) break;
    // A non-empty answer resets the run: the texts "", "60", "", "" give 2.
    count = answer->GetText().empty() ? count + 1 : 0;
  }
  return count;
}

void TQuestion::PlayBaton(int count, int volume) {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (trainer == nullptr || trainer->Synth == nullptr) return;
  TCourseSynth& synth = *trainer->Synth;
  constexpr int kBatonChannel = 36;
  // The two markers bracket the count-in, and the cursor is left after it, so what the caller adds
  // next follows the beats.
  synth.MarkerAtCursor("baton=1", 0);
  synth.AdvanceFraction(1, 2);
  synth.VolumeAtCursor(kBatonChannel, volume, 0);
  for (int i = 0; i < count; ++i) {
    synth.NoteAtCursor(kBatonChannel, 76, 0, 90);
    synth.AdvanceFraction(1, 3);
  }
  synth.AdvanceBeats(1);
  synth.MarkerAtCursor("baton=0", 0);
}

// ---- archives -----------------------------------------------------------------

void TOldQuestions::Add(TQuestion* question) {
  // Only the newest entry is compared, so an older question can be archived again. On an empty
  // archive GetLast asks for index -1 and gets null.
  if (question == nullptr || GetLast() == question) return;
  if (TXMLNode* entry = AddChild("a")) entry->SetObject(question);
}

TQuestion* TOldQuestions::GetQuestion(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return dynamic_cast<TQuestion*>(GetChild(index)->GetObjectNode());
}

std::string TOldQuestions::GetRecentKeys(int maxLen) const {
  std::string text;
  for (int i = Count() - 1; i >= 0 && static_cast<int>(text.size()) < maxLen; --i) {
    TQuestion* question = GetQuestion(i);
    if (question == nullptr) continue;
    int code = question->GetKey() + (question->IsRightFirstTime() ? 0 : 120);
    // The double modulo keeps negative keys in range. Key 60 gives 60 when right at once and 180
    // otherwise; -5 plus 120 gives 115, and -5 alone 251.
    text.push_back(static_cast<char>(static_cast<unsigned char>(((code % 256) + 256) % 256)));
  }
  return text;
}

void TOldEdges::Add(TEdge* edge) {
  if (edge == nullptr || GetLast() == edge) return;
  if (TXMLNode* entry = AddChild(edge->Tag())) entry->SetObject(edge);
}

TEdge* TOldEdges::GetEdge(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return dynamic_cast<TEdge*>(GetChild(index)->GetObjectNode());
}

}  // namespace orv
