#include "engine/preferences_text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "engine/json_text.h"

namespace {

using nlohmann::json;

const std::vector<std::string_view> kKeys{"Level", "Sound", "Haptics"};

// One damaged value costs that value alone: the level beside it is kept, and so is every key
// the game does not read.
TEST(PreferencesTextTest, EachKeyIsReadOnItsOwn) {
  struct Case {
    std::string text;
    json kept;          // what is kept
    int unreadable;     // game keys that read as their default
    bool wholeProblem;  // nothing kept at all
  } cases[] = {
      {R"({"Level": 4, "Sound": "on"})", {{"Level", 4}}, 1, false},
      {R"({"Level": 4, "Sound": 1.5, "Haptics": 99999999999})", {{"Level", 4}}, 2, false},
      {R"({"Level": "four", "Sound": 0})", {{"Sound", 0}}, 1, false},
      {R"({"Level": 2, "Theme": {"dark": true}})",
       {{"Level", 2}, {"Theme", {{"dark", true}}}},
       0,
       false},
      {R"({"Level": -3})", {{"Level", -3}}, 0, false},  // a whole number: the game decides
      {R"([4])", json::object(), 0, true},
      {R"({"Level": 4)", json::object(), 0, true},
      {"", json::object(), 0, true},
      // Duplicates and junk after a NUL are damage, not a choice between values.
      {R"({"Level": 4, "Level": 9})", json::object(), 0, true},
      {std::string("{\"Level\": 4}") + '\0' + "{\"Level\": 9}", json::object(), 0, true},
  };
  for (const Case& c : cases) {
    engine::PreferencesText p = engine::ParsePreferences(c.text, kKeys);
    EXPECT_EQ(p.values, c.kept) << c.text;
    EXPECT_EQ(static_cast<int>(p.unreadable.size()), c.unreadable) << c.text;
    EXPECT_EQ(!p.problem.empty(), c.wholeProblem) << c.text << ": " << p.problem;
  }
  engine::PreferencesText p = engine::ParsePreferences(R"({"Level": 4, "Sound": "on"})", kKeys);
  ASSERT_EQ(p.unreadable.size(), 1u);
  EXPECT_NE(p.unreadable[0].find("\"Sound\": expected a whole number, found \"on\""),
            std::string::npos)
      << p.unreadable[0];
  // What is written back holds the kept keys and nothing of the damaged one.
  EXPECT_EQ(json::parse(engine::FormatPreferences(p.values)), (json{{"Level", 4}}));
}

// The strict reader says where a duplicate key is, and refuses what the plain parser would
// take silently.
TEST(JsonTextTest, RefusesDuplicateKeysAndTrailingBytesAfterANul) {
  struct Case {
    std::string text;
    std::string path;     // where the fault is ("" for none or the whole text)
    std::string message;  // part of the message ("" when read)
  } cases[] = {
      {R"({"a": 1, "b": [1, {"c": 1}]})", "", ""},
      {R"({"botManager": {"botCount": 100000, "botCount": 6}})", "/botManager/botCount", "twice"},
      {R"({"a": [{"x": 1}, {"x": 1, "x": 2}]})", "/a/1/x", "twice"},
      {R"({"a/b": {"c": 1, "c": 1}})", "/a~1b/c", "twice"},
      {R"([{"k": 1}, {"k": 2}])", "", ""},  // the same key in two objects is fine
      {std::string("{\"a\": 1}\0junk", 13), "", "NUL byte at byte 8"},
      {std::string("{\"a\": 1}\0", 9), "", "NUL byte"},
  };
  for (const Case& c : cases) {
    json out;
    engine::JsonError e = engine::ParseJsonStrict(c.text, out);
    EXPECT_EQ(e.path, c.path) << c.text;
    EXPECT_EQ(e.ok(), c.message.empty()) << c.text << ": " << e.message;
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << ": " << e.message;
  }
}

}  // namespace
