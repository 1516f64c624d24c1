#include "engine/file_services.h"

#include "engine/preferences_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace engine {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string Reason(int error) {
  switch (error) {
    case ENOENT:
      return "does not exist";
    case ELOOP:
      return "is a symbolic link loop";
    case EACCES:
      return "cannot be read (permission denied)";
    case EISDIR:
      return "is a directory, not a file";
    case ENOTDIR:
      return "has a file where a folder should be in its path";
    default:
      return std::string("cannot be read (") + std::strerror(error) + ")";
  }
}

// Owns one descriptor; a negative value means there is none to close. Copying is deleted because
// two owners would close the same number twice, and by the second time it could belong to another
// file.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; false (errno set) when the close reported an error.
  bool Close() {
    int fd = fd_;
    // Cleared before closing, so the destructor does not close the number again, even when this
    // close reports an error.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

FileText ReadTextFile(const fs::path& file, std::size_t maxBytes) {
  FileText out;
  // Non-blocking, so that a pipe without a writer answers at once instead of waiting.
  Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    out.missing = errno == ENOENT || errno == ENOTDIR;
    out.error = Reason(errno);
    return out;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    out.error = Reason(errno);
    return out;
  }
  if (S_ISDIR(st.st_mode)) {
    out.error = Reason(EISDIR);
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.error = "is not a regular file (a device, a pipe or a socket)";
    return out;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    out.error = "is too large (" + std::to_string(st.st_size) + " bytes; at most " +
                std::to_string(maxBytes) + ")";
    return out;
  }
  // The size may change while the file is read: the limit holds for what is read.
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.error = Reason(errno);
      out.text.clear();
      return out;
    }
    if (n == 0) break;
    out.text.append(chunk, static_cast<std::size_t>(n));
    if (out.text.size() > maxBytes) {
      out.error = "is too large (at most " + std::to_string(maxBytes) + " bytes)";
      out.text.clear();
      return out;
    }
  }
  return out;
}

FilePreferences::FilePreferences(fs::path file, std::vector<std::string_view> gameKeys)
    : file_(std::move(file)), gameKeys_(std::move(gameKeys)) {
  FileText in = ReadTextFile(file_, kMaxBytes);
  if (in.missing) return;
  if (!in.ok()) {
    // Nothing is known of what it holds: it stays as it is, and this run keeps its progress in
    // memory only.
    unreadable_ = true;
    loadProblem_ = file_.string() + " " + in.error +
                   "; it is left as it is and this run keeps its progress in memory only";
    return;
  }
  PreferencesText parsed = ParsePreferences(in.text, gameKeys_);
  doc_ = std::move(parsed.values);
  if (!parsed.problem.empty()) {
    // Read, and not a preferences document: the next save replaces it.
    loadProblem_ = file_.string() + ": " + parsed.problem + "; starting from no saved progress";
  } else if (!parsed.unreadable.empty()) {
    std::string keys;
    for (const std::string& k : parsed.unreadable) keys += (keys.empty() ? "" : "; ") + k;
    loadProblem_ = file_.string() + ": " + keys + " (read as its default; the rest is kept)";
  }
}

std::optional<int> FilePreferences::GetInt(const std::string& key) const {
  auto it = doc_.find(key);
  if (it == doc_.end()) return std::nullopt;
  return PreferenceInt(*it);
}

void FilePreferences::SetInt(const std::string& key, int value) {
  doc_[key] = value;
  ++saves_;
  std::string problem;
  if (unreadable_)
    problem = file_.string() + " could not be read when the game started, so it is left as it is";
  if (problem.empty()) problem = CreateParentFolders(file_);
  if (problem.empty()) problem = WriteFileDurably(file_, FormatPreferences(doc_));
  saveProblem_ = problem.empty() ? "" : "progress not saved: " + problem;
  if (!problem.empty()) ++failedSaves_;
}

FileAnalytics::FileAnalytics(fs::path file, std::function<double()> clock, std::size_t maxBytes)
    : file_(std::move(file)), clock_(std::move(clock)), maxBytes_(maxBytes) {
}

void FileAnalytics::Append(const std::string& line) {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  const std::string text = line + "\n";
  // Non-blocking, and only into a regular file: a pipe without a reader must not stop the game.
  // Reports are best effort: a failed append loses one line, never the race.
  auto append = [this, &text](bool mayRotate) {
    Fd fd(::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    if (mayRotate && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) + text.size() > maxBytes_)
      return false;
    [[maybe_unused]] ssize_t written = ::write(fd.get(), text.data(), text.size());
    return true;
  };
  if (append(true)) return;
  fs::path older = file_;
  older += ".1";
  fs::rename(file_, older, ec);
  if (!ec) append(false);  // else the report is lost: the log stays bounded
}

void FileAnalytics::GameStarted(const std::string& level) {
  // Without a clock the time is written as 0.
  json j = {{"event", "game_started"}, {"level", level}, {"time", clock_ ? clock_() : 0.0}};
  Append(j.dump());
}

void FileAnalytics::GameFinished(bool win, int score) {
  json j = {{"event", "game_finished"},
            {"win", win},
            {"score", score},
            {"time", clock_ ? clock_() : 0.0}};
  Append(j.dump());
}

}  // namespace engine
