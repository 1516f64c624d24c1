/*
 * Turns JSON values into typed C++ values and records a message with a JSON path when it refuses
 * one. Reader's typed methods fetch through Get, which also marks the key as known, then check
 * type and range. Failure comes back as an empty result, not an exception, so a caller can read on
 * and gather several problems in one pass. Free functions such as ReadNumber apply the same checks
 * to a value whose path the caller supplies. Finish compares the object's keys with the marked
 * ones, so it belongs after the last read.
 */
#include "content/reader.h"

#include "engine/json_text.h"

#include <cmath>
#include <sstream>

namespace content {

// The article is part of the text because callers append it straight after "found ".
std::string TypeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "a number";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      return "an unsupported value";
  }
}

namespace {
// Stream formatting keeps six significant digits and drops trailing zeros: a float 0.1 widened to
// double prints as 0.1, and 60 as 60, where std::to_string would give 60.000000.
std::string Num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}
// An infinite bound means no limit on that side, so min 0 with max kInf reads "at least 0".
// Callers get here only after a finite number failed a bound, so at least one bound is finite.
std::string RangeText(float min, float max) {
  if (min == -Reader::kInf) return "at most " + Num(max);
  if (max == Reader::kInf) return "at least " + Num(min);
  return "between " + Num(min) + " and " + Num(max);
}
}  // namespace

// Both `value` and `ctx` are kept by address, so the context must outlive the reader too.
Reader::Reader(const Json& value, std::string path, const FileContext& ctx)
    : path_(std::move(path)), ctx_(ctx) {
  if (value.is_object()) {
    object_ = &value;
  } else {
    // object_ stays null here, and Get and Finish then return quietly: a wrong value gives this
    // one message, not one more for each required key.
    ctx_.Error(path_, "expected an object, found " + TypeName(value));
  }
}

// Does not mark the key as known: a key that is only tested here is still reported by Finish.
bool Reader::Has(const std::string& key) const {
  return object_ && object_->contains(key);
}

const Json* Reader::Get(const std::string& key, bool required) {
  // Marked before the lookup, so a key that is absent or of the wrong type still counts as known.
  // Finish can then suggest it for a misspelt neighbour.
  known_.insert(key);
  if (!object_) return nullptr;
  auto it = object_->find(key);
  if (it == object_->end()) {
    if (required) ctx_.Error(path_, "missing required key \"" + key + "\"");
    return nullptr;
  }
  // Points into the caller's document. A JSON null counts as present, so the typed readers refuse
  // it as "found null" instead of treating it as absent.
  return &*it;
}

std::optional<float> ReadNumber(const Json& v, const std::string& path, const FileContext& ctx) {
  if (!v.is_number()) {
    ctx.Error(path, "expected a number, found " + TypeName(v));
    return std::nullopt;
  }
  // Read as a double first, so that the range is checked before narrowing: 1e39 fits a double but
  // exceeds the largest float, about 3.4e38.
  double d = v.get<double>();
  // Every number is stored as a float: one beyond its range would become infinite.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
    ctx.Error(path, "expected a finite number of at most " +
                        Num(std::numeric_limits<float>::max()) + " in size, found " + Num(d));
    return std::nullopt;
  }
  return static_cast<float>(d);
}

std::optional<std::int64_t> ReadWhole(const Json& v, const std::string& path, std::int64_t min,
                                      std::int64_t max, const FileContext& ctx) {
  // A lambda, so the text is built only when a message needs it. With min 1 and the default int
  // maximum it reads "of at least 1".
  auto range = [&] {
    if (min == std::numeric_limits<int>::min() && max == std::numeric_limits<int>::max())
      return std::string("that fits in 32 bits");
    if (max == std::numeric_limits<int>::max() || max == std::numeric_limits<std::int64_t>::max())
      return "of at least " + std::to_string(min);
    return "between " + std::to_string(min) + " and " + std::to_string(max);
  };
  // True for signed and unsigned integers alike, but not for 3.0, which the JSON library holds as
  // a float.
  if (!v.is_number_integer()) {
    ctx.Error(path, "expected a whole number, found " + TypeName(v));
    return std::nullopt;
  }
  // Unsigned values above the signed range must not wrap round to negative ones.
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    ctx.Error(path, "expected a whole number " + range() + ", found " +
                        std::to_string(v.get<std::uint64_t>()));
    return std::nullopt;
  }
  // Cannot wrap: larger unsigned values were turned away above.
  std::int64_t n = v.get<std::int64_t>();
  if (n < min || n > max) {
    ctx.Error(path, "expected a whole number " + range() + ", found " + std::to_string(n));
    return std::nullopt;
  }
  return n;
}

