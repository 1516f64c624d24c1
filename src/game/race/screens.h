#pragma once
// The three screens and their small displays: the progress bar, the level label and the praise
// popup.
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/singleton.h"
#include "engine/ui.h"
#include "game/execution_order.h"

namespace game {

class CarMarker;

// Moves a fill bar a fixed eighth of the remaining gap per frame toward its target.
class Progress : public engine::Component {
 public:
  static constexpr int kExecutionOrder = order::kProgressBar;
  engine::Ref<engine::UIImage> progress;
  void UpdateProgress(float val) { amount_ = val; }
  float amount() const { return amount_; }
  void OnCreate() override;
  void Update() override;

 private:
  float amount_ = 0;
};

class LevelDisplay : public engine::Component {
 public:
  void Start() override;
};

// A line on the menu while the preference store cannot keep anything (a browser's storage
// blocked or full): the player should know that progress ends with this visit.
class StorageNotice : public engine::Component {
 public:
  std::string notice = "PROGRESS WILL NOT BE KEPT";
  void Update() override;
};

class Popup : public engine::Component {
 public:
  engine::Ref<engine::UIText> popup;
  engine::Ref<engine::Animator> anim;
  std::vector<std::string> text;
  std::vector<engine::Vec4> colors;
  void Start() override;
  void Play();
};

// The first races' lessons. On the first level, until the player's first hook: how to steer,
// and once the rider has turned, how to hook. On `botHookLevel`, while a rider is ahead and
// until the player has been towed by one: hooking a rider. On `kickLevel`, while a rider is just
// ahead and until the first kick: knocking one off. On `gapLevel` and `deathZoneLevel`, while a
// gap or an extra death zone is just ahead (or under the rider) and until the player has passed
// one: what to do about it. Empty otherwise.
class FirstRaceHint : public engine::Component {
 public:
  engine::Ref<engine::UIText> text;
  std::string steerText = "Drag to steer";
  std::string hookText = "Face a car, lift your finger to hook";
  std::string botHookText = "Hook a rider: it tows you faster";
  std::string kickText = "Ride into a rider to knock it off";
  std::string gapText = "Gap ahead: get towed fast to jump it";
  std::string deathZoneText = "Steer around the red pit";
  int botHookLevel = 1;  // 0-based level numbers
  int kickLevel = 2;
  int gapLevel = 3;
  int deathZoneLevel = 4;
  // How far ahead, in road units, a rider, a gap or a death zone brings its lesson.
  float botHookHintDistance = 80;
  float kickHintDistance = 40;
  float gapHintDistance = 90;
  float deathZoneHintDistance = 90;
  void Update() override;

 private:
  const std::string* Lesson();
  bool started_ = false;
  bool steered_ = false;
  bool towedByBot_ = false;
  bool passedGap_ = false;
  bool passedDeathZone_ = false;
  engine::Vec3 startFacing_{0, 0, 1};
};

class UIManager : public engine::Component, public engine::Singleton<UIManager> {
 public:
  static constexpr const char* kSingletonName = "UIManager";

  engine::Ref<engine::GameObject> menuPanel;
  engine::Ref<engine::GameObject> playPanel;
  engine::Ref<engine::GameObject> gameOverPanel;
  engine::Ref<Progress> progressBar;
  engine::Ref<engine::UIText> annotation;
  engine::Ref<engine::UIText> buttonText;
  engine::Ref<Popup> popup;
  engine::Ref<CarMarker> marker;

  void OnCreate() override;
  void StartGame();
  void GameOver(bool win);
  void LoadLevel();
};

}  // namespace game
