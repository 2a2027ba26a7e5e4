/*
 * Passes the active edge's marks from the trainer, found as this node's parent, to the linked
 * keyboard. UpdateMarks repaints a linked keyboard even when ShowMarks found its text unchanged or
 * no edge active.
 */
#include "eartraining/AxeInterface.h"

#include "eartraining/EnvelopeTrainer.h"

namespace orv {

TEnvelopeTrainer* TAxeInterface::GetTrainer() const {
  return dynamic_cast<TEnvelopeTrainer*>(Parent());
}

void TAxeInterface::ShowMarks(const std::string& marks) {
  TEnvelopeTrainer* trainer = GetTrainer();
  if (Keyboard == nullptr || trainer == nullptr || trainer->ActiveEdge == nullptr) return;
  if (Keyboard->GetMarks() != marks) Keyboard->SetMarks(marks);
}

void TAxeInterface::UpdateMarks() {
  TEnvelopeTrainer* trainer = GetTrainer();
  ShowMarks(trainer == nullptr ? std::string() : trainer->GetActiveAxeMarks());
  if (Keyboard != nullptr) Keyboard->Repaint();
}

}  // namespace orv
