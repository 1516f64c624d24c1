#include "engine/scene.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/runtime.h"

namespace engine {

Scene::Scene(Runtime& runtime)
    : runtime_(runtime), serial_(runtime.NextSceneSerial()), routines_(runtime.time()) {
  // Destroys asked for mid-race (a spark after a second) fill lists that are already there.
  pendingDestroy_.reserve(64);
  spareDestroy_.reserve(64);
  delayedDestroy_.reserve(64);
}

Scene::~Scene() {
  tearingDown_ = true;
  routines_.Clear();
  tweens_.Clear();
  // Unlink every transform first so that no object's teardown reaches a freed parent or child.
  for (auto& o : objects_) {
    o->transform_.parent_ = nullptr;
    o->transform_.children_.clear();
  }
  // Objects go before the systems, so a component's teardown can still look a system up.
  objects_.clear();
  systemsByIndex_.clear();
  systemOrder_.clear();
  systems_.clear();
}

std::size_t Scene::NextSystemIndex() {
  // One counter serves all scenes, so a system type has the same index in each of them, and a
  // scene's table holds null for types it has not created.
  static std::size_t next = 0;
  return next++;
}

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  GameObject& g = *objects_.back();
  if (parent) g.transform().SetParent(parent, false);
  return g;
}

GameObject& Scene::Spawn(const Template& t, Transform* parent) {
  return Spawn(t, t.position, t.rotation, parent);
}

GameObject& Scene::Spawn(const Template& t, Vec3 position, Quat rotation, Transform* parent) {
  BeginCreationBatch();
  GameObject& root = CreateObject(t.name);
  if (t.build) t.build(root);
  // The root has no parent yet, so this sets a world pose; SetParent then keeps it by passing
  // true.
  root.transform().SetPositionAndRotation(position, rotation);
  if (parent) root.transform().SetParent(parent, true);
  EndCreationBatch();
  return root;
}

void Scene::Destroy(GameObject& object, float delay) {
  if (delay > 0) {
    // Only the due time is noted: the object stays unmarked and can still be found until
    // FlushDestroys passes it back to Destroy.
    delayedDestroy_.push_back({runtime_.time().time + delay, Ref<GameObject>(&object)});
    return;
  }
  // A second request is ignored, so an object is queued once; the mark also hides it from the tag
  // and name searches before it is freed.
  if (object.pendingDestroy_) return;
  object.pendingDestroy_ = true;
  object.ForgetHierarchy();
  pendingDestroy_.push_back(Ref<GameObject>(&object));
}

GameObject* Scene::FindWithTag(const std::string& tag) const {
  for (auto& o : objects_)
    if (o->tag == tag && !o->pendingDestroy_ && o->activeInHierarchy()) return o.get();
  return nullptr;
}

std::vector<GameObject*> Scene::FindAllWithTag(const std::string& tag) const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (o->tag == tag && !o->pendingDestroy_ && o->activeInHierarchy()) out.push_back(o.get());
  return out;
}

GameObject* Scene::Find(const std::string& name) const {
  for (auto& o : objects_)
    if (o->name() == name && !o->pendingDestroy_ && o->activeInHierarchy()) return o.get();
  return nullptr;
}

Camera* Scene::mainCamera() const {
  // Walked in place: the renderer asks every frame, and a search's list would be allocated.
  for (Component* c : OfType<Camera>())
    if (c->isActiveAndEnabled() && c->gameObject().tag == "MainCamera")
      return static_cast<Camera*>(c);
  return nullptr;
}

std::size_t Scene::componentCount() const {
  return static_cast<std::size_t>(
      std::count_if(components_.begin(), components_.end(), [](Component* c) { return c; }));
}

void Scene::Register(Component& c) {
  // Makes every cached type list stale, so OfType refills it on its next use.
  ++componentsGeneration_;
  c.sceneIndex_ = components_.size();
  components_.push_back(&c);
  if (c.callbacks_ != 0) {
    c.frameIndex_ = frameComponents_.size();
    frameComponents_.push_back(&c);
    walkDirty_ = true;
  }
  // The innermost open batch takes the component; without one its OnCreate runs before Register
  // returns.
  if (!pendingCreate_.empty()) {
    pendingCreate_.back().push_back(&c);
  } else {
    RunCreate(c);
  }
}

