/*
 * Ties an object's components to its scene and caches whether the object is active or live under
 * its ancestors. Queries fill the cache from the parents down, while a change of state clears it
 * for the subtree, so the next query works it out again.
 */
#include "engine/game_object.h"

#include "engine/scene.h"

namespace engine {

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(scene), name_(std::move(name)), transform_(*this) {
}

GameObject::~GameObject() {
  // Components go first, newest first, while the object is still whole.
  while (!components_.empty()) {
    scene_.Unregister(*components_.back());
    components_.pop_back();
  }
}

void GameObject::LearnHierarchy() const {
  const Transform* up = transform_.parent();
  // Asking the parent makes it learn its own state first, up to the top. A known object therefore
  // has only known ancestors, which lets ForgetHierarchy stop at an unknown one.
  const bool activeAbove = !up || up->gameObject().activeInHierarchy();
  const bool liveAbove = !up || up->gameObject().liveInHierarchy();
  activeInHierarchy_ = active_ && activeAbove;
  liveInHierarchy_ = active_ && !pendingDestroy_ && liveAbove;
  hierarchyKnown_ = true;
}

void GameObject::ForgetHierarchy() {
  if (!hierarchyKnown_) return;
  hierarchyKnown_ = false;
  for (Transform* child : transform_.children()) child->gameObject().ForgetHierarchy();
}

void GameObject::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  ForgetHierarchy();
  if (!active) StopRoutinesInHierarchy();
  if (active) scene_.NoteLivenessChange();
}

void GameObject::StopRoutinesInHierarchy() {
  for (auto& c : components_) scene_.routines().StopAll(c.get());
  for (Transform* child : transform_.children()) child->gameObject().StopRoutinesInHierarchy();
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  // Owner and transform are set before Register, so the scene receives a component that can
  // already reach its object.
  c->owner_ = this;
  c->transform_ = &transform_;
  Component& ref = *c;
  components_.push_back(std::move(c));
  scene_.Register(ref);
}

GameObject* GameObject::FindChild(const std::string& name) const {
  for (Transform* child : transform_.children()) {
    if (child->gameObject().name() == name) return &child->gameObject();
    if (GameObject* g = child->gameObject().FindChild(name)) return g;
  }
  return nullptr;
}

}  // namespace engine
