#include "foundation/xml/XmlNodeBlocks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace orv {

// A run's count of live blocks; while its parse still cuts blocks from it,
// the count also holds the blocks not yet handed out plus one for the parse.
struct TXMLNodeRun {
  std::atomic<int64_t> live;
};

namespace {

// Placed in front of every node's memory; keeps the node as aligned as the
// heap would.
struct alignas(std::max_align_t) BlockHeader {
  TXMLNodeRun* run;
};

constexpr size_t kHeaderSize = sizeof(BlockHeader);
constexpr size_t kFirstRunBlocks = 8;
// Runs stay well below the size the heap maps on its own.
constexpr size_t kMaxRunBlocks = 256;

size_t RunHeaderSize() {
  return (sizeof(TXMLNodeRun) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
         alignof(std::max_align_t);
}

void ReleaseBlocks(TXMLNodeRun* run, int64_t count) noexcept {
  if (run->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    run->~TXMLNodeRun();
    std::free(run);
  }
}

}  // namespace

TXMLNodeBlocks::TXMLNodeBlocks(size_t block_size)
    : block_size_(block_size),
      slot_size_((kHeaderSize + block_size + alignof(std::max_align_t) - 1) /
                 alignof(std::max_align_t) * alignof(std::max_align_t)),
      next_run_blocks_(kFirstRunBlocks) {}

TXMLNodeBlocks::~TXMLNodeBlocks() {
  EndRun();
}

void TXMLNodeBlocks::StartRun() {
  EndRun();
  const size_t blocks = next_run_blocks_;
  void* memory = std::malloc(RunHeaderSize() + blocks * slot_size_);
  if (memory == nullptr) throw std::bad_alloc();
  run_ = new (memory) TXMLNodeRun{static_cast<int64_t>(blocks) + 1};
  next_ = static_cast<char*>(memory) + RunHeaderSize();
  end_ = next_ + blocks * slot_size_;
  next_run_blocks_ = std::min(blocks * 2, kMaxRunBlocks);
}

void TXMLNodeBlocks::EndRun() {
  if (run_ == nullptr) return;
  const auto unused = static_cast<int64_t>((end_ - next_) / static_cast<ptrdiff_t>(slot_size_));
  ReleaseBlocks(run_, unused + 1);
  run_ = nullptr;
  next_ = end_ = nullptr;
}

void* TXMLNodeBlocks::Allocate(size_t size) {
  if (size != block_size_) return AllocateNodeMemory(size);
  if (next_ == end_) StartRun();
  auto* header = new (next_) BlockHeader{run_};
  next_ += slot_size_;
  return header + 1;
}

void* AllocateNodeMemory(size_t size) {
  auto* header = new (::operator new(kHeaderSize + size)) BlockHeader{nullptr};
  return header + 1;
}

void FreeNodeMemory(void* memory) noexcept {
  if (memory == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(memory) - 1;
  if (header->run == nullptr) {
    ::operator delete(header);
  } else {
    ReleaseBlocks(header->run, 1);
  }
}

}  // namespace orv
