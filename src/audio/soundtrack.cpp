#include "audio/soundtrack.h"

#include <algorithm>

namespace audio {

namespace {
// Appends one game frame of zeros to `v` and returns where it starts.
std::int16_t* Grow(std::vector<std::int16_t>& v) {
  std::size_t at = v.size();
  v.resize(at + 2 * kSamplesPerFrame, 0);
  return v.data() + at;
}
}  // namespace

Soundtrack::Soundtrack()
    : bank_(std::make_unique<SoundBank>()),
      mixer_(std::make_unique<Mixer>(*bank_)),
      director_(std::make_unique<SoundDirector>(*mixer_)),
      scratch_(2 * kSamplesPerFrame) {
}

void Soundtrack::Render(std::vector<std::int16_t>& out, const Mixer::Stems& stems) {
  std::int16_t* at = Grow(out);
  // Off, the race is still heard and mixed, and the samples thrown away: switching sound on
  // again then neither replays old events nor starts a loop mid-note.
  mixer_->Render(enabled_ ? at : scratch_.data(), kSamplesPerFrame, stems);
  if (!enabled_) {
    if (stems.music) std::fill_n(stems.music, 2 * kSamplesPerFrame, 0);
    if (stems.effects) std::fill_n(stems.effects, 2 * kSamplesPerFrame, 0);
  }
}

void Soundtrack::AfterFrame(engine::Scene& scene, std::vector<std::int16_t>& out) {
  director_->Observe(scene);
  Render(out, {});
}

void Soundtrack::AfterFrame(engine::Scene& scene, std::vector<std::int16_t>& out,
                            std::vector<std::int16_t>& music, std::vector<std::int16_t>& effects) {
  director_->Observe(scene);
  Render(out, {Grow(music), Grow(effects)});
}

void Soundtrack::PausedFrame(std::vector<std::int16_t>& out) {
  mixer_->StopLoops();
  mixer_->music().SetSoft(true);
  Render(out, {});
}

}  // namespace audio
