// The "SYNC" chunk walk and the cutting and shaping of play segments, on
// synthetic bytes and arrays. This suite also runs in an address-sanitised
// build: every case must stay inside its buffers.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "sound/clips/ClipSegments.h"
#include "sound/clips/SyncChunk.h"

namespace orv::clips {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

void AppendSize(Bytes& bytes, std::uint32_t size) {
  for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(size >> (8 * i)));
}

// "RIFF" size "WAVE", then the chunks as given (id, declared size, payload).
struct Chunk {
  std::string id;
  std::uint32_t size;
  std::string payload;
};
Bytes Riff(const std::vector<Chunk>& chunks) {
  Bytes bytes;
  Append(bytes, "RIFF");
  AppendSize(bytes, 0);
  Append(bytes, "WAVE");
  for (const Chunk& chunk : chunks) {
    Append(bytes, chunk.id);
    AppendSize(bytes, chunk.size);
    Append(bytes, chunk.payload);
  }
  return bytes;
}

const std::string kPayload = "<sync><t1>5</t1></sync>";
const std::string kFormat(16, 'f');

TEST(SyncChunkWalk, FindsTheFirstSyncChunkOnlyWhereTheWalkCanReachItSafely) {
  struct Case {
    const char* what;
    Bytes image;
    bool found;
  };
  const std::string filler(80, 'x');
  Bytes shortImage = Riff({{"SYNC", std::uint32_t(kPayload.size()), kPayload}});
  // A padded odd-sized chunk, as RIFF writers store it: the walk does not skip
  // the pad byte and loses step.
  Bytes afterOdd = Riff({{"fmt ", 15, std::string(15, 'f') + '\0'},
                         {"SYNC", std::uint32_t(kPayload.size()), kPayload},
                         {"data", std::uint32_t(filler.size()), filler}});
  Bytes pastEnd = Riff({{"fmt ", 16, kFormat}, {"SYNC", 5000, kPayload + filler}});
  Bytes hugeSkip =
      Riff({{"LIST", 0xFFFFFFFFu, filler}, {"SYNC", std::uint32_t(kPayload.size()), kPayload}});
  Bytes wrapping = Riff({{"fmt ", 0xFFFFFFF4u, kFormat + filler}});
  Bytes notWave = Riff({{"fmt ", 16, kFormat},
                        {"SYNC", std::uint32_t(kPayload.size()), kPayload},
                        {"data", std::uint32_t(filler.size()), filler}});
  notWave[8] = 'A';
  Bytes good = Riff({{"fmt ", 16, kFormat},
                     {"data", std::uint32_t(filler.size()), filler},
                     {"SYNC", std::uint32_t(kPayload.size()), kPayload}});
  for (const Case& c :
       {Case{"under 100 bytes", shortImage, false},
        Case{"after an odd-sized chunk", afterOdd, false},
        Case{"size past the end", pastEnd, false}, Case{"skip past the end", hugeSkip, false},
        Case{"size that would wrap a 32-bit offset", wrapping, false},
        Case{"not a WAVE", notWave, false}, Case{"after the data chunk", good, true}}) {
    const auto payload = FindSyncChunk(c.image);
    EXPECT_EQ(payload.has_value(), c.found) << c.what;
    if (payload) {
      EXPECT_EQ(*payload, kPayload) << c.what;
    }
  }
}

TEST(SyncChunkWalk, TruncatedImagesAreWalkedWithoutReadingPastTheirEnd) {
  const std::string filler(200, 'x');
  const Bytes whole = Riff({{"fmt ", 16, kFormat},
                            {"data", std::uint32_t(filler.size()), filler},
                            {"SYNC", std::uint32_t(kPayload.size()), kPayload}});
  for (size_t size = 0; size <= whole.size(); ++size) {
    // A copy of exactly `size` bytes, so a read past it is a read past the
    // allocation.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const auto payload = FindSyncChunk(cut);
    EXPECT_EQ(payload.has_value(), size == whole.size()) << size;
  }
}

