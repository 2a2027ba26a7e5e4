// The pictures a video library draws into memory: what is shown, which
// buffers are reused, and a reader on another thread while one draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "platform/VideoFrames.h"

namespace orv::video {
namespace {

// Draws one picture of the frames' size, every byte `value`; its identity.
void* Draw(VideoFrames& frames, unsigned width, unsigned height, std::uint8_t value) {
  void* planes[1] = {nullptr};
  void* picture = frames.Lock(planes);
  std::memset(planes[0], value, static_cast<size_t>(width) * height * 4);
  return picture;
}

// Draws, shows and gives back one picture; whether it was shown.
bool DrawAndShow(VideoFrames& frames, unsigned width, unsigned height, std::uint8_t value) {
  void* picture = Draw(frames, width, height, value);
  const bool shown = frames.Show(picture);
  frames.Unlock(picture);
  return shown;
}

// The value of every byte of the picture, or -1 when they differ (a torn picture).
int Uniform(const QImage& picture) {
  const std::uint8_t* bits = picture.constBits();
  const size_t size = static_cast<size_t>(picture.sizeInBytes());
  if (size == 0) return -1;
  return std::all_of(bits, bits + size, [&](std::uint8_t b) { return b == bits[0]; }) ? bits[0]
                                                                                      : -1;
}

TEST(VideoFrames, LargePicturesAreDrawnSmallerKeepingTheirShape) {
  struct Case {
    unsigned width, height, drawnWidth, drawnHeight;
  };
  for (const Case c :
       {Case{320, 240, 320, 240}, Case{1920, 1080, 1920, 1080}, Case{3840, 2160, 1920, 1080},
        Case{4096, 1024, 1920, 480}, Case{1000, 4000, 270, 1080}}) {
    VideoFrames frames;
    unsigned width = c.width, height = c.height;
    frames.SetSize(width, height);
    EXPECT_EQ(width, c.drawnWidth) << c.width << "x" << c.height;
    EXPECT_EQ(height, c.drawnHeight) << c.width << "x" << c.height;
  }
}

TEST(VideoFrames, TheLastPictureShownStaysWhileTheNextIsDrawnAndBuffersAreReused) {
  VideoFrames frames;
  unsigned width = 8, height = 4;
  frames.SetSize(width, height);
  EXPECT_TRUE(frames.Shown().isNull()) << "nothing before the first picture";

  std::set<void*> buffers;
  for (int n = 1; n <= 50; ++n) {
    void* picture = Draw(frames, width, height, static_cast<std::uint8_t>(n));
    buffers.insert(picture);
    if (n > 1) {
      EXPECT_EQ(Uniform(frames.Shown()), n - 1) << "drawing leaves the one shown alone";
    }
    ASSERT_TRUE(frames.Show(picture));
    frames.Unlock(picture);
    EXPECT_EQ(Uniform(frames.Shown()), n);
  }
  EXPECT_EQ(buffers.size(), 2u) << "one shown, one drawn into";
  EXPECT_EQ(frames.Shown().size(), QSize(8, 4));

  // A picture the library drops is never shown, and its buffer is used again.
  void* dropped = Draw(frames, width, height, 99);
  frames.Unlock(dropped);
  EXPECT_EQ(Uniform(frames.Shown()), 50);
  EXPECT_EQ(Draw(frames, width, height, 51), dropped);
}

TEST(VideoFrames, APictureShownAgainIsNoNewPicture) {
  VideoFrames frames;
  unsigned width = 8, height = 4;
  frames.SetSize(width, height);
  EXPECT_TRUE(DrawAndShow(frames, width, height, 7));
  EXPECT_FALSE(DrawAndShow(frames, width, height, 7));
  EXPECT_TRUE(DrawAndShow(frames, width, height, 8));
  frames.Clear();
  EXPECT_TRUE(frames.Shown().isNull());
  EXPECT_TRUE(DrawAndShow(frames, width, height, 8)) << "after Clear every picture is new";
}

TEST(VideoFrames, OnlyAcceptedPicturesAreShown) {
  VideoFrames frames;
  unsigned width = 8, height = 4;
  frames.SetSize(width, height);
  frames.Accept(VideoFrames::Acceptance::FirstOnly);
  EXPECT_TRUE(DrawAndShow(frames, width, height, 1));
  EXPECT_FALSE(DrawAndShow(frames, width, height, 2));
  EXPECT_FALSE(DrawAndShow(frames, width, height, 3));
  EXPECT_EQ(Uniform(frames.Shown()), 1) << "the first stays";
  frames.Accept(VideoFrames::Acceptance::All);
  EXPECT_TRUE(DrawAndShow(frames, width, height, 4));
  frames.Accept(VideoFrames::Acceptance::None);
  EXPECT_FALSE(DrawAndShow(frames, width, height, 5));
  EXPECT_EQ(Uniform(frames.Shown()), 4);
}

// A new size takes effect with the next picture; until it is shown, the
// picture of the old size stays whole.
TEST(VideoFrames, APictureOfTheOldSizeStaysUntilOneOfTheNewIsShown) {
  VideoFrames frames;
  unsigned width = 8, height = 4;
  frames.SetSize(width, height);
  ASSERT_TRUE(DrawAndShow(frames, width, height, 1));
  unsigned wide = 16, high = 6;
  frames.SetSize(wide, high);
  void* picture = Draw(frames, wide, high, 2);
  EXPECT_EQ(frames.Shown().size(), QSize(8, 4));
  EXPECT_EQ(Uniform(frames.Shown()), 1);
  ASSERT_TRUE(frames.Show(picture));
  frames.Unlock(picture);
  EXPECT_EQ(frames.Shown().size(), QSize(16, 6));
  EXPECT_EQ(Uniform(frames.Shown()), 2);
}

// The library draws on its thread while the GUI copies the picture: every
// copy is one whole picture.
TEST(VideoFrames, AReaderOnAnotherThreadNeverSeesAPictureHalfDrawn) {
  VideoFrames frames;
  unsigned width = 64, height = 48;
  frames.SetSize(width, height);
  ASSERT_TRUE(DrawAndShow(frames, width, height, 0));
  std::atomic<bool> done = false;
  std::thread library([&] {
    for (int n = 1; n <= 2000; ++n)
      DrawAndShow(frames, width, height, static_cast<std::uint8_t>(n));
    done = true;
  });
  int reads = 0;
  int torn = 0;
  while (!done || reads < 100) {
    if (Uniform(frames.Shown()) < 0) ++torn;
    ++reads;
  }
  library.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " copies";
  EXPECT_EQ(Uniform(frames.Shown()), 2000 % 256);
}

}  // namespace
}  // namespace orv::video
