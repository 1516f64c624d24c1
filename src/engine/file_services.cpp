#include "engine/file_services.h"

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
    out.missing = errno == ENOENT;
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

std::string ParseJson(const std::string& text, json& out, int maxDepth) {
  struct TooDeep {};
  try {
    out = json::parse(text, [maxDepth](int depth, json::parse_event_t event, json&) {
      if (depth > maxDepth &&
          (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start))
        throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    out = nullptr;
    return "nests deeper than " + std::to_string(maxDepth) + " levels";
  } catch (const json::out_of_range& e) {
    // A number too large for a double ("1e400") stops the parser with a range error.
    out = nullptr;
    return std::string("holds a number out of range: ") + e.what();
  } catch (const json::exception& e) {
    out = nullptr;
    return std::string("is not valid JSON: ") + e.what();
  }
  return "";
}

std::string WriteFileDurably(const fs::path& target, const std::string& text) {
  // The file is replaced by a rename: through a symbolic link to the file it names, and never
  // over a folder, a device or a pipe.
  fs::path file = target;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    file = fs::canonical(target, ec);
    if (ec) return target.string() + " " + Reason(ec.value());
  }
  fs::file_status st = fs::status(file, ec);
  if (fs::exists(st) && !fs::is_regular_file(st))
    return file.string() + (fs::is_directory(st) ? " is a directory" : " is not a regular file") +
           "; it is not replaced";
  fs::path tmp = file;
  tmp += ".tmp";
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) return "cannot create " + tmp.string() + " (" + std::strerror(errno) + ")";
  auto fail = [&](const std::string& what) {
    std::string message = what + " (" + std::strerror(errno) + ")";
    if (fd.get() >= 0) fd.Close();
    ::unlink(tmp.c_str());
    return message;
  };
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot write " + tmp.string());
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail("cannot sync " + tmp.string());
  if (!fd.Close()) {
    std::string message = "cannot write " + tmp.string() + " (" + std::strerror(errno) + ")";
    ::unlink(tmp.c_str());
    return message;
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    std::string message = "cannot replace " + file.string() + " (" + std::strerror(errno) + ")";
    ::unlink(tmp.c_str());
    return message;
  }
  // The rename is durable once the folder's entry is on disk too. Some file systems cannot sync
  // a folder; the file itself is already in place then.
  fs::path dir = file.parent_path();
  Fd dirFd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0 && ::fsync(dirFd.get()) != 0 && errno != EINVAL && errno != EROFS)
    return "cannot sync the folder of " + file.string() + " (" + std::strerror(errno) + ")";
  return "";
}

json FilePreferences::Parse(const std::string& text, std::string& problem) {
  json doc;
  std::string error = ParseJson(text, doc);
  if (!error.empty()) {
    problem = error;
    return json::object();
  }
  if (!doc.is_object()) {
    problem = "expected an object of settings";
    return json::object();
  }
  return doc;
}

namespace {
std::optional<int> AsInt(const json& v) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(INT_MAX)) return static_cast<int>(n);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= INT_MIN && n <= INT_MAX) return static_cast<int>(n);
  }
  return std::nullopt;
}
}  // namespace

FilePreferences::FilePreferences(fs::path file) : file_(std::move(file)) {
  FileText in = ReadTextFile(file_, kMaxBytes);
  if (in.missing) return;
  std::string problem;
  if (!in.ok()) {
    problem = in.error;
  } else {
    doc_ = Parse(in.text, problem);
    if (problem.empty() && doc_.contains("Level") && !AsInt(doc_["Level"]))
      problem = "\"Level\" is not a whole number the game can use";
  }
  // A corrupt save reads as absent; the next write replaces it.
  if (!problem.empty())
    loadProblem_ = file_.string() + ": " + problem + "; starting from no saved progress";
}

std::optional<int> FilePreferences::GetInt(const std::string& key) const {
  auto it = doc_.find(key);
  if (it == doc_.end()) return std::nullopt;
  return AsInt(*it);
}

void FilePreferences::SetInt(const std::string& key, int value) {
  doc_[key] = value;
  ++saves_;
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  std::string problem = WriteFileDurably(file_, doc_.dump() + "\n");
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
