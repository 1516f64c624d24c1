#pragma once
// Animation parameters of a model: triggers, flags and the root-motion switch. The renderer
// reads them; tests read what was fired.
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/pool.h"

namespace engine {

class Animator : public Component {
 public:
  // A model has a handful of parameters; room for them is made up front, so firing a trigger
  // mid-race (a kick, a fall) allocates nothing.
  Animator() { params_.reserve(8); }

  void SetTrigger(std::string_view name) {
    std::size_t i = Find(name);
    ++params_[i].count;
    last_ = static_cast<int>(i);
    OnTrigger(name);
  }
  void SetBool(std::string_view name, bool value) { params_[Find(name)].value = value; }
  bool GetBool(std::string_view name) const {
    const Param* p = Lookup(name);
    return p && p->value;
  }
  int TriggerCount(std::string_view name) const {
    const Param* p = Lookup(name);
    return p ? p->count : 0;
  }
  // The name of the trigger fired last, or null before any.
  const std::string* lastTrigger() const { return last_ < 0 ? nullptr : &params_[last_].name; }

  bool applyRootMotion = false;

 protected:
  // Animations that the engine plays itself start here.
  virtual void OnTrigger(std::string_view /*name*/) {}

 private:
  struct Param {
    std::string name;
    int count = 0;  // times fired as a trigger
    bool value = false;
  };
  const Param* Lookup(std::string_view name) const {
    for (const Param& p : params_)
      if (p.name == name) return &p;
    return nullptr;
  }
  std::size_t Find(std::string_view name) {
    for (std::size_t i = 0; i < params_.size(); ++i)
      if (params_[i].name == name) return i;
    params_.push_back({std::string(name), 0, false});
    return params_.size() - 1;
  }

  PoolVector<Param> params_;
  int last_ = -1;
};

}  // namespace engine
