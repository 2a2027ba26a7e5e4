#pragma once

// The attribute list of a node in one block of memory: its entries
// ("name=value", or a bare name) one after another, each after its length.
// A node without attributes has no block; a node read from a document gets
// its block in one allocation, however many entries it holds. Entries are
// handed out as views into the block, valid until the list changes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace orv {

class TXMLAttrBlock {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    explicit Iterator(const char* at) : at_(at) {}
    std::string_view operator*() const { return std::string_view(at_ + kLengthSize, Length(at_)); }
    Iterator& operator++() {
      at_ += kLengthSize + Length(at_);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    const char* at_ = nullptr;
  };

  TXMLAttrBlock() = default;
  TXMLAttrBlock(const TXMLAttrBlock& other);
  TXMLAttrBlock& operator=(const TXMLAttrBlock& other);
  TXMLAttrBlock(TXMLAttrBlock&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  TXMLAttrBlock& operator=(TXMLAttrBlock&& other) noexcept;
  ~TXMLAttrBlock() { Free(); }

  // False until the list is first made; an emptied list stays made.
  bool Exists() const { return block_ != nullptr; }
  size_t size() const { return block_ ? block_->count : 0; }
  bool empty() const { return size() == 0; }
  Iterator begin() const { return Iterator(Data()); }
  Iterator end() const { return Iterator(Data() + (block_ ? block_->used : 0)); }
  // The entry at Index (0 <= Index < size()).
  std::string_view operator[](size_t index) const;

  // Makes the list when missing.
  void Create() { ReserveBytes(0); }
  // Room for Count more entries of Text bytes in all.
  void Reserve(size_t count, size_t text) { ReserveBytes(count * kLengthSize + text); }
  void push_back(std::string_view entry);
  // Appends an entry of Size bytes and answers where its bytes go; the
  // caller fills them before anything else reads the list.
  char* AppendRoom(size_t size);
  void Replace(size_t index, std::string_view entry);
  // Removes every entry Remove answers true for; keeps the order of the rest.
  template <class Predicate>
  void EraseIf(Predicate remove) {
    if (!block_) return;
    char* out = Data();
    const char* const end = Data() + block_->used;
    uint32_t kept = 0;
    for (const char* at = Data(); at < end;) {
      const size_t step = kLengthSize + Length(at);
      if (!remove(std::string_view(at + kLengthSize, Length(at)))) {
        if (out != at) std::memmove(out, at, step);
        out += step;
        ++kept;
      }
      at += step;
    }
    block_->count = kept;
    block_->used = static_cast<uint32_t>(out - Data());
  }
  // Drops the entries and the list itself.
  void Reset() { Free(); }

 private:
  struct Header {
    uint32_t count;
    uint32_t used;      // bytes of entries after the header
    uint32_t capacity;  // bytes the block has room for after the header
  };
  static constexpr size_t kLengthSize = sizeof(uint32_t);

  static size_t Length(const char* at) {
    uint32_t length;
    std::memcpy(&length, at, kLengthSize);
    return length;
  }
  char* Data() const { return block_ ? reinterpret_cast<char*>(block_ + 1) : nullptr; }
  // Offset of the entry at Index in the data.
  size_t OffsetOf(size_t index) const;
  void ReserveBytes(size_t bytes);
  void Grow(size_t needed);
  void Free() noexcept;

  Header* block_ = nullptr;
};

}  // namespace orv
