#pragma once
#include "engine/component.h"

namespace engine {

// A particle effect: played and stopped by the game, drawn by the front end.
class ParticleEffect : public Component {
 public:
  void Play() {
    playing_ = true;
    ++plays_;
  }
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  int playCount() const { return plays_; }

 private:
  bool playing_ = false;
  int plays_ = 0;
};

}  // namespace engine
