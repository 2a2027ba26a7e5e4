#pragma once

// The pictures a video library decodes into memory on its own thread, and the
// one it showed last. The library asks for a buffer (Lock), draws into it,
// shows it (Show) and gives it back (Unlock); any thread may read a copy of
// the picture shown meanwhile. A buffer is reused once it is neither drawn
// into nor shown, so a playing video allocates nothing after its first
// pictures. Pixels are 32-bit RGB (0xffRRGGBB in memory order B, G, R, X),
// rows of width * 4 bytes.

#include <QImage>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orv::video {

class VideoFrames {
 public:
  // Which pictures Show takes.
  enum class Acceptance {
    All,
    // The next picture, and none after it until told otherwise.
    FirstOnly,
    None
  };

  // Pictures larger than this are drawn smaller, keeping their shape.
  static constexpr unsigned kMaxWidth = 1920;
  static constexpr unsigned kMaxHeight = 1080;

  // The size of the pictures to come: the video's own, or smaller to fit the
  // largest size. Adjusts width and height to the size drawn.
  void SetSize(unsigned& width, unsigned& height);

  // On the drawing thread: a buffer for the next picture, planes[0] its
  // pixels; the answer identifies it to Show and Unlock.
  void* Lock(void** planes);
  // The picture becomes the one shown, when it is accepted and differs from
  // the one shown before (a paused library shows its picture again and
  // again). Answers whether it did.
  bool Show(void* picture);
  void Unlock(void* picture);

  void Accept(Acceptance acceptance) { acceptance_.store(acceptance); }
  // A copy of the picture shown; null before the first and after Clear.
  QImage Shown() const;
  // Forgets the picture shown.
  void Clear();

 private:
  struct Buffer {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> pixels;
    bool drawing = false;
  };

  Buffer* FreeBuffer();
  static bool SamePicture(const Buffer& a, const Buffer& b);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  Buffer* shown_ = nullptr;
  unsigned width_ = 0;
  unsigned height_ = 0;
  std::atomic<Acceptance> acceptance_ = Acceptance::All;
};

}  // namespace orv::video
