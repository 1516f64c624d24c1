#pragma once
// A scene: its objects, the routines and tweens of its components, and the systems (physics)
// that live as long as it does.
//
// One frame, in this order (Step):
//   1. physics step: systems integrate bodies and report trigger entries;
//   2. first-frame callbacks (Start) of active components that have not had one, including
//      components that these callbacks create;
//   3. frame updates (Update) of active, started components that existed when the step began;
//   4. routines resume;
//   5. tweens advance;
//   6. late frame updates (LateUpdate);
//   7. deferred and delayed destroys.
// Steps 2, 3 and 6 walk the components by their type's execution order (lower first), then in
// creation order (see Component::ExecutionOrderOf).
// Input is sampled by the runtime before step 1. A component created during a frame therefore
// gets its Start before its first Update, at the next frame at the latest.
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/game_object.h"
#include "engine/pool.h"
#include "engine/routine.h"
#include "engine/template.h"
#include "tween/tween.h"

namespace engine {

class Runtime;
class Camera;

// Per-scene subsystem (physics). Created on first use, destroyed after the scene's objects.
class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  virtual void PhysicsStep(float /*dt*/) {}
};

class Scene {
 public:
  explicit Scene(Runtime& runtime);
  Scene(const Scene&) = delete;
  ~Scene();

  Runtime& runtime() const { return runtime_; }
  // This scene's number among its runtime's scenes (from 1): what a reader of the scene keys
  // its state on, where the scene's address may come back after a reload.
  std::uint64_t serial() const { return serial_; }
  RoutineScheduler& routines() { return routines_; }
  // Grows whenever something may have come alive: a component enabled, an object activated or
  // given a new parent. Whoever passes over what is not live compares it.
  std::uint64_t livenessVersion() const { return livenessVersion_; }
  // Grows whenever a component comes or goes: what a reader keeping facts about the scene's
  // components compares, where a new component can take a gone one's address.
  std::uint64_t componentsGeneration() const { return componentsGeneration_; }
  void NoteLivenessChange() { ++livenessVersion_; }
  tween::Runner& tweens() { return tweens_; }

  GameObject& CreateObject(std::string name, Transform* parent = nullptr);
  // Spawns a copy of the template at its own pose, or at the given world pose, under `parent`.
  GameObject& Spawn(const Template& t, Transform* parent = nullptr);
  GameObject& Spawn(const Template& t, Vec3 position, Quat rotation, Transform* parent = nullptr);
  // Deferred to the end of the frame (or the first frame end after `delay` seconds).
  void Destroy(GameObject& object, float delay = 0);

