#include "game/camera/camera_follow.h"

#include "engine/game_object.h"
#include "game/race/game_manager.h"

namespace game {

void CameraFollow::OnCreate() {
  cameraSmoothess = GameManager::Instance().cameraSmoothness;
}

void CameraFollow::LateUpdate() {
  // A follow without a target stays where it is.
  if (!target) return;
  transform().SetPosition(target->transform().position());
  if (updateRotation)
    transform().SetRotation(engine::LerpRotation(transform().rotation(),
                                                 target->transform().rotation(), cameraSmoothess));
}

}  // namespace game
