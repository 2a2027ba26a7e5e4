/*
 * Maps a playback position to the time segment that holds it and reports when that segment
 * changes. SyncPosition remembers its last answer in current_, so a position that stays in one
 * segment costs a single test.
 */
#include "sound/clips/FingerSyncer.h"

namespace orv {

void TFingerSegment::Clear() {
  values = {};
  pairs = {};
  flags = {};
  for (std::string& text : texts) text.clear();
  for (size_t i = 0; i < fingers.size(); ++i) {
    fingers[i] = TFingerRecord();
    // The fresh record has number 0, so the 1-based number is set again.
    fingers[i].number = static_cast<std::int32_t>(i) + 1;
  }
  firstText.clear();
  secondText.clear();
  start = end = 0;
  spare = 0;
}

TFingerSyncer::~TFingerSyncer() {
  Clear();
}

void TFingerSyncer::Clear() {
  for (TFingerSegment& segment : segments_) segment.Clear();
  segments_.clear();
}

bool TFingerSyncer::SyncPosition(std::int64_t position, std::string& firstText,
                                 std::string& secondText) {
  firstText.clear();
  secondText.clear();
  if (enabling_ <= 0) return false;
  // The index may point past the table (it starts at 0 with no segments, and
  // the table may have been cleared): it is checked before every read.
  if (IsIndex(current_) && segments_[size_t(current_)].Contains(position)) return false;
  int found = -1;
  // Forward playback usually enters the next segment, so that one is tried before the scan from
  // the front. After a gap current_ is -1, which makes this segment 0.
  if (IsIndex(current_ + 1) && segments_[size_t(current_ + 1)].Contains(position)) {
    found = current_ + 1;
  } else {
    for (size_t i = 0; i < segments_.size(); ++i) {
      if (segments_[i].Contains(position)) {
        found = static_cast<int>(i);
        break;
      }
    }
  }
  if (found < 0) {
    // Leaving a segment for a gap is reported once, with empty texts; further calls in the gap
    // return false.
    const bool hadCurrent = current_ >= 0;
    current_ = -1;
    return hadCurrent;
  }
  current_ = found;
  firstText = segments_[size_t(found)].firstText;
  secondText = segments_[size_t(found)].secondText;
  return true;
}

}  // namespace orv
