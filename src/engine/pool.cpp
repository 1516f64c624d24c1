#include "engine/pool.h"

#include <algorithm>
#include <new>

namespace engine {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif
constexpr std::size_t kGrain = 64;
constexpr std::size_t kLargest = 4096;
// A size class's first region holds kFirstRegion bytes (enough for the thousands of objects,
// components and short routines a big race keeps alive at once, so a race's steady state never
// grows a pool); each further region doubles the class. Regions are carved as blocks are asked
// for, so memory that no block ever used is never touched.
constexpr std::size_t kFirstRegion = 512 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct SizeClass {
  FreeBlock* free = nullptr;
  unsigned char* cursor = nullptr;  // the current region's blocks not yet handed out
  unsigned char* end = nullptr;
  std::size_t regionBytes = 0;  // the last region's size
};

SizeClass& ClassOf(std::size_t size) {
  static SizeClass classes[kLargest / kGrain + 1] = {};
  return classes[(size + kGrain - 1) / kGrain];
}

}  // namespace

void* PoolAllocate(std::size_t size) {
  if (!kPooled || size > kLargest) return ::operator new(size);
  SizeClass& c = ClassOf(size);
  if (FreeBlock* f = c.free) {
    c.free = f->next;
    return f;
  }
  const std::size_t rounded = std::max<std::size_t>(kGrain, (size + kGrain - 1) / kGrain * kGrain);
  if (static_cast<std::size_t>(c.end - c.cursor) < rounded) {
    // Any blocks left in the old region are too few for one block: they stay unused.
    c.regionBytes = c.regionBytes ? 2 * c.regionBytes : std::max(kFirstRegion, rounded);
    c.regionBytes = c.regionBytes / rounded * rounded;
    c.cursor = static_cast<unsigned char*>(::operator new(c.regionBytes));
    c.end = c.cursor + c.regionBytes;
  }
  void* f = c.cursor;
  c.cursor += rounded;
  return f;
}

void PoolFree(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (!kPooled || size > kLargest) {
    ::operator delete(block);
    return;
  }
  SizeClass& c = ClassOf(size);
  auto* f = static_cast<FreeBlock*>(block);
  f->next = c.free;
  c.free = f;
}

}  // namespace engine
