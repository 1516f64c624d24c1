#pragma once
// Weak references to scene objects and components: a Ref reads as empty once its target has
// been destroyed (deferred destroy at the end of the frame, or the scene reload), instead of
// dangling.
#include <cstddef>
#include <memory>

#include "engine/pool.h"

namespace engine {

// Base of everything a Ref can point at. The token dies with the object. Objects, components
// and tokens live in the pool: a race makes and drops them as it runs.
class Lifetime {
 public:
  Lifetime() : token_(std::allocate_shared<char>(PoolAllocator<char>(), 0)) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  virtual ~Lifetime() = default;
  std::weak_ptr<char> Token() const { return token_; }
  static void* operator new(std::size_t size) { return PoolAllocate(size); }
  static void operator delete(void* p, std::size_t size) noexcept { PoolFree(p, size); }

 private:
  std::shared_ptr<char> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : ptr_(target) {
    if (target) token_ = static_cast<const Lifetime*>(target)->Token();
  }
  template <class U>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const { return ptr_ && !token_.expired() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    ptr_ = nullptr;
    token_.reset();
  }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<char> token_;
};

}  // namespace engine
