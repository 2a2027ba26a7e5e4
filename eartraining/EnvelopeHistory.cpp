/*
 * Joins the dated history of TAppHistory to the TTrainerHistory interface through which the
 * trainer reads and writes it. Most methods hand their arguments unchanged to the TAppHistory
 * version; lines are read straight from Lines, and named strings go to Values.
 */
#include "eartraining/EnvelopeHistory.h"

namespace orv {

namespace {
constexpr int kTrainerHistoryKind = 3;
}

TEnvelopeHistory::TEnvelopeHistory(std::string_view name, std::string_view prefix)
    : TAppHistory(name, prefix, kTrainerHistoryKind) {}

int TEnvelopeHistory::GetLineCount() const {
  // The class name in front of the call matters: without it the call would reach this override
  // again and recurse without end.
  return TAppHistory::GetLineCount();
}

std::string TEnvelopeHistory::GetLine(int index) const {
  // An index outside 0 to Lines.Count() - 1 gives an empty string, which looks the same as an
  // empty line.
  if (index < 0 || index >= Lines.Count()) return {};
  return Lines[index];
}

bool TEnvelopeHistory::AddEntry(std::string_view text, bool notify, bool flushNow) {
  return TAppHistory::AddEntry(text, notify, flushNow);
}

bool TEnvelopeHistory::LogActivity(std::string_view name, int seconds, bool flushNow) {
  return TAppHistory::LogActivity(name, seconds, flushNow);
}

std::unique_ptr<TXMLNode> TEnvelopeHistory::GetActivity(std::string_view name) {
  return TAppHistory::GetActivity(name);
}

void TEnvelopeHistory::Reload(std::string_view subName) {
  TAppHistory::Reload(subName);
}

bool TEnvelopeHistory::HasFolder() const {
  return !GetUserHistoryFolder().empty();
}

bool TEnvelopeHistory::IsResetRequested() const {
  return TAppHistory::IsResetRequested();
}

bool TEnvelopeHistory::RequestReset() {
  return TAppHistory::RequestReset();
}

bool TEnvelopeHistory::ApplyReset() {
  return TAppHistory::ApplyReset();
}

std::string TEnvelopeHistory::GetString(std::string_view name) {
  return Values.GetString(name);
}

void TEnvelopeHistory::SetString(std::string_view name, std::string_view value) {
  Values.SetString(name, value);
}

}  // namespace orv
