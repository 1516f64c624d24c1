/*
 * Gathers soundtrack samples and plays them through a Web Audio context kept on the Module object.
 * Unlock opens the context, AfterStep fills pending_ and pushes it once four game frames are
 * there, and the script starts each buffer where the last one ends. Turning the sound setting off
 * closes the context at the next step; a later Unlock opens a new one.
 */
#include "platform/web/web_sound.h"

#include <emscripten.h>

#include "game/race/settings.h"

namespace {

// clang-format off
EM_JS(int, js_audio_open, (int rate), {
  var C = window.AudioContext || window.webkitAudioContext;
  if (!C) return 0;
  try {
    Module.towlineAudio = {ctx : new C({sampleRate : rate}), next : 0};
  } catch (e) {
    return 0;
  }
  return 1;
});
EM_JS(void, js_audio_close, (), {
  var a = Module.towlineAudio;
  if (a) a.ctx.close();
  Module.towlineAudio = null;
});
EM_JS(void, js_audio_resume, (), {
  var a = Module.towlineAudio;
  if (a && a.ctx.state != "running") a.ctx.resume();
});
EM_JS(void, js_audio_suspend, (), {
  var a = Module.towlineAudio;
  if (a) {
    a.ctx.suspend();
    // Zero makes the next push count as late, so scheduling starts again 0.06 s ahead of the
    // clock.
    a.next = 0;
  }
});
EM_JS(void, js_audio_push, (const short* samples, int frames, int rate), {
  var a = Module.towlineAudio;
  if (!a || a.ctx.state != "running") return;
  var ctx = a.ctx;
  var now = ctx.currentTime;
  // Late: start again a little ahead. Far ahead (a throttled tab catching up): drop, so the
  // sound never lags the picture.
  if (a.next < now + 0.02) a.next = now + 0.06;
  if (a.next > now + 0.3) return;
  var buffer = ctx.createBuffer(2, frames, rate);
  var left = buffer.getChannelData(0);
  var right = buffer.getChannelData(1);
  var base = samples >> 1;
  for (var i = 0; i < frames; i++) {
    // Left and right samples alternate: frame 3 is at base + 6 and base + 7. Dividing by 32768
    // maps them to -1 up to just under 1.
    left[i] = HEAP16[base + 2 * i] / 32768;
    right[i] = HEAP16[base + 2 * i + 1] / 32768;
  }
  var source = ctx.createBufferSource();
  source.buffer = buffer;
  source.connect(ctx.destination);
  source.start(a.next);
  a.next += frames / rate;
});
// clang-format on

// Four game frames a buffer: few nodes, little latency.
constexpr int kFramesPerBuffer = 4 * audio::kSamplesPerFrame;

}  // namespace

namespace web {

WebSound::~WebSound() {
  if (open_) js_audio_close();
}

bool WebSound::SoundOn() const {
  return game::SettingOn(preferences_, game::kSoundSetting);
}

void WebSound::Unlock() {
  unlocked_ = true;
  if (!SoundOn()) return;
  // A failed open leaves open_ false, so the next touch tries again.
  if (!open_) open_ = js_audio_open(audio::kSampleRate) != 0;
  if (open_ && !paused_) js_audio_resume();
}

void WebSound::AfterStep(engine::Scene& scene) {
  bool on = SoundOn();
  soundtrack_->SetEnabled(on && open_);
  soundtrack_->SetMusicOn(game::SettingOn(preferences_, game::kMusicSetting));
  if (!on && open_) {
    js_audio_close();
    open_ = false;
  }
  soundtrack_->AfterFrame(scene, pending_);
  if (pending_.size() < 2 * static_cast<std::size_t>(kFramesPerBuffer)) return;
  if (open_) js_audio_push(pending_.data(), kFramesPerBuffer, audio::kSampleRate);
  // Cleared even when nothing was pushed, so samples do not pile up without a context.
  pending_.clear();
}

void WebSound::SetPaused(bool paused) {
  if (paused == paused_) return;
  // Recorded even with no context open, so that Unlock does not resume one while paused.
  paused_ = paused;
  pending_.clear();
  if (!open_) return;
  if (paused)
    js_audio_suspend();
  else if (unlocked_)
    js_audio_resume();
}

}  // namespace web
