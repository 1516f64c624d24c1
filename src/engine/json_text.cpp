/*
 * Parses JSON through nlohmann's parser with a callback that watches its events, since the parser
 * alone accepts a repeated key. The callback keeps a stack of open containers, which spots the
 * repeat and supplies its path. Depth and duplicate faults leave the parser as exceptions and
 * return as a JsonError, with out set to null.
 */
#include "engine/json_text.h"

#include <cstddef>
#include <set>
#include <vector>

namespace engine {

using nlohmann::json;

namespace {

// Where the parser is: one entry per open object or array, for the path of a duplicate key.
class PathTracker {
 public:
  void Open(bool array) { frames_.push_back({array, 0, "", {}}); }
  void Close() {
    // The closed container is itself a value of its parent, so an enclosing array moves on to its
    // next index.
    frames_.pop_back();
    ValueDone();
  }
  void ValueDone() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }
  // False when the innermost object already has this key.
  bool Key(const std::string& key) {
    Frame& f = frames_.back();
    f.key = key;
    return f.keys.insert(key).second;
  }
  // For {"a":[5,{"b":1,"b":2}]} the 5 moves the index to 1, and the second b gives "/a/1/b".
  std::string Path() const {
    std::string path;
    for (const Frame& f : frames_) {
      path += '/';
      if (f.array) {
        path += std::to_string(f.index);
        continue;
      }
      // JSON Pointer escapes: ~ as ~0, / as ~1.
      for (char c : f.key) path += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    }
    return path;
  }

 private:
  struct Frame {
    bool array;
    std::size_t index;
    std::string key;
    std::set<std::string> keys;
  };
  std::vector<Frame> frames_;
};

}  // namespace

JsonError ParseJsonStrict(const std::string& text, json& out, int maxDepth) {
  out = nullptr;
  if (std::size_t nul = text.find('\0'); nul != std::string::npos)
    return {"holds a NUL byte at byte " + std::to_string(nul) +
                " (a damaged file; nothing may follow the JSON but spaces)",
            ""};
  // Neither type derives from json::exception, so the handlers for the parser's own errors cannot
  // catch them.
  struct TooDeep {};
  struct Duplicate {
    std::string path;
  };
  PathTracker where;
  try {
    out = json::parse(text, [&](int depth, json::parse_event_t event, json& parsed) {
      using E = json::parse_event_t;
      switch (event) {
        case E::object_start:
        case E::array_start:
          if (depth > maxDepth) throw TooDeep{};
          where.Open(event == E::array_start);
          break;
        case E::key:
          if (!where.Key(parsed.get<std::string>())) throw Duplicate{where.Path()};
          break;
        case E::object_end:
        case E::array_end:
          where.Close();
          break;
        case E::value:
          where.ValueDone();
          break;
      }
      // Returning false would make the parser drop the value from the result.
      return true;
    });
  } catch (const TooDeep&) {
    out = nullptr;
    return {"nests deeper than " + std::to_string(maxDepth) + " levels", ""};
  } catch (const Duplicate& d) {
    out = nullptr;
    // Has to stand before the json::exception handler: that is its base class and would catch it
    // first.
    return {"is given twice in one object (expected each key once)", d.path};
  } catch (const json::out_of_range& e) {
    // A number too large for a double ("1e400") stops the parser with a range error.
    out = nullptr;
    return {std::string("holds a number out of range: ") + e.what(), ""};
  } catch (const json::exception& e) {
    out = nullptr;
    return {std::string("is not valid JSON: ") + e.what(), ""};
  }
  return {};
}

std::string ParseJson(const std::string& text, json& out, int maxDepth) {
  JsonError e = ParseJsonStrict(text, out, maxDepth);
  if (e.ok()) return "";
  // Only a duplicate key carries a path; other faults return the bare message.
  return e.path.empty() ? e.message : e.path + ": " + e.message;
}

}  // namespace engine
