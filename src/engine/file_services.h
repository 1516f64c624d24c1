#pragma once
// Services that keep their data in files: the preference store (written durably; read key by
// key; a file that could not be read is never written over), the analytics reporter (one JSON
// line per report), and the bounded read the loaders share, which refuses anything but a
// regular file.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/durable_file.h"
#include "engine/json_text.h"
#include "engine/services.h"

namespace engine {

struct FileText {
  std::string text;
  std::string error;     // "" when read; otherwise why not ("is a directory", ...)
  bool missing = false;  // the path names nothing (or goes through a file as a folder)
  bool ok() const { return error.empty(); }
};

// Reads a regular file of at most `maxBytes`. Directories, pipes, devices, symbolic link loops
// and larger files are refused without being read.
FileText ReadTextFile(const std::filesystem::path& file, std::size_t maxBytes);

class FilePreferences : public Preferences {
 public:
  static constexpr std::size_t kMaxBytes = 1 << 20;

  // `gameKeys`: the keys the game reads as whole numbers (a damaged one reads as its default);
  // other keys are kept as they stand.
  explicit FilePreferences(std::filesystem::path file,
                           std::vector<std::string_view> gameKeys = {"Level"});
  std::optional<int> GetInt(const std::string& key) const override;
  void SetInt(const std::string& key, int value) override;
  // Why the file was not (wholly) used when it was opened ("" when it was read or absent).
  // A file that could not be read at all (permission, a folder, an I/O error) is left alone:
  // every save of this run fails and says so.
  const std::string& loadProblem() const { return loadProblem_; }
  // Why the last write failed ("" when it succeeded or none was made); the value stays in memory.
  const std::string& saveProblem() const { return saveProblem_; }
  int failedSaves() const { return failedSaves_; }
  int saves() const { return saves_; }

 private:
  std::filesystem::path file_;
  std::vector<std::string_view> gameKeys_;
  bool unreadable_ = false;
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