  // The first (in creation order) active component of type T; inactive ones when asked.
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (Component* c : OfType<T>())
      if (includeInactive || c->isActiveAndEnabled()) return static_cast<T*>(c);
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (Component* c : OfType<T>())
      if (includeInactive || c->isActiveAndEnabled()) out.push_back(static_cast<T*>(c));
    return out;
  }
  // The same into `out` (cleared first), so that a caller keeping its buffer allocates nothing.
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
    out.clear();
    for (Component* c : OfType<T>())
      if (includeInactive || c->isActiveAndEnabled()) out.push_back(static_cast<T*>(c));
  }
  GameObject* FindWithTag(const std::string& tag) const;
  std::vector<GameObject*> FindAllWithTag(const std::string& tag) const;
  GameObject* Find(const std::string& name) const;
  // The first active camera tagged "MainCamera".
  Camera* mainCamera() const;

  // Systems are looked up on every query: each type has a small number of its own, an index
  // into the scene's table.
  template <class S>
  S& System() {
    const std::size_t k = SystemIndex<S>();
    if (k < systemsByIndex_.size() && systemsByIndex_[k])
      return static_cast<S&>(*systemsByIndex_[k]);
    auto s = std::make_unique<S>(*this);
    S& ref = *s;
    systems_.emplace(std::type_index(typeid(S)), std::move(s));
    systemOrder_.push_back(&ref);
    if (systemsByIndex_.size() <= k) systemsByIndex_.resize(k + 1, nullptr);
    systemsByIndex_[k] = &ref;
    return ref;
  }
  template <class S>
  S* FindSystem() const {
    const std::size_t k = SystemIndex<S>();
    return k < systemsByIndex_.size() ? static_cast<S*>(systemsByIndex_[k]) : nullptr;
  }

  void Step();
  // A component with nothing to do for a while (a car asleep far from every rider) leaves the
  // frame update walk, and comes back to its own place in it: a paused one costs the walk one
  // empty slot. Resumed before its place in a running walk, it is updated in that walk.
  void PauseUpdate(Component& c);
  void ResumeUpdate(Component& c);
  // Whether this frame's update walk is yet to reach `c`'s place (true before the walk starts,
  // false once it has ended).
  bool UpdateDue(const Component& c) const;

  std::size_t objectCount() const { return objects_.size(); }
  std::size_t componentCount() const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

  // While a batch is open, creation callbacks of the components it adds wait until it closes:
  // a spawn runs them once its whole hierarchy and settings are in place. Batches nest; each
  // runs the callbacks of its own components.
  void BeginCreationBatch();
  void EndCreationBatch();

 private:
  friend class GameObject;
  friend class Component;
  void Register(Component& c);
  void Unregister(Component& c);
  void RunCreate(Component& c);
  void DestroyNow(GameObject& object);
  // Every component that is a T, in creation order; cached until components come or go.
  template <class T>
  const PoolVector<Component*>& OfType() const {
    TypeList& list = typeCache_[std::type_index(typeid(T))];
    if (list.generation != componentsGeneration_) {
      list.items.clear();
      for (Component* c : components_)
        if (c && dynamic_cast<T*>(c)) list.items.push_back(c);
      list.generation = componentsGeneration_;
    }
    return list.items;
  }
  // A type first searched for mid-race (the riders, when a car leaves the road) takes its list
  // and its entry from the pool.
  struct TypeList {
    std::uint64_t generation = UINT64_MAX;
    PoolVector<Component*> items;
  };
  mutable std::unordered_map<std::type_index, TypeList, std::hash<std::type_index>,
                             std::equal_to<std::type_index>,
                             PoolAllocator<std::pair<const std::type_index, TypeList>>>
      typeCache_;
  std::uint64_t componentsGeneration_ = 0;
  void FlushDestroys();
  void Compact();

  Runtime& runtime_;
  std::uint64_t serial_;
  std::uint64_t livenessVersion_ = 0;
  RoutineScheduler routines_;
  tween::Runner tweens_;
  std::unordered_map<std::type_index, std::unique_ptr<SceneSystem>> systems_;
  std::vector<SceneSystem*> systemOrder_;
  std::vector<SceneSystem*> systemsByIndex_;
  static std::size_t NextSystemIndex();
  template <class S>
  static std::size_t SystemIndex() {
    static const std::size_t index = NextSystemIndex();
    return index;
  }
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> components_;       // creation order; null once destroyed
  std::vector<Component*> frameComponents_;  // those with a frame callback, same order
  // frameComponents_ by execution order; rebuilt before a walk when components came or went.
  std::vector<Component*> walk_;
  // Its parts, in its order: the components not started yet, those with a frame update, those
  // with a late update. Each pass of a frame walks only its part.
  std::vector<Component*> startWalk_, updateWalk_, lateWalk_;
  bool walkDirty_ = false;
  std::size_t walkedTo_ = 0;  // the update walk's place this frame (past the end once done)
  void RebuildWalk();
  std::vector<std::vector<Component*>> pendingCreate_;  // one list per open batch
  // Lists of closed batches and of flushed destroys, kept so that spawning mid-race reuses them.
  std::vector<std::vector<Component*>> spareBatches_;
  std::vector<Ref<GameObject>> pendingDestroy_;
  std::vector<Ref<GameObject>> spareDestroy_;
  struct Delayed {
    double time;
    Ref<GameObject> object;
  };
  std::vector<Delayed> delayedDestroy_;
  bool holesInComponents_ = false;
  bool tearingDown_ = false;
};

}  // namespace engine
