#include "audio/soundtrack.h"

namespace audio {

Soundtrack::Soundtrack()
    : bank_(std::make_unique<SoundBank>()),
      mixer_(std::make_unique<Mixer>(*bank_)),
      director_(std::make_unique<SoundDirector>(*mixer_)) {
}

void Soundtrack::AfterFrame(engine::Scene& scene, std::vector<std::int16_t>& out) {
  std::size_t at = out.size();
  out.resize(at + 2 * kSamplesPerFrame, 0);
  // Off, the race is still heard and mixed, and the samples thrown away: switching sound on
  // again then neither replays old events nor starts a loop mid-note.
  director_->Observe(scene);
  if (enabled_) {
    mixer_->Render(out.data() + at, kSamplesPerFrame);
  } else {
    scratch_.resize(2 * kSamplesPerFrame);
    mixer_->Render(scratch_.data(), kSamplesPerFrame);
  }
}

}  // namespace audio
