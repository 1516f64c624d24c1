/*
 * Turns the pointer into riding: dragging steers, and lifting the finger hooks the selected target
 * or lets go of the current one. Each frame of a running race goes from input through the heading
 * and speed rules to the search for a target, and ends with the shared Move. `selectedHookable` is
 * what the player aims at, `activeHookable` and `attachPoint` are what tows it, and Attach moves a
 * target from the first role to the second. The race events extend those of PlayerBase with
 * camera, vibration, marker and game-over handling.
 */
#include "game/riders/player_controller.h"

#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "game/bots/ai.h"
#include "game/camera/camera_controller.h"
#include "game/camera/camera_follow.h"
#include "game/hook/hook.h"
#include "game/hook/vibration_manager.h"
#include "game/race/game_manager.h"
#include "game/race/screens.h"
#include "game/riders/markers.h"
#include "game/traffic/car.h"
#include "physics/world.h"

namespace game {

using engine::Vec3;

void PlayerController::Start() {
  GameManager& gm = GameManager::Instance();
  spline = gm.spline;
  marker = UIManager::Instance().marker;
  // Steering continues from the placed heading; otherwise the first drag would swing the rider
  // away from it.
  angle = transform().eulerAngles().y;
  gm.onGameStart.AddListener(*this, [this] { OnGameStart(); });
  if (character) character->SetTrigger("Menu");
  if (board) board->SetTrigger("Menu");
  if (aimGuide) aimGuide->SetActive(false);
  if (hook) hook->isPlayer = true;
  cameraControl = engine::Ref<CameraController>(scene().FindObjectOfType<CameraController>());
}

void PlayerController::OnGameStart() {
  gameRunning = true;
  if (character) character->SetTrigger("Start");
  if (board) board->SetTrigger("Start");
  StartRoutine(CheckPosition());
  if (aimGuide) aimGuide->SetActive(true);
}

void PlayerController::Update() {
  if (!gameRunning) return;
  const engine::Input& in = runtime().input();
  float width = static_cast<float>(in.screenWidth());
  if (in.pointerDown()) {
    // A drag is measured from where it began, so a new press does not itself turn the rider.
    startAngle = angle;
    startMousePos = in.pointerX();
  }
  float newInput = 0;
  if (in.pointerHeld() && width > 0) {
    float x = glm::clamp(in.pointerX(), 0.f, width);
    // On a screen 1000 wide, a drag from 500 to 600 gives -0.1, and Rotate then aims for
    // startAngle plus a tenth of angularSpeed.
    newInput = (startMousePos - x) / width;
    Rotate(newInput);
  }
  if (in.pointerUp()) {
    if (state == State::Detached) {
      if (selectedHookable) Attach();
    } else if (selectedHookable) {
      // Already towed but aiming at something else: the hook moves straight over, without a
      // Deattach and so without counting a release.
      Attach();
    } else {
      Deattach();
    }
  }
  if (state == State::Attached) {
    // `move` is built from the speed the previous frame left; the speed rules then set the speed
    // for the next one.
    MoveAttached(newInput);
    ApplySpeedRules();
    CheckSurpassed();
  } else {
    MoveDetached();
    ApplySpeedRules();
  }
  if (character) character->SetBool("Slow", speed < minSpeedForFootAnimation);
  FindCars();
  // Comes after the branches above, which fill the `move` it consumes.
  Move();
  if (UIManager& ui = UIManager::Instance(); ui.progressBar)
    ui.progressBar->UpdateProgress(static_cast<float>(position));
}

void PlayerController::Rotate(float newInput) {
  angle = engine::Lerp(angle, startAngle - angularSpeed * newInput, 0.125f);
  transform().SetRotation(engine::Euler(0, angle, 0));
}

void PlayerController::MoveDetached() {
  if (fxPlayerBoost) fxPlayerBoost->Stop();
  move = transform().forward() * speed * time().deltaTime;
}

void PlayerController::MoveAttached(float newInput) {
  // The point can go away while the state still says Attached; the rider then coasts straight on.
  if (!attachPoint) {
    MoveDetached();
    return;
  }
  const engine::Transform& ap = attachPoint->transform();
  Vec3 pos = transform().position();
  Vec3 d = engine::SafeNormalize(ap.position() - pos);
  // The sign tells the side of the point the rider is on, so a * s is a signed swing angle. With a
  // limit of 45, a rider at +50 has negative input dropped but can still steer back with positive
  // input.
  float s = engine::Sign(ap.InverseTransformPoint(pos).x);
  float a = engine::Angle(ap.forward(), d);
  if ((newInput < 0 && a * s >= maxAttachedAngle) || (newInput > 0 && a * s <= -maxAttachedAngle))
    newInput = 0;
  // Input cut off at the limit fades out over several frames instead of stopping dead.
  input = engine::Lerp(input, newInput, 0.125f);
  Vec3 side = engine::AngleAxis(-90.f, engine::kUp) * d;
  // Part pull toward the point, part the rider's own facing, in the share given by
  // attachedDirectionLerp.
  Vec3 blend = engine::Lerp(d, transform().forward(), attachedDirectionLerp);
  dir = engine::Lerp(dir, blend, 0.125f);
  Vec3 v = dir * speed + side * input * attachedSteerSpeed;
  // Height is left out because Move handles slopes and falling.
  move = Vec3(v.x, 0, v.z) * time().deltaTime;
}

void PlayerController::JumpToMinFov() {
  if (cameraControl) cameraControl->jumpToFOV(cameraControl->minMaxFOV.x);
}

void PlayerController::ApplySpeedRules() {
  float dt = time().deltaTime;
  if (state == State::Attached) {
    if (hookableIsAI) {
      speed += accelerationWhenAttachedOnAI * dt;
      if (speed > maxSpeedWhenAttachedOnAI) speed = maxSpeedWhenAttachedOnAI;
    } else {
      speed += acceleration * dt;
      // At full speed this holds on every frame, as the clamp is followed by new acceleration:
      // with a top of 40, 5 per second and 0.02 s, speed goes to 40.1 and back to 40. The boost
      // effect and view are therefore requested again each time.
      if (speed > minMaxSpeed.y) {
        if (fxCameraBoost) fxCameraBoost->Play();
        if (cameraControl) cameraControl->jumpToFOV(cameraControl->boostFov);
        speed = minMaxSpeed.y;
      }
    }
  } else if (speed < minMaxSpeed.x) {
    if (fxCameraBoost) fxCameraBoost->Stop();
    JumpToMinFov();
    speed += acceleration * dt;
  } else {
    // A released rider slows down until it drops under the minimum, then the branch above lifts it
    // again, so it hovers around that speed.
    speed -= decceleration * dt;
  }
}

// Needs a selection; both callers in FindCars make sure of one.
void PlayerController::MarkSelection() {
  engine::GameObject& target = selectedHookable->gameObject();
  if (marker) marker->ShowMarker(target.transform().position());
  AimHighlight::Instance().Active(target.transform());
}

void PlayerController::FindCars() {
  // A selection whose object is no longer shown (a kicked bot) is nothing to aim at: its marker
  // would hang over empty road and a lift would shoot the hook there.
  if (selectedHookable && !selectedHookable->gameObject().activeInHierarchy()) {
    selectedHookable->Deselect();
    selectedHookable.reset();
    if (marker) marker->HideMarker();
    AimHighlight::Instance().Inactive();
  }
  Vec3 origin = transform().position() + Vec3(0, 0.5f, 0);
  auto hit =
      physics::Raycast(scene(), origin, transform().forward(), carSearchDistance, hookableMask);
  // A hit on a collider without a hook point counts as a miss.
  Hookable* h = hit ? hit->collider->gameObject().GetComponent<Hookable>() : nullptr;

  if (state == State::Detached) {
    // While free, a ray that misses keeps the last selection, so the player can still hook a
    // target after the aim has slipped off it.
    if (h && h != selectedHookable.get()) {
      if (selectedHookable) selectedHookable->Deselect();
      h->Select();
      selectedHookable = engine::Ref<Hookable>(h);
    }
    if (!selectedHookable) return;
    MarkSelection();
    return;
  }

  // While towed, a miss or the towing target itself clears the selection, so that lifting the
  // finger means letting go.
  if (!h || h == activeHookable.get()) {
    if (selectedHookable) selectedHookable->Deselect();
    selectedHookable.reset();
    if (marker) marker->HideMarker();
    AimHighlight::Instance().Inactive();
    return;
  }
  if (h != selectedHookable.get()) {
    if (selectedHookable) selectedHookable->Deselect();
    h->Select();
    selectedHookable = engine::Ref<Hookable>(h);
  }
  MarkSelection();
}

void PlayerController::Attach() {
  Hookable* target = selectedHookable.get();
  if (!target || !target->gameObject().activeInHierarchy()) return;
  engine::GameObject* point = target->GetRandomPoint();
  // A hook point without attach points cannot hold the hook: keep riding as before.
  if (!point) return;
  // From here on the tow is certain; the checks above return before anything has changed.
  activeHookable = engine::Ref<Hookable>(target);
  target->Deselect();
  selectedHookable.reset();
  attachPoint = engine::Ref<engine::GameObject>(point);
  state = State::Attached;
  if (marker) marker->HideMarker();
  if (hook) hook->Attach(*point);
  ++GameManager::Instance().stats.attaches.player;
  if (target->car) {
    if (fxPlayerBoost) fxPlayerBoost->Play();
    // The rider is lifted to the target's speed at once, but never slowed to it.
    if (speed < target->car->speed) speed = target->car->speed;
    hookableIsAI = false;
  }
  if (target->ai) {
    if (fxPlayerBoost) fxPlayerBoost->Play();
    if (speed < target->ai->speed) speed = target->ai->speed;
    hookableIsAI = true;
  }
  // Only a hook thrown from far enough earns the praise.
  if (hook && glm::distance(hook->transform().position(), point->transform().position()) >=
                  showPopupDistance) {
    if (UIManager& ui = UIManager::Instance(); ui.popup) ui.popup->Play();
  }
}

void PlayerController::Deattach() {
  VibrationManager::Vibrate(VibrationManager::kHeavyImpact, true);
  PlayerBase::Deattach();
  if (fxPlayerBoost) fxPlayerBoost->Stop();
}

void PlayerController::BumpFeedback() {
  if (fxBump) {
    Vec3 p = transform().position() + Vec3(0, 2.5f, 0);
    engine::GameObject& copy = scene().Spawn(*fxBump, p, engine::Identity());
    if (auto* fx = copy.GetComponentInChildren<engine::ParticleEffect>(true)) fx->Play();
    // The copy lives for one second, so an effect running longer is cut off.
    scene().Destroy(copy, 1.f);
  }
  JumpToMinFov();
}

void PlayerController::OnCarHit(physics::Collider&) {
  BumpFeedback();
  VibrationManager::Vibrate(VibrationManager::kHeavyImpact, true);
}

void PlayerController::OnBotCollide(AI* bot) {
  BumpFeedback();
  if (bot) {
    bot->Kick(transform().forward(), speed, minMaxSpeed.x, maxSpeedWhenAttachedOnAI);
    ++GameManager::Instance().stats.botKicks;
  }
  if (gameRunning && character) character->SetTrigger("Kick");
  // Knocking off the very bot that tows the player also ends the tow; a tow by anything else goes
  // on.
  if (state == State::Attached && activeHookable && bot && activeHookable->ai.get() == bot)
    Deattach();
  VibrationManager::Vibrate(VibrationManager::kHeavyImpact, true);
}

void PlayerController::Die() {
  // Repeats the base check: the base would merely return, and the camera change and game over
  // below would run a second time.
  if (!alive || finishCrossed) return;
  PlayerBase::Die();
  CameraFollow& follow = CameraFollow::Instance();
  // The rider's own object is switched off by now, so the camera follows the loose body.
  if (character) follow.target = engine::Ref<engine::GameObject>(&character->gameObject());
  follow.updateRotation = false;
  GameManager::Instance().GameOver(false);
  VibrationManager::Vibrate(VibrationManager::kHeavyImpact, true);
}

void PlayerController::OnFinishCrossed() {
  if (!gameRunning || !alive) return;
  if (aimGuide) aimGuide->SetActive(false);
  CameraFollow::Instance().updateRotation = false;
  if (marker) marker->HideMarker();
  PlayerBase::OnFinishCrossed();
  // Called after the base has reported the finish to the leaderboard; only first place wins.
  GameManager::Instance().GameOver(place == 1);
  // Update no longer feeds the bar once the race has stopped, so it is filled here.
  if (UIManager& ui = UIManager::Instance(); ui.progressBar) ui.progressBar->UpdateProgress(1.f);
  VibrationManager::Vibrate(VibrationManager::kHeavyImpact, true);
}

}  // namespace game
