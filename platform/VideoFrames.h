#pragma once

// The pictures a video library decodes into memory on its own thread, and the
// one it showed last. For each picture the library asks for a buffer (Lock),
// draws into it, gives it back (Unlock) and later shows it (Show); any thread
// may read a copy of the picture shown meanwhile. A buffer given back stays
// out of reuse until it has been shown or a later picture was shown instead
// of it (the library dropped it); a buffer is reused once it is neither drawn
// into, nor waiting to be shown, nor shown, so a playing video allocates
// nothing after its first pictures. While the library rests, only the
// picture shown is kept, as a still image; the next Lock allocates again.
// Pixels are 32-bit RGB (0xffRRGGBB in memory order B, G, R, X), rows of
// width * 4 bytes.

#include <QImage>

#include <atomic>
#include <cstddef>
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
  // pixels; the answer identifies it to Unlock and Show.
  void* Lock(void** planes);
  // The picture is drawn; it waits to be shown.
  void Unlock(void* picture);
  // The picture becomes the one shown, when it is accepted and differs from
  // the one shown before (a paused library shows its picture again and
  // again). Answers whether it did. Pictures given back before it and not
  // shown were dropped by the library.
  bool Show(void* picture);

  void Accept(Acceptance acceptance) { acceptance_.store(acceptance); }
  // Pictures shown after that moment (milliseconds of
  // std::chrono::steady_clock) are not taken, whatever is accepted; 0 lifts
  // the limit.
  void AcceptUntil(std::int64_t steadyMs) { acceptUntilMs_.store(steadyMs); }
  // The picture shown; null before the first and after Clear. At rest it
  // shares the still's memory, else it is a copy.
  QImage Shown() const;
  // Forgets the picture shown and frees the buffers the library does not
  // hold (being drawn into or waiting to be shown).
  void Clear();
  // Only while the library neither draws nor shows (its medium stopped): the
  // picture shown is kept as a still image without its buffer, and every
  // buffer is freed.
  void Rest();

  // The pictures drawn until now (being drawn included) show a place the
  // player has left (it was asked to seek): Show takes none of them.
  void RefuseDrawnUntilNow();

  // The buffers allocated, and the bytes of pictures held (buffers and still).
  std::size_t BufferCount() const;
  std::size_t HeldBytes() const;
  // Whether the image shares the memory of the still kept at rest.
  bool SharesStill(const QImage& image) const;

 private:
  struct Buffer {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> pixels;
    bool drawing = false;
    // Given back and not yet shown; `given` orders the pictures given back.
    bool waiting = false;
    std::uint64_t given = 0;
    // When it was last locked, by the count of Locks.
    std::uint64_t drawn = 0;
  };

  Buffer* FreeBuffer();
  Buffer* Find(void* picture) const;
  bool InUse(const Buffer& buffer) const;
  bool TakeAccepted();
  bool SameAsShown(const Buffer& buffer) const;
  void FreeUnused();

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  Buffer* shown_ = nullptr;
  // The picture shown while no buffer holds it (at rest).
  QImage still_;
  std::uint64_t givenBack_ = 0;
  unsigned width_ = 0;
  unsigned height_ = 0;
  std::atomic<Acceptance> acceptance_ = Acceptance::All;
  std::atomic<std::int64_t> acceptUntilMs_ = 0;
  // Every Lock numbers its buffer; pictures numbered up to refusedUpTo_ are
  // not taken.
  std::uint64_t locked_ = 0;
  std::uint64_t refusedUpTo_ = 0;
};

}  // namespace orv::video
