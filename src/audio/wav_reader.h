#pragma once
// Reads back what WavWriter writes (16-bit PCM, mono or stereo), for measuring a mix.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace audio {

struct WavData {
  int sampleRate = 0;
  std::vector<std::int16_t> stereo;  // interleaved left, right (a mono file is doubled)
};

// False with `error` saying what is wrong when the file is not a 16-bit PCM WAV file.
bool ReadWav(const std::filesystem::path& file, WavData& out, std::string& error);

}  // namespace audio
