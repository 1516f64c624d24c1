#include "engine/file_services.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace engine {

namespace fs = std::filesystem;

FilePreferences::FilePreferences(fs::path file) : file_(std::move(file)) {
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) {
    loadProblem_ = file_.string() + ": cannot be read; starting from no saved progress";
    return;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  try {
    auto doc = nlohmann::json::parse(buf.str());
    if (!doc.is_object()) throw std::runtime_error("expected an object");
    std::map<std::string, int> values;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (!it->is_number_integer()) throw std::runtime_error("\"" + it.key() + "\" is not a whole number");
      long long v = it->get<long long>();
      if (v < INT32_MIN || v > INT32_MAX) throw std::runtime_error("\"" + it.key() + "\" is out of range");
      values[it.key()] = static_cast<int>(v);
    }
    values_ = std::move(values);
  } catch (const std::exception& e) {
    // A corrupt save reads as absent; the next write replaces it whole.
    loadProblem_ = file_.string() + ": corrupt (" + e.what() + "); starting from no saved progress";
    values_.clear();
  }
}

std::optional<int> FilePreferences::GetInt(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void FilePreferences::SetInt(const std::string& key, int value) {
  values_[key] = value;
  nlohmann::json doc = nlohmann::json::object();
  for (auto& [k, v] : values_) doc[k] = v;
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  fs::path tmp = file_;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;  // no storage: progress stays in memory for this run
    out << doc.dump() << "\n";
    out.flush();
    if (!out) return;
  }
  fs::rename(tmp, file_, ec);
  if (ec) fs::remove(tmp, ec);
}

FileAnalytics::FileAnalytics(fs::path file, std::function<double()> clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

void FileAnalytics::Append(const std::string& line) {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  std::ofstream out(file_, std::ios::binary | std::ios::app);
  if (out) out << line << "\n";
}

void FileAnalytics::GameStarted(const std::string& level) {
  nlohmann::json j = {{"event", "game_started"}, {"level", level}, {"time", clock_ ? clock_() : 0.0}};
  Append(j.dump());
}

void FileAnalytics::GameFinished(bool win, int score) {
  nlohmann::json j = {{"event", "game_finished"}, {"win", win}, {"score", score},
                      {"time", clock_ ? clock_() : 0.0}};
  Append(j.dump());
}

}  // namespace engine
