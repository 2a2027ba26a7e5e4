/*
 * Implements the text helpers of the stream base class and a stream kept in one string. The
 * helpers work through the virtual Read, Write, Size and Seek, so a subclass gets them for free.
 * In the memory stream those calls share one position, which Seek may put past the end: reading
 * there yields nothing, and writing there first fills the gap with zeros.
 */
#include "foundation/Streams.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orv {

bool TStream::WriteText(std::string_view text) {
  if (text.empty()) return true;
  const auto size = static_cast<int64_t>(text.size());
  return Write(text.data(), size) == size;
}

std::string TStream::ReadText(int64_t count) {
  const int64_t left = std::max<int64_t>(0, Size() - Position());
  // Capping at what is left keeps the buffer allocated below from exceeding the stream's remaining
  // bytes.
  if (count < 0 || count > left) count = left;
  std::string result(static_cast<size_t>(count), '\0');
  const int64_t got = count > 0 ? Read(result.data(), count) : 0;
  result.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
  return result;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t left = Size() - position_;
  if (count <= 0 || left <= 0) return 0;
  const int64_t n = std::min(count, left);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = position_ + count;
  if (position_ == Size()) {
    // Appending, the usual case: one copy, no zero fill first.
    data_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    position_ = end;
    return count;
  }
  // With 4 bytes held and the position at 6, writing 3 bytes grows the data to 9 and leaves bytes
  // 4 and 5 zero.
  if (end > Size()) data_.resize(static_cast<size_t>(end), '\0');
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

std::string TMemoryStream::TakeBytes() {
  position_ = 0;
  return std::exchange(data_, {});
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = Size();
  const int64_t target = base + offset;
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

bool TMemoryStream::SetSize(int64_t size) {
  if (size < 0) return false;
  data_.resize(static_cast<size_t>(size), '\0');
  // Shrinking pulls the position back to the new end; growing leaves it alone.
  position_ = std::min(position_, size);
  return true;
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

}  // namespace orv