void Scene::Unregister(Component& c) {
  ++componentsGeneration_;
  routines_.StopAll(&c);
  // A remembered index may be out of date, so the slot is blanked only if it still holds this
  // component. Writing null keeps the positions of loops that are running over these lists.
  if (c.sceneIndex_ < components_.size() && components_[c.sceneIndex_] == &c) {
    components_[c.sceneIndex_] = nullptr;
    holesInComponents_ = true;
  }
  if (c.frameIndex_ < frameComponents_.size() && frameComponents_[c.frameIndex_] == &c)
    frameComponents_[c.frameIndex_] = nullptr;
  if (c.walkIndex_ < walk_.size() && walk_[c.walkIndex_] == &c) walk_[c.walkIndex_] = nullptr;
  auto unlink = [&](std::vector<Component*>& part, std::size_t i) {
    if (i < part.size() && part[i] == &c) part[i] = nullptr;
  };
  unlink(startWalk_, c.startIndex_);
  unlink(updateWalk_, c.updateIndex_);
  unlink(lateWalk_, c.lateIndex_);
  for (auto& batch : pendingCreate_)
    batch.erase(std::remove(batch.begin(), batch.end(), &c), batch.end());
}

void Scene::RunCreate(Component& c) {
  if (c.created_) return;
  c.created_ = true;
  c.OnCreate();
}

void Scene::BeginCreationBatch() {
  if (spareBatches_.empty()) {
    pendingCreate_.emplace_back();
    return;
  }
  pendingCreate_.push_back(std::move(spareBatches_.back()));
  spareBatches_.pop_back();
}

void Scene::EndCreationBatch() {
  // The list is taken off the stack before callbacks run, so components they add cannot grow the
  // vector being walked; with an outer batch open, they join that one.
  std::vector<Component*> batch = std::move(pendingCreate_.back());
  pendingCreate_.pop_back();
  // A callback may destroy nothing before the frame ends, so the pointers stay valid; the
  // components that callbacks add run their own creation at once.
  for (Component* c : batch) RunCreate(*c);
  batch.clear();
  spareBatches_.push_back(std::move(batch));
}

void Scene::RebuildWalk() {
  walk_.clear();
  for (Component* c : frameComponents_)
    if (c) walk_.push_back(c);
  // In execution order, ties in creation order (the walk's order so far): a sort in place, where a
  // stable sort would ask the heap for a buffer each time a spawn mid-race changes the walk.
  std::sort(walk_.begin(), walk_.end(), [](const Component* a, const Component* b) {
    if (a->executionOrder_ != b->executionOrder_) return a->executionOrder_ < b->executionOrder_;
    return a->frameIndex_ < b->frameIndex_;
  });
  for (std::size_t i = 0; i < walk_.size(); ++i) walk_[i]->walkIndex_ = i;
  startWalk_.clear();
  updateWalk_.clear();
  lateWalk_.clear();
  for (Component* c : walk_) {
    if (!c->started_) {
      c->startIndex_ = startWalk_.size();
      startWalk_.push_back(c);
    }
    if (c->callbacks_ & Component::kUpdate) {
      c->updateIndex_ = updateWalk_.size();
      updateWalk_.push_back(c->updatePaused_ ? nullptr : c);  // its place, kept empty
    }
    if (c->callbacks_ & Component::kLateUpdate) {
      c->lateIndex_ = lateWalk_.size();
      lateWalk_.push_back(c);
    }
  }
  walkDirty_ = false;
}

void Scene::PauseUpdate(Component& c) {
  if (c.updatePaused_) return;
  c.updatePaused_ = true;
  if (c.updateIndex_ < updateWalk_.size() && updateWalk_[c.updateIndex_] == &c)
    updateWalk_[c.updateIndex_] = nullptr;
}

void Scene::ResumeUpdate(Component& c) {
  if (!c.updatePaused_) return;
  c.updatePaused_ = false;
  // Its place is the one the last rebuild gave it, if it was in that walk; a walk waiting to be
  // rebuilt puts it back itself.
  const bool inWalk = c.walkIndex_ < walk_.size() && walk_[c.walkIndex_] == &c;
  if (!walkDirty_ && inWalk && (c.callbacks_ & Component::kUpdate) &&
      c.updateIndex_ < updateWalk_.size() && !updateWalk_[c.updateIndex_])
    updateWalk_[c.updateIndex_] = &c;
}

bool Scene::UpdateDue(const Component& c) const {
  return c.updateIndex_ != SIZE_MAX && c.updateIndex_ >= walkedTo_;
}

