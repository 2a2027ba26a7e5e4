// The pictures a video library draws into memory: what is shown, which
// buffers are reused, what is kept at rest, and a reader on another thread
// while one draws. The library locks a buffer, draws into it, unlocks it and
// shows it later, all on its own thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <set>
#include <thread>

#include "platform/VideoFrames.h"

namespace orv::video {
namespace {

// Locks a buffer and draws one picture of the frames' size into it, every
// byte `value`, and gives it back; its identity.
void* Draw(VideoFrames& frames, unsigned width, unsigned height, std::uint8_t value) {
  void* planes[1] = {nullptr};
  void* picture = frames.Lock(planes);
  std::memset(planes[0], value, static_cast<size_t>(width) * height * 4);
  frames.Unlock(picture);
  return picture;
}

// Draws and shows one picture; whether it was shown.
bool DrawAndShow(VideoFrames& frames, unsigned width, unsigned height, std::uint8_t value) {
  return frames.Show(Draw(frames, width, height, value));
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
    void* planes[1] = {nullptr};
    void* picture = frames.Lock(planes);
    buffers.insert(picture);
    std::memset(planes[0], n, static_cast<size_t>(width) * height * 4);
    if (n > 1) {
      EXPECT_EQ(Uniform(frames.Shown()), n - 1) << "drawing leaves the one shown alone";
    }
    frames.Unlock(picture);
    if (n > 1) {
      EXPECT_EQ(Uniform(frames.Shown()), n - 1) << "drawn, it waits to be shown";
    }
    ASSERT_TRUE(frames.Show(picture));
    EXPECT_EQ(Uniform(frames.Shown()), n);
  }
  EXPECT_EQ(buffers.size(), 2u) << "one shown, one drawn into";
  EXPECT_EQ(frames.BufferCount(), 2u);
  EXPECT_EQ(frames.Shown().size(), QSize(8, 4));
}

// The library may draw ahead of what it shows, and drops pictures that come
// too late: a buffer given back is never handed out again before it was shown
// or a later picture was shown instead, and each picture shown is its own.
TEST(VideoFrames, ABufferWaitingToBeShownIsNotReusedAndADroppedOneIsFreedByTheNextShown) {
  struct Case {
    // Pictures given back and not yet shown when the next is locked.
    int ahead;
    // Every dropEvery-th picture is never shown (0: none).
    int dropEvery;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{0, 2}, Case{1, 3}, Case{2, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.ahead << " ahead, dropping every " << c.dropEvery);
    VideoFrames frames;
    unsigned width = 8, height = 4;
    frames.SetSize(width, height);
    std::deque<std::pair<void*, int>> waiting;
    std::set<void*> buffers;
    int lastShown = -1;
    for (int n = 1; n <= 60; ++n) {
      void* planes[1] = {nullptr};
      void* picture = frames.Lock(planes);
      for (const auto& [buffer, value] : waiting)
        ASSERT_NE(picture, buffer) << "picture " << n << " got the buffer of " << value;
      buffers.insert(picture);
      std::memset(planes[0], n, static_cast<size_t>(width) * height * 4);
      frames.Unlock(picture);
      waiting.emplace_back(picture, n);
      if (static_cast<int>(waiting.size()) <= c.ahead) continue;
      const auto [next, value] = waiting.front();
      waiting.pop_front();
      if (c.dropEvery > 0 && value % c.dropEvery == 0) continue;
      ASSERT_TRUE(frames.Show(next));
      EXPECT_EQ(Uniform(frames.Shown()), value) << "shown as it was drawn";
      lastShown = value;
    }
    EXPECT_GT(lastShown, 50);
    // The one shown, those waiting and the one drawn into; a dropped picture
    // waits until the next is shown.
    const size_t most = static_cast<size_t>(c.ahead + 2 + (c.dropEvery > 0 ? 1 : 0));
    EXPECT_EQ(buffers.size(), most);
    EXPECT_LE(frames.BufferCount(), most);
  }
}

TEST(VideoFrames, APictureShownAgainIsNoNewPicture) {
  VideoFrames frames;
  unsigned width = 8, height = 4;
  frames.SetSize(width, height);
  void* seven = Draw(frames, width, height, 7);
  EXPECT_TRUE(frames.Show(seven));
  EXPECT_FALSE(frames.Show(seven)) << "a paused library shows its picture again";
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
  EXPECT_EQ(frames.BufferCount(), 2u) << "pictures not taken leave their buffers free";

  frames.Accept(VideoFrames::Acceptance::All);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  frames.AcceptUntil(now + 600000);
  EXPECT_TRUE(DrawAndShow(frames, width, height, 9)) << "before its moment";
  frames.AcceptUntil(now - 1);
  EXPECT_FALSE(DrawAndShow(frames, width, height, 10)) << "after its moment";
  EXPECT_EQ(Uniform(frames.Shown()), 9) << "the picture before stays";
  frames.AcceptUntil(0);
  EXPECT_TRUE(DrawAndShow(frames, width, height, 11)) << "the limit lifted";
}

// Asked to seek, the library may still show pictures it drew of the old
// place: none of them is taken, the first drawn after is.
TEST(VideoFrames, PicturesDrawnBeforeASeekAreNotTaken) {
  VideoFrames frames;
  unsigned width = 8, height = 4;
  frames.SetSize(width, height);
  void* waiting = Draw(frames, width, height, 1);
  void* planes[1] = {nullptr};
  void* drawing = frames.Lock(planes);
  std::memset(planes[0], 2, size_t{width} * height * 4);
  frames.RefuseDrawnUntilNow();
  frames.Unlock(drawing);
  EXPECT_FALSE(frames.Show(waiting));
  EXPECT_FALSE(frames.Show(drawing));
  EXPECT_TRUE(frames.Shown().isNull());
  EXPECT_TRUE(DrawAndShow(frames, width, height, 3));
  EXPECT_EQ(Uniform(frames.Shown()), 3);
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
  EXPECT_EQ(frames.Shown().size(), QSize(16, 6));
  EXPECT_EQ(Uniform(frames.Shown()), 2);
  ASSERT_TRUE(DrawAndShow(frames, wide, high, 3));
  EXPECT_EQ(frames.HeldBytes(), 2u * 16 * 6 * 4) << "the buffer of the old size is gone";
}

// At rest the library draws nothing: only the picture shown is held, as one
// image however often it is read; playing again allocates what it needs.
TEST(VideoFrames, AtRestOnlyThePictureShownIsHeld) {
  VideoFrames frames;
  unsigned width = 64, height = 48;
  frames.SetSize(width, height);
  const size_t picture = size_t{64} * 48 * 4;
  for (int n = 1; n <= 5; ++n) ASSERT_TRUE(DrawAndShow(frames, width, height, n));
  // Drawn ahead, and dropped as the library stopped.
  Draw(frames, width, height, 6);
  Draw(frames, width, height, 7);
  EXPECT_EQ(frames.BufferCount(), 3u);

  frames.Rest();
  EXPECT_EQ(frames.BufferCount(), 0u);
  EXPECT_EQ(frames.HeldBytes(), picture);
  const QImage still = frames.Shown();
  EXPECT_EQ(Uniform(still), 5) << "the last picture shown";
  EXPECT_TRUE(frames.SharesStill(still)) << "read without a copy";
  EXPECT_EQ(frames.Shown().constBits(), still.constBits());
  frames.Rest();
  EXPECT_EQ(Uniform(frames.Shown()), 5) << "resting again keeps it";
  EXPECT_EQ(frames.HeldBytes(), picture);

  // Woken where it rested, the library shows the same picture first.
  EXPECT_FALSE(DrawAndShow(frames, width, height, 5)) << "no new picture";
  EXPECT_EQ(frames.BufferCount(), 1u);
  EXPECT_EQ(Uniform(frames.Shown()), 5);
  ASSERT_TRUE(DrawAndShow(frames, width, height, 8));
  EXPECT_EQ(Uniform(frames.Shown()), 8);
  EXPECT_FALSE(frames.SharesStill(still));
  EXPECT_EQ(frames.HeldBytes(), picture) << "the still went with the first new picture";
  EXPECT_EQ(Uniform(still), 5) << "a reader's copy stays whole";

  frames.Clear();
  frames.Rest();
  EXPECT_TRUE(frames.Shown().isNull());
  EXPECT_EQ(frames.HeldBytes(), 0u) << "stopped, nothing is held";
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
