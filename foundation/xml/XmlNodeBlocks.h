#pragma once

// Memory for nodes. Every node's memory starts with a small header that says
// where it came from: the general heap, or a run of equal blocks that one
// parse cut its plain nodes from. A run is handed back to the heap when its
// last node is freed, whichever tree and thread the nodes ended up in, so a
// parse costs one heap call per run instead of one per node, and freeing the
// tree costs one counter step per node.

#include <cstddef>

namespace orv {

struct TXMLNodeRun;

// The runs of one parse. Only blocks of one size (the base node's) are cut
// from them; the runs grow from a few blocks up to a fixed size, so a small
// document keeps little spare room alive.
class TXMLNodeBlocks {
 public:
  explicit TXMLNodeBlocks(size_t block_size);
  TXMLNodeBlocks(const TXMLNodeBlocks&) = delete;
  TXMLNodeBlocks& operator=(const TXMLNodeBlocks&) = delete;
  // The blocks already handed out stay valid; the rest of the current run is
  // given up.
  ~TXMLNodeBlocks();

  // Memory for an object of Size bytes: a block of a run when Size is the
  // block size, else memory of its own from the heap.
  void* Allocate(size_t size);

 private:
  void StartRun();
  void EndRun();

  size_t block_size_;
  size_t slot_size_;
  size_t next_run_blocks_;
  TXMLNodeRun* run_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// Memory of its own from the heap, with the header.
void* AllocateNodeMemory(size_t size);
// Frees memory from either allocation; nothing for nil.
void FreeNodeMemory(void* memory) noexcept;

}  // namespace orv
