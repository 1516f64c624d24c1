#pragma once
// The singleton accessor shared by the game's one-per-scene components: return the remembered
// live instance; otherwise search the loaded scene for an active one, or make a new object named
// after the class with the component; remember it; then run the class's Init step if it has
// one. Destroyed instances (a scene reload) count as absent.
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace engine {

template <class T>
class Singleton {
 public:
  static T& Instance() {
    Scene& scene = Runtime::Current()->scene();
    // Live, and of the loaded scene (a test may keep another runtime alive).
    if (T* live = instance_.get(); live && &live->scene() == &scene) return *live;
    T* found = scene.template FindObjectOfType<T>();
    if (!found) {
      GameObject& object = scene.CreateObject(T::kSingletonName);
      found = &object.template AddComponent<T>();
    }
    instance_ = Ref<T>(found);
    if constexpr (T::kSingletonHasInit) found->SingletonInit();
    return *found;
  }
  static bool HasLiveInstance() { return instance_.get() != nullptr; }

 protected:
  static constexpr bool kSingletonHasInit = false;

 private:
  static inline Ref<T> instance_;
};

}  // namespace engine
