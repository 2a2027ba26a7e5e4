/*
 * Passes decoded pictures through a pool of buffers guarded by one mutex. Lock marks a buffer as
 * drawing, Unlock as waiting; Show ends the wait and, when the picture is taken, points shown_ at
 * its buffer. Rest moves those pixels into still_, so shown_ and still_ are never both set. The
 * private helpers rely on their caller holding the mutex, which is not recursive, while the
 * acceptance order and its time limit are atomics set without it.
 */
#include "platform/VideoFrames.h"

#include <algorithm>
#include <cstring>

#include "platform/SteadyClock.h"

namespace orv::video {
namespace {

using Pixels = std::vector<std::uint8_t>;

void FreePixels(void* pixels) {
  delete static_cast<Pixels*>(pixels);
}

// An image that owns the pixels, without copying them.
QImage AdoptPixels(Pixels&& pixels, unsigned width, unsigned height) {
  // The vector sits on the heap so that FreePixels can delete it when the last QImage sharing the
  // pixels goes.
  auto owned = std::make_unique<Pixels>(std::move(pixels));
  QImage image(owned->data(), static_cast<int>(width), static_cast<int>(height),
               static_cast<qsizetype>(width) * 4, QImage::Format_RGB32, &FreePixels, owned.get());
  // A null image never calls its cleanup function.
  if (!image.isNull()) owned.release();
  return image;
}

}  // namespace

void VideoFrames::SetSize(unsigned& width, unsigned& height) {
  if (width > kMaxWidth || height > kMaxHeight) {
    const double scale =
        std::min(static_cast<double>(kMaxWidth) / width, static_cast<double>(kMaxHeight) / height);
    // Both sides are rounded down to even numbers, at least 2: 4096x2160 scales by 0.46875 to
    // 1920x1012.
    width = std::max(2u, static_cast<unsigned>(width * scale) & ~1u);
    height = std::max(2u, static_cast<unsigned>(height * scale) & ~1u);
  }
  const std::lock_guard lock(mutex_);
  width_ = width;
  height_ = height;
}

bool VideoFrames::InUse(const Buffer& buffer) const {
  return buffer.drawing || buffer.waiting || &buffer == shown_;
}

// The pointer is only compared, so one that names no buffer in the pool gives nullptr.
VideoFrames::Buffer* VideoFrames::Find(void* picture) const {
  for (const std::unique_ptr<Buffer>& buffer : buffers_)
    if (buffer.get() == picture) return buffer.get();
  return nullptr;
}

// Buffers of another size that nothing uses go; a free one of the size asked
// for is taken, or a new one made.
VideoFrames::Buffer* VideoFrames::FreeBuffer() {
  // After a change of size, old buffers still in use survive this pass and go at a later one.
  std::erase_if(buffers_, [this](const std::unique_ptr<Buffer>& buffer) {
    return !InUse(*buffer) && (buffer->width != width_ || buffer->height != height_);
  });
  for (const std::unique_ptr<Buffer>& buffer : buffers_)
    if (!InUse(*buffer)) return buffer.get();
  auto buffer = std::make_unique<Buffer>();
  buffer->width = width_;
  buffer->height = height_;
  buffer->pixels.assign(static_cast<size_t>(width_) * height_ * 4, 0);
  buffers_.push_back(std::move(buffer));
  return buffers_.back().get();
}

void* VideoFrames::Lock(void** planes) {
  const std::lock_guard lock(mutex_);
  Buffer* buffer = FreeBuffer();
  buffer->drawing = true;
  buffer->waiting = false;
  // This number, taken when drawing starts, is what RefuseDrawnUntilNow compares against.
  buffer->drawn = ++locked_;
  planes[0] = buffer->pixels.data();
  return buffer;
}

void VideoFrames::Unlock(void* picture) {
  const std::lock_guard lock(mutex_);
  Buffer* buffer = Find(picture);
  if (buffer == nullptr) return;
  buffer->drawing = false;
  buffer->waiting = true;
  buffer->given = ++givenBack_;
}

// Only the first picture after the FirstOnly order is taken.
bool VideoFrames::TakeAccepted() {
  const std::int64_t until = acceptUntilMs_.load();
  if (until > 0 && SteadyClockMs() > until) return false;
  Acceptance acceptance = acceptance_.load();
  if (acceptance == Acceptance::None) return false;
  // The exchange fails if the order changed since it was read, so a newer order is not overwritten
  // with None.
  return acceptance == Acceptance::All ||
         acceptance_.compare_exchange_strong(acceptance, Acceptance::None);
}

void VideoFrames::RefuseDrawnUntilNow() {
  const std::lock_guard lock(mutex_);
  // With seven Locks so far, pictures 1 to 7 are refused and the next one, 8, can be shown.
  refusedUpTo_ = locked_;
}

bool VideoFrames::SameAsShown(const Buffer& buffer) const {
  if (shown_ != nullptr)
    return shown_->width == buffer.width && shown_->height == buffer.height &&
           std::memcmp(shown_->pixels.data(), buffer.pixels.data(), buffer.pixels.size()) == 0;
  return !still_.isNull() && still_.width() == static_cast<int>(buffer.width) &&
         still_.height() == static_cast<int>(buffer.height) &&
         std::memcmp(still_.constBits(), buffer.pixels.data(), buffer.pixels.size()) == 0;
}

bool VideoFrames::Show(void* picture) {
  const std::lock_guard lock(mutex_);
  Buffer* buffer = Find(picture);
  if (buffer == nullptr) return false;
  // The library shows its pictures in the order it gave them back: one given
  // back before this and not shown was dropped, and its buffer is free again.
  if (buffer->waiting) {
    // If pictures 5 and 6 wait and 6 is shown, 5 is released. This comes before the refusals
    // below, so a refused picture gives up its wait too.
    for (const std::unique_ptr<Buffer>& other : buffers_)
      if (other->waiting && other->given < buffer->given) other->waiting = false;
    buffer->waiting = false;
  }
  if (buffer->drawn <= refusedUpTo_) return false;
  // Acceptance is tested first, which spares refused pictures the comparison of all their bytes.
  if (!TakeAccepted() || SameAsShown(*buffer)) return false;
  shown_ = buffer;
  still_ = QImage();
  return true;
}

QImage VideoFrames::Shown() const {
  const std::lock_guard lock(mutex_);
  if (shown_ == nullptr) return still_;
  const QImage picture(shown_->pixels.data(), static_cast<int>(shown_->width),
                       static_cast<int>(shown_->height), static_cast<int>(shown_->width) * 4,
                       QImage::Format_RGB32);
  // The image above merely borrows the buffer, which may be drawn into again once the mutex is
  // released, so the caller gets a deep copy.
  return picture.copy();
}

void VideoFrames::Clear() {
  const std::lock_guard lock(mutex_);
  shown_ = nullptr;
  still_ = QImage();
  // With shown_ already null, the buffer shown until now can be freed here as well.
  std::erase_if(buffers_,
                [this](const std::unique_ptr<Buffer>& buffer) { return !InUse(*buffer); });
}

void VideoFrames::Rest() {
  const std::lock_guard lock(mutex_);
  if (shown_ != nullptr) {
    // The pixels change owner without a copy, leaving the buffer empty; shown_ must be cleared
    // before that buffer is erased below.
    still_ = AdoptPixels(std::move(shown_->pixels), shown_->width, shown_->height);
    shown_ = nullptr;
  }
  // A buffer still being drawn into would be a library that did not stop:
  // it keeps its memory.
  std::erase_if(buffers_, [](const std::unique_ptr<Buffer>& buffer) { return !buffer->drawing; });
}

std::size_t VideoFrames::BufferCount() const {
  const std::lock_guard lock(mutex_);
  return buffers_.size();
}

std::size_t VideoFrames::HeldBytes() const {
  const std::lock_guard lock(mutex_);
  std::size_t bytes = static_cast<std::size_t>(still_.sizeInBytes());
  for (const std::unique_ptr<Buffer>& buffer : buffers_) bytes += buffer->pixels.size();
  return bytes;
}

bool VideoFrames::SharesStill(const QImage& image) const {
  const std::lock_guard lock(mutex_);
  // Equal addresses mean shared memory; constBits, unlike bits, does not make the image detach
  // into a copy.
  return !still_.isNull() && image.constBits() == still_.constBits();
}

}  // namespace orv::video
