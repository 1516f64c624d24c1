/*
 * Moves a rider over the road and handles what ends or disturbs its race. A derived class sets
 * `move` for the frame and calls Move, which follows the ground and adds the fall. Contacts and
 * triggers arrive from physics and are passed on to virtual events, so the player and the bots can
 * add their own reactions. `alive`, `gameRunning` and `finishCrossed` make sure that a knock-out
 * and a finish cannot both count. CheckPosition keeps `position` up to date as a fraction of the
 * road.
 */
#include "game/riders/player_base.h"

#include "engine/game_object.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "game/bots/ai.h"
#include "game/hook/hook.h"
#include "game/race/game_manager.h"
#include "game/race/leaderboard.h"
#include "physics/rigidbody.h"
#include "physics/world.h"

namespace game {

using engine::Vec3;

void PlayerBase::OnCreate() {
  speed = minMaxSpeed.x;
  controller = engine::Ref<physics::CharacterController>(
      gameObject().GetComponent<physics::CharacterController>());
  if (splineAim) lastSplineRotation = splineAim->transform().rotation();
}

void PlayerBase::Move() {
  float dt = time().deltaTime;
  Vec3 pos = transform().position();

  // The ray starts 0.3 above the rider and looks as far down as this frame's fall plus 0.2.
  // Falling at 6 with a 1/60 s frame gives 0.6 in all, so ground the rider would drop through this
  // frame is still found.
  auto hit = physics::Raycast(scene(), pos + Vec3(0, 0.3f, 0), Vec3(0, -1, 0),
                              (0.3f - verticalVelocity * dt) + 0.2f, groundMask);
  isGrounded = hit.has_value();

  Vec3 n;
  if (hit) {
    n = hit->normal;
    // Each contact with the ground restarts the air time, so the branches below count from the
    // last one.
    dropTimer = inAirStopTime;
    verticalVelocity = -0.1f;
  } else if (dropTimer < 0) {
    // The air time is used up. Only a free rider gains fall speed here; a towed one keeps the
    // speed it had. The normal leans 5% further toward straight up per frame.
    if (state == State::Detached) verticalVelocity -= gravity * dt;
    n = slopeNormal + (engine::kUp - slopeNormal) * 0.05f;
    dropTimer -= dt;
  } else {
    n = slopeNormal;
    // Coming off nearly level ground the rider holds its height for the rest of the air time; off
    // a ramp gravity acts at once.
    if (slopeNormal.y >= 0.99f) {
      verticalVelocity = 0;
    } else {
      verticalVelocity -= gravity * dt;
    }
    dropTimer -= dt;
  }

  // The two cross products bend the heading into the plane of the ground: with up and n both +y
  // and a move along +z, side is +x and d comes out as +z again.
  Vec3 side = glm::cross(transform().up(), engine::SafeNormalize(move));
  Vec3 d = glm::cross(n, -side);
  if (d.y < 0) {
    // Never bend down over a crest: keep the old heading and let gravity act.
    d = glm::cross(slopeNormal, -side);
  } else {
    slopeNormal = n;
  }
  d = engine::SafeNormalize(d);
  // The full length of the move is kept along the slope, and the fall is added on top.
  Vec3 displacement = d * glm::length(move) + Vec3(0, verticalVelocity * dt, 0);
  if (physics::CharacterController* c = controller.get()) c->Move(displacement);
}

void PlayerBase::LateUpdate() {
  // Every rider, every frame: each reference is looked up once.
  engine::GameObject* aimObject = splineAim.get();
  if (!aimObject) return;
  engine::Transform& aim = aimObject->transform();
  if (state == State::Detached) {
    // Before the first tow there is no turn to ease out of.
    if (!splineRotated) return;
    engine::Quat r = engine::LerpRotation(lastSplineRotation, aim.rotation(), 0.2f);
    lastSplineRotation = r;
    aim.SetRotation(r);
  } else if (engine::GameObject* point = attachPoint.get()) {
    Vec3 v = point->transform().position() - aim.position();
    // Height is dropped so that the aim turns toward the point without tilting; the shift is then
    // added in Euler angles.
    engine::Quat r0 = engine::LookRotation(Vec3(v.x, 0, v.z), engine::kUp);
    engine::Quat r = engine::Euler(engine::EulerAngles(r0) + splineRotationShift);
    lastSplineRotation = r;
    aim.SetRotation(r);
    splineRotated = true;
  }
}

engine::Routine PlayerBase::CheckPosition() {
  for (;;) {
    // Between two projections the value can be 0.2 s old.
    if (spline) position = spline->Project(transform().position(), 0.0, 1.0).percent;
    co_await engine::Seconds{0.2f};
  }
}

void PlayerBase::CheckSurpassed() {
  const engine::GameObject* point = attachPoint.get();
  if (!point) return;
  const engine::Transform& ap = point->transform();
  // Positive once the rider is past the point along the point's facing: with the point at z 10
  // facing +z, a rider at z 10.5 gives 0.5 and lets go.
  if (glm::dot(ap.forward(), transform().position() - ap.position()) > 0) Deattach();
}

void PlayerBase::Deattach() {
  state = State::Detached;
  activeHookable.reset();
  attachPoint.reset();
  if (hook) hook->Detach();
  RaceStats& stats = GameManager::Instance().stats;
  // Releases forced by a knock-out or the finish are counted as well.
  ++(isPlayer() ? stats.releases.player : stats.releases.bots);
}

void PlayerBase::OnCarHit(physics::Collider&) {
}
void PlayerBase::OnBotCollide(AI*) {
}

void PlayerBase::OnControllerHit(const engine::ControllerHit& hit) {
  physics::Collider* c = physics::AsCollider(hit.collider);
  if (!c || c->gameObject().tag != "Car") return;
  // A car touched from behind it (one the rider rolls back into, or that runs into it) pushes the
  // rider along its facing: throwing it back would throw it into that car again on every frame
  // of the push, so the rider stops rolling back against it instead. Every other touch, a side
  // scraped along its whole length included, throws the rider back. The contact's normal says
  // which it is; the car's centre does not (beside a car, its front half is behind it).
  if (glm::dot(hit.normal, transform().forward()) > 0) {
    if (speed < 0) speed = 0;
    return;
  }
  RaceStats& stats = GameManager::Instance().stats;
  ++(isPlayer() ? stats.carHits.player : stats.carHits.bots);
  OnCarHit(*c);
  // Set after OnCarHit, which therefore still sees the speed of the impact. The negative speed
  // rolls the rider backward until its speed rules bring it up again.
  speed = -20.f;
}

void PlayerBase::OnTriggerEnter(engine::Component& other) {
  physics::Collider* c = physics::AsCollider(&other);
  if (!c || !c->isTrigger()) return;
  const std::string& tag = other.gameObject().tag;
  if (tag == "Bot") {
    // The AI is null when the tagged object has none, so overrides must check it.
    OnBotCollide(other.gameObject().GetComponent<AI>());
  } else if (tag == "Death") {
    Die();
  } else if (tag == "Finish") {
    OnFinishCrossed();
  }
}

Vec3 PlayerBase::DrawSpinSigns() {
  Vec3 signs;
  for (int axis = 0; axis < 3; ++axis) {
    float r = random().Range(minMaxDeathTorque.x, minMaxDeathTorque.y);
    float u = random().Value();
    // A draw of 10 and 0.2 gives 2 and so +1; 10 and 0.04 give 0.4 and so -1.
    signs[axis] = r * u > 0.5f ? 1.f : -1.f;
  }
  return signs;
}

void PlayerBase::EnableCollider(engine::GameObject& part) {
  if (auto* col = part.GetComponent<physics::Collider>()) col->SetEnabled(true);
}

void PlayerBase::Die() {
  if (!alive || finishCrossed) return;
  if (state == State::Attached) Deattach();
  physics::Rigidbody* boardBody = nullptr;
  physics::Rigidbody* characterBody = nullptr;
  if (board) {
    // The parts leave the rider before it is switched off below; still attached, they would vanish
    // with it.
    board->transform().SetParent(nullptr, true);
    boardBody = &board->gameObject().AddComponent<physics::Rigidbody>();
    EnableCollider(board->gameObject());
  }
  if (character) {
    character->transform().SetParent(nullptr, true);
    characterBody = &character->gameObject().AddComponent<physics::Rigidbody>();
    EnableCollider(character->gameObject());
    character->SetTrigger("Fall");
  }
  gameObject().SetActive(false);
  if (hook) hook->Stow();
  alive = false;
  RaceStats& stats = GameManager::Instance().stats;
  ++(isPlayer() ? stats.deaths.player : stats.deaths.bots);

  Vec3 v = transform().forward() * speed;
  if (characterBody) characterBody->velocity = v;
  if (boardBody) boardBody->velocity = v;
  // Drawn once, so board and body spin with the same signs.
  Vec3 signs = DrawSpinSigns();
  if (boardBody) boardBody->AddTorque(signs * 20.f, physics::ForceMode::Force);
  if (characterBody) characterBody->AddTorque(signs * 30.f, physics::ForceMode::Force);
}

void PlayerBase::OnFinishCrossed() {
  // A rider knocked out in this same physics step has already ended its race.
  if (!gameRunning || !alive) return;
  // Set first, so that a death zone touched from here on is ignored by Die.
  finishCrossed = true;
  if (state == State::Attached) Deattach();
  // The routine's last value may be stale, so the position is brought up to date before the finish
  // is reported.
  if (spline) position = spline->Project(transform().position(), 0.0, 1.0).percent;
  gameRunning = false;
  StopAllRoutines();
  if (character) {
    character->SetBool("GameFinished", true);
    character->applyRootMotion = true;
  }
  if (board) {
    auto& body = board->gameObject().AddComponent<physics::Rigidbody>();
    EnableCollider(board->gameObject());
    body.velocity = board->transform().forward() * 70.f;
  }
  if (character) {
    // The character turns to face back along the road over half a second.
    Vec3 e = transform().eulerAngles();
    engine::Quat to = engine::Euler(e.x, e.y + 180.f, e.z);
    engine::Quat from = character->transform().rotation();
    engine::Ref<engine::Animator> body = character;
    tween::Tween turn;
    turn.duration = 0.5f;
    // Ends the turn if the animator is destroyed, since apply uses it unchecked.
    turn.alive = [body] { return static_cast<bool>(body); };
    turn.apply = [body, from, to](float t) {
      body->transform().SetRotation(engine::SlerpRotation(from, to, t));
    };
    scene().tweens().Add(std::move(turn));
    character->SetBool("Win", place == 1);
  }
  Leaderboard::Instance().PlayerFinished(*this);
}

}  // namespace game
