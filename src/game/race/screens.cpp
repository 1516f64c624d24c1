/*
 * Drives the race's screens: the progress bar, first-race hints, level label, storage notice,
 * praise popup and the switching of panels. UIManager starts the race through GameManager and
 * listens to its onGameOver event to bring up the closing panel, so riders reach that panel by way
 * of the game manager. The hints and the storage notice are polled: each Update works out what
 * should stand on screen from the current race or store state. Whether a lesson is over is
 * remembered in flags that, once set, stay set for the life of the component.
 */
#include "game/race/screens.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/random.h"
#include "game/bots/ai.h"
#include "game/bots/bot_manager.h"
#include "game/race/game_manager.h"
#include "game/race/road_hazards.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"

namespace game {

void Progress::OnCreate() {
  if (progress) progress->fillAmount = amount_;
}

void Progress::Update() {
  if (!progress) return;
  float old = progress->fillAmount;
  // The step depends on frames, not on time: toward 1 from 0 the bar reads 0.125, then 0.234,
  // closing in ever more slowly.
  progress->fillAmount = engine::Lerp(old, amount_, 0.125f);
}

// Returns a pointer to one of this component's own strings, or null when there is nothing to
// teach. It also updates the lesson flags, so it has to run each frame to notice what the player
// has done.
const std::string* FirstRaceHint::Lesson() {
  GameManager& gm = GameManager::Instance();
  PlayerController* p = gm.player.get();
  if (!p || !p->gameRunning || !p->alive) return nullptr;
  if (gm.level == 0 && gm.stats.attaches.player == 0) {
    engine::Vec3 facing = p->transform().forward();
    // The facing is taken on the first frame the race runs, so turning is measured from the start
    // direction.
    if (!started_) startFacing_ = facing;
    started_ = true;
    if (glm::dot(facing, startFacing_) < 0.99f) steered_ = true;  // turned by about 8 degrees
    return steered_ ? &hookText : &steerText;
  }
  // A live rider ahead of the player, within `distance` road units.
  auto riderAhead = [&](float distance) {
    if (!gm.botManager || gm.splineWidth <= 0) return false;
    // Rider positions are fractions of the road, so the distance is brought to that scale: 80
    // units with a splineWidth of 1600 reach 0.05 ahead.
    double reach = distance / gm.splineWidth;
    for (const auto& bot : gm.botManager->bots) {
      const AI* b = bot.get();
      if (b && b->alive && b->position > p->position && b->position - p->position < reach)
        return true;
    }
    return false;
  };
  if (gm.level == botHookLevel && !towedByBot_) {
    const Hookable* held =
        p->state == PlayerBase::State::Attached ? p->activeHookable.get() : nullptr;
    // Kept after the release, so a single tow by a rider ends this lesson.
    if (held && held->ai) towedByBot_ = true;
    if (!towedByBot_ && riderAhead(botHookHintDistance)) return &botHookText;
  }
  if (gm.level == kickLevel && gm.stats.botKicks == 0 && riderAhead(kickHintDistance))
    return &kickText;
  // A stretch of the road's hazards that lies within `distance` road units ahead or under the
  // rider; once the rider is past one, `passed` stays set and the lesson is over.
  auto hazardAhead = [&](const std::vector<engine::Vec2>& stretches, float distance, bool& passed) {
    if (gm.splineWidth <= 0) return false;
    double reach = distance / gm.splineWidth;
    bool ahead = false;
    for (const engine::Vec2& s : stretches) {
      // With a stretch from 0.40 to 0.42 and a reach of 0.05, the hint shows from just past 0.35
      // and stays while the rider is over the stretch. Beyond 0.42 the lesson ends, even if
      // another stretch lies ahead.
      if (p->position > s.y)
        passed = true;
      else if (s.x - p->position < reach)
        ahead = true;
    }
    return ahead && !passed;
  };
  const bool gapLesson = gm.level == gapLevel && !passedGap_;
  const bool zoneLesson = gm.level == deathZoneLevel && !passedDeathZone_;
  if (gapLesson || zoneLesson) {
    const engine::GameObject* root = gm.levelRoot();
    const RoadHazards* hazards = root ? root->GetComponent<RoadHazards>() : nullptr;
    if (hazards && gapLesson && hazardAhead(hazards->gaps, gapHintDistance, passedGap_))
      return &gapText;
    if (hazards && zoneLesson &&
        hazardAhead(hazards->deathZones, deathZoneHintDistance, passedDeathZone_))
      return &deathZoneText;
  }
  return nullptr;
}

void FirstRaceHint::Update() {
  if (!text) return;
  const std::string* lesson = Lesson();
  // Room for the longest hint once, so that switching between them allocates nothing.
  const std::size_t longest = std::max({hookText.size(), steerText.size(), botHookText.size(),
                                        kickText.size(), gapText.size(), deathZoneText.size()});
  if (text->text.capacity() < longest) text->text.reserve(longest);
  if (!lesson)
    text->text.clear();
  else if (text->text != *lesson)
    text->text = *lesson;
}

void LevelDisplay::Start() {
  // Levels count from 0, so level 0 reads "LEVEL 1".
  if (auto* label = gameObject().GetComponent<engine::UIText>())
    label->text = "LEVEL " + std::to_string(GameManager::Instance().level + 1);
}

void StorageNotice::Update() {
  auto* label = gameObject().GetComponent<engine::UIText>();
  if (!label) return;
  // Having no preference store at all counts as keeping, so no notice appears then.
  const bool keeps = !services().preferences || services().preferences->Keeps();
  if (keeps != label->text.empty()) label->text = keeps ? std::string() : notice;
}

void Popup::Start() {
  if (popup) popup->gameObject().SetActive(false);
}

void Popup::Play() {
  // Empty lists draw nothing rather than index past the end.
  if (!colors.empty()) {
    // Colour and text are drawn independently, and the draw is made even when no popup is set.
    int i = random().Range(0, static_cast<int>(colors.size()));
    if (popup) popup->color = colors[i];
  }
  if (!text.empty()) {
    int j = random().Range(0, static_cast<int>(text.size()));
    if (popup) popup->text = text[j];
  }
  if (anim) anim->SetTrigger("Play");
}

void UIManager::OnCreate() {
  GameManager::Instance().onGameOver.AddListener(*this, [this](bool win) { GameOver(win); });
}

void UIManager::StartGame() {
  if (menuPanel) menuPanel->SetActive(false);
  if (playPanel) playPanel->SetActive(true);
  GameManager::Instance().StartGame();
}

// The play panel is left as it is.
void UIManager::GameOver(bool win) {
  if (gameOverPanel) gameOverPanel->SetActive(true);
  if (annotation) annotation->text = win ? "YOU WIN!!!" : "YOU LOSE!!!";
  if (buttonText) buttonText->text = win ? "CONTINUE" : "TRY AGAIN";
}

void UIManager::LoadLevel() {
  GameManager::Instance().LoadLevel();
}

}  // namespace game
