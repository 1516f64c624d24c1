// Whole races keep their outcome: optimisations must leave every race frame for frame as it was.
// The expected hashes live in race_hashes.txt.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "autopilot/skill.h"
#include "platform/headless/session.h"

namespace {

namespace fs = std::filesystem;

// 64-bit FNV-1a: each byte is XORed in before the multiply, which wraps modulo 2^64. Reading
// through unsigned char keeps bytes from 0x80 up from being sign-extended.
std::uint64_t Fnv1a(const std::string& s) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// One row of the table, its fields in the order of the columns.
struct Race {
  int level = 0;
  std::uint64_t seed = 1;
  std::string driver;  // idle, autopilot (the expert) or a skill's name
  float seconds = 300;
  std::string hash;
};

TEST(RaceHashTest, ShippedRacesPlayExactlyAsRecorded) {
  const fs::path table = fs::path(TOWLINE_SOURCE_DIR) / "tests" / "e2e" / "race_hashes.txt";
  std::ifstream in(table);
  ASSERT_TRUE(in) << table;
  std::vector<Race> races;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    Race r;
    ASSERT_TRUE(row >> r.level >> r.seed >> r.driver >> r.seconds >> r.hash) << line;
    // Unknown names stop here, so the ParseSkill result dereferenced below always holds a value.
    ASSERT_TRUE(r.driver == "autopilot" || r.driver == "idle" || autopilot::ParseSkill(r.driver))
        << line;
    races.push_back(r);
  }
  ASSERT_FALSE(races.empty());

  // All rows are gathered before comparing, so one failure prints the complete set of new rows.
  std::string expected, actual;
  for (const Race& r : races) {
    headless::SessionOptions o;
    o.assetsDir = fs::path(TOWLINE_SOURCE_DIR) / "assets";
    o.level = r.level;
    o.seed = r.seed;
    o.seconds = r.seconds;
    o.driver = r.driver == "idle" ? headless::Driver::Idle : headless::Driver::Autopilot;
    // Only a named skill sets o.skill; "autopilot" keeps the session's default.
    if (r.driver != "idle" && r.driver != "autopilot") o.skill = *autopilot::ParseSkill(r.driver);
    content::Problems problems;
    nlohmann::json result = headless::RunSession(o, problems);
    ASSERT_TRUE(problems.empty()) << problems.ToString();
    char hash[32];
    // Zero-padded to 16 lowercase digits, because the hashes are compared as text: a value of 0xab
    // must appear with its 14 leading zeros.
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(result.dump())));
    // Both sides share this rebuilt prefix, so spacing in the table cannot cause a mismatch and
    // only the hashes can differ.
    std::ostringstream row;
    row << r.level << ' ' << r.seed << ' ' << r.driver << ' ' << r.seconds << ' ';
    expected += row.str() + r.hash + "\n";
    actual += row.str() + hash + "\n";
  }
  EXPECT_EQ(actual, expected) << "a race played differently; if that is meant, put these rows into "
                              << table.string() << ":\n"
                              << actual;
}

}  // namespace
