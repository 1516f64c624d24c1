#include "audio/wav.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The header's sizes are those of the data written, and the file appears only when closed;
// past the format's 32-bit sizes the writer refuses instead of wrapping, the old file kept.
TEST(WavWriterTest, SizesAreTrueAndTheFormatsLimitIsRefusedNotWrapped) {
  fs::path dir = fs::temp_directory_path() / ("towline-wav-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path file = dir / "race.wav";
  std::vector<std::int16_t> frames(2 * 100, 7);
  {
    std::ofstream(file) << "the old sound";
    audio::WavWriter wav(48000, /*maxDataBytes=*/800);
    ASSERT_EQ(wav.Open(file), "");
    EXPECT_TRUE(wav.Append(frames.data(), 100));
    EXPECT_TRUE(wav.Append(frames.data(), 100));  // exactly at the limit
    EXPECT_EQ(ReadAll(file), "the old sound");    // nothing in place before Close
    EXPECT_EQ(wav.Close(), "");
    std::string bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 44u + 800u);
    EXPECT_EQ(Le32(bytes, 4), 36u + 800u);
    EXPECT_EQ(Le32(bytes, 40), 800u);
  }
  {
    audio::WavWriter wav(48000, /*maxDataBytes=*/800);
    ASSERT_EQ(wav.Open(file), "");
    EXPECT_TRUE(wav.Append(frames.data(), 100));
    EXPECT_FALSE(wav.Append(frames.data(), 101));
    EXPECT_NE(wav.error().find("limit of 4 GiB"), std::string::npos) << wav.error();
    EXPECT_NE(wav.Close(), "");
    EXPECT_EQ(ReadAll(file).size(), 44u + 800u);  // the file from before, whole
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

}  // namespace
