#pragma once
// The game's sound effects, synthesised at start-up: nothing to ship or licence. Each carries
// most of its energy between 300 Hz and 5 kHz, where a phone's speaker plays; the low layers
// under some of them are for headphones.
#include <array>
#include <vector>

namespace audio {

constexpr int kSampleRate = 48000;

enum class Sfx { HookShot, LineTaut, Release, CarBump, Kick, Fall, Finish };
constexpr int kSfxCount = 7;

// Mono clips at kSampleRate, each peaking at or below 1.
class SoundBank {
 public:
  SoundBank();
  const std::vector<float>& clip(Sfx s) const { return clips_[static_cast<int>(s)]; }

 private:
  std::array<std::vector<float>, kSfxCount> clips_;
};

}  // namespace audio
