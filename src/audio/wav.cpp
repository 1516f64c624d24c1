/*
 * Streams samples into a WAV file whose length is not known until the end. Open writes a 44-byte
 * header with provisional sizes, Append collects samples in a buffer and passes it on in blocks of
 * at least 64 KiB, and Close writes the remainder, patches both sizes and commits the file.
 */
#include "audio/wav.h"

namespace audio {

namespace {
void Put32(std::string& out, std::uint32_t v) {
  char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
  out.append(b, 4);
}
void Put16(std::string& out, std::uint16_t v) {
  char b[2] = {char(v & 0xff), char(v >> 8)};
  out.append(b, 2);
}
constexpr std::size_t kFlushBytes = 1 << 16;
}  // namespace

std::string WavWriter::Open(const std::filesystem::path& file) {
  if (std::string error = out_.Open(file); !error.empty()) return error;
  std::string head;
  head.append("RIFF", 4);
  Put32(head, 36);  // sizes are filled in by Close
  head.append("WAVEfmt ", 8);
  Put32(head, 16);
  Put16(head, 1);  // PCM
  Put16(head, 2);  // stereo
  Put32(head, static_cast<std::uint32_t>(sampleRate_));
  Put32(head, static_cast<std::uint32_t>(sampleRate_) * 4);
  Put16(head, 4);
  Put16(head, 16);
  head.append("data", 4);
  Put32(head, 0);
  out_.Write(head);
  return out_.error();
}

bool WavWriter::Append(const std::int16_t* stereo, int frames) {
  if (!ok()) return false;
  std::uint64_t bytes = static_cast<std::uint64_t>(frames) * 4;
  // A block that would pass the limit is refused whole. Setting error_ makes ok() false, so later
  // calls fail too and Close abandons the file. At 48 kHz the full limit gives 372 minutes in the
  // message.
  if (dataBytes_ + bytes > maxDataBytes_) {
    double minutes = static_cast<double>(maxDataBytes_) / (4.0 * sampleRate_) / 60.0;
    error_ = out_.target().string() + ": the sound passes the WAV format's limit of 4 GiB (" +
             std::to_string(static_cast<long long>(minutes)) +
             " minutes at this rate): play fewer or shorter races";
    return false;
  }
  for (int i = 0; i < 2 * frames; ++i) Put16(buffer_, static_cast<std::uint16_t>(stereo[i]));
  dataBytes_ += bytes;
  if (buffer_.size() >= kFlushBytes) {
    out_.Write(buffer_);
    buffer_.clear();
  }
  return ok();
}

std::string WavWriter::Close() {
  if (!ok()) {
    out_.Abandon();
    return error();
  }
  out_.Write(buffer_);
  buffer_.clear();
  std::string size;
  // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44; the limit in Append keeps
  // the sum within 32 bits.
  Put32(size, static_cast<std::uint32_t>(36 + dataBytes_));
  out_.WriteAt(4, size);
  size.clear();
  Put32(size, static_cast<std::uint32_t>(dataBytes_));
  out_.WriteAt(40, size);
  return out_.Commit();
}

}  // namespace audio
