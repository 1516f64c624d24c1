/*
 * Reads size-limited files, replaces files through a temporary one, and builds two services on
 * JSON. The preference store loads its whole document once, in the constructor, answers reads from
 * memory, and rewrites the whole document on each SetInt. The analytics reporter keeps no
 * document: each report opens the file, appends one line and closes it. File failures are turned
 * into text that is returned or kept for the caller to show, so a store that cannot reach its file
 * goes on working from memory.
 */
#include "engine/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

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
    // Set for ENOENT alone, so a caller can tell a file not yet created from one that exists but
    // cannot be read.
    out.missing = errno == ENOENT;
    out.error = Reason(errno);
    return out;
  }
  // Asks about the open descriptor rather than the path, so the checks below concern the very file
  // that is read, even if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    out.error = Reason(errno);
    return out;
  }
  // Opening a directory read-only succeeds, so open gives no EISDIR and it is supplied here.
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
    // Tested after each chunk, so the text passes the limit by at most one chunk before it is
    // dropped. A file of exactly maxBytes is accepted.
    if (out.text.size() > maxBytes) {
      out.error = "is too large (at most " + std::to_string(maxBytes) + " bytes)";
      out.text.clear();
      return out;
    }
  }
  return out;
}

std::string WriteFileDurably(const fs::path& file, const std::string& text) {
  fs::path tmp = file;
  // The temporary file shares the target's folder because rename cannot move a file between file
  // systems. With O_NOFOLLOW, a symbolic link already at that name makes the open fail instead of
  // redirecting the write.
  tmp += ".tmp";
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) return "cannot create " + tmp.string() + " (" + std::strerror(errno) + ")";
  auto fail = [&](const std::string& what) {
    // The message is built first, since closing and unlinking may change errno.
    std::string message = what + " (" + std::strerror(errno) + ")";
    if (fd.get() >= 0) fd.Close();
    ::unlink(tmp.c_str());
    return message;
  };
  std::size_t done = 0;
  // A write may take fewer bytes than offered: if 4 of 10 are taken, the next call offers the 6
  // from offset 4.
  while (done < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot write " + tmp.string());
    done += static_cast<std::size_t>(n);
  }
  // The contents must reach the disk before the rename, or a crash could leave the final name on
  // an incomplete file.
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
  // A bare file name has an empty parent path, which stands for the current folder.
  Fd dirFd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0 && ::fsync(dirFd.get()) != 0 && errno != EINVAL && errno != EROFS)
    return "cannot sync the folder of " + file.string() + " (" + std::strerror(errno) + ")";
  return "";
}

json FilePreferences::Parse(const std::string& text, std::string& problem) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception&) {
    problem = "not valid JSON";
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
  // Tested first because is_number_integer is also true for unsigned values. Read as signed,
  // 18446744073709551615 would become -1 and pass the range check. Fractions, strings and other
  // kinds fall through to nullopt, even 3.0.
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
    // An unusable level is reported, yet the document stays loaded: its other keys remain readable
    // and are written back by the next SetInt.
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
  // Counts attempts, including those that also raise failedSaves_.
  ++saves_;
  // The error is not examined: if the folder is still absent, creating the temporary file fails
  // and that reason is reported.
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  std::string problem = WriteFileDurably(file_, doc_.dump() + "\n");
  saveProblem_ = problem.empty() ? "" : "progress not saved: " + problem;
  if (!problem.empty()) ++failedSaves_;
}

FileAnalytics::FileAnalytics(fs::path file, std::function<double()> clock)
    : file_(std::move(file)), clock_(std::move(clock)) {
}

void FileAnalytics::Append(const std::string& line) {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  std::ofstream out(file_, std::ios::binary | std::ios::app);
  if (out) out << line << "\n";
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
