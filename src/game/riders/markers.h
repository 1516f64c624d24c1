#pragma once
// The two aim markers: the on-screen marker over the selected target and the world highlight
// on it.
#include "engine/camera.h"
#include "engine/component.h"
#include "engine/singleton.h"
#include "engine/template.h"
#include "engine/ui.h"

namespace game {

class CarMarker : public engine::Component {
 public:
  engine::Vec3 markerShift{0, 2, 0};
  engine::Ref<engine::Camera> cam;
  engine::Ref<engine::UIImage> img;
  bool hidden = false;

  void OnCreate() override;
  void ShowMarker(engine::Vec3 pos);
  void HideMarker();
};

class AimHighlight : public engine::Component, public engine::Singleton<AimHighlight> {
 public:
  static constexpr const char* kSingletonName = "AimHighlight";
  static constexpr bool kSingletonHasInit = true;

  engine::TemplateRef aimHighlightTemplate;      // the highlight to copy
  engine::Ref<engine::GameObject> aimHighlight;  // the copy

  void Active(engine::Transform& parent);
  void Inactive();

 private:
  friend class engine::Singleton<AimHighlight>;
  void SingletonInit() { Init(); }
  void Init();
};

}  // namespace game
