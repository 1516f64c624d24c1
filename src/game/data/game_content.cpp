/*
 * Turns the JSON of scenes and templates into the game's components, checks a scene as a whole,
 * and finds the folder the data lies in. Each registry entry pairs a component type with a
 * function that reads its keys, reports bad values with their place in the data, and queues
 * setters that are applied to the component when it is built. Values and names are therefore
 * checked while reading, and references between objects are resolved at build time. MakeLibrary
 * joins this registry with the level parser, the button actions and the scene check. A button's
 * action name has to agree between the data, the action table and the scene check.
 */
#include "game/data/game_content.h"

#include <cstdlib>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/particles.h"
#include "engine/renderer.h"
#include "engine/runtime.h"
#include "engine/tube_renderer.h"
#include "engine/ui.h"
#include "engine/ui_animation.h"
#include "game/bots/ai.h"
#include "game/bots/bot_looks.h"
#include "game/bots/bot_manager.h"
#include "game/camera/camera_controller.h"
#include "game/camera/camera_follow.h"
#include "game/data/level_loader.h"
#include "game/hook/hook.h"
#include "game/race/game_manager.h"
#include "game/race/leaderboard.h"
#include "game/race/results_panel.h"
#include "game/race/screens.h"
#include "game/race/settings.h"
#include "game/riders/markers.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"
#include "game/traffic/vehicle_manager.h"
#include "physics/character_controller.h"
#include "physics/collider.h"
#include "spline/follower.h"
#include "spline/road_spline.h"

