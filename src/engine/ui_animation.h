#pragma once
// The one UI animation the engine plays itself: on its trigger a hidden element shows, grows in,
// holds and fades out, then hides again. It writes the element's `scale` and the opacity
// `color.w`; the front end only draws them.
#include <string>

#include "engine/animator.h"

namespace engine {

class UIPopAnimation : public Animator {
 public:
  std::string trigger = "Play";
  float growTime = 0.15f;  // seconds from startScale to full size
  float holdTime = 0.6f;   // seconds shown at full size and opacity
  float fadeTime = 0.35f;  // seconds from full opacity to none
  float startScale = 0.3f;

  bool playing() const { return playing_; }
  void Update() override;

 protected:
  void OnTrigger(std::string_view name) override;

 private:
  void Apply();
  bool playing_ = false;
  float elapsed_ = 0;
};

}  // namespace engine
