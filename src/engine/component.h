#pragma once
// Components: behaviour attached to a scene object, called by the scene in the frame order
// (see scene.h). Creation runs inside AddComponent or the template spawn that adds it.
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {

class GameObject;
class Transform;
class Scene;
class Runtime;
class Random;
class Component;
class Input;
struct Time;
struct Services;

// A contact of a character controller during its move.
struct ControllerHit {
  Component* collider = nullptr;  // the touched collider (a physics collider component)
  Vec3 point{0};
  Vec3 normal{0};
  Vec3 moveDirection{0};
  float moveLength = 0;
};

class Component : public Lifetime {
 public:
  Component() = default;
  ~Component() override;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const { return *transform_; }  // its object's, kept at attach
  Scene& scene() const;
  Runtime& runtime() const;
  const Time& time() const;
  Random& random() const;
  Input& input() const;
  Services& services() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }

  // Which frame callbacks a component type overrides; the scene only walks those that have one.
  enum Callback : std::uint8_t { kStart = 1, kUpdate = 2, kLateUpdate = 4 };
  template <class T>
  static constexpr std::uint8_t CallbacksOf() {
    using Fn = void (Component::*)();
    std::uint8_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::Start), Fn>) m |= kStart;
    if constexpr (!std::is_same_v<decltype(&T::Update), Fn>) m |= kUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), Fn>) m |= kLateUpdate;
    return m;
  }

  // Where a component type runs among the others in each callback walk (Start, Update,
  // LateUpdate): lower first, equal orders in creation order. A type sets it with
  // `static constexpr int kExecutionOrder`; without one it is 0.
  template <class T>
  static constexpr int ExecutionOrderOf() {
    if constexpr (requires { T::kExecutionOrder; }) {
      return T::kExecutionOrder;
    } else {
      return 0;
    }
  }
  int executionOrder() const { return executionOrder_; }

  // Routines owned by this component.
  void StartRoutine(Routine routine);
  void StopAllRoutines();

  // Callbacks, in the order the scene makes them.
  virtual void OnCreate() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  // Physics: a controller of this object touched a collider during its move.
  virtual void OnControllerHit(const ControllerHit&) {}
  // Physics: one of this object's colliders entered a trigger, or a collider entered this
  // object's trigger; `other` is the other object's collider.
  virtual void OnTriggerEnter(Component& /*other*/) {}

  // What a system's components say they are, so that the system tells its own among an
  // object's components without a dynamic cast on every frame.
  enum Role : std::uint8_t { kNoRole = 0, kCollider = 1, kRigidbody = 2 };
  Role role() const { return role_; }

 protected:
  void SetRole(Role r) { role_ = r; }

 private:
  friend class GameObject;
  friend class Scene;
  GameObject* owner_ = nullptr;
  Transform* transform_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool created_ = false;
  bool updatePaused_ = false;  // out of the update walk (Scene::PauseUpdate)
  std::uint8_t callbacks_ = kStart | kUpdate | kLateUpdate;
  Role role_ = kNoRole;
  int executionOrder_ = 0;
  std::size_t sceneIndex_ = 0;
  std::size_t frameIndex_ = SIZE_MAX;  // place among the scene's components with callbacks
  std::size_t walkIndex_ = SIZE_MAX;   // place in the scene's ordered walk
  // Places in the walk's parts: those waiting for their first frame, those with a frame update,
  // those with a late one.
  std::size_t startIndex_ = SIZE_MAX;
  std::size_t updateIndex_ = SIZE_MAX;
  std::size_t lateIndex_ = SIZE_MAX;
};

}  // namespace engine
