// The level tables the waveform editor draws from: levels per block of the
// zoom level, the overview of the whole clip (or the window around the marks)
// and the zoom track around the marks.

#include <algorithm>
#include <cstdlib>

#include "sound/clips/AudioClip.h"

namespace orv {

namespace {

// FillPeaks scales a table only while its loudest column is at or below this. Louder tables keep
// their true values.
constexpr int kLoudEnough = 120;
constexpr int kScaledPeak = 124;
constexpr int kMaxPeak = 127;
// Counted in samples. Marked spans shorter than this get margins as if they were this long, so
// marks that lie close together still show some surroundings.
constexpr std::int64_t kMinWindow = 100000;
constexpr std::int64_t kClipViewStep = 5000;

// Columns of start .. end: the samples themselves (div 256) when the range is
// no wider than the table, else the mean magnitude (div 256) of each column;
// quiet tables are scaled up so their loudest column reads 124.
void FillPeaks(std::span<const std::int16_t> samples, std::int64_t start, std::int64_t end,
               int width, TAudioClip::TPeakTable& table) {
  table.start = start;
  table.end = end;
  table.width = width;
  table.values.assign(static_cast<size_t>(width), 0);
  const std::int64_t length = end - start;
  // One sample per column, with its sign kept. Columns past the end of the range stay 0.
  if (length <= width) {
    for (std::int64_t i = 0; i < length; ++i)
      table.values[size_t(i)] = samples[size_t(start + i)] / 256;
  } else {
    std::int64_t from = start;
    for (int i = 0; i < width; ++i) {
      // Each boundary is computed from the start of the range, so rounding errors do not add up.
      // With 1000 samples in 300 columns the first column ends at start + 3 and the third at start
      // + 10. Each column begins where the previous one ended, so no sample is skipped or counted
      // twice.
      const std::int64_t to = std::min(end, start + clips::MulDiv64(i + 1, length, width));
      std::int64_t sum = 0;
      for (std::int64_t k = from; k < to; ++k) sum += std::abs(int{samples[size_t(k)]}) / 256;
      // A magnitude of 32768 divided by 256 gives 128, so the mean is capped at 127.
      if (to > from)
        table.values[size_t(i)] =
            static_cast<int>(std::min<std::int64_t>(sum / (to - from), kMaxPeak));
      from = std::max(from, to);
    }
  }
  const int loudest = *std::max_element(table.values.begin(), table.values.end());
  // A silent table has a loudest value of 0 and is left alone, which also avoids dividing by zero.
  // With a loudest value of 62, a column of 31 becomes 62 and the loudest becomes 124.
  if (loudest > 0 && loudest <= kLoudEnough) {
    for (int& value : table.values)
      value = static_cast<int>(clips::MulDiv64(value, kScaledPeak, loudest));
  }
}

bool SameWindow(const TAudioClip::TPeakTable& table, std::int64_t start, std::int64_t end,
                int width) {
  return table.start == start && table.end == end && table.width == width;
}

}  // namespace

void TAudioClip::BuildLevelCache(int minimumZoom, bool force) {
  const int zoom = GetZoom();
  if (zoom < minimumZoom) return;
  // A block holds 2^(zoom - 1) samples, so zoom 9 means 256. The shift stops at 62 because a
  // larger one would leave the positive range of 64 bits.
  const std::int64_t block = std::int64_t{1} << std::min(zoom - 1, 62);
  // Rounded down: samples after the last full block get no level.
  const std::int64_t count = GetSampleCount() / block;
  const std::span<const std::int16_t> samples = GetSamples();
  // The block count is the only key of the cache. New audio of the same length is still noticed
  // because SetDecodedAudio and Unload set levelCount_ to -1, which no real count equals.
  if (count == levelCount_ && !force) return;
  levels_.assign(static_cast<size_t>(count), 0);
  int loudest = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    std::int64_t sum = 0;
    for (std::int64_t k = i * block; k < (i + 1) * block; ++k)
      sum += std::abs(int{samples[size_t(k)]});
    // The division by 256 comes after averaging, so quiet samples still count towards the mean.
    // The result is at most 128 and fits the byte it is stored in.
    const int level = static_cast<int>(sum / block / 256);
    levels_[size_t(i)] = static_cast<std::uint8_t>(level);
    loudest = std::max(loudest, level);
  }
  if (loudest >= 1 && loudest <= 119) {
    for (std::uint8_t& level : levels_)
      level = static_cast<std::uint8_t>(clips::MulDiv64(level, kScaledPeak, loudest));
  }
  levelZoom_ = zoom;
  levelCount_ = count;
}

