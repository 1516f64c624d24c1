#pragma once
// Problems found in data files, each naming the file, the JSON path and what was expected.
#include <string>
#include <vector>

namespace content {

struct Problem {
  std::string file;
  std::string path;  // JSON pointer, "" for the whole document
  std::string message;
  // A problem with a command-line option ("--record") has no place inside a file.
  std::string ToString() const {
    if (path.empty() && file.rfind("--", 0) == 0) return file + ": " + message;
    return file + ": " + (path.empty() ? "/" : path) + ": " + message;
  }
};

class Problems {
 public:
  void Add(std::string file, std::string path, std::string message) {
    list_.push_back({std::move(file), std::move(path), std::move(message)});
  }
  bool empty() const { return list_.empty(); }
  std::size_t size() const { return list_.size(); }
  const std::vector<Problem>& list() const { return list_; }
  std::string ToString() const;
  void Append(const Problems& other) {
    list_.insert(list_.end(), other.list_.begin(), other.list_.end());
  }

 private:
  std::vector<Problem> list_;
};

// The candidate nearest to `word` by edit distance when it is a plausible misspelling, else "".
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace content
