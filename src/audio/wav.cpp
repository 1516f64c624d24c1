/*
 * Streams a WAV file: the constructor writes a 44-byte header with provisional sizes, Append adds
 * samples and counts their bytes, and Close goes back to fill in both sizes.
 */
#include "audio/wav.h"

namespace audio {

namespace {
// Low byte first, as WAV requires, whatever the machine's own byte order.
void Put32(std::ofstream& out, std::uint32_t v) {
  char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
  out.write(b, 4);
}
void Put16(std::ofstream& out, std::uint16_t v) {
  char b[2] = {char(v & 0xff), char(v >> 8)};
  out.write(b, 2);
}
}  // namespace

WavWriter::WavWriter(const std::filesystem::path& file, int sampleRate)
    : out_(file, std::ios::binary | std::ios::trunc) {
  if (!out_) return;
  out_.write("RIFF", 4);
  Put32(out_, 36);  // sizes are filled in by Close
  out_.write("WAVEfmt ", 8);
  Put32(out_, 16);
  Put16(out_, 1);  // PCM
  Put16(out_, 2);  // stereo
  Put32(out_, static_cast<std::uint32_t>(sampleRate));
  // Bytes per second: two channels of two bytes make 4 per frame, so 48000 Hz gives 192000.
  Put32(out_, static_cast<std::uint32_t>(sampleRate) * 4);
  Put16(out_, 4);
  Put16(out_, 16);
  out_.write("data", 4);
  Put32(out_, 0);
}

void WavWriter::Append(const std::int16_t* stereo, int frames) {
  if (!out_) return;
  for (int i = 0; i < 2 * frames; ++i) Put16(out_, static_cast<std::uint16_t>(stereo[i]));
  dataBytes_ += static_cast<std::uint32_t>(frames) * 4;
}

bool WavWriter::Close() {
  if (!out_) return false;
  out_.seekp(4);
  Put32(out_, 36 + dataBytes_);
  out_.seekp(40);
  Put32(out_, dataBytes_);
  // Flushed before the test so that a failed buffered write shows in the result.
  out_.flush();
  bool good = static_cast<bool>(out_);
  out_.close();
  return good;
}

}  // namespace audio
