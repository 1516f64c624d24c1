/*
 * On Linux, takes the first sign of an output as enough: a named driver or server, a socket, then
 * an ALSA device.
 */
#include "platform/desktop/sound_devices.h"

#include <cstdlib>

namespace desktop {

namespace fs = std::filesystem;

SoundPlaces SoundPlaces::FromEnvironment() {
  SoundPlaces p;
  auto get = [](const char* name) {
    const char* v = std::getenv(name);
    // An unset variable gives null, which std::string must not be built from.
    return std::string(v ? v : "");
  };
  p.sdlDriver = get("SDL_AUDIODRIVER");
  p.pulseServer = get("PULSE_SERVER");
  p.runtimeDir = get("XDG_RUNTIME_DIR");
  return p;
}

bool SoundDevicePresent(const SoundPlaces& places) {
#ifndef __linux__
  (void)places;
  return true;  // elsewhere the system's own audio layer answers quietly
#else
  if (!places.sdlDriver.empty() || !places.pulseServer.empty()) return true;
  // With ec, a missing path does not throw: exists gives false, and the directory loop runs zero
  // times.
  std::error_code ec;
  if (fs::exists(places.systemPulse, ec)) return true;
  if (!places.runtimeDir.empty())
    for (const char* socket : {"pipewire-0", "pulse/native"})
      if (fs::exists(places.runtimeDir / socket, ec)) return true;
  // ALSA names its playback devices pcmC<card>D<device>p.
  for (const auto& entry : fs::directory_iterator(places.alsaDevices, ec)) {
    std::string name = entry.path().filename().string();
    // pcmC0D0p matches; the capture device pcmC0D0c does not.
    if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;
  }
  return false;
#endif
}

}  // namespace desktop
