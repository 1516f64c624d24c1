#pragma once
// JSON text as the game reads it: strict about what a hand-edited or damaged file can hold.
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

struct JsonError {
  std::string message;  // "" when the text was read
  std::string path;     // the JSON path of the fault where there is one ("/a/0/b"), else ""
  bool ok() const { return message.empty(); }
};

// Parses JSON text. Refused: a syntax error, a number too large for a double, nesting deeper
// than `maxDepth` (no file of the game nests a tenth as deep; deeper would only exhaust the
// stack of whatever walks it), a key given twice in one object (which of the two was meant
// cannot be known), and a NUL byte (the parser would stop there and take what follows for the
// end of the file).
JsonError ParseJsonStrict(const std::string& text, nlohmann::json& out, int maxDepth = 64);

// The same as one line: "" or why not, with the path in front where there is one.
std::string ParseJson(const std::string& text, nlohmann::json& out, int maxDepth = 64);

}  // namespace engine
