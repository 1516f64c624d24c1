#include "platform/desktop/sound_output.h"

#include <SDL.h>

#include <cstdio>

#include "game/race/settings.h"
#include "platform/desktop/sound_devices.h"

namespace desktop {

namespace {
// More queued than this and the sound lags the picture: drop the frame instead.
constexpr Uint32 kMaxQueuedBytes = 6 * audio::kSamplesPerFrame * 4;
// Paused, the soft music is kept this far ahead of the device.
constexpr Uint32 kPausedQueuedBytes = 4 * audio::kSamplesPerFrame * 4;
}  // namespace

SoundOutput::~SoundOutput() {
  Close();
}

void SoundOutput::Silent(const std::string& why) {
  failed_ = true;
  std::fprintf(stderr, "%s: the game plays silent.\n", why.c_str());
}

void SoundOutput::Open() {
  if (device_ || failed_) return;
  if (!SoundDevicePresent(SoundPlaces::FromEnvironment())) {
    Silent("No sound device here");
    return;
  }
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Silent(std::string("No sound (") + SDL_GetError() + ")");
    return;
  }
  SDL_AudioSpec want{};
  want.freq = audio::kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device_) {
    Silent(std::string("No sound (") + SDL_GetError() + ")");
    return;
  }
  // Two frames of silence ahead, so a late step does not click.
  std::vector<std::int16_t> lead(4 * audio::kSamplesPerFrame, 0);
  SDL_QueueAudio(device_, lead.data(), static_cast<Uint32>(lead.size() * 2));
  SDL_PauseAudioDevice(device_, 0);
}

void SoundOutput::Close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SoundOutput::AfterStep(engine::Scene& scene) {
  bool on = game::SettingOn(preferences_, game::kSoundSetting);
  soundtrack_->SetEnabled(on);
  if (!on) {
    Close();
    return;
  }
  soundtrack_->SetMusicOn(game::SettingOn(preferences_, game::kMusicSetting));
  Open();
  samples_.clear();
  soundtrack_->AfterFrame(scene, samples_);
  if (device_ && SDL_GetQueuedAudioSize(device_) < kMaxQueuedBytes)
    SDL_QueueAudio(device_, samples_.data(), static_cast<Uint32>(samples_.size() * 2));
}

void SoundOutput::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  soundtrack_->SetPaused(paused);
  // What was queued of the race goes; paused, the soft music follows at once.
  if (device_ && paused) SDL_ClearQueuedAudio(device_);
}

void SoundOutput::WhilePaused() {
  if (!paused_ || !device_) return;
  soundtrack_->SetMusicOn(game::SettingOn(preferences_, game::kMusicSetting));
  while (SDL_GetQueuedAudioSize(device_) < kPausedQueuedBytes) {
    samples_.clear();
    soundtrack_->PausedFrame(samples_);
    SDL_QueueAudio(device_, samples_.data(), static_cast<Uint32>(samples_.size() * 2));
  }
}

}  // namespace desktop
