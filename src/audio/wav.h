#pragma once
// 16-bit stereo PCM WAV files, streamed: samples go to a temporary file as they come, which
// takes the file's place only when Close() finds it complete (a failed run leaves the old file).
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/durable_file.h"

namespace audio {

class WavWriter {
 public:
  // The format keeps its sizes in 32 bits: the data may be at most this long.
  static constexpr std::uint64_t kMaxDataBytes = 0xffffffffull - 36;

  // `maxDataBytes` below the format's limit is for tests.
  explicit WavWriter(int sampleRate, std::uint64_t maxDataBytes = kMaxDataBytes)
      : sampleRate_(sampleRate), maxDataBytes_(maxDataBytes) {}
  // "" or why the file cannot be written.
  std::string Open(const std::filesystem::path& file);
  bool ok() const { return error_.empty() && out_.ok(); }
  // Interleaved left, right. False once the file cannot take them (error() says why); past the
  // format's size limit nothing more is taken.
  bool Append(const std::int16_t* stereo, int frames);
  // Writes the sizes into the header and puts the file in place; "" or why not.
  std::string Close();
  // Why the file cannot be completed ("" while it can).
  std::string error() const { return error_.empty() ? out_.error() : error_; }

 private:
  int sampleRate_;
  std::uint64_t maxDataBytes_;
  engine::DurableFile out_;
  std::string buffer_;
  std::uint64_t dataBytes_ = 0;
  std::string error_;
};

}  // namespace audio
