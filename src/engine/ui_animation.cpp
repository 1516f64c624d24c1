#include "engine/ui_animation.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/time.h"
#include "engine/ui.h"

namespace engine {

void UIPopAnimation::OnTrigger(std::string_view name) {
  if (name != trigger) return;
  // A trigger while playing starts the pop again from the beginning.
  playing_ = true;
  elapsed_ = 0;
  gameObject().SetActive(true);
  Apply();
}

void UIPopAnimation::Update() {
  if (!playing_) return;
  elapsed_ += time().deltaTime;
  Apply();
  if (elapsed_ >= growTime + holdTime + fadeTime) {
    playing_ = false;
    gameObject().SetActive(false);
  }
}

void UIPopAnimation::Apply() {
  auto* element = gameObject().GetComponent<UIElement>();
  if (!element) return;
  float grow = growTime > 0 ? std::min(elapsed_ / growTime, 1.f) : 1.f;
  // Ease out: fast at first, settling at full size.
  float eased = 1 - (1 - grow) * (1 - grow);
  element->scale = startScale + (1 - startScale) * eased;
  float fadeStart = growTime + holdTime;
  float fade = fadeTime > 0 ? std::clamp((elapsed_ - fadeStart) / fadeTime, 0.f, 1.f)
                            : (elapsed_ >= fadeStart ? 1.f : 0.f);
  element->color.w = 1 - fade;
}

}  // namespace engine
