#include "platform/VideoFrames.h"

#include <algorithm>
#include <cstring>

namespace orv::video {

void VideoFrames::SetSize(unsigned& width, unsigned& height) {
  if (width > kMaxWidth || height > kMaxHeight) {
    const double scale =
        std::min(static_cast<double>(kMaxWidth) / width, static_cast<double>(kMaxHeight) / height);
    width = std::max(2u, static_cast<unsigned>(width * scale) & ~1u);
    height = std::max(2u, static_cast<unsigned>(height * scale) & ~1u);
  }
  const std::lock_guard lock(mutex_);
  width_ = width;
  height_ = height;
}

// Buffers of another size that nothing uses go; a free one of the size asked
// for is taken, or a new one made.
VideoFrames::Buffer* VideoFrames::FreeBuffer() {
  std::erase_if(buffers_, [this](const std::unique_ptr<Buffer>& buffer) {
    return !buffer->drawing && buffer.get() != shown_ &&
           (buffer->width != width_ || buffer->height != height_);
  });
  for (const std::unique_ptr<Buffer>& buffer : buffers_)
    if (!buffer->drawing && buffer.get() != shown_) return buffer.get();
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
  planes[0] = buffer->pixels.data();
  return buffer;
}

bool VideoFrames::SamePicture(const Buffer& a, const Buffer& b) {
  return a.width == b.width && a.height == b.height &&
         std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

bool VideoFrames::Show(void* picture) {
  auto* buffer = static_cast<Buffer*>(picture);
  if (buffer == nullptr) return false;
  Acceptance acceptance = acceptance_.load();
  if (acceptance == Acceptance::None) return false;
  // Only the first picture after the FirstOnly order is taken.
  if (acceptance == Acceptance::FirstOnly &&
      !acceptance_.compare_exchange_strong(acceptance, Acceptance::None))
    return false;
  const std::lock_guard lock(mutex_);
  if (shown_ != nullptr && SamePicture(*shown_, *buffer)) return false;
  shown_ = buffer;
  return true;
}

void VideoFrames::Unlock(void* picture) {
  const std::lock_guard lock(mutex_);
  if (auto* buffer = static_cast<Buffer*>(picture)) buffer->drawing = false;
}

QImage VideoFrames::Shown() const {
  const std::lock_guard lock(mutex_);
  if (shown_ == nullptr) return {};
  const QImage picture(shown_->pixels.data(), static_cast<int>(shown_->width),
                       static_cast<int>(shown_->height), static_cast<int>(shown_->width) * 4,
                       QImage::Format_RGB32);
  return picture.copy();
}

void VideoFrames::Clear() {
  const std::lock_guard lock(mutex_);
  shown_ = nullptr;
}

}  // namespace orv::video
