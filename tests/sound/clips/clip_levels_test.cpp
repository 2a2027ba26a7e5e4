// The level tables the waveform editor draws from.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sound/clips/AudioClip.h"
#include "tests/sound/clips/ClipTestSupport.h"

namespace orv {
namespace {

// A block spans 2^(zoom-1) samples, so zoom 16 gives 32768 and the 30000 samples fill no block,
// which leaves the table empty. Level 10 is 2560 / 256.
TEST(ClipLevels, ZoomLevelBlocksAreMeanMagnitudesScaledUpWhenQuiet) {
  TAudioClip clip;
  clip.SetDecodedAudio({44100, 2, std::vector<std::int16_t>(30000, 2560)});
  clip.SetZoom(16);  // blocks of 32768 samples: none fits
  clip.BuildLevelCache(1, true);
  EXPECT_TRUE(clip.GetLevels().empty());
  clip.BuildLevelCache(17, true);  // below the minimum: nothing happens
  EXPECT_EQ(clip.GetLevelZoom(), 16);

  // 30000 samples in blocks of 4 make 7500 levels. All of them are equally loud, so the first is
  // also the peak that scaling lifts to 124.
  clip.SetZoom(3);  // blocks of 4 samples
  clip.BuildLevelCache(1, false);
  ASSERT_EQ(clip.GetLevels().size(), 7500u);
  EXPECT_EQ(clip.GetLevels().front(), 124) << "level 10 is the loudest and reads 124";

  // The first block holds the most negative sample value, whose magnitude 32768 / 256 gives 128,
  // one more than a positive sample could reach. That is already above 124, so the second block
  // keeps its plain 256 / 256 = 1.
  std::vector<std::int16_t> loud(4000, 0);
  std::fill(loud.begin(), loud.begin() + 4, -32768);
  std::fill(loud.begin() + 4, loud.begin() + 8, 256);
  clip.SetDecodedAudio({44100, 2, loud});
  clip.RefreshLevelCache(true);
  ASSERT_EQ(clip.GetLevels().size(), 1000u);
  EXPECT_EQ(clip.GetLevels()[0], 128);
  EXPECT_EQ(clip.GetLevels()[1], 1) << "a loud clip is not scaled";
}

TEST(ClipLevels, OverviewCoversTheClipOrTheWindowAroundTheMarks) {
  // Silence has no peak to scale up from, so its columns must stay 0.
  TAudioClip silent;
  silent.SetDecodedAudio({44100, 2, std::vector<std::int16_t>(441000, 0)});
  silent.BuildOverviewPeaks(300, true);
  ASSERT_EQ(silent.GetOverview().values.size(), 300u);
  EXPECT_TRUE(std::all_of(silent.GetOverview().values.begin(), silent.GetOverview().values.end(),
                          [](int v) { return v == 0; }));

  TAudioClip clip;
  clip.SetDecodedAudio({44100, 2, test::Sine(44100, 2, 10.0, 440, 0.25)});
  clip.BuildOverviewPeaks(500, false);
  const auto& overview = clip.GetOverview();
  EXPECT_EQ(overview.start, 0);
  EXPECT_EQ(overview.end, clip.GetSampleCount());
  EXPECT_EQ(clip.GetOverviewSpan(), clip.GetSampleCount());
  // Mean magnitude of a sine at a quarter of full scale (about 20), scaled up.
  EXPECT_EQ(*std::max_element(overview.values.begin(), overview.values.end()), 124);

  // Auto zoom: a fifth of the marked span (at least 100000) on either side.
  clip.SetMarkValue(kMarkClipStart, 400000);
  // The marked span is 200000, and a fifth of it puts the 40000 margin on each side. A span under
  // 100000 would still get 20000.
  clip.SetMarkValue(kMarkClipEnd, 600000);
  clip.SetAutoZoom(true);
  clip.RefreshOverview(false);
  EXPECT_EQ(clip.GetOverview().start, 400000 - 40000);
  EXPECT_EQ(clip.GetOverview().end, 600000 + 40000);
  // The refresh takes no width, so the 500 columns of the earlier build must carry over.
  EXPECT_EQ(clip.GetOverview().width, 500);

  // A window no wider than the table holds the samples themselves.
  TAudioClip tiny;
  // Single samples keep their sign, unlike block means. The levels are 100, -100 and 2; scaling by
  // 124 / 100 gives 124, -124 and 2.48, cut to 2. Columns past the last sample stay 0.
  tiny.SetDecodedAudio({44100, 1, {25600, -25600, 512}});
  tiny.BuildOverviewPeaks(5, true);
  EXPECT_EQ(tiny.GetOverview().values, (std::vector<int>{124, -124, 2, 0, 0}));
  tiny.BuildOverviewPeaks(0, true);
  EXPECT_TRUE(tiny.GetOverview().values.empty());
}

TEST(ClipLevels, TheZoomTrackGranularityFollowsTheMarkedSpan) {
  TAudioClip clip;
  clip.SetDecodedAudio({44100, 2, test::Sine(44100, 2, 30.0, 440)});
  clip.BuildZoomTrackPeaks(400, true);
  EXPECT_TRUE(clip.GetZoomTrack().values.empty()) << "nothing marked";
  struct Case {
    std::int64_t start, end;  // the clip range
    std::int64_t step;        // expected granularity
  };
  // The spans are 100000, 400000 and 800000 samples, and each expects a coarser step than the one
  // before.
  for (const Case c : {Case{1000000, 1100000, 16384}, Case{1000000, 1400000, 65536},
                       Case{1000000, 1800000, 131072}}) {
    clip.SetMarkValue(kMarkClipStart, c.start);
    clip.SetMarkValue(kMarkClipEnd, c.end);
    clip.BuildZoomTrackPeaks(400, false);
    const auto& track = clip.GetZoomTrack();
    ASSERT_EQ(track.values.size(), 400u);
    // The window adds half the span on both sides, then widens to step boundaries. For the first
    // case 950000 drops to 57 * 16384 = 933888 and 1150000 rises to 71 * 16384 = 1163264.
    const std::int64_t half = std::max<std::int64_t>(c.end - c.start, 100000) / 2;
    EXPECT_EQ(track.start, (c.start - half) / c.step * c.step) << c.end - c.start;
    EXPECT_EQ(track.end, ((c.end + half) / c.step + 1) * c.step) << c.end - c.start;
  }
}

}  // namespace
}  // namespace orv
