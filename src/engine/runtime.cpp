/*
 * Steps the loaded scene frame by frame and rebuilds it on reload. Clicks are dispatched before
 * the scene steps. A reload requested during either waits in a flag until both return.
 */
#include "engine/runtime.h"

namespace engine {

namespace {
Runtime* gCurrent = nullptr;
}

Runtime::Runtime(Services services, std::uint64_t seed)
    : services_(services), random_(seed), previous_(gCurrent) {
  gCurrent = this;
}

Runtime::~Runtime() {
  // Explicit because templates_, declared after scene_, would otherwise be destroyed first.
  scene_.reset();
  if (gCurrent == this) gCurrent = previous_;
}

Runtime* Runtime::Current() {
  return gCurrent;
}

void Runtime::LoadFirstScene() {
  // Assignment alone would construct the new scene while the old one still existed.
  scene_.reset();
  scene_ = std::make_unique<Scene>(*this);
  ++sceneLoads_;
  if (builder_) {
    scene_->BeginCreationBatch();
    builder_(*scene_);
    scene_->EndCreationBatch();
  }
}

void Runtime::RequestReload() {
  if (inFrame_) {
    reloadRequested_ = true;
  } else {
    LoadFirstScene();
  }
}

void Runtime::Frame(float dt) {
  time_.Advance(dt);
  input_.BeginFrame();
  if (!scene_) LoadFirstScene();
  inFrame_ = true;
  clicks_.Dispatch(*scene_, input_);
  scene_->Step();
  inFrame_ = false;
  // Step has returned, so no running scene code loses its scene.
  if (reloadRequested_) {
    reloadRequested_ = false;
    LoadFirstScene();
  }
}

TemplateRef Runtime::FindTemplate(const std::string& name) const {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : it->second;
}

}  // namespace engine
