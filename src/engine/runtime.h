#pragma once
// The runtime: what outlives a scene reload (time, random numbers, input, services, templates)
// and the scene currently loaded.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/input.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/services.h"
#include "engine/template.h"
#include "engine/time.h"
#include "engine/ui_input.h"

namespace engine {

class Runtime {
 public:
  Runtime(Services services, std::uint64_t seed);
  Runtime(const Runtime&) = delete;
  ~Runtime();

  // The builder of the first scene (scene index 0); LoadFirstScene and reloads use it.
  void SetSceneBuilder(std::function<void(Scene&)> builder) { builder_ = std::move(builder); }
  // Builds the first scene now, replacing any loaded one.
  void LoadFirstScene();
  // Reloads the first scene at the end of the current frame (at once between frames).
  void RequestReload();
  // One frame of dt seconds: input, the scene's frame order, then a pending reload.
  void Frame(float dt);

  Scene& scene() { return *scene_; }
  bool hasScene() const { return scene_ != nullptr; }
  Time& time() { return time_; }
  Random& random() { return random_; }
  Input& input() { return input_; }
  Services& services() { return services_; }
  int sceneLoads() const { return sceneLoads_; }
  // Numbers every scene made on this runtime, so that one is told from another even where a
  // reload's scene takes the memory of the scene before it.
  std::uint64_t NextSceneSerial() { return ++sceneSerial_; }

  void AddTemplate(TemplateRef t) { templates_[t->name] = std::move(t); }
  TemplateRef FindTemplate(const std::string& name) const;

  // The runtime whose scene is loaded: what the singleton accessors search. Set while a
  // runtime exists (the most recently made one).
  static Runtime* Current();

 private:
  Services services_;
  Time time_;
  Random random_;
  Input input_;
  ClickDispatcher clicks_;
  std::function<void(Scene&)> builder_;
  std::unique_ptr<Scene> scene_;
  std::map<std::string, TemplateRef> templates_;
  Runtime* previous_ = nullptr;
  bool inFrame_ = false;
  bool reloadRequested_ = false;
  int sceneLoads_ = 0;
  std::uint64_t sceneSerial_ = 0;
};

}  // namespace engine
