#pragma once
// 16-bit stereo PCM WAV files, streamed: samples go to the file as they come.
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace audio {

class WavWriter {
 public:
  WavWriter(const std::filesystem::path& file, int sampleRate);
  bool ok() const { return static_cast<bool>(out_); }
  // Interleaved left, right.
  void Append(const std::int16_t* stereo, int frames);
  // Writes the sizes into the header; false when anything failed to reach the file.
  bool Close();

 private:
  std::ofstream out_;
  std::uint32_t dataBytes_ = 0;
};

}  // namespace audio