namespace game {

using content::Fields;

namespace {

// Shared by the image, text and button entries, so the three take the same layout keys with the
// same limits. T needs a rect and a color member.
template <class T>
void UIRectFields(Fields<T>& f) {
  // The anchor is a member of rect, which a pointer to member of T cannot name, so these keys
  // queue a lambda instead of using the shorter helpers. A key that yields no value queues nothing
  // and the component keeps its default.
  if (auto a = f.reader.Pair("anchor", 0, 1, false))
    f.Set([a = *a](T& c, const content::BuildContext&) { c.rect.anchor = a; });
  if (auto a = f.reader.Pair("landscapeAnchor", 0, 1, false))
    f.Set([a = *a](T& c, const content::BuildContext&) { c.rect.landscapeAnchor = a; });
  if (auto s = f.reader.Pair("size", 0, 100000, false))
    f.Set([s = *s](T& c, const content::BuildContext&) { c.rect.size = s; });
  f.Colour("color", &T::color);
}

// Speeds (units per second) and their rates of change: far above any rider's or car's, low
// enough that nothing computed from them leaves the range of a float.
constexpr float kMaxSpeed = 1000;

// Used for both the player and the bots, so a limit changed here changes for both. T is the
// concrete rider type, which lets the setters work on the component being built.
template <class T>
void PlayerBaseFields(Fields<T>& f) {
  f.Pair("minMaxSpeed", &T::minMaxSpeed, 0, kMaxSpeed);
  f.Float("acceleration", &T::acceleration, 0, kMaxSpeed);
  f.Float("decceleration", &T::decceleration, 0, kMaxSpeed);
  f.Float("inAirStopTime", &T::inAirStopTime, 0);
  f.Float("gravity", &T::gravity, 0, kMaxSpeed);
  // A share, from 0 for no turn to 1 for the whole way, hence the upper limit that the speeds
  // around it do not have.
  f.Float("attachedDirectionLerp", &T::attachedDirectionLerp, 0, 1);
  f.Vector3("splineRotationShift", &T::splineRotationShift);
  f.Pair("minMaxDeathTorque", &T::minMaxDeathTorque);
  f.Mask("groundMask", &T::groundMask);
  f.Mask("hookableMask", &T::hookableMask);
  f.Ref("character", &T::character, "Animator");
  f.Ref("board", &T::board, "Animator");
  f.Ref("hook", &T::hook, "Hook");
  f.Ref("splineAim", &T::splineAim, "");
}

// Fields set through a setter (colliders tell their world what changed).
template <class T>
void Vector3Setter(Fields<T>& f, const char* key, void (T::*set)(engine::Vec3)) {
  // The optional is gone by the time the component is built, so the value is copied into the
  // lambda along with the pointer to the setter.
  if (auto v = f.reader.Vector3(key))
    f.Set([set, x = *v](T& c, const content::BuildContext&) { (c.*set)(x); });
}
// As Vector3Setter, with limits. The upper one defaults to kInf, so a radius registered with just
// 0 is bounded from below alone, while followSpeed passes both ends.
template <class T>
void FloatSetter(Fields<T>& f, const char* key, void (T::*set)(float), float min,
                 float max = content::Reader::kInf) {
  if (auto v = f.reader.Float(key, min, max))
    f.Set([set, x = *v](T& c, const content::BuildContext&) { (c.*set)(x); });
}

// Common to the box, sphere and capsule entries. The character controller is also registered as a
// "Collider" but does not take isTrigger.
template <class T>
void ColliderFields(Fields<T>& f) {
  if (auto on = f.reader.Bool("isTrigger"))
    f.Set([on = *on](T& c, const content::BuildContext&) { c.SetTrigger(on); });
}

// Builds the table of component types. The names in braces are broader kinds that a component also
// counts as: a box, sphere or capsule lists "Collider", which is what the car's carCollider
// reference asks for. A null function in place of a lambda marks a type that has no keys of its
// own.
content::ComponentRegistry MakeRegistry() {
  content::ComponentRegistry r;
  // Engine.
  r.Register<engine::Renderer>("Renderer", {}, [](Fields<engine::Renderer>& f) {
    if (auto m = f.reader.String("mesh"))
      f.Set([m = *m](engine::Renderer& c, const content::BuildContext&) { c.mesh = m; });
    f.Vector3("size", &engine::Renderer::size);
    f.Vector3("offset", &engine::Renderer::offset);
    if (auto name = f.reader.String("material")) {
      // Looked up while reading, so that a misspelt name is reported at its key. In that case no
      // setter is queued and the renderer is left with the material it had.
      engine::MaterialRef mat = f.scope.library->FindMaterial(*name);
      if (!mat) {
        f.reader.Error("material", f.scope.library->UnknownMaterialMessage(*name));
      } else {
        f.Set(
            [mat](engine::Renderer& c, const content::BuildContext&) { c.SetSharedMaterial(mat); });
      }
    }
  });
  r.Register<engine::Animator>("Animator", {}, [](Fields<engine::Animator>& f) {
    f.Bool("applyRootMotion", &engine::Animator::applyRootMotion);
  });
  // Listed as an "Animator" too, so a reference that asks for one, such as the popup's anim, can
  // be given this component.
  r.Register<engine::UIPopAnimation>(
      "UIPopAnimation", {"Animator"}, [](Fields<engine::UIPopAnimation>& f) {
        f.String("trigger", &engine::UIPopAnimation::trigger);
        f.Float("growTime", &engine::UIPopAnimation::growTime, 0);
        f.Float("holdTime", &engine::UIPopAnimation::holdTime, 0);
        f.Float("fadeTime", &engine::UIPopAnimation::fadeTime, 0);
        f.Float("startScale", &engine::UIPopAnimation::startScale, 0);
      });
  r.Register<engine::ParticleEffect>("ParticleEffect", {}, nullptr);
  r.Register<engine::Camera>("Camera", {}, [](Fields<engine::Camera>& f) {
    // Degrees, kept strictly between 0 and 180: a perspective view scales by the tangent of half
    // the angle, which is 0 at 0 and has no finite value at 180.
    f.Float("fieldOfView", &engine::Camera::fieldOfView, 1, 179);
    // A perspective projection needs a near plane in front of the eye, so zero is shut out.
    f.Float("nearClip", &engine::Camera::nearClip, 0.001f);
    f.Float("farClip", &engine::Camera::farClip, 0.01f);
  });
  r.Register<engine::UIImage>("UIImage", {"UIElement"}, [](Fields<engine::UIImage>& f) {
    UIRectFields(f);
    f.Texture("sprite", &engine::UIImage::sprite);
    f.Float("fillAmount", &engine::UIImage::fillAmount, 0, 1);
  });
  r.Register<engine::UIText>("UIText", {"UIElement"}, [](Fields<engine::UIText>& f) {
    UIRectFields(f);
    f.String("text", &engine::UIText::text);
    f.Float("fontSize", &engine::UIText::fontSize, 1);
  });
  r.Register<engine::UIButton>("UIButton", {"UIElement"}, [](Fields<engine::UIButton>& f) {
    UIRectFields(f);
    if (auto action = f.reader.String("onClick")) {
      // The table that MakeLibrary hands to the library. Checking the name here shows a typo when
      // the data is loaded and not when a player first presses the button.
      const auto& actions = f.scope.library->actions();
      auto it = actions.find(*action);
      if (it == actions.end()) {
        // The list of names is gathered just for the hint, on the failing path.
        std::vector<std::string> names;
        for (auto& [n, fn] : actions) names.push_back(n);
        std::string hint = content::DidYouMean(*action, names);
        f.reader.Error("onClick", "unknown action \"" + *action + "\"" +
                                      (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)"));
      } else {
        // Stores the function to call and also its name, which the function object alone could not
        // give back.
        f.Set([fn = it->second, name = *action](engine::UIButton& c, const content::BuildContext&) {
          c.onClick = fn;
          c.action = name;
        });
      }
    }
  });
  r.Register<engine::TubeRenderer>("TubeRenderer", {}, [](Fields<engine::TubeRenderer>& f) {
    // Three is the fewest sides that enclose an area, so fewer could not form a tube.
    f.Int("sides", &engine::TubeRenderer::sides, 3, 64);
    f.Float("radius", &engine::TubeRenderer::radius, 0);
    f.Material("material", &engine::TubeRenderer::material);
  });

  // Physics.
  r.Register<physics::BoxCollider>("BoxCollider", {"Collider"},
                                   [](Fields<physics::BoxCollider>& f) {
                                     ColliderFields(f);
                                     Vector3Setter(f, "center", &physics::BoxCollider::SetCenter);
                                     Vector3Setter(f, "size", &physics::BoxCollider::SetSize);
                                   });
  r.Register<physics::SphereCollider>(
      "SphereCollider", {"Collider"}, [](Fields<physics::SphereCollider>& f) {
        ColliderFields(f);
        Vector3Setter(f, "center", &physics::SphereCollider::SetCenter);
        FloatSetter(f, "radius", &physics::SphereCollider::SetRadius, 0);
      });
  r.Register<physics::CapsuleCollider>(
      "CapsuleCollider", {"Collider"}, [](Fields<physics::CapsuleCollider>& f) {
        ColliderFields(f);
        Vector3Setter(f, "center", &physics::CapsuleCollider::SetCenter);
        FloatSetter(f, "radius", &physics::CapsuleCollider::SetRadius, 0);
        FloatSetter(f, "height", &physics::CapsuleCollider::SetHeight, 0);
      });
  r.Register<physics::CharacterController>(
      "CharacterController", {"Collider"}, [](Fields<physics::CharacterController>& f) {
        // These are plain members written directly, unlike the collider shapes above, which go
        // through setters. The least height, 0.02, is twice the least radius, 0.01.
        f.Float("radius", &physics::CharacterController::radius, 0.01f);
        f.Float("height", &physics::CharacterController::height, 0.02f);
        f.Vector3("center", &physics::CharacterController::center);
        f.Float("skinWidth", &physics::CharacterController::skinWidth, 0);
        f.Float("slopeLimit", &physics::CharacterController::slopeLimit, 0, 180);
      });

  // Spline.
  r.Register<spline::SplineFollower>("SplineFollower", {}, [](Fields<spline::SplineFollower>& f) {
    // Signed, with the same limits as the speed of a car further down. The riders' speeds start at
    // 0 instead.
    FloatSetter(f, "followSpeed", &spline::SplineFollower::SetFollowSpeed, -kMaxSpeed, kMaxSpeed);
    if (auto on = f.reader.Bool("follow"))
      f.Set(
          [on = *on](spline::SplineFollower& c, const content::BuildContext&) { c.SetFollow(on); });
  });

  // Race flow and screens.
  r.Register<GameManager>("GameManager", {}, [](Fields<GameManager>& f) {
    // CameraFollow copies this and uses it as the share of the turn made per frame. At 1 the
    // camera takes the target's rotation at once; at 0 it would never turn, so the range starts
    // above it.
    f.Float("cameraSmoothness", &GameManager::cameraSmoothness, 0.01f, 1);
    f.Templates("levels", &GameManager::levels, true);
    f.Template("forceLevel", &GameManager::forceLevel);
    // Only levels can be played: a template there would spawn a rider with no road.
    if (auto names = f.reader.Strings("levels"))
      for (std::size_t i = 0; i < names->size(); ++i)
        if (f.scope.library->HasTemplate((*names)[i]) && !f.scope.library->IsLevel((*names)[i]))
          f.reader.context().Error(content::JoinPath(f.reader.PathOf("levels"), i),
                                   "\"" + (*names)[i] + "\" is a template, not a level");
    // The same rule for a single name. A name the library does not have fails HasTemplate and gets
    // no message from this check, which speaks of templates that exist but are not levels.
    if (auto name = f.reader.String("forceLevel"))
      if (f.scope.library->HasTemplate(*name) && !f.scope.library->IsLevel(*name))
        f.reader.Error("forceLevel", "\"" + *name + "\" is a template, not a level");
    f.Bool("spawnLevel", &GameManager::spawnLevel);
    f.Textures("flagSprites", &GameManager::flagSprites);
    // Kept above zero, since a scale of 0 would flatten a car to a point.
    f.Float("carScale", &GameManager::carScale, 0.001f);
  });
  r.Register<UIManager>("UIManager", {}, [](Fields<UIManager>& f) {
    // Leaving out one of the three panels is not an error here; CheckScene reports it for the
    // scene's first UIManager, along with a menu or game over panel that lacks its button.
    f.Ref("menuPanel", &UIManager::menuPanel, "");
    f.Ref("playPanel", &UIManager::playPanel, "");
    f.Ref("gameOverPanel", &UIManager::gameOverPanel, "");
    f.Ref("progressBar", &UIManager::progressBar, "Progress");
    f.Ref("annotation", &UIManager::annotation, "UIText");
    f.Ref("buttonText", &UIManager::buttonText, "UIText");
    f.Ref("popup", &UIManager::popup, "Popup");
    f.Ref("marker", &UIManager::marker, "CarMarker");
  });
  r.Register<SettingsMenu>("SettingsMenu", {}, [](Fields<SettingsMenu>& f) {
    f.Ref("menuPanel", &SettingsMenu::menuPanel, "");
    f.Ref("settingsPanel", &SettingsMenu::settingsPanel, "");
  });
  r.Register<SettingToggle>("SettingToggle", {}, [](Fields<SettingToggle>& f) {
    if (auto key = f.reader.String("key")) {
      // A toggle is accepted for a known setting alone. Otherwise the error offers the closest
      // known key, if there is one, and the toggle's key stays as it was.
      if (!FindSetting(*key)) {
        std::vector<std::string> names;
        for (const SettingInfo& s : KnownSettings()) names.emplace_back(s.key);
        std::string hint = content::DidYouMean(*key, names);
        f.reader.Error("key", "unknown setting \"" + *key + "\"" +
                                  (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)"));
      } else {
        f.Set([k = *key](SettingToggle& c, const content::BuildContext&) { c.key = k; });
      }
    }
    f.String("label", &SettingToggle::label);
    f.Ref("text", &SettingToggle::text, "UIText");
  });
  r.Register<Progress>("Progress", {}, [](Fields<Progress>& f) {
    f.Ref("progress", &Progress::progress, "UIImage");
  });
  r.Register<LevelDisplay>("LevelDisplay", {}, nullptr);
  r.Register<StorageNotice>("StorageNotice", {}, [](Fields<StorageNotice>& f) {
    f.String("notice", &StorageNotice::notice);
  });
  r.Register<FirstRaceHint>("FirstRaceHint", {}, [](Fields<FirstRaceHint>& f) {
    f.Ref("text", &FirstRaceHint::text, "UIText");
    f.String("steerText", &FirstRaceHint::steerText);
    f.String("hookText", &FirstRaceHint::hookText);
    f.String("botHookText", &FirstRaceHint::botHookText);
    f.String("kickText", &FirstRaceHint::kickText);
    f.Int("botHookLevel", &FirstRaceHint::botHookLevel, 0);
    f.Int("kickLevel", &FirstRaceHint::kickLevel, 0);
    f.Float("botHookHintDistance", &FirstRaceHint::botHookHintDistance, 0);
    f.Float("kickHintDistance", &FirstRaceHint::kickHintDistance, 0);
    f.String("gapText", &FirstRaceHint::gapText);
    f.String("deathZoneText", &FirstRaceHint::deathZoneText);
    f.Int("gapLevel", &FirstRaceHint::gapLevel, 0);
    f.Int("deathZoneLevel", &FirstRaceHint::deathZoneLevel, 0);
    f.Float("gapHintDistance", &FirstRaceHint::gapHintDistance, 0);
    f.Float("deathZoneHintDistance", &FirstRaceHint::deathZoneHintDistance, 0);
  });
  r.Register<ResultsPanel>("ResultsPanel", {}, [](Fields<ResultsPanel>& f) {
    f.RefList("places", &ResultsPanel::places, "UIText");
    f.RefList("flags", &ResultsPanel::flags, "UIImage");
    f.RefList("names", &ResultsPanel::names, "UIText");
    f.Ref("time", &ResultsPanel::time, "UIText");
    f.Ref("gap", &ResultsPanel::gap, "UIText");
    f.Colour("playerColor", &ResultsPanel::playerColor);
    f.Colour("riderColor", &ResultsPanel::riderColor);
  });
  r.Register<Popup>("Popup", {}, [](Fields<Popup>& f) {
    f.Ref("popup", &Popup::popup, "UIText");
    f.Ref("anim", &Popup::anim, "Animator");
    if (auto texts = f.reader.Strings("text", true))
      f.Set([t = *texts](Popup& c, const content::BuildContext&) { c.text = t; });
    if (const content::Json* list = f.reader.ArrayOf("colors")) {
      std::vector<engine::Vec4> colours;
      // The list is taken whole or not at all. With three colours of which the second is bad, the
      // first is stored, the second clears ok, the third is not read and no setter is queued, so
      // the popup keeps the colours it had. An empty list counts as bad too.
      bool ok = !list->empty();
      if (!ok) f.reader.Error("colors", "expected at least one colour");
      for (std::size_t i = 0; ok && i < list->size(); ++i) {
        auto c = content::ReadColour((*list)[i], content::JoinPath(f.reader.PathOf("colors"), i),
                                     f.reader.context());
        if (c)
          colours.push_back(*c);
        else
          ok = false;
      }
      if (ok) f.Set([colours](Popup& c, const content::BuildContext&) { c.colors = colours; });
    }
  });
  r.Register<Leaderboard>("Leaderboard", {}, nullptr);
  r.Register<CarMarker>("CarMarker", {}, [](Fields<CarMarker>& f) {
    f.Vector3("markerShift", &CarMarker::markerShift);
  });
  r.Register<AimHighlight>("AimHighlight", {}, [](Fields<AimHighlight>& f) {
    f.Template("aimHighlight", &AimHighlight::aimHighlightTemplate);
  });

  // Camera.
  r.Register<CameraController>("CameraController", {}, [](Fields<CameraController>& f) {
    f.Ref("cam", &CameraController::cam, "Camera");
    // A rate and not a share, so it has no upper limit: the controller multiplies it by the frame
    // time. At 0.3 and 60 frames a second a frame turns the rig by 0.005 of the remaining angle,
    // and the view, at twice the rate, closes 0.01 of its gap.
    f.Float("smoothness", &CameraController::smoothness, 0);
    f.Ref("target", &CameraController::target, "");
    f.Curve("curve", &CameraController::curve);
    f.Pair("minMaxFOV", &CameraController::minMaxFOV, 1, 179);
    f.Float("boostFov", &CameraController::boostFov, 1, 179);
    // Ends up in the camera's fieldOfView, so it has to keep to the same 1 to 179 as that key.
    f.Float("targetFov", &CameraController::targetFov, 1, 179);
  });
  r.Register<CameraFollow>("CameraFollow", {}, [](Fields<CameraFollow>& f) {
    f.Ref("target", &CameraFollow::target, "");
    f.Bool("updateRotation", &CameraFollow::updateRotation);
  });

  // Riders and hooks.
  r.Register<PlayerController>("PlayerController", {"PlayerBase"}, [](Fields<PlayerController>& f) {
    PlayerBaseFields(f);
    f.Float("minSpeedForFootAnimation", &PlayerController::minSpeedForFootAnimation);
    f.Float("attachedSteerSpeed", &PlayerController::attachedSteerSpeed, 0, kMaxSpeed);
    f.Float("maxAttachedAngle", &PlayerController::maxAttachedAngle, 0, 180);
    f.Float("angularSpeed", &PlayerController::angularSpeed);
    // Farther than this the cars it searches may be asleep, left where they were last placed.
    f.Float("carSearchDistance", &PlayerController::carSearchDistance, 0, Car::kFarthestLook);
    f.Float("showPopupDistance", &PlayerController::showPopupDistance, 0);
    f.Float("accelerationWhenAttachedOnAI", &PlayerController::accelerationWhenAttachedOnAI, 0,
            kMaxSpeed);
    f.Float("maxSpeedWhenAttachedOnAI", &PlayerController::maxSpeedWhenAttachedOnAI, 0, kMaxSpeed);
    f.Ref("fxPlayerBoost", &PlayerController::fxPlayerBoost, "ParticleEffect");
    f.Ref("fxCameraBoost", &PlayerController::fxCameraBoost, "ParticleEffect");
    f.Template("fxBump", &PlayerController::fxBump);
    f.Ref("aimGuide", &PlayerController::aimGuide, "");
  });
  r.Register<Hook>("Hook", {}, [](Fields<Hook>& f) {
    f.Float("hookSpringTime", &Hook::hookSpringTime, 0.001f);
    f.Int("animationPointsCount", &Hook::animationPointsCount, 1, 1000);
    f.Float("attachSpringWidth", &Hook::attachSpringWidth);
    f.Float("detachAnimationTime", &Hook::detachAnimationTime, 0.001f);
    f.Ref("hookEnd", &Hook::hookEnd, "");
    f.Curve("curve", &Hook::curve);
  });

  // Traffic.
  r.Register<Car>("Car", {}, [](Fields<Car>& f) {
    f.Ref("follower", &Car::follower, "SplineFollower");
    f.Ref("carBody", &Car::carBody, "");
    // May be negative, within the same limits as a follower's speed.
    f.Float("speed", &Car::speed, -kMaxSpeed, kMaxSpeed);
    f.Ref("carCollider", &Car::carCollider, "Collider");
    f.RefList("carBodyLODsRenderer", &Car::carBodyLODsRenderer, "Renderer");
    f.Material("carSelectMaterial", &Car::carSelectMaterial);
  });
  r.Register<Hookable>("Hookable", {}, [](Fields<Hookable>& f) {
    f.RefList("attachPoints", &Hookable::attachPoints, "");
    f.Ref("car", &Hookable::car, "Car");
    f.Ref("ai", &Hookable::ai, "AI");
  });
  r.Register<CarSpawner>("CarSpawner", {}, [](Fields<CarSpawner>& f) {
    // The key begins with a capital letter, as the member does, and JSON keys are case sensitive,
    // so the data has to spell it this way.
    f.Templates("CarMeshes", &CarSpawner::CarMeshes, true);
  });

  // Bots.
  r.Register<AI>("AI", {"PlayerBase"}, [](Fields<AI>& f) {
    PlayerBaseFields(f);
    f.Pair("minMaxSamplePosition", &AI::minMaxSamplePosition, 0);
    f.Pair("carSearchInterval", &AI::carSearchInterval, 0);
    f.Pair("carDetachInterval", &AI::carDetachInterval, 0);
    f.Float("deattachDistance", &AI::deattachDistance, 0);
    f.Float("roadSampleWidth", &AI::roadSampleWidth, 0);
    f.Float("pointChangeDistance", &AI::pointChangeDistance, 0);
    // Has to be above zero, unlike the search and detach intervals, whose ends may be 0.
    f.Float("updateDirectionInterval", &AI::updateDirectionInterval, 0.001f);
    f.Pair("minMaxCarRelativeAngle", &AI::minMaxCarRelativeAngle);
    f.Vector3("carSearchBoxSize", &AI::carSearchBoxSize);
    f.Vector3("carSearchBoxOffset", &AI::carSearchBoxOffset);
    f.Pair("minMaxPlayerHitForce", &AI::minMaxPlayerHitForce, 0);
    f.Float("maxPlayerHitDirectionAngleShift", &AI::maxPlayerHitDirectionAngleShift, 0);
    f.Pair("minMaxPlayerHitAngle", &AI::minMaxPlayerHitAngle);
    f.RefList("materialSwapRenderers", &AI::materialSwapRenderers, "Renderer");
    f.Ref("bodyRend", &AI::bodyRend, "Renderer");
    f.Material("materialSelect", &AI::materialSelect);
  });
  r.Register<RandomCharacterGenerator>(
      "RandomCharacterGenerator", {}, [](Fields<RandomCharacterGenerator>& f) {
        // The groups are objects nested inside the component, which the single-key helpers do not
        // cover, so they are read by hand. Without a list nothing is queued and the component
        // keeps its groups.
        const content::Json* list = f.reader.ArrayOf("bodyParts");
        if (!list) return;
        // Holds the names of the parts as read. The objects they stand for are looked up later,
        // when a character is built.
        struct Group {
          float noneChance;
          std::vector<std::string> parts;
        };
        std::vector<Group> groups;
        for (std::size_t i = 0; i < list->size(); ++i) {
          std::string path = content::JoinPath(f.reader.PathOf("bodyParts"), i);
          content::Reader g((*list)[i], path, f.reader.context());
          // An entry that cannot be read is skipped, and the loop goes on so that errors in later
          // entries are found in the same pass.
          if (!g.ok()) continue;
          // The generator shows a part when its draw is above noneChance: at 0.25 a draw of 0.3
          // shows one and a draw of 0.2 shows none. Left out, the chance is 1, the top of its
          // range, and missing parts give an empty group, which shows nothing.
          Group group{g.Float("noneChance", 0, 1).value_or(1.f),
                      g.Strings("parts").value_or(std::vector<std::string>{})};
          // Records each name among the references with its own path, down to its index in the
          // group. RefList does this for a member of the component, but these names sit one level
          // deeper.
          for (std::size_t j = 0; j < group.parts.size(); ++j)
            f.scope.refs.push_back({content::JoinPath(g.PathOf("parts"), j), group.parts[j], ""});
          g.Finish();
          groups.push_back(std::move(group));
        }
        // The lambda owns its copy of the groups and reads it without changing it, so it can be
        // applied again to another component. The names become objects through the context of the
        // build in progress.
        f.Set([groups](RandomCharacterGenerator& c, const content::BuildContext& ctx) {
          // The list in the data replaces the groups already there and is not added to them.
          c.bodyParts.clear();
          for (const Group& g : groups) {
            BodyPartGroup out;
            out.noneChance = g.noneChance;
            for (const auto& p : g.parts) out.parts.emplace_back(ctx.Find(p));
            c.bodyParts.push_back(std::move(out));
          }
        });
      });
  r.Register<BotNameDisplay>("BotNameDisplay", {}, [](Fields<BotNameDisplay>& f) {
    f.Ref("flag", &BotNameDisplay::flag, "UIImage");
    f.Ref("playerName", &BotNameDisplay::playerName, "UIText");
  });
  return r;
}

using content::Json;

// A string member, or "" (the scene parsed clean, but this must not throw whatever it holds).
std::string StringAt(const Json& object, const char* key) {
  // Asking a JSON value for a string throws when it holds another type, so the type is tested
  // first: a name given as the number 7 comes back as an empty string.
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The scene objects whose components include one of `type`, with the component's JSON and path.
void FindComponents(const Json& objects, const std::string& path, const std::string& type,
                    std::vector<std::pair<const Json*, std::string>>& out) {
  // Also ends the recursion for a "children" value that is not a list. Matches are appended to
  // out, a parent's before its children's, which keeps them in document order. The pointers lead
  // into the given JSON, so it has to outlive them.
  if (!objects.is_array()) return;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const Json& o = objects[i];
    if (!o.is_object()) continue;
    // The path grows with the recursion: the second component of the first object's third child is
    // reached through 0, children, 2, components, 1, below the starting path.
    std::string at = content::JoinPath(path, i);
    if (auto c = o.find("components"); c != o.end() && c->is_array())
      for (std::size_t j = 0; j < c->size(); ++j)
        if ((*c)[j].is_object() && StringAt((*c)[j], "type") == type)
          out.push_back({&(*c)[j], content::JoinPath(content::JoinPath(at, "components"), j)});
    if (auto k = o.find("children"); k != o.end())
      FindComponents(*k, content::JoinPath(at, "children"), type, out);
  }
}

// The object at a scene path ("Canvas/MenuPanel"), by names from the top level.
const Json* ObjectAt(const Json& objects, const std::string& path) {
  // Walks down one name per pass. For "Canvas/MenuPanel" the slash is at 6, so the first pass
  // looks for "Canvas" among the top objects; from becomes 7, and the second pass finds no slash,
  // looks for "MenuPanel" among the canvas's children and returns the result.
  const Json* list = &objects;
  const Json* found = nullptr;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t slash = path.find('/', from);
    std::string name =
        path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    found = nullptr;
    if (list && list->is_array())
      for (const Json& o : *list)
        if (o.is_object() && StringAt(o, "name") == name) {
          // The first sibling with the name wins, and the search goes on below that one alone,
          // even if a later sibling shares the name.
          found = &o;
          break;
        }
    // Either a name was not found, which returns null, or this was the last name and found is the
    // object asked for.
    if (!found || slash == std::string::npos) return found;
    auto k = found->find("children");
    // An object without children leaves list null, so the next pass finds nothing and the function
    // returns null.
    list = k == found->end() ? nullptr : &*k;
    from = slash + 1;
  }
  return found;
}

// The race needs its manager, the screens, and on them the two buttons that start a race and
// load the next one.
void CheckScene(const Json& doc, const content::FileContext& ctx) {
  // Has to come before the lookup below: the document is const, and indexing a const object by a
  // key it does not have is not allowed.
  if (!doc.is_object() || !doc.contains("objects")) return;
  const Json& objects = doc["objects"];
  std::vector<std::pair<const Json*, std::string>> managers, screens;
  FindComponents(objects, "/objects", "GameManager", managers);
  FindComponents(objects, "/objects", "UIManager", screens);
  if (managers.empty()) ctx.Error("/objects", "the scene has no GameManager (the race manager)");
  // Every manager is checked, not just the first. Levels may be left out only when spawnLevel is
  // present and false; a missing spawnLevel counts as wanting them.
  for (const auto& [gm, path] : managers)
    if (!(gm->contains("spawnLevel") && (*gm)["spawnLevel"] == false) && !gm->contains("levels"))
      ctx.Error(path, "missing required key \"levels\" (the levels to play)");
  if (screens.empty()) {
    ctx.Error("/objects", "the scene has no UIManager (the screens)");
    // The remaining checks read the keys of a UIManager, so without one there is nothing to look
    // at.
    return;
  }
  // The first in document order. The names bound here refer into screens, which stays unchanged
  // from here on.
  const auto& [ui, path] = screens.front();
  // A key that must name a panel, and the action one of the panel's buttons must carry. A null
  // action asks for the key alone, as for playPanel.
  struct Need {
    const char* key;
    const char* action;
  };
  for (Need need : {Need{"menuPanel", "UIManager.StartGame"}, Need{"playPanel", nullptr},
                    Need{"gameOverPanel", "UIManager.LoadLevel"}}) {
    auto it = ui->find(need.key);
    // A value that is not a string is reported as a missing key; the loop then goes on to the
    // other panels so that one load shows all their errors.
    if (it == ui->end() || !it->is_string()) {
      ctx.Error(path, std::string("missing required key \"") + need.key + "\"");
      continue;
    }
    if (!need.action) continue;
    const Json* panel = ObjectAt(objects, it->get<std::string>());
    std::vector<std::pair<const Json*, std::string>> buttons;
    // FindComponents takes a list, so the panel is copied into a list of one. The pointers in
    // buttons lead into this copy, which therefore has to live until they have been read. A path
    // that finds no panel gives an empty list, and so ends in the error about the missing button.
    Json wrapped = panel ? Json::array({*panel}) : Json::array();
    FindComponents(wrapped, "", "UIButton", buttons);
    bool bound = false;
    // One match is enough, and the button may sit at any depth below the panel, as the search goes
    // through the children.
    for (const auto& b : buttons) bound |= StringAt(*b.first, "onClick") == need.action;
    if (!bound)
      ctx.Error(content::JoinPath(path, need.key),
                std::string("the panel has no button bound to \"") + need.action + "\"");
  }
}

}  // namespace

namespace {
// The settings buttons reach the loaded scene's settings menu, if it has one.
void WithSettingsMenu(void (SettingsMenu::*fn)()) {
  // The menu is looked up at each press and not kept, so the action reaches the menu of whichever
  // scene is loaded then. A scene without one makes the press do nothing.
  if (auto* menu = engine::Runtime::Current()->scene().FindObjectOfType<SettingsMenu>(true))
    (menu->*fn)();
}
}  // namespace

const content::ComponentRegistry& GameRegistry() {
  // Built on the first call and kept until the program ends, so the library can be given a
  // reference to it. The language makes this first construction happen once even if threads race
  // to it.
  static const content::ComponentRegistry registry = MakeRegistry();
  return registry;
}

std::unique_ptr<content::Library> MakeLibrary() {
  // The names are what a button's onClick has to say. CheckScene spells the two UIManager ones
  // again, so renaming one means changing it there and in the data as well. The lambdas ask for
  // the instance when pressed, as the table is made without needing a scene.
  content::Library::Actions actions = {
      {"UIManager.StartGame", [] { UIManager::Instance().StartGame(); }},
      {"UIManager.LoadLevel", [] { UIManager::Instance().LoadLevel(); }},
      {"SettingsMenu.Open", [] { WithSettingsMenu(&SettingsMenu::Open); }},
      {"SettingsMenu.Back", [] { WithSettingsMenu(&SettingsMenu::Back); }},
  };
  auto library = std::make_unique<content::Library>(GameRegistry(), ParseLevel, std::move(actions));
  // Set before the library is handed out, so its caller does not have to add the check.
  library->SetSceneCheck(CheckScene);
  return library;
}

std::filesystem::path DefaultAssetsDir() {
  // The environment variable comes before any other place. Set but empty, it counts as not set.
  if (const char* env = std::getenv("TOWLINE_ASSETS"); env && *env) return env;
#if defined(TOWLINE_INSTALLED_ASSETS) && !defined(__EMSCRIPTEN__)
  // An installed game finds its data beside the program (<prefix>/bin/towline and
  // <prefix>/share/towline/assets), wherever the prefix was moved to; the path compiled in is the
  // source tree's, for the program in its build folder.
  std::error_code ec;
  // On Linux this link leads to the running program, whatever folder it was started from. With the
  // error code given, a failure does not throw and the search falls through to the folder chosen
  // below.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // For a program at /opt/game/bin/towline and a value of ../share/towline/assets this becomes
    // /opt/game/share/towline/assets once normalised. The scene file has to be there, so a program
    // run from its build folder goes on to the path compiled in.
    std::filesystem::path installed = exe.parent_path() / TOWLINE_INSTALLED_ASSETS;
    if (std::filesystem::is_regular_file(installed / "scene.json", ec))
      return installed.lexically_normal();
  }
#endif
#ifdef TOWLINE_ASSETS_DIR
  return TOWLINE_ASSETS_DIR;
#else
  // With no path compiled in, a folder relative to the directory the program is started from.
  return "assets";
#endif
}

}  // namespace game
