// The desktop end: mouse and finger positions in the game's pixels, which device owns the
// pointer, and the settings' gate on controller rumble.
#include <gtest/gtest.h>

#include <vector>

#include "engine/services.h"
#include "platform/desktop/pointer.h"
#include "platform/desktop/rumble_haptics.h"
#include "platform/desktop/sound_devices.h"
#include "platform/desktop/sound_output.h"
#include "platform/frontend/pointer_owner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/headless/game_host.h"

namespace {

using namespace desktop;

// Input positions count down from the window's top-left corner, in window units; the expected ones
// count up from the bottom-left, in drawable pixels.
struct MapCase {
  const char* what;
  float x, y;
  Size window, drawable;
  GamePoint expected;
};

// In the high-DPI case both axes double: x goes from 100 to 200, and y from 200 to 400 below the
// top, which is 1920 - 400 = 1520 from the bottom.
TEST(DesktopPointerTest, WindowPositionsBecomeDrawablePixelsFromTheBottomLeft) {
  const MapCase cases[] = {
      {"top-left corner", 0, 0, {540, 960}, {540, 960}, {0, 960}},
      {"bottom-right corner", 540, 960, {540, 960}, {540, 960}, {540, 0}},
      {"high-DPI doubles", 100, 200, {540, 960}, {1080, 1920}, {200, 1520}},
      {"resized window", 300, 0, {600, 900}, {600, 900}, {300, 900}},
  };
  for (const MapCase& c : cases) {
    GamePoint p = FromWindow(c.x, c.y, c.window, c.drawable);
    EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.what;
    EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.what;
  }
  // Touches arrive as fractions of the surface: 0.25 * 1080 = 270 across, and 1920 - 0.25 * 1920 =
  // 1440 up from the bottom.
  GamePoint t = FromTouch(0.25f, 0.25f, {1080, 1920});
  EXPECT_FLOAT_EQ(t.x, 270);
  EXPECT_FLOAT_EQ(t.y, 1440);
}

// The window's devices share one pointer: the first down owns it, the rest wait, and the
// earliest still down takes over where it is; keys refused forget themselves.
TEST(PointerOwnerTest, TheFirstDeviceDownOwnsThePointerTheEarliestWaitingTakesOver) {
  using frontend::PointerOwner;
  using A = engine::PointerAction;
  std::vector<engine::PointerEvent> heard;
  PointerOwner p([&](const engine::PointerEvent& e) { heard.push_back(e); });
  EXPECT_TRUE(p.Down(7, 1, 1));
  EXPECT_FALSE(p.Down(PointerOwner::kMouse, 2, 2)) << "the mouse while a finger is down";
  EXPECT_FALSE(p.Down(PointerOwner::kKeys, 3, 3));
  p.Forget(PointerOwner::kKeys);  // the window's keys give way at once
  EXPECT_FALSE(p.Move(PointerOwner::kMouse, 4, 4)) << "waiting, remembered where it is";
  EXPECT_TRUE(p.Move(7, 5, 5));
  EXPECT_FALSE(p.Up(8, 0, 0)) << "a finger never seen";
  EXPECT_TRUE(p.Up(7, 6, 6));
  EXPECT_TRUE(p.Move(PointerOwner::kMouse, 7, 7)) << "the mouse took over";
  p.Forget();  // focus lost
  EXPECT_FALSE(p.Up(PointerOwner::kMouse, 8, 8));
  EXPECT_FALSE(p.owned());
  EXPECT_TRUE(p.Down(PointerOwner::kKeys, 9, 9));
  struct Heard {
    A action;
    float x;
  };
  const std::vector<Heard> expected = {{A::Down, 1}, {A::Move, 5}, {A::Up, 6},
                                       {A::Down, 4}, {A::Move, 7}, {A::Down, 9}};
  ASSERT_EQ(heard.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(heard[i].action, expected[i].action) << i;
    EXPECT_EQ(heard[i].x, expected[i].x) << i;
  }
}

TEST(DesktopHapticsTest, TheSettingGatesTheDeviceAndPulsesKeepTheirStrengths) {
  engine::MemoryPreferences prefs;
  std::vector<Rumble> felt;
  // Keeps the address of the preferences and a reference to the list, so both are declared first
  // and outlive it.
  RumbleHaptics haptics(&prefs, [&](const Rumble& r) { felt.push_back(r); });
  haptics.Impact(engine::HapticType::LightImpact);  // no key: on by default
  haptics.Impact(engine::HapticType::HeavyImpact);
  ASSERT_EQ(felt.size(), 2u);
  // Pins down just the order of strengths and lengths, leaving the actual values free to be tuned.
  EXPECT_LT(felt[0].high, felt[1].high);
  EXPECT_LT(felt[0].ms, felt[1].ms);
  // The same object must follow the change, so the key has to be read at each impact rather than
  // once at construction.
  prefs.SetInt("Haptics", 0);
  haptics.Impact(engine::HapticType::HeavyImpact);
  EXPECT_EQ(felt.size(), 2u);
  prefs.SetInt("Haptics", 1);
  haptics.Impact(engine::HapticType::LightImpact);
  EXPECT_EQ(felt.size(), 3u);
}

// Sound off means no audio device at all; switching it on opens one (SDL's dummy driver
// stands in for a sound card here).
TEST(DesktopSoundTest, TheSoundSettingOpensAndClosesTheDevice) {
  // Must be set before SDL starts its audio, which is when it picks a driver; the final 1 replaces
  // any value already in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::MemoryPreferences prefs;
  headless::HostOptions o;
  o.assetsDir = std::filesystem::path(TOWLINE_SOURCE_DIR) / "assets";
  content::Problems problems;
  auto host = headless::GameHost::Create(o, problems);
  ASSERT_TRUE(host) << problems.ToString();
  engine::Scene& scene = host->scene();
  {
    prefs.SetInt("Sound", 0);
    SoundOutput off(&prefs);
    // The setting takes effect in AfterStep, so each change of the key below is followed by
    // another call before the device is checked.
    off.AfterStep(scene);
    EXPECT_FALSE(off.deviceOpen());
    prefs.SetInt("Sound", 1);
    off.AfterStep(scene);
    EXPECT_TRUE(off.deviceOpen());
    prefs.SetInt("Sound", 0);
    off.AfterStep(scene);
    EXPECT_FALSE(off.deviceOpen());
  }
  {
    engine::MemoryPreferences none;  // a file without the key: sound is on
    SoundOutput on(&none);
    on.AfterStep(scene);
    EXPECT_TRUE(on.deviceOpen());
  }
}

// Somewhere to play sound is looked for before SDL is asked, so that a machine with none plays
// silent instead of printing the audio library's errors.
TEST(DesktopSoundTest, ASoundDeviceIsAServerSocketAPlaybackDeviceOrAChosenDriver) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("towline-sound-places-" + std::to_string(getpid()));
  struct Case {
    const char* what;
    std::vector<std::string> files;  // made under the root
    std::string driver, server;
    bool present;
  };
  const Case cases[] = {
      {"nothing at all", {}, "", "", false},
      {"a capture device only", {"snd/pcmC0D0c", "snd/controlC0"}, "", "", false},
      {"an ALSA playback device", {"snd/pcmC1D3p"}, "", "", true},
      {"a PipeWire socket", {"run/pipewire-0"}, "", "", true},
      {"a PulseAudio socket", {"run/pulse/native"}, "", "", true},
      {"a system-wide PulseAudio", {"system/pulse/native"}, "", "", true},
      {"a server named outright", {}, "", "tcp:speaker:4713", true},
      {"a driver chosen by hand", {}, "dummy", "", true},
  };
  for (const Case& c : cases) {
    fs::remove_all(root);
    fs::create_directories(root / "snd");
    fs::create_directories(root / "run");
    for (const std::string& f : c.files) {
      fs::create_directories((root / f).parent_path());
      std::ofstream(root / f) << "";
    }
    SoundPlaces places;
    places.sdlDriver = c.driver;
    places.pulseServer = c.server;
    places.runtimeDir = root / "run";
    places.alsaDevices = root / "snd";
    places.systemPulse = root / "system" / "pulse" / "native";
    EXPECT_EQ(SoundDevicePresent(places), c.present) << c.what;
  }
  fs::remove_all(root);
}

}  // namespace
