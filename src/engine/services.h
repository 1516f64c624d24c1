#pragma once
// The services the front end injects into the game, and headless versions that record what
// they were asked, for tests and the simulator.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Impact pulse types as the haptics library numbers them.
enum class HapticType { LightImpact = 4, HeavyImpact = 6 };

class Haptics {
 public:
  virtual ~Haptics() = default;
  virtual void Impact(HapticType type) = 0;
};

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void GameStarted(const std::string& level) = 0;
  virtual void GameFinished(bool win, int score) = 0;
};

class Preferences {
 public:
  virtual ~Preferences() = default;
  virtual std::optional<int> GetInt(const std::string& key) const = 0;
  virtual void SetInt(const std::string& key, int value) = 0;
  // False while what is set cannot be kept past this run (storage blocked or full).
  virtual bool Keeps() const { return true; }
};

class Log {
 public:
  virtual ~Log() = default;
  virtual void Write(std::string_view line) = 0;
  // False when every line is thrown away: callers may then skip building their lines.
  virtual bool Listening() const { return true; }
};

class RecordingHaptics : public Haptics {
 public:
  void Impact(HapticType type) override { pulses.push_back(type); }
  int Count(HapticType type) const;
  std::vector<HapticType> pulses;
};

class RecordingAnalytics : public Analytics {
 public:
  struct Report {
    std::string event;  // "game_started" or "game_finished"
    std::string level;
    bool win = false;
    int score = 0;
  };
  void GameStarted(const std::string& level) override {
    reports.push_back({"game_started", level});
  }
  void GameFinished(bool win, int score) override {
    reports.push_back({"game_finished", "", win, score});
  }
  std::vector<Report> reports;
};

class MemoryPreferences : public Preferences {
 public:
  std::optional<int> GetInt(const std::string& key) const override;
  void SetInt(const std::string& key, int value) override { values[key] = value; }
  std::map<std::string, int> values;
};

class RecordingLog : public Log {
 public:
  void Write(std::string_view line) override { lines.emplace_back(line); }
  bool Listening() const override { return listening; }
  std::vector<std::string> lines;
  bool listening = true;
};

// Everything the game may ask of the platform. Pointers are not owned.
struct Services {
  Haptics* haptics = nullptr;
  Analytics* analytics = nullptr;
  Preferences* preferences = nullptr;
  Log* log = nullptr;
};

// Headless services that record; one bundle owns them all.
struct RecordingServices {
  RecordingHaptics haptics;
  RecordingAnalytics analytics;
  MemoryPreferences preferences;
  RecordingLog log;
  Services services() { return {&haptics, &analytics, &preferences, &log}; }
};

}  // namespace engine
