#pragma once
// Game events: subscribers are called synchronously, in subscription order. Subscriptions are
// never removed; they end with the scene that owns the event. A subscriber tied to a component
// is skipped once that component is gone.
#include <functional>
#include <memory>
#include <vector>

#include "engine/ref.h"

namespace engine {

template <class... Args>
class EventOf {
 public:
  void AddListener(std::function<void(Args...)> fn) {
    listeners_.push_back({{}, false, std::move(fn)});
  }
  void AddListener(const Lifetime& owner, std::function<void(Args...)> fn) {
    listeners_.push_back({owner.Token(), true, std::move(fn)});
  }
  void Invoke(Args... args) {
    // Listeners added while invoking are not called this time.
    std::size_t n = listeners_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (listeners_[i].owned && listeners_[i].owner.expired()) continue;
      auto fn = listeners_[i].fn;
      fn(args...);
    }
  }
  std::size_t listenerCount() const { return listeners_.size(); }

 private:
  struct Listener {
    std::weak_ptr<char> owner;
    bool owned;
    std::function<void(Args...)> fn;
  };
  std::vector<Listener> listeners_;
};

using GameEvent = EventOf<>;
using BoolEvent = EventOf<bool>;

}  // namespace engine
