#pragma once
// Whether this machine has anywhere to play sound, asked without the audio library: a sound
// server's socket (PipeWire, PulseAudio) or an ALSA playback device. Asking SDL instead, with
// no card and no server, has ALSA print its own error lines on the terminal.
#include <filesystem>
#include <string>

namespace desktop {

struct SoundPlaces {
  std::string sdlDriver;             // SDL_AUDIODRIVER: a driver the user chose is trusted as it is
  std::string pulseServer;           // PULSE_SERVER: a server named outright
  std::filesystem::path runtimeDir;  // XDG_RUNTIME_DIR: where the servers' sockets live
  std::filesystem::path alsaDevices = "/dev/snd";
  std::filesystem::path systemPulse = "/run/pulse/native";  // a system-wide PulseAudio
  static SoundPlaces FromEnvironment();
};

bool SoundDevicePresent(const SoundPlaces& places);

}  // namespace desktop