// A ramp makes every copied sample recognisable by its index.
std::vector<std::int16_t> Ramp(size_t count) {
  std::vector<std::int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(i % 30000 + 1);
  return samples;
}

TEST(SegmentBuilding, CutsAndClampsTheRange) {
  const auto samples = Ramp(1000);
  struct Case {
    TSegmentShape shape;
    bool stereo;
    std::int64_t start, length;
  };
  for (const Case& c : {Case{{100, 300}, false, 100, 200}, Case{{-50, 5000}, false, 0, 1000},
                        Case{{101, 301}, true, 100, 200},  // stereo positions are lowered to even
                        Case{{100, 300, -40, 60}, false, 60, 300}, Case{{300, 100}, false, -1, 0},
                        Case{{500, 500}, false, -1, 0}}) {
    const TClipSegment segment = BuildSegment(samples, c.stereo, c.shape);
    EXPECT_EQ(segment.start, c.start) << c.shape.start << ".." << c.shape.end;
    EXPECT_EQ(static_cast<std::int64_t>(segment.buffer.size()), c.length);
    if (!segment.Failed() && c.shape.fadeIn == 0) {
      EXPECT_EQ(segment.buffer.front(), samples[size_t(c.start)]);
    }
  }
}

TEST(SegmentBuilding, FadesFollowTheRaisedCosine) {
  const std::vector<std::int16_t> samples(1000, 10000);
  const TClipSegment segment = BuildSegment(samples, false, {0, 1000, 100, -200});
  ASSERT_EQ(segment.buffer.size(), 1000u);
  EXPECT_EQ(segment.buffer[0], 0);
  EXPECT_NEAR(segment.buffer[50], 5000, 1);  // half-way up the fade-in
  EXPECT_EQ(segment.buffer[99], 9997);       // truncated toward zero
  EXPECT_EQ(segment.buffer[100], 10000);
  EXPECT_EQ(segment.buffer[800], 10000);  // first sample of the fade-out
  EXPECT_NEAR(segment.buffer[900], 5000, 1);
  EXPECT_EQ(segment.buffer[998], 2);
  EXPECT_EQ(segment.buffer[999], 0);
}

TEST(SegmentBuilding, FadesAndSeamsLongerThanTheSegmentStayInsideItsBuffer) {
  const auto samples = Ramp(10000);
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* what;
    TSegmentShape shape;
    std::int64_t start, length;
  };
  for (const Case& c :
       {Case{"fade-in inside, longer than the cut", {4000, 4100, 5000, 0}, 4000, 100},
        Case{"fade-out inside, longer than the cut", {4000, 4100, 0, -5000}, 4000, 100},
        Case{"lead-in reaching before the clip", {4000, 4100, kMin, 0}, 0, 4100},
        Case{"run-out reaching past the clip", {4000, 4100, 0, kMax}, 4000, 6000},
        Case{"both fades of any size", {4000, 4100, kMax, kMin}, 4000, 100},
        Case{"seam longer than the loop", {4000, 4100, 0, 0, -3000, 3000}, 4000, 100},
        Case{"pre-roll longer than the loop", {4000, 4100, 0, 0, -3900, 0}, 4000, 100},
        Case{"post-roll longer than the loop", {4000, 4100, 0, 0, 0, 5800}, 4000, 100}}) {
    const TClipSegment segment = BuildSegment(samples, false, c.shape);
    EXPECT_EQ(segment.start, c.start) << c.what;
    EXPECT_EQ(static_cast<std::int64_t>(segment.buffer.size()), c.length) << c.what;
  }
}

TEST(SegmentBuilding, ASeamNeedingAudioOutsideTheClipPlaysNothing) {
  const auto samples = Ramp(10000);
  EXPECT_TRUE(BuildSegment(samples, false, {500, 2000, 0, 0, -1000, 0}).Failed());
  EXPECT_TRUE(BuildSegment(samples, false, {500, 9500, 0, 0, 0, 600}).Failed());
  EXPECT_TRUE(
      BuildSegment(samples, false, {500, 9500, 0, 0, std::numeric_limits<std::int64_t>::min(), 0})
          .Failed());
  EXPECT_FALSE(BuildSegment(samples, false, {1000, 9000, 0, 0, -1000, 1000}).Failed());
}