// The parser stops with a single error, which is filed under the path it gives; the return value
// tells the caller whether `out` may be used.
bool ParseJsonText(const std::string& text, const std::string& file, Json& out,
                   Problems& problems) {
  engine::JsonError error = engine::ParseJsonStrict(text, out);
  if (!error.ok()) problems.Add(file, error.path, error.message);
  return error.ok();
}

std::optional<engine::Vec3> ReadVec3(const Json& v, const std::string& path,
                                     const FileContext& ctx) {
  if (!v.is_array() || v.size() != 3) {
    ctx.Error(path, "expected an array of 3 numbers [x, y, z], found " + TypeName(v));
    return std::nullopt;
  }
  engine::Vec3 out;
  for (std::size_t i = 0; i < 3; ++i) {
    // The index becomes the last path step: a string in the middle of "/pos" is reported at
    // "/pos/1". The first bad element ends the read, so no half-filled vector is returned.
    auto n = ReadNumber(v[i], JoinPath(path, i), ctx);
    if (!n) return std::nullopt;
    out[static_cast<int>(i)] = *n;
  }
  return out;
}

// An absent key and a refused value both give nullopt; only the recorded problem tells them apart.
// The same holds for the other optional readers.
std::optional<float> Reader::Float(const std::string& key, float min, float max, bool required) {
  const Json* v = Get(key, required);
  if (!v) return std::nullopt;
  auto n = ReadNumber(*v, PathOf(key), ctx_);
  if (!n) return std::nullopt;
  // Both bounds are inclusive: for 0 to 1, the value 1 passes and 1.5 is refused.
  if (*n < min || *n > max) {
    Error(key, "expected a number " + RangeText(min, max) + ", found " + Num(*n));
    return std::nullopt;
  }
  return n;
}

std::optional<int> Reader::Int(const std::string& key, int min, int max, bool required) {
  const Json* v = Get(key, required);
  if (!v) return std::nullopt;
  auto n = ReadWhole(*v, PathOf(key), min, max, ctx_);
  if (!n) return std::nullopt;
  // The narrowing loses nothing, since ReadWhole kept the number between two int bounds.
  return static_cast<int>(*n);
}

std::optional<bool> Reader::Bool(const std::string& key, bool required) {
  const Json* v = Get(key, required);
  if (!v) return std::nullopt;
  // Numbers are not converted: 0 and 1 are refused.
  if (!v->is_boolean()) {
    Error(key, "expected true or false, found " + TypeName(*v));
    return std::nullopt;
  }
  return v->get<bool>();
}

