#pragma once
// Animation parameters of a model: triggers, flags and the root-motion switch. The renderer
// reads them; tests read what was fired.
#include <map>
#include <string>
#include <vector>

#include "engine/component.h"

namespace engine {

class Animator : public Component {
 public:
  void SetTrigger(const std::string& name) {
    firedTriggers.push_back(name);
    ++triggerCounts[name];
    OnTrigger(name);
  }
  void SetBool(const std::string& name, bool value) { bools[name] = value; }
  bool GetBool(const std::string& name) const {
    auto it = bools.find(name);
    return it != bools.end() && it->second;
  }
  int TriggerCount(const std::string& name) const {
    auto it = triggerCounts.find(name);
    return it == triggerCounts.end() ? 0 : it->second;
  }
  const std::string* lastTrigger() const {
    return firedTriggers.empty() ? nullptr : &firedTriggers.back();
  }

  bool applyRootMotion = false;
  std::vector<std::string> firedTriggers;
  std::map<std::string, int> triggerCounts;
  std::map<std::string, bool> bools;

 protected:
  // Animations that the engine plays itself start here.
  virtual void OnTrigger(const std::string& /*name*/) {}
};

}  // namespace engine
