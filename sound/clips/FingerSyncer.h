#pragma once

// The element "finger_syncer" of a clip preset: fingering tied to the time
// line of a clip. It holds segments, each a time range of the media with the
// positions of five fingers and two texts, and for a playback position it
// finds the segment that is current and hands its texts to the caller.
//
// Nothing reads segments or the enabling value from the element's content:
// a loader fills them in code through SetEnabling and AddSegment.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/xml/XmlNode.h"

namespace orv {

struct TFingerRecord {
  std::int32_t number = 0;  // 1..5
  bool flag = false;
  std::array<std::int32_t, 4> positions{};
  std::string text;
  std::array<std::int32_t, 2> values{};
};

struct TFingerSegment {
  std::array<std::int32_t, 3> values{};
  std::int32_t reserved1 = 0;  // not touched by Clear
  std::array<std::int32_t, 4> pairs{};
  std::array<bool, 2> flags{};
  std::array<std::string, 3> texts;
  std::array<TFingerRecord, 5> fingers;
  std::string firstText;       // handed out while the segment is current
  std::string secondText;      // handed out while the segment is current
  std::int32_t reserved2 = 0;  // not touched by Clear
  std::int64_t start = 0;      // first media position, milliseconds
  std::int64_t end = 0;        // first position after the segment
  std::uint64_t spare = 0;

  // Clears every field but the reserved ones; the fingers are numbered 1..5.
  void Clear();
  bool Contains(std::int64_t position) const { return start <= position && position < end; }
};

class TFingerSyncer : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  ~TFingerSyncer() override;

  // While the enabling value is 0 or less no segment is ever current.
  std::int64_t GetEnabling() const { return enabling_; }
  void SetEnabling(std::int64_t value) { enabling_ = value; }

  void AddSegment(const TFingerSegment& segment) { segments_.push_back(segment); }
  const std::vector<TFingerSegment>& Segments() const { return segments_; }
  // -1 or an index into the table (0 when the syncer is made).
  int CurrentIndex() const { return current_; }

  // Clears every segment and empties the table.
  void Clear();
  // True when the current segment changed with the position; the texts are
  // those of the new current segment (empty when none is).
  bool SyncPosition(std::int64_t position, std::string& firstText, std::string& secondText);

 private:
  bool IsIndex(int index) const { return index >= 0 && index < static_cast<int>(segments_.size()); }

  std::int64_t enabling_ = 0;
  int current_ = 0;
  std::vector<TFingerSegment> segments_;
};

}  // namespace orv
