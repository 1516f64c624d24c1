#pragma once
// Object templates: named builders that make a fresh object hierarchy each time they are
// spawned (no cloning of live objects).
#include <functional>
#include <memory>
#include <string>

#include "engine/math.h"

namespace engine {

class GameObject;

struct Template {
  std::string name;
  Vec3 position{0};  // the template's own pose, used by a plain spawn
  Quat rotation{1, 0, 0, 0};
  // Fills the freshly made root (named after the template): children, components, settings.
  std::function<void(GameObject& root)> build;
};

using TemplateRef = std::shared_ptr<const Template>;

}  // namespace engine
