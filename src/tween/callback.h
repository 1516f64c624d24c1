/*
 * Stores a callable of any suitable type behind one signature. Its real type is known only while
 * it is being stored; from then on a table of functions made for that type does the calling,
 * moving and destroying. A null ops_ means empty, and a call needs a non-empty object, so callers
 * test it as a bool first.
 */
#pragma once
// A move-only callable like std::function that keeps small callables (a few references and
// values, such as a weak handle and two rotations) inside itself instead of on the heap:
// tweens are made every frame.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace tween {

template <class Signature, std::size_t Capacity = 64>
class Callback;

template <class R, class... Args, std::size_t Capacity>
class Callback<R(Args...), Capacity> {
 public:
  Callback() = default;
  // Assigning nullptr also comes through here: it cannot be called, so the assignment template
  // drops out and an empty temporary is moved in.
  Callback(std::nullptr_t) {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback> &&
                                              std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
  Callback(F&& f) {  // NOLINT: converts like std::function
    Emplace(std::forward<F>(f));
  }
  Callback(Callback&& o) noexcept { MoveFrom(o); }
  Callback& operator=(Callback&& o) noexcept {
    if (this != &o) {
      Reset();
      MoveFrom(o);
    }
    return *this;
  }
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback> &&
                                              std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
  Callback& operator=(F&& f) {
    Reset();
    Emplace(std::forward<F>(f));
    return *this;
  }
  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;
  ~Callback() { Reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  R operator()(Args... args) const { return ops_->call(target(), std::forward<Args>(args)...); }

 private:
  struct Ops {
    R (*call)(void*, Args&&...);
    void (*move)(void* from, void* to);  // move-constructs at `to`, destroys `from`
    void (*destroy)(void*);
    bool inlined;
  };
  // Moving has to be nothrow because MoveFrom is noexcept. With the default Capacity, 64 bytes of
  // captures stay inside and 72 go to the heap.
  template <class F>
  static constexpr bool kInline =
      sizeof(F) <= Capacity &&
      alignof(F) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<F>;

  template <class F>
  static const Ops* OpsFor() {
    static const Ops ops = {[](void* p, Args&&... args) -> R {
                              return (*static_cast<F*>(p))(std::forward<Args>(args)...);
                            },
                            [](void* from, void* to) {
                              ::new (to) F(std::move(*static_cast<F*>(from)));
                              static_cast<F*>(from)->~F();
                            },
                            [](void* p) {
                              if constexpr (kInline<F>)
                                static_cast<F*>(p)->~F();
                              else
                                delete static_cast<F*>(p);
                            },
                            kInline<F>};
    return &ops;
  }

  template <class F>
  void Emplace(F&& f) {
    using D = std::decay_t<F>;
    // A null function or member pointer leaves the callback empty, so the bool test reports it.
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D>) {
      if (!f) return;
    }
    if constexpr (kInline<D>)
      ::new (static_cast<void*>(storage_)) D(std::forward<F>(f));
    else
      heap_ = new D(std::forward<F>(f));
    // Set last: if the construction above throws, ops_ is still null and Reset has nothing to
    // destroy.
    ops_ = OpsFor<D>();
  }
  void* target() const { return ops_->inlined ? const_cast<unsigned char*>(storage_) : heap_; }
  // Expects this object to be empty, as it overwrites ops_ without destroying anything. An inline
  // callable is rebuilt here, while a heap one only changes owner; clearing the source then
  // prevents a second destroy.
  void MoveFrom(Callback& o) noexcept {
    ops_ = o.ops_;
    if (!ops_) return;
    if (ops_->inlined)
      ops_->move(o.storage_, storage_);
    else
      heap_ = o.heap_;
    o.ops_ = nullptr;
    o.heap_ = nullptr;
  }
  void Reset() {
    if (!ops_) return;
    ops_->destroy(target());
    ops_ = nullptr;
    heap_ = nullptr;
  }

  alignas(std::max_align_t) unsigned char storage_[Capacity];
  void* heap_ = nullptr;
  const Ops* ops_ = nullptr;
};

}  // namespace tween
