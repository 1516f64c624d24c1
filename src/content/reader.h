#pragma once
// Strict reading of one JSON object: typed fields with ranges, every problem recorded with its
// JSON path, and keys nobody asked for reported as unknown (with a suggestion for a near miss).
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/problems.h"
#include "engine/math.h"

namespace content {

using Json = nlohmann::json;

struct FileContext {
  std::string file;
  Problems* problems = nullptr;
  void Error(const std::string& path, const std::string& message) const {
    problems->Add(file, path, message);
  }
};

inline std::string JoinPath(const std::string& base, const std::string& key) {
  std::string escaped;
  for (char c : key) {
    if (c == '~')
      escaped += "~0";
    else if (c == '/')
      escaped += "~1";
    else
      escaped += c;
  }
  return base + "/" + escaped;
}
inline std::string JoinPath(const std::string& base, std::size_t index) {
  return base + "/" + std::to_string(index);
}

// What JSON type a value has, in words for messages.
std::string TypeName(const Json& v);

class Reader {
 public:
  static constexpr float kInf = std::numeric_limits<float>::infinity();

  // `value` must outlive the reader. A value that is not an object is reported at once.
  Reader(const Json& value, std::string path, const FileContext& ctx);

  bool ok() const { return object_ != nullptr; }
  const std::string& path() const { return path_; }
  const FileContext& context() const { return ctx_; }
  std::string PathOf(const std::string& key) const { return JoinPath(path_, key); }
  void Error(const std::string& key, const std::string& message) const {
    ctx_.Error(key.empty() ? path_ : PathOf(key), message);
  }

  // Marks the key as known; returns the value or null when absent.
  const Json* Get(const std::string& key, bool required = false);
  bool Has(const std::string& key) const;

  std::optional<float> Float(const std::string& key, float min = -kInf, float max = kInf,
                             bool required = false);
  std::optional<int> Int(const std::string& key, int min = std::numeric_limits<int>::min(),
                         int max = std::numeric_limits<int>::max(), bool required = false);
  std::optional<bool> Bool(const std::string& key, bool required = false);
  std::optional<std::string> String(const std::string& key, bool required = false);
  // [a, b] of numbers; with `ordered`, a must not exceed b.
  std::optional<engine::Vec2> Pair(const std::string& key, float min = -kInf, float max = kInf,
                                   bool ordered = false, bool required = false);
  std::optional<engine::Vec3> Vector3(const std::string& key, bool required = false);
  std::optional<engine::Vec4> Colour(const std::string& key, bool required = false);
  // A list of strings (empty allowed unless `nonEmpty`).
  std::optional<std::vector<std::string>> Strings(const std::string& key, bool nonEmpty = false,
                                                  bool required = false);
  const Json* ArrayOf(const std::string& key, bool required = false);
  const Json* ObjectOf(const std::string& key, bool required = false);

  // Reports present keys that no one asked for. Extra known keys may be named (read elsewhere).
  void Finish(const std::vector<std::string>& alsoKnown = {});

 private:
  const Json* object_ = nullptr;
  std::string path_;
  const FileContext& ctx_;
  std::set<std::string> known_;
};

// Element readers shared by Reader and list parsers.
// A number, finite and within the range of a float (every number is stored as one).
std::optional<float> ReadNumber(const Json& v, const std::string& path, const FileContext& ctx);
// A whole number in [min, max]; unsigned values beyond the signed range are refused, not wrapped.
std::optional<std::int64_t> ReadWhole(const Json& v, const std::string& path, std::int64_t min,
                                      std::int64_t max, const FileContext& ctx);
// Parses JSON text; syntax errors and numbers too large for a double are reported on `file`.
bool ParseJsonText(const std::string& text, const std::string& file, Json& out, Problems& problems);
std::optional<engine::Vec3> ReadVec3(const Json& v, const std::string& path,
                                     const FileContext& ctx);
std::optional<engine::Vec4> ReadColour(const Json& v, const std::string& path,
                                       const FileContext& ctx);

}  // namespace content
