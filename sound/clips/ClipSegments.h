#pragma once

// Cutting the part of a decoded clip that is to be played and shaping it:
// fades at its ends, or a crossfade at the seam of a loop, or the two-channel
// join preview of a loop. Pure functions over the decoded samples; positions
// are indices into the interleaved 16-bit array.

#include <cstdint>
#include <span>
#include <vector>

namespace orv::clips {

// The cut and its shaping before clamping. fadeIn < 0 lies before start,
// fadeOut > 0 after end; preRoll and postRoll blend the seam of a loop.
struct TSegmentShape {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t fadeIn = 0;
  std::int64_t fadeOut = 0;
  std::int64_t preRoll = 0;
  std::int64_t postRoll = 0;
};

// A cut after clamping, with the shaping it still needs; start -1 when
// nothing plays.
struct TSegmentCut {
  std::int64_t start = -1;
  std::int64_t end = 0;
  std::int64_t fadeIn = 0;   // samples faded in at the start
  std::int64_t fadeOut = 0;  // samples faded out at the end
  std::int64_t preRoll = 0;
  std::int64_t postRoll = 0;

  bool Failed() const { return start < 0 || end <= start; }
  bool NeedsShaping() const { return fadeIn > 0 || fadeOut > 0 || preRoll > 0 || postRoll > 0; }
};

struct TClipSegment {
  std::vector<std::int16_t> buffer;
  // Where the buffer's first sample lies in the clip; -1 when nothing plays.
  std::int64_t start = -1;

  bool Failed() const { return start < 0 || buffer.empty(); }
};

// A position limited to 0..count and, in a stereo clip, lowered to even.
std::int64_t ClampClipPosition(std::int64_t position, std::int64_t count, bool stereo);

// Clamps the cut and works out its shaping. Fades and seam amounts longer
// than the cut are limited to its length; a seam that needs audio outside the
// clip fails.
TSegmentCut CutSegment(std::int64_t count, bool stereo, TSegmentShape shape);
// A shaped copy of the cut.
TClipSegment ShapeSegment(std::span<const std::int16_t> samples, const TSegmentCut& cut);
// Both steps.
TClipSegment BuildSegment(std::span<const std::int16_t> samples, bool stereo, TSegmentShape shape);

// The join preview around a loop l1 .. l2: the left channel plays around l1,
// the right channel around l2, aligned at the seam. The half-width is halved
// from initialHalfWidth (kept even) before each try until the window fits the
// clip; below 20000 samples nothing plays. With quarterFades the fades take
// half of the half-width instead of the whole window.
TClipSegment BuildJoinPreview(std::span<const std::int16_t> samples, std::int64_t l1,
                              std::int64_t l2, std::int64_t initialHalfWidth, bool quarterFades);

// Sums and magnitudes that stop at the ends of the 64-bit range: marks may
// hold any value.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b);
std::int64_t SaturatingAbs(std::int64_t a);

// a * b / c rounded half away from zero (0 for c = 0).
std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c);

}  // namespace orv::clips
