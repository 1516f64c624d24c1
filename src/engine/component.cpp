/*
 * Links a component to its scene and runtime through the owning object, and ends its routines with
 * it.
 */
#include "engine/component.h"

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace engine {

Component::~Component() {
  if (owner_) owner_->scene().routines().StopAll(this);
}

// Needs an owner, as do the accessors below that build on it; owner_ is not tested here.
Scene& Component::scene() const {
  return owner_->scene();
}
Runtime& Component::runtime() const {
  return owner_->scene().runtime();
}
const Time& Component::time() const {
  return runtime().time();
}
Random& Component::random() const {
  return runtime().random();
}
Input& Component::input() const {
  return runtime().input();
}
Services& Component::services() const {
  return runtime().services();
}

void Component::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  // Only switching on is announced to the scene; switching off just clears the flag.
  if (on && owner_) owner_->scene().NoteLivenessChange();
}

bool Component::isActiveAndEnabled() const {
  // The owner is tested before its state is read, so an unattached component counts as inactive.
  return enabled_ && owner_ && !owner_->pendingDestroy() && owner_->activeInHierarchy();
}

void Component::StartRoutine(Routine routine) {
  scene().routines().Start(this, std::move(routine));
}

void Component::StopAllRoutines() {
  scene().routines().StopAll(this);
}

}  // namespace engine
