/*
 * Walks the chunks of a RIFF file until it reaches the sample data, and returns that as stereo.
 * The fmt chunk has to come before the data chunk, since its channel count decides how the samples
 * are laid out; other chunks are skipped. Reading stops at the first data chunk.
 */
#include "audio/wav_reader.h"

#include <fstream>

namespace audio {

namespace {
std::uint32_t Get32(const unsigned char* b) {
  // The top byte is widened to unsigned first, as shifting 128 or more by 24 would not fit a
  // signed int.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
}
std::uint16_t Get16(const unsigned char* b) {
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
}  // namespace

// On failure `out` may already hold the sample rate of the rejected file.
bool ReadWav(const std::filesystem::path& file, WavData& out, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "not a regular file";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), 12) || std::string(riff, riff + 4) != "RIFF" ||
      std::string(riff + 8, riff + 12) != "WAVE") {
    error = "expected a RIFF WAVE header";
    return false;
  }
  int channels = 0;
  bool haveFormat = false;
  for (;;) {
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), 8)) {
      error = "no data chunk";
      return false;
    }
    std::string id(head, head + 4);
    std::uint32_t size = Get32(head + 4);
    if (id == "fmt ") {
      unsigned char f[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(f), 16)) {
        error = "short fmt chunk";
        return false;
      }
      channels = Get16(f + 2);
      out.sampleRate = static_cast<int>(Get32(f + 4));
      if (Get16(f) != 1 || Get16(f + 14) != 16 || (channels != 1 && channels != 2) ||
          out.sampleRate < 8000 || out.sampleRate > 384000) {
        error = "expected 16-bit PCM, mono or stereo, 8 to 384 kHz";
        return false;
      }
      haveFormat = true;
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (id == "data") {
      if (!haveFormat) {
        error = "data chunk before the fmt chunk";
        return false;
      }
      std::vector<std::int16_t> samples(size / 2);
      in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(size & ~1u));
      // A file cut short still succeeds with the whole samples that were read.
      samples.resize(static_cast<std::size_t>(in.gcount()) / 2);
      // Little-endian on disk; every platform we build for is little-endian too.
      if (channels == 2) {
        // Drops a left sample without its right one: 7 samples become 6.
        samples.resize(samples.size() & ~std::size_t(1));
        out.stereo = std::move(samples);
      } else {
        out.stereo.resize(2 * samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
          out.stereo[2 * i] = out.stereo[2 * i + 1] = samples[i];
      }
      return true;
    } else {
      // Chunks are padded to an even length, so a size of 5 skips 6 bytes.
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
}

}  // namespace audio