void TAudioClip::RefreshLevelCache(bool force) {
  // The zoom of the last build serves as the minimum, so nothing is rebuilt while the clip is
  // zoomed to a lower value than that.
  BuildLevelCache(levelZoom_, force);
}

void TAudioClip::BuildOverviewPeaks(int width, bool force) {
  if (GetSampleCount() == 0) return;
  if (width <= 0) {
    overview_ = {};
    return;
  }
  std::int64_t start = 0, end = GetSampleCount();
  if (GetAutoZoom()) {
    const std::int64_t spanStart = GetMarkedSpanStart(), spanEnd = GetMarkedSpanEnd();
    // A fifth of the marked span goes on either side: 60000 samples for a span of 300000, and
    // never less than 20000. The next two lines cut the window to the clip.
    const std::int64_t margin = std::max(spanEnd - spanStart, kMinWindow) / 5;
    start = std::max<std::int64_t>(0, spanStart - margin);
    end = std::min(GetSampleCount(), spanEnd + margin);
  }
  // Only the window and the width are compared. Samples changed in place within the same window
  // need force.
  if (!force && SameWindow(overview_, start, end, width)) return;
  FillPeaks(GetSamples(), start, end, width, overview_);
}

void TAudioClip::RefreshOverview(bool force) {
  // Reuses the width of the last build. After a reset that width is 0, so the table just stays
  // empty.
  BuildOverviewPeaks(overview_.width, force);
}

void TAudioClip::BuildZoomTrackPeaks(int width, bool force) {
  if (width <= 0 || GetSampleCount() == 0 || !(HasClipRange() || HasSelection())) {
    zoomTrack_ = {};
    return;
  }
  const std::int64_t spanStart = GetMarkedSpanStart(), spanEnd = GetMarkedSpanEnd();
  const std::int64_t half = std::max(spanEnd - spanStart, kMinWindow) / 2;
  std::int64_t start = std::max<std::int64_t>(0, spanStart - half);
  std::int64_t end = std::min(GetSampleCount(), spanEnd + half);
  // The granularity: the smallest power of two from 1024 on that cuts the
  // window into at most about 20 steps.
  std::int64_t step = 1024;
  while (step < (end - start) / 20) step *= 2;
  // Both ends are moved outward to multiples of step. A window of 50000 to 150000 gets step 8192
  // and becomes 49152 to 155648, unless the clip ends earlier. Small moves of the marks often give
  // the same window, and SameWindow then saves the rebuild.
  start = start / step * step;
  end = std::min((end / step + 1) * step, GetSampleCount());
  // Happens when the marks lie beyond the end of the samples.
  if (end <= start) {
    zoomTrack_ = {};
    return;
  }
  if (!force && SameWindow(zoomTrack_, start, end, width)) return;
  FillPeaks(GetSamples(), start, end, width, zoomTrack_);
}

void TAudioClip::CalcClipView() {
  if (!HasClipRange()) {
    clipViewStart_ = clipViewEnd_ = 0;
    return;
  }
  const std::int64_t t1 = GetMarkValue(kMarkClipStart), t2 = GetMarkValue(kMarkClipEnd);
  // The view adds half the distance between the marks on both sides, at least 5000, and moves
  // outward to multiples of 5000. Marks at 12000 and 20000 give 5000 to 30000, with the end capped
  // at lengthMs_.
  const std::int64_t half = std::max<std::int64_t>(t2 - t1, 10000) / 2;
  clipViewStart_ = std::max<std::int64_t>(0, t1 - half) / kClipViewStep * kClipViewStep;
  clipViewEnd_ = std::min(lengthMs_, ((t2 + half) / kClipViewStep + 1) * kClipViewStep);
}

std::int64_t TAudioClip::GetOverviewSpan() const {
  // At least 1 even for an empty table, so the result can be used as a divisor. The two methods
  // below do the same.
  return std::max<std::int64_t>(overview_.end - overview_.start, 1);
}

std::int64_t TAudioClip::GetZoomTrackSpan() const {
  return std::max<std::int64_t>(zoomTrack_.end - zoomTrack_.start, 1);
}

std::int64_t TAudioClip::GetClipViewSpan() const {
  return std::max<std::int64_t>(clipViewEnd_ - clipViewStart_, 1);
}

}  // namespace orv
