/*
 * Stores attribute entries back to back behind a small header, each as a four-byte length followed
 * by its bytes. Appending and replacing go through ReserveBytes, which may move the block, so
 * pointers into it must be taken afterwards. Finding an entry by index walks all entries before
 * it; the iterator is the cheaper way through the whole list.
 */
#include "foundation/xml/XmlAttrBlock.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

namespace orv {

namespace {

constexpr size_t kMinCapacity = 24;
constexpr size_t kMaxBytes = std::numeric_limits<uint32_t>::max();

}  // namespace

TXMLAttrBlock::TXMLAttrBlock(const TXMLAttrBlock& other) {
  *this = other;
}

TXMLAttrBlock& TXMLAttrBlock::operator=(const TXMLAttrBlock& other) {
  if (this == &other) return *this;
  if (!other.block_) {
    Free();
    return *this;
  }
  // Emptied first, so ReserveBytes counts only the incoming bytes and reuses the block when they
  // fit.
  if (block_) block_->count = block_->used = 0;
  ReserveBytes(other.block_->used);
  std::memcpy(Data(), other.Data(), other.block_->used);
  block_->count = other.block_->count;
  block_->used = other.block_->used;
  return *this;
}

TXMLAttrBlock& TXMLAttrBlock::operator=(TXMLAttrBlock&& other) noexcept {
  if (this != &other) {
    Free();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

std::string_view TXMLAttrBlock::operator[](size_t index) const {
  const char* at = Data() + OffsetOf(index);
  return std::string_view(at + kLengthSize, Length(at));
}

// With entries of 3 and 5 bytes, index 2 lies at (4 + 3) + (4 + 5) = 16.
size_t TXMLAttrBlock::OffsetOf(size_t index) const {
  const char* const data = Data();
  size_t offset = 0;
  for (size_t i = 0; i < index; ++i) offset += kLengthSize + Length(data + offset);
  return offset;
}

void TXMLAttrBlock::ReserveBytes(size_t bytes) {
  const size_t used = block_ ? block_->used : 0;
  // Compared by subtraction, so the sum cannot overflow; the header's counters hold 32 bits.
  if (bytes > kMaxBytes - used) throw std::length_error("XML attributes too long");
  if (!block_ || used + bytes > block_->capacity) Grow(used + bytes);
}

void TXMLAttrBlock::Grow(size_t needed) {
  const size_t capacity = block_ ? block_->capacity : 0;
  // Grows by half to keep repeated appends cheap: a full block of 24 bytes goes to 36, or straight
  // to the needed size if that is larger.
  size_t grown = std::max(needed, std::max(kMinCapacity, capacity + capacity / 2));
  grown = std::min(grown, kMaxBytes);
  void* memory = std::realloc(block_, sizeof(Header) + grown);
  // block_ is still unchanged here, so the old list survives a failed allocation.
  if (memory == nullptr) throw std::bad_alloc();
  if (!block_) new (memory) Header{0, 0, 0};
  block_ = static_cast<Header*>(memory);
  block_->capacity = static_cast<uint32_t>(grown);
}

char* TXMLAttrBlock::AppendRoom(size_t size) {
  if (size > kMaxBytes - kLengthSize) throw std::length_error("XML attribute too long");
  const size_t step = kLengthSize + size;
  ReserveBytes(step);
  char* at = Data() + block_->used;
  const auto length = static_cast<uint32_t>(size);
  // Copied bytewise because an entry may start at an unaligned address.
  std::memcpy(at, &length, kLengthSize);
  block_->used += static_cast<uint32_t>(step);
  ++block_->count;
  return at + kLengthSize;
}

void TXMLAttrBlock::push_back(std::string_view entry) {
  char* out = AppendRoom(entry.size());
  if (!entry.empty()) std::memcpy(out, entry.data(), entry.size());
}

void TXMLAttrBlock::Replace(size_t index, std::string_view entry) {
  const size_t offset = OffsetOf(index);
  const size_t old_size = Length(Data() + offset);
  if (entry.size() != old_size) {
    // Reserved before the address is computed, since growing can move the block.
    if (entry.size() > old_size) ReserveBytes(entry.size() - old_size);
    char* at = Data() + offset;
    const size_t tail = offset + kLengthSize + old_size;
    // The later entries shift by the difference in size, 2 bytes up when 3 bytes become 5; memmove
    // is needed because the ranges can overlap.
    std::memmove(at + kLengthSize + entry.size(), Data() + tail, block_->used - tail);
    block_->used = static_cast<uint32_t>(block_->used - old_size + entry.size());
    const auto length = static_cast<uint32_t>(entry.size());
    std::memcpy(at, &length, kLengthSize);
  }
  if (!entry.empty()) std::memcpy(Data() + offset + kLengthSize, entry.data(), entry.size());
}

void TXMLAttrBlock::Free() noexcept {
  std::free(block_);
  block_ = nullptr;
}

}  // namespace orv
