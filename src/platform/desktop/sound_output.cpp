#include "platform/desktop/sound_output.h"

#include <SDL.h>

#include "game/race/settings.h"

namespace desktop {

namespace {
// More queued than this and the sound lags the picture: drop the frame instead.
constexpr Uint32 kMaxQueuedBytes = 6 * audio::kSamplesPerFrame * 4;
}  // namespace

SoundOutput::~SoundOutput() {
  Close();
}

void SoundOutput::Open() {
  if (device_ || failed_) return;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    failed_ = true;
    return;
  }
  SDL_AudioSpec want{};
  want.freq = audio::kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device_) {
    failed_ = true;
    return;
  }
  // Two frames of silence ahead, so a late step does not click.
  std::vector<std::int16_t> lead(4 * audio::kSamplesPerFrame, 0);
  SDL_QueueAudio(device_, lead.data(), static_cast<Uint32>(lead.size() * 2));
  SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
}

void SoundOutput::Close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SoundOutput::AfterStep(engine::Scene& scene) {
  bool on = game::SettingOn(preferences_, game::kSoundSetting);
  soundtrack_->SetEnabled(on);
  soundtrack_->SetMusicOn(game::SettingOn(preferences_, game::kMusicSetting));
  if (!on) {
    Close();
    return;
  }
  Open();
  samples_.clear();
  soundtrack_->AfterFrame(scene, samples_);
  if (device_ && SDL_GetQueuedAudioSize(device_) < kMaxQueuedBytes)
    SDL_QueueAudio(device_, samples_.data(), static_cast<Uint32>(samples_.size() * 2));
}

void SoundOutput::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (!device_) return;
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  if (paused) SDL_ClearQueuedAudio(device_);
}

}  // namespace desktop