TEST(SegmentBuilding, TheSeamBlendsBothEndsOfTheLoop) {
  // 500 before the loop, silence inside it, 1000 after it.
  std::vector<std::int16_t> samples(2000, 0);
  std::fill(samples.begin(), samples.begin() + 500, 500);
  std::fill(samples.begin() + 1000, samples.end(), 1000);
  // Loop 500 .. 1000, seam 10 before and 10 after.
  const TClipSegment segment = BuildSegment(samples, false, {500, 1000, 0, 0, -10, 10});
  ASSERT_EQ(segment.buffer.size(), 500u);
  // The buffer's start fades out of the audio after the loop end, its end
  // into the audio before the loop start; the inside stays as it was.
  const std::int64_t n = 20;
  for (std::int64_t i = 10; i < n; ++i)
    EXPECT_EQ(segment.buffer[size_t(i - 10)], MulDiv64(1000, n - 1 - i, n)) << i;
  for (std::int64_t i = 0; i < 10; ++i)
    EXPECT_EQ(segment.buffer[size_t(490 + i)], MulDiv64(500, i, n)) << i;
  EXPECT_EQ(segment.buffer[0], 450);
  EXPECT_EQ(segment.buffer[499], 225);
  EXPECT_EQ(segment.buffer[10], 0);
}

TEST(JoinPreview, HalvesItsWindowUntilItFitsAndGivesEachChannelOneSideOfTheSeam) {
  const auto samples = Ramp(400000);
  const std::int64_t initial = 16 * 44100;  // 16 x the samples of 500 ms, 44.1 kHz stereo
  // The loop starts 0.5 s into the file: the window halves down to 44100.
  const TClipSegment segment = BuildJoinPreview(samples, 44100, 200000, initial, false);
  ASSERT_FALSE(segment.Failed());
  EXPECT_EQ(segment.buffer.size(), 88200u);
  EXPECT_EQ(segment.start, 200000 - 44100);
  // Even indices come from around l1 (fading out), odd ones from around l2
  // (fading in): in the middle both are at half level.
  EXPECT_NEAR(segment.buffer[44100], samples[44100] / 2, 1);
  EXPECT_NEAR(segment.buffer[44101], samples[200001] / 2, 1);
  // 0.1 s into the file no window of 20000 samples fits: nothing plays.
  EXPECT_TRUE(BuildJoinPreview(samples, 8820, 200000, initial, false).Failed());
  EXPECT_TRUE(BuildJoinPreview(samples, 200000, 100000, initial, false).Failed());
}

TEST(JoinPreview, QuarterFadesLeaveTheMiddleUntouched) {
  const std::vector<std::int16_t> samples(400000, 8000);
  const TClipSegment segment = BuildJoinPreview(samples, 100000, 200000, 16 * 44100, true);
  ASSERT_FALSE(segment.Failed());
  const size_t c = segment.buffer.size() / 2;
  EXPECT_EQ(segment.buffer[c], 8000);
  EXPECT_EQ(segment.buffer[c + 1], 8000);
  EXPECT_EQ(segment.buffer[1], 0);                                 // right: fading in
  EXPECT_EQ(segment.buffer[segment.buffer.size() - 44100], 8000);  // left: fade-out begins
  EXPECT_EQ(segment.buffer[segment.buffer.size() - 2], 0);         // and ends
}

TEST(SegmentArithmetic, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(MulDiv64(5, 1, 2), 3);
  EXPECT_EQ(MulDiv64(-5, 1, 2), -3);
  EXPECT_EQ(MulDiv64(7, 1, 3), 2);
  EXPECT_EQ(MulDiv64(1, 1, 0), 0);
  EXPECT_EQ(ClampClipPosition(7, 100, true), 6);
  EXPECT_EQ(ClampClipPosition(101, 100, false), 100);
  EXPECT_EQ(ClampClipPosition(-3, 100, false), 0);
}

}  // namespace
}  // namespace orv::clips
