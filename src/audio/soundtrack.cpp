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
  if (!enabled_) return;
  director_->Observe(scene);
  mixer_->Render(out.data() + at, kSamplesPerFrame);
}

}  // namespace audio
