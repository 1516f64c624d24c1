/*
 * Holds the rig at the target's position each frame while its rotation and field of view close a
 * small share of the remaining gap; a short tween can speed the view's change.
 */
#include "game/camera/camera_controller.h"

#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/time.h"

namespace game {

void CameraController::Start() {
  target = engine::Ref<engine::GameObject>(scene().FindWithTag("Player"));
}

void CameraController::Update() {
  float dt = time().deltaTime;
  if (target) {
    transform().SetPosition(target->transform().position());
    transform().SetRotation(engine::SlerpRotation(transform().rotation(),
                                                  target->transform().rotation(), smoothness * dt));
  }
  if (cam) cam->fieldOfView = engine::Lerp(cam->fieldOfView, targetFov, 2.f * smoothness * dt);
}

void CameraController::jumpToFOV(float fov) {
  // Set before the tween starts, so Update eases toward the same angle and does not pull against
  // it.
  targetFov = fov;
  if (!cam) return;
  engine::Ref<engine::Camera> camera = cam;
  scene().tweens().Add(tween::FloatTween(
      cam->fieldOfView, fov, 0.2f, curve, [camera](float v) { camera->fieldOfView = v; },
      [camera] { return static_cast<bool>(camera); }));
}

}  // namespace game
