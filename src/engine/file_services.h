#pragma once
// Services that keep their data in files: the preference store (written durably; an unreadable
// or corrupt file reads as absent and is replaced on the next write; keys the game does not know
// are kept), the analytics reporter (one JSON line per report), and the two file primitives the
// loaders share: a bounded read that refuses anything but a regular file, and a durable write.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/services.h"

namespace engine {

struct FileText {
  std::string text;
  std::string error;     // "" when read; otherwise why not ("is a directory", ...)
  bool missing = false;  // the path names nothing
  bool ok() const { return error.empty(); }
};

// Reads a regular file of at most `maxBytes`. Directories, pipes, devices, symbolic link loops
// and larger files are refused without being read.
FileText ReadTextFile(const std::filesystem::path& file, std::size_t maxBytes);

// Parses JSON text; "" or why not: a syntax error, a number too large for a double, or nesting
// deeper than `maxDepth` (no file of the game nests a tenth as deep; deeper would only exhaust
// the stack of whatever walks it).
std::string ParseJson(const std::string& text, nlohmann::json& out, int maxDepth = 64);

// Writes `text` to `file` durably: a temporary file beside it, flushed and synced, renamed over
// the file, then the folder synced. Returns "" or what failed; a failure leaves the old file as
// it was and no temporary file behind.
std::string WriteFileDurably(const std::filesystem::path& file, const std::string& text);

class FilePreferences : public Preferences {
 public:
  static constexpr std::size_t kMaxBytes = 1 << 20;

  explicit FilePreferences(std::filesystem::path file);
  std::optional<int> GetInt(const std::string& key) const override;
  void SetInt(const std::string& key, int value) override;
  // Why the file was not (wholly) used when it was opened ("" when it was read or absent).
  const std::string& loadProblem() const { return loadProblem_; }
  // Why the last write failed ("" when it succeeded or none was made); the value stays in memory.
  const std::string& saveProblem() const { return saveProblem_; }
  int failedSaves() const { return failedSaves_; }
  int saves() const { return saves_; }

  // The values a preferences document holds; a corrupt document gives an empty object and the
  // reason in `problem`. Keys other than integers are kept as they are.
  static nlohmann::json Parse(const std::string& text, std::string& problem);

 private:
  std::filesystem::path file_;
  nlohmann::json doc_ = nlohmann::json::object();
  std::string loadProblem_, saveProblem_;
  int failedSaves_ = 0, saves_ = 0;
};

// Appends to `file`; once a report would take it past kMaxBytes the file is moved to
// `file` + ".1" (replacing the one before) and a new one begun, so the log never holds more than
// twice that.
class FileAnalytics : public Analytics {
 public:
  static constexpr std::size_t kMaxBytes = 256 * 1024;

  // `clock` gives the game time written with each report.
  FileAnalytics(std::filesystem::path file, std::function<double()> clock,
                std::size_t maxBytes = kMaxBytes);
  void GameStarted(const std::string& level) override;
  void GameFinished(bool win, int score) override;

 private:
  void Append(const std::string& line);
  std::filesystem::path file_;
  std::function<double()> clock_;
  std::size_t maxBytes_;
};

// Several analytics reporters as one (the simulator counts while the file records).
class TeeAnalytics : public Analytics {
 public:
  TeeAnalytics(Analytics* a, Analytics* b) : a_(a), b_(b) {}
  void GameStarted(const std::string& level) override {
    if (a_) a_->GameStarted(level);
    if (b_) b_->GameStarted(level);
  }
  void GameFinished(bool win, int score) override {
    if (a_) a_->GameFinished(win, score);
    if (b_) b_->GameFinished(win, score);
  }

 private:
  Analytics* a_;
  Analytics* b_;
};

}  // namespace engine
