#pragma once
// Scene objects: a name, a tag, a layer, an active flag, a transform and components.
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/pool.h"
#include "engine/ref.h"
#include "engine/transform.h"

namespace engine {

class Scene;

class GameObject : public Lifetime {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  std::string tag = "Untagged";
  int layer = 0;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene& scene() const { return scene_; }

  bool activeSelf() const { return active_; }
  // Read for every component every frame and every collider every query: kept, and forgotten
  // for the whole subtree when an object below the top is shown, hidden, destroyed or moved to
  // another parent.
  bool activeInHierarchy() const {
    if (!hierarchyKnown_) LearnHierarchy();
    return activeInHierarchy_;
  }
  // Active and not being destroyed, it and every ancestor.
  bool liveInHierarchy() const {
    if (!hierarchyKnown_) LearnHierarchy();
    return liveInHierarchy_;
  }
  // Hiding stops the updates and every routine of the object's components and its children's.
  void SetActive(bool active);
  bool pendingDestroy() const { return pendingDestroy_; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    c->callbacks_ = Component::CallbacksOf<T>();
    c->executionOrder_ = Component::ExecutionOrderOf<T>();
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first; inactive ones only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children())
      if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Transform* child : transform_.children())
      child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
  }
  const PoolVector<std::unique_ptr<Component>>& components() const { return components_; }
  // Finds a descendant by name (depth first), or null.
  GameObject* FindChild(const std::string& name) const;

 private:
  friend class Scene;
  friend class Transform;
  void Attach(std::unique_ptr<Component> c);
  void StopRoutinesInHierarchy();
  void LearnHierarchy() const;
  // Forgets what it knew of its ancestors, here and below (whatever knows has an ancestor
  // that knows, so the walk stops where nothing is known).
  void ForgetHierarchy();

  Scene& scene_;
  std::string name_;
  Transform transform_;
  bool active_ = true;
  bool pendingDestroy_ = false;
  mutable bool hierarchyKnown_ = false;
  mutable bool activeInHierarchy_ = true;
  mutable bool liveInHierarchy_ = true;
  PoolVector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
