// The finger syncer: which segment is current for a playback position.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/xml/XmlNode.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/FingerSyncer.h"

namespace orv {
namespace {

TFingerSegment Segment(std::int64_t start, std::int64_t end, std::string first,
                       std::string second) {
  TFingerSegment segment;
  segment.start = start;
  segment.end = end;
  segment.firstText = std::move(first);
  segment.secondText = std::move(second);
  return segment;
}

// One query: the position asked for, the expected answer, and the texts expected in the output
// arguments afterwards.
struct Step {
  std::int64_t position;
  bool changed;
  std::string first, second;
};

struct Case {
  const char* name;
  std::int64_t enabling;
  std::vector<TFingerSegment> segments;
  std::vector<Step> steps;
};

TEST(FingerSyncer, AnswersWhenTheCurrentSegmentChanges) {
  // The segments touch at 1000, which is the end of one and the start of the other. The end is
  // exclusive, so 999 still belongs to A and 1000 to B.
  const std::vector<TFingerSegment> two = {Segment(0, 1000, "A", "a"),
                                           Segment(1000, 2000, "B", "b")};
  // Nothing covers 1000 to 1499, so 1200 has no segment: that counts as one change, with empty
  // texts, and 1300 is no further change.
  const std::vector<TFingerSegment> gap = {Segment(0, 1000, "A", "a"),
                                           Segment(1500, 2000, "B", "b")};
  const std::vector<Case> cases = {
      {"empty table: index 0 was current once",
       1,
       {},
       {{5, true, "", ""}, {5, false, "", ""}, {900, false, "", ""}}},
      // Segment 0 is current from the start.
      {"segment boundary belongs to the next",
       1,
       two,
       {{999, false, "", ""}, {1000, true, "B", "b"}, {1999, false, "", ""}, {0, true, "A", "a"}}},
      {"a gap after a segment: empty texts once",
       1,
       gap,
       {{500, false, "", ""},
        {1200, true, "", ""},
        {1300, false, "", ""},
        {1500, true, "B", "b"},
        {200, true, "A", "a"}}},
      {"disabled: never a change", 0, two, {{0, false, "", ""}, {1500, false, "", ""}}},
      {"negative enabling value", -5, two, {{1500, false, "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new syncer for each case, so its current index starts at 0 and no case inherits the
    // position of the one before.
    TFingerSyncer syncer("finger_syncer");
    syncer.SetEnabling(c.enabling);
    for (const auto& segment : c.segments) syncer.AddSegment(segment);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.position);
      // Filled beforehand to show that SyncPosition writes both texts on every call: they come
      // back empty even when it answers false.
      std::string first = "stale", second = "stale";
      EXPECT_EQ(syncer.SyncPosition(step.position, first, second), step.changed);
      EXPECT_EQ(first, step.first);
      EXPECT_EQ(second, step.second);
    }
  }
}

TEST(FingerSyncer, ClearingEmptiesTheTableAndNumbersTheFingers) {
  TFingerSyncer syncer("finger_syncer");
  syncer.SetEnabling(1);
  syncer.AddSegment(Segment(0, 1000, "A", "a"));
  syncer.AddSegment(Segment(1000, 2000, "B", "b"));
  std::string first, second;
  // 1500 lies in the second segment, so the index moves from 0 to 1 and is not 0 when the table is
  // cleared.
  ASSERT_TRUE(syncer.SyncPosition(1500, first, second));
  ASSERT_EQ(syncer.CurrentIndex(), 1);
  syncer.Clear();
  EXPECT_TRUE(syncer.Segments().empty());
  // The index still points past the emptied table: it is never read there.
  EXPECT_TRUE(syncer.SyncPosition(1500, first, second));
  // The call before moved from index 1 to no segment and reported that; asking again finds nothing
  // new.
  EXPECT_FALSE(syncer.SyncPosition(1500, first, second));

  TFingerSegment segment = Segment(5, 6, "x", "y");
  // Clear leaves reserved1 alone, while the times and finger texts are reset.
  segment.reserved1 = 7;
  segment.fingers[2].text = "t";
  segment.Clear();
  EXPECT_EQ(segment.reserved1, 7);
  EXPECT_EQ(segment.end, 0);
  EXPECT_EQ(segment.fingers[2].text, "");
  // After Clear the five fingers carry the numbers 1 to 5, one more than their array index.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(segment.fingers[size_t(i)].number, i + 1);
}

TEST(FingerSyncer, AClipDocumentMakesItForItsElement) {
  TAudioClip clip;
  // The clip supplies the syncer ready made. An enabled syncer with an empty table would answer
  // true to its first query, as in the table above, so the false below also shows that this one is
  // not enabled.
  TFingerSyncer* syncer = clip.GetFingerSyncer();
  ASSERT_NE(syncer, nullptr);
  std::string first, second;
  // Nothing reads segments from the element: the syncer reports no change.
  EXPECT_FALSE(syncer->SyncPosition(0, first, second));
}

}  // namespace
}  // namespace orv
