#pragma once
// Small blocks for what a scene makes and drops while it runs: objects, components, their
// handles and short lists, routine frames. Blocks up to a few kilobytes come from free lists by
// size class, refilled from large regions, so a race that spawns a spark or adds a body to a
// fallen rider reuses memory instead of asking the heap. One thread, like the game core. Under
// AddressSanitizer every block is a heap one, so a use after free is still caught.
#include <cstddef>
#include <vector>

namespace engine {

void* PoolAllocate(std::size_t size);
void PoolFree(void* block, std::size_t size) noexcept;

template <class T>
struct PoolAllocator {
  static_assert(alignof(T) <= alignof(std::max_align_t), "pool blocks are max_align_t aligned");
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(PoolAllocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { PoolFree(p, n * sizeof(T)); }
  friend bool operator==(const PoolAllocator&, const PoolAllocator&) { return true; }
};

template <class T>
using PoolVector = std::vector<T, PoolAllocator<T>>;

}  // namespace engine