std::optional<std::string> Reader::String(const std::string& key, bool required) {
  const Json* v = Get(key, required);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    Error(key, "expected a string, found " + TypeName(*v));
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<engine::Vec2> Reader::Pair(const std::string& key, float min, float max, bool ordered,
                                         bool required) {
  const Json* v = Get(key, required);
  if (!v) return std::nullopt;
  if (!v->is_array() || v->size() != 2) {
    Error(key, "expected an array of 2 numbers [min, max], found " + TypeName(*v));
    return std::nullopt;
  }
  engine::Vec2 out;
  for (std::size_t i = 0; i < 2; ++i) {
    auto n = ReadNumber((*v)[i], JoinPath(PathOf(key), i), ctx_);
    if (!n) return std::nullopt;
    // The limits apply to each element by itself, and the message names the element, not the pair.
    if (*n < min || *n > max) {
      ctx_.Error(JoinPath(PathOf(key), i),
                 "expected a number " + RangeText(min, max) + ", found " + Num(*n));
      return std::nullopt;
    }
    out[static_cast<int>(i)] = *n;
  }
  // Equal ends pass: [2, 2] is accepted, while [3, 2] is refused only when `ordered` is set.
  if (ordered && out.x > out.y) {
    Error(key, "expected [min, max] with min not above max");
    return std::nullopt;
  }
  return out;
}

std::optional<engine::Vec3> Reader::Vector3(const std::string& key, bool required) {
  const Json* v = Get(key, required);
  if (!v) return std::nullopt;
  return ReadVec3(*v, PathOf(key), ctx_);
}

std::optional<engine::Vec4> ReadColour(const Json& v, const std::string& path,
                                       const FileContext& ctx) {
  if (!v.is_array() || (v.size() != 3 && v.size() != 4)) {
    ctx.Error(path, "expected a colour [r, g, b] or [r, g, b, a] of numbers 0 to 1, found " +
                        TypeName(v));
    return std::nullopt;
  }
  // Starting from 1 gives a three-element colour full alpha: [0.2, 0.4, 0.6] becomes (0.2, 0.4,
  // 0.6, 1).
  engine::Vec4 out(1);
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto n = ReadNumber(v[i], JoinPath(path, i), ctx);
    if (!n) return std::nullopt;
    if (*n < 0 || *n > 1) {
      ctx.Error(JoinPath(path, i), "expected a number between 0 and 1, found " + Num(*n));
      return std::nullopt;
    }
    out[static_cast<int>(i)] = *n;
  }
  return out;
}

std::optional<engine::Vec4> Reader::Colour(const std::string& key, bool required) {
  const Json* v = Get(key, required);
  if (!v) return std::nullopt;
  return ReadColour(*v, PathOf(key), ctx_);
}

std::optional<std::vector<std::string>> Reader::Strings(const std::string& key, bool nonEmpty,
                                                        bool required) {
  const Json* v = Get(key, required);
  if (!v) return std::nullopt;
  if (!v->is_array()) {
    Error(key, "expected an array of strings, found " + TypeName(*v));
    return std::nullopt;
  }
  // Without `nonEmpty`, an empty array gives an empty vector, which differs from the nullopt of an
  // absent key.
  if (nonEmpty && v->empty()) {
    Error(key, "expected at least one entry");
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < v->size(); ++i) {
    // One bad entry drops the whole list, so a caller never works with a shortened one.
    if (!(*v)[i].is_string()) {
      ctx_.Error(JoinPath(PathOf(key), i), "expected a string, found " + TypeName((*v)[i]));
      return std::nullopt;
    }
    out.push_back((*v)[i].get<std::string>());
  }
  return out;
}

// Null means absent or not an array. The elements are unchecked; the caller reads them.
const Json* Reader::ArrayOf(const std::string& key, bool required) {
  const Json* v = Get(key, required);
  if (v && !v->is_array()) {
    Error(key, "expected an array, found " + TypeName(*v));
    return nullptr;
  }
  return v;
}

// Checks only the outer type; the keys inside need a Reader of their own if they are to be
// checked.
const Json* Reader::ObjectOf(const std::string& key, bool required) {
  const Json* v = Get(key, required);
  if (v && !v->is_object()) {
    Error(key, "expected an object, found " + TypeName(*v));
    return nullptr;
  }
  return v;
}

void Reader::Finish(const std::vector<std::string>& alsoKnown) {
  if (!object_) return;
  // Added before the copy below, so these names are both accepted and available as suggestions.
  for (const std::string& k : alsoKnown) known_.insert(k);
  std::vector<std::string> known(known_.begin(), known_.end());
  for (auto it = object_->begin(); it != object_->end(); ++it) {
    if (known_.count(it.key())) continue;
    std::string hint = DidYouMean(it.key(), known);
    // PathOf escapes the key while the message quotes it as written: an unknown "a/b" at the root
    // is reported at "/a~1b".
    ctx_.Error(PathOf(it.key()), "unknown key \"" + it.key() + "\"" +
                                     (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)"));
  }
}

}  // namespace content
