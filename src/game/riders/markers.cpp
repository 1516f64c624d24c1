/*
 * Shows which target the player is aiming at, with an image on the screen and a highlight object
 * in the world. The image is hidden through its alpha, while the highlight is one spawned copy
 * that is moved from target to target.
 */
#include "game/riders/markers.h"

#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/scene.h"

namespace game {

void CarMarker::OnCreate() {
  cam = engine::Ref<engine::Camera>(scene().mainCamera());
  img = engine::Ref<engine::UIImage>(gameObject().GetComponent<engine::UIImage>());
  // `hidden` starts false, so this first call really clears the alpha instead of returning early.
  HideMarker();
}

void CarMarker::HideMarker() {
  if (hidden) return;
  if (img) img->color.a = 0;
  hidden = true;
}

void CarMarker::ShowMarker(engine::Vec3 pos) {
  if (hidden && img) img->color.a = 1;
  hidden = false;
  if (cam && img)
    img->SetScreenPosition(
        cam->WorldToScreen(pos + markerShift, input().screenWidth(), input().screenHeight()));
}

void AimHighlight::Init() {
  if (!aimHighlightTemplate) return;
  engine::GameObject& copy =
      scene().Spawn(*aimHighlightTemplate, engine::Vec3(0), engine::Identity());
  aimHighlight = engine::Ref<engine::GameObject>(&copy);
  copy.SetActive(false);
}

void AimHighlight::Active(engine::Transform& parent) {
  if (!aimHighlight) return;
  engine::Transform& t = aimHighlight->transform();
  aimHighlight->SetActive(true);
  t.SetPosition(parent.position());
  t.SetParent(&parent, true);
  // Relative to the new parent, so the highlight lines up with the target.
  t.SetLocalRotation(engine::Identity());
}

void AimHighlight::Inactive() {
  if (aimHighlight) aimHighlight->SetActive(false);
}

}  // namespace game
