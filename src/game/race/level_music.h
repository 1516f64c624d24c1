#pragma once
// A level's music as its data sets it: the key and tempo its loops play in. Only the sound
// reads it; the race never does.
#include "engine/component.h"

namespace game {

class LevelMusic : public engine::Component {
 public:
  // What a level that says nothing plays in: A minor, 116 quarter notes a minute.
  static constexpr int kDefaultKey = 9;
  static constexpr float kDefaultTempo = 116, kMinTempo = 60, kMaxTempo = 200;
  int key = kDefaultKey;  // the tonic in semitones above C (9 is A)
  bool minor = true;
  float tempo = kDefaultTempo;  // quarter notes a minute
};

}  // namespace game
