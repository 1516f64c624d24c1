#pragma once
// A stack for tree walks: the first N entries live inline (a walk of any tree a race builds
// stays there and allocates nothing), deeper ones spill to the heap instead of being dropped.
#include <array>
#include <cstddef>
#include <vector>

namespace engine {

template <class T, std::size_t N>
class SmallStack {
 public:
  void push(const T& v) {
    if (size_ < N) [[likely]]
      inline_[size_] = v;
    else
      Spill(v);
    ++size_;
  }
  T pop() {
    --size_;
    if (size_ < N) return inline_[size_];
    T v = spill_.back();
    spill_.pop_back();
    return v;
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

 private:
  // Out of line, so that push stays small enough to inline into the walks' loops (the
  // WebAssembly build left it a call while the vector's growth sat inside it).
  [[gnu::noinline]] void Spill(const T& v) { spill_.push_back(v); }

  std::array<T, N> inline_;
  std::vector<T> spill_;
  std::size_t size_ = 0;
};

}  // namespace engine
