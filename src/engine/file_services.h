#pragma once
// Services that keep their data in files: the preference store (written atomically; an
// unreadable or corrupt file reads as absent and is replaced on the next write) and the
// analytics reporter (one JSON line per report).
#include <filesystem>
#include <functional>
#include <map>

#include "engine/services.h"

namespace engine {

class FilePreferences : public Preferences {
 public:
  explicit FilePreferences(std::filesystem::path file);
  std::optional<int> GetInt(const std::string& key) const override;
  void SetInt(const std::string& key, int value) override;
  // Why the file was not used when it was opened ("" when it was read or absent).
  const std::string& loadProblem() const { return loadProblem_; }

 private:
  std::filesystem::path file_;
  std::map<std::string, int> values_;
  std::string loadProblem_;
};

class FileAnalytics : public Analytics {
 public:
  // `clock` gives the game time written with each report.
  FileAnalytics(std::filesystem::path file, std::function<double()> clock);
  void GameStarted(const std::string& level) override;
  void GameFinished(bool win, int score) override;

 private:
  void Append(const std::string& line);
  std::filesystem::path file_;
  std::function<double()> clock_;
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
