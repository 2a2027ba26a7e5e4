/*
 * Turns a range of interleaved 16-bit samples into a buffer ready to play. CutSegment works on
 * positions alone, ShapeSegment then copies the range and applies either fades or a loop seam, and
 * BuildSegment chains the two. BuildJoinPreview chooses its own window but shares the fade
 * helpers. The source samples are only read and nothing is kept between calls. Failure comes back
 * as a default result whose start is -1.
 */
#include "sound/clips/ClipSegments.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace orv::clips {

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMinJoinHalfWidth = 20000;

// The wide argument lets a sum or product of two 64-bit values form without overflow before it is
// limited.
std::int64_t Saturate(__int128 value) {
  return static_cast<std::int64_t>(std::clamp<__int128>(value, static_cast<__int128>(kInt64Min),
                                                        static_cast<__int128>(kInt64Max)));
}

std::int16_t ToSample(double value) {
  return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
}

// The first n values rise as (1 - cos(k pi / n)) / 2, truncated toward zero.
void FadeIn(std::span<std::int16_t> values, std::int64_t n) {
  // A fade longer than the buffer is squeezed into it, so the whole curve still runs. For n = 4
  // the gains are 0, 0.146, 0.5 and 0.854, and the next sample is left as it is. With n at 0 or
  // below the loop does not run, so nothing divides by zero.
  n = std::min<std::int64_t>(n, static_cast<std::int64_t>(values.size()));
  for (std::int64_t k = 0; k < n; ++k) {
    const double gain = (1 - std::cos(double(k) * std::numbers::pi / double(n))) / 2;
    values[size_t(k)] = ToSample(std::trunc(values[size_t(k)] * gain));
  }
}

// The last n values fall as (1 + cos(k pi / n)) / 2, truncated toward zero.
void FadeOut(std::span<std::int16_t> values, std::int64_t n) {
  const auto length = static_cast<std::int64_t>(values.size());
  n = std::min(n, length);
  for (std::int64_t k = 0; k < n; ++k) {
    const double gain = (1 + std::cos(double(k) * std::numbers::pi / double(n))) / 2;
    // The curve starts at full gain n samples before the end: for n = 4 the gains are 1, 0.854,
    // 0.5 and 0.146.
    const size_t index = size_t(length - n + k);
    values[index] = ToSample(std::trunc(values[index] * gain));
  }
}

// The end of the buffer blends into the audio before the loop start, the
// start of the buffer out of the audio after the loop end.
void BlendSeam(std::span<const std::int16_t> samples, std::int64_t start, std::int64_t end,
               std::int64_t preRoll, std::int64_t postRoll, std::vector<std::int16_t>& buffer) {
  const std::int64_t n = preRoll + postRoll;
  const auto length = static_cast<std::int64_t>(buffer.size());
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t mixed = MulDiv64(samples[size_t(start - preRoll + i)], i, n) +
                               MulDiv64(samples[size_t(end - preRoll + i)], n - 1 - i, n);
    // The blend runs across the seam in playing order, first the tail of the buffer and then its
    // head. With length 10 and both rolls 2, i = 0..3 writes to 8, 9, 0, 1. It reads from the
    // source, so samples already written are not mixed again.
    const std::int64_t index = i < preRoll ? length - preRoll + i : i - preRoll;
    buffer[size_t(index)] = ToSample(double(mixed));
  }
}

std::vector<std::int16_t> Copy(std::span<const std::int16_t> samples, std::int64_t from,
                               std::int64_t to) {
  return {samples.begin() + from, samples.begin() + to};
}

// An even half-width keeps a window's start on the same channel as its mark: 50003 gives 25001,
// lowered to 25000.
std::int64_t HalveEven(std::int64_t value) {
  value /= 2;
  return value - value % 2;
}

}  // namespace

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  return Saturate(static_cast<__int128>(a) + b);
}

std::int64_t SaturatingAbs(std::int64_t a) {
  // The smallest 64-bit value has no positive counterpart, so negating it would overflow.
  return a == kInt64Min ? kInt64Max : (a < 0 ? -a : a);
}

std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return 0;
  const __int128 product = static_cast<__int128>(a) * b;
  // Division truncates toward zero, so the remainder decides the rounding: -7 * 1 / 2 gives -3
  // with remainder -1, and twice that reaches the divisor, so the result is -4.
  __int128 quotient = product / c;
  const __int128 remainder = product % c;
  const __int128 twice = remainder < 0 ? -2 * remainder : 2 * remainder;
  const __int128 divisor = c < 0 ? -static_cast<__int128>(c) : c;
  if (twice >= divisor) quotient += ((product < 0) != (c < 0)) ? -1 : 1;
  return Saturate(quotient);
}