void Scene::Step() {
  walkedTo_ = 0;
  float dt = runtime_.time().deltaTime;
  for (SceneSystem* s : systemOrder_) s->PhysicsStep(dt);

  // Components that these callbacks create get theirs in the same step: walk again while new
  // ones came.
  do {
    if (walkDirty_) RebuildWalk();
    for (std::size_t i = 0; i < startWalk_.size(); ++i) {
      Component* c = startWalk_[i];
      if (c && !c->started_ && c->isActiveAndEnabled()) {
        c->started_ = true;
        if (c->callbacks_ & Component::kStart) c->Start();
      }
    }
  } while (walkDirty_);
  // Those started leave the part that waits (hidden ones stay, to be asked again next frame).
  std::size_t waiting = 0;
  for (Component* c : startWalk_)
    if (c && !c->started_) {
      c->startIndex_ = waiting;
      startWalk_[waiting++] = c;
    }
  startWalk_.resize(waiting);

  // The walk stays as it is while it runs: components created meanwhile wait for the next one.
  for (std::size_t i = 0; i < updateWalk_.size(); ++i) {
    Component* c = updateWalk_[i];
    walkedTo_ = i + 1;
    if (c && c->started_ && c->isActiveAndEnabled()) c->Update();
  }
  walkedTo_ = SIZE_MAX;

  routines_.ResumeDue();
  tweens_.Advance(dt);

  if (walkDirty_) RebuildWalk();
  for (std::size_t i = 0; i < lateWalk_.size(); ++i) {
    Component* c = lateWalk_[i];
    if (c && c->started_ && c->isActiveAndEnabled()) c->LateUpdate();
  }

  FlushDestroys();
}

void Scene::FlushDestroys() {
  double now = runtime_.time().time;
  for (auto it = delayedDestroy_.begin(); it != delayedDestroy_.end();) {
    // A delay of 0.5 asked for at time 2.0 is due at 2.5: a frame at 2.4 keeps the entry, one at
    // 2.6 queues the object for the flush just below.
    if (now >= it->time) {
      if (GameObject* g = it->object.get()) Destroy(*g);
      it = delayedDestroy_.erase(it);
    } else {
      ++it;
    }
  }
  if (pendingDestroy_.empty()) {
    if (holesInComponents_) Compact();
    return;
  }
  // The queue is moved out before it is walked, so a Destroy call during the loop appends to
  // another vector. The two buffers trade places at each flush and keep their capacity.
  std::vector<Ref<GameObject>> batch = std::move(pendingDestroy_);
  pendingDestroy_ = std::move(spareDestroy_);
  pendingDestroy_.clear();
  for (auto& r : batch)
    if (GameObject* g = r.get()) DestroyNow(*g);
  batch.clear();
  spareDestroy_ = std::move(batch);
  // One pass frees the queued objects together with the descendants that DestroyNow marked.
  objects_.erase(
      std::remove_if(objects_.begin(), objects_.end(),
                     [](const std::unique_ptr<GameObject>& o) { return o->pendingDestroy_; }),
      objects_.end());
  Compact();
}

void Scene::DestroyNow(GameObject& object) {
  // Mark the whole subtree and unlink it, so the objects can be freed in any order.
  object.pendingDestroy_ = true;
  object.ForgetHierarchy();
  if (object.transform_.parent_) object.transform_.parent_->DetachChild(&object.transform_);
  object.transform_.parent_ = nullptr;
  ++object.transform_.odometer_.jumps;
  ChildList kids;
  kids.TakeFrom(object.transform_.children_);
  object.transform_.MarkDirty();
  for (Transform* k : kids) {
    // With the parent link cleared first, the recursive call skips DetachChild.
    k->parent_ = nullptr;
    k->owner_.ForgetHierarchy();
    ++k->odometer_.jumps;
    k->MarkDirty();
    DestroyNow(k->gameObject());
  }
  // Routines of the whole batch stop here, before FlushDestroys frees its first object.
  for (auto& c : object.components_) routines_.StopAll(c.get());
}

void Scene::Compact() {
  std::size_t w = 0;
  for (std::size_t i = 0; i < components_.size(); ++i) {
    if (!components_[i]) continue;
    // The write position never passes the read position, so order survives: A, null, C becomes A,
    // C, with C's index going from 2 to 1. The sorted walks need no rebuild, since relative order
    // is unchanged.
    components_[w] = components_[i];
    components_[w]->sceneIndex_ = w;
    ++w;
  }
  components_.resize(w);
  w = 0;
  for (std::size_t i = 0; i < frameComponents_.size(); ++i) {
    if (!frameComponents_[i]) continue;
    frameComponents_[w] = frameComponents_[i];
    frameComponents_[w]->frameIndex_ = w;
    ++w;
  }
  frameComponents_.resize(w);
  holesInComponents_ = false;
}

}  // namespace engine