std::int64_t ClampClipPosition(std::int64_t position, std::int64_t count, bool stereo) {
  // A negative count is taken as 0 because std::clamp needs its lower bound not to exceed the
  // upper one.
  position = std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(count, 0));
  if (stereo && position % 2 != 0) --position;
  return position;
}

TSegmentCut CutSegment(std::int64_t count, bool stereo, TSegmentShape shape) {
  std::int64_t start = ClampClipPosition(shape.start, count, stereo);
  std::int64_t end = ClampClipPosition(shape.end, count, stereo);
  std::int64_t fadeIn = shape.fadeIn, fadeOut = shape.fadeOut;
  std::int64_t preRoll = shape.preRoll, postRoll = shape.postRoll;
  // A negative fade-in moves the start back, and a positive fade-out moves the end on. In a mono
  // clip of 1000 samples, 300..600 with fades -100 and 50 becomes 200..650, with 100 samples faded
  // in and 50 faded out.
  if (fadeIn < 0) {
    fadeIn = SaturatingAbs(fadeIn);
    start = SaturatingAdd(start, -fadeIn);
  }
  if (fadeOut > 0) {
    end = SaturatingAdd(end, fadeOut);
    fadeOut = -fadeOut;
  }
  // Widening may have left the clip or landed on an odd index, so both ends are clamped again.
  start = ClampClipPosition(start, count, stereo);
  end = ClampClipPosition(end, count, stereo);
  // Any fade switches the seam off, so a cut never carries both.
  if (fadeIn != 0 || fadeOut != 0) {
    preRoll = postRoll = 0;
  } else {
    preRoll = SaturatingAbs(preRoll);
    postRoll = SaturatingAbs(postRoll);
    // The start is at least 0 here, so plain subtraction cannot overflow; the end plus a huge
    // post-roll could.
    if (start - preRoll < 0 || SaturatingAdd(end, postRoll) > count) return {};
  }
  if (end <= start) return {};
  const std::int64_t length = end - start;
  TSegmentCut cut;
  cut.start = start;
  cut.end = end;
  cut.fadeIn = std::min(fadeIn, length);
  cut.fadeOut = std::min(SaturatingAbs(fadeOut), length);
  cut.preRoll = std::min(preRoll, length);
  cut.postRoll = std::min(postRoll, length);
  return cut;
}

TClipSegment ShapeSegment(std::span<const std::int16_t> samples, const TSegmentCut& cut) {
  const auto count = static_cast<std::int64_t>(samples.size());
  // A cut may come from a caller directly, so its bounds are checked again before any indexing.
  // The fade lengths need no check because the fades limit themselves.
  if (cut.Failed() || cut.end > count || cut.preRoll < 0 || cut.postRoll < 0 ||
      cut.start - cut.preRoll < 0 || SaturatingAdd(cut.end, cut.postRoll) > count)
    return {};
  TClipSegment segment;
  segment.buffer = Copy(samples, cut.start, cut.end);
  segment.start = cut.start;
  FadeIn(segment.buffer, cut.fadeIn);
  FadeOut(segment.buffer, cut.fadeOut);
  if (cut.preRoll > 0 || cut.postRoll > 0)
    BlendSeam(samples, cut.start, cut.end, cut.preRoll, cut.postRoll, segment.buffer);
  return segment;
}

TClipSegment BuildSegment(std::span<const std::int16_t> samples, bool stereo, TSegmentShape shape) {
  return ShapeSegment(samples,
                      CutSegment(static_cast<std::int64_t>(samples.size()), stereo, shape));
}

TClipSegment BuildJoinPreview(std::span<const std::int16_t> samples, std::int64_t l1,
                              std::int64_t l2, std::int64_t initialHalfWidth, bool quarterFades) {
  const auto count = static_cast<std::int64_t>(samples.size());
  if (l1 >= l2) return {};
  std::int64_t c = HalveEven(initialHalfWidth);
  // Testing the left end of one window and the right end of the other is enough because l1 < l2.
  // From 160000 with l1 = 30000 the tries are 80000, 40000 and 20000, the last fitting if l2 +
  // 20000 is within the clip.
  while (c >= kMinJoinHalfWidth && (SaturatingAdd(l1, -c) < 0 || SaturatingAdd(l2, c) > count))
    c = HalveEven(c);
  if (c < kMinJoinHalfWidth) return {};

  std::vector<std::int16_t> first = Copy(samples, l1 - c, l1 + c);
  std::vector<std::int16_t> second = Copy(samples, l2 - c, l2 + c);
  const std::int64_t fade = quarterFades ? c / 2 : 2 * c;
  FadeIn(second, fade);
  FadeOut(first, fade);
  // Index c is l1 in the first window and l2 in the second, so interleaving them lines up the two
  // marks.
  for (size_t i = 1; i < first.size(); i += 2) first[i] = second[i];
  TClipSegment segment;
  segment.buffer = std::move(first);
  segment.start = l2 - c;
  return segment;
}

}  // namespace orv::clips
